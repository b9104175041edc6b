#pragma once

#include <cstdint>

namespace parlo_native_tools::os {

// The Windows virtual-key code the application expects for an X keysym, or 0 when the key has
// none. Modifiers keep their side (160-165, 91/92); the media Record key reports 121, the code
// the application reserves for it.
int32_t WindowsKeyCodeFromKeysym(unsigned long keysym);

}  // namespace parlo_native_tools::os
