/*
 * Builds the health answer and runs health checks. Each check starts the three tools with
 * --version on the event loop. Each tool's callback stores its trimmed version in its slot of
 * health_ and counts tools_left_ down, and the last callback answers every id in served_. Ids
 * asked for while a check runs gather in waiting_ and become the next check's served_.
 */
#include "health.hpp"

#include "process.hpp"
#include "utf8.hpp"
#include "version.hpp"

#include <cstdlib>
#include <variant>

namespace tsd {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The program named by `variable`, else the usual name.
std::string program_for(const char* variable, const char* usual) {
  auto named = environment(variable);
  // An empty variable counts as unset: TS_PI set to nothing still runs "pi".
  return named && !named->empty() ? *named : std::string(usual);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The version a tool reported: its first output line, trimmed and made
// valid UTF-8; nothing when that is blank.
std::optional<std::string> version_from(const std::optional<std::string>& first_line) {
  if (!first_line) return std::nullopt;
  std::string_view text(*first_line);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // A tool whose first line is only white space reports null, like one that printed nothing.
  if (text.empty()) return std::nullopt;
  return to_valid_utf8(text);
}

}  // namespace

nlohmann::json health_answer(const Health& health) {
  const auto value = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return nlohmann::json{
      {"kind", "health"},
      {"version", version},
      {"distro", value(health.distro)},
      {"pi", value(health.pi)},
      {"claude", value(health.claude)},
      {"vesk", value(health.vesk)},
  };
}

void HealthChecks::ask(std::uint64_t id) {
  if (running_) {
    waiting_.push_back(id);
    return;
  }
  served_.push_back(id);
  start();
}

void HealthChecks::start() {
  running_ = true;
  health_ = Health{};
  health_.distro = environment("WSL_DISTRO_NAME");
  const struct {
    std::string program;
    // A pointer to member lets one callback shape fill whichever field its tool owns.
    std::optional<std::string> Health::*slot;
  } tools[] = {
      {program_for("TS_PI", "pi"), &Health::pi},
      {program_for("TS_CLAUDE", "claude"), &Health::claude},
      {program_for("TS_VESK", "vesk"), &Health::vesk},
  };
  tools_left_ = 3;
  for (const auto& tool : tools) {
    run_for_first_line(loop_, ProgramRun{tool.program, {"--version"}, std::chrono::seconds(5)},
                       [this, slot = tool.slot](ProgramOutcome outcome) {
                         // A failed run leaves its slot empty, so it reads null in the answer,
                         // because start reset health_.
                         if (const auto* output = std::get_if<ProgramOutput>(&outcome)) {
                           health_.*slot = version_from(output->first_line);
                         }
                         tool_done();
                       });
  }
}

void HealthChecks::tool_done() {
  if (--tools_left_ > 0) return;
  running_ = false;
  // Taken out before start() below resets health_ for the next check.
  const Health health = std::move(health_);
  const std::vector<std::uint64_t> served = std::exchange(served_, {});
  for (const auto id : served) answer_(id, health);
  if (!waiting_.empty()) {
    served_ = std::exchange(waiting_, {});
    start();
  }
}

}  // namespace tsd
