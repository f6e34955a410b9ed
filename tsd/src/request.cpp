#include "request.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace tsd {
namespace {

using json = nlohmann::json;

std::string in_backquotes(std::string_view name) { return "`" + std::string(name) + "`"; }

// What stood under "params".
struct Params {
  enum class Form { absent, value, too_deep };
  Form form = Form::absent;
  json value;  // when form is value
};

enum class Field { none, id, method, params, other };

// Reads the request object as the parser goes through it: notes the fields
// we know at the top level and builds the params value; everything else is
// only walked past. The parser keeps its own nesting on the heap, and so
// does this reader.
class Envelope final : public nlohmann::json_sax<json> {
 public:
  bool syntax_ok = true;
  bool object = false;
  std::optional<std::string> repeated;  // the first known field given twice
  bool id_seen = false;
  std::optional<std::uint64_t> id;  // when it is an unsigned integer
  bool method_seen = false;
  std::optional<std::string> method;  // when it is a string
  bool params_seen = false;
  Params params;

  bool null() override { return scalar([] { return json(nullptr); }); }
  bool boolean(bool value) override { return scalar([&] { return json(value); }); }
  bool number_integer(number_integer_t value) override { return scalar([&] { return json(value); }); }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 1 && field_ == Field::id) id = value;
    return scalar([&] { return json(value); });
  }
  bool number_float(number_float_t value, const string_t&) override { return scalar([&] { return json(value); }); }
  bool string(string_t& value) override {
    if (depth_ == 1 && field_ == Field::method) method = value;
    return scalar([&] { return json(std::move(value)); });
  }
  bool binary(binary_t&) override { return true; }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ == 1 && object) {
      field_ = top_level_field(name);
    } else if (building()) {
      key_ = std::move(name);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    syntax_ok = false;
    return false;
  }

 private:
  bool building() const { return field_ == Field::params && !containers_.empty(); }

  Field top_level_field(const std::string& name) {
    const auto known = [&](bool& seen, Field field) {
      if (!seen) {
        seen = true;
        return field;
      }
      if (!repeated) repeated = name;
      return Field::other;  // its value is not read again
    };
    if (name == "id") return known(id_seen, Field::id);
    if (name == "method") return known(method_seen, Field::method);
    if (name == "params") return known(params_seen, Field::params);
    return Field::other;
  }

  // Puts a value into the params container being built; a container it
  // starts is returned so it can take the values that follow.
  json* add(json value) {
    json& parent = *containers_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& member = parent[key_];
    member = std::move(value);
    return &member;
  }

  template <typename Make>
  bool scalar(Make make) {
    if (depth_ == 1 && field_ == Field::params) {
      params.form = Params::Form::value;
      params.value = make();
    } else if (building()) {
      add(make());
    }
    return true;
  }

  bool open(json empty) {
    if (depth_ == 0) {
      object = empty.is_object();
    } else if (depth_ == 1 && field_ == Field::params) {
      params.form = Params::Form::value;
      params.value = std::move(empty);
      containers_.push_back(&params.value);
    } else if (building()) {
      if (containers_.size() >= params_depth_limit) {
        params.form = Params::Form::too_deep;
        params.value = json();
        containers_.clear();
      } else {
        containers_.push_back(add(std::move(empty)));
      }
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (building()) containers_.pop_back();
    return true;
  }

  std::size_t depth_ = 0;  // containers open around the parser
  Field field_ = Field::none;  // the top-level field whose value is being read
  std::vector<json*> containers_;  // the open containers of params, outermost first
  std::string key_;  // the member name for the next value in a params object
};

using CallOrMessage = std::variant<Call, std::string>;

CallOrMessage read_health(const Params& params) {
  if (params.form == Params::Form::absent || (params.form == Params::Form::value && params.value.is_null())) {
    return HealthCall{};
  }
  return std::string("invalid params for `health`: expected null");
}

struct Method {
  std::string_view name;
  CallOrMessage (*read)(const Params& params);
};

constexpr Method methods[] = {
    {"health", read_health},
};

}  // namespace

std::variant<Request, UnreadableRequest> read_request(std::string_view line) {
  if (line.empty()) return UnreadableRequest{std::nullopt, "empty line"};

  Envelope envelope;
  const bool parsed = json::sax_parse(line.begin(), line.end(), &envelope);
  if (!parsed || !envelope.syntax_ok) return UnreadableRequest{std::nullopt, "invalid JSON"};
  if (!envelope.object) return UnreadableRequest{std::nullopt, "expected a JSON object"};

  const std::optional<std::uint64_t> id = envelope.repeated == "id" ? std::nullopt : envelope.id;
  if (envelope.repeated) return UnreadableRequest{id, "duplicate field " + in_backquotes(*envelope.repeated)};
  if (!envelope.id_seen) return UnreadableRequest{id, "missing field `id`"};
  if (!id) return UnreadableRequest{id, "field `id` must be an unsigned 64-bit integer"};
  if (!envelope.method_seen) return UnreadableRequest{id, "missing field `method`"};
  if (!envelope.method) return UnreadableRequest{id, "field `method` must be a string"};

  for (const auto& method : methods) {
    if (method.name != *envelope.method) continue;
    auto call = method.read(envelope.params);
    if (auto* message = std::get_if<std::string>(&call)) return UnreadableRequest{id, std::move(*message)};
    return Request{*id, std::get<Call>(std::move(call))};
  }
  return UnreadableRequest{id, "unknown method " + in_backquotes(*envelope.method)};
}

}  // namespace tsd
