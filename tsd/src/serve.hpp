#pragma once

namespace tsd {

// Serves JSON-RPC lines: a ready event first, then one reply per request
// line, each request on its own thread. Returns the exit status once the
// input is over and every reply has been written (or the output is gone).
int serve(int input_fd, int output_fd);

}  // namespace tsd
