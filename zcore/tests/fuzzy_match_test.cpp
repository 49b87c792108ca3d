/*
 * Table test of fuzzy_match: each row pairs a filter and a text with the expected match flag and
 * exact score.
 */
#include "zcore/fuzzy_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FuzzyMatch, ScoresRunsWordStartsAndWholePieces) {
    struct Case {
        std::string filter, text;
        bool matched;
        int32_t score;
    };
    // The amount subtracted last is the text's length in characters, not bytes: "café" has five
    // bytes and loses 4.
    const Case cases[] = {
        {"ab", "ab", true, 103}, // 30 + 25 + 50 - 2
        {"ab", "a_b", true, 57}, // 30 + 10 + 20 - 3
        {"b", "ab", true, 58},   // 10 + 50 - 2
        {"ba", "ab", false, 0},
        {"AB", "ab", true, 103}, // ASCII letters fold
        {"", "anything", true, 0},
        {"a", "", false, 0},
        {"é", "É", false, 0}, // only ASCII folds
        {"é", "café", true, 10 + 50 - 4},
        {"x", "a long title without it", false, 0},
    };
    for (const Case& c : cases) {
        const auto m = zcore::fuzzy_match(c.filter, c.text);
        EXPECT_EQ(m.matched, c.matched) << c.filter << " / " << c.text;
        // Rows without a match leave the score unchecked.
        if (c.matched) {
            EXPECT_EQ(m.score, c.score) << c.filter << " / " << c.text;
        }
    }
}

} // namespace
