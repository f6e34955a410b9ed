#include "daemon/daemon.hpp"

#include <utility>

namespace tessellor::daemon {

void stop_daemon(Running running) {
  // A process that has already ended may refuse; that changes nothing.
  (void)running.child.process.terminate();
  (void)running.child.process.wait();
}  // running closes its handles here, the input writer last

Daemon::~Daemon() {
  if (slot.is_poisoned()) return;  // the held tsd's handles close with the slot
  if (auto held = std::exchange(slot.unguarded(), std::nullopt)) stop_daemon(std::move(*held));
}

}  // namespace tessellor::daemon
