#pragma once
// Child processes: started from a program name and an argument list, each
// standard stream inherited, the null device, or a new pipe whose other end
// the shell keeps. Only the child's own three ends reach it.

#include <optional>
#include <string>
#include <vector>

#include "platform/handle.hpp"
#include "platform/pipe.hpp"
#include "platform/result.hpp"

namespace tessellor::platform {

enum class Stdio { inherit, null, piped };

struct Command {
  // Named without a folder: looked up in the folder of the shell's own
  // executable, then (on Windows) the system folder and the Windows folder,
  // then each absolute folder of PATH; never in the current folder, which
  // whoever started the shell chose. A name with a folder is taken as it
  // stands. On Windows a name without an extension gets ".exe".
  std::string program;
  std::vector<std::string> args;
  // No console window for the child (CREATE_NO_WINDOW on Windows).
  bool hidden = false;
  Stdio in = Stdio::inherit;
  Stdio out = Stdio::inherit;
  Stdio err = Stdio::inherit;
};

// The process itself. Closing it without a wait lets the process run on; on
// POSIX the exit is still collected in the background so no zombie stays.
// An empty handle (made empty, or moved from) is never handed to the system:
// ending or waiting for it fails at once.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  // Anything but a positive value is taken as empty: on POSIX -1 would
  // signal every process, on Windows -1 stands for the shell itself.
  explicit ProcessHandle(std::intptr_t native) : native_(native > 0 ? native : 0) {}
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle() { close(); }

  bool valid() const { return native_ != 0; }
  // The pid or HANDLE, still owned by this handle; 0 when empty.
  std::intptr_t native() const { return native_; }
  // Ends the process with exit code 1 where the system allows choosing one.
  Result<void> terminate();
  // Waits without a time limit and returns the exit code.
  Result<int> wait();
  void close();

 private:
  std::intptr_t native_ = 0;  // a pid on POSIX, a HANDLE on Windows
  bool exited_ = false;
  int exit_code_ = 0;
};

struct Child {
  Child() = default;
  Child(Child&&) noexcept = default;
  Child& operator=(Child&&) noexcept = default;
  // Closes in a fixed order: process, main thread, then the stream ends.
  ~Child() { close(); }
  void close() {
    process.close();
    main_thread.reset();
    stdin_pipe.reset();
    stdout_pipe.reset();
    stderr_pipe.reset();
  }

  ProcessHandle process;
  OwnedHandle main_thread;  // Windows only; empty on POSIX
  std::optional<PipeWriter> stdin_pipe;
  std::optional<PipeReader> stdout_pipe;
  std::optional<PipeReader> stderr_pipe;
};

// "program not found" when no such program can be found; "nul byte found in
// provided data" when the program or an argument holds a NUL.
Result<Child> spawn(const Command& command);

}  // namespace tessellor::platform
