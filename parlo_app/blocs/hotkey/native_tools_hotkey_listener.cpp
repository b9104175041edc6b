#include "parlo_app/blocs/hotkey/native_tools_hotkey_listener.h"

#include "parlo_native_tools/client/native_tools_client.h"

namespace parlo {

namespace {

struct MappedKeys {
    std::unique_ptr<tamber::StreamController<keyboard::KeyCodeEvent>> controller;
    tamber::Subscription source;
};

}  // namespace

tamber::Stream<keyboard::KeyCodeEvent> NativeToolsHotkeyListener::listen(QList<int> keyCodes) {
    auto mapped = std::make_shared<MappedKeys>();
    std::weak_ptr<MappedKeys> weak = mapped;
    // The plug-in listens from the first subscription to the last cancel.
    mapped->controller = std::make_unique<tamber::StreamController<keyboard::KeyCodeEvent>>(
        [weak, keyCodes] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->source = parlo_native_tools::ParloNativeTools::hotkeys().listen(keyCodes).listen(
                [weak](const parlo_native_tools::KeyCodeEvent& event) {
                    if (auto target = weak.lock()) {
                        target->controller->add(keyboard::KeyCodeEvent{
                            event.keyCode, event.type == parlo_native_tools::KeyCodeEventType::down
                                               ? keyboard::KeyCodeEventType::down
                                               : keyboard::KeyCodeEventType::up});
                    }
                },
                [weak](std::exception_ptr error) {
                    if (auto target = weak.lock()) {
                        target->controller->addError(error);
                    }
                });
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->source.cancel();
            }
        });
    streams_.push_back(mapped);
    return mapped->controller->stream();
}

QCoro::Task<> NativeToolsHotkeyListener::clearAll() {
    auto clear = parlo_native_tools::ParloNativeTools::hotkeys().clearAll();
    co_await std::move(clear);
}

}  // namespace parlo
