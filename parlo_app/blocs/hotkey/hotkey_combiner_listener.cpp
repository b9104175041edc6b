#include "parlo_app/blocs/hotkey/hotkey_combiner_listener.h"

#include "parlo_app/utils/hotkeys.h"

namespace parlo {

HotkeyCombinerListener::HotkeyCombinerListener(QList<LogicalKey> hotkeys,
                                               parlo_native_tools::HotkeyListener& keyboard)
    : keyboard_(keyboard) {
    for (const LogicalKey key : hotkeys) {
        const int code = nativeKeyCodeFromLogicalKey(key);
        listenCodes_.append(code);
        requiredCodes_.insert(code);
    }
}

tamber::Stream<KeyEventType> HotkeyCombinerListener::stream() const {
    using parlo_native_tools::KeyCodeEvent;
    return tamber::Stream<KeyEventType>::create(
        [keyboard = &keyboard_, codes = listenCodes_,
         required = requiredCodes_](const tamber::StreamSink<KeyEventType>& sink) {
            struct Combination {
                QSet<int> held;
                bool active = false;
            };
            auto combination = std::make_shared<Combination>();
            return keyboard->listen(codes).listen(
                [sink, required, combination](const KeyCodeEvent& event) {
                    qDebug().noquote() << "Hotkey event:" << event;
                    if (event.type == parlo_native_tools::KeyCodeEventType::down) {
                        combination->held.insert(event.keyCode);
                    } else {
                        combination->held.remove(event.keyCode);
                    }
                    const bool held = combination->held.contains(required) ||
                                      combination->held.contains(kRecordKeyNativeCode);
                    if (held != combination->active) {
                        combination->active = held;
                        sink.add(held ? KeyEventType::down : KeyEventType::up);
                    }
                },
                [sink](std::exception_ptr error) { sink.addError(std::move(error)); });
        });
}

}  // namespace parlo
