#include "parlo_native_tools/plugin/linux/keyboard_keysym_map.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace parlo_native_tools::os {

int32_t WindowsKeyCodeFromKeysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) {
        return static_cast<int32_t>('A' + (keysym - XK_a));
    }
    if (keysym >= XK_A && keysym <= XK_Z) {
        return static_cast<int32_t>('A' + (keysym - XK_A));
    }
    if (keysym >= XK_0 && keysym <= XK_9) {
        return static_cast<int32_t>('0' + (keysym - XK_0));
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        return static_cast<int32_t>(0x60 + (keysym - XK_KP_0));
    }
    if (keysym >= XK_F1 && keysym <= XK_F24) {
        return static_cast<int32_t>(0x70 + (keysym - XK_F1));
    }
    switch (keysym) {
        case XK_space:
        case XK_KP_Space:
            return 0x20;
        case XK_Return:
        case XK_KP_Enter:
            return 0x0D;
        case XK_BackSpace:
            return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab:
        case XK_KP_Tab:
            return 0x09;
        case XK_Escape:
            return 0x1B;
        case XK_Left:
            return 0x25;
        case XK_Up:
            return 0x26;
        case XK_Right:
            return 0x27;
        case XK_Down:
            return 0x28;
        case XK_Prior:
            return 0x21;
        case XK_Next:
            return 0x22;
        case XK_End:
            return 0x23;
        case XK_Home:
            return 0x24;
        case XK_Insert:
            return 0x2D;
        case XK_Delete:
            return 0x2E;
        case XK_KP_Multiply:
            return 0x6A;
        case XK_KP_Add:
            return 0x6B;
        case XK_KP_Separator:
            return 0x6C;
        case XK_KP_Subtract:
            return 0x6D;
        case XK_KP_Decimal:
            return 0x6E;
        case XK_KP_Divide:
            return 0x6F;
        case XK_Shift_L:
            return 0xA0;
        case XK_Shift_R:
            return 0xA1;
        case XK_Control_L:
            return 0xA2;
        case XK_Control_R:
            return 0xA3;
        case XK_Alt_L:
        case XK_Meta_L:
            return 0xA4;
        case XK_Alt_R:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:  // AltGr is the right Alt key
            return 0xA5;
        case XK_Super_L:
            return 0x5B;
        case XK_Super_R:
            return 0x5C;
        case XK_Menu:
            return 0x5D;
        case XK_Caps_Lock:
            return 0x14;
        case XK_Num_Lock:
            return 0x90;
        case XK_Scroll_Lock:
            return 0x91;
        case XK_Pause:
            return 0x13;
        case XK_Print:
            return 0x2C;
        case XF86XK_AudioRecord:
            return 121;
        default:
            return 0;
    }
}

}  // namespace parlo_native_tools::os
