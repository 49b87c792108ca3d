/*
 * Turns keys, wheel steps, presses and drags on the mods pages into changes to the list state in
 * `s.mods` and into menu actions. The input handlers first map `s.page` to a list and do nothing
 * when it has none. The list code reports back through effects, which become sounds and commands
 * for the caller or installs queued on the state. A key that would start a game can be held back
 * and handed to a popup instead. A scroll bar press stores its grab offset in `s.scrollbar_drag`,
 * and later drag calls rely on it.
 */
#include "src/menu/menu_mods.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/text_fields.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"

#include <cmath>

namespace zorva::menu {

namespace {

using vaultrix::ModMenuList;

// Row r of the window covers y from 64 + 10r up to, but not including, 74 + 10r, so row 2 is 84 to
// 94.
constexpr float kListLeft = 40, kListTop = 64, kRowPitch = 10, kTrackHeight = 270;

// The upper bound is excluded, so two areas that touch never both match. A NaN fails the test.
bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

// The list's sounds and command text as menu actions; the releases it asks to install wait for the host.
void take_effects(MenuState& s, vaultrix::MenuEffects& effects, MenuActions& out) {
    // Command texts and install entries are moved out, so the effects are spent after this loop.
    for (auto& e : effects) {
        switch (e.kind) {
        case vaultrix::MenuEffect::Kind::sound:
            out.push_back(MenuAction::sound(e.text));
            break;
        case vaultrix::MenuEffect::Kind::command:
            out.push_back(MenuAction::command(std::move(e.text)));
            break;
        case vaultrix::MenuEffect::Kind::install:
            s.archive_installs.push_back(std::move(e.entry));
            break;
        }
    }
}

// The quoted fields of a command line, in order.
std::vector<std::string_view> quoted_fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t pos = line.find('"'); pos != std::string_view::npos;) {
        const std::size_t end = line.find('"', pos + 1);
        // A quote without a partner ends the scan, keeping the fields found so far.
        if (end == std::string_view::npos) break;
        // The fields are views into `line` and must not outlive its text.
        out.push_back(line.substr(pos + 1, end - pos - 1));
        pos = line.find('"', end + 1);
    }
    return out;
}

// What the new-game popup names a level by: the map's title, or its name when it has none.
std::optional<std::string> level_title(const vaultrix::ModMenuState& m, std::string_view game_line) {
    const auto fields = quoted_fields(game_line);
    // The second quoted field is the map name: `game "a" "b"` names b. With fewer fields there is
    // no level to name.
    if (fields.size() < 2) return std::nullopt;
    for (const auto& map : m.maps) {
        if (!zcore::ascii_iequals(map.name, fields[1])) continue;
        return blank(map.title) ? map.name : map.title;
    }
    // A map that is not in the list is still named, by the text of the command itself.
    return std::string(fields[1]);
}

MenuPage page_of(std::optional<ModMenuList> list) {
    if (!list) return kPageMain; // the mods pages closed
    switch (*list) {
    case ModMenuList::mods:
        return kPageMods;
    case ModMenuList::maps:
        return kPageLevels;
    case ModMenuList::archive:
        return kPageArchive;
    }
    return kPageMain;
}

bool is_back(int32_t key) {
    return key == keys::ESCAPE || key == keys::BBUTTON || key == keys::MOUSE2;
}

} // namespace

// An empty result is how the handlers below recognise a page that is not theirs.
std::optional<ModMenuList> mods_page_list(MenuPage page) {
    switch (page) {
    case kPageMods:
        return ModMenuList::mods;
    case kPageLevels:
        return ModMenuList::maps;
    case kPageArchive:
        return ModMenuList::archive;
    default:
        return std::nullopt;
    }
}

const vaultrix::ArchiveClient& menu_archive(const MenuState& s) {
    // A static empty client stands in when the state has no archive, so the returned reference
    // stays valid after the call and callers need no null test.
    static const vaultrix::ArchiveClient kNone;
    return s.archive ? *s.archive : kNone;
}

// Finds the first line that begins with "game " in the command actions. For "a 1\ngame x\n" it
// returns "game x\n", newline included.
std::optional<std::string> find_game_line(const MenuActions& actions) {
    for (const auto& a : actions) {
        if (a.kind != MenuAction::Kind::command) continue;
        std::string_view text = a.text;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            // The line keeps its newline, so even an empty line has length 1 and `remove_prefix`
            // always advances. Without it, a blank line would loop forever.
            const std::string_view line =
                text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
            if (line.starts_with("game ")) return std::string(line);
            text.remove_prefix(line.size());
        }
    }
    return std::nullopt;
}

void mods_page_key(MenuState& s, int32_t key, MenuActions& out) {
    const auto list = mods_page_list(s.page);
    if (!list) return;
    if (key == keys::YBUTTON) {
        osk_open(s);
        out.push_back(MenuAction::sound(kSoundEnter));
        return;
    }
    // The level list that Single Player opened goes back there once its filter is empty.
    if (s.page == kPageLevels && is_back(key) && s.previous_page == kPageSinglePlayer &&
        s.mods.maps_view.filter.empty()) {
        s.page = kPageSinglePlayer;
        out.push_back(MenuAction::sound(kSoundBack));
        return;
    }
    // Effects go into a local list first, because a game start must be able to drop them before
    // the caller sees any. Installs are the exception: `take_effects` queues them on the state at
    // once.
    vaultrix::MenuEffects effects;
    const auto next = vaultrix::modmenu_key(s.mods, menu_archive(s), *list, key, effects);
    MenuActions actions;
    take_effects(s, effects, actions);
    // A level is started like any new game, with its options, the skill and the running game's
    // confirmation; another mod started over a running game asks first. The popup opens over this list.
    if (const auto game = find_game_line(actions); game && (s.page == kPageLevels || s.in_game)) {
        // Both branches keep only the game line. The function then returns without passing on the
        // other actions or changing `s.page`, so the list is still there under the popup.
        if (s.page == kPageLevels) {
            menu_request_start(s, *game, true, level_title(s.mods, *game));
        } else {
            Confirm c;
            c.lines = {zcore::tr("End the current game?"), zcore::tr("Unsaved progress will be lost.")};
            c.command = *game;
            c.confirm_label = "End game";
            c.close_on_confirm = true;
            s.popup = std::move(c);
        }
        return;
    }
    out.insert(out.end(), actions.begin(), actions.end());
    // The page follows the list that the key handling returned; no list means the main page.
    s.page = page_of(next);
}

std::optional<uint32_t> mods_page_row_at(const MenuState& s, float x, float y) {
    const auto list = mods_page_list(s.page);
    if (!list || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // The maps list takes hits across a wider area than the other two.
    const float right = *list == ModMenuList::maps ? 600 : 304;
    if (!in(x, kListLeft, right) || y < kListTop) return std::nullopt;
    const float r = std::floor((y - kListTop) / kRowPitch);
    if (!(r < static_cast<float>(vaultrix::kModMenuRows))) return std::nullopt;
    // The window row becomes a list index: y 87 is row 2, and with a scroll of 5 that is index 7.
    // The sum is made in 64 bits so it cannot wrap before the bounds test.
    const uint64_t index = vaultrix::modmenu_view(s.mods, *list).scroll + static_cast<uint64_t>(r);
    if (index >= vaultrix::modmenu_rows(s.mods, *list)) return std::nullopt;
    return static_cast<uint32_t>(index);
}

// The pointer leads into `s.mods`, so writing through it moves the list's cursor. It is null on
// other pages.
uint32_t* mods_page_cursor(MenuState& s) {
    const auto list = mods_page_list(s.page);
    return list ? &vaultrix::modmenu_view(s.mods, *list).cursor : nullptr;
}

void mods_page_wheel(MenuState& s, bool up) {
    const auto list = mods_page_list(s.page);
    if (!list) return;
    // Scrolling comes first, because the row under a resting pointer changes with it and the
    // cursor must land on the new one.
    vaultrix::modmenu_scroll(s.mods, *list, up);
    if (!s.pointer_known) return;
    if (const auto row = mods_page_row_at(s, s.pointer_x, s.pointer_y))
        vaultrix::modmenu_view(s.mods, *list).cursor = *row;
}

// True means the press was used up by the header or the scroll bar. A press on a list row returns
// false, leaving the row to the caller.
bool mods_page_press(MenuState& s, float x, float y, MenuActions& out) {
    const auto list = mods_page_list(s.page);
    if (!list) return false;
    vaultrix::MenuEffects effects;
    if (vaultrix::modmenu_header_click(s.mods, menu_archive(s), *list, x, y, effects)) {
        take_effects(s, effects, out);
        return true;
    }
    const vaultrix::ScrollbarThumb t = vaultrix::modmenu_scrollbar_thumb(s.mods, *list);
    if (!t.scrolls || !in(x, t.x - 4, t.x + 7) || !in(y, t.track_top, t.track_top + kTrackHeight))
        return false;
    s.scrollbar_drag.active = 1;
    // On the thumb, the grab keeps the point that was pressed: top 100 and y 110 give 10.
    // Elsewhere on the track it is half the height, which centres the thumb on the pointer.
    s.scrollbar_drag.grab =
        in(y, t.thumb_top, t.thumb_top + t.thumb_height) ? y - t.thumb_top : t.thumb_height / 2;
    vaultrix::modmenu_scrollbar_drag(s.mods, *list, y, s.scrollbar_drag.grab);
    return true;
}

// Needs the grab offset that `mods_page_press` stored, and does not itself check that a drag is
// active.
void mods_page_drag(MenuState& s, float y) {
    if (const auto list = mods_page_list(s.page))
        vaultrix::modmenu_scrollbar_drag(s.mods, *list, y, s.scrollbar_drag.grab);
}

} // namespace zorva::menu
