// The shell's entry point: puts the application together from its state,
// its command handler and its configuration, then hands the calling thread
// to the window's event loop for good.

#include <cstdio>
#include <cstdlib>

#include "commands.hpp"
#include "config.hpp"
#include "daemon/daemon.hpp"
#include "framework/builder.hpp"
#include "platform/standard_error.hpp"

int main() {
  tessellor::platform::open_missing_standard_streams();  // before anything opens a file
  auto builder = tessellor::framework::Builder();
  builder.manage(tessellor::daemon::Daemon());
  builder.invoke_handler(tessellor::command_dispatcher);
  auto error = std::move(builder).run(tessellor::application_config());

  // Only a failed build comes back here.
  (void)tessellor::platform::write_standard_error("the window opens: " + error + "\n");
  std::_Exit(101);
}
