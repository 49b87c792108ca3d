// A HUD editor over an in-memory registry holding the HUD's settings and a temporary user folder, with
// the geometry of a 1280 x 720 screen at UI and HUD scale 2, and small helpers to drive it.
#pragma once

#include "src/hud/editor.h"

#include "tests/support/temp_dir.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace zsupport {

struct HudEditorRig {
    zcore::CvarRegistry cvars;
    zorva::hud::HudEditor ed;
    TempDir dir;

    explicit HudEditorRig(std::string_view layout = "") {
        for (const auto& [name, value] :
             std::initializer_list<std::pair<std::string_view, std::string_view>>{{"hud_layout", ""},
                                                                                  {"hud_preset", "0"},
                                                                                  {"hud_preset_name", ""},
                                                                                  {"cl_automap_zoom", "1"},
                                                                                  {"scr_centertime", "2"},
                                                                                  {"hud_pb_100", "0"}})
            zcore::cvar_register(cvars, name, value, 0);
        set("hud_layout", layout);
        ed.user_dir = dir.path();
        zorva::hud::hud_editor_open(ed, cvars);
        ed.ui_scale = ed.hud_scale = 2;
        ed.ui_size = ed.hud_size = {640, 360};
        ed.panel_placed = true;
        ed.panel_pos = {392, 8};
    }
    void set(std::string_view name, std::string_view value) {
        if (auto i = zcore::cvar_find(cvars, name)) zcore::cvar_set_index(cvars, *i, value);
    }
    std::string get(std::string_view name) const { return zcore::cvar_get(cvars, name)->text; }
    zorva::hud::HudLayout layout() const { return zorva::hud::hud_layout_parse(get("hud_layout")); }
    zorva::hud::HudEditorOutcome key(int32_t k) { return zorva::hud::hud_editor_input(ed, k, cvars); }
    void keys(std::initializer_list<int32_t> ks) {
        for (int32_t k : ks) key(k);
    }
    void type(std::string_view text) {
        for (char c : text) zorva::hud::hud_editor_char(ed, static_cast<unsigned char>(c));
    }
    // The pointer at a UI position (the origin is 0 here).
    void point(float x, float y, bool shift = false) {
        zorva::hud::hud_editor_pointer(ed, x, y, shift, cvars);
    }
    zorva::hud::HudEditorOutcome click(float x, float y) {
        point(x, y);
        return key(200);
    }
};

} // namespace zsupport
