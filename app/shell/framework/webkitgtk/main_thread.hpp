#pragma once
#include <functional>

namespace tessellor::framework::webkitgtk {

// Runs the work on the window's thread at its next turn, never at once:
// callers may hold state that the work is about to change.
void post_to_main(std::function<void()> work);

}  // namespace tessellor::framework::webkitgtk
