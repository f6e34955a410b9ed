#pragma once

#include <string>

namespace tsd {

// JSON-RPC error codes: a line that is not a request we can run, and any
// other failure of a handler.
inline constexpr int bad_request_code = -32600;
inline constexpr int handler_failure_code = -32000;

// A failure as it travels back to the peer: its code, a kind the desktop
// program can switch on ("badRequest", "notFound", "io", ...), and a short
// lower-case message.
struct Failure {
  int code = handler_failure_code;
  std::string kind;
  std::string message;
};

inline Failure bad_request(std::string message) {
  return Failure{bad_request_code, "badRequest", std::move(message)};
}

}  // namespace tsd
