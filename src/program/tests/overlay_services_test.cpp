// The program's overlay services through whole frames on the recording renderer: the console down and
// up, its notify lines and centre print under their gates, frames captured for a save thumbnail, the
// cut-scene centre print, the console background and pause pictures, and the UI font's texture.
#include "src/program/host_cvars.h"
#include "src/program/tests/fixtures.h"
#include "src/view/frame_assembly.h"
#include "src/view/overlay_services.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zui/font_fakes.h"

#include "src/draw/pic_cache.h"
#include "zcore/fs.h"
#include "zcore/path.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/wrap.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace zorva::program {

using namespace zorva::view;
namespace {

using zorva::view::testing::FakeRenderer;

struct Rig {
    zcore::CvarRegistry cvars;
    zui::Console console;
    FrameAssemblyState state;
    FakeRenderer* renderer = nullptr;
    zclient::ClientState client = zorva::view::testing::frame_client(1);
    // The game's files, written into a game folder the first time a frame asks for its search path.
    std::map<std::string, std::vector<uint8_t>> files;
    zsupport::TempDir dir;
    std::optional<zcore::SearchPath> sp;
    draw::PicCache pics;
    testing::RecordingSink sink;

    Rig() {
        host_cvars_register(cvars);
        // The classic view draws with the game's character set, which the records show as characters.
        zcore::cvar_set(cvars, "con_modern", "0");
        auto r = std::make_unique<FakeRenderer>();
        renderer = r.get();
        state.render_port = std::move(r);
        state.model_table = zorva::view::testing::frame_model_table();
        console.error_sink = &sink;
    }
    const zcore::SearchPath& search_path() {
        if (!sp) {
            dir.mkdir("kx1");
            for (const auto& [name, bytes] : files) dir.write("kx1/" + name, bytes);
            sp.emplace(dir.path());
            EXPECT_TRUE(zcore::fs_add_game_dir(*sp, "kx1"));
            draw::pic_cache_load_wad(pics, *sp);
        }
        return *sp;
    }
    // Whether the picture cache remembers a name as missing, so it is not looked for again.
    bool remembered_missing(std::string_view name) const {
        auto it = pics.entries.find(name);
        return it != pics.entries.end() && !it->second;
    }
    FrameInputs inputs(bool with_view) {
        FrameInputs in;
        in.cvars = &cvars;
        in.console = &console;
        in.pic_cache = &pics;
        in.search_path = &search_path();
        in.dt = 0.01f;
        if (with_view) {
            in.client = &client;
            in.has_view = true;
            in.main_view.warp_mode = 0;
            in.view_weapon.kind = 2;
            FrameViewInput v;
            v.rect = {0, 0, 640, 480};
            v.client = &client;
            v.view_state = &state.main_view;
            in.views.push_back(v);
        }
        return in;
    }
    const std::vector<zframe::DrawCmd>& frame(FrameInputs in) {
        EXPECT_TRUE(host_render_frame(state, in));
        return renderer->frames.back().draw_commands;
    }
    void console_down() {
        console.open = true;
        console.view.slide = 1;
    }
};

// The characters of a draw list in push order.
std::string characters(const std::vector<zframe::DrawCmd>& cmds) {
    std::string out;
    for (const auto& c : cmds)
        if (const auto* ch = std::get_if<zframe::DrawCharacter>(&c)) out += static_cast<char>(ch->code);
    return out;
}

std::vector<zframe::DrawPicture> pictures_of(const std::vector<zframe::DrawCmd>& cmds, zframe::TextureId id) {
    std::vector<zframe::DrawPicture> out;
    for (const auto& c : cmds)
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->texture == id) out.push_back(*p);
    return out;
}

TEST(OverlayServices, TheConsoleDownShowsItsLinesAndInputLine) {
    Rig rig;
    zui::console_print(rig.console, "execing zorva.rc\n");
    rig.console.input_line = "map start";
    rig.console.cursor = rig.console.input_line.size();
    rig.console_down();
    for (bool view : {false, true}) {
        const std::string drawn = characters(rig.frame(rig.inputs(view)));
        EXPECT_NE(drawn.find("execingzorva.rc"), std::string::npos) << drawn; // blanks are not drawn
        EXPECT_NE(drawn.find("]mapstart"), std::string::npos) << drawn;
    }
    // Without a console picture the classic view lies on a dark fill over the upper half.
    const auto& cmds = rig.renderer->frames.back().draw_commands;
    bool fill = false;
    for (const auto& c : cmds)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c))
            fill = fill || (f->x == 0 && f->y == 0 && f->w == 640 && f->h == 240 && f->colour[3] > 0.5f);
    EXPECT_TRUE(fill);
}

TEST(OverlayServices, FramesCapturedForAThumbnailShowNoConsole) {
    Rig rig;
    zui::console_print(rig.console, "secret line\n");
    rig.console.input_line = "typing";
    rig.console_down();
    rig.files["gfx/conback.lmp"] = zsupport::build_lmp(2, 2, {1, 2, 3, 4});
    for (bool view : {false, true}) {
        FrameInputs in = rig.inputs(view);
        in.overlay.thumbnail_pending = true;
        const auto& cmds = rig.frame(std::move(in));
        EXPECT_EQ(characters(cmds), "");
        EXPECT_TRUE(pictures_of(cmds, 1).empty());
    }
    FrameInputs in = rig.inputs(true);
    in.overlay.bugreport_pending = true;
    EXPECT_EQ(characters(rig.frame(std::move(in))), "");
}

TEST(OverlayServices, NotifyLinesOnlyOverAViewWithKeysToTheGame) {
    struct Case {
        const char* label;
        bool view;
        uint8_t keys;
        bool console_down;
        bool automap;
        bool shown;
    };
    const Case cases[] = {
        {"view, game keys", true, zinput::KEY_GAME, false, false, true},
        {"no view", false, zinput::KEY_GAME, false, false, false},
        {"keys to the console", true, zinput::KEY_CONSOLE, false, false, false},
        {"keys to a menu", true, zinput::KEY_MENU, false, false, false},
        {"automap open", true, zinput::KEY_GAME, false, true, false},
        {"console down", true, zinput::KEY_GAME, true, false, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        zui::console_print(rig.console, "picked up\n");
        if (c.console_down) rig.console_down();
        FrameInputs in = rig.inputs(c.view);
        in.overlay.key_dest = c.keys;
        in.overlay.automap_open = c.automap;
        const std::string drawn = characters(rig.frame(std::move(in)));
        // The console down shows the line in its scrollback; the notify area is its only other place.
        const std::size_t at = drawn.find("pickedup");
        if (c.console_down)
            EXPECT_EQ(drawn.find("pickedup", at + 1), std::string::npos) << c.label;
        else
            EXPECT_EQ(at != std::string::npos, c.shown) << c.label << ": " << drawn;
    }
    // The lines go once their time is over (con_notifytime).
    Rig rig;
    zui::console_print(rig.console, "old news\n");
    rig.console.console_time = 3.5;
    EXPECT_EQ(characters(rig.frame(rig.inputs(true))).find("oldnews"), std::string::npos);
    zcore::cvar_set(rig.cvars, "con_notifytime", "10");
    EXPECT_NE(characters(rig.frame(rig.inputs(true))).find("oldnews"), std::string::npos);
}

TEST(OverlayServices, TheCentrePrintInPlayAndInACutScene) {
    struct Case {
        const char* label;
        uint8_t intermission;
        uint8_t keys;
        bool expired;
        bool shown;
    };
    const Case cases[] = {
        {"in play", 0, zinput::KEY_GAME, false, true},
        {"in play, keys to the console", 0, zinput::KEY_CONSOLE, false, false},
        {"in play, expired", 0, zinput::KEY_GAME, true, false},
        {"cut-scene", 3, zinput::KEY_GAME, false, true},
        {"cut-scene, expired: still the whole text", 3, zinput::KEY_GAME, true, true},
        {"finale screen", 2, zinput::KEY_GAME, false, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        zui::console_centerprint(rig.console, "The end", 2, 40);
        if (c.expired) rig.console.console_time = 5;
        rig.client.intermission = c.intermission;
        FrameInputs in = rig.inputs(true);
        in.overlay.key_dest = c.keys;
        const std::string drawn = characters(rig.frame(std::move(in)));
        EXPECT_EQ(drawn.find("Theend") != std::string::npos, c.shown) << c.label << ": " << drawn;
    }
}

TEST(OverlayServices, ConsoleBackgroundAndPausePicturesFromTheGame) {
    Rig rig;
    rig.files["gfx/conback.lmp"] = zsupport::build_lmp(4, 2, {1, 2, 3, 4, 5, 6, 7, 255});
    rig.files["gfx/pause.lmp"] = zsupport::build_lmp(24, 8, std::vector<uint8_t>(24 * 8, 9));
    rig.console_down();
    FrameInputs in = rig.inputs(true);
    in.overlay.paused = true;
    rig.frame(in);
    const auto& cmds = rig.frame(in); // pictures are made once and drawn every frame
    ASSERT_EQ(rig.renderer->textures.size(), 2u);
    const auto& back = rig.renderer->textures[0];
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.rgba.size(), 4u * 2 * 4);
    EXPECT_EQ(back.rgba[7 * 4 + 3], 0); // index 255 is transparent
    auto backs = pictures_of(cmds, 1);
    ASSERT_EQ(backs.size(), 1u);
    // Stretched over the whole screen, its bottom at the console's edge (half of 240 units, scale 2).
    EXPECT_EQ(backs[0].w, 640);
    EXPECT_EQ(backs[0].h, 480);
    EXPECT_EQ(backs[0].y + backs[0].h, 240);
    auto pause = pictures_of(cmds, 2);
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_EQ(pause[0].x, (320 - 24) / 2 * 2);
    EXPECT_EQ(pause[0].y, 48 * 2);
    EXPECT_EQ(pause[0].w, 48);
    EXPECT_EQ(pause[0].h, 16);
    EXPECT_EQ(rig.pics.entries.size(), 2u);

    // Not paused, or paused without a view: no pause picture.
    in.overlay.paused = false;
    EXPECT_TRUE(pictures_of(rig.frame(in), 2).empty());
    FrameInputs bare = rig.inputs(false);
    bare.overlay.paused = true;
    EXPECT_TRUE(pictures_of(rig.frame(std::move(bare)), 2).empty());
}

TEST(OverlayServices, MissingOrDamagedPicturesAreReadOnceAndDrawNothing) {
    Rig rig;
    rig.files["gfx/pause.lmp"] = {1, 2, 3}; // shorter than its header
    rig.console_down();
    FrameInputs in = rig.inputs(true);
    in.overlay.paused = true;
    for (int i = 0; i < 3; ++i) rig.frame(in);
    EXPECT_TRUE(rig.renderer->textures.empty());
    EXPECT_TRUE(rig.remembered_missing("gfx/pause.lmp"));
    EXPECT_TRUE(rig.remembered_missing("gfx/conback.lmp"));
    EXPECT_NE(characters(rig.renderer->frames.back().draw_commands).find("]"), std::string::npos);
}

TEST(OverlayServices, TheUiFontAtlasIsMadeDrawnAndUploadedThroughThePort) {
    Rig rig;
    zcore::cvar_set(rig.cvars, "con_modern", "1");
    rig.state.font = zui::font_atlas_new(zsupport::fake_faces());
    zui::console_print(rig.console, "hello\n");
    rig.console_down();
    const auto& cmds = rig.frame(rig.inputs(false));
    ASSERT_EQ(rig.renderer->textures.size(), 1u);
    EXPECT_EQ(rig.renderer->textures[0].width, zui::kAtlasSize);
    EXPECT_EQ(rig.renderer->textures[0].sampler, zframe::kSamplerLinearClamp);
    ASSERT_TRUE(rig.state.font->texture.has_value());
    const zframe::TextureId atlas = *rig.state.font->texture;
    EXPECT_FALSE(pictures_of(cmds, atlas).empty()); // the modern view's glyph quads
    EXPECT_EQ(characters(cmds), "");
    // The glyphs drawn this frame reached the texture before the render call.
    EXPECT_EQ(rig.renderer->updates, 1u);
    EXPECT_EQ(rig.renderer->textures[0].rgba, rig.state.font->pixels);
    // Nothing new to draw, nothing to upload; a new glyph is uploaded once.
    rig.frame(rig.inputs(false));
    EXPECT_EQ(rig.renderer->updates, 1u);
    zui::console_print(rig.console, "QXZ@#\n");
    rig.frame(rig.inputs(false));
    EXPECT_EQ(rig.renderer->updates, 2u);
    EXPECT_EQ(rig.renderer->textures.size(), 1u);
}

TEST(OverlayServices, WithoutAFontTheModernSettingFallsBackToTheCharacterSet) {
    Rig rig;
    rig.state.font = ui_font_atlas_make(zcore::Error{"built-in font mono is missing"}, rig.console);
    EXPECT_EQ(rig.state.font, nullptr);
    // The console wraps the line at its width; its rows joined give it back.
    std::string printed;
    for (const std::string& line : rig.console.classic_lines) printed += line;
    EXPECT_NE(
        printed.find(
            "UI font unavailable (built-in font mono is missing): the console uses the game's characters"),
        std::string::npos)
        << printed;
    EXPECT_NE(ui_font_atlas_make(zsupport::fake_faces(), rig.console), nullptr);
    zcore::cvar_set(rig.cvars, "con_modern", "1");
    rig.console.input_line = "quit";
    rig.console_down();
    EXPECT_NE(characters(rig.frame(rig.inputs(false))).find("]quit"), std::string::npos);
    EXPECT_TRUE(rig.renderer->textures.empty());
}

TEST(OverlayServices, EveryFrameRefreshesWhatTheShellExportsAndTheConsoleShows) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->frame_assembly.render_port = std::make_unique<FakeRenderer>();
    ASSERT_TRUE(host->subsystems->render_frame(*host, 0.01));
    // The level changed behind the console's back: the next frame brings its status line up to date.
    host->map_name = "e1m2";
    host->console.shell_map.clear();
    host->console.shell_gamedir.clear();
    host->console.shell_basedir.clear();
    ASSERT_TRUE(host->subsystems->render_frame(*host, 0.01));
    EXPECT_EQ(host->console.shell_map, "e1m2");
    EXPECT_FALSE(host->console.shell_gamedir.empty());
    EXPECT_EQ(host->console.shell_basedir, zcore::path_text(zserver::sv_search_path(*host->server).base_dir));
}

TEST(OverlayServices, TheHostDrawsItsConsoleOverTheGamesBackground) {
    const auto back = zsupport::build_lmp(2, 1, {30, 255});
    testing::GameFolder folder(768, {{"gfx/conback.lmp", std::string(back.begin(), back.end())}});
    auto host = testing::make_host(folder);
    auto port = std::make_unique<FakeRenderer>();
    FakeRenderer* renderer = port.get();
    host->frame_assembly.render_port = std::move(port);
    zui::console_print(host->console, "started\n");
    // Raised, nothing of the console shows; the view step's slide brings it down.
    host->console_shown = 0;
    ASSERT_TRUE(host->subsystems->render_frame(*host, 0.01));
    EXPECT_EQ(characters(renderer->frames.back().draw_commands).find("started"), std::string::npos);
    host->console_shown = 1;
    ASSERT_TRUE(host->subsystems->render_frame(*host, 0.01));
    const auto& cmds = renderer->frames.back().draw_commands;
    EXPECT_NE(characters(cmds).find("started"), std::string::npos);
    ASSERT_EQ(renderer->textures.size(), 1u);
    // The host's palette colours the picture; index 255 is see-through.
    const auto& rgba = renderer->textures[0].rgba;
    const auto& pal = host->palette;
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8)),
              (std::vector<uint8_t>{pal[90], pal[91], pal[92], 255, 0, 0, 0, 0}));
    EXPECT_EQ(pictures_of(cmds, 1).size(), 1u);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// The game's picture archive with the digits 1 and 0 of the status bar's numbers, 24 x 24 each.
std::vector<uint8_t> number_lumps() {
    std::vector<zsupport::WadEntrySpec> lumps;
    for (const char* name : {"NUM_1", "NUM_0"}) {
        zsupport::WadEntrySpec e;
        e.name = name;
        e.data = zsupport::build_lmp(24, 24, std::vector<uint8_t>(24 * 24, 7));
        lumps.push_back(e);
    }
    return zsupport::build_wad("WAD2", lumps);
}

TEST(OverlayServices, TheHudDrawsItsElementsWithThePicturesOfTheGame) {
    Rig rig;
    rig.files["gfx.wad"] = number_lumps();
    rig.client.stats[0] = 100;
    hud::HudState hud;
    hud::HudHost host;
    host.cvars = &rig.cvars;
    host.client = &rig.client;
    zcore::cvar_set(rig.cvars, "hud_layout", "health@bl,a0 armor@br,h");
    auto hud_frame = [&] {
        FrameInputs in = rig.inputs(true);
        in.hud_state = &hud;
        in.hud_host = &host;
        return rig.frame(std::move(in));
    };
    for (int i = 0; i < 2; ++i) {
        const auto& cmds = hud_frame();
        // 640 x 480 draws the HUD at scale 2: the number's three cells from (8, 208) in HUD units.
        std::vector<std::pair<float, float>> cells;
        for (const auto& c : cmds)
            if (const auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->w == 48 && p->h == 48)
                cells.emplace_back(p->x, p->y);
        EXPECT_EQ(cells, (std::vector<std::pair<float, float>>{{16, 416}, {64, 416}, {112, 416}}));
    }
    EXPECT_EQ(rig.renderer->textures.size(), 2u) << "each lump is made into a texture once";
    ASSERT_EQ(hud.layout.size(), 5u);
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "hud_preset")->text, "2");
}

// The HUD editor's preview draws every element of the layout, a hidden one faint so that it can still be
// placed, with the sample stats and as if no add-on weapon were in hand: the sample's own weapon is lit.
TEST(OverlayServices, TheHudEditorPreviewShowsHiddenElementsFaintAndNoAddOnInHand) {
    Rig rig;
    rig.files["gfx.wad"] = number_lumps();
    hud::HudState hud;
    hud::HudHost host;
    host.cvars = &rig.cvars;
    host.client = &rig.client;
    host.editor.open = true;
    host.editor.preview = 1;
    host.selected_addon = 4;
    zcore::cvar_set(rig.cvars, "hud_layout", "health@bl,a0,h weapons@tl");
    FrameInputs in = rig.inputs(true);
    in.hud_state = &hud;
    in.hud_host = &host;
    const auto& cmds = rig.frame(std::move(in));
    std::vector<float> number_alphas;
    bool lit = false;
    for (const auto& c : cmds) {
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->w == 48 && p->h == 48)
            number_alphas.push_back(p->colour[3]);
        // A lit weapon's cell: 18 x 12 units at scale 2 in its highlight colour.
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->w == 36 && f->h == 24)
            lit = lit || std::abs(f->colour[0] - 0.35f) < 1e-4f;
    }
    ASSERT_EQ(number_alphas.size(), 3u) << "the hidden health's three digits";
    for (float a : number_alphas) EXPECT_FLOAT_EQ(a, 0.3f);
    EXPECT_TRUE(lit) << "the sample's weapon is not lit: an add-on counted as in hand";
}

// The characters of a draw list with their positions, in push order.
std::vector<zframe::DrawCharacter> character_cells(const std::vector<zframe::DrawCmd>& cmds) {
    std::vector<zframe::DrawCharacter> out;
    for (const auto& c : cmds)
        if (const auto* ch = std::get_if<zframe::DrawCharacter>(&c)) out.push_back(*ch);
    return out;
}

TEST(OverlayServices, NotifyLinesAndTheCentrePrintSitWhereTheLayoutPlacesThem) {
    Rig rig;
    hud::HudState hud;
    hud::HudHost host;
    host.cvars = &rig.cvars;
    host.client = &rig.client;
    zcore::cvar_set(rig.cvars, "hud_layout", "notify@br,t5 center@tl,t5");
    zui::console_print(rig.console, "picked up\n");
    zui::console_centerprint(rig.console, "Go", 2, 40);
    FrameInputs in = rig.inputs(true);
    in.hud_state = &hud;
    in.hud_host = &host;
    const std::vector<zframe::DrawCharacter> cells = character_cells(rig.frame(std::move(in)));
    auto rect_of = [&](uint8_t kind) {
        for (std::size_t i = 0; i < hud.layout.size() && i < hud.rects.size(); ++i)
            if (hud.layout[i].kind == kind) return hud.rects[i];
        ADD_FAILURE() << "no element of kind " << int(kind);
        return hud::HudRect{};
    };
    // 640 x 480 at scale 2: a 320 x 240 HUD. The notify line ends at the right margin, on the bottom
    // row of its area; the centre print starts at the top left margin; both in the layout's colour 5.
    const hud::HudRect notify = rect_of(hud::HUD_NOTIFY), centre = rect_of(hud::HUD_CENTER);
    std::vector<zframe::DrawCharacter> line, go;
    for (const auto& c : cells) (c.code == 'G' || c.code == 'o' ? go : line).push_back(c);
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(go.size(), 2u);
    EXPECT_GT(line.front().x, 320.0f) << "the notify line is on the right half";
    EXPECT_FLOAT_EQ(line.back().x + line.back().size, (notify.x + notify.w) * 2);
    EXPECT_FLOAT_EQ(line.back().y, (notify.y + notify.h - 8) * 2);
    EXPECT_EQ(line.back().colour, hud::kHudPalette[5]);
    EXPECT_FLOAT_EQ(go[0].x, centre.x * 2);
    EXPECT_EQ(go[0].colour, hud::kHudPalette[5]);
}

// The fills of one colour in a draw list.
std::size_t fills_of(const std::vector<zframe::DrawCmd>& cmds, const std::array<float, 4>& colour) {
    std::size_t n = 0;
    for (const auto& c : cmds)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->colour == colour) ++n;
    return n;
}

TEST(OverlayServices, TheAssistsLockShowsTheBracketsAndItsEngagementTheLabel) {
    Rig rig;
    rig.state.font = zui::font_atlas_new(zsupport::fake_faces()); // the label's interface font
    for (auto [name, value] : {std::pair{"crosshair", "0"},
                               {"crosshair_color", "5"},
                               {"assist_autoaim_indicator", "1"},
                               {"assist_autoaim", "1"},
                               {"assist_autoaim_mode", "1"}})
        if (zcore::cvar_set(rig.cvars, name, value).status == zcore::CVAR_SET_MISSING)
            zcore::cvar_register(rig.cvars, name, value, 0);
    const std::array<float, 4> red = hud::kCrosshairPalette[5];
    auto frame = [&](bool locked, bool engaged) {
        FrameInputs in = rig.inputs(true);
        in.overlay.views = {OverlayView{1, {}, {}, locked, engaged}};
        return rig.frame(std::move(in));
    };
    EXPECT_EQ(fills_of(frame(false, false), red), 0u);
    EXPECT_EQ(fills_of(frame(true, false), red), 8u) << "two bars at each corner";
    const std::size_t plain = frame(false, false).size();
    EXPECT_GT(frame(false, true).size(), plain) << "the AUTO AIM label and its shadow";
}

} // namespace
} // namespace zorva::program
