// Stepping, picking and reading option rows against a real cvar registry, and the row rules.
#include "src/menu/menu_input.h"
#include "src/menu/menu_items.h"
#include "src/menu/menu_rules.h"
#include "src/menu/option_rows.h"

#include "zcore/lang.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::menu {
namespace {

// Each test builds its own registry from name and text pairs and gets it back by value, so no
// setting leaks from one test into the next. A name left out of the list stays unregistered, which
// several tests rely on.
zcore::CvarRegistry registry(std::initializer_list<std::pair<std::string_view, std::string_view>> cvars) {
    zcore::CvarRegistry reg;
    for (const auto& [n, v] : cvars) zcore::cvar_register(reg, n, v, 0);
    return reg;
}

// Compares the stored text, not the parsed number. A cvar that does not exist yields "<missing>",
// so a failure message tells it apart from a cvar holding an empty string.
std::string text(const zcore::CvarRegistry& reg, std::string_view name) {
    const auto* c = zcore::cvar_get(reg, name);
    return c ? c->text : "<missing>";
}

// Searches the rows of the page without the add-on variant and returns a reference to the first
// match, so the rows behind menu_page_items must outlive this call. A renamed label throws, which
// fails the test at once instead of stepping the wrong row.
const MenuItem& row_of(MenuPage page, std::string_view label) {
    for (const auto& item : menu_page_items(page, false))
        if (menu_item_label_is(item, label)) return item;
    throw std::runtime_error(std::string(label));
}

// Shorthand for tests that care about the cvar and not the queued actions: without an out argument
// the actions land in a local list and are dropped. Tests that need the fourth argument of
// option_row_step to be true call it directly.
bool step(MenuState& s, const MenuItem& item, int dir, zcore::CvarRegistry& reg, MenuActions* out = nullptr) {
    MenuActions local;
    return option_row_step(s, item, dir, false, reg, out ? *out : local);
}

// Every case starts from one stored text, takes one step and compares the exact text written back,
// so number formatting is covered too. Sliders stop at their ends (Brightness stays at 0.5), while
// choices wrap: Auto-Demo Slots goes from 100 to 0 and then on to 5. A stored value between
// entries also moves: Render Scale 0.9 goes to 1.25.
TEST(OptionRows, StepsWriteExactText) {
    struct Case {
        MenuPage page;
        std::string_view label, setting, before;
        int dir;
        std::string_view after;
    } cases[] = {
        {3, "Brightness", "gamma", "1", +1, "0.95"}, // inverted
        {3, "Brightness", "gamma", "0.5", +1, "0.5"},
        {3, "Brightness", "gamma", "1.5", -1, "1.5"},
        {0, "View Bob", "cl_bob", "0.018", +1, "0.02"},
        {0, "View Bob", "cl_bob", "0.02", +1, "0.02"},
        {3, "Render Scale", "r_renderscale", "0.9", +1, "1.25"},
        {46, "Keep Personal Bests", "cl_autodemo_pb", "1", +1, "4"},
        {46, "Auto-Demo Slots", "cl_autodemo_slots", "100", +1, "0"},
        {46, "Auto-Demo Slots", "cl_autodemo_slots", "0", +1, "5"},
        {0, "Field of View", "fov", "1e999", +1, "65"},     // an infinity reads as the minimum
        {0, "Camera", "cl_camera", "1e999", +1, "1"},       // entry 0, then the next
        {0, "Gun Kick", "v_gunkick", "1e999", +1, "0"},     // not 0: on
        {0, "Viewmodels", "r_drawviewmodel", "0", +1, "1"}, // "Off" is last: it wraps to "Center"
    };
    for (const auto& c : cases) {
        MenuState s;
        auto reg = registry({{c.setting, c.before}});
        // The step reports true even where the slider already stands at its end and the text stays
        // the same, as with Brightness at 0.5.
        EXPECT_TRUE(step(s, row_of(c.page, c.label), c.dir, reg)) << c.label;
        EXPECT_EQ(text(reg, c.setting), c.after) << c.label << " from " << c.before;
    }
}

// The registry is empty, and one slider and one two-way row are stepped. Neither may register its
// cvar as a side effect; the return value is left open here.
TEST(OptionRows, AMissingSettingIsNeverCreated) {
    MenuState s;
    zcore::CvarRegistry reg;
    step(s, row_of(0, "Field of View"), 1, reg);
    step(s, row_of(0, "Gun Kick"), 1, reg);
    EXPECT_EQ(zcore::cvar_get(reg, "fov"), nullptr);
    EXPECT_EQ(zcore::cvar_get(reg, "v_gunkick"), nullptr);
}

TEST(OptionRows, MultisampleEntriesStopAtTheDeviceLimit) {
    MenuState s;
    // A limit of 4 cuts the list after "4x". The stored 4 is then the last entry, so a step to the
    // right wraps to "off", which is stored as 1 and not as 0.
    s.msaa_limit = 4;
    auto reg = registry({{"r_msaa", "4"}});
    const auto& row = row_of(3, "Anti-aliasing");
    EXPECT_EQ(option_row_choices(s, row), (std::vector<std::string>{"off", "2x", "4x"}));
    step(s, row, 1, reg);
    EXPECT_EQ(text(reg, "r_msaa"), "1");
    s.msaa_limit = 0; // counts as 1
    EXPECT_EQ(option_row_choices(s, row).size(), 1u);
}

// Both colours share one number: shirt times 16 plus pants. Shirt 13 steps to 0 and leaves the
// pants value, so 212 becomes 4; pants then go from 4 to 3 without touching the shirt.
TEST(OptionRows, PlayerColoursWrapAtFourteen) {
    MenuState s;
    auto reg = registry({{"_cl_color", "212"}}); // 13 * 16 + 4
    step(s, row_of(52, "Shirt Color"), 1, reg);
    EXPECT_EQ(text(reg, "_cl_color"), "4");
    step(s, row_of(52, "Pants Color"), -1, reg);
    EXPECT_EQ(text(reg, "_cl_color"), "3");
    zcore::cvar_set(reg, "_cl_color", "-5"); // clamped first: never a negative colour
    // The stored -5 is raised to 0 before the step, so one step right gives 1.
    step(s, row_of(52, "Pants Color"), 1, reg);
    EXPECT_EQ(text(reg, "_cl_color"), "1");
}

TEST(OptionRows, LanguageWrapsThroughAuto) {
    MenuState s;
    auto reg = registry({{"language", "auto"}});
    const auto& row = menu_page_items(0, false)[0];
    // "auto" sits next to both ends of the language list: left from it reaches the last key of the
    // table, and right from that key comes back to "auto".
    step(s, row, -1, reg);
    EXPECT_EQ(text(reg, "language"), zcore::lang_table().back().key);
    step(s, row, 1, reg);
    EXPECT_EQ(text(reg, "language"), "auto");
    EXPECT_EQ(option_row_choices(s, row).size(), 67u);
}

TEST(OptionRows, ShaderParametersLeaveTheListAtTheirDefault) {
    MenuState s;
    // The numbers are default, minimum, maximum and step. "curve" starts at 0.5 with a step of
    // 0.25; "glow" has a step of 0, which makes the row work out its own step from the range.
    s.shader_params = {{"curve", "", 0.5f, 0, 1, 0.25f}, {"glow", "Glow", 1, 0, 2, 0}};
    auto reg = registry({{"r_shader_params", "glow=1.5"}, {"r_shader_preset", "crt"}});
    // No page table holds a ShaderParam row, so it is built by hand; its number is the index into
    // shader_params.
    MenuItem p;
    p.kind = MenuItemKind::ShaderParam;
    p.number = 0;
    // "curve" is not in the list, so it starts from its default: 0.5 + 0.25 = 0.75, appended after
    // the entry already there. The step back returns to 0.5 and removes the entry again.
    step(s, p, 1, reg);
    EXPECT_EQ(text(reg, "r_shader_params"), "glow=1.5;curve=0.75");
    step(s, p, -1, reg);
    EXPECT_EQ(text(reg, "r_shader_params"), "glow=1.5");
    p.number = 1; // no step: a twentieth of the range
    // The range of "glow" is 0 to 2, a twentieth of it is 0.1, so 1.5 becomes 1.6.
    step(s, p, 1, reg);
    EXPECT_EQ(text(reg, "r_shader_params"), "glow=1.6");
    s.shader_presets = {"crt", "lcd"};
    // Parameter values belong to the preset they were set for, so changing the preset also empties
    // r_shader_params. Index 0 of the row comes before the listed presets and stores an empty
    // name.
    step(s, row_of(27, "Preset"), 1, reg);
    EXPECT_EQ(text(reg, "r_shader_preset"), "lcd");
    EXPECT_EQ(text(reg, "r_shader_params"), "");
    option_row_pick(s, row_of(27, "Preset"), 0, reg);
    EXPECT_EQ(text(reg, "r_shader_preset"), "");
}

TEST(OptionRows, ApplyDisplayQueuesOnlyWhatIsPending) {
    MenuState s;
    auto reg = registry({{"vid_fullscreen", "0"}, {"vid_width", "1280"}, {"vid_height", "720"}});
    s.resolutions = {{1920, 1080}, {1280, 720}, {640, 480}};
    s.pending_resolution = {1280, 720};
    const auto& apply = row_of(3, "Apply Display Changes");
    MenuActions out;
    EXPECT_FALSE(option_row_step(s, apply, 1, true, reg, out)) << "nothing pending";
    // The resolutions are listed from largest to smallest, so a step right moves towards the front
    // of the list: 1280x720 to 1920x1080, then round to 640x480. Only the pending size changes; no
    // video cvar is written yet.
    step(s, row_of(3, "Resolution"), 1, reg);
    EXPECT_EQ(s.pending_resolution, (DisplaySize{1920, 1080}));
    step(s, row_of(3, "Resolution"), 1, reg);
    EXPECT_EQ(s.pending_resolution, (DisplaySize{640, 480}))
        << "right from the largest wraps to the smallest";
    EXPECT_TRUE(option_row_step(s, apply, 1, true, reg, out));
    ASSERT_EQ(out.size(), 1u);
    // No display mode is pending, so the current vid_fullscreen value 0 is sent along with the new
    // size. The changes leave as one command text with vid_apply last, after the values it is to
    // use.
    EXPECT_EQ(out[0].text, "vid_fullscreen 0\nvid_width 640\nvid_height 480\nvid_apply\n");
    // With mode 2 pending the size is left out of the command, and the Resolution row offers no
    // choices at all. The list is cleared first because out[0] would otherwise still be the
    // earlier command.
    s.pending_display_mode = 2;
    out.clear();
    EXPECT_TRUE(option_row_step(s, apply, 1, true, reg, out));
    EXPECT_EQ(out[0].text, "vid_fullscreen 2\nvid_apply\n");
    EXPECT_TRUE(option_row_choices(s, row_of(3, "Resolution")).empty());
}

TEST(OptionRows, HudPresetsAndTheCustomEntry) {
    MenuState s;
    s.hud_user_presets = {{"Mine", "layout-mine"}};
    auto reg = registry({{"hud_preset", "2"}, {"hud_preset_name", "mine"}, {"hud_layout", "kept"}});
    const auto& row = row_of(10, "HUD Preset");
    // The user preset is found by name without regard to case: "mine" matches "Mine". User presets
    // begin at index 2, so with one of them the custom entry lies at 3.
    EXPECT_EQ(hud_preset_current_index(s, reg), 2u);
    // Moving to the custom entry keeps the layout and clears only the name. Moving back to the
    // preset overwrites the layout with the preset's own and writes the name in its stored
    // spelling.
    step(s, row, 1, reg); // to "custom"
    EXPECT_EQ(text(reg, "hud_layout"), "kept");
    EXPECT_EQ(text(reg, "hud_preset_name"), "");
    EXPECT_EQ(hud_preset_current_index(s, reg), 3u);
    step(s, row, -1, reg);
    EXPECT_EQ(text(reg, "hud_layout"), "layout-mine");
    EXPECT_EQ(text(reg, "hud_preset_name"), "Mine");
}

TEST(OptionRules, FixedDisabledAndSwitches) {
    auto reg = registry({{"custom_active", "0"}, {"modifier_horde", "0"}, {"cl_camera", "0"}});
    MenuState s;
    s.in_game = true;
    s.page = 30;
    const auto& horde = row_of(30, "Extra Monsters");
    // In a running game the row is fixed while custom_active is 0, and a step on it returns false.
    // Either the customize flag or custom_active set to 1 lifts this, so each is tried alone.
    EXPECT_TRUE(option_row_fixed_for_game(s, horde, reg));
    EXPECT_FALSE(step(s, horde, 1, reg));
    s.customize_flag = true; // reached from the New Game pages
    EXPECT_FALSE(option_row_fixed_for_game(s, horde, reg));
    s.customize_flag = false;
    zcore::cvar_set(reg, "custom_active", "1");
    EXPECT_FALSE(option_row_fixed_for_game(s, horde, reg));

    const auto& viewmodels = row_of(0, "Viewmodels");
    // Viewmodels can be changed only with camera 0; each of the three other cameras disables the
    // row.
    for (auto cam : {"1", "2", "3"}) {
        zcore::cvar_set(reg, "cl_camera", cam);
        EXPECT_TRUE(option_row_disabled(s, viewmodels, reg)) << cam;
    }
    zcore::cvar_set(reg, "cl_camera", "0");
    EXPECT_FALSE(option_row_disabled(s, viewmodels, reg));

    auto water = registry({{"r_enhancedwater", "1"}, {"r_watertranslucency", "0"}});
    const auto& opacity = row_of(21, "Water Opacity");
    EXPECT_TRUE(option_row_disabled(s, opacity, water));
    zcore::cvar_set(water, "r_watertranslucency", "1");
    EXPECT_FALSE(option_row_disabled(s, opacity, water));

    EXPECT_TRUE(option_page_switch_off(22, zcore::CvarRegistry{})) << "a missing switch is off";
    auto nan = registry({{"r_bloom", "0"}});
    // The value is set directly, past the text. A NaN is unequal to 0, so a switch page counts as
    // off only when the value equals 0, not whenever it fails to be positive.
    nan.cvars[0].value = std::nanf(""); // no text reads as NaN; code can still set one
    EXPECT_FALSE(option_page_switch_off(22, nan)) << "a NaN is on";
    EXPECT_FALSE(option_page_switch_off(3, zcore::CvarRegistry{})) << "no switch";

    // The reason is optional: rows with a rule of their own return a sentence, and a row such as
    // Bloom Settings returns nothing.
    EXPECT_EQ(option_row_disabled_reason(row_of(0, "Weapon Priority")),
              "Disabled while Weapon Auto-Switch is set to Never");
    EXPECT_TRUE(option_row_disabled_reason(row_of(3, "Underwater FX")));
    EXPECT_TRUE(option_row_disabled_reason(row_of(3, "Particles")));
    EXPECT_TRUE(option_row_disabled_reason(row_of(48, "Export Highlighted Clip")));
    EXPECT_FALSE(option_row_disabled_reason(row_of(4, "Bloom Settings")));
}

TEST(OptionRows, DropdownGeometryAndKeys) {
    MenuState s;
    s.page = 3;
    s.option_cursor = 19;
    const std::vector<std::string> ten(10, "x");
    const auto g = dropdown_geometry(s, 19, ten);
    EXPECT_EQ(g.y, 199) << "opens upward near the bottom";
    EXPECT_EQ(g.visible, 10u);
    // The width follows the length of the choice texts: thirty letters need 260, while a single
    // letter still gets 120.
    EXPECT_EQ(dropdown_geometry(s, 19, {std::string(30, 'a')}).width, 260);
    EXPECT_EQ(dropdown_geometry(s, 0, {"a"}).width, 120);

    auto reg = registry({{"r_renderscale", "1"}});
    s.option_cursor = 7;
    const auto& row = row_of(3, "Render Scale");
    // The list is open for row 7 with entry 2 highlighted. Down moves to entry 3 and Enter stores
    // it, so Render Scale becomes 1.25 and the list closes, with one sound per key.
    s.dropdown = {true, 7, 2, 0};
    MenuActions out;
    option_popup_key(s, keys::DOWNARROW, row, reg, out);
    option_popup_key(s, keys::ENTER, row, reg, out);
    EXPECT_FALSE(s.dropdown.open);
    EXPECT_EQ(text(reg, "r_renderscale"), "1.25");
    EXPECT_EQ(out, (MenuActions{MenuAction::sound(kSoundMove), MenuAction::sound(kSoundBack)}));
}

TEST(OptionRows, AStoredFirstRowPastThePageIsClamped) {
    MenuState s;
    s.page = 3; // 26 rows
    s.option_cursor = 25;
    s.option_first_row = 30;
    // The result 6 shows rows 6 to 25, so the window holds 20 of the 26 rows and ends at the last
    // one. With the cursor on row 0 the window has to go back to the top to keep it in view.
    EXPECT_EQ(option_first_row_clamp(s), 6u);
    s.option_cursor = 0;
    EXPECT_EQ(option_first_row_clamp(s), 0u);
}

} // namespace
} // namespace zorva::menu
