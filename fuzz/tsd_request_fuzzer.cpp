// One request line, any bytes, through tsd's request reading and reply
// writing: exactly one reply line comes out, valid UTF-8 JSON with sorted
// keys and no white space, and the line is accepted exactly when a plain
// reading of it finds a well-formed health request, which is answered with
// its own id. Accepted health requests get the answer of a check that found
// nothing, built here: a real check would start programs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "health.hpp"
#include "json_line.hpp"
#include "request.hpp"

namespace {

using json = nlohmann::json;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "tsd request fuzzer: %s\n", what);
  std::abort();
}

// The line read plainly, apart from tsd's own reader: what it takes the
// request to be, if it is a well-formed health request.
struct Plain {
  bool object = false;
  std::optional<std::uint64_t> id;  // the id when the line is an object with one unsigned id
  bool health = false;              // a request tsd must accept
};

Plain read_plainly(std::string_view line) {
  Plain plain;
  std::set<std::string> known_seen;
  bool repeated = false;
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      if ((key == "id" || key == "method" || key == "params") && !known_seen.insert(key).second) repeated = true;
    }
    return true;
  };
  const json document = json::parse(line, watch, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return plain;
  plain.object = true;
  const auto id = document.find("id");
  if (id != document.end() && id->is_number_unsigned()) plain.id = id->get<std::uint64_t>();
  const auto method = document.find("method");
  const auto params = document.find("params");
  plain.health = !repeated && plain.id && method != document.end() && *method == "health" &&
                 (params == document.end() || params->is_null());
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  std::string reply;
  bool accepted = false;
  std::uint64_t accepted_id = 0;
  auto read = tsd::read_request(line);
  if (auto* unreadable = std::get_if<tsd::UnreadableRequest>(&read)) {
    reply = tsd::error_line(unreadable->id, tsd::bad_request(std::move(unreadable->message)));
  } else {
    const auto& request = std::get<tsd::Request>(read);
    require(std::holds_alternative<tsd::HealthCall>(request.call), "a call other than health");
    accepted = true;
    accepted_id = request.id;
    reply = tsd::result_line(request.id, tsd::health_answer(tsd::Health{}));
  }

  require(reply.find('\n') == std::string::npos, "the reply is more than one line");
  // A strict parse also rejects ill-formed UTF-8.
  const json parsed = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  require(!parsed.is_discarded(), "the reply is not JSON or not UTF-8");
  require(parsed.dump(-1, ' ', /*ensure_ascii=*/false) == reply, "the reply has unsorted keys or white space");
  require(parsed.is_object() && parsed.value("jsonrpc", "") == "2.0", "the reply is not JSON-RPC 2.0");
  require(parsed.contains("result") != parsed.contains("error"), "the reply has not exactly one of result and error");

  const Plain plain = read_plainly(line);
  require(accepted == plain.health, accepted ? "a line that is no health request was accepted"
                                             : "a well-formed health request was refused");
  const json id = parsed.value("id", json("missing"));
  if (accepted) {
    require(id == json(accepted_id) && plain.id == accepted_id, "the reply carries another id");
  } else {
    const json error = parsed.value("error", json::object());
    require(error.value("code", 0) == -32600 && error.value("data", json::object()).value("kind", "") == "badRequest",
            "a refused line got no badRequest error");
    // An error names an id only when the line had that id.
    require(id.is_null() || (plain.id && id == json(*plain.id)), "the error reply carries an id the line did not have");
  }
  return 0;
}
