#include "parlo_native_tools/plugin/common/services.h"

#include <sys/utsname.h>

namespace parlo_native_tools {

PlatformServices CreatePlatformServices() {
    // The keyboard listener and the HID service are added per platform as they are built.
    return PlatformServices{};
}

std::string PlatformVersionText() {
    utsname name{};
    if (uname(&name) != 0) {
        return "Linux ";
    }
    return std::string("Linux ") + name.release;
}

}  // namespace parlo_native_tools
