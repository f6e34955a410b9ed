#include "daemon/daemon_send.hpp"

#include "platform/impossible.hpp"

namespace tessellor::daemon {

Result<void> daemon_send(Daemon& daemon, std::string_view line) {
  auto slot = daemon.slot.lock();
  if (slot.poisoned()) impossible("not poisoned");
  if (!*slot) return fail("tsd isn't running");

  // Text and line feed go as two writes while the lock is held, so lines
  // from concurrent sends never interleave.
  auto& input = (*slot)->input;
  if (auto written = input.write_all(line); !written)
    return fail("couldn't reach tsd: " + written.error());
  if (auto written = input.write_all("\n"); !written)
    return fail("couldn't reach tsd: " + written.error());
  return {};
}

}  // namespace tessellor::daemon
