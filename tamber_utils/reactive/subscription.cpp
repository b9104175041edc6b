#include "tamber_utils/reactive/subscription.h"

namespace tamber {

void keepWhileAlive(QObject* owner, Subscription subscription) {
    Q_ASSERT(owner);
    auto* bag = owner->findChild<SubscriptionBag*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bag) {
        bag = new SubscriptionBag(owner);  // owned by `owner`
    }
    bag->add(std::move(subscription));
}

}  // namespace tamber
