/*
 * Tests the JSON reader, writer and value tree, mostly by parsing a text and comparing what the
 * writer makes of it. The written helper turns a tree into text for that comparison. The last test
 * sends written documents through python3 and back, so that an error shared by this reader and
 * writer can't hide. It compares trees with the same helper, because Python lays out its text
 * differently.
 */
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
        // The text "null" and nullptr are different expectations: 1e400 parses to infinity, which
        // the writer renders as null, while nullptr demands that parsing fails.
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
        // A failure here ends the whole test, not just this row, because the value is dereferenced
        // below.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(written(*v), c.written) << c.text;
    }
}

TEST(Json, NestingStopsAtSixtyFourLevels) {
    // Builds n arrays inside each other: nested(2) is "[[]]".
    auto nested = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    EXPECT_TRUE(json_parse(nested(64)));
    EXPECT_FALSE(json_parse(nested(65)));
    EXPECT_FALSE(json_parse(std::string(100000, '['))); // no stack runs out either
    // Objects count as levels too: one object around 64 arrays makes 65.
    EXPECT_FALSE(json_parse("{\"a\":" + nested(64) + "}"));
}

TEST(Json, RepeatedKeysStayAndTheFirstIsFound) {
    auto v = json_parse("{\"a\": 1, \"A\": 2, \"a\": 3}");
    ASSERT_TRUE(v);
    // An object is an ordered list of pairs, so a repeated key adds an entry instead of replacing
    // one. Lookup is case-sensitive and gives a null pointer for an absent key or a value that is
    // no object.
    ASSERT_EQ(v->as_object()->size(), 3u);
    EXPECT_EQ(*zcore::json_object_get(*v, "a")->as_number(), 1.0);
    EXPECT_EQ(*zcore::json_object_get(*v, "A")->as_number(), 2.0);
    EXPECT_EQ(zcore::json_object_get(*v, "b"), nullptr);
    EXPECT_EQ(zcore::json_object_get(JsonValue(1.0), "a"), nullptr);
    // The sign needs signbit, because -0.0 == 0.0 is true. The pointer from as_number leads into
    // the temporary parse result, so it must be used within this expression.
    EXPECT_TRUE(std::signbit(*json_parse("-0")->as_number()));
    EXPECT_TRUE(std::isinf(*json_parse("1e400")->as_number()));
}

TEST(Json, TheWriterEscapesAndIndents) {
    std::string s;
    zcore::json_write_string(s, std::string("\t\"\\\x01/", 5));
    EXPECT_EQ(s, "\"\\t\\\"\\\\\\u0001/\"");

    zcore::JsonPairs inner{{"x", JsonValue(1.0)}, {"y", JsonValue(zcore::JsonArray{})}};
    // Arrays stay on one line and add no indentation; only nested objects add two spaces. So "x"
    // is indented by two here and by four inside "m" below.
    JsonValue array(zcore::JsonArray{JsonValue(inner)});
    EXPECT_EQ(written(array), "[{\n  \"x\": 1,\n  \"y\": []\n}]");

    zcore::JsonPairs top{{"a", JsonValue(zcore::JsonArray{JsonValue(1.0), JsonValue(2.0)})},
                         {"b", JsonValue(zcore::JsonPairs{})}};
    EXPECT_EQ(written(JsonValue(top)), "{\n  \"a\": [1, 2],\n  \"b\": {}\n}");
    zcore::JsonPairs deeper{{"m", JsonValue(inner)}};
    EXPECT_EQ(written(JsonValue(deeper)), "{\n  \"m\": {\n    \"x\": 1,\n    \"y\": []\n  }\n}");
    EXPECT_EQ(written(JsonValue(std::nan(""))), "null");
    EXPECT_EQ(written(JsonValue(0.1)), "0.1");
    // The largest double is written without an exponent: 10^308 has 309 digits.
    EXPECT_EQ(written(JsonValue(1.7976931348623157e308)).size(), 309u);
}

TEST(Json, WritingAndReadingAgainKeepsTheTree) {
    const std::string text = "{\"k\": [1.25, -3, \"x\\u0001\", {\"n\": null, \"t\": true}], \"e\": {}}";
    auto v = json_parse(text);
    ASSERT_TRUE(v);
    const std::string once = written(*v);
    auto again = json_parse(once);
    ASSERT_TRUE(again);
    // Compared with the first written form, not with the input, whose layout the writer doesn't
    // keep.
    EXPECT_EQ(written(*again), once);
    // Deep copies are equal and independent.
    zcore::JsonPairs copy = zcore::json_pairs_clone(*v->as_object());
    (*copy[0].second.as_array())[0] = JsonValue(9.0);
    // Changing the clone's first element to 9 must leave the original at 1.25.
    EXPECT_EQ(*(*v->as_object())[0].second.as_array()->front().as_number(), 1.25);
    EXPECT_EQ(written(JsonValue(zcore::json_pairs_clone(*again->as_object()))), once);
}

} // namespace

#include "zcore/child_process.h"

namespace {

// Equal kinds are established first, so each accessor on b gives a pointer that can be
// dereferenced. Object entries are compared by position, so key order matters.
bool same(const JsonValue& a, const JsonValue& b) {
    if (a.kind() != b.kind()) return false;
    // Plain == lets -0.0 equal 0.0, which the Python test needs: Python reads "-0" as the integer
    // 0 and writes "0".
    if (auto* x = a.as_number()) return *x == *b.as_number();
    if (auto* x = a.as_bool()) return *x == *b.as_bool();
    if (auto* x = a.as_string()) return *x == *b.as_string();
    if (auto* x = a.as_array()) {
        const auto& y = *b.as_array();
        if (x->size() != y.size()) return false;
        for (size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i])) return false;
        return true;
    }
    if (auto* x = a.as_object()) {
        const auto& y = *b.as_object();
        if (x->size() != y.size()) return false;
        for (size_t i = 0; i < x->size(); ++i)
            if ((*x)[i].first != y[i].first || !same((*x)[i].second, y[i].second)) return false;
        return true;
    }
    // Reached when no accessor matched, as for null, where equal kinds are enough.
    return true;
}

// Documents the writer makes read the same in another JSON reader: python3's json.loads takes each one,
// and its own json.dumps of what it read parses back here to the value written. (Repeated keys and
// infinities are this reader's own leniencies and stay out.)
TEST(Json, WrittenDocumentsReadTheSameInPython) {
    const std::vector<JsonValue> docs = {
        JsonValue(zcore::JsonPairs{
            {"maps",
             zcore::JsonPairs{{"e1m1", zcore::JsonPairs{{"kills", 12.0}, {"best", 83.46}, {"done", true}}}}},
            {"version", 2.0}}),
        JsonValue(zcore::JsonArray{0.1, -0.0, 1e300, 5e-324, 123456789012.0, -7.25, JsonValue{}, false}),
        JsonValue(std::string("tab\t quote\" back\\ one\x01 nl\n \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 /")),
        JsonValue(zcore::JsonPairs{{"", zcore::JsonArray{}}, {"k\"\\", zcore::JsonPairs{}}}),
        JsonValue(zcore::JsonArray{zcore::JsonArray{zcore::JsonArray{std::string("deep")}}}),
    };
    std::string input;
    for (const auto& d : docs) {
        input += written(d);
        // The NUL ends each document rather than separating them, so Python's split leaves an
        // empty last piece, which [:-1] drops.
        input.push_back('\0');
    }
    zcore::ChildOptions options;
    options.input_pipe = true;
    // The answers go to stderr because error_output is read below. Without ensure_ascii=False
    // Python would write the emoji as a surrogate pair, which json_parse turns into two
    // replacement characters.
    const std::vector<std::string> args = {
        "-c",
        "import json,sys\n"
        "for d in sys.stdin.buffer.read().split(b'\\0')[:-1]:\n"
        "    sys.stderr.write(json.dumps(json.loads(d.decode('utf-8')), ensure_ascii=False) + '\\0')\n"};
    auto child = zcore::ChildProcess::start("python3", args, options);
    if (!child) GTEST_SKIP() << "no python3: " << child.error();
    ASSERT_TRUE(child->write_input({reinterpret_cast<const uint8_t*>(input.data()), input.size()}));
    // Python reads until end of input, so the pipe must be closed before waiting or neither side
    // would finish.
    child->close_input();
    auto status = child->wait();
    ASSERT_TRUE(status);
    const std::string out = child->error_output();
    // On a nonzero exit the captured text holds Python's own error message.
    ASSERT_EQ(*status, 0) << out;
    size_t start = 0;
    for (const auto& d : docs) {
        const size_t end = out.find('\0', start);
        // Fewer answers than documents end the test here.
        ASSERT_NE(end, std::string::npos) << out;
        const std::string text = out.substr(start, end - start);
        start = end + 1;
        auto back = json_parse(text);
        ASSERT_TRUE(back) << text;
        EXPECT_TRUE(same(*back, d)) << written(d) << "\npython: " << text;
    }
}

} // namespace
