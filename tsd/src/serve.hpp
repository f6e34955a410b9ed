#pragma once

namespace tsd {

// Serves JSON-RPC lines: a ready event first, then one reply per request
// line. Requests run side by side on one thread; a second one writes the
// output. Returns the exit status once the input is over, every request
// has ended and every reply has been written (or the output is gone).
int serve(int input_fd, int output_fd);

}  // namespace tsd
