#include "tamber_utils/bloc/multi_bloc_provider.h"

#include <QVBoxLayout>

namespace tamber {

MultiBlocProvider::MultiBlocProvider(const QList<AnyBlocDefiner>& blocs, QWidget* child,
                                     QWidget* parent)
    : QWidget(parent) {
    QWidget* nest = child;
    for (auto it = blocs.crbegin(); it != blocs.crend(); ++it) {
        nest = it->wrap(nest);  // the new provider's layout takes ownership of the inner view
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (nest) {
        layout->addWidget(nest);
    }
}

}  // namespace tamber
