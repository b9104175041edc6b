#pragma once

#include "quillpost/plugin/common/unique_resource.h"

#include <unistd.h>

namespace quillpost {

struct FdTraits {
    using Value = int;
    static int Empty() { return -1; }
    static bool Valid(int fd) { return fd >= 0; }
    static void Close(int fd) { ::close(fd); }
};

// An open file descriptor, closed by its owner.
using UniqueFd = UniqueResource<FdTraits>;

}  // namespace quillpost
