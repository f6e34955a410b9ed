// The install check with a current copy, against the one wsl.exe run it is
// built around: ensure_installed (the run, the checksum of the embedded
// tsd, the comparison) next to the same `wsl.exe -e sh -c 'cksum < …'` run
// on its own. The two alternate, so drift hits both alike. Beside them, the
// checksum of the embedded tsd alone, as the check works it out. HOME must
// be a scratch folder: the first call installs tsd there. Prints JSON.
//
//   bench_install_check <repetitions>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "tsd_bytes.hpp"
#include "wsl/posix_cksum.hpp"
#include "wsl/ensure_installed.hpp"
#include "wsl/install_script.hpp"

namespace {

using namespace tessellor;
using Clock = std::chrono::steady_clock;

// The check's own run: the same command, streams and wait, nothing else.
bool bare_check_run() {
  platform::Command command;
  command.program = "wsl.exe";
  command.args = {"-e", "sh", "-c", std::string(wsl::CHECK_SCRIPT)};
  command.hidden = true;
  command.in = command.err = platform::Stdio::null;
  command.out = platform::Stdio::piped;
  auto child = platform::spawn(command);
  if (!child) return false;
  char buffer[8192];
  for (;;) {
    auto got = child->stdout_pipe->read(buffer);
    if (!got) return false;
    if (*got == 0) break;
  }
  auto exit_code = child->process.wait();
  return exit_code && *exit_code == 0;
}

template <class Work>
double timed_ms(Work work) {
  const auto start = Clock::now();
  if (!work()) {
    std::fprintf(stderr, "bench_install_check: a run failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string installed_identity() {
  const char* home = std::getenv("HOME");
  const std::string path = std::string(home ? home : "") + "/.local/bin/tsd";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "missing";
  return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::string json_list(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.4f", i ? "," : "", values[i]);
    text += number;
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 0;
  if (repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_install_check <repetitions>\n");
    return 2;
  }
  if (auto installed = wsl::ensure_installed(); !installed) {
    std::fprintf(stderr, "bench_install_check: %s\n", installed.error().c_str());
    return 1;
  }
  const std::string before = installed_identity();
  const auto check = [] { return static_cast<bool>(wsl::ensure_installed()); };

  for (int i = 0; i < 10; ++i) {
    timed_ms(bare_check_run);
    timed_ms(check);
  }
  std::vector<double> bare, checked;
  for (int i = 0; i < repetitions; ++i) {
    if (i % 2 == 0) {
      bare.push_back(timed_ms(bare_check_run));
      checked.push_back(timed_ms(check));
    } else {
      checked.push_back(timed_ms(check));
      bare.push_back(timed_ms(bare_check_run));
    }
  }
  const bool unchanged = installed_identity() == before;
  std::vector<double> checksum;
  volatile std::uint32_t sink = 0;
  for (int i = 0; i < repetitions; ++i)
    checksum.push_back(timed_ms([&sink] {
      sink = wsl::posix_cksum(TSD_BYTES);
      return true;
    }));
  std::printf("{\"check_ms\":%s,\"bare_ms\":%s,\"checksum_ms\":%s,\"tsd_bytes\":%zu,\"nothing_written\":%s}\n",
              json_list(checked).c_str(), json_list(bare).c_str(), json_list(checksum).c_str(), TSD_BYTES.size(),
              unchanged ? "true" : "false");
  return unchanged ? 0 : 1;
}
