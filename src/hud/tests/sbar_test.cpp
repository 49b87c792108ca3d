/*
 * Checks the status bar, the score bar, large numbers and the ranking screen by the draw commands
 * they leave behind. A test fills in client stats and item bits, draws into a DrawContext, and
 * compares the commands as text lines giving kind, picture or character code, position, size and
 * alpha. Whole lists pin the drawing order as well as the contents, while prefix checks pin a
 * single item. A few tests call the helpers that choose a face or weapon picture directly.
 */
#include "src/hud/layout.h"
#include "src/hud/sbar.h"
#include "src/hud/screens.h"

#include "tests/support/zorva_hud/pic_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva::hud {
namespace {

using Lines = std::vector<std::string>;
using zsupport::draw_lines;

// The inputs for one status bar. in.client points at this object's own client member, so a copied
// or moved Bar would still draw from the first one.
struct Bar {
    zui::DrawContext ctx;
    zsupport::LmpPicCache pics = zsupport::LmpPicCache::from_wad(zsupport::LmpPicCache::status_bar_wad());
    zclient::ClientState client;
    HudDrawInputs in;
    Bar() {
        ctx.width = 640;
        ctx.height = 480;
        // With the clock at 10, a pick-up time of 0 lies well over a second back, so no weapon
        // blinks unless a test asks for it.
        client.time = 10;
        // Health has to be above 0 here, or the score bar would take the place of the status row.
        client.stats[0] = 100;
        in.client = &client;
    }
    // Clears the earlier commands first, so one Bar can be drawn repeatedly and chars_at and has
    // see the latest drawing. Only the first parsed element is drawn, so the layout text must
    // begin with the status bar. With a1 the inventory bar takes the top 24 units and the row
    // starts at y 24; with a0 the row starts at y 0.
    Lines draw(std::string_view layout = "statusbar@bc,a1,b0") {
        ctx.commands.clear();
        sbar_draw_statusbar(ctx, pics, hud_layout_parse(layout).front(), in);
        return draw_lines(ctx, pics);
    }
    // The character codes drawn at one height, in the order drawn.
    std::string chars_at(float y) const {
        // The height is compared exactly, so y must be the very value drawn.
        std::string out;
        for (const auto& cmd : ctx.commands)
            if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd); c && c->y == y)
                out += static_cast<char>(c->code);
        return out;
    }
    // Matching by prefix lets a test leave out the size and alpha, but a short prefix can match
    // several pictures.
    bool has(std::string_view prefix) const {
        for (const std::string& l : draw_lines(ctx, pics))
            if (l.starts_with(prefix)) return true;
        return false;
    }
};

TEST(StatusBar, BaseGameDrawsTheInventoryBarAboveTheStatusRow) {
    Bar b;
    // These bits show up below as the shotgun, the shells icon, armour 1, key 1 and sigil 1.
    b.client.items = 0x1 | 0x100 | 0x2000 | (1u << 17) | (1u << 28);
    b.client.stats[3] = 25;
    b.client.stats[4] = 50;
    b.client.stats[6] = 25;
    // The weapon in hand gets the inv2_ picture; one merely owned gets inv_.
    b.client.stats[10] = 1;
    // Small digits use character code 18 plus the digit, so 25 shells give codes 20 and 23 at x 18
    // and 26, and the empty counts give a lone 18. Large digits sit in three cells of 24 units:
    // armour 50 leaves its first cell at x 24 empty and fills 48 and 72.
    EXPECT_EQ(b.draw(), (Lines{"pic ibar 0 0 320 24 a1",      "pic inv2_shotgun 0 8 24 16 a1",
                               "char 20 18 0 8 a1",           "char 23 26 0 8 a1",
                               "char 18 74 0 8 a1",           "char 18 122 0 8 a1",
                               "char 18 170 0 8 a1",          "pic sb_key1 192 8 16 16 a1",
                               "pic sb_sigil1 288 8 8 16 a1", "pic sbar 0 24 320 24 a1",
                               "pic num_5 48 24 24 24 a1",    "pic num_0 72 24 24 24 a1",
                               "pic sb_armor1 0 24 24 24 a1", "pic face1 112 24 24 24 a1",
                               "pic num_1 136 24 24 24 a1",   "pic num_0 160 24 24 24 a1",
                               "pic num_0 184 24 24 24 a1",   "pic sb_shells 224 24 24 24 a1",
                               "pic num_2 272 24 24 24 a1",   "pic num_5 296 24 24 24 a1"}));
}

TEST(StatusBar, FirstMissionPackPutsTheKeysOnTheStatusRow) {
    Bar b;
    b.in.mission_kind = 1;
    b.client.items = 0x1 | 0x100 | (1u << 23) | (1u << 17) | (1u << 18) | (1u << 24);
    b.client.stats[0] = 50;
    b.client.stats[3] = 30;
    b.client.stats[6] = 30;
    b.client.stats[10] = 1 << 23;
    // The two keys stand at x 209, 9 units apart in height. Armour 0 is drawn with an anum_ digit
    // and no armour icon. Health 50 picks face3, since 50 / 20 is 2 in whole numbers and 5 - 2 is
    // 3.
    EXPECT_EQ(
        b.draw(),
        (Lines{"pic ibar 0 0 320 24 a1", "pic inv_shotgun 0 8 24 16 a1", "pic inv2_laser 176 8 24 16 a1",
               "char 21 18 0 8 a1", "char 18 26 0 8 a1", "char 18 74 0 8 a1", "char 18 122 0 8 a1",
               "char 18 170 0 8 a1", "pic sb_wsuit 288 8 16 16 a1", "pic sbar 0 24 320 24 a1",
               "pic sb_key1 209 27 16 16 a1", "pic sb_key2 209 36 16 16 a1", "pic anum_0 72 24 24 24 a1",
               "pic face3 112 24 24 24 a1", "pic num_5 160 24 24 24 a1", "pic num_0 184 24 24 24 a1",
               "pic sb_shells 224 24 24 24 a1", "pic num_3 272 24 24 24 a1", "pic num_0 296 24 24 24 a1"}));
}

TEST(StatusBar, SecondMissionPackReadsItsOwnArmourBitsAndDrawsNoSigils) {
    Bar b;
    b.in.mission_kind = 2;
    // The same bits mean other things in other games: bit 24 is the wetsuit in the first mission
    // pack but armour 2 here, and bit 28 is a sigil in the base game.
    b.client.items = 0x1 | (1u << 24) | (1u << 28) | (1u << 29);
    b.client.stats[0] = 80;
    b.client.stats[3] = 40;
    b.client.stats[4] = 100;
    b.client.stats[9] = 40;
    // This bit is missing from items, so the plasma picture comes from the weapon in hand alone.
    b.client.stats[10] = 0x10000;
    EXPECT_EQ(b.draw(), (Lines{"pic vs_invbar1 0 0 320 24 a1",
                               "pic inv_shotgun 0 8 24 16 a1",
                               "pic vs_plasma 144 8 24 16 a1",
                               "char 18 26 0 8 a1",
                               "char 18 74 0 8 a1",
                               "char 18 122 0 8 a1",
                               "char 22 162 0 8 a1",
                               "char 18 170 0 8 a1",
                               "pic vs_shield1 288 8 16 16 a1",
                               "pic sbar 0 24 320 24 a1",
                               "pic num_1 24 24 24 24 a1",
                               "pic num_0 48 24 24 24 a1",
                               "pic num_0 72 24 24 24 a1",
                               "pic sb_armor2 0 24 24 24 a1",
                               "pic face1 112 24 24 24 a1",
                               "pic num_8 160 24 24 24 a1",
                               "pic num_0 184 24 24 24 a1",
                               "pic vs_ammoplasma 224 24 24 24 a1",
                               "pic num_4 272 24 24 24 a1",
                               "pic num_0 296 24 24 24 a1"}));
}

TEST(StatusBar, DeathOrTheScoresShowTheScoreBarInsteadOfTheRow) {
    // Health 0 already counts as dead, and the last pair shows that a living player gets the same
    // bar when the scores are asked for.
    for (const auto& [health, scores] : {std::pair{0, false}, std::pair{-3, false}, std::pair{100, true}}) {
        Bar b;
        b.client.stats[0] = health;
        b.in.show_scores = scores;
        const Lines l = b.draw("statusbar@bc,a1,b0");
        EXPECT_EQ(l.front(), "pic ibar 0 0 320 24 a1") << health;
        EXPECT_TRUE(b.has("pic scorebar 0 24 320 24")) << health;
        EXPECT_FALSE(b.has("pic face")) << health;
        EXPECT_FALSE(b.has("pic sbar ")) << health;
        EXPECT_FALSE(b.has("pic num_")) << health;
    }
}

TEST(StatusBar, DigitsKeepTheLastThreeAndRightAlign) {
    Bar b;
    // The thousands digit is dropped, so 2, 3 and 4 fill the cells at x 136, 160 and 184.
    b.client.stats[0] = 1234;
    b.draw("statusbar@bc,a0,b0");
    EXPECT_TRUE(b.has("pic num_2 136 0"));
    EXPECT_TRUE(b.has("pic num_3 160 0"));
    EXPECT_TRUE(b.has("pic num_4 184 0"));
    b.client.stats[3] = -5;
    // The ammo count is drawn last, so the final two lines belong to it. The minus sign takes a
    // cell of its own, and the low value switches to the anum_ pictures.
    const Lines l = b.draw("statusbar@bc,a0,b0");
    EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()),
              (Lines{"pic anum_minus 272 0 24 24 a1", "pic anum_5 296 0 24 24 a1"}));
}

TEST(StatusBar, FacePictureRules) {
    struct Case {
        int32_t health;
        uint32_t items;
        bool pain;
        std::string face;
    };
    // Health counts as at most 100 and is divided by 20 in whole numbers: 250 gives face1, 19
    // gives face5 and 45 gives face3, or face_p3 in pain. Power-ups are tested before pain, and
    // holding invisibility and invulnerability together wins even over quad.
    const Case cases[] = {{100, 0, false, "face1"},
                          {250, 0, false, "face1"},
                          {19, 0, false, "face5"},
                          {0, 0, false, "face5"},
                          {45, 0, true, "face_p3"},
                          {45, 0x400000, true, "face_quad"},
                          {45, 0x80000 | 0x100000 | 0x400000, false, "face_inv2"},
                          {45, 0x80000, false, "face_invis"},
                          {45, 0x100000, false, "face_invul2"}};
    for (const Case& c : cases) EXPECT_EQ(sbar_face_picture(c.health, c.items, c.pain), c.face) << c.health;
}

TEST(StatusBar, WeaponFlashBlinksForOneSecondAfterThePickUp) {
    struct Case {
        double since;
        bool active;
        std::string prefix;
    };
    // A pick-up time ahead of the clock (after a level change or a seek) is no blink, never "inva-1_".
    const Case cases[] = {{0.25, false, "inva3_"}, {0.0, false, "inva1_"}, {0.95, false, "inva5_"},
                          {1.0, true, "inv2_"},    {1.0, false, "inv_"},   {-0.15, false, "inv_"},
                          {-0.35, false, "inv_"},  {-3.0, true, "inv2_"},  {-1e300, false, "inv_"}};
    for (const Case& c : cases) {
        Bar b;
        b.client.items = 0x20;
        b.client.time = 50;
        // Bit 5 of items, 0x20, goes with item_times[5] and with the sixth weapon cell, at x 5 *
        // 24 = 120.
        b.client.item_times[5] = 50 - c.since;
        b.client.stats[10] = c.active ? 0x20 : 0;
        EXPECT_EQ(sbar_weapon_prefix(sbar_weapon_flash(b.client, 5)), c.prefix) << c.since;
        b.draw();
        EXPECT_TRUE(b.has("pic " + c.prefix + "srlaunch 120 8")) << c.since;
    }
}

TEST(StatusBar, FirstMissionPackProximityIconsTakeTheGrenadeLaunchersPlace) {
    zclient::ClientState c;
    c.time = 20;
    c.items = (1u << 4) | (1u << 16);
    c.item_times[4] = 19.8; // the grenade launcher flashing
    // In floating point 20 - 19.8 falls just short of 0.2, so one whole tenth has passed and the
    // second blink picture is used.
    EXPECT_EQ(sbar_extra_weapons(c), (std::vector<SbarExtraWeapon>{{"inva2_gren_prox", 2, false}}));
    c.item_times[4] = 0;
    c.stats[10] = 1 << 16;
    EXPECT_EQ(sbar_extra_weapons(c), (std::vector<SbarExtraWeapon>{{"inv2_prox_gren", 2, true}}));
    // Without the grenade launcher's bit the picture shows the proximity launcher alone.
    c.items = 1u << 16;
    EXPECT_EQ(sbar_extra_weapons(c), (std::vector<SbarExtraWeapon>{{"inv2_prox", 2, true}}));
}

TEST(ScoreBar, LevelNameKillsSecretsAndTime) {
    Bar b;
    b.client.stats[0] = 0;
    b.client.time = 65;
    b.client.level_name = "The Slipgate Complex";
    // Kills are stats 14 of 12 and secrets are stats 13 of 11.
    b.client.stats[14] = 3;
    b.client.stats[12] = 10;
    b.client.stats[13] = 1;
    b.client.stats[11] = 5;
    b.draw("statusbar@bc,a0,b0");
    // 20 characters centred on 160; the texts as drawn, blanks not drawn.
    EXPECT_TRUE(b.has("char 84 80 4 8"));
    EXPECT_EQ(b.chars_at(12), "Kills:3/10Secrets:1/5Time1:05");

    b.client.level_name = std::string(50, 'x');
    b.draw("statusbar@bc,a0,b0");
    // A long name is cut to 38 characters, 304 units wide, which leaves 8 units on either side of
    // the 320-unit bar.
    EXPECT_TRUE(b.has("char 120 8 4 8"));
    EXPECT_EQ(b.chars_at(4).size(), 38u);

    // Too little room for the labelled time, then for the bare clock with 4 units a side: no time.
    b.client.stats[14] = 1234;
    b.client.stats[12] = 5678;
    b.client.stats[13] = 1234;
    b.client.stats[11] = 5678;
    b.draw("statusbar@bc,a0,b0");
    // The 32 visible glyphs take 256 units even before the blanks between them.
    EXPECT_EQ(b.chars_at(12), "Kills:1234/5678Secrets:1234/5678");
    b.client.stats[14] = 12;
    b.client.stats[12] = 5678;
    b.client.stats[13] = 12;
    b.client.stats[11] = 5678;
    b.draw("statusbar@bc,a0,b0");
    // Four digits fewer leave room for the clock, but not for its label.
    EXPECT_EQ(b.chars_at(12), "Kills:12/5678Secrets:12/56781:05");
}

TEST(ScoreBar, ServerNamesDrawTheirBytesAsGlyphs) {
    Bar b;
    b.client.stats[0] = 0;
    // A newline, a caret with a digit and a delete byte are plain glyphs here: nothing breaks the
    // line, changes the colour or is skipped.
    b.client.level_name = "a\nb^1\x7f";
    b.draw("statusbar@bc,a0,b0");
    EXPECT_EQ(b.chars_at(4), std::string("a\nb^1\x7f"));
}

TEST(ScoreBar, DrawnAtTheGivenPlace) {
    Bar b;
    b.client.level_name = "e1";
    sbar_draw_scorebar(b.ctx, b.pics, b.client, 160, 456);
    const Lines l = draw_lines(b.ctx, b.pics);
    EXPECT_EQ(l.front(), "pic scorebar 160 456 320 24 a1");
    // Two characters are 16 units wide, so centring them on x 160 + 160 starts them at 312, and
    // the text sits 4 units below the bar's top.
    EXPECT_EQ(l[1], "char 101 312 460 8 a1");
}

TEST(LargeNumbers, KeepTheLastDigitsRightAlignedInTheirCells) {
    Bar b;
    // The arguments after the position are the value and the number of cells. A minus sign uses up
    // one cell, and with zero cells nothing is drawn.
    sbar_draw_num(b.ctx, b.pics, 100, 50, 1234, 3);
    sbar_draw_num(b.ctx, b.pics, 100, 80, 7, 3);
    sbar_draw_num(b.ctx, b.pics, 100, 110, -42, 3);
    sbar_draw_num(b.ctx, b.pics, 100, 140, 5, 0);
    EXPECT_EQ(draw_lines(b.ctx, b.pics),
              (Lines{"pic num_2 100 50 24 24 a1", "pic num_3 124 50 24 24 a1", "pic num_4 148 50 24 24 a1",
                     "pic num_7 148 80 24 24 a1", "pic num_minus 100 110 24 24 a1",
                     "pic num_4 124 110 24 24 a1", "pic num_2 148 110 24 24 a1"}));
}

// Adds the title picture to the cache and sizes the scoreboard to max_clients. A slot whose name
// stays empty gets no row.
struct Ranking : Bar {
    Ranking() {
        pics.add("gfx/ranking.lmp", 160, 24);
        client.max_clients = 4;
        client.scoreboard.assign(4, {});
    }
    Lines draw_ranking() {
        ctx.commands.clear();
        screens_draw_ranking(ctx, pics, client);
        return draw_lines(ctx, pics);
    }
};

TEST(RankingScreen, PlayersByFragsEqualFragsInSlotOrder) {
    Ranking r;
    r.client.scoreboard[0] = {"ann", 5, 0x12, -5};
    r.client.scoreboard[2] = {"bob", 9, 0, 12345};
    r.client.scoreboard[3] = {"cy", 5, 0xdd, 40};
    // View entities count from 1, so 4 means slot 3, and that row gets the marks 0x10 and 0x11
    // around its frags.
    r.client.view_entity = 4;
    const Lines l = r.draw_ranking();
    // Centred 320 x 200 at (160, 140); the title at ((320 - 160) / 2, 8).
    EXPECT_EQ(l.front(), "pic gfx/ranking.lmp 240 148 160 24 a1");
    // The scoreboard's last number comes first and is held to 0 through 9999, followed by the
    // frags: 12345 prints as 9999 and then 9. In the next row, -5 prints as 0.
    EXPECT_EQ(r.chars_at(180), "99999bob");
    EXPECT_EQ(r.chars_at(190), "05ann");
    EXPECT_EQ(r.chars_at(200), "405\x10\x11"
                               "cy");
    // The upper half of the colour box uses the high four bits: 0x12 gives 1 and 0xdd gives 13.
    EXPECT_TRUE(r.has("fill 240 190 40 4 0.3254902 0.23137255 0.105882354 a1")); // top colour 1
    EXPECT_TRUE(r.has("fill 240 200 40 4 0.18431373 0.18431373 0.56078434 a1")); // 13 and above
    // A leftover origin would shift whatever is drawn next.
    EXPECT_EQ(r.ctx.origin, (std::array<float, 2>{0, 0}));
}

TEST(RankingScreen, FragsPadToThreeButNeverCut) {
    Ranking r;
    r.client.scoreboard[1] = {"d", 1000, 0, 0};
    r.draw_ranking();
    // Padding starts the frags at x 160 + 88 = 248, and the fourth digit simply runs on to 248 + 3
    // * 8 = 272.
    EXPECT_TRUE(r.has("char 49 248 180 8")); // '1' at x 88
    EXPECT_TRUE(r.has("char 48 272 180 8")); // the fourth character
    Ranking none;
    EXPECT_EQ(none.draw_ranking(), (Lines{"pic gfx/ranking.lmp 240 148 160 24 a1"}));
}

} // namespace
} // namespace zorva::hud
