/*
 * Builds the reply line for one request line in a single call: an unreadable line or a failed
 * method becomes an error line with whatever id was read, and a JSON result becomes a result line.
 */
#include "reply.hpp"

#include "json_line.hpp"
#include "methods.hpp"
#include "request.hpp"

namespace tsd {

std::string reply_line(std::string_view request_line) {
  auto read = read_request(request_line);
  if (auto* unreadable = std::get_if<UnreadableRequest>(&read)) {
    return error_line(unreadable->id, bad_request(std::move(unreadable->message)));
  }
  const auto& request = std::get<Request>(read);
  const Outcome outcome = run_method(request);
  if (const auto* failure = std::get_if<Failure>(&outcome)) return error_line(request.id, *failure);
  return result_line(request.id, std::get<nlohmann::json>(outcome));
}

}  // namespace tsd
