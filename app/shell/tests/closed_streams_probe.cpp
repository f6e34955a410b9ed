// Starts tsd as the shell does, from a process that may have been started
// with some of its standard descriptors closed:
//   closed_streams_probe <report file> <other file>
// First thing, as the shell's main does, it fills the closed standard
// descriptors. Then it opens the other file, which stands for whatever the
// shell opens next (the display's socket, a pipe), and starts the tsd that
// TSD names until a "tsd-exit" carries the last line that tsd wrote to its
// standard error: the shell's copy of that line has been written by then.
// The report says what descriptors 0 to 2 are, the other file's descriptor
// and the exit text.
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "daemon/daemon.hpp"
#include "daemon/daemon_start.hpp"
#include "framework/app_handle.hpp"
#include "platform/standard_error.hpp"

namespace {

using namespace tessellor;

class ExitSink : public framework::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string payload_json) override {
    if (event != "tsd-exit") return {};
    std::lock_guard lock(mutex_);
    exits_.push_back(std::move(payload_json));
    arrived_.notify_all();
    return {};
  }

  // The text of the exit after the first `seen`, if one comes in time.
  std::optional<std::string> next_exit(std::size_t seen) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return exits_.size() > seen; }))
      return std::nullopt;
    return exits_[seen];
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> exits_;
};

std::string describe(int fd) {
  struct stat info, null;
  if (::fstat(fd, &info) != 0) return "closed";
  if (::stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev) return "null";
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  platform::open_missing_standard_streams();
  if (argc != 3) return 2;
  const int other = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  auto sink = std::make_shared<ExitSink>();
  framework::AppHandle app(sink, std::make_shared<framework::StateStore>());
  daemon::Daemon daemon;
  // Whether the exit text has the error line is a race between the two
  // readers: another start until it has.
  std::string exit_text;
  for (std::size_t attempt = 0; attempt < 100 && exit_text.find(": ") == std::string::npos; ++attempt) {
    if (!daemon::daemon_start(app, daemon)) return 3;
    const auto text = sink->next_exit(attempt);
    if (!text) return 4;
    exit_text = *text;
  }

  std::ofstream report(argv[1]);
  for (int fd = 0; fd <= 2; ++fd) report << "fd" << fd << ": " << describe(fd) << "\n";
  report << "other: " << (other > 2 ? "above 2" : std::to_string(other)) << "\n" << "exit: " << exit_text << "\n";
  return 0;
}
