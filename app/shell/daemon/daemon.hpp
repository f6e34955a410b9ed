#pragma once
// The shell's one piece of state: the run counter and the slot that holds
// the running tsd, if any.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pipe.hpp"
#include "platform/poison_mutex.hpp"
#include "platform/process.hpp"

namespace tessellor::daemon {

// Shared with each started tsd's output reader, which may outlive Daemon.
using RunCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// A started tsd: its wsl.exe process and the writing end of its input.
struct Running {
  Running(platform::Child child, platform::PipeWriter input)
      : child(std::move(child)), input(std::move(input)) {}
  Running(Running&&) noexcept = default;
  Running& operator=(Running&&) noexcept = default;
  // The process's handles and stream ends close first, the input writer
  // last. Neither kills nor waits.
  ~Running() { child.close(); }

  platform::Child child;
  platform::PipeWriter input;
};

class Daemon {
 public:
  Daemon() : run_counter(std::make_shared<std::atomic<std::uint64_t>>(0)) {}
  Daemon(Daemon&&) noexcept = default;
  Daemon& operator=(Daemon&&) = delete;
  // Stops a held tsd unless the slot is poisoned; then its handles only
  // close. The counter reference goes after the slot.
  ~Daemon();

  RunCounter run_counter;
  PoisonMutex<std::optional<Running>> slot;
};

// Terminates the process, waits for it without a time limit and closes its
// handles; every failure is ignored.
void stop_daemon(Running running);

}  // namespace tessellor::daemon
