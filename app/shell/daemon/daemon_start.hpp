#pragma once
#include "daemon/daemon.hpp"
#include "framework/app_handle.hpp"
#include "platform/result.hpp"

namespace tessellor::daemon {

// Replaces whatever tsd the shell holds by a freshly started one: the
// program that TSD names, or the copy installed in WSL once it is current.
// Success means wsl.exe started; how tsd fares shows through the events.
Result<void> daemon_start(framework::AppHandle app, Daemon& daemon);

}  // namespace tessellor::daemon
