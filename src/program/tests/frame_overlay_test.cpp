// The overlay's layer order under each gate, the HUD pass's choices and the HUD inputs.
#include "src/program/host_cvars.h"
#include "src/view/frame_overlay.h"

#include "tests/support/zorva_view/frame_doubles.h"

#include <gtest/gtest.h>

namespace zorva::program {

using namespace zorva::view;
namespace {

using Tags = std::vector<std::string>;

// A HUD element of a kind with its hidden, on-change and `b` flags.
HudElement hud_el(uint8_t kind, bool hidden = false, bool on_change = false, bool b = false) {
    // Start from the kind's default element so that fields a test does not name hold what a
    // default layout would give them. The three flags are then written outright, so a default
    // never decides them.
    HudElement e = hud::hud_element_defaults(kind, 0);
    e.hidden = hidden;
    e.on_change = on_change;
    e.kind_option2 = b ? 1 : 0;
    return e;
}

// One overlay pass with its inputs. A test changes `state`, `inputs`, `services` or `cvars`, calls
// `build()`, then reads the recorded layers. Only the log, the arguments and the draw list are
// reset between builds, so a state change stays in force until the test undoes it.
struct Rig {
    zcore::CvarRegistry cvars;
    zorva::view::testing::RecordingOverlay services;
    OverlayState state;
    HudInputs inputs;
    std::vector<zframe::DrawCmd> draw;
    Rig() {
        host_cvars_register(cvars);
        state.width = 640;
        state.height = 480;
        // With 480 pixel rows, scale 2 gives 240 virtual rows and 320 columns. The HUD rectangles
        // in these tests are in those virtual units.
        state.scale = 2;
        state.has_3d = true;
    }
    // The log, its arguments and the draw list must be emptied together, because tests use a
    // position in the log as an index into `args`. The log is returned by value, so tags kept from
    // one build survive the next.
    Tags build() {
        services.log.clear();
        services.args.clear();
        draw.clear();
        frame_overlay_build(state, services, inputs, cvars, draw);
        return services.log;
    }
};

// The layers that follow the view when no gate removes one. Intermission drops "touch", and a
// pending thumbnail or bug report drops "console", so those cases write their list out in full.
const Tags kTail = {"conback", "console", "touch", "demobar", "archive_refresh", "menu"};

// `a` is taken by value, so appending to it leaves the caller's list as it was, and calls can be
// nested with `kTail` passed again and again.
Tags join(Tags a, const Tags& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameOverlay, LayersInOrderUnderEveryGate) {
    struct Case {
        const char* label;
        std::function<void(Rig&)> setup;
        Tags want;
    };
    // The layers of a single 3D view. The equipment wheel and the captions are in this list but
    // not in the split-view one.
    const Tags single = {"demobar_model",   "hud_damage",  "hud_crosshair", "bullet_time",
                         "inventory_wheel", "equip_wheel", "captions"};
    const Case cases[] = {
        {"no 3D view", [](Rig& r) { r.state.has_3d = false; },
         join(join({"demobar_model"}, kTail), {"perf_elements", "speed_text"})},
        {"single view", [](Rig&) {}, join(join(single, kTail), {"speed_text"})},
        {"intermission 1",
         [](Rig& r) { r.state.intermission = 1; },
         {"demobar_model", "intermission", "press_continue", "conback", "console", "demobar",
          "archive_refresh", "menu", "perf_elements", "speed_text"}},
        {"intermission 1 ranking",
         [](Rig& r) {
             // Ranking alone changes nothing in the order: it swaps the "intermission" layer for
             // "ranking", and "press_continue" still follows.
             r.state.intermission = 1;
             r.state.ranking = true;
         },
         {"demobar_model", "ranking", "press_continue", "conback", "console", "demobar", "archive_refresh",
          "menu", "perf_elements", "speed_text"}},
        {"intermission 2",
         [](Rig& r) { r.state.intermission = 2; },
         {"demobar_model", "finale", "conback", "console", "demobar", "archive_refresh", "menu",
          "perf_elements", "speed_text"}},
        {"intermission 3",
         [](Rig& r) { r.state.intermission = 3; },
         {"demobar_model", "centre_print", "conback", "console", "demobar", "archive_refresh", "menu",
          "perf_elements", "speed_text"}},
        {"split views",
         [](Rig& r) {
             // The view keeps only a pointer to this client, and the build runs after the setup
             // lambda has returned. A local that was not static would be gone by then.
             static const zclient::ClientState extra = [] {
                 zclient::ClientState c;
                 // Entry 0 is the health the HUD reads. A value above 0 makes this a living
                 // player, so the second view gets the same layers as the first.
                 c.stats[0] = 100;
                 return c;
             }();
             // The count is of the extra views: 1 here means two viewports and two entries in
             // `views`.
             r.state.split_views = 1;
             r.state.viewports = {{0, 0, 640, 240}, {0, 240, 640, 240}};
             r.state.views = {OverlayView{}, OverlayView{}};
             r.state.views[1].client = &extra;
         },
         join(join({"demobar_model", "hud_damage", "hud_crosshair", "split_view", "bullet_time",
                    "inventory_wheel", "hud_damage", "hud_crosshair", "split_view", "bullet_time",
                    "inventory_wheel"},
                   kTail),
              {"perf_elements", "speed_text"})},
        {"save thumbnail pending",
         [](Rig& r) { r.state.thumbnail_pending = true; },
         {"demobar_model", "hud_damage", "hud_crosshair", "bullet_time", "inventory_wheel", "equip_wheel",
          "captions", "conback", "touch", "demobar", "archive_refresh", "menu", "speed_text"}},
        {"bug report pending",
         [](Rig& r) { r.state.bugreport_pending = true; },
         {"demobar_model", "hud_damage", "hud_crosshair", "bullet_time", "inventory_wheel", "equip_wheel",
          "captions", "conback", "touch", "demobar", "archive_refresh", "menu", "speed_text"}},
        {"HUD editor open",
         [](Rig& r) {
             // An element is supplied on purpose. The expected list holds no "hud_element", which
             // shows that the open editor takes over from the normal element pass and draws its
             // preview just before the menu.
             r.inputs.hud.editor_open = true;
             r.inputs.hud.elements = {hud_el(0)};
             r.inputs.hud.rects = {HudRect{}};
         },
         {"demobar_model", "hud_damage", "hud_crosshair", "bullet_time", "inventory_wheel", "equip_wheel",
          "captions", "conback", "console", "touch", "demobar", "archive_refresh", "hud_editor_preview",
          "menu", "speed_text"}},
        {"paused",
         [](Rig& r) { r.state.paused = true; },
         {"demobar_model", "hud_damage", "hud_crosshair", "bullet_time", "inventory_wheel", "equip_wheel",
          "captions", "conback", "console", "pause", "touch", "demobar", "archive_refresh", "menu",
          "speed_text"}},
        {"full-screen automap",
         [](Rig& r) { r.state.automap_open = true; },
         {"demobar_model", "hud_damage", "hud_crosshair", "bullet_time", "inventory_wheel", "equip_wheel",
          "captions", "conback", "automap_full", "console", "touch", "demobar", "archive_refresh", "menu",
          "speed_text"}},
    };
    // Each case gets a new rig, so a gate set by one case cannot leak into the next.
    for (const auto& c : cases) {
        Rig r;
        c.setup(r);
        EXPECT_EQ(r.build(), c.want) << c.label;
    }
}

TEST(FrameOverlay, ConsoleSwitches) {
    Rig r;
    r.build();
    // The rig is captured by reference, so this finds the console's arguments from the latest
    // build. After a state change `build()` must run first, or the old switches are read again.
    auto console = [&] {
        for (std::size_t i = 0; i < r.services.log.size(); ++i)
            if (r.services.log[i] == "console") return r.services.args[i];
        return LayerArgs{};
    };
    EXPECT_TRUE(console().notify);
    EXPECT_TRUE(console().centre);
    // A demo export silences the notify lines but leaves the centre print.
    r.state.demo_export = true;
    r.build();
    EXPECT_FALSE(console().notify);
    EXPECT_TRUE(console().centre);
    // Export has to be off again, or the notify check below would fail because of it and not test
    // the split screen.
    r.state.demo_export = false;
    // With split views the centre print belongs to each view's "split_view" layer, so the console
    // layer must not draw it a second time.
    r.state.split_views = 1;
    r.state.viewports = {{0, 0, 1, 1}, {0, 1, 1, 1}};
    r.build();
    EXPECT_TRUE(console().notify);
    EXPECT_FALSE(console().centre);
    // An open console already shows the recent lines, so the notify switch goes off. The split
    // views are still on at this point.
    r.state.key_dest = zinput::KEY_CONSOLE;
    r.build();
    EXPECT_FALSE(console().notify);
}

TEST(HudPass, ViewsizeHidesElementsThenTheCrosshair) {
    Rig r;
    // Each element needs a rectangle at the same index in `rects`.
    r.inputs.hud.elements = {hud_el(0), hud_el(17)};
    r.inputs.hud.rects = {HudRect{}, HudRect{}};
    auto count = [](const Tags& t, const char* tag) { return std::count(t.begin(), t.end(), tag); };
    auto t = r.build();
    EXPECT_EQ(count(t, "hud_element"), 2);
    // At 120 both elements go but the crosshair stays; at 130 the crosshair goes too. Checking
    // both values keeps the two thresholds apart.
    zcore::cvar_set(r.cvars, "viewsize", "120");
    t = r.build();
    EXPECT_EQ(count(t, "hud_element"), 0);
    EXPECT_EQ(count(t, "hud_crosshair"), 1);
    zcore::cvar_set(r.cvars, "viewsize", "130");
    t = r.build();
    EXPECT_EQ(count(t, "hud_crosshair"), 0);
}

TEST(HudPass, DemoBarLiftsTheElementsOnly) {
    // The lift is in virtual units and depends on the input device: 54 with the keyboard, 65 with
    // a gamepad.
    for (auto [pad, lift] : {std::pair{false, 54.0f}, {true, 65.0f}}) {
        Rig r;
        r.services.demobar = true;
        r.inputs.gamepad_in_use = pad;
        r.inputs.hud.elements = {hud_el(0)};
        r.inputs.hud.rects = {HudRect{}};
        auto t = r.build();
        // Markers: 0 damage, 1 crosshair stay; 2 the element moves by lift x scale.
        ASSERT_EQ(t[3], "hud_element");
        // Draw commands line up with the log here: index 2 is the crosshair, which keeps the
        // marker's y of 100, and index 3 is the element.
        EXPECT_FLOAT_EQ(std::get<zframe::DrawFill>(r.draw[2]).y, 100);
        // The lift is multiplied by the rig's scale of 2: 100 - 54 * 2 = -8, and with a gamepad
        // 100 - 65 * 2 = -30.
        EXPECT_FLOAT_EQ(std::get<zframe::DrawFill>(r.draw[3]).y, 100 - lift * 2);
    }
}

TEST(HudPass, ElementSelectionAndFade) {
    HudElement health = hud_el(0, false, true);
    HudElement armor = hud_el(1, false, true);
    // Visible for 3 s after the last change, fading over 0.5 s, gone at 3.5 s.
    EXPECT_FLOAT_EQ(hud_element_alpha(armor, false, false, 100, 10.0, 12.9).alpha, 1);
    // 3.25 s after the change, half of the 0.5 s fade is left: (3.5 - 3.25) / 0.5 = 0.5.
    EXPECT_NEAR(hud_element_alpha(armor, false, false, 100, 10.0, 13.25).alpha, 0.5f, 1e-5);
    EXPECT_FALSE(hud_element_alpha(armor, false, false, 100, 10.0, 13.5).drawn);
    // Low health keeps health, face and healthbar but not armour.
    EXPECT_TRUE(hud_element_alpha(health, false, false, 20, 10.0, 20).drawn);
    // At time 20 the last change is 10 s old, far past the 3.5 s limit, so only the low-health
    // rule could still show an element.
    EXPECT_FALSE(hud_element_alpha(armor, false, false, 20, 10.0, 20).drawn);
    // Scores: the status bar and the performance elements only.
    EXPECT_TRUE(hud_element_alpha(hud_el(17), false, true, 100, {}, 0).drawn);
    EXPECT_TRUE(hud_element_alpha(hud_el(24), false, true, 100, {}, 0).drawn);
    EXPECT_FALSE(hud_element_alpha(hud_el(18), false, true, 100, {}, 0).drawn);
    // Split-screen: no global elements.
    EXPECT_FALSE(hud_element_alpha(hud_el(18), true, false, 100, {}, 0).drawn);
    EXPECT_TRUE(hud_element_alpha(hud_el(1), true, false, 100, {}, 0).drawn);
    // The hidden flag wins even when no other gate applies.
    EXPECT_FALSE(hud_element_alpha(hud_el(1, true), false, false, 100, {}, 0).drawn);
}

TEST(HudPass, CrosshairColour) {
    zcore::CvarRegistry cvars;
    host_cvars_register(cvars);
    // These values fill in only the cvars the host has not registered; an existing one keeps its
    // host default. The palette indices expected below must therefore agree with both.
    for (auto [name, value] : {std::pair{"crosshair_color", "6"},
                               {"crosshair_killcolor", "5"},
                               {"crosshair_targetcolor", "0"},
                               {"crosshair_onkill", "1"},
                               {"crosshair_ontarget", "1"}})
        if (!zcore::cvar_find(cvars, name)) zcore::cvar_register(cvars, name, value, 0);
    EXPECT_EQ(crosshair_colour_pick(cvars, 0, false, 1, false), kCrosshairPalette[6]);
    // The kill colour (5) outranks the target colour (0) when both apply. With `crosshair_onkill`
    // off, the same arguments fall through to the target colour.
    EXPECT_EQ(crosshair_colour_pick(cvars, 1.1, true, 1, true), kCrosshairPalette[5]);
    EXPECT_EQ(crosshair_colour_pick(cvars, 0, false, 1, true), kCrosshairPalette[0]);
    zcore::cvar_set(cvars, "crosshair_onkill", "0");
    EXPECT_EQ(crosshair_colour_pick(cvars, 1.1, true, 1, true), kCrosshairPalette[0]);
    // An empty registry must still give a valid palette entry: a missing colour cvar leads to
    // index 0.
    zcore::CvarRegistry none;
    EXPECT_EQ(crosshair_colour_pick(none, 0, false, 0, false), kCrosshairPalette[0]);
}

TEST(HudPass, TheCrosshairOfEachViewShowsItsOwnAssistLockAndAim) {
    Rig r;
    r.state.views = {OverlayView{1, {}, {}, true, true}};
    // One aim entry per view, in the order of the views.
    r.inputs.aiming = {1};
    r.build();
    auto crosshair = std::find(r.services.log.begin(), r.services.log.end(), "hud_crosshair");
    // This has to stop the test: with no crosshair in the log, the offset below would index past
    // the end of `args`.
    ASSERT_NE(crosshair, r.services.log.end());
    // The reference points into `args`, which the next `build()` clears, so it must not be read
    // after that call.
    const LayerArgs& a = r.services.args[static_cast<std::size_t>(crosshair - r.services.log.begin())];
    EXPECT_TRUE(a.locked);
    EXPECT_TRUE(a.engaged);
    EXPECT_EQ(a.colour, crosshair_colour_pick(r.cvars, 0, false, 0, true)) << "aiming at a target";
    // Without an aim record the view has no lock.
    r.state.views.clear();
    r.build();
    // The rebuild emptied and refilled the log, which invalidates the earlier iterator, so the
    // layer is searched for again.
    crosshair = std::find(r.services.log.begin(), r.services.log.end(), "hud_crosshair");
    EXPECT_FALSE(r.services.args[static_cast<std::size_t>(crosshair - r.services.log.begin())].locked);
}

TEST(HudPass, EachSplitViewDrawsItsOwnHudInItsOwnPlace) {
    Rig r;
    zclient::ClientState dead;
    dead.stats[0] = 0;
    // Two extra views, so three viewports and three entries in `views`. The third viewport is
    // twice as high as the others, which gives it another HUD scale.
    r.state.split_views = 2;
    r.state.viewports = {{0, 0, 640, 240}, {0, 240, 640, 240}, {0, 480, 640, 480}};
    r.state.views = {OverlayView{}, OverlayView{}, OverlayView{}};
    r.state.views[1].client = &dead;
    r.state.views[2].client = &dead;
    r.state.views[2].locked = true;
    // The layout is set on the services and not in `inputs`, because split views ask for a
    // placement of their own. Kind 33 is the centre print's element: it is drawn as part of
    // "split_view" and never counted as a "hud_element".
    r.services.hud.elements = {hud_el(0), hud_el(17, false, false, true), hud_el(33)};
    r.services.hud.rects = {HudRect{8, 8, 40, 10}, HudRect{0, 216, 320, 24}, HudRect{100, 50, 120, 16}};
    r.build();
    std::vector<LayerArgs> elements, centres, crosshairs;
    // Sorting by tag keeps the view order: `elements` holds two entries of view 0, then one of
    // view 1, then one of view 2.
    for (std::size_t i = 0; i < r.services.log.size(); ++i) {
        const std::string& t = r.services.log[i];
        if (t == "hud_element") elements.push_back(r.services.args[i]);
        if (t == "split_view") centres.push_back(r.services.args[i]);
        if (t == "hud_crosshair") crosshairs.push_back(r.services.args[i]);
    }
    // The main view shows health and the status bar; the dead players only their status bars.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].view, 0u);
    EXPECT_EQ(elements[0].element_kind, 0);
    ASSERT_TRUE(elements[0].rect);
    EXPECT_EQ(*elements[0].rect, (HudRect{8, 8, 40, 10})) << "placed for the view";
    EXPECT_EQ(elements[2].view, 1u);
    EXPECT_EQ(elements[2].element_kind, 17);
    EXPECT_EQ(elements[3].view, 2u);
    // Each view draws at its own size and HUD scale, its centre print in its layout's centre element.
    EXPECT_EQ(elements[2].view_width, 640u);
    // Scale follows the viewport's height: 240 rows give 1, 480 rows give 2.
    EXPECT_EQ(elements[2].view_scale, 1u);
    EXPECT_EQ(elements[3].view_scale, 2u);
    ASSERT_EQ(centres.size(), 3u);
    // The index is the position in the layout's element list, where kind 33 is third, and not the
    // kind itself.
    EXPECT_EQ(centres[1].element_index, 2u);
    ASSERT_TRUE(centres[1].rect);
    EXPECT_EQ(*centres[1].rect, (HudRect{100, 50, 120, 16}));
    // The status band of the view's own placement: its bar reaches the bottom of a 240-row view at
    // scale 1 only.
    EXPECT_FLOAT_EQ(crosshairs[0].avail_height, 240 - 24);
    EXPECT_FALSE(crosshairs[1].locked);
    EXPECT_TRUE(crosshairs[2].locked);
    // The six layers of view 1 (damage, crosshair, status bar, centre print, meter, wheel) are moved to
    // its viewport.
    EXPECT_EQ(std::count_if(r.draw.begin(), r.draw.end(),
                            [](const zframe::DrawCmd& c) { return std::get<zframe::DrawFill>(c).y == 340; }),
              6);

    // A player gone from the list between the view list and the pass is not drawn; no menu means the
    // centre prints show, an open menu hides them.
    r.state.views[1].client = nullptr;
    r.state.menu_open = true;
    const Tags t = r.build();
    // Three views but two damage layers: view 1 lost its client and is skipped whole, while view
    // 0, left at its default, still draws.
    EXPECT_EQ(std::count(t.begin(), t.end(), "hud_damage"), 2);
    EXPECT_EQ(std::count(t.begin(), t.end(), "split_view"), 0);
}

TEST(HudInputs, WheelKeysGlyphsAndBand) {
    zcore::CvarRegistry cvars;
    host_cvars_register(cvars);
    zinput::InputState input;
    input.bindings[65] = zinput::KeyBinding{"+WeaponWheel"}; // a keyboard key only
    OverlayState st;
    st.height = 480;
    zorva::view::testing::RecordingOverlay services;
    // No gamepad key has a wheel binding yet, so both wheel keys take their defaults, 219 and 220.
    // The binding on key 65 is passed over.
    auto in = hud_inputs_gather(st, services, cvars, input, 2, {}, 1);
    EXPECT_EQ(in.weapon_wheel_key, 219u);
    EXPECT_EQ(in.equip_wheel_key, 220u);
    EXPECT_EQ(in.glyph_style, 2);
    input.bindings[210] = zinput::KeyBinding{"+weaponwheel"};
    if (!zcore::cvar_find(cvars, "joy_glyphs")) zcore::cvar_register(cvars, "joy_glyphs", "0", 0);
    // A `joy_glyphs` of 2 overrides the style passed in: 0 goes in and 1 comes out.
    zcore::cvar_set(cvars, "joy_glyphs", "2");
    in = hud_inputs_gather(st, services, cvars, input, 0, {}, 2);
    EXPECT_EQ(in.weapon_wheel_key, 210u);
    EXPECT_EQ(in.glyph_style, 1);
    // The aim list is sized by the view count in the last argument.
    EXPECT_EQ(in.aiming.size(), 2u);
    zcore::cvar_set(cvars, "joy_glyphs", "4");
    EXPECT_EQ(hud_inputs_gather(st, services, cvars, input, 0, {}, 1).glyph_style, 0);

    HudUpdateResult layout;
    layout.elements = {hud_el(17, false, false, true)};
    layout.rects = {HudRect{0, 216, 320, 24}}; // 480 / 2 = 240 virtual rows
    // The bar ends at 216 + 24 = 240, the last virtual row, so its full height of 24 counts as the
    // band.
    EXPECT_FLOAT_EQ(hud_status_band(layout, 480, cvars), 24);
    // At this size the HUD elements are not drawn, so the bar must not reserve any room either.
    zcore::cvar_set(cvars, "viewsize", "120");
    EXPECT_FLOAT_EQ(hud_status_band(layout, 480, cvars), 0);
}

} // namespace
} // namespace zorva::program
