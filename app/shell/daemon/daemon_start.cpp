/*
 * Starts tsd inside WSL through wsl.exe with all three standard streams piped, replacing any tsd
 * the Daemon holds. Under the slot lock it takes out and stops the previous run and advances the
 * shared run counter. It then resolves which program to run, spawns it and hands stderr and stdout
 * to two reader threads. Last, it stores the child and its input writer back in the slot. The run
 * number lets the output reader of a replaced run stay silent when its stream ends.
 */
#include "daemon/daemon_start.hpp"

#include <utility>

#include "daemon/relays.hpp"
#include "platform/environment.hpp"
#include "platform/impossible.hpp"
#include "platform/thread.hpp"
#include "wsl/ensure_installed.hpp"

namespace tessellor::daemon {
namespace {

// Runs through a login shell so the profile sets up the environment, and exec makes tsd replace sh
// as the process wsl.exe waits on.
platform::Command start_command(const std::optional<std::string>& override_path) {
  platform::Command command;
  command.program = "wsl.exe";
  if (override_path) {
    // "$0" is the next argument: the path is used whole, spaces and all.
    command.args = {"-e", "sh", "-lc", "exec \"$0\"", *override_path};
  } else {
    command.args = {"-e", "sh", "-lc", "exec \"$HOME/.local/bin/tsd\""};
  }
  command.hidden = true;
  command.in = command.out = command.err = platform::Stdio::piped;
  return command;
}

}  // namespace

Result<void> daemon_start(framework::AppHandle app, Daemon& daemon) {
  auto slot = daemon.slot.lock();
  if (slot.poisoned()) impossible("not poisoned");

  auto previous = std::exchange(*slot, std::nullopt);
  // The counter starts at 0: the first start gets run 1 and the next gets run 2. Run 1's output
  // reader then sees 2 ≠ 1 and emits no tsd-exit for the stop below.
  const std::uint64_t run_number = daemon.run_counter->fetch_add(1) + 1;
  if (previous) stop_daemon(std::move(*previous));

  std::optional<std::string> override_path;
  // A TSD value that is not valid Unicode is ignored, so the installed copy is used as if TSD were
  // unset.
  if (auto value = platform::environment_variable("TSD"); value && value->valid_unicode)
    override_path = std::move(value->utf8);

  if (!override_path) {
    // Only checked without an override. A failure returns with the old tsd already stopped and the
    // slot left empty, as a failed spawn below also does.
    if (auto installed = wsl::ensure_installed(); !installed) return installed.failure();
  }

  auto spawned = platform::spawn(start_command(override_path));
  if (!spawned) return fail("couldn't start tsd: " + spawned.error());
  platform::Child child = std::move(*spawned);

  if (!child.stdin_pipe) impossible("stdin is piped");
  platform::PipeWriter input = std::move(*std::exchange(child.stdin_pipe, std::nullopt));
  if (!child.stdout_pipe) impossible("stdout is piped");
  platform::PipeReader output = std::move(*std::exchange(child.stdout_pipe, std::nullopt));
  if (!child.stderr_pipe) impossible("stderr is piped");
  platform::PipeReader error = std::move(*std::exchange(child.stderr_pipe, std::nullopt));

  // Written by the stderr reader and read once by the stdout reader when output ends, to build the
  // tsd-exit text.
  auto last_error_line = std::make_shared<PoisonMutex<std::string>>();

  // The threads own their pipe ends; std::function needs a copyable body.
  auto error_end = std::make_shared<platform::PipeReader>(std::move(error));
  if (!platform::spawn_thread([last_error_line, error_end] {
        run_guarded([&] { stderr_reader(last_error_line, std::move(*error_end)); });
      }))
    impossible("failed to spawn thread");

  auto output_end = std::make_shared<platform::PipeReader>(std::move(output));
  if (!platform::spawn_thread([app, counter = daemon.run_counter, run_number, last_error_line,
                               output_end] {
        run_guarded([&] {
          stdout_reader(app, counter, run_number, last_error_line, std::move(*output_end));
        });
      }))
    impossible("failed to spawn thread");

  *slot = Running(std::move(child), std::move(input));
  return {};
}

}  // namespace tessellor::daemon
