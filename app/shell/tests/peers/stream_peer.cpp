// Plays tsd for the nothing-lost tests. Started with no arguments through
// a script that passes them on:
//   stream_peer write <seed> <lines> <max line>   writes the seeded stream
//   stream_peer echo                             writes back every line read
//   stream_peer serve                            a tsd that lives through many
//     streams, for memory rounds through the window; it reads commands, one
//     a line, and ignores other lines:
//       write <seed> <lines> <max line>  writes that stream, every line
//                                        ended, then the line "stream-done"
//       memory                           answers one line, {"memory":{...}}:
//         the PSS in kB of the shell (its parent) with the parent's other
//         descendants (the web engine's processes), of the parent alone,
//         and of itself, from /proc/<pid>/smaps_rollup
// Either first reports descriptors it should not have, as a line that no
// test expects. Run directly,
//   stream_peer expect <seed> <lines> <max line>
// prints what a reader of that stream must deliver, for checkers that cannot
// build the stream themselves (the page): one JSON line with the count of
// lines, the bytes written, the bytes of the delivered lines, and their
// FNV-1a 64 digest, each line's bytes followed by a line feed.
#include <cinttypes>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "peers/peer_io.hpp"
#include "peers/random_stream.hpp"

using namespace tessellor::testing_support;

namespace {

StreamSettings settings_from(char** argv) {
  StreamSettings settings;
  settings.seed = std::strtoull(argv[0], nullptr, 10);
  settings.lines = std::strtoull(argv[1], nullptr, 10);
  settings.max_line = std::strtoull(argv[2], nullptr, 10);
  return settings;
}

constexpr std::uint64_t fnv_offset = 0xCBF29CE484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001B3ull;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * fnv_prime;
  return hash;
}

void print_expected(const StreamSettings& settings) {
  RandomStream stream(settings);
  std::uint64_t lines = 0, written = 0, delivered = 0, digest = fnv_offset;
  for (StreamLine line; stream.next(line);) {
    ++lines;
    written += line.raw.size();
    delivered += line.expected.size();
    digest = fnv1a(fnv1a(digest, line.expected), "\n");
  }
  std::printf("{\"lines\":%" PRIu64 ",\"bytes\":%" PRIu64 ",\"lineBytes\":%" PRIu64
              ",\"digest\":\"%016" PRIx64 "\"}\n",
              lines, written, delivered, digest);
}

void write_stream(const StreamSettings& settings) {
  RandomStream stream(settings);
  // Write sizes of their own, so line ends and characters fall anywhere
  // within the pieces the shell reads.
  StreamRandom pieces(settings.seed ^ 0x5EED5EED5EED5EEDull);
  StreamLine line;
  std::string pending;
  while (stream.next(line)) {
    pending += line.raw;
    if (pending.size() < 65536) continue;
    if (!write_all(STDOUT_FILENO, pending, 1 + pieces.below(70000))) std::exit(1);
    pending.clear();
  }
  if (!write_all(STDOUT_FILENO, pending, 1 + pieces.below(70000))) std::exit(1);
}

// PSS in kB, or -1 when the process is gone or not ours to read.
long pss_kb(long pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with("Pss:")) return std::strtol(line.c_str() + 4, nullptr, 10);
  return -1;
}

long parent_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');  // the name may hold anything but ends there
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = -1;
  rest >> state >> parent;
  return parent;
}

std::string memory_line() {
  const long self = ::getpid(), shell = ::getppid();
  std::map<long, std::vector<long>> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      const long pid = std::strtol(entry->d_name, nullptr, 10);
      if (pid > 0) children[parent_of(pid)].push_back(pid);
    }
    ::closedir(proc);
  }
  long shell_kb = 0, processes = 0, unreadable = 0;
  std::vector<long> todo{shell};
  while (!todo.empty()) {
    const long pid = todo.back();
    todo.pop_back();
    if (pid == self) continue;  // tsd is counted apart
    const long kb = pss_kb(pid);
    if (kb < 0) {
      ++unreadable;
    } else {
      shell_kb += kb;
      ++processes;
    }
    for (const long child : children[pid]) todo.push_back(child);
  }
  return "{\"memory\":{\"shellKb\":" + std::to_string(shell_kb) + ",\"shellProcesses\":" +
         std::to_string(processes) + ",\"unreadable\":" + std::to_string(unreadable) +
         ",\"shellMainKb\":" + std::to_string(pss_kb(shell)) + ",\"tsdKb\":" + std::to_string(pss_kb(self)) +
         "}}\n";
}

void serve() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::istringstream words(pending.substr(0, end));
      std::string command;
      words >> command;
      if (command == "write") {
        StreamSettings settings;
        words >> settings.seed >> settings.lines >> settings.max_line;
        settings.sendable = true;  // every line ended, so the marker stands alone
        write_stream(settings);
        if (!write_all(STDOUT_FILENO, "stream-done\n")) return;
      } else if (command == "memory") {
        if (!write_all(STDOUT_FILENO, memory_line())) return;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "expect") == 0) {
    print_expected(settings_from(argv + 2));
    return 0;
  }
  if (const auto extra = extra_descriptors(); !extra.empty())
    write_all(STDOUT_FILENO, "unexpected descriptors: " + extra + "\n");

  if (argc == 2 && std::strcmp(argv[1], "echo") == 0) {
    echo_lines(static_cast<std::uint64_t>(::getpid()));
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    write_stream(settings_from(argv + 2));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "serve") == 0) {
    serve();
    return 0;
  }
  write_all(STDERR_FILENO, "usage: stream_peer write|expect <seed> <lines> <max line> | echo | serve\n");
  return 2;
}
