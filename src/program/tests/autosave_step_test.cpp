/*
 * Checks when an autosave is due, what is written into it, and what the per-frame step does with
 * the answer. The trigger tests compare a remembered snapshot of the game with a new one, and the
 * trigger updates that memory itself, so the calls on one memory form a sequence. The step tests
 * run a playing host and look at its save folder, console and menu. The first step on a host
 * serves as the level entry, so changes a test wants noticed must come after it.
 */
#include "src/program/autosave_step.h"
#include "src/program/host.h"
#include "src/program/tests/split_rig.h"

#include "src/host/saves.h"
#include "tests/support/zserver/server_probe.h"
#include "zvm/progs.h"
#include "zvm/vm.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// An interval of 0 leaves the timer off, so the default tests the other triggers alone.
AutosaveSwitches all_on(float interval = 0) {
    return AutosaveSwitches{true, true, true, true, true, interval};
}

TEST(AutosaveTriggers, TheFirstApplyingLabelWins) {
    struct Case {
        const char* what;
        AutosaveWatch before, after;
        std::optional<std::string_view> label;
    };
    // In order: 3 secrets with none found, 10 monsters with none killed, time 5, no keys.
    const AutosaveWatch base{3, 0, 10, 0, 5, 0};
    auto with = [&](auto f) {
        AutosaveWatch w = base;
        // One second after the base, so the clock never seems to run back, which would count as a
        // new level.
        w.time = 6;
        f(w);
        return w;
    };
    // Finding a secret outranks a key in the same frame, and it outranks completing the set. Key
    // bits above the low 32 count too. A level without monsters must not report them all killed,
    // even when the kill count rises.
    const Case cases[] = {
        {"secret and key", base, with([](auto& w) { w.found_secrets = 1, w.keys = 1; }), "Secret found"},
        {"key bit", base, with([](auto& w) { w.keys = 2; }), "Key picked up"},
        {"key counter", base, with([](auto& w) { w.keys = uint64_t{1} << 40; }), "Key picked up"},
        {"last monster", with([](auto& w) { w.killed_monsters = 9; }),
         with([](auto& w) { w.killed_monsters = 10; }), "All enemies killed"},
        {"no monsters at all", with([](auto& w) { w.total_monsters = 0; }),
         with([](auto& w) { w.total_monsters = 0, w.killed_monsters = 1; }), std::nullopt},
        {"all secrets", with([](auto& w) { w.found_secrets = 2; }),
         with([](auto& w) { w.found_secrets = 3; }), "Secret found"},
        {"nothing", base, with([](auto&) {}), std::nullopt},
    };
    for (const auto& c : cases) {
        AutosaveMemory m;
        // A fresh memory would take its first snapshot for a level entry, so it is seeded with the
        // state before the change.
        m.watch = c.before;
        m.last_trigger = c.before.time;
        EXPECT_EQ(autosave_trigger(m, c.after, all_on(), false), c.label) << c.what;
    }
    AutosaveMemory m;
    m.watch = with([](auto& w) { w.found_secrets = 2; });
    AutosaveSwitches no_secret = all_on();
    // The same step from 2 to 3 secrets was "Secret found" in the table. With that switch off it
    // falls through to the next label that applies.
    no_secret.secret = false;
    EXPECT_EQ(autosave_trigger(m, with([](auto& w) { w.found_secrets = 3; }), no_secret, false),
              std::optional<std::string_view>("All secrets found"));
}

TEST(AutosaveTriggers, LevelEntryAndTheTimer) {
    AutosaveMemory m;
    const AutosaveWatch w{0, 0, 0, 0, 1, 0};
    // Entered by loading a save: no entry autosave, but the timer starts.
    EXPECT_EQ(autosave_trigger(m, w, all_on(2), true), std::nullopt);
    AutosaveWatch later = w;
    // The interval is in minutes and counts from the entry at time 1: 120.5 is half a second short
    // of two minutes, and 121 is exactly on time. At 200 only 79 seconds have passed since that
    // autosave.
    later.time = 120.5;
    EXPECT_EQ(autosave_trigger(m, later, all_on(2), false), std::nullopt);
    later.time = 121;
    EXPECT_EQ(autosave_trigger(m, later, all_on(2), false), std::optional<std::string_view>("Timer"));
    later.time = 200;
    EXPECT_EQ(autosave_trigger(m, later, all_on(2), false), std::nullopt);
    // The server time going back is a new level.
    later.time = 3;
    EXPECT_EQ(autosave_trigger(m, later, all_on(2), false), std::optional<std::string_view>("Level entry"));
}

TEST(AutosaveText, TheCommentLineBecomesTheTag) {
    // The second line of a save is its comment. It is replaced whole, with spaces turned into
    // underscores, whether or not a newline ends it. Text of a single line has no comment and
    // comes back unchanged.
    EXPECT_EQ(autosave_text_tagged("5\nplayer comment\n2.0\n", "Secret found"),
              "5\nAUTOSAVE_Secret_found\n2.0\n");
    EXPECT_EQ(autosave_text_tagged("5\nlast", "Key picked up"), "5\nAUTOSAVE_Key_picked_up");
    EXPECT_EQ(autosave_text_tagged("nothing", "Timer"), "nothing");
}

TEST(AutosaveTriggers, KeepIsHeldToTen) {
    zcore::CvarRegistry cvars;
    host::autosave_register_cvars(cvars);
    // 25 is cut to 10. Switching autosaves off gives 0 whatever number was asked for.
    zcore::cvar_set(cvars, "sv_autosave_keep", "25");
    EXPECT_EQ(host::autosave_keep(cvars), 10);
    zcore::cvar_set(cvars, "sv_autosave", "0");
    EXPECT_EQ(host::autosave_keep(cvars), 0);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// ASSERT_NE leaves only this function, which has to return void for that.
void set_global(Host& host, std::string_view name, float value) {
    zvm::Vm& vm = zsupport::probe_vm(*host.server);
    const zvm::ProgsDef* def = zvm::progs_find_global(vm.progs, name);
    ASSERT_NE(def, nullptr) << name;
    zvm::vm_set_gfloat(vm, def->offset, value);
}

std::vector<std::string> autosaves(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    // With the error code, a folder that does not exist yet gives an empty list instead of an
    // exception. The names are sorted because directory order is not fixed.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with("autosave")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AutosaveStep, ASecretAndAKeyInOneFrameWriteOneTaggedAutosave) {
    testing::PlayHost p(1);
    p.set("sv_autosave_secret", "1");
    p.set("sv_autosave_key", "1");
    p.set("sv_autosave_entry", "0");
    auto& cs = p.host->client.state;
    // Health, which must be above zero here because the same step treats zero as a death.
    cs.stats[0] = 100;
    death_prompt_autosave_step(*p.host);
    const auto folder = p.folder.user_game();
    EXPECT_TRUE(autosaves(folder).empty()); // entering the level, with its switch off
    // Set in the server's own program state, which is where the step looks for it. The call before
    // has already recorded zero secrets, so this shows up as a change.
    set_global(*p.host, "found_secrets", 1);
    death_prompt_autosave_step(*p.host);
    const auto files = autosaves(folder);
    ASSERT_EQ(files, (std::vector<std::string>{"autosave0.sav"}));
    const std::string text = read_file(folder / "autosave0.sav");
    EXPECT_NE(text.find("\nAUTOSAVE_Secret_found\n"), std::string::npos) << text;
    EXPECT_NE(p.text().find("Autosaved."), std::string::npos);
    EXPECT_EQ(p.host->thumbnail_request, std::optional<std::filesystem::path>(folder / "autosave0.thumb"));
    // Nothing new the next frame.
    death_prompt_autosave_step(*p.host);
    EXPECT_EQ(autosaves(folder).size(), 1u);
}

// The slots counted are those played on this machine: a co-op host alone at a server with room for four
// autosaves the standard kind; a second player at the same machine stops autosaves.
TEST(AutosaveStep, ACoopHostAutosavesUnlessTwoPlayHere) {
    struct Case {
        const char* what;
        const char* splitscreen;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"one player at the machine", "1", {"autosave0.sav"}},
        {"two players at the machine", "2", {}},
    };
    for (const auto& c : cases) {
        testing::PlayHost p(4);
        p.set("coop", "1");
        p.set("cl_splitscreen", c.splitscreen);
        // The second player has to exist before the step runs. The list leaves out the first
        // player, hence the 1 added in the check.
        split_players_sync(*p.host);
        ASSERT_EQ(p.host->split_players.size() + 1, std::string_view(c.splitscreen) == "2" ? 2u : 1u);
        p.host->client.state.stats[0] = 100;
        death_prompt_autosave_step(*p.host);
        EXPECT_EQ(autosaves(p.folder.user_game()), c.files) << c.what;
    }
}

TEST(AutosaveStep, DeathOpensTheDeathMenuOnceAndNotInCoop) {
    testing::PlayHost p(1);
    auto& cs = p.host->client.state;
    cs.stats[0] = 0;
    // Held buttons and an open console must both give way to the menu, or a key held at the moment
    // of death would carry on behind it.
    p.host->pending_buttons = {1, 0, 1, 0};
    p.host->console.open = true;
    death_prompt_autosave_step(*p.host);
    EXPECT_EQ(p.host->menu_page, 61u);
    EXPECT_FALSE(p.host->console.open);
    EXPECT_EQ(p.host->pending_buttons[0], 0);
    p.host->menu_page = 53;
    death_prompt_autosave_step(*p.host);
    EXPECT_EQ(p.host->menu_page, 53u); // once per death
    // Coming back to life arms the prompt again. Without this the co-op check below would pass
    // merely because the death had already been handled.
    cs.stats[0] = 50;
    death_prompt_autosave_step(*p.host);
    cs.stats[0] = 0;
    p.set("coop", "1");
    death_prompt_autosave_step(*p.host);
    EXPECT_EQ(p.host->menu_page, 53u);
}

} // namespace
} // namespace zorva::program
