#include "parlo_app/blocs/hotkey/hotkey_combiner_listener.h"

#include "parlo_app/utils/hotkeys.h"

namespace parlo {

struct HotkeyCombinerListener::Combination {
    QSet<int> held;
    bool active = false;
    tamber::Subscription source;
    std::unique_ptr<tamber::StreamController<KeyEventType>> controller;
};

HotkeyCombinerListener::HotkeyCombinerListener(QList<LogicalKey> hotkeys,
                                               parlo_native_tools::HotkeyListener& keyboard)
    : keyboard_(keyboard) {
    for (const LogicalKey key : hotkeys) {
        const int code = nativeKeyCodeFromLogicalKey(key);
        listenCodes_.append(code);
        requiredCodes_.insert(code);
    }
}

HotkeyCombinerListener::~HotkeyCombinerListener() {
    for (const auto& combination : combinations_) {
        combination->source.cancel();
    }
}

tamber::Stream<KeyEventType> HotkeyCombinerListener::stream() {
    auto combination = std::make_shared<Combination>();
    std::weak_ptr<Combination> weak = combination;
    combination->controller =
        std::make_unique<tamber::StreamController<KeyEventType>>(std::function<void()>{}, [weak] {
            if (auto self = weak.lock()) {
                self->source.cancel();
                self->controller->close();
            }
        });
    const QSet<int> required = requiredCodes_;
    combination->source =
        keyboard_.listen(listenCodes_)
            .listen([weak, required](const parlo_native_tools::KeyCodeEvent& event) {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                qDebug().noquote() << "Hotkey event:" << event;
                if (event.type == parlo_native_tools::KeyCodeEventType::down) {
                    self->held.insert(event.keyCode);
                } else {
                    self->held.remove(event.keyCode);
                }
                const bool held =
                    self->held.contains(required) || self->held.contains(kRecordKeyNativeCode);
                if (held && !self->active) {
                    self->active = true;
                    self->controller->add(KeyEventType::down);
                } else if (!held && self->active) {
                    self->active = false;
                    self->controller->add(KeyEventType::up);
                }
            });
    combinations_.push_back(combination);
    return combination->controller->stream();
}

}  // namespace parlo
