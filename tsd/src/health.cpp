#include "health.hpp"

#include "process.hpp"
#include "utf8.hpp"
#include "version.hpp"

#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>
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
  if (text.empty()) return std::nullopt;
  return to_valid_utf8(text);
}

std::optional<std::string> tool_version(const std::string& program) {
  const auto outcome = run_for_first_line(ProgramRun{program, {"--version"}, std::chrono::seconds(5)});
  if (const auto* output = std::get_if<ProgramOutput>(&outcome)) return version_from(output->first_line);
  return std::nullopt;
}

// Runs `work` on a thread of its own, or right here when no thread can be had.
std::thread start_or_run(std::function<void()> work) {
  try {
    return std::thread(work);
  } catch (const std::system_error&) {
    work();
    return std::thread();
  }
}

}  // namespace

Health check_health() {
  Health health;
  health.distro = environment("WSL_DISTRO_NAME");
  const std::string pi = program_for("TS_PI", "pi");
  const std::string claude = program_for("TS_CLAUDE", "claude");
  const std::string vesk = program_for("TS_VESK", "vesk");

  std::thread pi_run = start_or_run([&] { health.pi = tool_version(pi); });
  std::thread claude_run = start_or_run([&] { health.claude = tool_version(claude); });
  health.vesk = tool_version(vesk);
  if (pi_run.joinable()) pi_run.join();
  if (claude_run.joinable()) claude_run.join();
  return health;
}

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

}  // namespace tsd
