#pragma once

#include "quillpost/plugin/common/unique_resource.h"

#include <windows.h>

namespace quillpost {

// Traits of a Win32 handle type: empty when null or INVALID_HANDLE_VALUE, the two values by
// which the creating calls report failure. An owner adds how it is given back (Close).
template <typename Handle>
struct Win32HandleTraits {
    using Value = Handle;
    static Handle Empty() { return nullptr; }
    static bool Valid(Handle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
};

struct KernelHandleTraits : Win32HandleTraits<HANDLE> {
    static void Close(HANDLE handle) { CloseHandle(handle); }
};
struct WindowTraits : Win32HandleTraits<HWND> {
    static void Close(HWND window) { DestroyWindow(window); }
};

// A kernel object handle (file, event, thread), closed by its owner.
using UniqueHandle = UniqueResource<KernelHandleTraits>;
// A window, destroyed by its owner (on the thread that created it).
using UniqueWindow = UniqueResource<WindowTraits>;

}  // namespace quillpost
