/*
 * Runs small entity texts through the parser and compares the pairs, error texts and offsets that
 * come back. Success cases go through one helper that reduces a result to plain pairs, so a whole
 * text can be compared with a nested literal. Failure cases compare the full display text, which
 * pins message and byte offset together. Further tests drive the tokenizer by hand with a position
 * kept between calls, look up keys in a hand-built entity, and turn entity offsets into line
 * numbers.
 */
#include "zformats/entity_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using zformats::entities_parse;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A failed parse records a test failure and yields an empty list. EXPECT is used because the fatal
// ASSERT macros return without a value and so can't sit in a function that returns one.
std::vector<Pairs> parse_ok(std::string_view text) {
    auto r = entities_parse(text);
    EXPECT_TRUE(r) << r.error().display();
    std::vector<Pairs> out;
    if (r)
        for (const auto& e : r->entities) out.push_back(e.pairs);
    return out;
}

TEST(EntitiesParse, ReadsPairsInTextOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Pairs> want;
    };
    // Quoting doesn't take away a brace's meaning: a quoted one still opens or closes an entity.
    // Slashes inside quotes or inside a word start no comment.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blanks and comments", " \t\r\n// only a comment\n/* block */ \x01", {}},
        {"worldspawn",
         "{\n\"classname\" \"worldspawn\"\n\"message\" \"The Slipgate Complex\"\n}\n",
         {{{"classname", "worldspawn"}, {"message", "The Slipgate Complex"}}}},
        {"quoted without blanks", "{\"a\"\"b\"}", {{{"a", "b"}}}},
        {"unquoted words", "{ classname light }", {{{"classname", "light"}}}},
        {"slashes in a quoted value", "{ \"wad\" \"//gfx/base.wad\" }", {{{"wad", "//gfx/base.wad"}}}},
        {"slash inside a word", "{ path a/b//c }", {{{"path", "a/b//c"}}}},
        {"repeated keys kept",
         "{ \"target\" \"t1\" \"target\" \"t2\" }",
         {{{"target", "t1"}, {"target", "t2"}}}},
        {"empty entity and two entities", "{ }{ \"k\" \"v\" }", {{}, {{"k", "v"}}}},
        {"quoted value spans lines", "{ \"k\" \"line1\nline2\" }", {{{"k", "line1\nline2"}}}},
        {"single-character tokens", "{ ( ) ' : }", {{{"(", ")"}, {"'", ":"}}}},
        {"words end at punctuation", "{ a:b c(d }", {{{"a", ":"}, {"b", "c"}, {"(", "d"}}}},
        {"comment between pairs", "{ \"a\" \"1\" // note }\n \"b\" \"2\" }", {{{"a", "1"}, {"b", "2"}}}},
        {"block comment closes on */", "{ /**/ a b /* x */ }", {{{"a", "b"}}}},
        {"quoted brace is a brace", "\"{\" k v \"}\"", {{{"k", "v"}}}},
        {"invalid utf-8 replaced", "{ \"k\" \"\xff\" }", {{{"k", "\xEF\xBF\xBD"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_ok(c.text), c.want);
    }
}

TEST(EntitiesParse, FailuresGiveMessageAndOffset) {
    struct Case {
        // A std::string, since one case holds a zero byte and passes its length of 13 explicitly;
        // a C string would end there.
        std::string text;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"{ \"classname\" }", "entities: closing brace without data (at offset 15)"},
        {"{ \"a\" \"b\"", "entities: EOF without closing brace (at offset 9)"},
        {"{ \"a\"  ", "entities: EOF without closing brace (at offset 7)"},
        {"\"classname\"", "entities: expected '{', got \"classname\" (at offset 11)"},
        {"{ } junk", "entities: expected '{', got \"junk\" (at offset 8)"},
        // An unclosed quote swallows the rest, so the closing brace is never seen.
        {"{ \"k\" \"v }", "entities: EOF without closing brace (at offset 10)"},
        // "/*/" does not close the comment it opens.
        {"{ a b /*/ } */", "entities: EOF without closing brace (at offset 14)"},
        {"\"a\\\"b\tc\"", "entities: expected '{', got \"a\\\\\" (at offset 4)"},
        {"\"q\\\"", "entities: expected '{', got \"q\\\\\" (at offset 4)"},
        {std::string("\"x\ty\r\n\0\x7f\xe2\x80\x8bz\"", 13),
         "entities: expected '{', got \"x\\ty\\r\\n\\0\\u{7f}\\u{200b}z\" (at offset 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = entities_parse(c.text);
        ASSERT_FALSE(r);
        EXPECT_STREQ(r.error().format, "entities");
        EXPECT_EQ(r.error().display(), c.want);
    }
}

TEST(EntityTokenNext, PositionsAfterEachToken) {
    const std::string text = "  {\"a b\" word // c\n/* d */";
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint64_t pos = 0;
    struct Step {
        const char* token;
        uint64_t pos;
    };
    const Step steps[] = {{"{", 3}, {"a b", 8}, {"word", 13}};
    // pos carries over from call to call, so the order of steps matters: the brace at 2 leaves it
    // at 3, and the quoted token ends behind its closing quote, at 8.
    for (const auto& s : steps) {
        auto t = zformats::entity_token_next(bytes, pos);
        ASSERT_TRUE(t);
        EXPECT_EQ(*t, s.token);
        EXPECT_EQ(pos, s.pos);
    }
    // Nothing left but a comment: no token, and the position moves to the end.
    EXPECT_FALSE(zformats::entity_token_next(bytes, pos));
    EXPECT_EQ(pos, text.size());
    // A lone slash at the very end is a word, not a comment.
    const std::string slash = " /";
    uint64_t p2 = 0;
    auto t = zformats::entity_token_next(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(slash.data()), slash.size()), p2);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "/");
}

TEST(EntityGet, FirstExactMatch) {
    zformats::EntityKeys e{{{"classname", "info_player_start"}, {"target", "t1"}, {"target", "t2"}}};
    // The first of two equal keys wins, and the case of letters counts.
    EXPECT_EQ(zformats::entity_get(e, "target"), "t1");
    EXPECT_EQ(zformats::entity_classname(e), "info_player_start");
    EXPECT_FALSE(zformats::entity_get(e, "ClassName"));
    EXPECT_FALSE(zformats::entity_get(e, "origin"));
    EXPECT_FALSE(zformats::entity_classname(zformats::EntityKeys{}));
}

} // namespace

TEST(EntitiesParse, EachEntityKnowsWhereItStarts) {
    const std::string text = "// header\n{ \"a\" \"b\" }\n\n   {\n\"c\" \"d\" }{}";
    auto r = entities_parse(text);
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->entities.size(), 3u);
    EXPECT_EQ(r->entities[0].offset, 10u);
    EXPECT_EQ(r->entities[1].offset, 26u);
    EXPECT_EQ(r->entities[2].offset, 37u);
    EXPECT_EQ(zformats::entity_text_line(text, r->entities[0].offset), 2u);
    EXPECT_EQ(zformats::entity_text_line(text, r->entities[1].offset), 4u);
    EXPECT_EQ(zformats::entity_text_line(text, r->entities[2].offset), 5u);
    EXPECT_EQ(zformats::entity_text_line(text, 100000), 5u); // past the end: the last line
}
