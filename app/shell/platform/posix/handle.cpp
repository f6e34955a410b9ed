#include "platform/handle.hpp"

#include <unistd.h>

namespace tessellor::platform {

NativeHandle invalid_handle() { return -1; }

// A failed close leaves nothing to do: the descriptor is gone either way.
void close_native(NativeHandle handle) { ::close(handle); }

}  // namespace tessellor::platform
