// The menus' small dialogs: the quit and death pages, the four popups, the lock-on dialog and the
// key-conflict prompt, all in the modern frame.
#include "src/menu/menu_custom_game.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"

#include "zcore/display_name.h"
#include "zcore/lang.h"
#include "zframe/render_types.h"
#include "zinput/keys.h"

#include <fmt/format.h>

#include <cmath>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kQuitFill{0.05f, 0.04f, 0.03f, 0.92f};
constexpr zui::Rgba kDeathFill{0.05f, 0.04f, 0.03f, 0.95f};
constexpr zui::Rgba kPopupFill{0.06f, 0.05f, 0.04f, 0.98f};
constexpr zui::Rgba kPromptFill{0.04f, 0.04f, 0.04f, 1.0f};
// Play keeps a warm tint of its own when not chosen, where the other rows fall back to MENU_PANEL.
constexpr zui::Rgba kPlayIdle{0.25f, 0.16f, 0.06f, 0.6f};
constexpr zui::Rgba kBadgeText{0.08f, 0.05f, 0.02f, 1.0f};

// Measures at the context's scale, so the size passed here must be the one the text is drawn with,
// or centring drifts.
float width_of(zui::DrawContext& ctx, std::string_view text, float size) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

// Translated text centred on x 320.
void centred(zui::DrawContext& ctx, float y, std::string_view english, float size, const zui::Rgba& c) {
    // The text is translated before it is measured, since its width differs between languages.
    const std::string t = zcore::tr(english);
    zui::draw_text(ctx, 320 - width_of(ctx, t, size) / 2, y, t, size, c);
}

// The outline goes on after the fill, which would otherwise cover its inner edge.
void box(zui::DrawContext& ctx, float x, float y, float w, float h, const zui::Rgba& fill) {
    zui::draw_fill(ctx, x, y, w, h, fill);
    zui::draw_rect_outline(ctx, x, y, w, h, MENU_FRAME);
}

// One hint centred on x: the glyph badge, 5 units, the label.
void single_hint(const MenuState& s, zui::DrawContext& ctx, float cx, float y, int32_t key,
                 std::string_view label) {
    // The badge, gap and label are centred as one block: a badge of 13 and a label of 22 make 40
    // units, so with cx 250 drawing starts at x 230. The start is rounded down to a whole unit.
    const auto family = menu_glyphs(s);
    const float g = zui::glyph_badge_width(ctx.font.get(), ctx.scale, key, family, 13);
    const float t = width_of(ctx, zcore::tr(label), 9);
    zui::draw_button_hints(family, ctx, std::floor(cx - (g + 5 + t) / 2), y, {{key, std::string(label)}},
                           true);
}

// Row positions here and the bands in new_game_row_at describe the same rectangles, and the third
// row depends on the same customizations_exist test as in new_game_key. Change them together, or
// clicks land on the wrong row.
void new_game_draw(MenuState& s, const NewGameOptions& p, zui::DrawContext& ctx,
                   const zcore::CvarRegistry& reg) {
    const bool custom = customizations_exist(reg);
    zui::draw_panel(ctx, 180, 96, 280, 140, 5, kPopupFill, MENU_FRAME);
    centred(ctx, 106, "New Game", 9, MENU_ACCENT);
    // The title line appears only when the parked request carries one, and it is clipped so that a
    // long name stays inside the panel.
    if (s.pending_start && s.pending_start->title)
        centred(ctx, 118, zcore::display_name_clip(*s.pending_start->title, 44), 9, MENU_TEXT);
    const bool play = p.choice == 0;
    zui::draw_panel(ctx, 200, 134, 240, 32, 4, play ? MENU_SELECT : kPlayIdle,
                    play ? MENU_ACCENT : MENU_FRAME);
    centred(ctx, 143, "Play", 16, play ? MENU_ACCENT : MENU_TEXT);
    if (custom) {
        const std::string badge = zcore::tr("CUSTOM");
        const float w = width_of(ctx, badge, 7);
        // The badge hangs from the right edge of the Play row, 8 units in. Text 30 wide makes a
        // badge 40 wide at x 392, with its text starting 5 further on at 397.
        const float bx = 440 - (w + 10) - 8;
        zui::draw_panel(ctx, bx, 145.5f, w + 10, 11, 3, MENU_ACCENT, std::nullopt);
        zui::draw_text(ctx, bx + 5, 147.5f, badge, 7, kBadgeText);
    }
    const bool cust = p.choice == 1;
    zui::draw_panel(ctx, 200, 174, 240, 18, 4, cust ? MENU_SELECT : MENU_PANEL,
                    cust ? MENU_ACCENT : MENU_FRAME);
    centred(ctx, 178.5f, "Customize Experience", 9, cust ? MENU_ACCENT : MENU_TEXT);
    if (custom) {
        const bool reset = p.choice == 2;
        zui::draw_panel(ctx, 200, 198, 240, 16, 4, reset ? MENU_SELECT : MENU_PANEL,
                        reset ? MENU_ACCENT : MENU_FRAME);
        // Shows one key per device; new_game_key also takes Backspace for the same row.
        const int32_t key = s.gamepad_hints ? keys::XBUTTON : keys::DEL;
        const auto family = menu_glyphs(s);
        const float g = zui::glyph_badge_width(ctx.font.get(), ctx.scale, key, family, 13);
        const float t = width_of(ctx, zcore::tr("Disable All Modifications"), 9);
        zui::draw_button_hints(family, ctx, std::floor(320 - (g + 5 + t) / 2), 199.5f,
                               {{key, "Disable All Modifications"}}, true);
        // The summary sits below the reset row; without customizations, two fixed lines take up
        // the space of both.
        centred(ctx, 224, custom_game_summary(reg), 8, MENU_DIM);
    } else {
        centred(ctx, 202, "Standard rules, no add-ons.", 8, MENU_DIM);
        centred(ctx, 214, "Saves load in other source ports too.", 8, MENU_DIM);
    }
    if (s.gamepad_hints) menu_draw_hint_bar(s, ctx, {{keys::ABUTTON, "Select"}, {keys::BBUTTON, "Cancel"}});
}

// The row texts are tied to the commands only by index, so reordering them here means reordering
// kPresetKeys as well.
void presets_draw(MenuState& s, const GraphicsPresets& p, zui::DrawContext& ctx) {
    static constexpr std::string_view kRows[3][3] = {
        {"Classic", "Like the re-release: enhanced models,", "no added effects."},
        {"Enhanced", "Every enhancement at its highest quality.", "Needs a capable GPU."},
        {"Low-End", "Fastest. No anti-aliasing, original", "models, lowest effect quality."},
    };
    zui::draw_panel(ctx, 150, 72, 340, 214, 5, kPopupFill, MENU_FRAME);
    centred(ctx, 82, "Choose a Graphics Preset", 9, MENU_ACCENT);
    centred(ctx, 96, "Everything can be changed later in Options.", 8, MENU_DIM);
    for (uint32_t k = 0; k < 3; ++k) {
        // The cards start at 116, 168 and 220 and are 46 tall, the same figures preset_row_at
        // uses.
        const float y = 116 + 52 * static_cast<float>(k);
        const bool chosen = p.choice == k;
        zui::draw_panel(ctx, 166, y, 308, 46, 4, chosen ? MENU_SELECT : MENU_PANEL,
                        chosen ? MENU_ACCENT : MENU_FRAME);
        zui::draw_text(ctx, 176, y + 7, zcore::tr(kRows[k][0]), 12, chosen ? MENU_ACCENT : MENU_TEXT);
        zui::draw_text(ctx, 176, y + 23, zcore::tr(kRows[k][1]), 8, MENU_DIM);
        zui::draw_text(ctx, 176, y + 33, zcore::tr(kRows[k][2]), 8, MENU_DIM);
    }
    if (s.gamepad_hints) {
        const std::vector<zui::ButtonHint> hints = {{keys::ABUTTON, "Select"},
                                                    {keys::BBUTTON, "Keep Defaults"}};
        const auto family = menu_glyphs(s);
        // The hints go through draw_button_hints twice: the first pass gives the width the panel
        // needs, the second puts them on top of it. A width of 100 gives a panel 116 wide at x 262
        // and hints from x 270.
        const float w = zui::draw_button_hints(family, ctx, 0, 304, hints, false);
        zui::draw_panel(ctx, 320 - w / 2 - 8, 301, w + 16, 19, 4, MENU_PANEL, MENU_FRAME);
        zui::draw_button_hints(family, ctx, std::floor(320 - w / 2), 304, hints, true);
    } else {
        // Fits between the last card, which ends at 266, and the bottom of the panel at 286.
        centred(ctx, 272, "Esc keeps the defaults", 8, MENU_DIM);
    }
}

// Rows must keep the 156 start and 14 pitch of skill_row_at. The number before each name is the
// key skill_key accepts for it, one above the skill value.
void skill_draw(const SkillChoice& p, zui::DrawContext& ctx) {
    static constexpr std::string_view kSkills[4] = {"Easy", "Normal", "Hard", "Nightmare"};
    zui::draw_panel(ctx, 170, 120, 300, 120, 5, kPopupFill, MENU_FRAME);
    centred(ctx, 130, "Choose skill", 9, MENU_ACCENT);
    // Stands in for the separate confirmation that menu_start_pending_game skips when a skill has
    // to be chosen.
    if (p.in_game) centred(ctx, 142, "The current game will end", 9, MENU_DIM);
    for (uint32_t k = 0; k < 4; ++k) {
        const float y = 156 + 14 * static_cast<float>(k);
        const bool chosen = p.skill == k;
        if (chosen) zui::draw_panel(ctx, 230, y - 2, 180, 13, 3, MENU_SELECT, std::nullopt);
        centred(ctx, y + 1, fmt::format("{}  {}", k + 1, kSkills[k]), 9, chosen ? MENU_ACCENT : MENU_TEXT);
    }
}

void confirm_draw(const MenuState& s, const Confirm& p, zui::DrawContext& ctx) {
    zui::draw_panel(ctx, 170, 120, 300, 120, 5, kPopupFill, MENU_FRAME);
    // The first line is coloured as the heading. Five lines fit, the last at y 190; a sixth would
    // start at 204 and run into the buttons at 212.
    for (std::size_t i = 0; i < p.lines.size(); ++i)
        centred(ctx, 134 + 14 * static_cast<float>(i), p.lines[i], 9, i == 0 ? MENU_ACCENT : MENU_TEXT);
    const auto family = menu_glyphs(s);
    // Both button rectangles repeat those in confirm_button_at: x 220 to 300 confirms and 340 to
    // 420 cancels, from y 212 to 228.
    zui::draw_panel(ctx, 220, 212, 80, 16, 4, p.confirm_focused ? MENU_SELECT : MENU_PANEL, MENU_FRAME);
    zui::draw_button(family, ctx, zui::Rect{220, 212, 80, 16}, false, 0, zcore::tr(p.confirm_label), 9,
                     p.confirm_focused ? MENU_ACCENT : MENU_DIM);
    zui::draw_panel(ctx, 340, 212, 80, 16, 4, p.confirm_focused ? MENU_PANEL : MENU_SELECT, MENU_FRAME);
    // Only Cancel carries a gamepad glyph, because that button cancels wherever the focus is,
    // while the accept button follows the focus.
    zui::draw_button(family, ctx, zui::Rect{340, 212, 80, 16}, s.gamepad_hints, keys::BBUTTON,
                     zcore::tr("Cancel"), 9, p.confirm_focused ? MENU_DIM : MENU_ACCENT);
}

} // namespace

void quit_page_draw(MenuState& s, zui::DrawContext& ctx) {
    box(ctx, 224, 144, 192, 64, kQuitFill);
    centred(ctx, 156, "Really quit?", 10.8f, MENU_TEXT);
    static constexpr std::string_view kLetters[2] = {"Y", "N"}, kLabels[2] = {"Yes", "No"};
    for (uint32_t i = 0; i < 2; ++i) {
        const float x = i == 0 ? 248.0f : 328.0f;
        // quit_choice 0 is Yes and 1 is No, in drawing order from left to right.
        const bool chosen = s.quit_choice == i;
        if (chosen) zui::draw_fill(ctx, x, 178, 64, 14, MENU_SELECT);
        zui::draw_rect_outline(ctx, x, 178, 64, 14, MENU_FRAME);
        const zui::Rgba colour = chosen ? MENU_ACCENT : MENU_TEXT;
        if (s.gamepad_hints) {
            zui::draw_button(menu_glyphs(s), ctx, zui::Rect{x, 178, 64, 14}, i == 1, keys::BBUTTON,
                             zcore::tr(kLabels[i]), 9, colour);
            continue;
        }
        // (Y)es and (N)o in English; elsewhere the key letter in brackets before the translation.
        const std::string rest = zcore::lang_current() == 0 ? ")" + std::string(kLabels[i].substr(1))
                                                            : ") " + zcore::tr(kLabels[i]);
        // The label is drawn in three pieces to colour the key letter, so the whole string is
        // measured first for centring. A width of 30 in the 64-unit button leaves 17 on the left.
        const float whole = width_of(ctx, "(" + std::string(kLetters[i]) + rest, 9);
        float pen = x + std::floor((64 - whole) / 2);
        // Each draw returns the width it used, which moves the pen to the start of the next piece.
        pen += zui::draw_text(ctx, pen, 181, "(", 9, MENU_TEXT);
        pen += zui::draw_text(ctx, pen, 181, kLetters[i], 9, MENU_ACCENT);
        zui::draw_text(ctx, pen, 181, rest, 9, MENU_TEXT);
    }
}

void death_page_draw(MenuState& s, zui::DrawContext& ctx) {
    static constexpr std::string_view kLabels[4] = {"Continue from most recent save", "Select save",
                                                    "Restart level", "Return to main menu"};
    box(ctx, 148, 96, 344, 152, kDeathFill);
    centred(ctx, 112, "You died", 10.8f, MENU_ACCENT);
    for (uint32_t k = 0; k < 4; ++k) {
        // Rows start at y 140, 164, 188 and 212, each with a 20-unit highlight, so 4 units stay
        // free between them.
        const float y = 140 + 24 * static_cast<float>(k);
        if (s.death_choice == k) zui::draw_fill(ctx, 160, y, 320, 20, MENU_SELECT);
        // The number shown is one above death_choice: choice 0 is the line starting with "1."
        const std::string line = zcore::tr(fmt::format("{}. {}", k + 1, zcore::tr(kLabels[k])));
        zui::draw_text(ctx, 168, y + 4, line, 9, MENU_TEXT);
    }
}

void popup_draw(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg) {
    if (std::holds_alternative<std::monostate>(s.popup)) return;
    // The shade covers the full context and is pushed first so that it dims the page behind and
    // not the popup. With no popup open, the early return leaves the page undimmed.
    zui::draw_push(ctx, zframe::DrawFill{0, 0, ctx.width, ctx.height, MENU_SHADE});
    if (auto* p = std::get_if<GraphicsPresets>(&s.popup)) presets_draw(s, *p, ctx);
    if (auto* p = std::get_if<NewGameOptions>(&s.popup)) new_game_draw(s, *p, ctx, reg);
    if (auto* p = std::get_if<SkillChoice>(&s.popup)) skill_draw(*p, ctx);
    if (auto* p = std::get_if<Confirm>(&s.popup)) confirm_draw(s, *p, ctx);
}

void lockon_dialog_draw(MenuState& s, zui::DrawContext& ctx) {
    box(ctx, 90, 160, 460, 92, kPromptFill);
    std::string names;
    // The separator goes before every name but the first, so two keys read as "A / B" with nothing
    // trailing.
    for (std::size_t i = 0; i < s.lockon_keys.size(); ++i) {
        if (i > 0) names += " / ";
        names += zinput::key_name(s.lockon_keys[i]);
    }
    // The names are filled in after translation, so a language can place them wherever its
    // sentence needs them. The result is already translated, which is why it is centred by hand
    // instead of through centred().
    const std::string first = zcore::lang_format(zcore::tr("{} already assigned"), {names});
    zui::draw_text(ctx, 320 - width_of(ctx, first, 9) / 2, 172, first, 9, MENU_TEXT);
    centred(ctx, 194, "Open Controls to remap Lock-on?", 9, MENU_TEXT);
    const std::string yes = zcore::tr("Yes");
    // Yes is centred on x 270 and No on 370, 50 units either side of the middle. A true
    // lockon_dialog_focus means Yes.
    zui::draw_text(ctx, 270 - width_of(ctx, yes, 9) / 2, 226, yes, 9,
                   s.lockon_dialog_focus ? MENU_ACCENT : MENU_DIM);
    const zui::Rgba no_colour = s.lockon_dialog_focus ? MENU_DIM : MENU_ACCENT;
    if (s.gamepad_hints) {
        zui::draw_button(menu_glyphs(s), ctx, zui::Rect{320, 222, 100, 16}, true, keys::BBUTTON,
                         zcore::tr("No"), 9, no_colour);
    } else {
        // The slot is 100 units wide, and 94 leaves a margin of 3 on each side. A word 20 wide
        // starts at x 360; one that fills the limit starts at 323, which is also the lowest start
        // allowed.
        const std::string no = zui::text_ellipsize(ctx.font.get(), ctx.scale, zcore::tr("No"), 94, 9);
        const float w = width_of(ctx, no, 9);
        zui::draw_text(ctx, std::floor(std::max(320 + (100 - w) / 2, 323.0f)), 226.085f, no, 9, no_colour);
    }
}

void conflict_prompt_draw(MenuState& s, zui::DrawContext& ctx) {
    box(ctx, 110, 152, 420, 94, kPromptFill);
    const auto family = menu_glyphs(s);
    const float g = zui::glyph_badge_width(ctx.font.get(), ctx.scale, s.conflict.key, family, 13);
    const std::string assigned = zcore::tr("is already assigned");
    // Badge, 5-unit gap and text are centred as one line, so the glyph's width has to be known
    // before anything is drawn.
    const float x0 = 320 - (g + 5 + width_of(ctx, assigned, 9)) / 2;
    const float drawn = zui::draw_glyph_badge(family, ctx, x0, 159, s.conflict.key, 13);
    zui::draw_text(ctx, x0 + drawn + 5, 162, assigned, 9, MENU_ACCENT);
    std::string bound;
    // The key is checked against both ends of the snapshot before it is used as an index. A key
    // out of range or without a binding leaves the text empty, and the line stays blank.
    if (s.conflict.key >= 0 && static_cast<std::size_t>(s.conflict.key) < s.binding_snapshot.size() &&
        s.binding_snapshot[static_cast<std::size_t>(s.conflict.key)])
        bound = zcore::display_name_clip(*s.binding_snapshot[static_cast<std::size_t>(s.conflict.key)], 65);
    centred(ctx, 179, bound, 9, MENU_TEXT);
    centred(ctx, 196, "Replace this binding?", 9, MENU_TEXT);
    // The two hints sit 70 units either side of the centre. On a keyboard the No badge shows
    // Enter, whereas in the Confirm popup Enter follows the focused button.
    single_hint(s, ctx, 250, 217, s.gamepad_hints ? keys::ABUTTON : 'y', "Yes");
    single_hint(s, ctx, 390, 217, s.gamepad_hints ? keys::BBUTTON : keys::ENTER, "No");
}

} // namespace zorva::menu
