/*
 * Lets the player walk through the folders on disk and pick a new root for the user data. Keys and
 * pointer moves change one DirBrowserState, and each move to another folder rebuilds its entries
 * through dir_browser_list, which also puts selection and scroll back in range. A key press
 * returns an outcome: nothing, close, or change with the chosen root and whether to copy. The
 * change itself is left to the caller; the only thing written to disk here is a short-lived probe
 * file. Choosing a folder may first open the copy question, which then takes all keys until it is
 * answered.
 */
#include "src/menu/menu_folder.h"

#include "src/menu/menu_cvars.h"

#include "src/host/atomic_file.h"
#include "src/host/path_text.h"
#include "src/host/user_dir.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace zorva::menu {

namespace fs = std::filesystem;

namespace {

// Rows shown at once. At 15 units each they fill 195 units, from y 78 to 273, which is also the
// scroll bar's track.
constexpr std::size_t kRows = 13;
constexpr int32_t kPageDown = 149, kPageUp = 150;

// Half open, so a point on the border of two touching areas belongs to just one of them.
bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

// Absolute, without "." and "..", and without a trailing separator (a root keeps its own).
fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // If the path cannot be made absolute, the given one is still tidied and used.
    if (ec) abs = p;
    abs = abs.lexically_normal();
    // A path such as "/a/b/" has an empty file name, and its parent_path is "/a/b". A bare root
    // has no relative part and is left alone.
    if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
    return abs;
}

// False for a root such as "/", which is what ends every climb to the parent here.
bool has_parent(const fs::path& p) {
    return p.has_relative_path();
}

// ASCII case folded, bytes compared unsigned, the shorter first on a common prefix.
bool folder_name_less(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(zcore::ascii_lower_char(a[i]));
        const auto y = static_cast<unsigned char>(zcore::ascii_lower_char(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Never throws: a path that is missing or cannot be read simply counts as no folder.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec)) && !ec;
}

// Moves the window just far enough to show the selection. With 20 entries, scroll 0 and selection
// 15, the scroll becomes 3, so the selection is on the last visible row. The final min stops it at
// 7, where the list ends.
void follow_window(DirBrowserState& b) {
    const std::size_t n = b.entries.size();
    if (n < kRows + 1) {
        b.scroll = 0;
        return;
    }
    if (b.selection < b.scroll) b.scroll = b.selection;
    if (b.selection > b.scroll + kRows - 1) b.scroll = b.selection - (kRows - 1);
    b.scroll = std::min(b.scroll, n - kRows);
}

// The ".." row gives no name, so a rebuild after it starts at the top again.
std::optional<std::string> selected_name(const DirBrowserState& b) {
    if (b.selection >= b.entries.size() || b.entries[b.selection].parent) return std::nullopt;
    return b.entries[b.selection].name;
}

struct Thumb {
    float top = 0, height = 0;
};
// No thumb while all entries fit, which also keeps n - kRows above zero. 2535 is 13 rows times the
// 195 track: 26 entries give a height of 97.5, and at the last scroll, 13, the top is 175.5 and
// the bottom meets 273. Long lists keep a height of at least 10.
std::optional<Thumb> thumb(const DirBrowserState& b) {
    const std::size_t n = b.entries.size();
    if (n < kRows + 1) return std::nullopt;
    const float h = std::max(2535.0f / static_cast<float>(n), 10.0f);
    return Thumb{(195 - h) * static_cast<float>(b.scroll) / static_cast<float>(n - kRows) + 78, h};
}

// The numbers returned are the ones dir_browser_button switches on, so both must change together.
std::optional<std::size_t> button_at(float x, float y) {
    if (!in(y, 296, 314)) return std::nullopt;
    if (in(x, 64, 200)) return 0;
    if (in(x, 213, 313)) return 1;
    if (in(x, 327, 463)) return 2;
    if (in(x, 476, 576)) return 3;
    return std::nullopt;
}

// 0 changes the folder and copies, 1 changes it without copying, 2 cancels; choose_dialog relies
// on these numbers.
std::optional<uint32_t> dialog_button_at(float x, float y) {
    if (!in(y, 214, 232)) return std::nullopt;
    if (in(x, 140, 252)) return 0;
    if (in(x, 264, 376)) return 1;
    if (in(x, 388, 500)) return 2;
    return std::nullopt;
}

std::optional<std::size_t> row_at(const DirBrowserState& b, float x, float y) {
    const std::size_t shown = std::min(b.entries.size(), kRows);
    if (!in(x, 66, 566) || !in(y, 78, 78 + 15 * static_cast<float>(shown))) return std::nullopt;
    // With scroll 5, a y of 100 is 22 below the top, which is visible row 1 and so entry 6.
    const std::size_t row = b.scroll + static_cast<std::size_t>(std::floor((y - 78) / 15));
    if (row >= b.entries.size()) return std::nullopt;
    return row;
}

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

// The first folder on the way up from `target` whose metadata can be read: it must be a folder we can make
// a file in. The probe is a new file (never one that is there, never through a link) and only it is
// removed again.
std::optional<std::string> target_problem(const fs::path& target) {
    // The target itself often does not exist yet. If only "/a" of "/a/b/c" is there, the probe
    // goes into "/a", since the missing folders would have to be made in it.
    fs::path at = target;
    for (;;) {
        std::error_code ec;
        const fs::file_status st = fs::status(at, ec);
        if (!ec && fs::exists(st)) {
            if (!fs::is_directory(st))
                return zcore::lang_format(zcore::tr("Not a directory: {}"), {host::path_text(at)});
            break;
        }
        // Nothing up to the root could be read, so the message names the target and not the root.
        if (!has_parent(at))
            return zcore::lang_format(zcore::tr("Cannot access {}"), {host::path_text(target)});
        at = at.parent_path();
    }
    // The process number in the name keeps two running copies of the program from using the same
    // probe.
    const std::string pid = std::to_string(host::process_id());
    const fs::path probe = at / (".vem_write_probe_" + pid);
    if (auto made = host::create_file_new(probe, host::text_bytes(pid)); !made)
        return zcore::lang_format(zcore::tr("Directory is not writable: {}"), {made.error()});
    std::error_code ignored;
    fs::remove(probe, ignored);
    return std::nullopt;
}

// Whether the user-data folder holds anything besides its userdata.path.
bool user_dir_has_data(const fs::path& dir) {
    auto items = zcore::list_dir(dir);
    // A folder that cannot be listed counts as empty, so no copy question is asked for it.
    if (!items) return false;
    return std::any_of(items->begin(), items->end(), [](const zcore::DirItem& item) {
        return !zcore::ascii_iequals(host::path_text(item.path.filename()), host::kUserDataPathFile);
    });
}

DirBrowserOutcome choose_dialog(DirBrowserState& b, uint32_t button, MenuActions& out) {
    // The copy button is disabled: the press only sounds, and the question stays open.
    if (button == 0 && !b.copy_dialog->copy_offered) {
        sound(out, kSoundBack);
        return {};
    }
    // Copied out first, because the reset destroys the dialog that holds it.
    const fs::path root = b.copy_dialog->root;
    b.copy_dialog.reset();
    sound(out, kSoundEnter);
    if (button == 2) return {};
    return {DirBrowserOutcome::Kind::change, DirBrowserChoice{root, button == 0}};
}

// A step of 1 goes right and 2 goes left, modulo 3. Only button 0 can be disabled, so one more
// step is enough to pass it: from 1 going left lands on 0, then on 2.
uint32_t dialog_step(const DirCopyDialog& d, uint32_t cursor, uint32_t step) {
    cursor = (cursor + step) % 3;
    if (cursor == 0 && !d.copy_offered) cursor = (cursor + step) % 3;
    return cursor;
}

DirBrowserOutcome dialog_key(DirBrowserState& b, int32_t key, std::optional<std::pair<float, float>> pointer,
                             MenuActions& out) {
    DirCopyDialog& d = *b.copy_dialog;
    switch (key) {
    case keys::LEFTARROW:
    case keys::DPAD_LEFT:
        d.cursor = dialog_step(d, d.cursor, 2);
        sound(out, kSoundMove);
        return {};
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        d.cursor = dialog_step(d, d.cursor, 1);
        sound(out, kSoundMove);
        return {};
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        b.copy_dialog.reset();
        sound(out, kSoundBack);
        return {};
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        // The cursor goes by value, as choose_dialog may destroy the dialog that d refers to.
        return choose_dialog(b, d.cursor, out);
    case keys::MOUSE1:
        if (pointer)
            if (auto hit = dialog_button_at(pointer->first, pointer->second))
                return choose_dialog(b, *hit, out);
        return {};
    default:
        return {};
    }
}

DirBrowserOutcome list_key(DirBrowserState& b, int32_t key, MenuActions& out) {
    const std::size_t n = b.entries.size();
    auto moved = [&] {
        follow_window(b);
        sound(out, kSoundMove);
        return DirBrowserOutcome{};
    };
    if (key == keys::LEFTARROW || key == keys::DPAD_LEFT) {
        if (dir_browser_parent(b)) sound(out, kSoundEnter);
        return {};
    }
    // The code below computes n - 1 and takes a remainder by n, so an empty list must stop here.
    // That occurs only at a root, since elsewhere the ".." row is present.
    if (n == 0) return {};
    switch (key) {
    case keys::UPARROW:
    case keys::DPAD_UP:
        // Wraps from the first row to the last. The min also brings a selection beyond the end
        // back onto the last row.
        b.selection = b.selection == 0 ? n - 1 : std::min(b.selection, n) - 1;
        return moved();
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        b.selection = (b.selection + 1) % n;
        return moved();
    case kPageDown:
        // Paging stops at the ends and does not wrap: from row 10 of 20 it goes to 19.
        b.selection = std::min(b.selection + kRows, n - 1);
        return moved();
    case kPageUp:
        // Compared before subtracting, because the unsigned index would wrap around below zero.
        b.selection = b.selection > kRows ? b.selection - kRows : 0;
        return moved();
    case keys::HOME:
        b.selection = 0;
        b.scroll = 0;
        return moved();
    case keys::END:
        b.selection = n - 1;
        return moved();
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        if (dir_browser_enter(b)) sound(out, kSoundEnter);
        return {};
    default:
        return {};
    }
}

DirBrowserOutcome buttons_key(DirBrowserState& b, int32_t key, MenuActions& out) {
    switch (key) {
    case keys::UPARROW:
    case keys::DPAD_UP:
        b.focus = 0;
        sound(out, kSoundMove);
        return {};
    case keys::LEFTARROW:
    case keys::DPAD_LEFT:
        // Adding 3 modulo 4 is one step left without the index going below zero: 0 becomes 3.
        b.button = (b.button + 3) % 4;
        sound(out, kSoundMove);
        return {};
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        b.button = (b.button + 1) % 4;
        sound(out, kSoundMove);
        return {};
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        sound(out, kSoundEnter);
        return dir_browser_button(b, b.button);
    default:
        return {};
    }
}

} // namespace

// Picking the program folder itself or the folder that contains it leads to the same target, so
// the folder name is never doubled.
fs::path dir_browser_target(const fs::path& root) {
    const fs::path r = normal(root);
    if (host::ends_in_program_folder(r)) return r;
    return r / std::string(host::kProgramFolder);
}

void menu_open_folder_browser(MenuState& s) {
    const host::EnvLookup env = host::process_env();
    const auto& overrides = host::user_dir_overrides();
    menu_open_folder_browser(s, host::user_data_root(overrides, env), host::user_dir(overrides, env),
                             host::platform_data_dir(env));
}

void menu_open_folder_browser(MenuState& s, const fs::path& root, const fs::path& user_dir,
                              const fs::path& platform_dir) {
    // dir_browser_open resets only the browsing state. The user and platform folders have to be
    // set here, since the folder choice and the platform button read them later.
    menu_set_page(s, kPageFolderBrowser);
    s.folder_browser.user_dir = user_dir;
    s.folder_browser.platform_dir = platform_dir;
    dir_browser_open(s.folder_browser, root);
}

void dir_browser_list(DirBrowserState& b, std::optional<std::string> select) {
    b.entries.clear();
    b.read_failed = false;
    // Added before the sorted folders, so it stays on top, and before the read, so a folder that
    // cannot be listed still has a way out.
    if (has_parent(b.path)) b.entries.push_back(DirBrowserEntry{true, "..", b.path.parent_path()});
    std::vector<DirBrowserEntry> folders;
    if (auto items = zcore::list_dir(b.path); !items) {
        b.read_failed = true;
    } else {
        for (const zcore::DirItem& item : *items) {
            if (!item.is_dir) continue;
            std::string name = host::path_text(item.path.filename());
            // Names that are not valid UTF-8 are dropped, and dot names appear only while hidden
            // folders are shown.
            if (!zcore::is_valid_utf8(name) || (!b.show_hidden && name.starts_with('.'))) continue;
            folders.push_back(DirBrowserEntry{false, std::move(name), item.path});
        }
    }
    // Names differing only in ASCII case compare equal, and the stable sort keeps them in the
    // order they were listed.
    std::stable_sort(folders.begin(), folders.end(), [](const DirBrowserEntry& x, const DirBrowserEntry& y) {
        return folder_name_less(x.name, y.name);
    });
    for (auto& f : folders) b.entries.push_back(std::move(f));
    // Stays on the first row when the wanted name is no longer in the list.
    b.selection = 0;
    if (select)
        for (std::size_t i = 0; i < b.entries.size(); ++i)
            if (!b.entries[i].parent && b.entries[i].name == *select) {
                b.selection = i;
                break;
            }
    const std::size_t n = b.entries.size();
    b.selection = n == 0 ? 0 : std::min(b.selection, n - 1);
    // Puts the selection on the last visible row where it can: selection 20 of 30 gives scroll 8,
    // and the scroll is never above 17.
    b.scroll =
        n < kRows + 1 ? 0 : std::min(b.selection > kRows - 1 ? b.selection - (kRows - 1) : 0, n - kRows);
}

void dir_browser_open(DirBrowserState& b, const fs::path& path) {
    // A path that is gone opens at its nearest existing parent. If even the root is no folder, the
    // current directory is tried and then "/".
    fs::path at = normal(path);
    while (!is_dir(at) && has_parent(at)) at = at.parent_path();
    if (!is_dir(at)) {
        std::error_code ec;
        at = fs::current_path(ec);
        if (ec || !is_dir(at)) at = fs::path("/");
    }
    b.path = normal(at);
    b.focus = 0;
    b.button = 0;
    b.error.reset();
    b.copy_dialog.reset();
    b.scroll_drag = false;
    dir_browser_list(b, std::nullopt);
}

bool dir_browser_parent(DirBrowserState& b) {
    if (!has_parent(b.path)) return false;
    // Read before the path changes: it is the name of the folder being left, which the new list
    // selects.
    const std::string left = host::path_text(b.path.filename());
    // A hidden folder we came out of stays in sight, so the selection can land on it.
    if (left.starts_with('.')) b.show_hidden = true;
    b.path = b.path.parent_path();
    b.error.reset();
    dir_browser_list(b, left);
    return true;
}

bool dir_browser_enter(DirBrowserState& b) {
    if (b.selection >= b.entries.size()) return false;
    if (b.entries[b.selection].parent) return dir_browser_parent(b);
    // normal returns a new path, so b.path does not depend on the entry, which the rebuild below
    // destroys.
    b.path = normal(b.entries[b.selection].path);
    b.error.reset();
    dir_browser_list(b, std::nullopt);
    return true;
}

// The tests run in this order: the folder already in use closes the browser, a target that cannot
// be written shows an error and stays, an old folder without data changes at once, and otherwise
// the copy question opens.
DirBrowserOutcome dir_browser_select_folder(DirBrowserState& b) {
    const fs::path root = normal(host::user_dir_normalise(b.path));
    const fs::path target = dir_browser_target(root);
    std::error_code ec;
    const fs::path current = normal(b.user_dir);
    // The second test finds the same folder under another spelling or through a link. For a target
    // that does not exist it gives false, and the error is ignored.
    if (target == current || fs::equivalent(target, current, ec)) return {DirBrowserOutcome::Kind::close, {}};
    if (auto problem = target_problem(target)) {
        b.error = std::move(*problem);
        return {};
    }
    if (!user_dir_has_data(b.user_dir))
        return {DirBrowserOutcome::Kind::change, DirBrowserChoice{root, false}};
    DirCopyDialog d;
    d.root = root;
    // No copy is offered when one folder lies inside the other; the cursor then starts on the
    // second button, as the first is disabled.
    d.copy_offered = !host::paths_nested(target, b.user_dir);
    d.cursor = d.copy_offered ? 0 : 1;
    b.copy_dialog = std::move(d);
    return {};
}

DirBrowserOutcome dir_browser_button(DirBrowserState& b, std::size_t button) {
    switch (button) {
    case 0:
        return dir_browser_select_folder(b);
    case 1:
        // An existing folder is listed with the focus left on the buttons. Otherwise
        // dir_browser_open looks for the nearest parent and moves the focus back to the list.
        if (is_dir(b.platform_dir)) {
            b.path = normal(b.platform_dir);
            b.error.reset();
            dir_browser_list(b, std::nullopt);
        } else {
            dir_browser_open(b, b.platform_dir);
        }
        return {};
    case 2:
        b.show_hidden = !b.show_hidden;
        // The name is taken before the list is cleared, so the same folder stays selected if it is
        // still shown.
        dir_browser_list(b, selected_name(b));
        return {};
    default:
        return {DirBrowserOutcome::Kind::close, {}};
    }
}

DirBrowserOutcome dir_browser_key(DirBrowserState& b, int32_t key,
                                  std::optional<std::pair<float, float>> pointer, MenuActions& out) {
    // The open question gets every key, so nothing behind it can change the folder meanwhile.
    if (b.copy_dialog) return dialog_key(b, key, pointer, out);
    switch (key) {
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        sound(out, kSoundBack);
        return {DirBrowserOutcome::Kind::close, {}};
    case keys::TAB:
        b.focus = b.focus == 0 ? 1 : 0;
        if (b.focus == 1) b.button = 0;
        sound(out, kSoundMove);
        return {};
    case keys::BACKSPACE:
    case keys::LSHOULDER:
        if (dir_browser_parent(b)) {
            b.focus = 0;
            sound(out, kSoundEnter);
        }
        return {};
    case keys::XBUTTON:
        sound(out, kSoundEnter);
        return dir_browser_select_folder(b);
    case keys::YBUTTON:
        sound(out, kSoundBack);
        b.show_hidden = !b.show_hidden;
        dir_browser_list(b, selected_name(b));
        return {};
    case keys::MOUSE1: {
        if (!pointer) return {};
        const auto [x, y] = *pointer;
        if (const auto t = thumb(b); t && in(x, 567, 578) && in(y, 78, 273)) {
            // Pressing on the thumb keeps the distance to its top, so it does not jump. Pressing
            // elsewhere on the track centres the thumb on the pointer.
            b.scroll_grab = in(y, t->top, t->top + t->height) ? y - t->top : t->height / 2;
            b.scroll_drag = true;
            dir_browser_scrollbar_drag(b, y, b.scroll_grab);
            return {};
        }
        if (const auto row = row_at(b, x, y)) {
            b.focus = 0;
            // One click both selects and enters the row; no second click is needed.
            b.selection = *row;
            if (dir_browser_enter(b)) sound(out, kSoundEnter);
            return {};
        }
        if (const auto button = button_at(x, y)) {
            b.focus = 1;
            b.button = *button;
            sound(out, kSoundEnter);
            return dir_browser_button(b, *button);
        }
        return {};
    }
    default:
        break;
    }
    return b.focus == 1 ? buttons_key(b, key, out) : list_key(b, key, out);
}

// Returns the sound to play, and only when the focus or the selected item really changed, so
// resting on one row stays silent. A running scroll drag comes before everything else.
std::optional<std::string_view> dir_browser_pointer_move(DirBrowserState& b, float x, float y) {
    if (b.scroll_drag) {
        dir_browser_scrollbar_drag(b, y, b.scroll_grab);
        return std::nullopt;
    }
    if (b.copy_dialog) {
        const auto hit = dialog_button_at(x, y);
        if (!hit || *hit == b.copy_dialog->cursor || (*hit == 0 && !b.copy_dialog->copy_offered))
            return std::nullopt;
        b.copy_dialog->cursor = *hit;
        return kSoundMove;
    }
    if (const auto row = row_at(b, x, y)) {
        // Compared before the fields below are overwritten.
        const bool changed = b.focus != 0 || b.selection != *row;
        b.focus = 0;
        b.selection = *row;
        return changed ? std::optional<std::string_view>(kSoundMove) : std::nullopt;
    }
    if (const auto button = button_at(x, y)) {
        const bool changed = b.focus != 1 || b.button != *button;
        b.focus = 1;
        b.button = *button;
        return changed ? std::optional<std::string_view>(kSoundMove) : std::nullopt;
    }
    return std::nullopt;
}

void dir_browser_scrollbar_drag(DirBrowserState& b, float y, float grab) {
    const auto t = thumb(b);
    // Without a thumb there are too few entries and n - kRows would wrap around. Values that are
    // not finite would pass through the clamp and make the cast to an index undefined.
    if (!t || !std::isfinite(y) || !std::isfinite(grab)) return;
    const std::size_t n = b.entries.size();
    // The reverse of thumb: with 26 entries and a thumb top dragged to 126.75, f is 0.5, and half
    // of 13 rounds to scroll 7.
    const float f = std::clamp((y - grab - 78) / std::max(195 - t->height, 1.0f), 0.0f, 1.0f);
    b.scroll = std::min(static_cast<std::size_t>(std::round(static_cast<float>(n - kRows) * f)), n - kRows);
    // The selection is pulled into the visible rows, here 7 to 19, so the next arrow key does not
    // jump the window back.
    b.selection = std::clamp(b.selection, b.scroll, std::min(b.scroll + kRows - 1, n - 1));
}

} // namespace zorva::menu
