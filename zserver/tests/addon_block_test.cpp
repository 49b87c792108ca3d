/*
 * Checks the add-on block that precedes the classic savegame text, from writing and parsing to its
 * effect on cvars. The parser tests feed whole save texts to addon_block_read and look at both the
 * block and the classic text left after it. The cvar tests start from a freshly initialized server
 * registry, change values, and apply setting or modifier lines to see which names and values get
 * through. Rejected lines are mixed with good ones, so a parser that stops at the first bad line
 * would fail as well.
 */
#include "zserver/addon_block.h"

#include "zserver/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zserver;

namespace {

// sv_init runs with an empty search path, so the registry holds the server's cvars at their
// initial values; the reset tests below compare against those.
zcore::CvarRegistry server_cvars() {
    return sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1).cvars;
}

// An absent cvar yields a marker text, so the comparison fails readably instead of following a
// null pointer.
std::string text_of(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(cvars, name);
    return c ? c->text : std::string("<missing>");
}

} // namespace

TEST(AddonBlock, WriteThenReadGivesTheMaterialAndTheClassicText) {
    std::vector<uint8_t> toys = {5, 0, 5};
    // The toy list repeats 5 to show that order and duplicates survive the round trip. The portal
    // text mixes line endings, and the other text lacks its final newline.
    std::string text = addon_block_write(toys, std::string_view("1 2 3\r\n4 5\n"),
                                         "sticky 1 2 3\nsetting addon_dodge 1", "5\nclassic\n");
    // The header's 7 counts lines after it: three toys, two portal lines and two other lines. The
    // carriage return is gone and the missing newline has been added, so the classic text starts
    // on its own line.
    EXPECT_EQ(text, "VEMADDONS 1 7\ntoy gel\ntoy portalgun\ntoy gel\nportal 1 2 3\nportal 4 5\n"
                    "sticky 1 2 3\nsetting addon_dodge 1\n5\nclassic\n");
    auto read = addon_block_read(text);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->block);
    EXPECT_EQ(read->block->toys, toys);
    EXPECT_EQ(read->block->portal_text, "1 2 3\n4 5\n");
    EXPECT_EQ(read->block->other_text, "sticky 1 2 3\nsetting addon_dodge 1\n");
    EXPECT_FALSE(read->block->vanilla);
    EXPECT_FALSE(read->block->players);
    EXPECT_EQ(read->classic, "5\nclassic\n");

    // No portal text writes no portal lines; an empty block is a header alone.
    EXPECT_EQ(addon_block_write({}, std::nullopt, "", "5\n"), "VEMADDONS 1 0\n5\n");
}

TEST(AddonBlock, HeaderCases) {
    struct Case {
        std::string text;
        std::string error;   // empty: read succeeds
        bool block = false;  // whether a block was found
        std::string classic; // the classic text on success
    };
    // The largest 64-bit count parses as a number, so the error must come from running out of
    // lines.
    const std::string huge = "VEMADDONS 1 18446744073709551615\nvanilla\n5\n";
    // The first word must match exactly, or the whole text is classic and comes back unchanged. A
    // plus sign and extra header words are accepted. 4294967297 is 2^32 + 1, which would pass as
    // version 1 if it were cut to 32 bits. A last line without a newline counts as truncated, in
    // the header as well as in the body.
    const Case cases[] = {
        {"5\nrest\n", "", false, "5\nrest\n"},
        {"VEMADDONSX 1 0\n5\n", "", false, "VEMADDONSX 1 0\n5\n"},
        {"vemaddons 1 0\n5\n", "", false, "vemaddons 1 0\n5\n"},
        {"VEMADDONS 1 0\n5\n", "", true, "5\n"},
        {"VEMADDONS +1 +1 extra words\r\nvanilla\r\n5\r\n", "", true, "5\r\n"},
        {"VEMADDONS 2 1\nvanilla\n5\n", "add-on savegame header is version 2, not 1", false, ""},
        {"VEMADDONS\n5\n", "bad add-on save header", false, ""},
        {"VEMADDONS x 1\n", "bad add-on save header", false, ""},
        {"VEMADDONS 4294967297 1\n", "bad add-on save header", false, ""},
        {"VEMADDONS 1\n", "bad add-on save header", false, ""},
        {"VEMADDONS 1 -1\n", "bad add-on save header", false, ""},
        {"VEMADDONS 1 99999999999999999999999\n", "bad add-on save header", false, ""},
        {"VEMADDONS 1 0", "truncated add-on save header", false, ""},
        {"VEMADDONS 1 3\na b\nc d\n", "truncated add-on save header", false, ""},
        {"VEMADDONS 1 3\na b\nc d\ne f", "truncated add-on save header", false, ""},
        {huge, "truncated add-on save header", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = addon_block_read(c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->block.has_value(), c.block);
        EXPECT_EQ(read->classic, c.classic);
    }
}

TEST(AddonBlock, LinesByTheirFirstWord) {
    // The 12 counted lines include ones the reader drops: an unknown toy and a lone unknown word
    // still use up the count. Were they left out of it, the classic text would start at the wrong
    // line.
    std::string text = "VEMADDONS 1 12\n"
                       "toy gel\n"
                       "toy  hookshot  \n"
                       "toy laser\n"
                       "nospace\n"
                       "  vanilla \t\n"
                       "portal  keeps its spaces \n"
                       "players 2 1 0 0 0\n"
                       "players 3 2 1 0 0\n"
                       "modifier modifier_jumps 2\n"
                       "setting addon_dodge 1\n"
                       "gel 1 2 3 4 5 6 7 8\n"
                       "players 1 2 3 4\n"
                       "5\n";
    auto read = addon_block_read(text);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->block);
    const AddonBlockData& b = *read->block;
    // gel is 5 and hookshot is 3, found despite the extra spaces; laser leaves no entry behind.
    EXPECT_EQ(b.toys, (std::vector<uint8_t>{5, 3}));
    EXPECT_TRUE(b.vanilla);
    // Only the keyword and one space are removed, so the second leading space and the trailing one
    // remain.
    EXPECT_EQ(b.portal_text, " keeps its spaces \n");
    EXPECT_EQ(b.other_text, "modifier modifier_jumps 2\nsetting addon_dodge 1\ngel 1 2 3 4 5 6 7 8\n");
    EXPECT_FALSE(b.players); // the last players line is malformed and clears the earlier ones
    EXPECT_EQ(read->classic, "5\n");

    // With two well-formed players lines the later one replaces the earlier, and fractions are
    // kept for teamplay.
    auto later = addon_block_read("VEMADDONS 1 2\nplayers 2 1 0 0 0\nplayers 3 2 1 0 0.5\n");
    ASSERT_TRUE(later && later->block && later->block->players);
    EXPECT_EQ(later->block->players->slots, 3u);
    EXPECT_EQ(later->block->players->split_count, 2u);
    EXPECT_EQ(later->block->players->coop, 1.0f);
    EXPECT_EQ(later->block->players->teamplay, 0.5f);
}

TEST(AddonBlock, IndexByName) {
    // Looking up every table name must return its own position, which also fails if a name appears
    // twice.
    for (size_t i = 0; i < kAddonNames.size(); ++i) EXPECT_EQ(addon_index_by_name(kAddonNames[i]), i);
    EXPECT_EQ(addon_index_by_name("gel"), 5u);
    EXPECT_FALSE(addon_index_by_name("Gel"));
    EXPECT_FALSE(addon_index_by_name(""));
}

TEST(AddonBlock, SettingsResetThenOnlyTheEightNamesWithFiniteValues) {
    zcore::CvarRegistry cvars = server_cvars();
    // 7 differs from every value expected below, so a setting that the reset missed would show.
    for (const AddonSetting& s : kAddonSettings) zcore::cvar_set(cvars, s.name, "7");
    zcore::cvar_set(cvars, "sv_gravity", "800");
    // Only the dodge and meter lines are applied. The others fail by a value that is not finite, a
    // name outside the table, different letter case, a missing value or the wrong keyword, and
    // their settings end at the reset value.
    addon_settings_restore(cvars, "setting addon_dodge 1\n"
                                  "setting addon_shotgun_speed nan\n"
                                  "setting addon_bullet_time inf\n"
                                  "setting addon_bullet_time_meter 2.50 ignored\r\n"
                                  "setting sv_gravity 100\n"
                                  "setting ADDON_BULLET_TIME_REGEN 3\n"
                                  "setting addon_bullet_time_duration\n"
                                  "modifier addon_bullet_time_toggle 1\n");
    EXPECT_EQ(text_of(cvars, "addon_dodge"), "1");
    EXPECT_EQ(text_of(cvars, "addon_shotgun_speed"), "10000");
    EXPECT_EQ(text_of(cvars, "addon_bullet_time"), "0");
    EXPECT_EQ(text_of(cvars, "addon_bullet_time_meter"), "2.50"); // as written
    EXPECT_EQ(text_of(cvars, "addon_bullet_time_regen"), "1");
    EXPECT_EQ(text_of(cvars, "addon_bullet_time_duration"), "5");
    EXPECT_EQ(text_of(cvars, "addon_bullet_time_toggle"), "0");
    EXPECT_EQ(text_of(cvars, "addon_projectile_shotguns"), "0");
    EXPECT_EQ(text_of(cvars, "sv_gravity"), "800");

    // No setting lines at all still resets the eight.
    zcore::cvar_set(cvars, "addon_dodge", "1");
    // The 1 set just before must go back to 0, so the reset does not depend on finding a line.
    addon_settings_restore(cvars, "");
    EXPECT_EQ(text_of(cvars, "addon_dodge"), "0");
}

TEST(AddonBlock, ModifierLinesSetOnlyModifiers) {
    zcore::CvarRegistry cvars = server_cvars();
    zcore::cvar_set(cvars, "modifier_jumps", "2");
    zcore::cvar_set(cvars, "modifier_damagetaken", "0.5");
    std::string lines = modifiers_save_lines(cvars);
    EXPECT_NE(lines.find("modifier modifier_jumps 2\n"), std::string::npos);
    EXPECT_NE(lines.find("modifier modifier_damagetaken 0.5\n"), std::string::npos);
    // One line per table row: modifiers still at their initial value are saved too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), static_cast<long>(kModifierRows.size()));

    zcore::CvarRegistry other = server_cvars();
    // The bad lines follow the good ones, so they would overwrite loaded values if accepted.
    // modifier_ammo stays at 1 because inf is refused, and modifier_regen stays at 0 because its
    // line has the wrong keyword.
    modifiers_load(other,
                   lines + "modifier sv_gravity 1\nmodifier modifier_ammo inf\nsetting modifier_regen 1\n");
    EXPECT_EQ(text_of(other, "modifier_jumps"), "2");
    EXPECT_EQ(text_of(other, "modifier_damagetaken"), "0.5");
    EXPECT_EQ(text_of(other, "modifier_ammo"), "1");
    EXPECT_EQ(text_of(other, "modifier_regen"), "0");
    EXPECT_EQ(text_of(other, "sv_gravity"), "800");
}
