#pragma once

// Runs the built tsd as a child process over real pipes.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsd_test {

inline constexpr const char* version = "2.0.0-alpha.1";
inline constexpr const char* ready_line =
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"2.0.0-alpha.1"}})";

struct Launch {
  std::string program = TSD_PATH;
  std::vector<std::string> arguments;
  // Set (a value) or unset (nothing) on top of our environment, from which
  // the variables tsd reads are removed first.
  std::map<std::string, std::optional<std::string>> environment;
  bool empty_environment = false;
  std::filesystem::path directory;  // empty: ours
  bool without_pidfd = false;       // as on WSL 1: pidfd_open fails with ENOSYS
};

// A running tsd. Killed and reaped on destruction if still running.
struct TsdChild {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int errors = -1;
  std::string pending;  // output read past the last whole line

  TsdChild() = default;
  TsdChild(TsdChild&& other) noexcept;
  TsdChild& operator=(TsdChild&&) = delete;
  ~TsdChild();
};

TsdChild start_tsd(const Launch& launch);

// Starts tsd and takes its ready line (checking it).
TsdChild start_serving(const Launch& launch = {});

bool send(TsdChild& child, std::string_view bytes);
void close_input(TsdChild& child);
void close_output(TsdChild& child);

// The next whole output line, without its line feed; nothing at the end of
// the output. Gives up (failing the test) when no line comes for a long
// while, so a broken tsd cannot hang the suite. Each line read is checked
// to be canonical JSON: sorted keys, no white space, valid UTF-8.
std::optional<std::string> read_line(TsdChild& child);

// Waits for tsd to exit and returns its exit status (-1 when it did not exit
// normally). Fails the test if it writes anything to standard error.
int wait_exit(TsdChild& child);

// A fresh empty folder under the test HOME.
std::filesystem::path make_folder();

// Writes an executable /bin/sh script and returns its path.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

// Shell text for a fake tool that waits until `path` exists. It gives up
// (exit 1) once its parent, tsd, is gone or after about a minute, so a
// failed or interrupted test leaves no tool looping behind it.
std::string script_waiting_for(const std::filesystem::path& path);

// Waits (bounded) until a file exists.
bool wait_for_file(const std::filesystem::path& path);

// The number of threads process `pid` runs now.
int threads_of(pid_t pid);

}  // namespace tsd_test
