#pragma once

#include "parlo_app/blocs/hotkey/keyboard_listener.h"

#include <memory>
#include <vector>

namespace parlo {

// The global keyboard listener of the native tools plug-in (ParloNativeTools::hotkeys()).
class NativeToolsHotkeyListener final : public keyboard::HotkeyListener {
public:
    tamber::Stream<keyboard::KeyCodeEvent> listen(QList<int> keyCodes) override;
    QCoro::Task<> clearAll() override;

private:
    std::vector<std::shared_ptr<void>> streams_;
};

}  // namespace parlo
