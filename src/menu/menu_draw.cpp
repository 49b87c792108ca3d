/*
 * Draws one frame of the open menu into a shared draw context. menu_draw shades the screen, sets
 * the coordinate frame the page expects and hands over to that page's own draw function. It then
 * returns to the 640 x 360 frame and lays the hint bar, the Back button, the on-screen keyboard,
 * the popup and the prompts over the page, so what comes later covers what came before. The
 * context's scale is put back to its entry value before a drawn frame returns.
 */
#include "src/menu/menu_draw.h"

#include "src/menu/menu_addon_pages.h"
#include "src/menu/menu_browser.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_folder.h"
#include "src/menu/menu_help_page.h"
#include "src/menu/menu_hud_editor.h"
#include "src/menu/menu_mods_draw.h"
#include "src/menu/menu_saves.h"
#include "src/menu/menu_weapon_priority.h"
#include "src/menu/option_draw.h"
#include "src/menu/text_fields.h"

#include "zcore/lang.h"
#include "zframe/render_types.h"
#include "zinput/keys.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>

namespace zorva::menu {

namespace {

// A Back button reaching below this lies on the status bar's line of digits.
constexpr float kBackOverHud = 350;

// Folds two cvars into one row mode: 0 when autoaim is off, 2 when its mode is exactly 1, and 1
// for every other mode value.
void refresh_autoaim(MenuState& s, const zcore::CvarRegistry& reg) {
    if (!cvar_on(reg, "assist_autoaim"))
        s.autoaim_row_mode = 0;
    else
        s.autoaim_row_mode = zcore::cvar_value(reg, "assist_autoaim_mode") == 1.0f ? 2 : 1;
}

bool is_picture_page(MenuPage p) {
    return p == kPageMain || p == kPageSinglePlayer || p == kPageMultiplayer;
}

void back_button_draw(const MenuState& s, zui::DrawContext& ctx) {
    const auto r = menu_back_button_rect(s);
    if (!r) return;
    // The right and bottom edges are outside, and a pointer whose place is not known hovers over
    // nothing.
    const bool hovered = s.pointer_known && s.pointer_x >= r->x && s.pointer_x < r->x + r->w &&
                         s.pointer_y >= r->y && s.pointer_y < r->y + r->h;
    // Down at the screen's bottom edge the button lies on the HUD's status line, whose digits showed
    // through its panel: there it gets an opaque base.
    if (r->y + r->h > kBackOverHud) zui::draw_panel(ctx, r->x, r->y, r->w, r->h, 4, MENU_PANEL, std::nullopt);
    zui::draw_panel(ctx, r->x, r->y, r->w, r->h, 4, hovered ? MENU_SELECT : MENU_PANEL, MENU_FRAME);
    const zui::Rgba colour = hovered ? MENU_ACCENT : MENU_TEXT;
    if (s.gamepad_hints) {
        zui::draw_button(menu_glyphs(s), ctx, zui::Rect{r->x, r->y, r->w, r->h}, true, keys::BBUTTON,
                         zcore::tr("Back"), 9, colour);
        return;
    }
    // The label is cut to leave 3 units free on each side. The max keeps the width from going
    // negative on a button narrower than 6.
    const std::string label =
        zui::text_ellipsize(ctx.font.get(), ctx.scale, zcore::tr("< Back"), std::max(r->w - 6, 0.0f), 9);
    // Measured after the cut, so the text that is really drawn gets centred. With a width of 60
    // and a text of 40 it starts 10 in; a text of 58 would start 1 in and is held at 3.
    const float tw = zui::draw_text_width(ctx.font.get(), ctx.scale, label, 9);
    zui::draw_text(ctx, std::floor(std::max(r->x + 3, r->x + (r->w - tw) / 2)), r->y + r->h / 2 - 3.915f,
                   label, 9, colour);
}

} // namespace

bool menu_page_drawn(MenuPage page) {
    return page != 59 && page <= kPageFolderBrowser;
}

zui::GlyphFamily menu_glyphs(const MenuState& s) {
    return zui::GlyphFamily{s.glyph_style, &zinput::key_name};
}

void menu_frame_modern(zui::DrawContext& ctx) {
    zui::draw_update_scale(ctx);
}

void menu_frame_classic(zui::DrawContext& ctx) {
    zui::draw_update_scale(ctx);
    ctx.origin[0] += 160;
    ctx.origin[1] += 80;
}

// Ten steps a second through frames 1 to 6: time 0.75 gives 7.5, cut to 7, and 7 % 6 + 1 is frame
// 2. The second modulo keeps negative times in range, so a step of -1 gives frame 6.
uint32_t menu_cursor_frame(double time) {
    const double t = time * 10;
    int64_t n = 0;
    // A double outside the int64_t range must not be cast, as the result is undefined, so large
    // values are pinned first. NaN and infinity leave n at 0, which is frame 1.
    if (std::isfinite(t)) n = t >= 9.2e18 ? INT64_MAX : (t <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(t));
    return static_cast<uint32_t>(((n % 6) + 6) % 6 + 1);
}

std::optional<draw::Pic> menu_cursor_pic(double time, const draw::PicSource& pics) {
    return pics.get(fmt::format("gfx/menudot{}.lmp", menu_cursor_frame(time)));
}

void menu_draw_classic_title(zui::DrawContext& ctx, const draw::PicSource& pics, std::string_view name) {
    auto pic = pics.get(name);
    if (!pic) return;
    // The width is made signed before the subtraction, so a picture wider than the frame gets a
    // negative x and still sits centred: a width of 330 gives -5.
    const int64_t x = (320 - static_cast<int64_t>(pic->width)) / 2;
    zui::draw_pic(ctx, static_cast<float>(x), 4, pic);
}

void menu_draw_title_pic(zui::DrawContext& ctx, const draw::PicSource& pics, std::string_view name) {
    auto pic = pics.get(name);
    if (!pic) return;
    const int64_t x = (640 - static_cast<int64_t>(pic->width)) / 2;
    zui::draw_pic(ctx, static_cast<float>(x), 16, pic);
}

// The order of the tests decides which hints win, since the first match returns. An empty optional
// means no bar at all.
std::optional<std::vector<zui::ButtonHint>> menu_hints_for(const MenuState& s) {
    using H = std::vector<zui::ButtonHint>;
    const bool popup = !std::holds_alternative<std::monostate>(s.popup);
    // Tested before the popups, so the help page keeps its own hints even with a popup open.
    if (s.page == kPageHelp)
        return H{{keys::DPAD_UP, "Section"}, {keys::RSHOULDER, "Scroll"}, {keys::BBUTTON, "Back"}};
    if (std::holds_alternative<NewGameOptions>(s.popup) || std::holds_alternative<GraphicsPresets>(s.popup))
        return std::nullopt;
    if (s.page == 50 && !popup && s.option_cursor == 2) return std::nullopt;
    if (std::holds_alternative<SkillChoice>(s.popup))
        return H{{keys::ABUTTON, "Select"}, {keys::BBUTTON, "Cancel"}};
    if (std::holds_alternative<Confirm>(s.popup)) return H{{keys::ABUTTON, "Select"}};
    if (s.page == kPageFolderBrowser) {
        // The copy question takes only Select: the parent folder is no choice while it is open.
        if (s.folder_browser.copy_dialog) return H{{keys::ABUTTON, "Select"}};
        return H{{keys::ABUTTON, "Select"}, {keys::LSHOULDER, "Parent Folder"}};
    }
    if (s.page == kPageQuit) return H{{keys::ABUTTON, "Confirm"}};
    H hints;
    // These two pages have no bar of their own, but a popup over them still gets the general hints
    // below.
    if (!popup && (s.page == kPageServerBrowser || s.page == kPageDemos)) return std::nullopt;
    if (s.page == kPageLoad)
        hints.push_back({keys::ABUTTON, "Load"});
    else if (s.page == kPageSave)
        hints.push_back({keys::ABUTTON, "Save"});
    else if (s.page == 1)
        hints.push_back({keys::ABUTTON, "Bind"});
    else
        hints.push_back({keys::ABUTTON, "Select"});
    // The Back hint is left out when the Back button is on screen, because back_button_draw
    // already shows the B button there in gamepad mode.
    if (!menu_back_button_rect(s)) hints.push_back({keys::BBUTTON, "Back"});
    if (s.page == kPageOptionsRoot && !popup) hints.push_back({keys::YBUTTON, "Search"});
    if (s.page == 1 && !popup && !s.dropdown.open) hints.push_back({keys::XBUTTON, "Clear"});
    return hints;
}

void menu_draw_hint_bar(const MenuState& s, zui::DrawContext& ctx,
                        const std::vector<zui::ButtonHint>& hints) {
    const auto family = menu_glyphs(s);
    // The first pass only supplies the width, because the panel has to be drawn before the hints
    // that lie on it. A width of 100 gives a panel from 262 to 378 with the hints starting at 270.
    const float w = zui::draw_button_hints(family, ctx, 0, 344, hints, false);
    zui::draw_panel(ctx, 320 - w / 2 - 8, 341, w + 16, 19, 4, MENU_PANEL, MENU_FRAME);
    zui::draw_button_hints(family, ctx, std::floor(320 - w / 2), 344, hints, true);
}

void menu_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics,
               const zcore::CvarRegistry& reg, double time) {
    // Runs before the closed-page return, so the row mode follows the cvars even on frames where
    // no menu is drawn.
    refresh_autoaim(s, reg);
    if (s.page == kPageClosed) return;
    // In a game the table follows the custom_active cvar; outside one it depends on whether
    // customizations exist.
    s.addon_binding_table = s.in_game ? cvar_on(reg, "custom_active") : customizations_exist(reg);
    const float entry_scale = ctx.scale;
    // The HUD editor draws its whole screen itself: no shade, Back button, hint bar or popup is
    // added, and the scale has to be restored on this early return too.
    if (s.page == kPageHudEditor) {
        menu_hud_editor_draw(s, ctx, reg);
        ctx.scale = entry_scale;
        return;
    }
    zui::draw_push(ctx, zframe::DrawFill{0, 0, ctx.width, ctx.height, MENU_SHADE});
    if (is_picture_page(s.page))
        menu_frame_classic(ctx);
    else
        menu_frame_modern(ctx);
    switch (s.page) {
    case kPageMain:
        main_page_draw(s, ctx, pics, time);
        break;
    case kPageSinglePlayer:
        single_player_page_draw(s, ctx, pics, time);
        break;
    case kPageMultiplayer:
        multiplayer_page_draw(s, ctx, pics, time);
        break;
    case kPageOptionsRoot:
        options_root_draw(s, ctx, pics, reg, time);
        break;
    case kPageQuit:
        quit_page_draw(s, ctx);
        break;
    case kPageDeath:
        death_page_draw(s, ctx);
        break;
    case kPageLoad:
    case kPageSave:
        save_menu_draw(s, ctx, pics);
        break;
    case kPageDemos:
        demos_menu_draw(s, ctx);
        break;
    case kPageMods:
    case kPageLevels:
    case kPageArchive:
        mods_page_draw(s, ctx);
        break;
    case kPageHelp:
        help_draw(s, ctx);
        break;
    case kPageServerBrowser:
        server_browser_draw(s, ctx);
        break;
    case kPageFolderBrowser:
        dir_browser_draw(s.folder_browser, ctx, s.gamepad_hints, s.glyph_style);
        break;
    case 17:
        weapon_priority_page_draw(s, ctx, pics, reg);
        break;
    case 31:
    case 32:
        addon_page_draw(s, ctx, pics, reg, time, s.page);
        break;
    default:
        if (menu_is_option_page(s.page)) {
            option_page_draw(s, ctx, pics, reg, time);
            if (s.page == 48 || s.page == 49)
                demos_page_notice_draw(s.notice_lines, ctx, option_page_row_count(s));
            option_help_box_draw(s, ctx, reg);
            break;
        }
        stand_in_page_draw(s, ctx);
        break;
    }
    // The picture pages leave the origin shifted by 160 and 80 for their centred 320 x 200 frame.
    // Everything below uses 640 x 360 coordinates, so the frame is set again.
    menu_frame_modern(ctx);
    // One bar at most is drawn, in this order: the text for a running key capture or binding
    // conflict, the Type hint while osk_tag is not 2, then the page's hints. The death page and
    // pages 17, 31 and 32 get none from here.
    if (s.gamepad_hints && s.page != kPageDeath && s.page != 17 && s.page != 31 && s.page != 32) {
        if (s.bind_capture.armed || s.addon_capture || s.conflict.present) {
            const std::string t = zcore::tr("Press a button or key to bind (Start cancels)");
            const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9);
            zui::draw_panel(ctx, 320 - w / 2 - 8, 341, w + 16, 18, 4, zui::Rgba{0, 0, 0, 0.8f}, MENU_FRAME);
            zui::draw_text(ctx, 320 - w / 2, 346, t, 9, MENU_ACCENT);
        } else if (s.osk_tag != 2) {
            menu_draw_hint_bar(s, ctx, {{keys::ABUTTON, "Type"}});
        } else if (auto hints = menu_hints_for(s)) {
            menu_draw_hint_bar(s, ctx, *hints);
        }
    }
    // This order is the stacking order: the conflict prompt comes last and covers everything else.
    back_button_draw(s, ctx);
    if (osk_is_open(s)) osk_draw(s, ctx);
    popup_draw(s, ctx, reg);
    if (s.lockon_dialog_open) lockon_dialog_draw(s, ctx);
    if (s.conflict.present) conflict_prompt_draw(s, ctx);
    ctx.scale = entry_scale;
}

} // namespace zorva::menu
