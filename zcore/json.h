// A small JSON reader and writer for the engine's own data files (the player statistics, the map
// archive's records). The reader is strict about structure and never says why a text was refused: a
// refused text gives no value. It is lenient about the forms of numbers ("+5", ".5", "5."), unknown
// escapes (an escaped letter stands for itself) and raw control characters inside strings.
//
//   JsonValue                          null, boolean, number, string, array or object (pairs kept in
//                                      order, repeated keys kept)
//   json_parse(text)                   the whole text as one value, or none
//   json_parse_value / json_parse_string   one value / one string literal at a reader's position
//   json_write_value(value, out, depth)    appends the value's indented text
//   json_write_string(out, text)       appends a quoted, escaped string
//   json_object_get(value, key)        the first pair's value under key (bytes compared exactly)
//   json_array_clone / json_pairs_clone    deep copies
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zcore {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonPairs = std::vector<std::pair<std::string, JsonValue>>;

enum class JsonKind : uint8_t { null, boolean, number, string, array, object };

struct JsonValue {
    // The alternatives in the order of JsonKind.
    std::variant<std::monostate, bool, double, std::string, JsonArray, JsonPairs> v;

    JsonValue() = default;
    JsonValue(bool b) : v(b) {}
    JsonValue(double d) : v(d) {}
    JsonValue(std::string s) : v(std::move(s)) {}
    JsonValue(const char* s) : v(std::string(s)) {}
    JsonValue(JsonArray a) : v(std::move(a)) {}
    JsonValue(JsonPairs p) : v(std::move(p)) {}

    JsonKind kind() const { return static_cast<JsonKind>(v.index()); }
    const bool* as_bool() const { return std::get_if<bool>(&v); }
    const double* as_number() const { return std::get_if<double>(&v); }
    const std::string* as_string() const { return std::get_if<std::string>(&v); }
    const JsonArray* as_array() const { return std::get_if<JsonArray>(&v); }
    const JsonPairs* as_object() const { return std::get_if<JsonPairs>(&v); }
    JsonArray* as_array() { return std::get_if<JsonArray>(&v); }
    JsonPairs* as_object() { return std::get_if<JsonPairs>(&v); }
};

inline constexpr uint32_t kJsonDepthLimit = 64;

// The cursor of one parse.
struct JsonReader {
    std::string_view text;
    size_t pos = 0;
    uint32_t depth = 0;
};

std::optional<JsonValue> json_parse(std::string_view text);
std::optional<JsonValue> json_parse_value(JsonReader& r);
std::optional<std::string> json_parse_string(JsonReader& r);

void json_write_value(const JsonValue& value, std::string& out, uint32_t depth);
void json_write_string(std::string& out, std::string_view text);

const JsonValue* json_object_get(const JsonValue& value, std::string_view key);

JsonArray json_array_clone(const JsonArray& elements);
JsonPairs json_pairs_clone(const JsonPairs& pairs);

} // namespace zcore
