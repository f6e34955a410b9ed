#include "peers/peer_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

#include "peers/random_stream.hpp"

namespace tessellor::testing_support {

bool write_all(int fd, std::string_view bytes, std::size_t piece) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(piece, bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void echo_lines(std::uint64_t seed) {
  StreamRandom random(seed);
  std::vector<char> buffer(1 << 16);
  std::string pending;
  for (;;) {
    const std::size_t want = 1 + random.below(buffer.size());
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    const auto end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    if (!write_all(STDOUT_FILENO, std::string_view(pending).substr(0, end + 1), 1 + random.below(70000)))
      return;
    pending.erase(0, end + 1);
  }
}

std::string extra_descriptors() {
  std::string found;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return "cannot list /proc/self/fd";
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    found += (found.empty() ? "" : ", ") + std::string(entry->d_name) + " -> " +
             std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::closedir(folder);
  return found;
}

}  // namespace tessellor::testing_support
