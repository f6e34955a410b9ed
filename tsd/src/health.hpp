#pragma once

#include "event_loop.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tsd {

// What this environment looks like to the desktop program: the WSL
// distribution we run in and the versions of the tools it drives.
struct Health {
  std::optional<std::string> distro;
  std::optional<std::string> pi;
  std::optional<std::string> claude;
  std::optional<std::string> vesk;
};

nlohmann::json health_answer(const Health& health);

// Answers health requests. A check asks the three tools for their versions
// side by side. Requests that arrive while a check runs wait for the next
// one, which starts when the running one ends and answers all of them: so
// every answer comes from runs started after its request came in, and a
// burst of requests costs two checks, not three processes per request.
class HealthChecks {
 public:
  using Answer = std::function<void(std::uint64_t id, const Health& health)>;

  HealthChecks(EventLoop& loop, Answer answer) : loop_(loop), answer_(std::move(answer)) {}

  void ask(std::uint64_t id);

 private:
  void start();
  void tool_done();

  EventLoop& loop_;
  Answer answer_;
  std::vector<std::uint64_t> served_;  // answered by the check under way
  std::vector<std::uint64_t> waiting_;  // answered by the next check
  bool running_ = false;
  int tools_left_ = 0;
  Health health_;
};

}  // namespace tsd
