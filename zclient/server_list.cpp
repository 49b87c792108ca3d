/*
 * Turns server replies into list entries, then filters, sorts and merges them for the browser. An
 * info string becomes one entry through browser_server_info_from_keys, with its name, map and game
 * cleaned on the way in. browser_visible_rows walks the list with browser_filter_next and sorts
 * the positions found, so the entries themselves never move. After a search,
 * browser_prune_and_mark_lists drops the unanswered, marks the rest against the saved servers and
 * adds the saved ones that are missing. Nothing is kept between calls, and returned positions hold
 * only while the list is unchanged.
 */
#include "zclient/server_list.h"

#include "zcore/ascii.h"
#include "znet/info_string.h"

#include <fmt/format.h>

#include <algorithm>

namespace zclient {

// The result is a view into the caller's text and must not outlive it.
std::string_view server_text_trim(std::string_view s) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view server_address_without_scheme(std::string_view a) {
    if (a.starts_with("zw://")) a.remove_prefix(5);
    return a;
}

namespace {

std::string_view trim(std::string_view s) {
    return server_text_trim(s);
}

std::string_view without_scheme(std::string_view a) {
    return server_address_without_scheme(a);
}

// One or more digits after an optional "+", at most 255.
std::optional<uint8_t> small_count(std::string_view v) {
    // "+16" and "016" both give 16, while "", "8a" and "256" give none, which lets the caller try
    // another source.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so n never exceeds 255 before the next multiplication and a
        // long digit string can't overflow.
        if (n > 255) return std::nullopt;
    }
    return static_cast<uint8_t>(n);
}

// The digits are never turned into a number, so length doesn't matter: "-1" and "007" are true;
// "0", "-0", "" and "1x" are false.
bool whole_number_nonzero(std::string_view v) {
    std::string_view d = v;
    if (!d.empty() && (d.front() == '+' || d.front() == '-')) d.remove_prefix(1);
    if (d.empty()) return false;
    bool nonzero = false;
    for (char c : d) {
        if (c < '0' || c > '9') return false;
        if (c != '0') nonzero = true;
    }
    return nonzero;
}

std::string_view key(std::string_view info, std::string_view k) {
    return znet::info_value_for_key(info, k);
}

// Filter and search compare against this, so an entry with an empty game still matches by its
// protocol's default folder. The view may point into the entry.
std::string_view default_game(const ServerListEntry& e) {
    if (!e.game.empty()) return e.game;
    return e.protocol == 1 ? "zw" : "kx1";
}

// `needle` is lower case already; the hay is folded as it is read, so a filter pass makes no copies.
bool contains_lowered(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && zcore::ascii_lower_char(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// A server that has not answered counts as the slowest possible one.
uint32_t ping_key(const ServerListEntry& e) {
    return e.answered ? e.ping : UINT32_MAX;
}

// Compared as unsigned bytes, so UTF-8 text sorts after ASCII. When one text is the start of the
// other, the shorter comes first: "dm1" before "dm10".
int compare_lowered(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(zcore::ascii_lower_char(a[i]));
        auto y = static_cast<unsigned char>(zcore::ascii_lower_char(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Width counts bytes, not characters; longer text is cut and shorter text padded with spaces.
std::string fit(std::string_view s, size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

} // namespace

std::string server_text_clean(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The cap counts bytes kept, so dropped control bytes don't use up room.
        if (out.size() >= kServerTextMax) break;
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        out += c;
    }
    // A cap in the middle of a UTF-8 sequence leaves a broken tail; drop it.
    size_t i = out.size();
    // Steps back over the trailing continuation bytes to reach the lead byte, counting them to see
    // whether the last character is whole.
    size_t cont = 0;
    while (i > 0 && (static_cast<unsigned char>(out[i - 1]) & 0xC0) == 0x80 && cont < 4) --i, ++cont;
    if (i > 0 && static_cast<unsigned char>(out[i - 1]) >= 0xC0) {
        const auto lead = static_cast<unsigned char>(out[i - 1]);
        // The lead byte tells how many continuation bytes must follow. A tail of 0xF0 with two of
        // them has cont 2 against need 3, so all three bytes go; 0xC3 with one is complete and
        // stays.
        const size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        if (cont < need) out.resize(i - 1);
    }
    return out;
}

ServerListEntry browser_server_info_from_keys(std::string_view info, bool zorvaworld,
                                              std::optional<uint32_t> player_count, std::string_view from,
                                              uint32_t ping, bool local_network) {
    ServerListEntry e;
    e.address = std::string(from);
    // Tries the keys in order; an empty value counts as missing, so the next key gets its turn.
    auto first = [&](std::initializer_list<std::string_view> keys) -> std::string_view {
        for (auto k : keys)
            if (auto v = key(info, k); !v.empty()) return v;
        return {};
    };
    std::string_view name = first({"hostname", "sv_hostname"});
    // A server that sends no name is listed under its address, so the row is never blank for want
    // of one.
    e.name = server_text_clean(name.empty() ? from : name);
    e.map = server_text_clean(first({"map", "mapname"}));
    std::string_view game = first({"*gamedir", "gamedir", "modname"});
    e.game = server_text_clean(game.empty() ? (zorvaworld ? "zw" : "kx1") : game);
    // An unreadable or too large maxclients falls through to sv_maxclients, and then to 8.
    if (auto m = small_count(key(info, "maxclients")))
        e.max_players = *m;
    else if (auto s = small_count(key(info, "sv_maxclients")))
        e.max_players = *s;
    else
        e.max_players = 8;
    // The info string's own count wins over the count passed in, which is capped at 255 to fit the
    // field. With neither, players stays 0.
    if (auto c = small_count(key(info, "clients")))
        e.players = *c;
    else if (player_count)
        e.players = static_cast<uint8_t>(std::min<uint32_t>(*player_count, 255));
    // Cooperative is tested first and wins when both keys are set; with neither, mode stays 0.
    if (whole_number_nonzero(key(info, "coop")))
        e.mode = 1;
    else if (whole_number_nonzero(key(info, "teamplay")))
        e.mode = 2;
    e.protocol = (zorvaworld || key(info, "protocol") == "28") ? 1 : 2;
    e.answered = true;
    e.ping = ping;
    e.on_local_network = local_network;
    return e;
}

std::optional<size_t> browser_filter_next(const ServerFilter& f, const std::vector<ServerListEntry>& list,
                                          std::optional<size_t> after) {
    // Lowered once per call, since contains_lowered folds only the text it searches.
    const std::string search = zcore::ascii_lower(f.search);
    // The search resumes just past the last hit, so feeding each result back visits every passing
    // entry once, in list order.
    for (size_t i = after ? *after + 1 : 0; i < list.size(); ++i) {
        const ServerListEntry& e = list[i];
        if (f.list_rule == 1 && !e.is_favourite) continue;
        if (f.list_rule == 2 && !e.is_recent) continue;
        // Rules 1 to 3 pick protocol 0 to 2, so rule 2 keeps only protocol 1; other values keep
        // all. The mode rule works the same way.
        if (f.protocol_rule >= 1 && f.protocol_rule <= 3 && e.protocol != f.protocol_rule - 1) continue;
        if (f.mode_rule >= 1 && f.mode_rule <= 3 && e.mode != f.mode_rule - 1) continue;
        if (!f.game.empty() && !zcore::ascii_iequals(default_game(e), f.game)) continue;
        // Rule 1 wants an answer strictly below max_ping. Any other nonzero rule keeps only
        // servers that have not answered.
        if (f.ping_rule == 1 && !(e.answered && e.ping < f.max_ping)) continue;
        if (f.ping_rule != 0 && f.ping_rule != 1 && e.answered) continue;
        if (f.players_rule != 0) {
            // Player counts mean nothing without an answer, so any player rule hides unanswered
            // servers.
            if (!e.answered) continue;
            // A maximum of 0 is never taken as full, though 0 players would reach it.
            const bool full = e.max_players != 0 && e.players >= e.max_players;
            if (f.players_rule == 1 && e.players != 0) continue;
            if (f.players_rule == 2 && e.players == 0) continue;
            if (f.players_rule == 3 && !(e.players < e.max_players)) continue;
            if (f.players_rule == 4 && !full) continue;
        }
        if (!search.empty() && !contains_lowered(e.name, search) && !contains_lowered(e.address, search) &&
            !contains_lowered(e.map, search) && !contains_lowered(default_game(e), search))
            continue;
        return i;
    }
    return std::nullopt;
}

// Equal rows must give false in both directions, as std::stable_sort requires a strict ordering.
bool server_row_less(const std::vector<ServerListEntry>& list, size_t a, size_t b,
                     const ServerFilter& filter) {
    const ServerListEntry &x = list[a], &y = list[b];
    // Ties that the rules leave open fall to the stable sort, so entry order decides them.
    switch (filter.sort) {
    case 1:
        if (x.players != y.players) return x.players > y.players;
        return ping_key(x) < ping_key(y);
    case 2:
        return compare_lowered(x.name, y.name) < 0;
    case 3:
        if (const int c = compare_lowered(x.map, y.map); c != 0) return c < 0;
        return ping_key(x) < ping_key(y);
    default:
        // The unanswered share the key UINT32_MAX, so they end up last, ordered among themselves
        // by players, fullest first.
        if (ping_key(x) != ping_key(y)) return ping_key(x) < ping_key(y);
        return x.players > y.players;
    }
}

std::vector<size_t> browser_visible_rows(const ServerFilter& filter,
                                         const std::vector<ServerListEntry>& list) {
    std::vector<size_t> rows;
    for (auto at = browser_filter_next(filter, list, std::nullopt); at;
         at = browser_filter_next(filter, list, at))
        rows.push_back(*at);
    // Rows were gathered in ascending position, so the stable sort leaves ties in list order and
    // the display doesn't shuffle.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return server_row_less(list, a, b, filter); });
    return rows;
}

bool server_list_find(const std::vector<ServerListEntry>& list, std::string_view address) {
    // The argument is trimmed and loses its scheme; list entries lose only the scheme, so their
    // addresses must carry no blanks.
    std::string_view key = without_scheme(trim(address));
    return std::any_of(list.begin(), list.end(), [&](const ServerListEntry& e) {
        return zcore::ascii_iequals(without_scheme(e.address), key);
    });
}

void browser_prune_and_mark_lists(const FavouriteServers& saved, std::vector<ServerListEntry>& list) {
    // Unanswered entries go first, including those this function added in an earlier pass; saved
    // ones are added afresh below.
    std::erase_if(list, [](const ServerListEntry& e) { return !e.answered; });
    for (auto& e : list) {
        e.is_favourite = server_list_find(saved.favourites, e.address);
        e.is_recent = server_list_find(saved.recents, e.address);
    }
    for (const auto* source : {&saved.favourites, &saved.recents})
        for (const auto& s : *source) {
            // The list grows during the loop, so a server that is both a favourite and recent is
            // added once, from the favourites.
            if (server_list_find(list, s.address)) continue;
            ServerListEntry p = s;
            // The copy keeps its saved name and map for display, but a stored answer says nothing
            // about this search, so it is marked unanswered. Both marks are looked up because the
            // server may be in either saved list.
            p.answered = false;
            p.on_local_network = false;
            p.is_favourite = server_list_find(saved.favourites, s.address);
            p.is_recent = server_list_find(saved.recents, s.address);
            list.push_back(std::move(p));
        }
}

std::vector<ServerListEntry> server_entries_clone(const std::vector<ServerListEntry>& list) {
    // Returning by value copies the vector, and its strings with it, so the result shares no
    // storage with the list.
    return list;
}

std::string_view server_protocol_tag(uint8_t protocol) {
    // Every value other than 1 and 2 gets the "NZ" tag, not just 0.
    return protocol == 1 ? "ZW" : protocol == 2 ? "PXF" : "NZ";
}

std::string server_entry_console_line(const ServerListEntry& e) {
    // A ping of 42 gives " 42ms"; both forms are padded to five characters below, so the addresses
    // line up for pings up to 999.
    const std::string ping = e.answered ? fmt::format("{:>3}ms", e.ping) : std::string(" --");
    return fmt::format("{} {} {:<4} {:>2}/{:>2} {:>5} {}{}\n", fit(e.name, 15), fit(e.map, 10),
                       server_protocol_tag(e.protocol), e.players, e.max_players, ping,
                       e.protocol == 1 ? "zw://" : "", e.address);
}

} // namespace zclient
