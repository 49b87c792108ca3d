/*
 * Pins down how skin_file_parse turns comma-separated lines into ordered surface and texture
 * pairs, and when it refuses the whole text. One table compares the complete optional result, so
 * refusal, order and content are checked together. A second test passes malformed UTF-8 through
 * the texture field and expects every byte back.
 */
#include "zformats/skin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using zformats::skin_file_parse;
using zformats::SkinAssignment;
using Names = std::vector<std::string>;
using List = std::vector<SkinAssignment>;

struct SkinCase {
    const char* what;
    std::string text;
    Names surfaces;
    // nullopt means the text is refused, while an empty list is a success; the two empty-text
    // cases differ only in this.
    std::optional<List> expected;
};

TEST(SkinFileParse, AcceptsOnlyFilesNamingExactlyTheSurfaces) {
    // The CR before the first newline and the blanks around body and b.tga must all vanish, so one
    // text covers both line endings and padding.
    const std::string two = "head,models/a.tga\r\n body , b.tga \n";
    const SkinCase cases[] = {
        {"both surfaces", two, {"head", "body"}, List{{"head", "models/a.tga"}, {"body", "b.tga"}}},
        {"a surface never named", two, {"head", "body", "legs"}, std::nullopt},
        {"a name that is no surface", two, {"head"}, std::nullopt},
        {"duplicate surface names count once",
         two,
         {"head", "body", "head"},
         List{{"head", "models/a.tga"}, {"body", "b.tga"}}},
        {"a repeated line gives two entries", "head,a\nhead,b", {"head"}, List{{"head", "a"}, {"head", "b"}}},
        {"blank lines and lines without a comma", "\n\n  \nnocomma\nhead,a\n", {"head"}, List{{"head", "a"}}},
        {"empty texture of a surface",
         "tag_x,\nhead,a",
         {"head", "tag_x"},
         List{{"tag_x", ""}, {"head", "a"}}},
        {"empty texture of a tag", "tag_x,\nhead,a", {"head"}, std::nullopt},
        {"split at the first comma", "head,a,b", {"head"}, List{{"head", "a,b"}}},
        {"names are case-sensitive", "Head,a", {"head"}, std::nullopt},
        {"unicode blanks are trimmed",
         "\xC2\xA0head\xE3\x80\x80,\xE2\x80\x83"
         "a\xC2\x85",
         {"head"},
         List{{"head", "a"}}},
        {"empty text, no surfaces", "", {}, List{}},
        {"empty text, one surface", "", {"head"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = skin_file_parse(c.text, c.surfaces);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SkinFileParse, InvalidUtf8IsKeptAndNeverTrimmedAway) {
    // A stray byte, and an overlong form of a blank that only looks like white space.
    for (const std::string texture : {"\xFF", "a\xC0\xA0", "\xE2\x80"}) {
        // The odd bytes sit right before the newline, the place where trimming would eat them.
        auto got = skin_file_parse("head," + texture + "\n", Names{"head"});
        ASSERT_TRUE(got);
        EXPECT_EQ((*got)[0].texture, texture);
    }
}

} // namespace
