/*
 * Runs tables of short texts through the tokenizer and the integer, count, float, vector and
 * header parsers built on it. A row gets a fresh Md5Lexer over the bytes of its string, one parser
 * is called, and either the value or the full error message is compared, so a change of wording
 * fails as well as a change of behaviour. The lexer carries the read position between calls, which
 * is why some tests read a further token to see where the previous call stopped.
 */
#include "zformats/md5_lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using zformats::Md5Lexer;

// The span only points into s and owns nothing, so the string has to outlive every read through
// it.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Drains the lexer until no token is returned. An empty quoted token still counts as a token, so
// it does not end the loop: "" y gives two entries.
std::vector<std::string> tokens(const std::string& text) {
    Md5Lexer lx(bytes(text));
    std::vector<std::string> out;
    while (auto t = zformats::md5_next_token(lx)) out.emplace_back(*t);
    return out;
}

TEST(Md5Lexer, Tokens) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A comment is recognised only where a token could start, so a//b stays whole. Inside quotes,
    // parentheses and slashes are plain text, and a missing closing quote takes the rest of the
    // input. An opening quote also ends a bare token. Form feed separates tokens, but vertical tab
    // is part of one.
    const Case cases[] = {
        {"abc(1", {"abc", "(", "1"}},
        {"a//b", {"a//b"}},
        {"// x\njoints", {"joints"}},
        {"// only a comment", {}},
        {"x // trailing\r\n\t{ }", {"x", "{", "}"}},
        {"\"a b (c) //d\" x", {"a b (c) //d", "x"}},
        {"\"\" y", {"", "y"}},
        {"\"unterminated ( x", {"unterminated ( x"}},
        {"name\"quoted\"", {"name", "quoted"}},
        {"a\vb\f c", {"a\vb", "c"}},
        {"ok \xFF\xFE after", {"ok"}}, // a token that is not UTF-8 ends the stream
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(Md5Lexer, PeekLeavesThePosition) {
    std::string text = "vert 1";
    Md5Lexer lx(bytes(text));
    // Peeking must not move the position, so the following read returns the same token again.
    EXPECT_EQ(zformats::md5_peek_token(lx), "vert");
    EXPECT_EQ(lx.position, 0u);
    EXPECT_EQ(zformats::md5_next_token(lx), "vert");
}

TEST(Md5Lexer, Integers) {
    struct Case {
        std::string text;
        std::optional<int64_t> value;
    };
    // The whole token must be an optional sign and decimal digits; leading zeros do not mean
    // octal. Both ends of the int64_t range parse, and one past the maximum is an error instead of
    // wrapping or clamping.
    const Case cases[] = {
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"\"\"", std::nullopt},
    };
    for (const auto& c : cases) {
        Md5Lexer lx(bytes(c.text));
        auto r = zformats::md5_parse_int(lx);
        if (c.value) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, *c.value);
        } else {
            ASSERT_FALSE(r) << c.text;
            // The message quotes the token's content, not its source text, so a pair of quotes is
            // reported as an empty token.
            const std::string token = c.text == "\"\"" ? "" : c.text;
            EXPECT_EQ(r.error().display(), "md5: bad integer \"" + token + "\"");
        }
    }
    Md5Lexer empty(bytes(""));
    // Having no token at all gives a different error from having an empty one.
    EXPECT_EQ(zformats::md5_parse_int(empty).error().display(), "md5: unexpected end of file");
}

TEST(Md5Lexer, Counts) {
    // The maximum is inclusive: with 256, the text 256 passes and 257 fails. An empty second
    // string means success.
    const std::pair<std::string, std::string> cases[] = {
        {"256", ""}, {"0", ""}, {"257", "md5: count 257 out of range"}, {"-1", "md5: count -1 out of range"}};
    for (const auto& [text, error] : cases) {
        Md5Lexer lx(bytes(text));
        auto r = zformats::md5_parse_count(lx, 256);
        if (error.empty()) {
            EXPECT_TRUE(r) << text;
        } else {
            ASSERT_FALSE(r) << text;
            EXPECT_EQ(r.error().display(), error);
        }
    }
    // A maximum of -1 refuses even 0, which is what an index limit of size - 1 needs when the list
    // is empty.
    std::string zero = "0";
    Md5Lexer lx(bytes(zero));
    EXPECT_EQ(zformats::md5_parse_count(lx, -1).error().display(), "md5: count 0 out of range");
}

TEST(Md5Lexer, Floats) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Values beyond float range become infinity or zero and are not errors. 16777217 is 2^24 + 1,
    // halfway between two floats, and rounds to the even one, 16777216.
    const std::pair<std::string, float> good[] = {
        {"1", 1.0f},
        {"-0.5", -0.5f},
        {"3e2", 300.0f},
        {"+1.5", 1.5f},
        {".25", 0.25f},
        {"2.", 2.0f},
        {"1E-1", 0.1f},
        {"INF", inf},
        {"-Infinity", -inf},
        {"1e50", inf},
        {"-1e50", -inf},
        {"1e-50", 0.0f},
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},
        {"3.4028235e38", 3.4028235e38f},
    };
    for (const auto& [text, value] : good) {
        Md5Lexer lx(bytes(text));
        auto r = zformats::md5_parse_float(lx);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(*r, value) << text;
    }
    // NaN never equals itself, so these inputs cannot sit in the table above and need isnan.
    for (std::string nan : {"nan", "NaN", "-nan"}) {
        Md5Lexer lx(bytes(nan));
        auto r = zformats::md5_parse_float(lx);
        ASSERT_TRUE(r) << nan;
        EXPECT_TRUE(std::isnan(*r));
    }
    // A valid prefix is not enough: 1,5 and 1.2.3 fail as a whole. An exponent mark needs digits
    // after it, and a lone point is no number.
    for (std::string bad : {"1,5", "0x10", ".", "e5", "1e", "1e+", "infx", "1.2.3", "--1", "abc"}) {
        Md5Lexer lx(bytes(bad));
        auto r = zformats::md5_parse_float(lx);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().display(), "md5: bad number \"" + bad + "\"");
    }
}

TEST(Md5Lexer, KeywordsVectorsAndHeader) {
    struct Case {
        std::string text;
        std::string error; // empty: passes
    };
    // The version is compared as text, so 010 and +10 fail although they equal ten. A token that
    // is not UTF-8 ends the stream and is therefore reported as EOF.
    const Case headers[] = {
        {"MD5Version 10\n", ""},
        {"// exported\nMD5Version 10\n", ""},
        {"MD5Version 10 commandline \"-rename x\" numJoints", ""},
        {"MD5Version 10 commandline", ""},
        {"MD5Version 010", "md5: expected \"10\", found \"010\""},
        {"MD5Version +10", "md5: expected \"10\", found \"+10\""},
        {"md5version 10", "md5: expected \"MD5Version\", found \"md5version\""},
        {"MD5Version", "md5: expected \"10\", found \"EOF\""},
        {"MD5Version \xFF", "md5: expected \"10\", found \"EOF\""},
    };
    for (const auto& c : headers) {
        Md5Lexer lx(bytes(c.text));
        auto r = zformats::md5_read_header(lx);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().display(), c.error);
        }
    }
    std::string after = "MD5Version 10 commandline \"x\" numJoints";
    Md5Lexer lx(bytes(after));
    ASSERT_TRUE(zformats::md5_read_header(lx));
    // The optional command line is consumed together with its value, leaving the lexer at the next
    // keyword.
    EXPECT_EQ(zformats::md5_next_token(lx), "numJoints");

    struct VecCase {
        std::string text;
        zcore::Vec3 value;
        std::string error; // empty: passes
    };
    // The message shows which step failed. In ( 1 2 ) the third number meets the parenthesis, in (
    // 1 2 it meets no token, and in ( 1 2 3 the closing parenthesis is what is missing.
    const VecCase vectors[] = {
        {"( 1 -2 3e1 )", {1, -2, 30}, ""},
        {"(1 2 3)", {1, 2, 3}, ""},
        {"1 2 3 )", {}, "md5: expected \"(\", found \"1\""},
        {"( 1 2 )", {}, "md5: bad number \")\""},
        {"( 1 2 3", {}, "md5: expected \")\", found \"EOF\""},
        {"( 1 2", {}, "md5: unexpected end of file"},
    };
    for (const auto& c : vectors) {
        Md5Lexer v(bytes(c.text));
        auto r = zformats::md5_parse_vec3(v);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.value) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().display(), c.error);
        }
    }
}

} // namespace
