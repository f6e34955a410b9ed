/*
 * Builds whole-stream loops on each system's single read and write. Reading appends until a read
 * returns zero bytes, and writing drops whatever each write took until nothing is left.
 */
#include "platform/pipe.hpp"

namespace tessellor::platform {

Result<std::string> PipeReader::read_to_end() {
  std::string all;
  char buffer[65536];
  for (;;) {
    auto got = read(buffer);
    if (!got) return got.failure();
    if (*got == 0) return all;
    all.append(buffer, *got);
  }
}

Result<void> PipeWriter::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    auto written = write(bytes);
    if (!written) return written.failure();
    if (*written == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(*written);
  }
  return {};
}

}  // namespace tessellor::platform
