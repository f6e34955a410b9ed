/*
 * Turns one input line into work: an unreadable line gets its error reply queued at once, while a
 * readable call goes to the service that replies later.
 */
#include "methods.hpp"

#include "json_line.hpp"

namespace tsd {
namespace {

// Merges the given lambdas into one overload set, so std::visit picks a handler by call type.
template <typename... Handlers>
struct Dispatch : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

void handle_line(Services& services, std::string_view line) {
  auto read = read_request(line);
  if (auto* unreadable = std::get_if<UnreadableRequest>(&read)) {
    push_line(services.replies, error_line(unreadable->id, bad_request(std::move(unreadable->message))));
    return;
  }
  const Request& request = std::get<Request>(read);
  std::visit(Dispatch{
                 [&](const HealthCall&) { services.health.ask(request.id); },
             },
             request.call);
}

}  // namespace tsd
