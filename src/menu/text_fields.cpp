/*
 * Edits the text row under the menu cursor and runs the on-screen keyboard. An edit rebuilds a
 * snapshot with field(), from the cvar's text and the caret and anchor in MenuState, changes a
 * copy of the text, hands it to write_back() and records the new caret with store(). Pointer input
 * finds its caret position from the text_field_hits kept in the state. osk_key() moves over the
 * key grid and passes characters to osk_type_char() and osk_backspace(), which pick the target by
 * page and fall back to the text row functions. The keyboard's whole state is osk_tag, osk_row and
 * osk_column, where osk_tag is 0 for small letters, 1 for capitals and 2 for closed.
 */
#include "src/menu/text_fields.h"

#include "src/menu/menu_browser.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_mods.h"
#include "src/menu/menu_search.h"
#include "src/menu/option_draw.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// A working copy made for one call. Caret and anchor count code points, not bytes, and lie within
// 0 to text.size(); the selection is the span between them in either order, empty when they are
// equal.
struct Field {
    MenuItem item;
    std::vector<char32_t> text;
    std::size_t caret = 0, anchor = 0;
};

// The stored selection holds good for one page and row. On another row the caret starts at the end
// of the text with nothing selected.
std::optional<Field> field(const MenuState& s, const zcore::CvarRegistry& reg) {
    auto item = current_text_field(s);
    if (!item) return std::nullopt;
    Field f{*item, codepoints_from_utf8(cvar_text(reg, item->setting))};
    const std::size_t n = f.text.size();
    if (s.text_selection.page == s.page && s.text_selection.row == s.option_cursor) {
        // The cvar can have become shorter since the selection was stored, so both ends are
        // clamped; the erase and insert calls below index the text with them unchecked.
        f.caret = std::min<std::size_t>(s.text_selection.caret, n);
        f.anchor = std::min<std::size_t>(s.text_selection.anchor, n);
    } else {
        f.caret = f.anchor = n;
    }
    return f;
}

void store(MenuState& s, std::size_t caret, std::size_t anchor) {
    s.text_selection = {s.page, s.option_cursor, static_cast<uint32_t>(caret), static_cast<uint32_t>(anchor)};
}

// Compares with the text that field() read, so an edit that changes nothing does not set the cvar.
// Pass the Field as it was before the edit.
void write_back(zcore::CvarRegistry& reg, const Field& f, const std::vector<char32_t>& text) {
    if (text != f.text) zcore::cvar_set(reg, f.item.setting, utf8_from_codepoints(text, 0, text.size()));
}

bool is_file_name_setting(std::string_view setting) {
    return setting == "_demo_rename" || setting == "_export_name";
}

// osk_key() and osk_draw() both index these rows by osk_row and osk_column, so a row must keep ten
// characters.
constexpr std::string_view kOskRows[4] = {"1234567890", "qwertyuiop", "asdfghjkl.", "zxcvbnm-_:"};
constexpr std::string_view kWideKeys[4] = {"Shift", "Space", "Del", "Done"};
// The first grid column of each wide key. It must agree with column * 4 / 10, which maps columns
// 0-2 to key 0, 3-4 to key 1, 5-7 to key 2 and 8-9 to key 3.
constexpr uint8_t kWideColumn[4] = {0, 3, 5, 8};

} // namespace

std::vector<char32_t> text_field_char_filter(std::string_view text, std::string_view setting,
                                             std::size_t room) {
    // Room is used up by accepted characters, not by those read: "a;b/c" for a file name setting
    // with room 3 gives "abc".
    std::vector<char32_t> out;
    const bool file_name = is_file_name_setting(setting);
    for (char32_t c : codepoints_from_utf8(text)) {
        if (out.size() >= room) break;
        if (c < 32 || c > 126 || c == '"' || c == ';') continue;
        if (file_name && std::u32string_view(U"*/:<>?\\|").find(c) != std::u32string_view::npos) continue;
        out.push_back(c);
    }
    return out;
}

std::optional<MenuItem> current_text_field(const MenuState& s) {
    auto item = menu_row_item(s, s.page, s.option_cursor);
    if (!item || item->kind != MenuItemKind::TextField) return std::nullopt;
    return item;
}

// Replaces the selection even when the filter accepts none of the new text; the selected part is
// then just removed.
void text_field_insert(MenuState& s, std::string_view text, zcore::CvarRegistry& reg) {
    auto f = field(s, reg);
    if (!f) return;
    const std::size_t lo = std::min(f->caret, f->anchor), hi = std::max(f->caret, f->anchor);
    std::vector<char32_t> t = f->text;
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(lo), t.begin() + static_cast<std::ptrdiff_t>(hi));
    // Room is measured after the selection is gone. With a limit of 8, a full field and 3
    // characters selected, 5 remain and 3 may come in. The comparison keeps the unsigned
    // subtraction from wrapping when the cvar already holds more than the limit.
    const std::size_t room = t.size() < f->item.number ? f->item.number - t.size() : 0;
    const auto accepted = text_field_char_filter(text, f->item.setting, room);
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(lo), accepted.begin(), accepted.end());
    write_back(reg, *f, t);
    // Caret and anchor both go behind the accepted characters, so the next insertion continues
    // there.
    store(s, lo + accepted.size(), lo + accepted.size());
}

void text_field_delete(MenuState& s, bool forward, zcore::CvarRegistry& reg) {
    auto f = field(s, reg);
    if (!f) return;
    std::size_t lo = std::min(f->caret, f->anchor), hi = std::max(f->caret, f->anchor);
    // Without a selection, the span grows by one character in the asked direction. At either end
    // of the text nothing is left to take, and just the caret is stored.
    if (lo == hi) {
        if (forward) {
            if (hi >= f->text.size()) return store(s, lo, lo);
            ++hi;
        } else {
            if (lo == 0) return store(s, lo, lo);
            --lo;
        }
    }
    std::vector<char32_t> t = f->text;
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(lo), t.begin() + static_cast<std::ptrdiff_t>(hi));
    write_back(reg, *f, t);
    store(s, lo, lo);
}

bool text_field_cursor_key(MenuState& s, int32_t key, const zcore::CvarRegistry& reg) {
    auto f = field(s, reg);
    if (!f) return false;
    std::size_t c = f->caret, a = f->anchor;
    const std::size_t n = f->text.size();
    // Without Shift, an arrow key on a selection goes to that side's end instead of moving by one:
    // with 2 to 5 selected, Left gives 2 and Right gives 5.
    const bool shift = s.shift_held, selection = c != a;
    bool caret_key = true;
    if (key == keys::LEFTARROW || key == keys::DPAD_LEFT)
        c = shift || !selection ? (c == 0 ? 0 : c - 1) : std::min(c, a);
    else if (key == keys::RIGHTARROW || key == keys::DPAD_RIGHT)
        c = shift || !selection ? std::min(c + 1, n) : std::max(c, a);
    else if (key == keys::HOME || key == keys::KP_HOME)
        c = 0;
    else if (key == keys::END || key == keys::KP_END)
        c = n;
    else
        caret_key = false;
    // With Shift the anchor stays put, so the selection grows or shrinks as the caret moves.
    if (caret_key && !shift) a = c;
    // Also runs for keys that are not caret keys; the unchanged caret and anchor are then stored
    // for this row.
    store(s, c, a);
    return caret_key;
}

void text_field_select_all(MenuState& s, const zcore::CvarRegistry& reg) {
    auto f = field(s, reg);
    if (!f) return;
    // The anchor is at the start and the caret at the end, so a following Shift+Left takes the
    // last character out of the selection.
    store(s, f->text.size(), 0);
}

void text_field_paste(MenuState& s, std::string_view clipboard, zcore::CvarRegistry& reg) {
    // On one line: the line ends at its end dropped, other control characters made blanks.
    while (!clipboard.empty() && (clipboard.back() == '\r' || clipboard.back() == '\n'))
        clipboard.remove_suffix(1);
    // A line break inside the text becomes one blank per character, so "a\r\nb" turns into "a",
    // two blanks and "b".
    std::string text;
    for (std::size_t pos = 0; pos < clipboard.size();) {
        char32_t c = zcore::utf8_next(clipboard, pos);
        if (c < 32 || (c >= 127 && c <= 159)) c = U' ';
        zcore::utf8_append(text, c);
    }
    // Outside the HUD editor the whole text goes in at once, so the field's length limit and
    // filter apply to it as one insertion.
    if (s.page != kPageHudEditor) return text_field_insert(s, text, reg);
    // The HUD editor's number and preset name take it as typed, each character by its own rule.
    for (std::size_t pos = 0; pos < text.size();) (void)menu_char_input(s, zcore::utf8_next(text, pos), reg);
}

std::string text_field_selected_text(const MenuState& s, const zcore::CvarRegistry& reg) {
    auto f = field(s, reg);
    if (!f) return {};
    return utf8_from_codepoints(f->text, std::min(f->caret, f->anchor), std::max(f->caret, f->anchor));
}

namespace {

// Puts the caret at the stop nearest to x. On a tie the earlier stop wins, because the comparison
// is strict.
void place_caret(MenuState& s, uint32_t row, float x, const zcore::CvarRegistry& reg, bool keep_anchor) {
    auto hit = std::find_if(s.text_field_hits.begin(), s.text_field_hits.end(),
                            [&](const TextFieldHit& h) { return h.row == row; });
    if (hit == s.text_field_hits.end() || hit->stops.empty() || x < 317) return;
    std::size_t best = 0;
    for (std::size_t i = 1; i < hit->stops.size(); ++i)
        if (std::fabs(hit->stops[i] - x) < std::fabs(hit->stops[best] - x)) best = i;
    // field() reads the row under option_cursor, not `row`, so the cursor must already be on the
    // pointed row when this is called.
    auto f = field(s, reg);
    if (!f) return;
    // Stop 0 stands for text position `first`: with first 4, stop 2 is caret 6. The clamp covers a
    // text that has become shorter than the recorded stops.
    const std::size_t caret = std::min(best + hit->first, f->text.size());
    store(s, caret, keep_anchor ? f->anchor : caret);
}

} // namespace

void text_field_click(MenuState& s, uint32_t row, float x, const zcore::CvarRegistry& reg) {
    auto hit = std::find_if(s.text_field_hits.begin(), s.text_field_hits.end(),
                            [&](const TextFieldHit& h) { return h.row == row; });
    // The same test as in place_caret(), repeated so that a press outside the text area does not
    // begin a drag.
    if (hit == s.text_field_hits.end() || x < 317) return;
    // Shift+click keeps the old anchor and so extends the selection; a plain click sets both ends
    // to the new caret.
    place_caret(s, row, x, reg, s.shift_held);
    s.text_drag = {true, row};
}

void text_field_drag(MenuState& s, uint32_t row, float x, const zcore::CvarRegistry& reg) {
    // The anchor stays where the click put it, so the drag selects from there to the pointer.
    place_caret(s, row, x, reg, true);
}

// The on-screen keyboard. It types into the option pages' text fields, the settings search, the server
// browser's filter text, the mods pages' filters and the HUD editor's preset name.
void osk_open(MenuState& s) {
    s.osk_tag = 0;
    s.osk_row = 0;
    s.osk_column = 0;
}

void osk_type_char(MenuState& s, char32_t c, zcore::CvarRegistry& reg) {
    if (auto list = mods_page_list(s.page)) {
        // The filter is kept in bytes, so a character must be printable ASCII for the cast to char
        // to keep its value.
        if (c < 32 || c > 126) return;
        vaultrix::modmenu_view(s.mods, *list).filter += static_cast<char>(c);
        return vaultrix::modmenu_rebuild(s.mods, menu_archive(s), *list);
    }
    // A character outside ASCII has no single char form and is passed on as '\0'.
    if (s.page == kPageOptionsRoot) return settings_search_add_char(s, c < 128 ? static_cast<char>(c) : '\0');
    if (s.page == kPageServerBrowser) return server_browser_type_char(s, c);
    if (s.page == kPageHudEditor) return hud::hud_editor_char(s.hud_editor, c); // its Save As name
    std::string text;
    zcore::utf8_append(text, c);
    text_field_insert(s, text, reg);
}

void osk_backspace(MenuState& s, zcore::CvarRegistry& reg) {
    if (auto list = mods_page_list(s.page)) {
        std::string& filter = vaultrix::modmenu_view(s.mods, *list).filter;
        // With nothing to remove, the list is not rebuilt.
        if (filter.empty()) return;
        filter.pop_back();
        return vaultrix::modmenu_rebuild(s.mods, menu_archive(s), *list);
    }
    if (s.page == kPageOptionsRoot) return settings_search_backspace(s);
    if (s.page == kPageServerBrowser) return server_browser_backspace(s);
    if (s.page == kPageHudEditor) return (void)hud::hud_editor_input(s.hud_editor, keys::BACKSPACE, reg);
    text_field_delete(s, false, reg);
}

void osk_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    // On the HUD editor page the keyboard has a target just while the Save As popup is up.
    const bool hud_name =
        s.page == kPageHudEditor && std::holds_alternative<hud::popup::SaveAs>(s.hud_editor.popup);
    // When the target has gone, for example because the popup closed, the keyboard closes itself
    // without a sound and the key is dropped.
    if (!current_text_field(s) && s.page != kPageOptionsRoot && s.page != kPageServerBrowser && !hud_name &&
        !mods_page_list(s.page)) {
        s.osk_tag = 2;
        return;
    }
    auto moved = [&] { out.push_back(MenuAction::sound(kSoundMove)); };
    // The wide key under the current column; it counts just on row 4. Up and down keep the column,
    // so column 6 on a letter row leads down to key 2, Del.
    const uint8_t wide = static_cast<uint8_t>(s.osk_column * 4 / 10);
    switch (key) {
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        if (s.osk_row < 4) {
            char c = kOskRows[s.osk_row][std::min<uint8_t>(s.osk_column, 9)];
            // Shift stays on after a character until it is toggled again, and it changes letters
            // alone: digits and punctuation are the same in both states.
            if (s.osk_tag == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            osk_type_char(s, static_cast<char32_t>(c), reg);
        } else if (wide == 0) {
            s.osk_tag = s.osk_tag == 1 ? 0 : 1;
        } else if (wide == 1) {
            osk_type_char(s, U' ', reg);
        } else if (wide == 2) {
            osk_backspace(s, reg);
        } else {
            s.osk_tag = 2;
            out.push_back(MenuAction::sound(kSoundEnter));
            return;
        }
        return moved();
    case keys::YBUTTON:
        s.osk_tag = s.osk_tag == 1 ? 0 : 1;
        return moved();
    case keys::ESCAPE:
    case keys::BBUTTON:
    case keys::kFirstPadKey:
        s.osk_tag = 2;
        out.push_back(MenuAction::sound(kSoundBack));
        return;
    case keys::BACKSPACE:
    case keys::XBUTTON:
        osk_backspace(s, reg);
        return moved();
    case keys::UPARROW:
    case keys::DPAD_UP:
        // Adding 4 modulo 5 steps back one row without going below zero: row 0 wraps to row 4, the
        // wide keys.
        s.osk_row = static_cast<uint8_t>((s.osk_row + 4) % 5);
        return moved();
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        s.osk_row = static_cast<uint8_t>((s.osk_row + 1) % 5);
        return moved();
    case keys::LEFTARROW:
    case keys::DPAD_LEFT:
        // On the wide row a step goes from key to key, not column to column: from column 6 (key
        // 2), Left gives key 1 and so column 3.
        if (s.osk_row < 4)
            s.osk_column = static_cast<uint8_t>((s.osk_column + 9) % 10);
        else
            s.osk_column = kWideColumn[(wide + 3) % 4];
        return moved();
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        if (s.osk_row < 4)
            s.osk_column = static_cast<uint8_t>((s.osk_column + 1) % 10);
        else
            s.osk_column = kWideColumn[(wide + 1) % 4];
        return moved();
    default:
        return;
    }
}

void osk_draw(const MenuState& s, zui::DrawContext& ctx) {
    const zui::Rgba frame{0.35f, 0.27f, 0.16f, 0.9f}, select{0.6f, 0.38f, 0.12f, 0.45f};
    const zui::Rgba text{0.88f, 0.86f, 0.82f, 1.0f};
    zui::draw_fill(ctx, 214, 234, 212, 82, zui::Rgba{0.05f, 0.04f, 0.03f, 0.95f});
    zui::draw_rect_outline(ctx, 214, 234, 212, 82, zui::Rgba{0.55f, 0.42f, 0.25f, 1.0f});
    const bool shift = s.osk_tag == 1;
    for (uint8_t r = 0; r < 4; ++r)
        for (uint8_t c = 0; c < 10; ++c) {
            // Ten cells of 20 by 14 units make a row 200 wide, the same as the four wide keys of
            // 50 below, and the four rows end at y 296, where the wide keys begin.
            const float x = 220 + 20.0f * c, y = 240 + 14.0f * r;
            if (s.osk_row == r && s.osk_column == c) zui::draw_fill(ctx, x, y, 20, 14, select);
            zui::draw_fill(ctx, x + 1, y + 1, 18, 1, frame);
            zui::draw_fill(ctx, x + 1, y + 12, 18, 1, frame);
            // The side strokes are 10 high and start below the top stroke, so the translucent
            // frame colour is not laid twice on the corners.
            zui::draw_fill(ctx, x + 1, y + 2, 1, 10, frame);
            zui::draw_fill(ctx, x + 18, y + 2, 1, 10, frame);
            char ch = kOskRows[r][c];
            // Must follow the same rule as osk_key(), so that the key shows the character it
            // types.
            if (shift && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            const std::string t = zcore::tr(std::string(1, ch));
            const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9);
            zui::draw_text(ctx, x + 10 - w / 2, y + 7 - 3.915f, t, 9, text);
        }
    const uint8_t wide = static_cast<uint8_t>(s.osk_column * 4 / 10);
    for (uint8_t k = 0; k < 4; ++k) {
        const float x = 220 + 50.0f * k;
        if (s.osk_row == 4 && wide == k) zui::draw_fill(ctx, x, 296, 50, 14, select);
        zui::draw_rect_outline(ctx, x + 1, 297, 48, 12, frame);
        // The pad buttons that osk_key() takes as shortcuts for these keys; 0 means no glyph, as
        // Space has none.
        const int32_t glyph_keys[4] = {keys::YBUTTON, 0, keys::XBUTTON, keys::BBUTTON};
        const zui::Rgba colour = k == 0 && shift ? zui::Rgba{0.95f, 0.70f, 0.34f, 1.0f} : text;
        zui::draw_button(menu_glyphs(s), ctx, zui::Rect{x, 296, 50, 14},
                         s.gamepad_hints && glyph_keys[k] != 0, glyph_keys[k], zcore::tr(kWideKeys[k]), 9,
                         colour);
    }
}

} // namespace zorva::menu
