/*
 * Shared I/O for the peers that play tsd. write_all keeps writing until every byte is out;
 * echo_lines sends standard input back as whole lines and uses it for both its answers and its
 * ledger records. LedgerFile keeps those records only when TESSELLOR_PEER_LEDGER is set, and
 * extra_descriptors reports the descriptors a peer inherited.
 */
#include "peers/peer_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "peers/random_stream.hpp"

namespace tessellor::testing_support {

bool write_all(int fd, std::string_view bytes, std::size_t piece) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(piece, bytes.size()));
    // A write cut short by a signal is retried; any other failure, or a zero-byte write, ends with
    // false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// Appends to a file of its own in the folder named by TESSELLOR_PEER_LEDGER;
// does nothing without it. A peer killed halfway leaves a true prefix.
class LedgerFile {
 public:
  explicit LedgerFile(const char* suffix) {
    const char* folder = std::getenv("TESSELLOR_PEER_LEDGER");
    if (folder == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The pid plus monotonic nanoseconds keep each file apart: pid 42 at 1 s and 5 ns gives
    // "42-1000000005.in".
    const std::string path = std::string(folder) + "/" + std::to_string(::getpid()) + "-" +
                             std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + suffix;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A test that asked for a ledger and gets none must not pass quietly.
    if (fd_ < 0) std::abort();
  }
  ~LedgerFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  void add(std::string_view bytes) {
    if (fd_ >= 0 && !write_all(fd_, bytes)) std::abort();
  }

 private:
  int fd_ = -1;
};

}  // namespace

void echo_lines(std::uint64_t seed) {
  LedgerFile received(".in"), answered(".out");
  StreamRandom random(seed);
  std::vector<char> buffer(1 << 16);
  std::string pending;
  for (;;) {
    // Read sizes range from 1 to 65536, so line ends land anywhere within a read.
    const std::size_t want = 1 + random.below(buffer.size());
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    // Everything up to the last line feed goes out in one write: "ab\ncd" sends "ab\n" and keeps
    // "cd" for the next read. A tail with no line feed when input ends is never sent.
    const auto end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    const auto whole_lines = std::string_view(pending).substr(0, end + 1);
    // Recorded only after the write succeeds, so the .out ledger never claims an answer that was
    // not delivered.
    if (!write_all(STDOUT_FILENO, whole_lines, 1 + random.below(70000))) return;
    answered.add(whole_lines);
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
    // Skips the standard streams and the descriptor opendir itself holds for the listing.
    if (fd <= 2 || fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminator, so only n bytes are used; a failed read leaves the target
    // empty.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    found += (found.empty() ? "" : ", ") + std::string(entry->d_name) + " -> " +
             std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::closedir(folder);
  return found;
}

}  // namespace tessellor::testing_support
