/*
 * Checks lists written as "name=value;name=value": parsing, removing or replacing an entry, and
 * finding names in a list of optional texts. The main rule is that what is written parses back to
 * the same entries, and a fuzz test tries it on random input.
 */
#include "zcore/semicolon_list.h"

#include <gtest/gtest.h>

#include <random>

namespace zcore {
namespace {

// Blanks around name and value are dropped. A part is skipped if it lacks a name, a value or '=',
// has text after the number, or is not a finite float; 1e99 is beyond float's range of about
// 3.4e38.
TEST(SemicolonList, SplitSkipsUnusableParts) {
    const std::vector<SemicolonEntry> want = {{"x", 1.5f}, {"z", 1000.0f}, {"v", -0.25f}, {"u", 2.0f}};
    EXPECT_EQ(split_semicolon(" x = 1.5 ; y=; =2; z=1e3;w=2x;;v=-0.25;plain;u=+2;n=nan;i=inf;big=1e99"),
              want);
    EXPECT_TRUE(split_semicolon("").empty());
    EXPECT_TRUE(split_semicolon(";;;").empty());
}

// All entries of the name go, and with keep set one new entry is added at the end. Unusable parts
// such as "junk" are lost in the rewrite.
TEST(SemicolonList, RemoveKeepsOrderAndAppends) {
    struct Case {
        std::string_view text, name;
        bool keep;
        float value;
        std::string_view want;
    } cases[] = {
        {"a=1;b=2;a=3", "a", true, 0.5f, "b=2;a=0.5"},
        {"a=1;b=2;a=3", "a", false, 0.5f, "b=2"},
        {"a=1;junk;b=2", "c", false, 0, "a=1;b=2"},
        {"", "a", true, 0.1f, "a=0.1"},
        {"a=1", "a", false, 0, ""},
        {"A=1", "a", false, 0, "A=1"},     // byte for byte
        {"b=2", "x;quit", true, 1, "b=2"}, // a name that would not read back is never written
        {"b=2", "x=y", true, 1, "b=2"},
        {"b=2", "a", true, std::numeric_limits<float>::quiet_NaN(), "b=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_remove_semicolon(c.text, c.name, c.keep, c.value), c.want) << c.text << " " << c.name;
}

// Whatever the input, the written list reads back as the entries it was written from.
TEST(SemicolonList, FuzzWrittenListsReadBackTheSame) {
    // The fixed seed repeats the same inputs in each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const std::string alphabet = "ab=;. 0123456789-+e\tn";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        // The alphabet has no 'z', so nothing matches "zz" and this call just rewrites the list.
        const std::string written = list_remove_semicolon(text, "zz", false, 0);
        auto entries = split_semicolon(text);
        EXPECT_EQ(split_semicolon(written), entries) << text;
        EXPECT_EQ(list_remove_semicolon(written, "zz", false, 0), written) << text;
    }
}

// Results are positions in the full list, so absent entries are skipped but still counted.
TEST(SemicolonList, FindAllIgnoresCaseAndTheEntriesBlanks) {
    using Entries = std::vector<std::optional<std::string>>;
    struct Case {
        Entries entries;
        std::string_view name;
        std::vector<uint32_t> want;
    } cases[] = {
        {{std::nullopt, " +Attack ", "+attack"}, "+ATTACK", {1, 2}},
        {{"+attack", "+attack2", "\t+ATTACK\n"}, "+attack", {0, 2}},
        {{"+attack"}, " +attack", {}}, // the name is not trimmed
        {{"", std::nullopt}, "", {0}},
        {{}, "+jump", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(list_find_all_ci(c.entries, c.name), c.want) << c.name;
}

} // namespace
} // namespace zcore
