#pragma once
// One call of a page command: its name, its arguments, and a one-shot answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.hpp"

namespace tessellor::framework {

using RawBytes = std::vector<std::uint8_t>;
// JSON as the page sent it, parsed only by a command that reads an
// argument: a command that reads none takes any body, JSON or not.
struct JsonText {
  std::string text;
};
using Arguments = std::variant<nlohmann::json, JsonText, RawBytes>;

struct Outcome {
  bool resolved;      // true: success; false: rejection
  std::string value;  // success: a JSON text; rejection: the bare text
};

// Answers the page exactly once. An Answer that is dropped unanswered tells
// its deliverer so (an outcome it never sees is reported by the framework).
class Answer {
 public:
  using Deliver = std::function<void(std::optional<Outcome>)>;

  explicit Answer(Deliver deliver) : deliver_(std::move(deliver)) {}
  Answer(Answer&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
  Answer& operator=(Answer&&) = delete;
  Answer(const Answer&) = delete;
  ~Answer() {
    if (deliver_) deliver_(std::nullopt);
  }

  void resolve(std::string json_value) { send(Outcome{true, std::move(json_value)}); }
  void reject(std::string text) { send(Outcome{false, std::move(text)}); }

 private:
  void send(Outcome outcome) {
    if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(outcome));
  }
  Deliver deliver_;
};

struct Invocation {
  std::string command;
  Arguments arguments;
  Answer answer;
  AppHandle app;  // the application of the page that made the call
};

// The one command handler of an application: true once the invocation has
// been taken on, false when the name is not one of its commands.
using CommandHandler = std::function<bool(Invocation&&)>;

// The string under `key` when the arguments are (or parse as) a JSON
// object holding a string there; nothing otherwise.
std::optional<std::string> string_argument(const Arguments& arguments, std::string_view key);

// The framework's own rejection texts.
std::string command_not_found_text(std::string_view command);
std::string invalid_arguments_text(std::string_view command, std::string_view key);

}  // namespace tessellor::framework
