/*
 * Runs whole HUD frames and checks what they write back to the cvars and leave in the state and
 * frame structures. A test sets cvars or host values, calls frame_once, and then reads the layout
 * text, the preset number or the computed values. State lasts from one frame to the next, which is
 * what the tests of preset changes and cached best times depend on. The last test drives the
 * change cache directly, without a frame.
 */
#include "src/hud/update.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::hud {
namespace {

// A complete set of inputs for hud_update. The host points at the cvars and client inside the same
// object, so a HudRun must stay where it was built.
struct HudRun {
    zcore::CvarRegistry cvars;
    HudState state;
    HudHost host;
    HudFrame frame;
    zui::DrawContext ctx;
    zclient::ClientState client = zclient::client_state_new();
    HudRun() {
        // The cvars have to be registered before the first frame. An empty hud_layout stands for a
        // first start, from which the layout is derived.
        static constexpr std::pair<const char*, const char*> kCvars[] = {
            {"hud_layout", ""},       {"hud_preset", "0"},      {"hud_preset_name", ""},
            {"scr_hudstyle", "1"},    {"hud_health", "1"},      {"hud_health_pos", "0"},
            {"hud_armor", "1"},       {"hud_armor_pos", "0"},   {"hud_ammo", "1"},
            {"hud_ammo_pos", "2"},    {"hud_ammolist", "1"},    {"hud_ammolist_pos", "2"},
            {"hud_weapons", "1"},     {"hud_weapons_pos", "2"}, {"hud_items", "1"},
            {"hud_items_pos", "2"},   {"hud_face", "1"},        {"scr_showfps", "0"},
            {"scr_metrics_pos", "5"}, {"hud_clock", "0"},       {"hud_clock_pos", "5"},
            {"hud_timer", "0"},       {"hud_pb", "1"},          {"hud_timer_pos", "5"},
            {"hud_kills", "0"},       {"hud_secrets", "0"},     {"hud_stats_pos", "5"},
            {"scr_textscale", "1"},   {"scr_textbg", "0"},      {"scr_centerpos", "0"},
            {"con_notifypos", "0"},   {"hud_pb_100", "0"},      {"hud_pb_color", "2"},
            {"deathmatch", "0"}};
        for (const auto& [name, value] : kCvars) zcore::cvar_register(cvars, name, value, 0);
        host.cvars = &cvars;
        host.client = &client;
        ctx.width = 640;
        ctx.height = 360;
    }
    // Setting a cvar has no effect on the layout in the state until the next frame_once.
    void set(std::string_view name, std::string_view value) { zcore::cvar_set(cvars, name, value); }
    std::string text(std::string_view name) { return zcore::cvar_get(cvars, name)->text; }
    void frame_once() { hud_update(frame, state, host, ctx); }
};

TEST(HudUpdate, AFirstStartDerivesTheStackedDefault) {
    HudRun r;
    r.frame_once();
    EXPECT_EQ(r.text("hud_preset"), "0");
    // The expected text is worked out after the frame because it needs the measurements which that
    // frame stored.
    EXPECT_EQ(r.text("hud_layout"),
              hud_layout_stack_write(hud_layout_default_builtin(), r.ctx, r.frame.measure_info));
    // The blank at the end shows that the first element carries no offset.
    EXPECT_EQ(r.text("hud_layout").substr(0, 10), "health@bl ");
    EXPECT_EQ(r.state.layout.size(), 9u);
    EXPECT_EQ(r.state.rects.size(), 9u);
}

TEST(HudUpdate, OlderSwitchesPickThePresetNumber) {
    struct Case {
        std::vector<std::pair<std::string_view, std::string_view>> set;
        std::string_view preset;
        std::string_view holds;
    };
    // Defaults pick a built-in number, and an extra element turns the layout into user layout 2.
    // Values out of range still give a usable result: clock style 7 becomes a4, place 9 ends at mr
    // and place -3 at bl.
    const Case cases[] = {
        {{{"scr_hudstyle", "0"}}, "1", "statusbar@bc"},
        {{{"scr_hudstyle", "0"}, {"scr_showfps", "1"}}, "2", "fps@tr"},
        {{{"hud_clock", "7"}}, "2", "clock@tr,a4"},
        {{{"hud_clock", "1"}, {"hud_clock_pos", "9"}}, "2", "clock@mr"},
        {{{"hud_clock", "1"}, {"hud_clock_pos", "-3"}}, "2", "clock@bl"},
        {{{"hud_timer", "2"}}, "2", "pb@tr,y"},
    };
    for (const Case& c : cases) {
        HudRun r;
        for (const auto& [n, v] : c.set) r.set(n, v);
        r.frame_once();
        EXPECT_EQ(r.text("hud_preset"), c.preset) << c.holds;
        EXPECT_NE(r.text("hud_layout").find(c.holds), std::string::npos) << r.text("hud_layout");
    }
    // hud_pb alone adds nothing while hud_timer is 0; the hud_timer 2 case above is what brings
    // the pb element in.
    HudRun r;
    r.set("hud_pb", "1");
    r.frame_once();
    EXPECT_EQ(r.text("hud_layout").find("pb@"), std::string::npos);
}

TEST(HudUpdate, TheClassicWordBecomesItsTextNextFrame) {
    HudRun r;
    r.set("hud_layout", "classic");
    r.set("hud_preset", "1");
    r.frame_once();
    const std::string t = r.text("hud_layout");
    EXPECT_EQ(t.substr(0, 13), "statusbar@bc ");
    EXPECT_NE(t.find("captions@bc,y-88"), std::string::npos) << t; // above the 48-unit bar and its gap
    EXPECT_EQ(r.text("hud_preset"), "1");
    // The parsed layout in the state already follows the expanded text within the same frame.
    EXPECT_EQ(r.state.layout.front().kind, HUD_STATUSBAR);
}

TEST(HudUpdate, PresetRulesWaitForPendingCommandText) {
    HudRun r;
    r.set("hud_layout", "health@bl");
    r.frame_once();
    // While command text is pending, a frame neither applies the new number nor remembers it as
    // seen. If it remembered it, the frame after would find no change and the layout would stay as
    // it was.
    r.host.commands_pending = true;
    r.set("hud_preset", "1");
    r.frame_once();
    EXPECT_EQ(r.text("hud_layout"), "health@bl");
    r.host.commands_pending = false;
    r.frame_once();
    EXPECT_EQ(r.text("hud_layout").substr(0, 9), "statusbar");
    EXPECT_EQ(r.text("hud_preset_name"), "");
}

TEST(HudUpdate, ACustomLayoutWithAnOldPresetNumberBecomesAUserLayout) {
    HudRun r;
    r.set("hud_layout", "health@bl fps@tr");
    r.frame_once();
    EXPECT_EQ(r.text("hud_preset"), "2");
    // The two elements given, plus the centre, notify and caption areas that are added when the
    // text leaves them out.
    EXPECT_EQ(r.state.layout.size(), 5u);
}

TEST(HudUpdate, TheEditorWritesClampedOffsetsBack) {
    HudRun r;
    r.set("hud_layout", "health@bl,x-500");
    r.host.editor.open = true;
    r.frame_once();
    // At offset 0 a left-anchored element starts 8 units in from the edge, so x -500 is held to
    // -8, which puts the rectangle at 0.
    EXPECT_EQ(r.state.rects[0].x, 0);
    EXPECT_EQ(r.text("hud_layout").substr(0, 15), "health@bl,x-8 c");
}

TEST(HudUpdate, MessageAreasAndFrameValues) {
    HudRun r;
    // Neither number comes through as written: the results below are a text scale of 3 and palette
    // entry 6.
    r.set("hud_layout", "notify@br,t9,z20 health@bl");
    // A value that no text gives, but a bad number can leave behind.
    r.cvars.cvars[*zcore::cvar_find(r.cvars, "hud_pb_color")].value = std::nanf("");
    // Three whole days are added to 13:07:09, so the clock has to drop them before it works out
    // the hour.
    r.host.clock.system_seconds = 86400 * 3 + 13 * 3600 + 7 * 60 + 9;
    r.frame_once();
    EXPECT_EQ(r.state.notify.column, 2u);
    EXPECT_TRUE(r.state.notify.bottom);
    EXPECT_EQ(r.state.notify.text_scale, 3);
    EXPECT_EQ(r.state.notify.colour, kHudPalette[6]);
    EXPECT_EQ(r.state.centre.rect.w, 240);
    // NaN cannot be turned into an index, so it has to be caught first. The result is entry 2, the
    // number hud_pb_color was registered with.
    EXPECT_EQ(r.frame.pb_color, kHudPalette[2]);
    // Without a local time the clock reads UTC.
    EXPECT_EQ(r.frame.clock_hour, 13);
    EXPECT_EQ(r.frame.clock_minute, 7);
    EXPECT_EQ(r.frame.clock_second, 9);
    // Once a local time is given it wins over the system seconds, and midnight, hour 0, counts as
    // a real value.
    r.host.clock.local = HudTimeOfDay{0, 5, 0};
    r.frame_once();
    EXPECT_EQ(r.frame.clock_hour, 0);
    EXPECT_EQ(r.frame.fps_text, "n/a");
    // One and a half times 1048576 bytes, which rounds up to 2 MB.
    r.host.perf.ram_bytes = 1048576 + 524288;
    r.host.perf.fps = 62.5;
    r.frame_once();
    EXPECT_EQ(r.frame.ram_text, "2 MB");
    EXPECT_EQ(r.frame.fps_text, "62.5");
    // A measured rate or load prints in the shortest form of the value as measured, not of its widening.
    r.host.perf.fps = 29.999998f;
    // Widened to double, 12.3f is about 12.30000019, and those extra digits would show in the
    // text.
    r.host.perf.cpu_percent = 12.3f;
    r.frame_once();
    EXPECT_EQ(r.frame.fps_text, "29.999998");
    EXPECT_EQ(r.frame.cpu_text, "12.3%");
}

TEST(HudUpdate, PersonalBestFromTheStatistics) {
    // Counts its reads and checks the names it is asked for. It is declared before the HudRun, so
    // it outlives the pointer the host keeps to it.
    struct Stats final : HudStatsSource {
        int reads = 0;
        std::optional<HudBestTimes> best_times(std::string_view game, std::string_view map) override {
            ++reads;
            EXPECT_EQ(game, "kx1");
            EXPECT_EQ(map, "start");
            HudBestTimes t{};
            // The one time filled in, so reading any other entry could not give 42.5. It is the
            // entry for skill 1 with hud_pb_100 at 0.
            t[0][1] = 42.5f;
            return t;
        }
    } stats;
    HudRun r;
    r.set("hud_layout", "pb@tr");
    r.host.stats = &stats;
    r.frame_once();
    // Status 2 is the answer outside a local game, 1 comes with a time, and 0 follows when the
    // skill has none.
    EXPECT_EQ(r.frame.pb_status, 2u);
    r.host.local_game = true;
    r.host.map_name = "start";
    r.host.skill = 1;
    r.frame_once();
    // The second frame on the same map must use the times already read, which keeps the count at
    // 1.
    r.frame_once();
    EXPECT_EQ(stats.reads, 1);
    EXPECT_EQ(r.frame.pb_status, 1u);
    EXPECT_EQ(r.frame.pb_time, 42.5f);
    r.host.skill = 4;
    r.frame_once();
    EXPECT_EQ(r.frame.pb_status, 0u);
}

TEST(HudEntryCache, ChangesStampTheElement) {
    HudRun r;
    HudLayout l = hud_layout_parse("health@bl armor@bl");
    r.client.stats[0] = 100;
    // The last argument is the time of the update. The first update stamps the elements with 5,
    // and the unchanged one at 6 leaves that alone.
    hud_entry_cache_update(r.state.changes, l, r.client, {}, 255, 5);
    EXPECT_EQ(r.state.changes.stamps[0], 5);
    hud_entry_cache_update(r.state.changes, l, r.client, {}, 255, 6);
    EXPECT_EQ(r.state.changes.stamps[0], 5);
    r.client.stats[0] = 90;
    hud_entry_cache_update(r.state.changes, l, r.client, {}, 255, 7);
    // Stamps follow the layout order, so the drop from 100 to 90 restamps only index 0, the health
    // element, while armour keeps 5.
    EXPECT_EQ(r.state.changes.stamps[0], 7);
    EXPECT_EQ(r.state.changes.stamps[1], 5);
}

} // namespace
} // namespace zorva::hud
