// The save pages' rows, keys, scrolling and hit tests, and the death menu's keys.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_saves.h"

#include "src/host/saves.h"
#include "zcore/display_name.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// Cards are 62 tall on a pitch of 66, which leaves a gap of 4 under each. The left edge and the
// top of the list count as inside in the hit test, the right edge and kListBottom as outside.
constexpr float kPitch = 66, kCardHeight = 62, kListBottom = 338, kCardLeft = 80, kCardRight = 560;

// In this view two rows come before the listed saves: row 0 is the newest autosave and row 1 opens
// the autosave list. The row counts, offsets and lookups below depend on that.
bool normal_load(const MenuState& s) {
    return s.page == kPageLoad && !s.autosaves_only;
}

// The first row of the scrolled list: the normal load page's newest-autosave card stays above it.
uint32_t first_scrolled_row(const MenuState& s) {
    return normal_load(s) ? 1 : 0;
}

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

// Only fills the popup; the save command waits in Confirm and is not pushed here. The file name
// goes between quotes unchecked, so the caller must have passed it through save_name_commandable
// first.
void open_overwrite(MenuState& s, const MenuSaveEntry& e, std::size_t row) {
    const host::SaveListEntry* listed = save_list_entry_of(s, row);
    const std::string title = zcore::display_name_clip(e.display_name, 40);
    Confirm c;
    c.lines = {zcore::lang_format(zcore::tr("Overwrite \"{}\"?"), {title}),
               zcore::lang_format(zcore::tr("Saved {}"),
                                  {listed ? save_relative_time(s, *listed)
                                          : zcore::relative_time_text(std::nullopt, 0, nullptr)})};
    c.confirm_label = "Overwrite";
    c.close_on_confirm = true;
    c.command = fmt::format("save \"{}\"\n", e.file_name);
    s.popup = std::move(c);
}

void accept(MenuState& s, MenuActions& out) {
    const std::size_t row = s.save_cursor;
    if (normal_load(s) && row == 1) {
        // The cursor and scroll belong to the longer list, so they restart at the top before the
        // rescan is requested.
        s.autosaves_only = true;
        s.save_cursor = 0;
        s.save_scroll = 0;
        sound(out, kSoundEnter);
        out.push_back(MenuAction::command("_scansaves\n"));
        return;
    }
    if (s.page == kPageSave && row == 0) {
        s.page = kPageClosed;
        out.push_back(MenuAction::closed());
        out.push_back(MenuAction::command(fmt::format("save {}\n", next_free_save_name(s.saves))));
        return;
    }
    // A row can have no save behind it, such as the single row kept for an empty autosave list;
    // accepting it does nothing and makes no sound.
    const MenuSaveEntry* e = save_row_entry(s, row);
    if (!e) return;
    // A name read from disk goes into a quoted command: one that could end it is shown, never used.
    if (!save_name_commandable(e->file_name)) return sound(out, kSoundBack);
    if (s.page == kPageSave) return open_overwrite(s, *e, row);
    s.page = kPageClosed;
    out.push_back(MenuAction::closed());
    out.push_back(MenuAction::command(fmt::format("load \"{}\"\n", e->file_name)));
}

void ask_delete(MenuState& s, MenuActions& out) {
    const MenuSaveEntry* e = save_row_entry(s, s.save_cursor);
    if (!e || !e->deletable) return;
    if (!save_name_commandable(e->file_name)) return sound(out, kSoundBack);
    if (const host::SaveListEntry* listed = save_list_entry_of(s, s.save_cursor)) {
        save_delete_prompt(s, *listed);
        return;
    }
    // Without the host's lists (a page set up by hand) the prompt names the save by its row alone.
    host::SaveListEntry bare;
    bare.name = e->file_name;
    bare.summary.title = zcore::utf8_to_latin1(e->display_name);
    save_delete_prompt(s, bare);
}

} // namespace

// A quote would close the quoted argument early, and a semicolon is refused along with it. Load,
// overwrite and delete all check this before the name is used.
bool save_name_commandable(std::string_view name) {
    return host::save_name_valid(name) && name.find('"') == std::string_view::npos &&
           name.find(';') == std::string_view::npos;
}

uint32_t save_row_count(const MenuState& s) {
    // Capping at UINT32_MAX - 2 keeps the n + 2 below from wrapping.
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(s.saves.size(), UINT32_MAX - 2));
    if (s.page == kPageSave) return n + 1;
    // With 5 saves the save page has 6 rows, the autosave list 5 and the normal load page 7. The
    // minimum of 1 here means the count is never 0, which the count - 1 and % count in
    // save_cards_key need.
    if (s.autosaves_only) return std::max<uint32_t>(n, 1);
    return n + 2;
}

float save_list_top(const MenuState& s) {
    return normal_load(s) ? 112 : 40;
}

float save_scroll_height(const MenuState& s) {
    // The last card has no gap after it, hence the 4 taken off. Six rows on the save page need 6 *
    // 66 - 4 = 392, the view from 40 to 338 shows 298, so the list can scroll by 94.
    const float rows = static_cast<float>(save_row_count(s) - first_scrolled_row(s));
    return std::max(0.0f, rows * kPitch - 4 - (kListBottom - save_list_top(s)));
}

void save_scroll_by(MenuState& s, float delta) {
    // NaN would pass straight through std::clamp, so a sum that is not finite becomes 0 first.
    const float v = s.save_scroll + delta;
    s.save_scroll = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, save_scroll_height(s));
}

void save_scroll_to_cursor(MenuState& s) {
    const float height = save_scroll_height(s);
    float scroll = std::min(std::isfinite(s.save_scroll) ? s.save_scroll : 0.0f, height);
    const uint32_t f = first_scrolled_row(s);
    // The pinned card on the normal load page is not part of the scrolled list, so moving onto it
    // leaves the scroll alone.
    if (s.save_cursor >= f) {
        const float y0 = static_cast<float>(s.save_cursor - f) * kPitch;
        // The inner min uncovers the card's top, the outer max its bottom, and a card already in
        // view changes nothing. On the save page row 5 starts at 330, so a scroll of 0 becomes 330
        // + 62 - 298 = 94.
        scroll = std::max(std::min(scroll, y0), y0 + kCardHeight - (kListBottom - save_list_top(s)));
    }
    s.save_scroll = std::clamp(scroll, 0.0f, height);
}

// The grab value is how far below the thumb's top the pointer holds it; taking it off keeps the
// thumb from jumping to the pointer.
void save_scroll_from_thumb(MenuState& s, float y, float grab) {
    const float top = save_list_top(s), height = save_scroll_height(s);
    const float h = kListBottom - top;
    // Must stay the same formula as in save_scrollbar_thumb, or the drawn thumb would drift from
    // the pointer during a drag. A view of 298 with 94 to scroll gives a thumb of about 226.5.
    const float thumb = std::max(12.0f, h * h / (h + height));
    const float t = (y - grab - top) / std::max(1.0f, h - thumb);
    s.save_scroll = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) * height : 0.0f;
}

std::optional<SaveThumb> save_scrollbar_thumb(const MenuState& s) {
    const float height = save_scroll_height(s);
    // Nothing to scroll means no thumb, and it also keeps the division by height below from being
    // by zero.
    if (height <= 0) return std::nullopt;
    SaveThumb t;
    t.track_top = save_list_top(s);
    t.track_height = kListBottom - t.track_top;
    const float h = t.track_height;
    t.thumb_length = std::max(12.0f, h * h / (h + height));
    t.thumb_top = t.track_top + (h - t.thumb_length) * std::min(s.save_scroll, height) / height;
    return t;
}

std::optional<uint32_t> save_card_at(const MenuState& s, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y) || x < kCardLeft || x >= kCardRight) return std::nullopt;
    if (normal_load(s) && y >= 40 && y < 102) return 0;
    const float top = save_list_top(s);
    if (y < top || y >= kListBottom) return std::nullopt;
    // The stored scroll may exceed the limit after the list has shrunk, so it is capped here too.
    // On the save page with scroll 94 and y 100 the offset is 154, which is 22 into the third
    // card: row 2.
    const float offset = std::min(s.save_scroll, save_scroll_height(s)) + y - top;
    const float r = std::floor(offset / kPitch);
    if (offset - r * kPitch >= kCardHeight) return std::nullopt; // the gap below a card
    // The range test is done in double, before the cast, so only a valid row is converted to an
    // integer.
    const double row = static_cast<double>(r) + first_scrolled_row(s);
    if (row < 0 || row >= save_row_count(s)) return std::nullopt;
    return static_cast<uint32_t>(row);
}

// Undoes the row offsets of save_row_count: the save page has one row before the entries, the
// normal load page two. The pointer refers into the lists behind s.save_lists and must not be kept
// once those change.
const host::SaveListEntry* save_list_entry_of(const MenuState& s, std::size_t row) {
    if (!s.save_lists) return nullptr;
    const auto& entries = s.save_lists->entries;
    auto at = [&](std::size_t i) { return i < entries.size() ? &entries[i] : nullptr; };
    if (s.page == kPageSave) return row == 0 ? nullptr : at(row - 1);
    if (s.page != kPageLoad) return nullptr;
    if (s.autosaves_only) return at(row);
    if (row == 0) return s.save_lists->latest ? &*s.save_lists->latest : nullptr;
    return row == 1 ? nullptr : at(row - 2);
}

void save_cards_key(MenuState& s, int32_t key, MenuActions& out) {
    const uint32_t count = save_row_count(s);
    // The list may have become shorter since the last key, so the cursor is brought back in range
    // first.
    s.save_cursor = std::min(s.save_cursor, count - 1);
    if (key == keys::MWHEELDOWN || key == keys::MWHEELUP) {
        // The wheel moves the view, and the cursor follows only if a card lies under the pointer.
        // Calling save_scroll_to_cursor here could pull the view straight back.
        save_scroll_by(s, key == keys::MWHEELDOWN ? 24.0f : -24.0f);
        if (s.pointer_known)
            if (auto row = save_card_at(s, s.pointer_x, s.pointer_y)) s.save_cursor = *row;
        return;
    }
    uint32_t& c = s.save_cursor;
    switch (key) {
    case keys::UPARROW:
    case keys::DPAD_UP:
        // Adding count first avoids unsigned wrap at row 0: with 6 rows, (0 + 6 - 1) % 6 is 5. Up
        // and down wrap around, while left and right jump three rows and stop at the ends.
        c = (c + count - 1) % count;
        break;
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        c = (c + 1) % count;
        break;
    case keys::LEFTARROW:
    case keys::DPAD_LEFT:
        c = c >= 3 ? c - 3 : 0;
        break;
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        c = std::min(c + 3, count - 1);
        break;
    case keys::BACKSPACE:
    case keys::DEL:
    case keys::XBUTTON:
        return ask_delete(s, out);
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        return accept(s, out);
    default:
        return;
    }
    save_scroll_to_cursor(s);
    sound(out, kSoundMove);
}

void death_page_key(MenuState& s, int32_t key, MenuActions& out) {
    const bool up = key == keys::UPARROW || key == keys::DPAD_UP;
    const bool down = key == keys::DOWNARROW || key == keys::DPAD_DOWN;
    // death_choice runs from 0 to 3, but the command takes 1 to 4. Enter on death_choice 2 and the
    // key '3' both send 3; a digit sends at once without moving the cursor.
    s.death_choice = std::min<uint32_t>(s.death_choice, 3);
    if (up || down) return menu_list_step(up, down, s.death_choice, 4, out);
    uint32_t choice = 0;
    if (key >= '1' && key <= '4')
        choice = static_cast<uint32_t>(key - '0');
    else if (key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON)
        choice = s.death_choice + 1;
    if (choice == 0) return;
    sound(out, kSoundEnter);
    out.push_back(MenuAction::command(fmt::format("_death_choice {}\n", choice)));
}

} // namespace zorva::menu
