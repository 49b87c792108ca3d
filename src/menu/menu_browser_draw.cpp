// The server browser's drawing.
#include "src/menu/menu_browser.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"

#include "zcore/display_name.h"
#include "zcore/lang.h"
#include "zui/widgets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// Key codes whose glyphs stand on the Favorites button, the Filters button and the sort field when
// gamepad hints are on.
constexpr int32_t kRThumb = 210, kLTrigger = 221, kRTrigger = 222;
constexpr std::string_view kEmDash = "\xE2\x80\x94";
// Indexed by the filter's sort number, so the order here must follow the order of those numbers.
constexpr std::string_view kSortLabels[4] = {"Ping", "Players", "Name", "Map"};
// Row r here names the choices that server_filter_options(r, list) returns, so both must keep one
// order. panel_draw also treats index 4 as the row of game directories.
constexpr std::string_view kFilterRows[6] = {"Ping", "Protocol", "Players", "Game Type", "Mod", "Status"};

float width(const zui::DrawContext& ctx, std::string_view t, float size = 9) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, t, size);
}

// Measures at size 9, so the result must be drawn at size 9 to stay within w.
std::string fit(const zui::DrawContext& ctx, std::string_view t, float w) {
    return zui::text_ellipsize(ctx.font.get(), ctx.scale, t, w, 9);
}

// Names and maps come from the network: control characters are shown as '?'.
std::string shown(std::string_view t) {
    return zcore::display_name_clip(t, 256);
}

// Decides whether the Filters button is lit. The typed search text and the sort order do not
// count, as the list header shows both.
bool filters_set(const zclient::ServerFilter& f) {
    return !f.game.empty() || f.ping_rule != 0 || f.list_rule != 0 || f.protocol_rule != 0 ||
           f.mode_rule != 0 || f.players_rule != 0;
}

// Draws the rows in view, 15 units each from y 104 to 284. The list must have been rebuilt after
// its entries last changed, because the indices in visible are used unchecked.
void rows_draw(const MenuState& s, zui::DrawContext& ctx, const ServerBrowserList& l) {
    constexpr float kColumnX[5] = {56, 334, 432, 490, 548}, kColumnW[5] = {271, 91, 51, 51, 32};
    static constexpr std::string_view kHeadings[5] = {"Name", "Map", "Protocol", "Players", "Ping"};
    for (int c = 0; c < 5; ++c)
        zui::draw_text(ctx, kColumnX[c], 90, fit(ctx, zcore::tr(kHeadings[c]), kColumnW[c]), 9, MENU_ACCENT);
    std::optional<std::size_t> hovered;
    // The bounds keep the difference from going negative and the quotient at 11 or less. With
    // scroll 5, a pointer at y 134 gives floor(30 / 15) = 2 and so row 7. Below the last server
    // the result is a row the loop never reaches, and nothing lights up.
    if (s.pointer_known && s.pointer_x >= 50 && s.pointer_x < 581 && s.pointer_y >= 104 && s.pointer_y < 284)
        hovered = l.scroll + static_cast<std::size_t>(std::floor((s.pointer_y - 104) / 15));
    for (std::size_t i = 0; i < kBrowserRows && l.scroll + i < l.visible.size(); ++i) {
        const std::size_t row = l.scroll + i;
        const zclient::ServerListEntry& e = l.entries[l.visible[row]];
        const float y = 104 + 15 * static_cast<float>(i);
        // The selection is tested first, so a row that is both selected and hovered gets the full
        // selection colour.
        if (row == l.selection)
            zui::draw_fill(ctx, 50, y, 531, 15, MENU_SELECT);
        else if (hovered == row)
            zui::draw_fill(ctx, 50, y, 531, 15,
                           zui::Rgba{MENU_SELECT[0], MENU_SELECT[1], MENU_SELECT[2], 0.22f});
        const std::array<std::string, 5> cells = server_row_cells(e);
        for (int c = 0; c < 5; ++c)
            zui::draw_text(ctx, kColumnX[c], y + 3, fit(ctx, cells[c], kColumnW[c]), 9,
                           c == 0 && e.is_favourite ? MENU_ACCENT : MENU_TEXT);
    }
}

// Draws the filter panel over the finished page, after dimming the whole 640 x 360 screen. It
// needs to come last, or the page would show through undimmed.
void panel_draw(const MenuState& s, zui::DrawContext& ctx, const ServerBrowserList& l) {
    const ServerBrowserState& b = s.server_browser;
    zui::draw_fill(ctx, 0, 0, 640, 360, zui::Rgba{0, 0, 0, 0.55f});
    zui::draw_fill(ctx, 166, 92, 308, 165, zui::Rgba{0.05f, 0.04f, 0.03f, 0.98f});
    zui::draw_rect_outline(ctx, 166, 92, 308, 165, MENU_FRAME);
    const std::string title = zcore::tr("Filters");
    zui::draw_text(ctx, 320 - width(ctx, title, 10.35f) / 2, 101, title, 10.35f, MENU_ACCENT);
    for (std::size_t r = 0; r < 6; ++r) {
        const float y = 118 + 17 * static_cast<float>(r);
        const bool cursor = b.filter_cursor == r;
        if (cursor) zui::draw_fill(ctx, 174, y, 292, 17, MENU_SELECT);
        zui::draw_text(ctx, 179, y + 4, zcore::tr(kFilterRows[r]), 9, MENU_TEXT);
        // The current index is used on labels unchecked, so it must lie inside them. Choice 0 of
        // the Mod row is still a fixed label and is translated; the other choices there are
        // directory names and go through shown() instead.
        const FilterOptions o = server_filter_options(r, l);
        // Game directories are shown as they are; the fixed labels are translated.
        const std::string label =
            r == 4 && o.current != 0 ? shown(o.labels[o.current]) : zcore::tr(o.labels[o.current]);
        // 91 units centred on 390 reach from 344.5 to 435.5, which keeps a long choice between the
        // arrows at 326 and 446.
        const std::string choice = fit(ctx, label, 91);
        zui::draw_text(ctx, 390 - width(ctx, choice) / 2, y + 4, choice, 9, cursor ? MENU_ACCENT : MENU_TEXT);
        zui::draw_text(ctx, 326, y + 4, "<", 9, MENU_TEXT);
        zui::draw_text(ctx, 446, y + 4, ">", 9, MENU_TEXT);
    }
    // Cursor 6 is one past the filter rows. The A glyph appears on Reset only while the cursor is
    // there.
    const bool on_reset = b.filter_cursor == 6;
    menu_button_draw(s, ctx, zui::Rect{366, 233, 100, 16}, "Reset", on_reset, keys::ABUTTON, on_reset, true);
}

} // namespace

// The order of the tests matters: servers hidden by the filter are reported before a failed
// search, since server_browser_draw already shows the failure beside the buttons once there are
// entries. A list never searched reads the same as a finished search that found nothing.
std::optional<std::string_view> server_browser_empty_line(const ServerBrowserList& l) {
    if (!l.visible.empty()) return std::nullopt;
    if (!l.entries.empty()) return "No matching servers";
    if (l.search == BrowserSearch::failed) return "Server search failed";
    if (l.search == BrowserSearch::searching) return "Looking for Zorva servers...";
    return "No servers found";
}

// A server without a name is listed by its address, and one that has not answered gets dashes for
// players and ping. A favourite called Arena with 3 of 8 players and ping 40 gives "* Arena", its
// map, its protocol, "3/8" and "40 ms". Protocol values other than 1 and 2 read "NZ".
std::array<std::string, 5> server_row_cells(const zclient::ServerListEntry& e) {
    const std::string name = shown(e.name.empty() ? server_address_text(e) : e.name);
    return {
        e.is_favourite ? fmt::format("* {}", name) : name,
        shown(e.map),
        std::string(e.protocol == 1   ? "ZW"
                    : e.protocol == 2 ? "PXF"
                                      : "NZ"),
        e.answered ? fmt::format("{}/{}", e.players, e.max_players) : std::string(kEmDash),
        e.answered ? fmt::format("{} ms", e.ping) : std::string(kEmDash),
    };
}

void server_browser_draw(const MenuState& s, zui::DrawContext& ctx) {
    const ServerBrowserState& b = s.server_browser;
    // The mask keeps the index within the two lists whatever the tab holds.
    const ServerBrowserList& l = b.lists[b.tab & 1];
    const std::string title = zcore::tr("Server Browser");
    zui::draw_text(ctx, 320 - width(ctx, title, 12) / 2, 24, title, 12, MENU_ACCENT);
    const bool searching = l.search == BrowserSearch::searching;
    menu_button_draw(s, ctx, zui::Rect{48, 44, 92, 16}, "LAN", true, keys::LSHOULDER, b.tab == 0, true);
    menu_button_draw(s, ctx, zui::Rect{144, 44, 92, 16}, "Internet", true, keys::RSHOULDER, b.tab == 1, true);
    if (b.tab == 1)
        menu_button_draw(s, ctx, zui::Rect{422, 44, 84, 16}, "Filters", true, kLTrigger,
                         filters_set(l.filter), true);
    menu_button_draw(s, ctx, zui::Rect{510, 44, 82, 16}, "Refresh", true, keys::XBUTTON, false, !searching);
    // With no entries the same news stands in the middle of the list, so it is left out here. The
    // text ends 8 units left of the nearest button: Refresh at 510 on the LAN tab, Filters at 422
    // on the Internet tab.
    if (!l.entries.empty() && (searching || l.search == BrowserSearch::failed)) {
        const std::string status = zcore::tr(searching ? "Searching..." : "Server search failed");
        zui::draw_text(ctx, (b.tab == 0 ? 502 : 414) - width(ctx, status), 48, status, 9, MENU_DIM);
    }
    std::optional<ListHeaderGlyphs> glyphs;
    if (s.gamepad_hints) glyphs = ListHeaderGlyphs{s.glyph_style, keys::YBUTTON, kRTrigger};
    list_header_draw(ctx, 48, 66, 544, 120, l.filter.search, kSortLabels[l.filter.sort % 4], glyphs);
    zui::draw_fill(ctx, 48, 85, 544, 199, zui::Rgba{0, 0, 0, 0.72f});
    zui::draw_rect_outline(ctx, 48, 85, 544, 199, MENU_FRAME);
    zui::draw_fill(ctx, 49, 103, 542, 1, MENU_FRAME);
    rows_draw(s, ctx, l);
    if (const auto line = server_browser_empty_line(l)) {
        const std::string t = zcore::tr(*line);
        zui::draw_text(ctx, 320 - width(ctx, t) / 2, 178, t, 9, MENU_DIM);
    }
    const std::size_t n = l.visible.size();
    // More than 12 rows are needed for a bar, which also keeps n - kBrowserRows below from being
    // zero.
    if (n > kBrowserRows) {
        zui::draw_fill(ctx, 586, 104, 3, 180, zui::Rgba{1, 1, 1, 0.12f});
        // The thumb is to the 180-unit track as 12 rows are to n, hence 180 * 12 = 2160, with a
        // floor of 8 so that it stays visible. For 24 servers it is 90 high, and at scroll 6 of 12
        // its top is 90 * 6 / 12 + 104 = 149.
        const float h = std::max(2160.0f / static_cast<float>(n), 8.0f);
        const float top =
            (180 - h) * static_cast<float>(l.scroll) / static_cast<float>(n - kBrowserRows) + 104;
        zui::draw_fill(ctx, 586, top, 3, h, zui::Rgba{0.85f, 0.65f, 0.3f, 0.9f});
    }
    if (!l.entries.empty()) {
        const std::string count = zcore::lang_format(zcore::tr("{}/{} matching"),
                                                     {std::to_string(n), std::to_string(l.entries.size())});
        zui::draw_text(ctx, 48, 289, count, 9, MENU_DIM);
    }
    // False for an empty list too, where selection 0 is not below n = 0. The lookups through
    // visible below depend on it.
    const bool selected = l.selection < n;
    if (selected) {
        const zclient::ServerListEntry& e = l.entries[l.visible[l.selection]];
        static constexpr std::string_view kTypes[3] = {"DM", "COOP", "TEAM"};
        // The mode is capped at 2 to stay inside kTypes, so larger values read "TEAM".
        const std::string details =
            fmt::format("{}   /   {}   /   {}", shown(server_address_text(e)), shown(server_entry_game(e)),
                        kTypes[std::min<uint8_t>(e.mode, 2)]);
        zui::draw_text(ctx, 48, 302, fit(ctx, details, 544), 9, MENU_TEXT);
    }
    // Favorites and Connect are both greyed out without a usable address, even when a row is
    // selected.
    const bool address = server_browser_selected_address(s).has_value();
    const bool favourite = selected && l.entries[l.visible[l.selection]].is_favourite;
    menu_button_draw(s, ctx, zui::Rect{391, 318, 116, 16}, "Favorites", true, kRThumb, favourite, address);
    menu_button_draw(s, ctx, zui::Rect{511, 318, 81, 16}, "Connect", true, keys::ABUTTON, address, address);
    if (b.filters_open) panel_draw(s, ctx, l);
}

} // namespace zorva::menu
