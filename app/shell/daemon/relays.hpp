#pragma once
// The two readers that serve each started tsd: standard output becomes
// `tsd-line` events and, at its end, `tsd-exit`; standard error is copied to
// the shell's own behind "tsd: " and its last line kept for that text.

#include <cstdint>
#include <memory>
#include <string>

#include "daemon/daemon.hpp"
#include "framework/app_handle.hpp"
#include "platform/pipe.hpp"
#include "platform/poison_mutex.hpp"

namespace tessellor::daemon {

// One per run, shared by that run's two readers only.
using LastErrorLine = std::shared_ptr<PoisonMutex<std::string>>;

void stdout_reader(framework::AppHandle app, RunCounter run_counter, std::uint64_t run_number,
                   LastErrorLine last_error_line, platform::PipeReader output);

void stderr_reader(LastErrorLine last_error_line, platform::PipeReader error);

}  // namespace tessellor::daemon
