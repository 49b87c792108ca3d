#include "zui/edit.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zui/complete.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zui {
namespace {

constexpr bool blank(char c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
constexpr bool delimiter(char c) {
    return blank(c) || c == '/' || c == '_';
}

bool down(const ConsoleHost& host, KeyNum key) {
    return host.ports.keys && host.ports.keys->key_down(key);
}

std::size_t scrollback_lines(const Console& con) {
    return con.modern ? con.modern_lines.size() : con.classic_lines.size();
}

void scroll_up(Console& con, std::size_t by) {
    std::size_t n = scrollback_lines(con);
    con.scroll = std::min(con.scroll + by, n > 0 ? n - 1 : 0);
}

void scroll_down(Console& con, std::size_t by) {
    con.scroll = con.scroll > by ? con.scroll - by : 0;
}

void refresh(Console& con) {
    completion_refresh(con);
}

void insert_text(Console& con, std::string_view text) {
    con.cursor = std::min(con.cursor, con.input_line.size());
    con.input_line.insert(con.cursor, text);
    con.cursor += text.size();
}

bool char_back(Console& con) {
    if (con.cursor == 0) return false;
    std::size_t start = utf8_prev(con.input_line, std::min(con.cursor, con.input_line.size()));
    con.input_line.erase(start, con.cursor - start);
    con.cursor = start;
    return true;
}

bool char_delete(Console& con) {
    if (con.cursor >= con.input_line.size()) return false;
    std::size_t end = utf8_next_boundary(con.input_line, con.cursor);
    con.input_line.erase(con.cursor, end - con.cursor);
    return true;
}

bool char_left(Console& con) {
    if (con.cursor == 0) return false;
    con.cursor = utf8_prev(con.input_line, std::min(con.cursor, con.input_line.size()));
    return true;
}

bool char_right(Console& con) {
    if (con.cursor >= con.input_line.size()) return false;
    con.cursor = utf8_next_boundary(con.input_line, con.cursor);
    return true;
}

void history_up(Console& con) {
    if (con.history_pos == 0) return;
    con.history_pos = std::min(con.history_pos, con.history.size()) - 1;
    con.input_line = con.history[con.history_pos];
    con.cursor = con.input_line.size();
}

void history_down(Console& con) {
    if (con.history_pos >= con.history.size()) return;
    ++con.history_pos;
    con.input_line = con.history_pos < con.history.size() ? con.history[con.history_pos] : std::string();
    con.cursor = con.input_line.size();
}

void paste(ConsoleHost& host) {
    if (!host.ports.clipboard) return;
    if (auto text = host.ports.clipboard->clipboard_get()) console_paste(host.console, *text);
}

void search_accept(Console& con) {
    if (con.search_match && *con.search_match < con.history.size()) {
        con.input_line = con.history[*con.search_match];
        con.cursor = con.input_line.size();
    }
    con.search_active = false;
}

void search_key(ConsoleHost& host, KeyNum key, bool ctrl) {
    Console& con = host.console;
    if (key == key::BACKSPACE) {
        if (!con.search_query.empty())
            con.search_query.erase(utf8_prev(con.search_query, con.search_query.size()));
        console_search_step(con, false);
    } else if (ctrl && key == 'r') {
        console_search_step(con, true);
    } else if (ctrl && (key == 'c' || key == 'g')) {
        con.search_active = false;
    } else if (key == key::TAB || key == key::LEFTARROW || key == key::RIGHTARROW || key == key::HOME ||
               key == key::END) {
        search_accept(con);
        refresh(con);
    } else if (key == key::ENTER || key == key::KP_ENTER) {
        search_accept(con);
        console_submit(host, true);
    }
}

// The Ctrl table of the modern console; false when the key is not in it.
bool ctrl_key(ConsoleHost& host, KeyNum key) {
    Console& con = host.console;
    switch (key) {
    case 'a':
        con.cursor = 0;
        break;
    case 'e':
        con.cursor = con.input_line.size();
        break;
    case 'k':
        con.input_line.erase(std::min(con.cursor, con.input_line.size()));
        break;
    case 'u':
        con.input_line.erase(0, std::min(con.cursor, con.input_line.size()));
        con.cursor = 0;
        break;
    case 'w':
    case key::BACKSPACE:
        delete_word_back(con);
        break;
    case key::DEL:
    case key::KP_DEL:
        delete_word_forward(con);
        break;
    case key::LEFTARROW:
    case key::KP_LEFTARROW:
        con.cursor = word_start_back(con.input_line, con.cursor);
        break;
    case key::RIGHTARROW:
    case key::KP_RIGHTARROW:
        con.cursor = word_end_forward(con.input_line, con.cursor);
        break;
    case key::HOME:
    case key::KP_HOME: {
        std::size_t n = scrollback_lines(con);
        con.scroll = n > 0 ? n - 1 : 0;
        return true;
    }
    case key::END:
    case key::KP_END:
        con.scroll = 0;
        return true;
    case 'l':
        console_clear(con);
        return true;
    case 'r':
        con.search_query.clear();
        con.search_match.reset();
        con.search_active = true;
        completion_clear(con);
        return true;
    case 'c': {
        std::optional<std::string> selected;
        if (con.selection_active && host.ports.hooks) selected = host.ports.hooks->selection_text();
        if (selected) {
            clipboard_copy(host.ports.clipboard, *selected);
            con.selection_active = false;
        } else {
            con.input_line.clear();
            con.cursor = 0;
            completion_clear(con);
        }
        return true;
    }
    case 'v':
        paste(host);
        return true;
    default:
        return false;
    }
    refresh(con);
    return true;
}

void modern_key(ConsoleHost& host, KeyNum key, bool ctrl, bool shift) {
    Console& con = host.console;
    if (con.search_active) return search_key(host, key, ctrl);
    if (shift && (key == key::PGDN || key == key::KP_PGDN || key == key::PGUP || key == key::KP_PGUP)) {
        float step = (key == key::PGDN || key == key::KP_PGDN) ? 0.08f : -0.08f;
        con.height_frac = std::clamp(con.height_frac + step, 0.3f, 0.92f);
        return;
    }
    if (ctrl && ctrl_key(host, key)) return;

    auto edited = [&](bool acted) {
        if (!acted) return;
        con.completion_cycling = false;
        refresh(con);
    };
    switch (key) {
    case key::ENTER:
    case key::KP_ENTER:
        console_submit(host, false);
        break;
    case key::TAB:
        completion_tab(con, shift);
        break;
    case key::BACKSPACE:
        edited(char_back(con));
        break;
    case key::DEL:
    case key::KP_DEL:
        edited(char_delete(con));
        break;
    case key::LEFTARROW:
    case key::KP_LEFTARROW:
        edited(char_left(con));
        break;
    case key::RIGHTARROW:
    case key::KP_RIGHTARROW:
        if (char_right(con)) {
            edited(true);
        } else if (con.completion_visible) {
            completion_apply(con);
            completion_clear(con);
        }
        break;
    case key::HOME:
    case key::KP_HOME:
        con.cursor = 0;
        edited(true);
        break;
    case key::END:
    case key::KP_END:
        con.cursor = con.input_line.size();
        edited(true);
        break;
    case key::UPARROW:
    case key::KP_UPARROW:
    case key::DOWNARROW:
    case key::KP_DOWNARROW: {
        bool up = key == key::UPARROW || key == key::KP_UPARROW;
        std::size_t n = con.completions.size();
        if (con.completion_visible && n >= 2 && con.completion_cycling) {
            con.completion_selected =
                up ? (con.completion_selected + n - 1) % n : (con.completion_selected + 1) % n;
            completion_apply(con);
        } else {
            up ? history_up(con) : history_down(con);
            completion_clear(con);
        }
        break;
    }
    case key::PGUP:
    case key::KP_PGUP:
        scroll_up(con, 8);
        break;
    case key::PGDN:
    case key::KP_PGDN:
        scroll_down(con, 8);
        break;
    case key::MWHEELUP:
        scroll_up(con, 3);
        break;
    case key::MWHEELDOWN:
        scroll_down(con, 3);
        break;
    case key::INS:
        if (shift) paste(host);
        break;
    default:
        break;
    }
}

void classic_key(ConsoleHost& host, KeyNum key) {
    Console& con = host.console;
    switch (key) {
    case key::ENTER:
    case key::KP_ENTER:
        console_submit(host, false);
        break;
    case key::TAB:
        classic_tab(host);
        break;
    case key::BACKSPACE:
        char_back(con);
        break;
    case key::DEL:
        char_delete(con);
        break;
    case key::LEFTARROW:
        char_left(con);
        break;
    case key::RIGHTARROW:
        char_right(con);
        break;
    case key::HOME:
        con.cursor = 0;
        break;
    case key::END:
        con.cursor = con.input_line.size();
        break;
    case key::UPARROW:
        history_up(con);
        break;
    case key::DOWNARROW:
        history_down(con);
        break;
    case key::PGUP:
    case key::MWHEELUP:
        scroll_up(con, 4);
        break;
    case key::PGDN:
    case key::MWHEELDOWN:
        scroll_down(con, 4);
        break;
    default:
        break;
    }
}

} // namespace

void console_key(ConsoleHost& host, KeyNum key) {
    Console& con = host.console;
    if (const zcore::Cvar* cvar = zcore::cvar_get(host.cvars, "con_modern"))
        con.modern = cvar->value != 0 || std::isnan(cvar->value);
    else
        con.modern = false;

    if (key == key::ESCAPE) {
        if (con.modern) {
            if (con.search_active) {
                con.search_active = false;
                return;
            }
            if (con.completion_visible) {
                completion_clear(con);
                return;
            }
        }
        if (con.forced) {
            if (host.ports.menu) host.ports.menu->open_main_menu();
        } else {
            con.open = false;
        }
        return;
    }
    if (!con.modern) return classic_key(host, key);
    completion_sources_refresh(host);
    modern_key(host, key, down(host, key::CTRL), down(host, key::SHIFT));
}

void console_char_input(Console& con, char32_t cp) {
    if (cp == '`' || cp == '~') return;
    if (!con.modern) {
        if (cp < 32 || cp > 126) return;
        insert_text(con, std::string(1, static_cast<char>(cp)));
        return;
    }
    if (cp < 32 || (cp >= 127 && cp <= 159) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    std::string bytes;
    zcore::utf8_append(bytes, cp);
    if (con.search_active) {
        con.search_query += bytes;
        console_search_step(con, false);
        return;
    }
    insert_text(con, bytes);
    con.completion_cycling = false;
    refresh(con);
}

void console_paste(Console& con, std::string_view text) {
    std::string kept;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = zcore::utf8_next(text, pos);
        if (c > 31 && c != '`' && c != '~') kept.append(text.substr(at, pos - at));
    }
    if (kept.empty()) return;
    insert_text(con, kept);
    con.completion_cycling = false;
    refresh(con);
}

void console_submit(ConsoleHost& host, bool from_search) {
    Console& con = host.console;
    if (con.modern && !from_search) {
        completion_clear(con);
        con.selection_active = false;
    }
    std::string text = std::move(con.input_line);
    con.input_line.clear();
    con.cursor = 0;
    console_print(con, con.modern ? fmt::format("\x1b[1;33m]\x1b[0m{}\n", text) : fmt::format("]{}\n", text));
    if (!uni_trim(text).empty() && (con.history.empty() || con.history.back() != text))
        con.history.push_back(text);
    con.history_pos = con.history.size();
    if (!from_search) con.scroll = 0;
    zcore::cbuf_add_text(host.command_buffer, text + "\n", zcore::CmdOrigin::console);
}

void console_search_step(Console& con, bool older) {
    if (con.search_query.empty()) {
        con.search_match.reset();
        return;
    }
    std::string query = zcore::ascii_lower(con.search_query);
    const std::size_t n = con.history.size();
    std::size_t s;
    if (older)
        s = con.search_match ? std::min(*con.search_match, n) : n;
    else
        s = con.search_match ? std::min(*con.search_match + 1, n) : n;
    for (std::size_t i = s; i-- > 0;) {
        if (zcore::ascii_lower(con.history[i]).find(query) != std::string::npos) {
            con.search_match = i;
            return;
        }
    }
    con.search_match.reset();
}

std::size_t word_start_back(std::string_view text, std::size_t cursor) {
    std::size_t p = std::min(cursor, text.size());
    while (p > 0 && blank(text[p - 1])) --p;
    while (p > 0 && !delimiter(text[p - 1])) --p;
    return p;
}

std::size_t word_end_forward(std::string_view text, std::size_t cursor) {
    std::size_t p = std::min(cursor, text.size());
    while (p < text.size() && !delimiter(text[p])) ++p;
    while (p < text.size() && blank(text[p])) ++p;
    // Only ASCII bytes stop the scan, so p already sits on a character boundary.
    return p;
}

void delete_word_back(Console& con) {
    std::size_t cursor = std::min(con.cursor, con.input_line.size());
    std::size_t start = word_start_back(con.input_line, cursor);
    if (start < cursor) {
        con.input_line.erase(start, cursor - start);
        con.cursor = start;
        con.completion_cycling = false;
    }
}

void delete_word_forward(Console& con) {
    std::size_t cursor = std::min(con.cursor, con.input_line.size());
    std::size_t end = word_end_forward(con.input_line, cursor);
    if (end > cursor) {
        con.input_line.erase(cursor, end - cursor);
        con.completion_cycling = false;
    }
}

void clipboard_copy(ClipboardPort* clipboard, std::string_view text) {
    if (clipboard) clipboard->clipboard_set(text);
}

bool cmd_is_automap(std::string_view binding) {
    return zcore::ascii_iequals(binding, "automap");
}

std::vector<std::string> history_from_file(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || (!out.empty() && out.back() == line)) continue;
        out.emplace_back(line);
    }
    if (out.size() > kHistoryFileEntries) out.erase(out.begin(), out.end() - kHistoryFileEntries);
    return out;
}

std::string history_to_file(const std::vector<std::string>& history) {
    std::string out;
    std::size_t first = history.size() > kHistoryFileEntries ? history.size() - kHistoryFileEntries : 0;
    for (std::size_t i = first; i < history.size(); ++i) {
        out += history[i];
        out.push_back('\n');
    }
    return out;
}

} // namespace zui
