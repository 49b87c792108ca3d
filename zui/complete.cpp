/*
 * Suggests completions for the console's input line and edits the line with the chosen one. The
 * two source functions copy names from the host into the Console, completion_refresh ranks those
 * copies against the text before the cursor, and completion_apply writes the selected entry over
 * the byte range stored with the list. The copies therefore have to be loaded before a refresh can
 * offer anything, and they stay as they were until loaded again. The classic pair at the end works
 * apart from this: it asks the host directly, prints the matches and inserts their common
 * beginning.
 */
#include "zui/complete.h"

#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/list_order.h"
#include "zcore/path.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zui {
namespace {

// Looked up by exact spelling, so names here must be written as the commands are registered. A
// command without an entry is still offered, with an empty description.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kDescriptions{{
    {"bash", "open interactive bash shell in install dir"},
    {"sh", "open interactive bash shell in install dir"},
    {"map", "load a level (map <bsp>)"},
    {"changelevel", "transition to another level keeping inventory"},
    {"restart", "restart current level from the beginning"},
    {"map_reload", "reload the current BSP and entities; watch/off controls automatic reload"},
    {"god", "toggle invulnerability"},
    {"noclip", "toggle movement through walls"},
    {"notarget", "monsters ignore player"},
    {"give", "grant weapon/ammo/item"},
    {"setpos", "teleport player to x y z [pitch yaw roll]"},
    {"exec", "execute a script file (.cfg)"},
    {"game", "switch active mod directory"},
    {"save", "save current game"},
    {"load", "load a saved game"},
    {"quit", "exit to desktop"},
    {"clear", "clear console scrollback"},
    {"cmdlist", "list commands matching prefix"},
    {"cvarlist", "list cvars matching prefix"},
    {"connect", "connect to a NetZorva or ZorvaWorld server"},
    {"record", "record a demo"},
    {"record_toggle", "start or stop recording a demo"},
    {"playdemo", "play back a demo"},
    {"timedemo", "benchmark a demo at uncapped framerate"},
    {"demo_convert", "rewrite a recorded demo so other source ports can play it"},
    {"screenshot", "save PNG screenshot"},
}};

// A letter right after one of these starts a new word within a name, which completion_match
// rewards.
constexpr bool word_joint(char c) {
    return c == '-' || c == '/' || c == '_';
}

bool has_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (uni_is_white_space(zcore::utf8_next(text, pos))) return true;
    return false;
}

// Returns the length of the text when there is no blank, so the caller can split at the result
// without a special case.
std::size_t first_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // utf8_next moves pos past the character, so its start has to be saved before decoding.
        std::size_t at = pos;
        if (uni_is_white_space(zcore::utf8_next(text, pos))) return at;
    }
    return text.size();
}

// Each double quote flips the state, with no escapes: echo "a|b" gives false and echo a|b gives
// true. An unclosed quote hides any pipe after it.
bool pipe_outside_quotes(std::string_view text) {
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '|' && !quoted)
            return true;
    }
    return false;
}

// Best score first, with equal scores in byte order of their text so that the list does not depend
// on the order of the sources.
void sort_entries(std::vector<CompletionEntry>& list) {
    std::stable_sort(list.begin(), list.end(), [](const CompletionEntry& a, const CompletionEntry& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.text < b.text;
    });
}

// Installs a list together with the byte range it would replace, and selects its first entry. The
// caller must sort first, because the cut to kMaxCompletions drops the tail. An empty list hides
// the popup.
void set_list(Console& con, std::vector<CompletionEntry> list, std::size_t start, std::size_t end) {
    if (list.size() > kMaxCompletions) list.resize(kMaxCompletions);
    con.completions = std::move(list);
    con.completion_start = start;
    con.completion_end = end;
    con.completion_selected = 0;
    con.completion_visible = !con.completions.empty();
}

// The default is shown just when it differs from the current value, as in = "5" (default "1").
std::string cvar_description(const CvarCompletion& c) {
    if (c.value != c.default_text) return fmt::format("= \"{}\" (default \"{}\")", c.value, c.default_text);
    return fmt::format("= \"{}\"", c.value);
}

// Tells which file list a command's argument is drawn from. The word must already be in lower
// case. Null means the command takes no listed file, and kind is then left untouched.
const std::vector<std::string>* file_source(const Console& con, std::string_view word, CompletionKind& kind) {
    if (word == "map" || word == "changelevel") {
        kind = CompletionKind::map;
        return &con.complete_maps;
    }
    if (word == "exec") {
        kind = CompletionKind::script;
        return &con.complete_scripts;
    }
    if (word == "playdemo" || word == "timedemo") {
        kind = CompletionKind::demo;
        return &con.complete_demos;
    }
    if (word == "game" || word == "menu_mods") {
        kind = CompletionKind::game_dir;
        return &con.complete_mods;
    }
    if (word == "load") {
        kind = CompletionKind::saved_game;
        return &con.complete_saves;
    }
    return nullptr;
}

std::string_view kind_description(CompletionKind kind) {
    switch (kind) {
    case CompletionKind::map:
        return "bsp map";
    case CompletionKind::script:
        return "script";
    case CompletionKind::demo:
        return "demo";
    case CompletionKind::game_dir:
        return "gamedir";
    case CompletionKind::saved_game:
        return "savegame";
    default:
        return "";
    }
}

// A candidate for an argument as the line must hold it to read back as that one argument and nothing
// else: a cvar's value may come from a server or a mod, a file name from a downloaded pack. Text holding
// a blank, a separator, a shell or comment start or a tokenizer character goes between double quotes;
// quotes have no escapes, so a double quote and the control bytes that end a line (every one but the tab)
// are left out, as the configuration writer leaves them out.
std::string argument_text(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    // An empty value needs its quotes, or the line would hold no argument at all. Comment starts
    // are two characters long, so they are searched for here and not in the loop below.
    bool quote = value.empty() || value.find("//") != std::string_view::npos ||
                 value.find("/*") != std::string_view::npos;
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // Dropping a character also forces quotes: a"b becomes "ab".
        if (c == '"' || (u < 32 && c != '\t')) {
            quote = true;
            continue;
        }
        // Of the bytes up to 32, just space and tab get this far, as the others were skipped
        // above.
        if (u <= 32 || u == 0x7F || c == '!' || zcore::cmd_char_splits_text(c)) quote = true;
        out.push_back(c);
    }
    if (quote) out = "\"" + out + "\"";
    return out;
}

} // namespace

// Scores a candidate in falling tiers: equal, prefix, substring, then letters found in order with
// gaps. Capitals are ignored. No result means some typed letter could not be found in order; a low
// score is still a match. An empty typed text counts as a prefix of any non-empty name.
std::optional<int32_t> completion_match(std::string_view candidate, std::string_view typed) {
    const std::string c = zcore::ascii_lower(candidate);
    const std::string w = zcore::ascii_lower(typed);
    const auto lc = static_cast<int32_t>(c.size()), lw = static_cast<int32_t>(w.size());
    if (c == w) return 2000;
    // Each extra character costs 3, so shorter names lead: map against maps gives 1200 - 3 = 1197.
    if (c.starts_with(w)) return 1200 - 3 * (lc - lw);
    if (std::size_t b = c.find(w); b != std::string::npos) {
        // A hit at the start of a word beats one inside a word. Typing shader against
        // r_shader_list finds it at 2 after an underscore: 850 - 13 - 8 = 829.
        int32_t base = (b == 0 || word_joint(c[b - 1])) ? 850 : 600;
        return base - lc - 4 * static_cast<int32_t>(b);
    }
    // Takes the earliest hit for each letter. Typing rsl against r_shader_list starts at 250 - 13
    // = 237, gains 35 for each of three word starts (positions 0, 2 and 9), and loses 3 and 18 for
    // the gaps of 1 and 6, ending at 321.
    int32_t score = 250 - lc;
    std::size_t from = 0;
    std::optional<std::size_t> prev;
    for (char ch : w) {
        std::size_t hit = c.find(ch, from);
        if (hit == std::string::npos) return std::nullopt;
        if (hit == 0 || word_joint(c[hit - 1])) score += 35;
        if (prev) {
            if (hit == *prev + 1)
                score += 25;
            else
                score -= 3 * static_cast<int32_t>(hit - *prev - 1);
        }
        prev = hit;
        from = hit + 1;
    }
    return score;
}

std::string_view command_description(std::string_view name) {
    for (const auto& [n, d] : kDescriptions)
        if (n == name) return d;
    return {};
}

// The stored range is left as it is; completion_apply does not use it while the list is hidden.
void completion_clear(Console& con) {
    con.completions.clear();
    con.completion_selected = 0;
    con.completion_visible = false;
}

// Takes a snapshot of command, alias and cvar names with their texts. Commands registered or cvars
// changed afterwards show up at the next call.
void completion_sources_refresh(ConsoleHost& host) {
    Console& con = host.console;
    std::vector<std::string> names;
    for (const auto& [key, entry] : host.commands.commands) names.push_back(entry.name);
    // The server has commands of its own; an empty prefix asks it for all its completions. Without
    // a server the host's commands stand alone.
    if (host.ports.server)
        for (auto& n : host.ports.server->complete("")) names.push_back(std::move(n));
    std::sort(names.begin(), names.end());
    names.erase(
        std::unique(names.begin(), names.end(),
                    [](const std::string& a, const std::string& b) { return zcore::ascii_iequals(a, b); }),
        names.end());
    con.complete_commands = std::move(names);

    con.complete_aliases.clear();
    for (const auto& [key, entry] : host.commands.aliases.by_key)
        con.complete_aliases.push_back({entry.name, entry.text});
    std::sort(con.complete_aliases.begin(), con.complete_aliases.end(),
              [](const AliasCompletion& a, const AliasCompletion& b) { return a.name < b.name; });

    con.complete_cvars.clear();
    for (const auto& cvar : host.cvars.cvars)
        con.complete_cvars.push_back({cvar.name, cvar.text, cvar.default_text});
}

// Reloads the names as well as the file lists. Each list is emptied or replaced even when its
// source is absent, so nothing from an earlier game directory lingers.
void console_completion_files(ConsoleHost& host) {
    completion_sources_refresh(host);
    Console& con = host.console;
    con.complete_maps.clear();
    con.complete_scripts.clear();
    con.complete_demos.clear();
    if (host.search_path) {
        for (std::string name : zcore::fs_list_files(*host.search_path, "maps/", ".bsp")) {
            // Reduces a path to what the map command is given: maps/e1m1.bsp becomes e1m1. The b_
            // test below has to come after this, since it looks at the start of the bare name.
            if (name.starts_with("maps/")) name.erase(0, 5);
            if (name.size() >= 4 && name.ends_with(".bsp")) name.resize(name.size() - 4);
            if (!name.starts_with("b_")) con.complete_maps.push_back(std::move(name));
        }
        // Scripts keep their .cfg ending, unlike maps and demos, whose endings are cut off.
        con.complete_scripts = zcore::fs_list_files(*host.search_path, "", ".cfg");
        for (std::string name : zcore::fs_list_files(*host.search_path, "", ".dem")) {
            if (name.size() > 3 && name.ends_with(".dem")) name.resize(name.size() - 4);
            con.complete_demos.push_back(std::move(name));
        }
    }
    con.complete_mods = host.ports.hooks ? host.ports.hooks->mod_names() : std::vector<std::string>{};
    con.complete_saves.clear();
    if (!host.game_user_dir.empty()) {
        if (auto items = zcore::list_dir(host.game_user_dir)) {
            for (const auto& item : *items) {
                if (item.is_dir) continue;
                std::string file = zcore::path_text(item.path.filename());
                // Splits at the last dot, so a.b.sav keeps the stem a.b. Files with no dot or
                // another ending are passed over.
                std::size_t dot = file.rfind('.');
                if (dot == std::string::npos) continue;
                std::string_view ext = std::string_view(file).substr(dot + 1);
                if (ext != "sav" && ext != "zsa") continue;
                std::string stem = file.substr(0, dot);
                // A game saved under both endings has one stem and is offered once.
                if (std::find(con.complete_saves.begin(), con.complete_saves.end(), stem) ==
                    con.complete_saves.end())
                    con.complete_saves.push_back(std::move(stem));
            }
            std::sort(con.complete_saves.begin(), con.complete_saves.end());
        }
    }
}

// Looks at the text before the cursor and rebuilds the list from the console's copies. Without a
// blank in the current command it completes the command name, otherwise its first argument. Each
// path ends in set_list, so an old list never survives a refresh.
void completion_refresh(Console& con) {
    std::string_view line = con.input_line;
    std::string_view p = line.substr(0, std::min(con.cursor, line.size()));
    std::string_view t = uni_trim_start(p);
    // Shell lines and piped commands get no suggestions. The blank after bash and sh matters:
    // while just the word is typed, it is still completed as a command name.
    if (t.starts_with("!") || t.starts_with("bash ") || t.starts_with("sh ") || pipe_outside_quotes(p))
        return set_list(con, {}, 0, 0);
    // Completes the command after the last semicolon: in god; no the segment is no.
    std::size_t semi = p.rfind(';');
    std::string_view segment = uni_trim_start(semi == std::string_view::npos ? p : p.substr(semi + 1));
    if (segment.empty()) return set_list(con, {}, 0, 0);

    std::vector<CompletionEntry> list;
    if (!has_white_space(segment)) {
        // The bonuses of 15 for commands and 10 for aliases settle equal matches, so a command
        // comes before an alias of the same name, and an alias before a cvar.
        for (const auto& name : con.complete_commands)
            if (auto s = completion_match(name, segment))
                list.push_back(
                    {name, std::string(command_description(name)), *s + 15, CompletionKind::command});
        for (const auto& a : con.complete_aliases)
            if (auto s = completion_match(a.name, segment))
                list.push_back({a.name, std::string(uni_trim(a.text)), *s + 10, CompletionKind::alias});
        for (const auto& c : con.complete_cvars)
            if (auto s = completion_match(c.name, segment))
                list.push_back({c.name, cvar_description(c), *s, CompletionKind::cvar});
        sort_entries(list);
        // Has to follow the sort: unique compares neighbours and keeps the first, which is the one
        // with the higher score.
        list.erase(std::unique(list.begin(), list.end(),
                               [](const CompletionEntry& a, const CompletionEntry& b) {
                                   return zcore::ascii_iequals(a.text, b.text);
                               }),
                   list.end());
        // The segment was trimmed at its front alone, so it is the tail of p and its length gives
        // the start: for god; no the range is 7 - 2 = 5 up to 7.
        return set_list(con, std::move(list), p.size() - segment.size(), p.size());
    }

    std::size_t cut = first_white_space(segment);
    std::string word = zcore::ascii_lower(segment.substr(0, cut));
    std::string_view argument = uni_trim_start(segment.substr(cut));
    // A blank inside the argument means the first one is finished, and further arguments are not
    // completed.
    if (has_white_space(argument)) return set_list(con, {}, 0, 0);
    // With no argument typed yet, start equals end and applying an entry inserts at the cursor.
    const std::size_t start = p.size() - argument.size(), end = p.size();

    CompletionKind kind{};
    if (const auto* source = file_source(con, word, kind)) {
        for (const auto& name : *source) {
            std::optional<int32_t> s;
            // With nothing typed to compare, shorter names come first: e1m1 scores 496.
            if (argument.empty())
                s = 500 - static_cast<int32_t>(name.size());
            else
                s = completion_match(name, argument);
            // Matching uses the plain name, while the entry holds the quoted form, so added quotes
            // do not affect the score.
            if (s) list.push_back({argument_text(name), std::string(kind_description(kind)), *s, kind});
        }
        sort_entries(list);
        return set_list(con, std::move(list), start, end);
    }
    // For a cvar name followed by a blank, offers its current value and then its default if that
    // differs. This list is not sorted, so the order comes from the order of insertion.
    if (argument.empty()) {
        for (const auto& c : con.complete_cvars) {
            if (!zcore::ascii_iequals(c.name, word)) continue;
            list.push_back({argument_text(c.value), "current value", 100, CompletionKind::cvar});
            if (c.default_text != c.value)
                list.push_back({argument_text(c.default_text), "default value", 90, CompletionKind::cvar});
            break;
        }
    }
    set_list(con, std::move(list), start, end);
}

// Replaces the stored range with the selected entry and leaves the text after it alone. A sole
// candidate also gets a space, ready for the next argument.
void completion_apply(Console& con) {
    if (!con.completion_visible || con.completion_selected >= con.completions.size()) return;
    std::string replacement = con.completions[con.completion_selected].text;
    if (con.completions.size() == 1) replacement.push_back(' ');
    std::size_t len = con.input_line.size();
    // The line may have become shorter since the list was built, so both ends are clamped to it
    // and end is kept from falling below start.
    std::size_t start = std::min(con.completion_start, len);
    std::size_t end = std::max(start, std::min(con.completion_end, len));
    con.input_line.replace(start, end - start, replacement);
    // The range now covers the inserted text, so the next entry replaces it instead of being added
    // to it: noclip put over 5 to 7 makes the range 5 to 11.
    con.cursor = con.completion_end = start + replacement.size();
}

// The first press inserts the best entry, and later ones step through the list. A visible list is
// not rebuilt, so stepping goes on among matches for what was typed, not for what was inserted.
void completion_tab(Console& con, bool backwards) {
    if (!con.completion_visible) completion_refresh(con);
    if (!con.completion_visible) return;
    if (con.completion_cycling && !con.completions.empty()) {
        std::size_t n = con.completions.size();
        // Adding n before subtracting 1 keeps the unsigned value from wrapping below zero: going
        // back from 0 in a list of 3 gives 2.
        con.completion_selected =
            backwards ? (con.completion_selected + n - 1) % n : (con.completion_selected + 1) % n;
    }
    completion_apply(con);
    con.completion_cycling = true;
}

std::vector<std::string> classic_completions(ConsoleHost& host, std::string_view word) {
    std::vector<std::string> out = cmd_names_matching(host.commands, word);
    for (auto name : zcore::cvar_complete(host.cvars, word)) out.emplace_back(name);
    if (host.ports.server)
        for (auto& name : host.ports.server->complete(word)) out.push_back(std::move(name));
    // Names come from several sources and may repeat. Sorting brings equal ones together for the
    // removal below, which compares neighbours without regard to capitals.
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return zcore::name_less_ci(a, b); });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const std::string& a, const std::string& b) { return zcore::ascii_iequals(a, b); }),
        out.end());
    return out;
}

// Completes the word between the last blank or semicolon and the cursor. One match is inserted
// with a space; several are printed and the word grows to their common beginning.
void classic_tab(ConsoleHost& host) {
    Console& con = host.console;
    std::size_t cursor = std::min(con.cursor, con.input_line.size());
    std::string_view before = std::string_view(con.input_line).substr(0, cursor);
    std::size_t cut = before.find_last_of("; ");
    std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    std::string word(before.substr(start));
    if (word.empty()) return;
    auto names = classic_completions(host, word);
    if (names.empty()) return;
    std::string replacement;
    if (names.size() == 1) {
        replacement = names[0] + " ";
    } else {
        console_print(con, "\n");
        // The cap limits what is printed; the common beginning below is still taken over all the
        // matches.
        for (std::size_t i = 0; i < names.size() && i < kClassicListMax; ++i)
            console_print(con, fmt::format("  {}\n", names[i]));
        // Starts with the whole first name and shrinks it against each match, ignoring capitals:
        // noclip and notarget leave no. The inserted spelling is that of the first name.
        std::size_t common = names[0].size();
        for (const auto& n : names) {
            std::size_t k = 0;
            while (k < common && k < n.size() &&
                   zcore::ascii_lower_char(n[k]) == zcore::ascii_lower_char(names[0][k]))
                ++k;
            common = k;
        }
        // Cut at a whole character of the first name.
        std::string_view first = names[0];
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Two different characters can
        // share their first bytes, so the cut moves back until it no longer splits one.
        while (common > 0 && common < first.size() &&
               (static_cast<unsigned char>(first[common]) & 0xC0) == 0x80)
            --common;
        replacement = names[0].substr(0, common);
        // The typed word is kept when the common beginning is shorter, so pressing tab never
        // removes letters.
        if (replacement.size() < word.size()) replacement = word;
    }
    con.input_line.replace(start, cursor - start, replacement);
    con.cursor = start + replacement.size();
}

} // namespace zui
