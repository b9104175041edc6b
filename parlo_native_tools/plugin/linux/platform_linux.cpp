#include "parlo_native_tools/plugin/common/services.h"

#include "parlo_native_tools/plugin/linux/hid_service_linux.h"
#include "parlo_native_tools/plugin/linux/keyboard_hook_x11.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace parlo_native_tools {

// The sysfs and device folders may be moved with PARLO_HID_SYSFS_ROOT and PARLO_HID_DEV_ROOT
// (used by the plug-in tests).
PlatformServices CreatePlatformServices() {
    os::HidPaths paths;
    if (const char* sysfs = std::getenv("PARLO_HID_SYSFS_ROOT"); sysfs && *sysfs) {
        paths.sysfs_root = sysfs;
    }
    if (const char* dev = std::getenv("PARLO_HID_DEV_ROOT"); dev && *dev) {
        paths.dev_root = dev;
    }
    PlatformServices services;
    services.keyboard = std::make_unique<os::X11KeyboardHook>();
    services.hid = std::make_unique<os::LinuxHidService>(paths);
    return services;
}

std::string PlatformVersionText() {
    utsname name{};
    if (uname(&name) != 0) {
        return "Linux ";
    }
    return std::string("Linux ") + name.release;
}

}  // namespace parlo_native_tools
