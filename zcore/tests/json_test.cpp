#include "zcore/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using zcore::json_parse;
using zcore::JsonKind;
using zcore::JsonValue;

std::string written(const JsonValue& v) {
    std::string out;
    zcore::json_write_value(v, out, 0);
    return out;
}

// Texts that must be refused, and texts that must be accepted with the value written back as given.
TEST(Json, ParsesAndRefusesAsTheGrammarSays) {
    struct Case {
        std::string text;
        const char* written; // nullptr: no value
    };
    const Case cases[] = {
        {"", nullptr},
        {" \t\r\n ", nullptr},
        {"\xEF\xBB\xBF{}", nullptr}, // a byte-order mark is not whitespace
        {"[]", "[]"},
        {"{}", "{}"},
        {" \n [ \r\n ] \t\n", "[]"},
        {"{}\n\n", "{}"},
        {"[1,]", nullptr},
        {"[,1]", nullptr},
        {"[1,,2]", nullptr},
        {"{\"a\":1,}", nullptr},
        {"{a:1}", nullptr},
        {"{} x", nullptr},
        {"truex", nullptr},
        {"[truex]", nullptr},
        {"[true, false, null]", "[true, false, null]"},
        {"tru", nullptr},
        {"1e400", "null"},
        {"-1e400", "null"},
        {"1e-400", "0"},
        {"-0", "-0"},
        {"+5", "5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"007", "7"},
        {"1.5e+2", "150"},
        {"1E2", "100"},
        {"1e21", "1000000000000000000000"},
        {"1e-7", "0.0000001"},
        {"-", nullptr},
        {"+", nullptr},
        {"1e", nullptr},
        {"1e+", nullptr},
        {"1.2.3", nullptr},
        {"1-2", nullptr},
        {"--1", nullptr},
        {".", nullptr},
        {"0x10", nullptr},
        {"NaN", nullptr},
        {"Infinity", nullptr},
        {"\"\\u00e9\"", "\"\xC3\xA9\""},
        {"\"\\ud83d\\ude00\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\"\\u12\"", nullptr},
        {"\"\\u12g4\"", nullptr},
        {"\"\\q\\/\"", "\"q/\""},
        {"\"a\tb\"", "\"a\\tb\""},   // a raw tab is taken as it is
        {"\"\xC3\"", nullptr},       // invalid UTF-8
        {"\"\\\xC3\xA9\"", nullptr}, // a backslash before a non-ASCII character
        {"\"abc", nullptr},
        {"\"abc\\", nullptr},
    };
    for (const Case& c : cases) {
        auto v = json_parse(c.text);
        if (!c.written) {
            EXPECT_FALSE(v) << c.text;
            continue;
        }
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(written(*v), c.written) << c.text;
    }
}

TEST(Json, NestingStopsAtSixtyFourLevels) {
    auto nested = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    EXPECT_TRUE(json_parse(nested(64)));
    EXPECT_FALSE(json_parse(nested(65)));
    EXPECT_FALSE(json_parse(std::string(100000, '['))); // no stack runs out either
    EXPECT_FALSE(json_parse("{\"a\":" + nested(64) + "}"));
}

TEST(Json, RepeatedKeysStayAndTheFirstIsFound) {
    auto v = json_parse("{\"a\": 1, \"A\": 2, \"a\": 3}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->as_object()->size(), 3u);
    EXPECT_EQ(*zcore::json_object_get(*v, "a")->as_number(), 1.0);
    EXPECT_EQ(*zcore::json_object_get(*v, "A")->as_number(), 2.0);
    EXPECT_EQ(zcore::json_object_get(*v, "b"), nullptr);
    EXPECT_EQ(zcore::json_object_get(JsonValue(1.0), "a"), nullptr);
    EXPECT_TRUE(std::signbit(*json_parse("-0")->as_number()));
    EXPECT_TRUE(std::isinf(*json_parse("1e400")->as_number()));
}

TEST(Json, TheWriterEscapesAndIndents) {
    std::string s;
    zcore::json_write_string(s, std::string("\t\"\\\x01/", 5));
    EXPECT_EQ(s, "\"\\t\\\"\\\\\\u0001/\"");

    zcore::JsonPairs inner{{"x", JsonValue(1.0)}, {"y", JsonValue(zcore::JsonArray{})}};
    JsonValue array(zcore::JsonArray{JsonValue(inner)});
    EXPECT_EQ(written(array), "[{\n  \"x\": 1,\n  \"y\": []\n}]");

    zcore::JsonPairs top{{"a", JsonValue(zcore::JsonArray{JsonValue(1.0), JsonValue(2.0)})},
                         {"b", JsonValue(zcore::JsonPairs{})}};
    EXPECT_EQ(written(JsonValue(top)), "{\n  \"a\": [1, 2],\n  \"b\": {}\n}");
    zcore::JsonPairs deeper{{"m", JsonValue(inner)}};
    EXPECT_EQ(written(JsonValue(deeper)), "{\n  \"m\": {\n    \"x\": 1,\n    \"y\": []\n  }\n}");
    EXPECT_EQ(written(JsonValue(std::nan(""))), "null");
    EXPECT_EQ(written(JsonValue(0.1)), "0.1");
    EXPECT_EQ(written(JsonValue(1.7976931348623157e308)).size(), 309u);
}

TEST(Json, WritingAndReadingAgainKeepsTheTree) {
    const std::string text = "{\"k\": [1.25, -3, \"x\\u0001\", {\"n\": null, \"t\": true}], \"e\": {}}";
    auto v = json_parse(text);
    ASSERT_TRUE(v);
    const std::string once = written(*v);
    auto again = json_parse(once);
    ASSERT_TRUE(again);
    EXPECT_EQ(written(*again), once);
    // Deep copies are equal and independent.
    zcore::JsonPairs copy = zcore::json_pairs_clone(*v->as_object());
    (*copy[0].second.as_array())[0] = JsonValue(9.0);
    EXPECT_EQ(*(*v->as_object())[0].second.as_array()->front().as_number(), 1.25);
    EXPECT_EQ(written(JsonValue(zcore::json_pairs_clone(*again->as_object()))), once);
}

} // namespace
