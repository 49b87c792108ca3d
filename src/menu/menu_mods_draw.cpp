/*
 * Draws the three list pages of installed mods, the maps of one mod and the online archive, all
 * from the menu state and without changing it. mods_page_draw picks the page; its draw function
 * writes the title and count, lays down the header and box, then passes a lambda to rows, which
 * calls it for each visible row. Scroll, cursor, filter and sort come from the list's own view,
 * and a row number has to be translated into an entry before use, since filtering breaks the link
 * between the two. Boxes are filled before the text that stands on them, so the order of calls
 * matters.
 */
#include "src/menu/menu_mods_draw.h"

#include "src/host/player_stats.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/mods/mods_list.h"
#include "src/mods/vaultrix/archive.h"

#include "zcore/ascii.h"
#include "zcore/display_name.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {
namespace {

using vaultrix::ModMenuList;

constexpr zui::Rgba kTitle{0.95f, 0.70f, 0.34f, 1}, kBody{0.88f, 0.86f, 0.82f, 1},
    kLine{0.62f, 0.59f, 0.54f, 1}, kOutline{0.55f, 0.42f, 0.25f, 1}, kPercent{0.95f, 0.70f, 0.34f, 1},
    kSelection{0.35f, 0.25f, 0.12f, 0.85f}, kOfficial{0.75f, 0.85f, 0.95f, 1}, kDim{0.55f, 0.53f, 0.5f, 1},
    kComplete{0.45f, 0.9f, 0.45f, 1}, kBox{0, 0, 0, 0.6f};
// Screen row i stands at 64 + 10 * i inside a box that runs from 60 to 338. Row 26 at 324 is the
// last one that fits whole, so these numbers allow at most 27 visible rows. Code that maps the
// pointer to a row has to agree with them.
constexpr float kRowTop = 64, kRowPitch = 10, kSize = 9;

// The first n characters of a text.
std::string cut(std::string_view text, std::size_t n) {
    // pos is a byte offset that moves one whole character at a time, so a multi-byte character is
    // never split: two characters of "été" give three bytes. A text shorter than n comes back
    // whole.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) zcore::utf8_next(text, pos);
    return std::string(text.substr(0, pos));
}

// The measure holds only for the size passed in; text drawn at another size would miss its right
// edge or its centre.
float width(zui::DrawContext& ctx, std::string_view text, float size = kSize) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

void text_right(zui::DrawContext& ctx, float right, float y, std::string_view text, const zui::Rgba& c) {
    zui::draw_text(ctx, right - width(ctx, text), y, text, kSize, c);
}

// 320 is the middle of the layout: a text 100 wide starts at 270 and ends at 370.
void centred(zui::DrawContext& ctx, float y, std::string_view text, float size, const zui::Rgba& c) {
    zui::draw_text(ctx, 320 - width(ctx, text, size) / 2, y, text, size, c);
}

// The English text is looked up with its placeholders still in it and filled in afterwards, so one
// translation serves all values. The arguments are views, often of temporary strings; those live
// until the call's full expression ends, and the result is a string of its own.
std::string fmt1(std::string_view english, std::initializer_list<std::string_view> args) {
    return zcore::lang_format(zcore::tr(english), args);
}

// The thumb's place comes from the list code, so nothing is worked out here. A list that doesn't
// scroll gets no bar at all, and the track goes first because the thumb is painted over it.
void scrollbar(const vaultrix::ModMenuState& m, zui::DrawContext& ctx, ModMenuList list) {
    const auto t = vaultrix::modmenu_scrollbar_thumb(m, list);
    if (!t.scrolls) return;
    zui::draw_fill(ctx, t.x, t.track_top, 3, t.track_height, zui::Rgba{0.2f, 0.18f, 0.15f, 0.9f});
    zui::draw_fill(ctx, t.x, t.thumb_top, 3, t.thumb_height, kTitle);
}

// The name is lowered before it is compared, so entries added here must be in lower case to match.
// The result only chooses the colour of the title.
bool official(std::string_view name) {
    const std::string n = zcore::ascii_lower(name);
    return n == "vorpalix" || n == "vesko" || n == "lirn" || n == "hx1" || n == "hx3";
}

// Draws the visible rows: row r of the list at y, the cursor row filled.
template <typename Row>
void rows(zui::DrawContext& ctx, const vaultrix::ModMenuListView& v, uint32_t count, float box_w, Row row) {
    // Two limits end the loop: the height of the page and the end of the list. With scroll 5 and
    // count 8, rows 5, 6 and 7 are drawn at y 64, 74 and 84; an empty list, or a scroll past its
    // end, draws nothing.
    for (uint32_t i = 0; i < vaultrix::kModMenuRows && v.scroll + i < count; ++i) {
        const uint32_t r = v.scroll + i;
        const float y = kRowTop + static_cast<float>(i) * kRowPitch;
        // The bar is filled before the row's text so that it lies beneath it. Starting at 41 and
        // being 2 narrower than the box keeps it inside the outline.
        if (r == v.cursor) zui::draw_fill(ctx, 41, y - 1, box_w - 2, kRowPitch, kSelection);
        row(r, y);
    }
}

void header_and_box(const vaultrix::ModMenuListView& v, zui::DrawContext& ctx, ModMenuList list, float w,
                    bool gamepad, uint8_t glyph_style) {
    const float sort_w = list == ModMenuList::maps ? 104 : 96;
    // Stays empty without a gamepad, and the header is then drawn with no button pictures.
    std::optional<ListHeaderGlyphs> glyphs;
    if (gamepad) glyphs = ListHeaderGlyphs{glyph_style, std::nullopt, 222};
    list_header_draw(ctx, 40, 46, w, sort_w, v.filter, vaultrix::modmenu_sort_name(list, v.sort), glyphs);
    // A width of 264 ends the box at 304, leaving a gap of 8 before the details box at 312; the
    // levels page has no details box and passes 560, which reaches the same right edge of 600.
    zui::draw_fill(ctx, 40, 60, w, 278, kBox);
    zui::draw_rect_outline(ctx, 40, 60, w, 278, kOutline);
}

void details_box(zui::DrawContext& ctx) {
    zui::draw_fill(ctx, 312, 60, 288, 278, kBox);
    zui::draw_rect_outline(ctx, 312, 60, 288, 278, kOutline);
}

// Lines of the details box from y 65, 10 apart, while they fit.
struct Details {
    zui::DrawContext& ctx;
    float y = 65;
    // Returns false once the next line would cross the bottom at 338: from y 65 the last accepted
    // line is at 325, which makes 27 lines. A refused line leaves y as it was, so later calls are
    // refused too and callers may ignore the result.
    bool line(std::string_view text, const zui::Rgba& c = kBody) {
        if (y + kRowPitch > 60 + 278) return false;
        zui::draw_text(ctx, 320, y, text, kSize, c);
        y += kRowPitch;
        return true;
    }
};

void mods_list_draw(const vaultrix::ModMenuState& m, zui::DrawContext& ctx, bool gamepad, uint8_t glyphs) {
    const auto& v = m.mods_view;
    centred(ctx, 24, zcore::tr("Map Packs"), 13, kTitle);
    const std::string count =
        v.filter.empty()
            ? fmt1("{} installed", {std::to_string(m.mods.size())})
            : fmt1("{}/{} matching", {std::to_string(v.filtered.size()), std::to_string(m.mods.size())});
    centred(ctx, 36, count, kSize, kLine);
    header_and_box(v, ctx, ModMenuList::mods, 264, gamepad, glyphs);
    const uint32_t n = vaultrix::modmenu_rows(m, ModMenuList::mods);
    rows(ctx, v, n, 264, [&](uint32_t r, float y) {
        // A row without a mod is the entry that leads to the archive. For the others the result is
        // an index into m.mods, which can differ from the row number under a filter.
        const auto mod = vaultrix::modmenu_row_mod(m, r);
        if (!mod) {
            zui::draw_text(ctx, 46, y, zcore::tr("Get more maps (Vaultrix)..."), kSize, kTitle);
            return;
        }
        const auto& e = m.mods[*mod];
        zui::draw_text(ctx, 46, y, cut(e.title, 34), kSize, official(e.name) ? kOfficial : kBody);
        if (zcore::ascii_iequals(e.name, m.current_game))
            text_right(ctx, 296, y, zcore::tr("running"), kLine);
    });
    scrollbar(m, ctx, ModMenuList::mods);
    details_box(ctx);
    Details d{ctx};
    const auto mod = vaultrix::modmenu_row_mod(m, v.cursor);
    // No mod under the cursor has two meanings: without a filter it is the archive row, which gets
    // an explanation, while with a filter the box stays blank.
    if (!mod) {
        if (!v.filter.empty()) return;
        for (std::string_view l : {"Browse the Vaultrix archive of", "single-player maps and episodes,",
                                   "then download and install them", "here. Each release gets its own",
                                   "entry in this list.", "", "Needs an internet connection."})
            d.line(zcore::tr(l));
        return;
    }
    const auto& e = m.mods[*mod];
    // The title takes up to two lines of 45 characters. first is an exact prefix, so its size in
    // bytes is where the second line begins: 60 characters split into 45 and 15, and anything
    // after 90 is dropped.
    const std::string first = cut(e.title, 45);
    d.line(first, kTitle);
    if (first.size() < e.title.size())
        d.line(cut(std::string_view(e.title).substr(first.size()), 45), kTitle);
    d.line(fmt1("dir: {}", {e.name}));
    if (e.base.kind != mods::ModBase::Kind::none) d.line(fmt1("base: {}", {e.base.name}));
    if (zcore::ascii_iequals(e.name, m.current_game)) d.line(zcore::tr("(running)"), kLine);
    for (const std::string& l : e.description)
        if (!d.line(cut(l, 45))) break;
}

// Written as a negated test so that NaN also gives an empty text, as zero and negative times do.
// The cap comes before the cast because a huge float wouldn't fit the integer. Fractions are
// dropped: 125.7 becomes " 2:05", and the cap shows as 5999:59.
std::string best_time(float seconds) {
    if (!(seconds > 0)) return {};
    const auto whole = static_cast<long long>(std::min(seconds, 359999.f));
    return fmt::format("{:>2}:{:02}", whole / 60, whole % 60);
}

void maps_list_draw(const vaultrix::ModMenuState& m, zui::DrawContext& ctx, bool gamepad, uint8_t glyphs) {
    const auto& v = m.maps_view;
    // An index beyond the list gives null, for which the title stays blank and the mod counts as
    // not running.
    const mods::ModEntry* mod = m.selected_mod < m.mods.size() ? &m.mods[m.selected_mod] : nullptr;
    centred(ctx, 24, mod ? cut(mod->title, 70) : std::string(), 13, kTitle);
    // Counts over all maps of the mod, not just the filtered ones, so the completed number stays
    // the same while the player types a filter.
    std::size_t done = 0;
    for (const auto& map : m.maps) {
        const host::MapStats* st = host::stats_find_map(m.map_stats, map.name);
        if (st && st->completions > 0) ++done;
    }
    const std::string count =
        v.filter.empty()
            ? fmt1("{} maps, {} completed", {std::to_string(m.maps.size()), std::to_string(done)})
            : fmt1("{}/{} matching, {} completed",
                   {std::to_string(v.filtered.size()), std::to_string(m.maps.size()), std::to_string(done)});
    centred(ctx, 36, count, kSize, kLine);
    header_and_box(v, ctx, ModMenuList::maps, 560, gamepad, glyphs);
    const bool current = mod && zcore::ascii_iequals(mod->name, m.current_game);
    rows(ctx, v, vaultrix::modmenu_rows(m, ModMenuList::maps), 560, [&](uint32_t r, float y) {
        const auto map = vaultrix::modmenu_row_map(m, r);
        // The row without a map is the action row; its label depends on whether this mod is the
        // one already running.
        if (!map) {
            zui::draw_text(ctx, 46, y, zcore::tr(current ? "Start first map" : "Launch mod"), kSize, kTitle);
            return;
        }
        const auto& e = m.maps[*map];
        zui::draw_text(ctx, 46, y, cut(e.name, 14), kSize, kBody);
        zui::draw_text(ctx, 160, y, cut(e.title, 42), kSize, kBody);
        const host::MapStats* st = host::stats_find_map(m.map_stats, e.name);
        if (!st) return;
        // A map with nothing to kill or find counts as done, since 0 >= 0.
        const bool kills_done = st->kills >= st->total_kills, secrets_done = st->secrets >= st->total_secrets;
        const std::string kills = fmt::format("K{:>3}/{:<3}", st->kills, st->total_kills);
        const std::string secrets = fmt::format("S{:>2}/{:<2}", st->secrets, st->total_secrets);
        zui::draw_text(ctx, 424, y, kills, kSize, kills_done ? kComplete : kDim);
        zui::draw_text(ctx, 484, y, secrets, kSize, secrets_done ? kComplete : kDim);
        zui::draw_text(ctx, 544, y, best_time(st->best_time), kSize, kBody);
    });
    if (m.maps.empty()) centred(ctx, 85, zcore::tr("no maps of its own"), kSize, kLine);
    scrollbar(m, ctx, ModMenuList::maps);
}

std::string archive_status(const vaultrix::ArchiveClient& a, const vaultrix::ArchiveEntry& e, bool details) {
    // The order of the checks decides what shows: an installed release reports that whatever its
    // job says, then comes a running or failed job, and the plain offer is last. details picks the
    // long sentence for the details box over the short word for the row.
    if (auto folder = vaultrix::installed_dir_lookup(*a.shared, e.sha256))
        return details ? fmt1("Installed in {}/  -  Enter: play", {*folder}) : zcore::tr("installed");
    if (auto job = vaultrix::archive_job_state(*a.shared, e.sha256)) {
        if (const auto* d = std::get_if<vaultrix::JobDownloading>(&*job)) {
            // The fraction is clamped and then truncated, so 0.999 shows as 99 and 100 appears
            // only when the download is complete.
            const int pct = static_cast<int>(std::clamp(d->fraction, 0.f, 1.f) * 100);
            return details ? fmt1("Downloading... {}%", {std::to_string(pct)}) : fmt::format("{:>3}%", pct);
        }
        if (std::holds_alternative<vaultrix::JobUnpacking>(*job))
            return zcore::tr(details ? "Unpacking..." : "unpacking");
        // std::get throws if the job holds another alternative, so a new job state needs its own
        // branch above this line.
        const auto& failed = std::get<vaultrix::JobFailed>(*job);
        return details ? fmt1("Failed: {}", {zcore::display_name_clip(failed.text, 45)})
                       : zcore::tr("failed");
    }
    return details ? zcore::tr("Enter: download and install") : cut(e.release_date, 4);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// archive may be null; the page then shows its title, the loading line and empty boxes, and
// returns before anything reads the releases.
void archive_list_draw(const vaultrix::ModMenuState& m, const vaultrix::ArchiveClient* archive,
                       zui::DrawContext& ctx, bool gamepad, uint8_t glyphs) {
    const auto& v = m.archive_view;
    centred(ctx, 24, zcore::tr("Vaultrix Map Archive"), 13, kTitle);
    std::string line = zcore::tr("Loading the map list...");
    if (archive) {
        const auto state = vaultrix::archive_index_state(*archive->shared);
        if (const auto* f = std::get_if<vaultrix::IndexFailed>(&state))
            line = fmt1("Couldn't load the map list: {}", {zcore::display_name_clip(f->text, 50)});
        else if (std::holds_alternative<vaultrix::IndexReady>(state))
            line = v.filter.empty() ? fmt1("{} single-player releases  -  F5 refreshes",
                                           {std::to_string(v.filtered.size())})
                                    : fmt1("{} matching", {std::to_string(v.filtered.size())});
    }
    centred(ctx, 36, line, kSize, kLine);
    header_and_box(v, ctx, ModMenuList::archive, 264, gamepad, glyphs);
    details_box(ctx);
    if (!archive) return;
    // Goes from row to filtered index to release and checks both steps, so an empty list or an
    // index beyond the rows gives null instead of a read out of range.
    auto entry = [&](uint32_t r) -> const vaultrix::ArchiveEntry* {
        if (r >= v.filtered.size() || v.filtered[r] >= archive->rows.size()) return nullptr;
        return &archive->rows[v.filtered[r]];
    };
    rows(ctx, v, vaultrix::modmenu_rows(m, ModMenuList::archive), 264, [&](uint32_t r, float y) {
        const auto* e = entry(r);
        if (!e) return;
        zui::draw_text(ctx, 46, y, cut(e->title, 31), kSize, kBody);
        const std::string status = archive_status(*archive, *e, false);
        // Only the short download status ends in a percent sign, and it is built without
        // translation, so this test for the colour doesn't depend on the language.
        text_right(ctx, 296, y, status, status.ends_with('%') ? kPercent : kLine);
    });
    scrollbar(m, ctx, ModMenuList::archive);
    const auto* e = entry(v.cursor);
    if (!e) return;
    Details d{ctx};
    d.line(cut(e->title, 45), kTitle);
    d.line(fmt1("by {}", {e->author}));
    d.line(fmt::format("{}  {:.1f} MB  {}", e->release_date, static_cast<double>(e->bytes) / 1000000.0,
                       joined(e->types)));
    if (!e->dependencies.empty()) d.line(fmt1("requires: {}", {joined(e->dependencies)}));
    if (!e->start_maps.empty()) d.line(fmt1("maps: {}", {joined(e->start_maps)}));
    // The description wrapped into lines of at most 45 characters.
    std::string_view rest = e->description;
    // Each piece is at most 45 characters and, when more text follows, is shortened to its last
    // space. A word with no space before it is broken at 45 instead, which also keeps every piece
    // non-empty, so the loop always moves forward. It stops early when the box is full.
    while (!rest.empty()) {
        std::string piece = cut(rest, 45);
        if (piece.size() < rest.size()) {
            const auto space = piece.rfind(' ');
            if (space != std::string::npos && space > 0) piece.resize(space);
        }
        if (!d.line(piece)) break;
        // Removes just what was drawn; the spaces at the break are then skipped so that the next
        // line doesn't start with a blank.
        rest.remove_prefix(std::min(rest.size(), piece.size()));
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    d.line(archive_status(*archive, *e, true), kTitle);
}

} // namespace

void mods_page_draw(const MenuState& s, zui::DrawContext& ctx) {
    const bool gamepad = s.gamepad_hints;
    switch (s.page) {
    case kPageMods:
        mods_list_draw(s.mods, ctx, gamepad, s.glyph_style);
        break;
    case kPageLevels:
        maps_list_draw(s.mods, ctx, gamepad, s.glyph_style);
        break;
    // Every page other than the first two lands here, so the caller must only come with one of
    // these three list pages.
    default:
        archive_list_draw(s.mods, s.archive, ctx, gamepad, s.glyph_style);
        break;
    }
}

} // namespace zorva::menu
