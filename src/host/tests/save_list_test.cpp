/*
 * Tests what the menus make of save files: the summary read from a save's text, the lists for the
 * Save, Load and Autosaves pages, their thumbnails and scrolling, and the plan after a player's
 * death. Helpers write small saves with chosen ages into a temporary folder, since order and
 * duplicates are decided by file time. Lists are built through a rig whose thumbnail port and
 * cache live through the whole test, so a second build shows what is reused.
 */
#include "src/host/death_prompt.h"
#include "src/host/save_list.h"

#include "tests/support/program_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/save_rig.h"
#include "zserver/addon_block.h"
#include "zserver/save_game.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zorva::host;
using zsupport::HandSave;
using zsupport::TempDir;

// A save text with the three blocks a summary reads.
std::string hand_save(const std::vector<std::pair<std::string, std::string>>& player = {{"health", "100"}},
                      const std::vector<std::pair<std::string, std::string>>& world = {{"message", "Hall"}},
                      HandSave s = {}) {
    // The order matters, as a save's blocks carry no names: first the program's counters, then the
    // world, then the player. The HandSave is taken by value, so a caller can preset its version,
    // skill or comment and this function adds the blocks to its own copy.
    s.block(
        {{"killed_monsters", "3"}, {"total_monsters", "9"}, {"found_secrets", "1"}, {"total_secrets", "2"}});
    s.block(world);
    s.block(player);
    return s.text();
}

// Makes the parent folders as needed, so tests can name a file in a folder that does not exist
// yet.
void write(const fs::path& path, std::string_view bytes, int age_seconds = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Older files have earlier times; equal ages give equal times. The times count back from one moment
    // near now: the file clock's epoch is not the same on every system.
    static const auto base =
        std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now());
    // The stream above is a temporary that closes at the end of its statement. The time must be
    // set after that, or the late flush would overwrite it.
    fs::last_write_time(path, base - std::chrono::seconds(age_seconds));
}

// Builds a thumbnail file: a four-byte tag, width and height as 16-bit numbers with the low byte
// first, then filler for the pixels. 160 is stored as A0 00. The length must be at least 8, as the
// header is written by index.
std::string thumbnail(uint32_t width = 160, uint32_t height = 90, std::size_t length = kThumbnailBytes,
                      char fill = 'x') {
    std::string t(length, fill);
    t.replace(0, 4, "ZTHB");
    t[4] = static_cast<char>(width & 0xFF);
    t[5] = static_cast<char>(width >> 8);
    t[6] = static_cast<char>(height & 0xFF);
    t[7] = static_cast<char>(height >> 8);
    return t;
}

// Stands in for the renderer and records what it is given. Handles are positions counted from 1,
// so the first picture gets 1 and update looks at index 0; at() throws on a handle that was never
// given out. Only create lengthens the list, so its size is the number of textures made, and
// updates counts the rewrites.
class CountingThumbnails final : public ThumbnailPort {
public:
    std::optional<ThumbnailTexture> create(std::string_view rgba) override {
        pictures.emplace_back(rgba);
        return static_cast<ThumbnailTexture>(pictures.size());
    }
    bool update(ThumbnailTexture texture, std::string_view rgba) override {
        pictures.at(texture - 1) = std::string(rgba);
        ++updates;
        return true;
    }
    std::vector<std::string> pictures;
    int updates = 0;
};

std::vector<std::string> names(const std::vector<SaveListEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(SaveSummary, ReadsWhatTheCardsShow) {
    struct Case {
        std::string name;
        std::string text;
        std::function<void(const SaveSummary&)> check;
    };
    HandSave autosave;
    // The prefix marks an autosave. What follows is the trigger, shown with its underscores turned
    // into blanks: "Level entry".
    autosave.comment = "AUTOSAVE_Level_entry";
    HandSave bad_skill;
    bad_skill.skill = "hard";
    HandSave v6;
    v6.version = "6";
    v6.game = "KX1";
    const Case cases[] = {
        {"an autosave's trigger", hand_save({{"health", "100"}}, {{"message", "Hall"}}, autosave),
         [](const SaveSummary& s) { EXPECT_EQ(s.autosave_trigger, "Level entry"); }},
        {"a manual save has no trigger", hand_save(),
         [](const SaveSummary& s) {
             EXPECT_FALSE(s.autosave_trigger);
             EXPECT_EQ(s.title, "Hall");
             EXPECT_EQ(s.map, "start");
             EXPECT_DOUBLE_EQ(s.time, 12.5);
             EXPECT_EQ(s.skill, 2);
             EXPECT_EQ(s.killed_monsters, 3);
             EXPECT_EQ(s.total_secrets, 2);
             EXPECT_FALSE(s.customized);
             EXPECT_EQ(s.split_players, 1u);
         }},
        {"an unreadable skill is 1", hand_save({{"health", "1"}}, {{"message", "Hall"}}, bad_skill),
         [](const SaveSummary& s) { EXPECT_EQ(s.skill, 1); }},
        {"a huge health saturates", hand_save({{"health", "1e12"}, {"armorvalue", "-1e12"}, {"items", "-5"}}),
         [](const SaveSummary& s) {
             // Values beyond the range of int stop at its ends. The lowest is written as a
             // subtraction because 2147483648 does not fit an int literal. The item bits are
             // unsigned, so a negative number gives none.
             EXPECT_EQ(s.health, 2147483647);
             EXPECT_EQ(s.armor, -2147483647 - 1);
             EXPECT_EQ(s.items, 0u);
         }},
        {"no message: the map line, line breaks blanked", hand_save({{"health", "5"}}, {{"sounds", "1"}}),
         [](const SaveSummary& s) { EXPECT_EQ(s.title, "start"); }},
        {"the message's line breaks become blanks", hand_save({{"health", "5"}}, {{"message", "The\\nHall"}}),
         [](const SaveSummary& s) { EXPECT_EQ(s.title, "The Hall"); }},
        {"a version 6 save skips its game line", hand_save({{"health", "7"}}, {{"message", "Hall"}}, v6),
         [](const SaveSummary& s) {
             EXPECT_EQ(s.map, "start");
             EXPECT_EQ(s.health, 7);
         }},
        {"the players record gives the split players",
         zserver::addon_block_write({}, std::nullopt, "players 2 3 0 0 0\n", hand_save()),
         [](const SaveSummary& s) {
             // A players record marks the save as customized, while the vanilla block in the next
             // case does not.
             EXPECT_EQ(s.player_slots, 2u);
             EXPECT_EQ(s.split_players, 3u);
             EXPECT_TRUE(s.customized);
         }},
        {"a vanilla block is not customized",
         zserver::addon_block_write({}, std::nullopt, "vanilla\n", hand_save()),
         [](const SaveSummary& s) { EXPECT_FALSE(s.customized); }},
        {"later duplicates win in the field map", hand_save({{"health", "5"}, {"health", "9"}}),
         [](const SaveSummary& s) {
             // The two lookups differ on a repeated key: the health member holds the first value,
             // 5, and the field map the last, 9.
             EXPECT_EQ(s.health, 5);
             EXPECT_EQ(save_info_get(s, "health"), 9u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = save_summary_read(c.text, 42);
        ASSERT_TRUE(s);
        // The time is not read from the text; it is the 42 handed in, passed through.
        EXPECT_EQ(s->modified, 42);
        c.check(*s);
    }
}

TEST(SaveSummary, RefusesWhatIsNoSave) {
    HandSave v7;
    v7.version = "7";
    HandSave few_styles;
    few_styles.styles.resize(10);
    // The last two cases each damage this valid text in one place. Cutting it at the last brace
    // leaves the player block open, and a bad add-on header is put in front of it.
    const std::string full = hand_save();
    // Each block is well formed here; what is lacking is the third, so there is no player to read.
    const std::string two_blocks = [] {
        HandSave s;
        s.block({{"a", "1"}});
        s.block({{"b", "2"}});
        return s.text();
    }();
    const std::pair<std::string, std::string> cases[] = {
        {"empty", ""},
        {"version only", "5\n"},
        {"another version", hand_save({{"health", "1"}}, {{"message", "x"}}, v7)},
        {"too few styles", few_styles.text()},
        {"two blocks", two_blocks},
        {"an unterminated block", full.substr(0, full.rfind('}'))},
        {"a malformed add-on block", "VEMADDONS 1 x\n" + full},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(save_summary_read(text, std::nullopt)) << name;
}

TEST(SaveSummary, ItemBitsByTheProgramsNames) {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    b.global_float("IT_SHOTGUN", 1);
    b.global_float("IT2_GRAPPLE", 64);
    b.global_float("IT_NEGATIVE", -4);
    b.global_float("OTHER", 8);
    auto progs = zvm::progs_load(b.build(), false);
    ASSERT_TRUE(progs);
    // Collects the globals whose names start with IT_ or IT2_. A negative value cannot be a bit
    // mask and is stored as 0, and OTHER is left out.
    const ItemNameMap items = item_names_from_program(*progs);
    EXPECT_EQ(items.at("IT_SHOTGUN"), 1u);
    EXPECT_EQ(items.at("IT2_GRAPPLE"), 64u);
    EXPECT_EQ(items.at("IT_NEGATIVE"), 0u);
    EXPECT_FALSE(items.contains("OTHER"));

    // 65 is 64 + 1, so items has the bits 1 and 64 set and the bit 2 clear. The checks below rest
    // on that.
    auto s = save_summary_read(hand_save({{"health", "1"}, {"items", "65"}, {"items2", "64"}}), std::nullopt);
    ASSERT_TRUE(s);
    // The last argument is the classic bit, used only when the program does not name the item. 65
    // & 2 is 0, so this passes only if the program's own value 1 is taken.
    EXPECT_TRUE(item_bit_test(*s, items, "items", "IT_SHOTGUN", 2)); // the program's bit 1
    EXPECT_TRUE(item_bit_test(*s, items, "items2", "IT2_GRAPPLE", 1));
    EXPECT_TRUE(item_bit_test(*s, {}, "items", "IT_SHOTGUN", 64));    // no names: the classic bit
    EXPECT_FALSE(item_bit_test(*s, items, "items", "IT_UNKNOWN", 2)); // unnamed: the classic bit
    // A field that the save does not hold counts as having no bits set, even for a known item.
    EXPECT_FALSE(item_bit_test(*s, items, "missing", "IT_SHOTGUN", 1));
}

// The tag and both dimensions must match exactly. Length is a minimum: ten bytes too many pass,
// one too few does not.
TEST(SaveThumbnail, OnlyTheExactFormPasses) {
    const std::pair<std::string, bool> cases[] = {
        {thumbnail(), true},
        {thumbnail(160, 90, kThumbnailBytes + 10), true},
        {thumbnail(160, 90, kThumbnailBytes - 1), false},
        {thumbnail(161, 90), false},
        {thumbnail(160, 91), false},
        {"ZTHX" + thumbnail().substr(4), false},
    };
    for (const auto& [bytes, ok] : cases) {
        auto pixels = thumbnail_pixels(bytes);
        EXPECT_EQ(pixels.has_value(), ok) << bytes.size();
        if (pixels) {
            // Extra bytes at the end of the file are not handed on, so the result has one fixed
            // size.
            EXPECT_EQ(pixels->size(), kThumbnailPixelBytes);
        }
    }
}

// The folder is built from the temporary directory, so t must stay declared before it. Port and
// cache outlast each build, which lets a test build twice and see what the cache saved.
struct ListRig {
    TempDir t;
    fs::path folder = t / "user/kx1";
    CountingThumbnails port;
    ThumbnailCache cache;
    SaveListBuilt build(SaveListPage page, std::vector<std::pair<fs::path, SaveOrigin>> others = {}) {
        SaveListInputs in;
        in.folder = folder;
        in.other_dirs = std::move(others);
        in.game = "kx1";
        in.page = page;
        in.thumbnails = &port;
        return save_list_entries_build(in, cache);
    }
};

TEST(SaveLists, OrderDuplicatesAndAutosavesByPage) {
    ListRig r;
    const std::string save = hand_save();
    // These three files are one save, because names are compared without regard to case or to .sav
    // against .zsa. The newest supplies the entry, so it sorts by the age of 10.
    write(r.folder / "s1.sav", save, 30);
    write(r.folder / "s1.zsa", save, 10); // the newest of the three spellings
    write(r.folder / "S1.sav", save, 20);
    write(r.folder / "b.sav", save, 40);
    write(r.folder / "a.sav", save, 40); // equal times: byte order
    write(r.folder / "autosave0.sav", save, 5);
    write(r.folder / "autosave12.zsa", save, 50);
    // Only a number after the word makes an autosave. This name and autosaveX are listed as
    // ordinary saves.
    write(r.folder / "autosave.sav", save, 60);
    write(r.folder / "autosaveX.sav", save, 70);
    // This and the next two would lead the list by age, but none is shown: the first has no
    // readable save text, and the others lack the exact lower-case extension wanted in the own
    // folder.
    write(r.folder / "broken.sav", "5\nnot a save\n", 1);
    write(r.folder / "notes.txt", save, 1);
    write(r.folder / "upper.SAV", save, 1);

    auto save_page = r.build(SaveListPage::save);
    EXPECT_EQ(names(save_page.entries), (std::vector<std::string>{"s1", "a", "b", "autosave", "autosaveX"}));

    // The newest save is the Load Game page's fixed first card, even an autosave, and is not repeated.
    auto load = r.build(SaveListPage::load);
    ASSERT_TRUE(load.latest);
    EXPECT_EQ(load.latest->name, "autosave0");
    EXPECT_EQ(names(load.entries), (std::vector<std::string>{"s1", "a", "b", "autosave", "autosaveX"}));

    auto autos = r.build(SaveListPage::autosaves);
    // Autosaves are sorted by time as well, ages 5 and 50 here. That autosave0 comes first is not
    // due to its number.
    EXPECT_EQ(names(autos.entries), (std::vector<std::string>{"autosave0", "autosave12"}));
}

TEST(SaveLists, OtherEnginesSavesOnTheLoadPageOnly) {
    ListRig r;
    write(r.folder / "own.sav", hand_save(), 10);
    write(r.folder / "autosave3.sav", hand_save(), 11);
    const fs::path base = r.t / "base/kx1", tess = r.t / "home/.tessavel/kx1";
    write(base / "theirs.sav", hand_save(), 20);
    write(base / "OWN.sav", hand_save(), 1);       // hidden by the own save of that name
    write(base / "autosave3.sav", hand_save(), 1); // hidden by the own autosave3, though not listed
    write(base / "never.zsa", hand_save(), 1);     // other engines' zsa files are not theirs
    // Unlike the own folder, another engine's folder may use an upper-case extension. This file is
    // newer than theirs.sav and still loses, since folder order goes before age.
    write(tess / "Theirs.SAV", hand_save(), 1);    // the first folder's file of that name wins
    HandSave v6;
    v6.version = "6";
    v6.game = "KX1";
    write(tess / "v6.sav", hand_save({{"health", "1"}}, {{"message", "x"}}, v6), 30);
    // A version 6 save names its game. KX1 matches the list's kx1 despite the case and is shown; a
    // save for another game is left out.
    v6.game = "other";
    write(tess / "v6other.sav", hand_save({{"health", "1"}}, {{"message", "x"}}, v6), 30);
    const std::vector<std::pair<fs::path, SaveOrigin>> others = {{base, SaveOrigin::game_folder},
                                                                 {tess, SaveOrigin::tessavel}};

    // The newest own save is the first card; the others follow the own ones, newest first.
    auto load = r.build(SaveListPage::load, others);
    // theirs.sav and v6.sav are older than own.sav, but the newer OWN.sav in the other folder does
    // not become the first card either.
    ASSERT_TRUE(load.latest);
    EXPECT_EQ(load.latest->name, "own");
    ASSERT_EQ(names(load.entries), (std::vector<std::string>{"theirs", "v6"}));
    EXPECT_EQ(load.entries[0].origin, SaveOrigin::game_folder);
    EXPECT_EQ(load.entries[1].origin, SaveOrigin::tessavel);
    // The one entry is the own autosave3; the other folders add nothing to this page or to the
    // save page.
    EXPECT_TRUE(r.build(SaveListPage::autosaves, others).entries.size() == 1);
    EXPECT_EQ(names(r.build(SaveListPage::save, others).entries), (std::vector<std::string>{"own"}));
}

TEST(SaveLists, ThumbnailsAreMadeOnceAndRewrittenInPlace) {
    ListRig r;
    write(r.folder / "s1.sav", hand_save(), 10);
    write(r.folder / "s1.thumb", thumbnail(), 10);
    write(r.folder / "s2.sav", hand_save(), 20);
    // A picture of the wrong width, or one byte short as for s3, costs the save only its picture.
    // The entry itself is still listed.
    write(r.folder / "s2.thumb", thumbnail(161), 20);
    write(r.folder / "s3.sav", hand_save(), 30);
    write(r.folder / "s3.thumb", thumbnail(160, 90, kThumbnailBytes - 1), 30);

    auto first = r.build(SaveListPage::save);
    ASSERT_EQ(first.entries.size(), 3u);
    EXPECT_EQ(first.entries[0].thumbnail, 1u);
    EXPECT_FALSE(first.entries[1].thumbnail);
    EXPECT_FALSE(first.entries[2].thumbnail);
    r.build(SaveListPage::save); // unchanged files: nothing read or uploaded again
    EXPECT_EQ(r.port.pictures.size(), 1u);
    EXPECT_EQ(r.port.updates, 0);

    // The new picture has the same length as the old one, so the change has to be noticed by
    // something other than size; here the file is also five seconds newer.
    write(r.folder / "s1.thumb", thumbnail(160, 90, kThumbnailBytes, 'y'), 5);
    auto again = r.build(SaveListPage::save);
    // The handle stays 1 and no second texture is made: the changed pixels go into the existing
    // one.
    EXPECT_EQ(again.entries[0].thumbnail, 1u);
    EXPECT_EQ(r.port.pictures.size(), 1u);
    EXPECT_EQ(r.port.updates, 1);
    EXPECT_EQ(r.port.pictures[0][0], 'y');
}

TEST(SaveLists, CursorAndScrollStayOnThePage) {
    struct Case {
        SaveListPage page;
        std::size_t count;
        SaveListView in, out;
    };
    // Rows are 66 apart and a card is 62 high. For cursor 19 the card ends at 19 * 66 + 62 = 1316,
    // and a view of 298 gives a scroll of 1018. On the load page the fixed first card takes room:
    // the fourth scrolling row ends at 260, and a scroll of 34 leaves a view of 226.
    const Case cases[] = {
        {SaveListPage::autosaves, 0, {5, 100}, {0, 0}}, // an empty Autosaves page has one row
        {SaveListPage::save, 3, {5, 0}, {3, 0}},        // four rows: New save and three saves
        {SaveListPage::load, 3, {9, 0}, {4, 34}},       // five rows, the first fixed; the last one shown
        {SaveListPage::save, 20, {19, 0}, {19, 19 * 66 + 62 - 298}}, // scrolled to show the card's bottom
        {SaveListPage::save, 20, {0, 500}, {0, 0}},                  // and back to its top
        {SaveListPage::load, 20, {0, 500}, {0, 500}}, // the fixed card does not scroll the list
        {SaveListPage::save, 20, {2, -10}, {2, 0}},
    };
    for (const Case& c : cases) {
        const auto v = save_list_clamp(c.page, c.count, c.in);
        EXPECT_EQ(v.cursor, c.out.cursor) << static_cast<int>(c.page) << " " << c.count;
        EXPECT_FLOAT_EQ(v.scroll, c.out.scroll) << static_cast<int>(c.page) << " " << c.count;
    }
}

TEST(SaveLists, PersonalBestSettings) {
    // Setting and category are numbered differently: 1 gives 2, and 2 gives 1. 1.5 gives the same
    // as 2, so halves round up. Values outside 0 to 3 fall back to category 0.
    const std::pair<double, uint8_t> categories[] = {{0, 0}, {1, 2},  {1.5, 1}, {2, 1},
                                                     {3, 3}, {-1, 0}, {9, 0}};
    for (const auto& [v, c] : categories) EXPECT_EQ(pb_category(v), c) << v;
    EXPECT_EQ(pb_colour(1)[2], 0.1f);
    // A number past either end still gives a colour: grey above, white below.
    EXPECT_EQ(pb_colour(99), (std::array<float, 4>{0.65f, 0.65f, 0.65f, 1}));
    EXPECT_EQ(pb_colour(-3), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(DeathPrompt, TheNewestSaveOfALivingPlayer) {
    TempDir t;
    const fs::path folder = t / "kx1";
    // The newest file by far, but its player is dead. Loading it would bring the prompt straight
    // back, so it is passed over, and with nothing else in the folder the plan holds just a
    // message.
    write(folder / "quick.sav", hand_save({{"health", "0"}}), 1);
    EXPECT_FALSE(death_newest_save(folder));
    const DeathPlan none = death_prompt_plan(1, folder);
    EXPECT_EQ(none.message, kDeathNoSaveMessage);
    EXPECT_FALSE(none.page);
    EXPECT_TRUE(none.command.empty());

    write(folder / "a.sav", hand_save(), 10);
    // On equal times b wins over a, the reverse of the list pages, where a comes first.
    write(folder / "b.zsa", hand_save(), 10); // equal times: the greater stem
#ifndef _WIN32                                // names Windows cannot hold
    // These are the newest files, so they would win if they were not skipped. The name goes
    // between quotes into a console command, where a quote, semicolon or backslash could end or
    // change it.
    write(folder / "a;b.sav", hand_save(), 0);
    write(folder / "a\"b.sav", hand_save(), 0);
    write(folder / "c\\d.sav", hand_save(), 0);
#endif
    write(folder / "old.sav", hand_save(), 50);
    const DeathPlan plan = death_prompt_plan(1, folder);
    // The newline ends the command, and the name is the stem without its extension.
    EXPECT_EQ(plan.command, "load \"b\"\n");
    EXPECT_EQ(plan.page, 53u);
    EXPECT_TRUE(plan.message.empty());
}

TEST(DeathPrompt, TheChoicesAndTheirArgument) {
    TempDir t;
    // The folder is empty, which matters only to choice 1. The other choices do not look for a
    // save.
    const DeathPlan select = death_prompt_plan(2, t.path());
    EXPECT_EQ(select.page, 56u);
    EXPECT_TRUE(select.load_page);
    EXPECT_EQ(death_prompt_plan(3, t.path()).command, "restart\n");
    const DeathPlan main = death_prompt_plan(4, t.path());
    EXPECT_EQ(main.command, "disconnect\n");
    EXPECT_EQ(main.page, 54u);
    // Numbers outside 1 to 4 plan neither a page nor a command.
    for (uint32_t other : {0u, 5u, 4294967295u}) {
        const DeathPlan p = death_prompt_plan(other, t.path());
        EXPECT_FALSE(p.page);
        EXPECT_TRUE(p.command.empty());
    }
    // One leading plus is allowed; blanks, a minus or trailing letters are not. 4294967296 is one
    // more than 32 bits hold and is refused. Bad text gives 0, which the plan above treats as
    // doing nothing, so a mistyped argument has no effect.
    const std::pair<std::string, uint32_t> args[] = {{"1", 1},          {"+1", 1}, {"x", 0},  {"", 0},
                                                     {"+", 0},          {"-1", 0}, {"2x", 0}, {" 2", 0},
                                                     {"4294967296", 0}, {"4", 4}};
    for (const auto& [text, choice] : args) EXPECT_EQ(death_choice_arg(text), choice) << text;
}

} // namespace
