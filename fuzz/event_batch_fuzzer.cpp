// Pushes of any names and payloads into EventQueue, with batches taken in
// between, as the input says. Every batch must be one JSON array of
// [name, payload] pairs; read one after another, the batches give back
// exactly the events pushed, in order, each payload that was valid JSON text
// standing as it was pushed. push asks for a drain exactly when none is on
// its way. (Splitting at the 4 MB batch limit is left to the unit tests:
// inputs that large run a few times a second here.)
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/event_queue.hpp"
#include "text/json_string.hpp"
#include "text/utf8.hpp"

namespace {

using tessellor::framework::EventQueue;
using json = nlohmann::json;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "event batch fuzzer: %s\n", what);
  std::abort();
}

// A JSON text as a flat list of its parts, so that values of any depth are
// compared without recursion. Floats keep their text: a payload stands as
// it was pushed, digit for digit.
class Tokens : public nlohmann::json_sax<json> {
 public:
  std::vector<std::string> parts;

  bool null() override { return add("n"); }
  bool boolean(bool value) override { return add(value ? "t" : "f"); }
  bool number_integer(number_integer_t value) override { return add("i" + std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add("u" + std::to_string(value)); }
  bool number_float(number_float_t, const string_t& text) override { return add("d" + text); }
  bool string(string_t& value) override { return add("s" + value); }
  bool binary(binary_t&) override { return add("b"); }
  bool start_object(std::size_t) override { return add("{"); }
  bool key(string_t& value) override { return add("k" + value); }
  bool end_object() override { return add("}"); }
  bool start_array(std::size_t) override { return add("["); }
  bool end_array() override { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool add(std::string part) {
    parts.push_back(std::move(part));
    return true;
  }
};

// The parts of a JSON text, or false when it is not one.
bool tokens_of(const std::string& text, std::vector<std::string>& parts) {
  if (text.find('\0') != std::string::npos) return false;
  Tokens tokens;
  if (!json::sax_parse(text, &tokens, json::input_format_t::json, /*strict=*/true)) return false;
  parts = std::move(tokens.parts);
  return true;
}

// The parser stops at a NUL byte as at the end of its input, so it would
// take "1<NUL>x" for JSON.
bool is_json_text(const std::string& text) {
  return text.find('\0') == std::string::npos && json::accept(text);
}

struct Pushed {
  std::string name;
  std::vector<std::string> payload;  // parts of the payload
};

struct Model {
  EventQueue queue;
  std::deque<Pushed> waiting;  // pushed, not yet seen in a batch
  bool drain_on_its_way = false;

  void push(const std::string& name, const std::string& payload_json) {
    Pushed event{name, {}};
    require(tokens_of(payload_json, event.payload), "the fuzzer built a payload that is not JSON");
    const bool asks = queue.push(name, payload_json);
    require(asks == !drain_on_its_way, "push asked for a drain while one was on its way, or failed to ask");
    drain_on_its_way = true;
    waiting.push_back(std::move(event));
  }

  // Takes one batch and checks it against the oldest waiting events; false
  // when the queue was empty.
  bool take() {
    const std::string batch = queue.take_batch();
    if (batch.empty()) {
      require(waiting.empty(), "an empty batch while events wait");
      drain_on_its_way = false;
      return false;
    }
    require(drain_on_its_way, "a batch while no drain was asked for");
    std::vector<std::string> parts;
    require(tokens_of(batch, parts), "the batch is not valid JSON");
    std::size_t at = 0;
    auto next = [&]() -> const std::string& {
      require(at < parts.size(), "the batch ends early");
      return parts[at++];
    };
    require(next() == "[", "the batch is not an array");
    std::size_t events = 0;
    while (at < parts.size() && parts[at] != "]") {
      require(!waiting.empty(), "the batch holds an event never pushed");
      const Pushed& want = waiting.front();
      require(next() == "[", "an event is not a pair");
      require(next() == "s" + want.name, "an event's name differs, or events came out of order");
      for (const auto& part : want.payload) require(next() == part, "an event's payload differs");
      require(next() == "]", "an event is more than a name and a payload");
      ++events;
      waiting.pop_front();
    }
    require(next() == "]" && at == parts.size(), "the batch holds more than its array");
    require(events > 0, "a batch without events");
    return true;
  }
};

// UTF-8 made from any bytes, as names and lines are by the time they are
// pushed.
std::string text_from(FuzzedDataProvider& input, std::size_t most) {
  return tessellor::text::utf8_lossy(input.ConsumeRandomLengthString(most));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Model model;
  while (input.remaining_bytes() > 0) {
    const int choice = input.ConsumeIntegralInRange<int>(0, 9);
    if (choice < 4) {  // a line as a JSON string, as the relays send them
      const std::string name = text_from(input, 24);
      model.push(name, tessellor::text::json_string(text_from(input, 512)));
    } else if (choice < 6) {  // any JSON text stays as it is; other bytes go as a string
      const std::string name = text_from(input, 24);
      std::string payload = input.ConsumeRandomLengthString(512);
      if (!is_json_text(payload)) payload = tessellor::text::json_string(tessellor::text::utf8_lossy(payload));
      model.push(name, payload);
    } else {
      model.take();
    }
  }
  while (model.take()) {
  }
  require(model.waiting.empty(), "events were left behind");
  return 0;
}
