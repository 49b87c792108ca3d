/*
 * Pins the lenient number parsing and small text helpers that read effect scripts. The parsers
 * take the longest valid prefix and yield a value even for text without a number, so callers get 0
 * rather than an error. The prefix parser also returns the text it did not use, and the splitter
 * reports a missing separator as no result.
 */
#include "zpart/numbers.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace zpart;

// An exponent counts only if it has digits, so "1e" and "1e+" stop after the 1. Leading white
// space may be multi-byte UTF-8. Hexadecimal is not read, so "0x10" ends at the x, and a value too
// large for a float gives 0 instead of infinity.
TEST(PartNumbers, FloatsTakeTheLongestDecimalPrefix) {
    struct Case {
        std::string text;
        float value;
    } cases[] = {
        {"  1.5abc", 1.5f}, {"-.25", -0.25f},
        {"1e", 1.0f},       {"1e3x", 1000.0f},
        {"abc", 0.0f},      {"", 0.0f},
        {".", 0.0f},        {"5.", 5.0f},
        {"+2", 2.0f},       {"\xC2\xA0\xE3\x80\x80 7", 7.0f},
        {"1e-2", 0.01f},    {"-", 0.0f},
        {"1e+", 1.0f},      {"1e999", 0.0f},
        {"0x10", 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(part_parse_float(c.text), c.value) << c.text;
}

// The magnitude saturates at 4294967295 and is then reinterpreted as signed 32 bits, so a huge
// number becomes -1. The minus sign is applied modulo 2^32 after that, which turns a huge negative
// number into 1.
TEST(PartNumbers, IntegersSaturateAndWrapTheirSign) {
    struct Case {
        std::string text;
        int32_t value;
    } cases[] = {
        {"42px", 42},
        {"-7", -7},
        {"+", 0},
        {"99999999999", -1},
        {"-2147483648", INT32_MIN},
        {"-99999999999", 1},
        {"4294967295", -1},
        {"2147483648", INT32_MIN},
        {"\t\v12", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(part_parse_int(c.text), c.value) << c.text;
}

// Radix 0 picks the base from the prefix: 0x for hexadecimal, a leading 0 for octal, so "08" reads
// 0 and leaves "8". Without any digit, or with the invalid radix 1, the value is 0 and the whole
// text comes back, blanks and sign included. "zz" in base 36 is 35 x 36 + 35 = 1295.
TEST(PartNumbers, IntegerPrefixFollowsTheStrtolRules) {
    struct Case {
        std::string text;
        uint32_t radix;
        int32_t value;
        std::string rest;
    } cases[] = {
        {"0x1F", 0, 31, ""},      {"010", 0, 8, ""},    {"08", 0, 0, "8"},   {" -x", 10, 0, " -x"},
        {"12_34", 10, 12, "_34"}, {"0xg", 0, 0, "xg"},  {"ff", 16, 255, ""}, {"0XfF rest", 16, 255, " rest"},
        {"-0x10", 0, -16, ""},    {"zz", 36, 1295, ""}, {"12", 1, 0, "12"},  {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        auto r = part_parse_int_prefix(c.text, c.radix);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(std::string(r.rest), c.rest) << c.text;
    }
}

TEST(PartNumbers, KeyValueAndBlank) {
    auto kv = part_split_key_value("vol=0.5");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "vol");
    EXPECT_EQ(kv->second, "0.5");
    // Only the first equals sign splits; later ones stay in the value.
    kv = part_split_key_value("a=b=c");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "a");
    EXPECT_EQ(kv->second, "b=c");
    EXPECT_FALSE(part_split_key_value("abc"));
    // Blank means nothing but spaces and tabs. An empty text qualifies, a newline does not.
    EXPECT_TRUE(part_is_blank(" \t "));
    EXPECT_TRUE(part_is_blank(""));
    EXPECT_FALSE(part_is_blank(" x"));
    EXPECT_FALSE(part_is_blank("\n"));
}

} // namespace
