/*
 * Routes a page command call by exact name to one of three commands, each run on its own spawned
 * task. The task keeps the invocation alive through shared ownership. run reads the needed string
 * argument and, for daemon commands, the Daemon registered as managed state. Each outcome is
 * turned into a resolve with JSON null or a rejection with the error text. A name that matches no
 * command returns false and leaves the invocation with the caller.
 */
#include "commands.hpp"

#include <memory>
#include <optional>

#include "daemon/daemon_send.hpp"
#include "daemon/daemon_start.hpp"
#include "framework/runtime.hpp"
#include "open_url.hpp"
#include "platform/impossible.hpp"

namespace tessellor {
namespace {

using framework::Invocation;

enum class Command { daemon_start, daemon_send, open_url };

// Exact names only; the lengths differ, so at most one can match.
std::optional<Command> command_named(std::string_view name) {
  // Comparing lengths first skips needless string compares: "open_urls" has length 9, hits no case
  // and yields nullopt.
  switch (name.size()) {
    case 8: if (name == "open_url") return Command::open_url; break;
    case 11: if (name == "daemon_send") return Command::daemon_send; break;
    case 12: if (name == "daemon_start") return Command::daemon_start; break;
  }
  return std::nullopt;
}

// The Daemon must be registered as managed state before any daemon command arrives; a missing one
// is not answered as an error but treated as impossible.
daemon::Daemon& managed_daemon(const Invocation& invocation) {
  auto* daemon = invocation.app.state<daemon::Daemon>();
  if (daemon == nullptr) impossible("state not managed");
  return *daemon;
}

// Success resolves with the JSON text null, so the page's call yields null; failure rejects with
// the bare error text.
void answer(Invocation& invocation, const Result<void>& result) {
  if (result) {
    invocation.answer.resolve("null");
  } else {
    invocation.answer.reject(result.error());
  }
}

void run(Command command, Invocation& invocation) {
  switch (command) {
    case Command::daemon_start: {
      auto& daemon = managed_daemon(invocation);
      answer(invocation, daemon::daemon_start(invocation.app, daemon));
      return;
    }
    case Command::daemon_send: {
      auto& daemon = managed_daemon(invocation);
      auto line = framework::string_argument(invocation.arguments, "line");
      // The daemon is looked up first, but a missing or non-string line, such as {"line": 5}, is
      // rejected before anything is written.
      if (!line) return invocation.answer.reject(framework::invalid_arguments_text(invocation.command, "line"));
      answer(invocation, daemon::daemon_send(daemon, *line));
      return;
    }
    case Command::open_url: {
      auto url = framework::string_argument(invocation.arguments, "url");
      if (!url) return invocation.answer.reject(framework::invalid_arguments_text(invocation.command, "url"));
      answer(invocation, open_url(std::move(*url)));
      return;
    }
  }
}

}  // namespace

bool command_dispatcher(Invocation&& invocation) {
  const auto command = command_named(invocation.command);
  if (!command) return false;  // released unanswered: the framework says not found
  // The invocation, with its one-shot Answer, moves into shared ownership so the task's closure
  // keeps it alive until run returns.
  auto owned = std::make_shared<Invocation>(std::move(invocation));
  framework::spawn_task([command = *command, owned] {
    // An impossible state ends this task alone, unanswered; the framework
    // then rejects the call with its own text.
    run_guarded([&] { run(command, *owned); });
  });
  return true;
}

}  // namespace tessellor
