// The HUD editor driven by random keys, typed characters, pointer moves, releases and frames while the
// layout is rewritten underneath it: indices stay inside the layout, the undo stack holds at most 64
// entries, and nothing but the three HUD settings and the preset folder is written.
#include "src/hud/editor.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) {
    return b;
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        bytes({0, 129, 0, 13, 0, 131, 0, 131, 0, 220, 0, 13, 0, 13, 3, 0, 0, 5}),
        bytes({2, 60, 80, 0, 200, 2, 90, 100, 3, 0, 0, 204, 0, 217, 0, 131, 0, 13}),
        bytes({0, 129, 0, 217, 0, 131, 0, 27, 4, 7, 0, 220, 1, 'M', 1, 'y', 0, 13, 0, 13, 0, 4}),
    };
});

std::filesystem::path scratch() {
    static const std::filesystem::path p = [] {
        std::error_code ec;
        std::random_device rd;
        return std::filesystem::temp_directory_path(ec) / ("zorva_hud_editor_fuzz_" + std::to_string(rd()));
    }();
    return p;
}

struct Cleanup {
    std::filesystem::path folder = scratch();
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
} cleanup;

constexpr const char* kLayouts[] = {"", "health@bl fps@tr",
                                    "statusbar@bc clock@tr,a4 automap@tr weapons@br,a10", "default",
                                    "healthbar@bl,l100 pb@tr kills@tr,a1 center@mc,x5 notify@tl captions@bc"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::hud;
    zsupport::FuzzBytes in{data, size};
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    zcore::CvarRegistry cvars;
    for (const char* name : {"hud_layout", "hud_preset", "hud_preset_name", "cl_automap_zoom", "hud_pb_100",
                             "scr_centertime", "other"})
        zcore::cvar_register(cvars, name, "", 0);
    HudEditor ed;
    ed.user_dir = scratch();
    hud_editor_open(ed, cvars);
    for (int step = 0; step < 400 && !in.done(); ++step) {
        const uint8_t what = in.byte() % 6;
        switch (what) {
        case 0:
            hud_editor_input(ed, in.byte(), cvars);
            break;
        case 1:
            hud_editor_char(ed, static_cast<char32_t>(in.byte()));
            break;
        case 2: {
            // Sometimes no number at all.
            const uint8_t x = in.byte(), y = in.byte();
            hud_editor_pointer(ed, x == 255 ? NAN : x * 2.5f, y == 255 ? INFINITY : y * 1.5f, y % 2 != 0,
                               cvars);
            break;
        }
        case 3:
            hud_editor_release(ed, cvars);
            break;
        case 4: {
            // A frame: the geometry of a screen and rectangles for however many elements the layout has.
            HudEditorGeometry g;
            g.ui_scale = static_cast<float>(1 + in.byte() % 3);
            g.area = {0, 0, 640, 360};
            g.hud_width = 640;
            g.hud_height = 360;
            std::vector<HudRect> rects(hud_layout_parse(hud_editor_read_layout(cvars)).size() +
                                       in.byte() % 3);
            for (std::size_t i = 0; i < rects.size(); ++i)
                rects[i] = {static_cast<float>(in.byte()) * 2, static_cast<float>(in.byte()), 30, 12};
            hud_editor_frame(ed, g, rects);
            hud_editor_sticks(ed, {in.byte() / 127.5f - 1, 0}, {0, in.byte() / 127.5f - 1}, 0.016f, cvars);
            break;
        }
        default:
            // The layout changes underneath the editor (a console command, a preset).
            zcore::cvar_set(cvars, "hud_layout", kLayouts[in.byte() % std::size(kLayouts)]);
            break;
        }
        const HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
        ZORVA_FUZZ_CHECK(ed.undo.size() <= kHudEditorUndoMax);
        // After a key the selection is one the layout has.
        if (what == 0 && ed.selected) ZORVA_FUZZ_CHECK(*ed.selected < layout.size());
        ZORVA_FUZZ_CHECK(!std::isnan(ed.pointer[0]) && !std::isnan(ed.pointer[1]));
        for (const HudElement& e : layout) ZORVA_FUZZ_CHECK(std::isfinite(e.x) && std::isfinite(e.y));
        ZORVA_FUZZ_CHECK(zcore::cvar_get(cvars, "other")->text.empty());
    }
    // Only the preset folder is written inside the user folder.
    for (const auto& e : std::filesystem::directory_iterator(scratch(), ec))
        ZORVA_FUZZ_CHECK(e.path().filename() == kHudPresetFolder);
    return 0;
}
