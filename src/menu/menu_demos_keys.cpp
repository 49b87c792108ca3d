// The demos page's input: keys, clicks, the typed filter, and how an action is carried out.
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_input.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

using K = DemosAction::Kind;

constexpr int32_t kPgDn = 149, kPgUp = 150, kBack = 208, kLTrigger = 221, kRTrigger = 222;

DemosAction moved() {
    return {K::moved, {}, {}, false};
}

// Call this after changing the filter text: p.filtered still holds the old result then, so the
// selection is read from the list the player was looking at before it is rebuilt.
void rebuild_keeping(DemosPage& p) {
    demos_menu_apply_filter(p, demos_menu_selected_name(p));
}

DemosAction cycle_sort(DemosPage& p) {
    const DemosSelection keep = demos_menu_selected_name(p);
    // The order runs 0, 1, 2, 3 and back to 0, the range that demo_row_less tells apart.
    p.sort = static_cast<uint8_t>((p.sort + 1) % 4);
    demos_menu_apply_filter(p, keep);
    return moved();
}

DemosAction pick_tab(DemosPage& p, uint8_t tab) {
    // Choosing the tab already shown yields no action and therefore no sound. Cursor and scroll
    // are stored per tab, so each tab comes back as it was left.
    if (p.tab == tab) return {};
    p.tab = tab;
    return moved();
}

// A cursor move, the 24-row window following it.
DemosAction move_to(DemosPage& p, int64_t target) {
    const uint8_t tab = p.tab & 1;
    const auto count = static_cast<int64_t>(p.filtered[tab].size());
    if (count == 0) return {};
    const auto s = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, count - 1));
    uint32_t& scroll = p.scroll[tab];
    // The window moves just far enough to show the target: from scroll 0, row 30 gives 30 - 23 =
    // 7, so rows 7 to 30 are in view. This happens before the test for an unchanged cursor, so a
    // selection scrolled out of view is brought back even when it does not move.
    if (s < scroll) scroll = s;
    if (s >= scroll + kDemosRows) scroll = s - (kDemosRows - 1);
    if (s == p.cursor[tab]) return {};
    p.cursor[tab] = s;
    return moved();
}

// Bytes of the form 10xxxxxx continue a UTF-8 character, so removal goes on until the lead byte is
// gone. For the bytes C3 A9, both are removed by one Backspace.
void pop_character(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) return;
    }
}

DemosAction key_action(MenuState& st, int32_t key) {
    DemosPage& p = st.demos;
    const uint8_t tab = p.tab & 1;
    const auto c = static_cast<int64_t>(p.filtered[tab].size());
    const int64_t s = p.cursor[tab];
    switch (key) {
    case keys::TAB:
    case kRTrigger:
        return cycle_sort(p);
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        return demos_menu_action(p, 0);
    case keys::ESCAPE:
        // Escape works in two steps: the first press clears a typed filter, the next one leaves
        // the page. The right mouse button and B leave at once and do not touch the filter.
        if (p.filter.empty()) return {K::back, {}, {}, false};
        p.filter.clear();
        rebuild_keeping(p);
        return moved();
    case keys::MOUSE2:
    case keys::BBUTTON:
        return {K::back, {}, {}, false};
    case keys::BACKSPACE:
        if (p.filter.empty()) return {};
        pop_character(p.filter);
        rebuild_keeping(p);
        return moved();
    case keys::UPARROW:
    case keys::DPAD_UP:
        // The cursor wraps at both ends. The test for an empty list comes first because the
        // downward case would otherwise divide by zero in its modulo.
        return c == 0 ? DemosAction{} : move_to(p, s == 0 ? c - 1 : s - 1);
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        return c == 0 ? DemosAction{} : move_to(p, (s + 1) % c);
    case kPgDn:
        // A page is 23 rows, one less than the window, so one row of the old view stays visible.
        // On an empty list c - 1 is -1, which move_to never uses because it returns early.
        return move_to(p, std::min(s + 23, c - 1));
    case kPgUp:
        return move_to(p, std::max<int64_t>(s - 23, 0));
    case keys::HOME:
        return move_to(p, 0);
    case keys::END:
        return move_to(p, c - 1);
    case keys::LEFTARROW:
    case keys::LSHOULDER:
    case keys::DPAD_LEFT:
        return pick_tab(p, 0);
    case keys::RIGHTARROW:
    case keys::RSHOULDER:
    case keys::DPAD_RIGHT:
        return pick_tab(p, 1);
    case keys::DEL:
    case kBack:
        return demos_menu_action(p, 4);
    case keys::XBUTTON:
        return demos_menu_action(p, 1);
    case keys::YBUTTON:
        return demos_menu_action(p, 2);
    case kLTrigger:
        return demos_menu_action(p, 3);
    default:
        // Printable ASCII keys go into the filter, so plain letters cannot double as shortcuts on
        // this page.
        if (key >= 32 && key <= 126) return edit_push_char(p, static_cast<char32_t>(key));
        return {};
    }
}

bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

} // namespace

DemosAction edit_push_char(DemosPage& p, char32_t cp) {
    std::string add;
    zcore::utf8_append(add, cp);
    // The limit counts bytes, and a character that does not fit as a whole is refused, so the
    // filter never ends in half a character.
    if (p.filter.size() + add.size() > kDemosFilterLimit) return {};
    p.filter += add;
    // A narrower filter starts again from its best match, which Enter then plays.
    demos_menu_apply_filter(p, {});
    return moved();
}

void demos_page_run_action(MenuState& s, const DemosAction& a, zcore::CvarRegistry& reg, MenuActions& out) {
    auto sound = [&](std::string_view name) { out.push_back(MenuAction::sound(name)); };
    auto command = [&](std::string_view name) {
        // The name is placed between quotes as it stands. This relies on demos_menu_action, which
        // offers no action for a name holding a quote, a semicolon or a control character.
        out.push_back(MenuAction::command(fmt::format("{} \"{}\"\n", name, a.name)));
    };
    switch (a.kind) {
    case K::none:
        return;
    case K::moved:
        return sound(kSoundMove);
    case K::back:
        s.page = kPageMain;
        return sound(kSoundBack);
    case K::play:
        sound(kSoundEnter);
        command("playdemo");
        out.push_back(MenuAction::closed());
        // The page is closed last, after the sound, the command and the closing notice have been
        // queued in that order.
        s.page = kPageClosed;
        return;
    case K::export_video:
        sound(kSoundEnter);
        return command("menu_export");
    case K::keep:
        sound(kSoundEnter);
        return command("_demo_keep_file");
    case K::rename:
        sound(kSoundEnter);
        // The proposed name goes into the cvar as text to edit, provided it is registered, while
        // selected_demo keeps the file that is meant, with its folder for an automatic demo.
        if (auto index = zcore::cvar_find(reg, "_demo_rename")) zcore::cvar_set_index(reg, *index, a.text);
        s.selected_demo = a.name;
        // Lines from an earlier page are cleared first, so the remark about automatic demos shows
        // up just for those.
        s.notice_lines.clear();
        if (a.automatic)
            s.notice_lines.emplace_back("Renaming an automatic demo moves it to the saved demos.");
        s.option_cursor = 0;
        s.page = 49;
        return;
    // Nothing is deleted here: the command is only stored in the popup. The question shows the
    // readable title, the command carries the file name.
    case K::remove: {
        Confirm c;
        c.lines = {zcore::lang_format(zcore::tr("Delete {}?"), {a.text}), zcore::tr("This can't be undone.")};
        c.confirm_label = "Delete";
        c.command = fmt::format("_demo_delete \"{}\"\n", a.name);
        c.confirm_focused = true;
        s.popup = std::move(c);
        return;
    }
    }
}

void demos_page_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    demos_page_run_action(s, key_action(s, key), reg, out);
}

MenuActions demos_page_click(MenuState& s, zcore::CvarRegistry& reg) {
    MenuActions out;
    if (!s.pointer_known) return out;
    const float x = s.pointer_x, y = s.pointer_y;
    // The Back button is tested before anything on the page and acts as the Escape key, through
    // the menu's general key handling.
    if (auto r = menu_back_button_rect(s); r && in(x, r->x, r->x + r->w) && in(y, r->y, r->y + r->h))
        return menu_key_dispatch(s, keys::ESCAPE, reg, s.in_game);
    DemosPage& p = s.demos;
    // The bar's press area, x 295 to 306, overlaps the rows, which reach to 304. It must be tested
    // first, or a press on the bar would select a row.
    if (const auto t = demos_scrollbar_thumb(p); t && in(x, 295, 306) && in(y, 76, 316)) {
        // A press on the thumb keeps its distance from the thumb's top, so the thumb does not
        // jump; a press beside it centres the thumb on the pointer. With top 100 and height 20, y
        // 105 gives 5 and y 200 gives 10.
        const float grab = in(y, t->top, t->top + t->height) ? y - t->top : t->height / 2;
        demos_menu_scrollbar_row(p, y, grab);
        s.scrollbar_drag = {1, grab};
        return out;
    }
    const DemosHit hit = demos_menu_hit_test(p, x, y);
    DemosAction action;
    switch (hit.kind) {
    case DemosHit::Kind::row:
        // A click on the selected row plays it, and a click on another row only selects it, so two
        // clicks on a row play it.
        if (hit.value == p.cursor[p.tab & 1]) {
            action = demos_menu_action(p, 0);
        } else {
            p.cursor[p.tab & 1] = hit.value;
            action = moved();
        }
        break;
    case DemosHit::Kind::tab:
        action = pick_tab(p, static_cast<uint8_t>(hit.value));
        break;
    case DemosHit::Kind::sort:
        action = cycle_sort(p);
        break;
    case DemosHit::Kind::action:
        action = demos_menu_action(p, hit.value);
        break;
    default:
        break;
    }
    demos_page_run_action(s, action, reg, out);
    return out;
}

void demos_page_wheel(MenuState& s, bool up) {
    demos_menu_scroll(s.demos, up ? -1 : 1);
}

void demos_page_pointer(MenuState& s, float, float y) {
    // The x position is ignored, so a drag carries on when the pointer slips sideways off the bar.
    if (s.scrollbar_drag.active) demos_menu_scrollbar_row(s.demos, y, s.scrollbar_drag.grab);
}

} // namespace zorva::menu
