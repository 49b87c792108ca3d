#include "zcore/linebreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zcore;

struct Piece {
    bool space;
    std::string text;
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << (p.space ? "+" : "") << p.text;
}

std::vector<Piece> pieces(std::string_view text) {
    std::vector<Piece> out;
    for (const auto& u : lang_wrap_lines(text)) {
        EXPECT_FALSE(u.text.empty());
        EXPECT_GE(u.text.data(), text.data());
        EXPECT_LE(u.text.data() + u.text.size(), text.data() + text.size());
        out.push_back({u.space_before, std::string(u.text)});
    }
    return out;
}

TEST(WrapLines, Units) {
    using P = std::vector<Piece>;
    struct Case {
        std::string text;
        P want;
    } cases[] = {
        {"hello world", {{true, "hello"}, {true, "world"}}},
        {"  hello \t\n world  ", {{true, "hello"}, {true, "world"}}},
        {"", {}},
        {" \xe3\x80\x80 ", {}}, // ideographic space is white space
        // 日本語です。
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82",
         {{true, "\xe6\x97\xa5"},
          {false, "\xe6\x9c\xac"},
          {false, "\xe8\xaa\x9e"},
          {false, "\xe3\x81\xa7"},
          {false, "\xe3\x81\x99\xe3\x80\x82"}}},
        // 「こんにちは」
        {"\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x8d",
         {{true, "\xe3\x80\x8c\xe3\x81\x93"},
          {false, "\xe3\x82\x93"},
          {false, "\xe3\x81\xab"},
          {false, "\xe3\x81\xa1"},
          {false, "\xe3\x81\xaf\xe3\x80\x8d"}}},
        // abc日本
        {"abc\xe6\x97\xa5\xe6\x9c\xac", {{true, "abc"}, {false, "\xe6\x97\xa5"}, {false, "\xe6\x9c\xac"}}},
        // (日本)
        {"(\xe6\x97\xa5\xe6\x9c\xac)", {{true, "(\xe6\x97\xa5"}, {false, "\xe6\x9c\xac)"}}},
        // 日,x: an ASCII comma may not start a piece, and between two non-CJK characters there is no break
        {"\xe6\x97\xa5,x", {{true, "\xe6\x97\xa5,x"}}},
        // x日: a break is allowed when either side is CJK
        {"x\xe6\x97\xa5", {{true, "x"}, {false, "\xe6\x97\xa5"}}},
        // Two words joined by a zero-width space
        {"foo\xe2\x80\x8b"
         "bar",
         {{true, "foo"}, {false, "bar"}}},
        {"\xe2\x80\x8b\xe2\x80\x8b", {}},
        {"\xe2\x80\x8b"
         "a b",
         {{true, "a"}, {true, "b"}}},
        // 日 ZWSP 本: after the zero-width space there is no previous character to break against
        {"\xe6\x97\xa5\xe2\x80\x8b\xe6\x9c\xac", {{true, "\xe6\x97\xa5"}, {false, "\xe6\x9c\xac"}}},
        // Korean breaks only at spaces: 한국어 텍스트
        {"\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8",
         {{true, "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}, {true, "\xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8"}}},
        // Invalid bytes stay inside their word.
        {"a\xff"
         "b c",
         {{true, "a\xff"
                 "b"},
          {true, "c"}}},
        // Two words of CJK: each starts with a space.
        {"\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e",
         {{true, "\xe6\x97\xa5"}, {false, "\xe6\x9c\xac"}, {true, "\xe8\xaa\x9e"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(pieces(c.text), c.want) << c.text;
}

TEST(WrapLines, PunctuationSets) {
    EXPECT_TRUE(lang_is_no_line_start(0x3002));
    EXPECT_TRUE(lang_is_no_line_start('%'));
    EXPECT_TRUE(lang_is_no_line_start(0x30FB));
    EXPECT_FALSE(lang_is_no_line_start('('));
    EXPECT_TRUE(lang_is_no_line_end(0xFF08));
    EXPECT_TRUE(lang_is_no_line_end('{'));
    EXPECT_FALSE(lang_is_no_line_end(')'));
    EXPECT_TRUE(lang_is_cjk_break_char(0x20000));
    EXPECT_TRUE(lang_is_cjk_break_char(0x3FFFF));
    EXPECT_FALSE(lang_is_cjk_break_char(0xAC00)); // Hangul
    EXPECT_FALSE(lang_is_cjk_break_char(0xFF61)); // halfwidth forms
}

TEST(DisplayWidth, Columns) {
    struct Case {
        std::string text;
        std::size_t width;
    } cases[] = {
        {"abc", 3},
        {"\xe6\x97\xa5\xe6\x9c\xac", 4}, // 日本
        {"\xef\xbc\xa1\xef\xbc\xa2", 4}, // ＡＢ
        {"\xef\xbf\xa5", 2},             // ￥
        {"\xed\x95\x9c", 2},             // 한
        {"e\xcc\x81", 2},                // e + combining acute
        {"\xef\xbd\xa1", 1},             // halfwidth full stop U+FF61
        {"\xf0\xa0\x80\x80", 2},         // U+20000
        {"\xff", 1},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(text_display_width(c.text), c.width) << c.text;
}

TEST(HasWideChars, Ranges) {
    struct Case {
        std::string text;
        bool wide;
    } cases[] = {
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", true},         // Hebrew
        {"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", true}, // Arabic
        {"\xe0\xa4\xa8\xe0\xa4\xae", true},                 // Devanagari
        {"\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2", true},     // Thai
        {"\xe1\x9e\x81\xe1\x9f\x92", true},                 // Khmer
        {"\xe6\x97\xa5", true},
        {"\xea\xb0\x80", true},              // Hangul
        {"\xd5\x80\xd5\xa1\xd5\xb5", false}, // Armenian
        {"\xd0\x9f\xd1\x80\xd0\xb8", false}, // Cyrillic
        {"plain", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_has_wide_chars(c.text), c.wide) << c.text;
}

} // namespace
