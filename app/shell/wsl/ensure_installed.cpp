#include "wsl/ensure_installed.hpp"

#include <string>

#include "platform/impossible.hpp"
#include "platform/process.hpp"
#include "text/utf8.hpp"
#include "tsd_bytes.hpp"
#include "wsl/check_output.hpp"
#include "wsl/install_script.hpp"
#include "wsl/posix_cksum.hpp"

namespace tessellor::wsl {
namespace {

platform::Command wsl_sh(std::string_view script) {
  platform::Command command;
  command.program = "wsl.exe";
  command.args = {"-e", "sh", "-c", std::string(script)};
  command.hidden = true;
  command.in = command.out = command.err = platform::Stdio::null;
  return command;
}

// Any doubt counts as "not current": the install that follows settles it.
bool is_current() {
  auto command = wsl_sh(CHECK_SCRIPT);
  command.out = platform::Stdio::piped;
  auto child = platform::spawn(command);
  if (!child) return false;
  // The embedded bytes' checksum is worked out afresh while the check runs.
  const std::uint32_t checksum = posix_cksum(TSD_BYTES);
  auto output = child->stdout_pipe->read_to_end();
  auto exit_code = child->process.wait();
  if (!output || !exit_code || *exit_code != 0) return false;
  return check_output_matches(*output, checksum, TSD_BYTES.size());
}

Result<void> install() {
  const std::string prefix = "couldn't install tsd in WSL: ";
  auto command = wsl_sh(INSTALL_SCRIPT);
  command.in = platform::Stdio::piped;
  command.err = platform::Stdio::piped;
  auto spawned = platform::spawn(command);
  if (!spawned) return fail(prefix + spawned.error());
  platform::Child child = std::move(*spawned);
  if (!child.stdin_pipe) impossible("stdin is piped");

  // A script that ends early (mkdir failed, say) closes its input: the
  // write fails and the child is let go without a wait.
  const std::string_view data(reinterpret_cast<const char*>(TSD_BYTES.data()), TSD_BYTES.size());
  if (auto written = child.stdin_pipe->write_all(data); !written) return fail(prefix + written.error());
  child.stdin_pipe.reset();  // cat sees the end of its input

  auto error_output = child.stderr_pipe->read_to_end();
  if (!error_output) return fail(prefix + error_output.error());
  auto exit_code = child.process.wait();
  if (!exit_code) return fail(prefix + exit_code.error());
  if (*exit_code != 0)
    return fail(prefix + std::string(text::trim_white_space(text::utf8_lossy(*error_output))));
  return {};
}

}  // namespace

Result<void> ensure_installed() {
  if (is_current()) return {};
  return install();
}

}  // namespace tessellor::wsl
