// The save, load and autosave pages and the death menu: their keys, scrolling, hit tests and cards, as a
// player's keys and pointer reach them through the page machine.
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/menu_saves.h"

#include "tests/support/zui/font_fakes.h"
#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zorva::menu {
namespace {

using A = MenuAction;

// Joins the command texts in queue order, so one string comparison checks both what was queued and
// its order. Other kinds of action are skipped, and "" means nothing would run.
std::string commands(const MenuActions& a) {
    std::string out;
    for (const auto& x : a)
        if (x.kind == A::Kind::command) out += x.text;
    return out;
}

// Keeps one element per sound, so a sound queued twice fails a comparison with a one-element
// vector.
std::vector<std::string> sounds(const MenuActions& a) {
    std::vector<std::string> out;
    for (const auto& x : a)
        if (x.kind == A::Kind::sound) out.push_back(x.text);
    return out;
}

// Leaves the modified time and the thumbnail unset. That is why the delete and overwrite questions
// below expect "Date unavailable"; tests that need either value fill it in themselves.
host::SaveListEntry listed(std::string name, std::string title = "The Slipgate",
                           host::SaveOrigin origin = host::SaveOrigin::own) {
    host::SaveListEntry e;
    e.name = std::move(name);
    e.summary.title = std::move(title);
    e.summary.map = "e1m1";
    e.origin = origin;
    return e;
}

// A page with its cards, the lists the host keeps and the menu's rows built from them as the host does.
struct Pages {
    MenuState s;
    zcore::CvarRegistry reg;
    host::SaveListState lists;

    // autosaves_only is set before the page is entered, and the rows are added after it.
    // s.save_lists points at this object's own lists member, so a Pages must stay where it was
    // built: a copy's state would still point into the original.
    Pages(MenuPage page, std::vector<host::SaveListEntry> entries,
          std::optional<host::SaveListEntry> latest = {}, bool autosaves = false) {
        lists.entries = std::move(entries);
        lists.latest = std::move(latest);
        s.autosaves_only = autosaves;
        menu_set_page(s, page);
        s.save_lists = &lists;
        for (const auto& e : lists.entries)
            s.saves.push_back({e.name, e.summary.title, e.origin == host::SaveOrigin::own});
        // The newest autosave becomes a menu row on the normal Load list only. On the Save page or
        // in the autosave list, a given latest entry stays in lists without a row.
        if (lists.latest && page == kPageLoad && !autosaves)
            s.newest_autosave = MenuSaveEntry{lists.latest->name, lists.latest->summary.title, true};
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, true); }
};

// Names run from s1 to sN, and 0 gives an empty list. On the Save page sN sits on row N, because
// row 0 makes a new save; on the normal Load page it sits on row N + 1, below two fixed cards.
std::vector<host::SaveListEntry> numbered(std::size_t n) {
    std::vector<host::SaveListEntry> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(listed("s" + std::to_string(i + 1)));
    return v;
}

TEST(SavePageKeys, MovesWrapOnUpAndDownAndStopAtTheEndsByThrees) {
    struct Case {
        MenuPage page;
        std::size_t saves;
        bool autosaves;
        uint32_t from;
        int32_t key;
        uint32_t to;
    };
    // Row counts are saves + 1 on Save, saves + 2 on Load and at least one in the autosave list.
    // Left and Right move by three and stop: 5 + 3 would be 8, but six saves give 7 rows, so the
    // cursor ends on 6. Up and Down wrap. In the last case 9 is first clamped to 2, the last of
    // three rows, and Down then wraps to 0.
    const Case cases[] = {
        {kPageSave, 0, false, 0, keys::DOWNARROW, 0}, // one row: Down stays and still sounds
        {kPageSave, 0, false, 0, keys::UPARROW, 0},
        {kPageSave, 6, false, 5, keys::RIGHTARROW, 6}, // 7 rows
        {kPageSave, 6, false, 2, keys::LEFTARROW, 0},
        {kPageSave, 6, false, 1, keys::DPAD_RIGHT, 4},
        {kPageSave, 6, false, 6, keys::DOWNARROW, 0},
        {kPageLoad, 3, false, 0, keys::UPARROW, 4},  // 5 rows: newest, autosaves card, 3 saves
        {kPageLoad, 0, true, 0, keys::DOWNARROW, 0}, // the empty autosave list still has its row
        {kPageLoad, 3, true, 9, keys::DPAD_DOWN, 0}, // a cursor past the end is clamped first
    };
    for (const auto& c : cases) {
        Pages p(c.page, numbered(c.saves), std::nullopt, c.autosaves);
        p.s.save_cursor = c.from;
        const auto out = p.key(c.key);
        EXPECT_EQ(p.s.save_cursor, c.to) << int(c.page) << " " << c.saves << " from " << c.from;
        // The step sound is expected exactly once for each key, even in the one-row cases where
        // the cursor ends where it began.
        EXPECT_EQ(sounds(out), std::vector<std::string>{std::string(kSoundMove)});
        EXPECT_EQ(commands(out), "");
    }
}

TEST(SavePageKeys, AcceptLoadsSavesAndOpensTheAutosaves) {
    // Rows on the normal Load page are 0 for the newest autosave, 1 for the autosaves card and 2
    // onward for the saves, so cursor 3 is "quick".
    Pages p(kPageLoad, {listed("s1"), listed("quick")}, listed("autosave0"));
    p.s.save_cursor = 3;
    auto out = p.key(keys::ENTER);
    EXPECT_EQ(commands(out), "load \"quick\"\n");
    EXPECT_EQ(p.s.page, kPageClosed);
    // The closed action has to come ahead of the load command, and loading plays no menu sound.
    EXPECT_EQ(out.front(), A::closed());
    EXPECT_TRUE(sounds(out).empty());

    Pages newest(kPageLoad, {listed("s1")}, listed("autosave0"));
    EXPECT_EQ(commands(newest.key(keys::ABUTTON)), "load \"autosave0\"\n");

    // Row 0 exists even without a newest autosave, so the rows below it keep their numbers.
    // Accepting it yields no action at all, not even a sound.
    Pages none(kPageLoad, {listed("s1")});
    EXPECT_TRUE(none.key(keys::ENTER).empty()) << "no newest autosave: nothing";
    EXPECT_EQ(none.s.page, kPageLoad);

    // The autosaves card switches lists within kPageLoad: it sets autosaves_only, puts the cursor
    // on row 0 and queues a new scan. Leaving therefore takes two Backs, the first to the normal
    // list and the second to Single Player.
    none.s.save_cursor = 1;
    out = none.key(keys::ENTER);
    EXPECT_EQ(commands(out), "_scansaves\n");
    EXPECT_EQ(sounds(out), std::vector<std::string>{std::string(kSoundEnter)});
    EXPECT_TRUE(none.s.autosaves_only);
    EXPECT_EQ(none.s.save_cursor, 0u);
    // Back from the autosaves returns to the normal list on the autosaves card.
    out = none.key(keys::ESCAPE);
    EXPECT_FALSE(none.s.autosaves_only);
    EXPECT_EQ(none.s.save_cursor, 1u);
    EXPECT_EQ(commands(out), "_scansaves\n");
    EXPECT_EQ(none.s.page, kPageLoad);
    none.key(keys::ESCAPE);
    EXPECT_EQ(none.s.page, kPageSinglePlayer);
}

TEST(SavePageKeys, SavingMakesANewNameOrAsksBeforeOverwriting) {
    // The new name uses the first free number, compared without regard to case: "S0" takes s0 and
    // "s1" takes s1, which leaves s2.
    Pages p(kPageSave, {listed("S0", "Dismal Oubliette"), listed("s1")});
    p.s.system_time_now = 1000 * 10'000'000LL;
    auto out = p.key(keys::ENTER);
    EXPECT_EQ(commands(out), "save s2\n");
    EXPECT_EQ(p.s.page, kPageClosed);

    Pages q(kPageSave, {listed("S0", "Dismal Oubliette"), listed("s1")});
    q.s.save_cursor = 1;
    out = q.key(keys::ENTER);
    EXPECT_EQ(commands(out), "");
    // c points into the popup variant, so everything about the question is checked before the 'y'
    // key below answers it and may replace the popup.
    const auto* c = std::get_if<Confirm>(&q.s.popup);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lines,
              (std::vector<std::string>{"Overwrite \"Dismal Oubliette\"?", "Saved Date unavailable"}));
    EXPECT_EQ(c->confirm_label, "Overwrite");
    EXPECT_TRUE(c->close_on_confirm);
    // The command keeps the listed spelling "S0", so the existing save is the one named.
    EXPECT_EQ(c->command, "save \"S0\"\n");
    // Confirming runs it and closes the menu.
    out = q.key('y');
    EXPECT_EQ(commands(out), "save \"S0\"\n");
    EXPECT_EQ(q.s.page, kPageClosed);
}

TEST(SavePageKeys, ANameThatCouldEndItsCommandIsShownButNeverUsed) {
    // Save names go between quotes in a console command. A quote would close the argument early
    // and a newline would end the line; the name with a semicolon and the empty name are refused
    // as well. Refusal means no command and no popup, and on Load the Back sound with the page
    // left open.
    for (std::string name : {"a\"b", "a;quit", "x\ny", ""}) {
        Pages load(kPageLoad, {listed(name)});
        load.s.save_cursor = 2;
        auto out = load.key(keys::ENTER);
        EXPECT_EQ(commands(out), "") << name;
        EXPECT_EQ(sounds(out), std::vector<std::string>{std::string(kSoundBack)});
        EXPECT_EQ(load.s.page, kPageLoad);
        out = load.key(keys::DEL);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(load.s.popup)) << name;

        Pages save(kPageSave, {listed(name)});
        save.s.save_cursor = 1;
        save.key(keys::ENTER);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(save.s.popup)) << name;
    }
}

TEST(SavePageKeys, DeleteAsksForOwnSavesOnly) {
    // With the two fixed cards first, "s3" is row 2 and the save of foreign origin is row 3. Only
    // row 2 may raise the question.
    Pages p(kPageLoad, {listed("s3", "Castle"), listed("old", "Theirs", host::SaveOrigin::tessavel)},
            listed("autosave1"));
    p.s.save_cursor = 1; // the autosaves card
    EXPECT_TRUE(p.key(keys::DEL).empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p.s.popup));
    p.s.save_cursor = 3; // another engine's save
    p.key(keys::XBUTTON);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p.s.popup));
    p.s.save_cursor = 2;
    p.key(keys::BACKSPACE);
    const auto* c = std::get_if<Confirm>(&p.s.popup);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lines.front(), "Delete \"Castle\"?");
    EXPECT_EQ(c->lines.back(), "This cannot be undone.");
    EXPECT_EQ(c->lines[1], "Save - Date unavailable");
    EXPECT_EQ(c->command, "_deletesave \"s3\"\n");
    EXPECT_EQ(c->confirm_label, "Delete");
    // Deleting leaves the menu open, unlike overwriting, whose Confirm sets this flag and ends on
    // kPageClosed.
    EXPECT_FALSE(c->close_on_confirm);
}

TEST(SavePageScroll, TheCursorCardStaysInViewAndTheScrollStaysInRange) {
    Pages p(kPageSave, numbered(9)); // 10 rows: 656 units in a 298-unit list
    // Cards are 62 units high with a gap of 4, a pitch of 66, and the last card has no gap after
    // it. Ten cards take 10 x 66 - 4 = 656 units, which leaves 358 to scroll in a view of 298.
    EXPECT_FLOAT_EQ(save_scroll_height(p.s), 10 * 66 - 4 - 298);
    p.s.save_cursor = 9;
    save_scroll_to_cursor(p.s);
    // Scrolling goes just far enough to bring the card's bottom edge to the bottom of the view:
    // 594 + 62 - 298 = 358, which for the last card is also the maximum.
    EXPECT_FLOAT_EQ(p.s.save_scroll, 9 * 66 + 62 - 298);
    p.key(keys::DOWNARROW); // wraps to the top
    EXPECT_EQ(p.s.save_cursor, 0u);
    EXPECT_FLOAT_EQ(p.s.save_scroll, 0);
    save_scroll_by(p.s, 1e9f);
    EXPECT_FLOAT_EQ(p.s.save_scroll, save_scroll_height(p.s));
    save_scroll_by(p.s, -1e9f);
    EXPECT_FLOAT_EQ(p.s.save_scroll, 0);

    const auto t = save_scrollbar_thumb(p.s);
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->track_top, 40);
    EXPECT_FLOAT_EQ(t->track_height, 298);
    // The thumb takes the same share of the track as the view takes of the content: 298 x 298 /
    // 656, about 135 units.
    EXPECT_FLOAT_EQ(t->thumb_length, 298.0f * 298 / (298 + 358));
    save_scroll_from_thumb(p.s, 400, 0);
    EXPECT_FLOAT_EQ(p.s.save_scroll, save_scroll_height(p.s));

    Pages few(kPageSave, numbered(2));
    EXPECT_FALSE(save_scrollbar_thumb(few.s)) << "3 cards fit";
}

TEST(SavePageScroll, CardsUnderThePointerAndTheWheel) {
    Pages p(kPageLoad, numbered(6), listed("autosave0"));
    struct Case {
        float x, y;
        std::optional<uint32_t> row;
    };
    // The newest card is fixed at y 40 to 102 and the scrolling cards start at 112. Left and top
    // edges count as inside, right and bottom edges do not, so x 559 hits and 560 misses. Row 4
    // starts at 310 and would reach 372, but the view ends at 40 + 298 = 338, so y 338 hits
    // nothing.
    const Case cases[] = {
        {80, 40, 0u},   {559, 101, 0u}, {79, 50, std::nullopt},   {560, 50, std::nullopt},
        {100, 112, 1u}, {100, 173, 1u}, {100, 174, std::nullopt}, // the gap under a card
        {100, 178, 2u}, {100, 337, 4u}, {100, 338, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(save_card_at(p.s, c.x, c.y), c.row) << c.x << "," << c.y;
    // The wheel scrolls by 24 and the card under the pointer becomes the cursor.
    menu_mouse(p.s, 100, 300, p.reg);
    EXPECT_EQ(p.s.save_cursor, 3u);
    p.key(keys::MWHEELDOWN);
    EXPECT_FLOAT_EQ(p.s.save_scroll, 24);
    // With the scroll, y 300 lies 300 - 112 + 24 = 212 units into the list. That is 14 units into
    // its fourth card, so the cursor goes from row 3 to row 4.
    EXPECT_EQ(p.s.save_cursor, *save_card_at(p.s, 100, 300));
    // A click on a card loads it.
    menu_mouse(p.s, 100, 190, p.reg);
    // The list is still scrolled by 24, so y 190 lies 102 units into it, on row 2: the first save
    // below the autosaves card.
    const auto out = p.key(keys::MOUSE1);
    EXPECT_TRUE(commands(out).starts_with("load \"s")) << commands(out);
}

TEST(SaveCards, LabelsByNameAndOrigin) {
    struct Case {
        std::string name;
        host::SaveOrigin origin;
        std::optional<std::string> trigger;
        std::string label;
    };
    // Origin is decided before the name, so a foreign "quick" or "autosave3" shows where it came
    // from. Among own saves "quick" matches in any case, while "s" and "autosave" need a number
    // and nothing else after them; other names are shown as they are, with a control character
    // turned into "?".
    const Case cases[] = {
        {"QUICK", host::SaveOrigin::own, std::nullopt, "Quicksave"},
        {"s12", host::SaveOrigin::own, std::nullopt, "Save"},
        {"s", host::SaveOrigin::own, std::nullopt, "s"},
        {"s1a", host::SaveOrigin::own, std::nullopt, "s1a"},
        {"autosave3", host::SaveOrigin::own, "Level entry", "Autosave: Level entry"},
        {"autosave3", host::SaveOrigin::own, std::nullopt, "Autosave: unknown trigger"},
        {"autosave", host::SaveOrigin::own, std::nullopt, "autosave"},
        {"autosave3", host::SaveOrigin::game_folder, std::nullopt, "From the game folder"},
        {"quick", host::SaveOrigin::tessavel, std::nullopt, "From tessavel"},
        {"s1", host::SaveOrigin::rerelease, std::nullopt, "From the 2021 re-release"},
        {"bad\x01name", host::SaveOrigin::own, std::nullopt, "bad?name"},
    };
    for (const auto& c : cases) {
        auto e = listed(c.name, "t", c.origin);
        e.summary.autosave_trigger = c.trigger;
        EXPECT_EQ(save_card_label(e), c.label) << c.name;
    }
}

// The tops of the 480-wide card panels drawn (each panel's middle fill starts a few units below its top).
std::vector<float> card_tops(const zui::DrawContext& ctx) {
    std::vector<float> tops;
    // Position and width pick out the card panels, and the height test drops thin strips of the
    // same width. Tops come in drawing order, so tops[0] belongs to the first card drawn.
    for (const auto& cmd : ctx.commands)
        if (auto* f = std::get_if<zframe::DrawFill>(&cmd); f && f->x == 80 && f->w == 480 && f->h > 1)
            tops.push_back(f->y);
    return tops;
}

zui::DrawContext page_context() {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    ctx.font = zsupport::atlas_with_fakes(); // rounded panels draw their corners from the atlas
    return ctx;
}

TEST(SaveCards, AnEmptyLoadPageShowsItsTwoRows) {
    Pages p(kPageLoad, {});
    auto ctx = page_context();
    menu_draw(p.s, ctx, {}, p.reg, 0);
    const auto tops = card_tops(ctx);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_NEAR(tops[0], 40, 4);
    EXPECT_NEAR(tops[1], 112, 4);
    EXPECT_FALSE(save_delete_button_rect(p.s));
}

TEST(SaveCards, TheDeleteButtonOnlyOnOwnSavesInView) {
    Pages p(kPageLoad, {listed("old", "Theirs", host::SaveOrigin::game_folder), listed("s1")},
            listed("autosave0"));
    auto r = save_delete_button_rect(p.s);
    ASSERT_TRUE(r) << "the latest card's own save";
    // The button sits 45 units below the top of the cursor's card: 40 + 45 for the fixed newest
    // card, and 112 + 2 x 66 + 45 = 289 for row 3 further down.
    EXPECT_FLOAT_EQ(r->y, 85);
    EXPECT_FLOAT_EQ(r->x, 400);
    EXPECT_TRUE(save_menu_hit(p.s, 400, 85));
    EXPECT_FALSE(save_menu_hit(p.s, 444, 85));
    p.s.save_cursor = 2;
    EXPECT_FALSE(save_delete_button_rect(p.s)) << "another engine's save";
    p.s.save_cursor = 3;
    r = save_delete_button_rect(p.s);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->y, 112 + 2 * 66 + 45);
    p.s.gamepad_hints = true;
    EXPECT_FLOAT_EQ(save_delete_button_rect(p.s)->w, 58);
    // A click on it asks before deleting.
    p.s.gamepad_hints = false;
    // r was taken with the pad hints off. They are switched off again first because the button's
    // width depends on them, and the click must meet the same rectangle.
    menu_mouse(p.s, r->x + 1, r->y + 1, p.reg);
    p.key(keys::MOUSE1);
    const auto* c = std::get_if<Confirm>(&p.s.popup);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->command, "_deletesave \"s1\"\n");

    // Scrolled under the fixed latest card, the button hides.
    Pages many(kPageLoad, numbered(8), listed("autosave0"));
    many.s.save_cursor = 2;
    many.s.save_scroll = 150;
    // Row 2 starts at 112 + 66 - 150 = 28, which puts its button at y 73, above the scrolling
    // list's top at 112.
    EXPECT_FALSE(save_delete_button_rect(many.s));
}

TEST(SaveCards, AThumbnailFillsThePictureBox) {
    auto with = listed("s1");
    with.thumbnail = 4242;
    Pages p(kPageSave, {with, listed("s2")});
    auto ctx = page_context();
    menu_draw(p.s, ctx, {}, p.reg, 0);
    std::vector<zframe::DrawPicture> pictures;
    for (const auto& cmd : ctx.commands)
        if (auto* pic = std::get_if<zframe::DrawPicture>(&cmd); pic && pic->texture == 4242)
            pictures.push_back(*pic);
    // The texture number only marks the picture to look for. "s2" has no thumbnail, so exactly one
    // match proves the picture is drawn for its own card alone.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0].x, 452);
    // Row 0 is the new-save card, so "s1" starts at 106 and the picture 4 units below. Its height
    // of 54 leaves the same margin at the bottom of the 62-unit card.
    EXPECT_FLOAT_EQ(pictures[0].y, 40 + 66 + 4);
    EXPECT_FLOAT_EQ(pictures[0].w, 96);
    EXPECT_FLOAT_EQ(pictures[0].h, 54);
}

TEST(SaveCards, TheSaveTimeReadsAgainstNow) {
    Pages p(kPageSave, {listed("s1")});
    auto e = listed("s1");
    const auto now = std::chrono::file_clock::now();
    // The save time is a raw file_clock count, whose epoch depends on the standard library, while
    // the menu's clock counts 100 ns ticks from the file-time epoch. Both come from the same now,
    // so the difference is exactly five minutes.
    e.summary.modified = (now - std::chrono::minutes(5)).time_since_epoch().count();
    const auto sys = std::chrono::file_clock::to_sys(now).time_since_epoch();
    p.s.system_time_now =
        zcore::kFileTimeUnixEpoch + std::chrono::duration_cast<std::chrono::nanoseconds>(sys).count() / 100;
    EXPECT_EQ(save_relative_time(p.s, e), "5 min ago");
    e.summary.modified.reset();
    EXPECT_EQ(save_relative_time(p.s, e), "Date unavailable");
}

TEST(SaveCards, ItemIconsFollowTheProgramsItems) {
    host::SaveListState lists;
    host::SaveSummary sum;
    sum.player_fields = {{"items", std::to_string(1 | 2 | 64 | 4096 | (1 << 17))}};
    // Captures lists and sum by reference, so each call reflects the changes made just before it.
    auto pictures = [&] {
        std::vector<std::string> out;
        for (const auto& r : save_icon_records(lists, sum)) out.push_back(r.picture);
        return out;
    };
    EXPECT_EQ(pictures(),
              (std::vector<std::string>{"sb_key1", "inv_shotgun", "inv_sshotgun", "inv_lightng", "inv_axe"}));
    // A program that names its bits moves them.
    lists.items = {{"IT_SHOTGUN", 4}};
    // IT_SHOTGUN now means bit 4, which the items value lacks, so the shotgun goes even though bit
    // 1 is still set. Items the program does not name keep their usual bits.
    EXPECT_EQ(pictures(), (std::vector<std::string>{"sb_key1", "inv_sshotgun", "inv_lightng", "inv_axe"}));
    lists.items.clear();
    // Custom keys need the player's moditems field, whatever the program defines.
    lists.item_flags[1] = 1;
    lists.items = {{"IT_CKEY1", 1}};
    // items has bit 1 set and IT_CKEY1 is 1, yet no custom key appears until moditems carries that
    // bit. The item flag alone already changes the weapon pictures.
    EXPECT_EQ(pictures(), (std::vector<std::string>{"sb_key1", "gfx/uvw_shotgun.lmp", "gfx/uvw_sshotgun.lmp",
                                                    "gfx/uvw_lightng.lmp", "gfx/uvib_axe1.lmp"}));
    sum.player_fields["moditems"] = "1";
    sum.player_fields["ckeyskin1"] = "20";
    const auto records = save_icon_records(lists, sum);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1], (SaveIcon{"gfx/uvib_ckey1.lmp", "Custom key 1", false, 0}));
    // The strip keys of a program with items_zbj take their frame from the world type.
    lists = {};
    lists.item_flags[3] = 1;
    sum.player_fields = {{"items", std::to_string((1 << 17) | (1 << 18))},
                         {"worldtype", std::to_string(0x100 | 0x35)}};
    // Each key reads its own hex digit of worldtype, lowest first: 0x135 gives frame 5 to key 1
    // and frame 3 to key 2, and the 0x100 part affects neither.
    const auto keys = save_icon_records(lists, sum);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (SaveIcon{"sb_rkey1", "Key 1", true, 5}));
    EXPECT_EQ(keys[1], (SaveIcon{"sb_rkey2", "Key 2", true, 3}));
}

TEST(DeathMenuKeys, FourChoicesByNumberArrowsAndAcceptAndNoBack) {
    MenuState s;
    s.page = kPageDeath;
    zcore::CvarRegistry reg;
    struct Case {
        uint32_t from;
        int32_t key;
        std::string command;
        uint32_t to;
    };
    // Number keys choose directly and leave the cursor alone, while accept sends the cursor plus
    // one, so cursor 2 gives choice 3. Up and Down wrap among the four. Escape, the pad's B and
    // '5' do nothing, so the menu cannot be left without a choice.
    const Case cases[] = {
        {0, '1', "_death_choice 1\n", 0},
        {0, '4', "_death_choice 4\n", 0},
        {2, keys::ENTER, "_death_choice 3\n", 2},
        {3, keys::ABUTTON, "_death_choice 4\n", 3},
        {0, keys::UPARROW, "", 3},
        {3, keys::DPAD_DOWN, "", 0},
        {1, keys::ESCAPE, "", 1},
        {1, keys::BBUTTON, "", 1},
        {1, '5', "", 1},
    };
    for (const auto& c : cases) {
        // All cases share one state, so the cursor is set anew each time. The page is not, and a
        // case that left kPageDeath would carry over into the next ones.
        s.death_choice = c.from;
        const auto out = menu_key_dispatch(s, c.key, reg, true);
        EXPECT_EQ(commands(out), c.command) << c.key;
        EXPECT_EQ(s.death_choice, c.to) << c.key;
        EXPECT_EQ(s.page, kPageDeath) << "the choice's command leaves the page";
        if (!c.command.empty()) {
            EXPECT_EQ(sounds(out), std::vector<std::string>{std::string(kSoundEnter)});
        }
    }
    EXPECT_TRUE(menu_page_drawn(kPageDeath));
}

} // namespace
} // namespace zorva::menu
