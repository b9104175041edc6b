#pragma once

#include <functional>

namespace tamber {

// Runs `work` on a later turn of the application's event loop (main thread), after the
// current synchronous work. Calls posted from one thread run in the order they were posted.
void postToEventLoop(std::function<void()> work);

}  // namespace tamber
