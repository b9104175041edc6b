#include "parlo_native_tools/plugin/common/services.h"

#include "parlo_native_tools/plugin/common/hid_keyboard_channel_services.h"

#include <sys/utsname.h>

namespace parlo_native_tools {

PlatformServices CreatePlatformServices() {
    return CreateKeyboardAndHidServices();
}

std::string PlatformVersionText() {
    utsname name{};
    if (uname(&name) != 0) {
        return "Linux ";
    }
    return std::string("Linux ") + name.release;
}

}  // namespace parlo_native_tools
