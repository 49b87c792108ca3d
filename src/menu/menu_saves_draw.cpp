// The save pages' cards: the header, the fixed newest card, the scrolled list, the Delete button and the
// scroll bar, and the delete prompt they open.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_saves.h"

#include "zcore/ascii.h"
#include "zcore/display_name.h"
#include "zcore/format_time.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zframe/render_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kCardFill{0.08f, 0.07f, 0.06f, 0.94f}, kCardBorder{0.35f, 0.27f, 0.16f, 0.70f},
    kSelectedFill{0.30f, 0.20f, 0.09f, 0.97f}, kSelectedBorder{0.85f, 0.59f, 0.22f, 0.90f},
    kAccentBar{0.95f, 0.66f, 0.26f, 1}, kLatestLine{0.55f, 0.40f, 0.20f, 0.80f},
    kDeleteFill{0.55f, 0.42f, 0.25f, 1}, kTrack{1, 1, 1, 0.12f}, kThumb{0.85f, 0.65f, 0.3f, 1},
    kPictureFill{0, 0, 0, 0.6f};
// The lower edge of the scrolled list in virtual units. Rows are cut off here, and a Delete button
// that would cross it is not offered.
constexpr float kListBottom = 338;

// The width is in the same virtual units as the drawing coordinates, so it can be subtracted from
// an x position directly.
float width(zui::DrawContext& ctx, std::string_view text, float size) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

void right_aligned(zui::DrawContext& ctx, float right, float y, std::string_view text, float size,
                   const zui::Rgba& c) {
    zui::draw_text(ctx, right - width(ctx, text, size), y, text, size, c);
}

// This layout differs from the other save pages: row 0 is the fixed newest card, row 1 opens the
// autosaves, and the listed saves follow. Row positions, drawing and the save count all branch on
// it.
bool normal_load(const MenuState& s) {
    return s.page == kPageLoad && !s.autosaves_only;
}

// The top of a row's card on screen, after scrolling.
float row_top(const MenuState& s, uint32_t row) {
    // A scroll beyond the end is limited here too, so the answer holds even before save_menu_draw
    // has clamped the state. Rows are 66 apart, a card of 62 and a gap of 4. With a scroll of 30,
    // row 3 of the normal load page is at 112 + 132 - 30 = 214, while row 0 stays at 40.
    const float scroll = std::min(s.save_scroll, save_scroll_height(s));
    if (normal_load(s)) return row == 0 ? 40 : 112 + static_cast<float>(row - 1) * 66 - scroll;
    return 40 + static_cast<float>(row) * 66 - scroll;
}

// Text from a save is treated as Latin-1 and has to pass through here before it is measured,
// clipped or drawn as UTF-8.
std::string utf8_of(std::string_view latin1) {
    return zcore::latin1_to_utf8_string(latin1);
}

// Drops whole characters from the end.
void pop_character(std::string& text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so popping goes on until its first
    // byte is gone. For C3 A9 both bytes are removed, for a plain letter one. Empty text stays
    // empty.
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) return;
    }
}

std::optional<int64_t> system_time_of(std::optional<int64_t> file_ticks) {
    if (!file_ticks) return std::nullopt;
    using namespace std::chrono;
    // The ticks use the period and epoch of the standard library's file_clock, so they are
    // converted to system time first. The result counts steps of 100 ns: one second after the Unix
    // epoch gives kFileTimeUnixEpoch + 10000000.
    const file_clock::time_point tp{file_clock::duration{*file_ticks}};
    const auto unix_ns = duration_cast<nanoseconds>(file_clock::to_sys(tp).time_since_epoch()).count();
    return zcore::kFileTimeUnixEpoch + unix_ns / 100;
}

// A skill out of range still gets a name: -1 shows as Easy and 7 as Nightmare.
std::string skill_name(int32_t skill) {
    static constexpr std::string_view kSkills[4] = {"Easy", "Normal", "Hard", "Nightmare"};
    return zcore::tr(kSkills[std::clamp(skill, 0, 3)]);
}

// NaN and infinity become 0, and so do negative times. Rounding down first makes 59.9 count as 59
// seconds, not as a full minute.
std::string level_time(double seconds) {
    return zcore::format_time(std::isfinite(seconds) ? std::floor(std::max(seconds, 0.0)) : 0.0, 0);
}

// Translates both lines itself, so callers pass the English text.
void two_line_card(zui::DrawContext& ctx, float y, std::string_view first, std::string_view second,
                   const zui::Rgba& first_colour) {
    zui::draw_text(ctx, 94, y + 9, zcore::tr(first), 11, first_colour);
    zui::draw_text(ctx, 94, y + 27, zcore::tr(second), 8.5f, MENU_DIM);
}

// The personal best shown for the save's map and skill, with its label.
std::optional<std::string> personal_best(const host::SaveListState& lists, const host::SaveSummary& sum) {
    // Must come before the skill is used as an index into the times. Unlike skill_name, a skill
    // out of range is not clamped, since that would show the record of another skill.
    if (sum.skill < 0 || sum.skill > 3) return std::nullopt;
    const host::MapStats* m = host::stats_find_map(lists.stats, sum.map);
    if (!m) return std::nullopt;
    const auto k = static_cast<std::size_t>(sum.skill);
    struct Pick {
        const host::SkillTimes *first, *fallback;
        std::string_view first_label, fallback_label;
    };
    // Indexed by pb_category, so the order matters. Each choice names a second record to show when
    // the first has no time: category 2 without a 100% time shows the any% time, labelled any%.
    const Pick picks[4] = {{&m->pb_any, &m->pb_100, "any%", "100%"},
                           {&m->pb_nohit, &m->pb_100_nohit, "no-hit", "100% no-hit"},
                           {&m->pb_100, &m->pb_any, "100%", "any%"},
                           {&m->pb_100_nohit, &m->pb_nohit, "100% no-hit", "no-hit"}};
    // A category above 3 is treated as 3, which keeps the index inside the table.
    const Pick& p = picks[std::min<uint8_t>(lists.pb_category, 3)];
    auto text = [](float t, std::string_view label) {
        return zcore::lang_format(zcore::tr("PB {} {}"), {zcore::format_time(t, 2), zcore::tr(label)});
    };
    // A time of zero or less means that there is no record.
    if ((*p.first)[k] > 0) return text((*p.first)[k], p.first_label);
    if ((*p.fallback)[k] > 0) return text((*p.fallback)[k], p.fallback_label);
    return std::nullopt;
}

// Split-screen takes precedence over co-op, and a customized game wraps whichever applies, as in
// "Customized, Co-op". An ordinary single player save gives an empty string, which the card leaves
// out.
std::string marks_text(const host::SaveSummary& sum) {
    std::string base;
    if (sum.split_players >= 2)
        base = zcore::lang_format(zcore::tr("Split-screen, {} players"), {std::to_string(sum.split_players)});
    else if (sum.player_slots >= 2)
        base = zcore::tr("Co-op");
    if (!sum.customized) return base;
    return base.empty() ? zcore::tr("Customized") : zcore::lang_format(zcore::tr("Customized, {}"), {base});
}

// Lays a card out from its top y: text starts at x 94, the icons at 302, and the picture fills 452
// to 548. The text lines are drawn in order because the later parts are placed after the measured
// end of the earlier ones.
void save_card(const MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics, float y,
               const host::SaveListEntry& e, bool latest, bool selected) {
    const host::SaveSummary& sum = e.summary;
    // The picture.
    zui::draw_fill(ctx, 452, y + 4, 96, 54, kPictureFill);
    if (e.thumbnail) {
        const float sc = ctx.scale;
        // A pushed picture is given in pixels, so the origin and scale are applied by hand. With a
        // scale of 2 and an origin of 10 its left edge is (452 + 10) * 2 = 924.
        zui::draw_push(ctx,
                       zframe::DrawPicture{(452 + ctx.origin[0]) * sc, (y + 4 + ctx.origin[1]) * sc, 96 * sc,
                                           54 * sc, *e.thumbnail, 0, 0, 1, 1, zui::Rgba{1, 1, 1, 1}});
    } else {
        const std::string none = zcore::tr("No picture");
        zui::draw_text(ctx, 500 - width(ctx, none, 8.5f) / 2, y + 27, none, 8.5f, MENU_DIM);
    }
    zui::draw_rect_outline(ctx, 452, y + 4, 96, 54, selected ? kSelectedBorder : kCardBorder);
    // The label, right-aligned before the picture.
    std::string label = save_card_label(e);
    // The prefix is added before clipping, so it counts towards the limit of 40.
    if (latest) label = zcore::lang_format(zcore::tr("Latest - {}"), {label});
    label = zcore::display_name_clip(label, 40);
    const float label_w = width(ctx, label, 8.5f);
    zui::draw_text(ctx, 444 - label_w, y + 7, label, 8.5f, MENU_ACCENT);
    // The title and the map, the title shortened until both fit beside the label.
    const std::string full = zcore::display_name_clip(utf8_of(sum.title), 60);
    const std::string map = utf8_of(sum.map);
    // A map named like its title, ignoring case, is not shown a second time.
    const std::string map_text =
        zcore::ascii_iequals(sum.map, sum.title) ? std::string() : "  " + zcore::display_name_clip(map, 60);
    // 350 is the space from 94 to the label's right end at 444, and 12 is the gap before the
    // label. With a label 80 wide and a map name 40 wide, 258 is left and the title may take 218.
    const float room = 350 - label_w - 12, map_w = map_text.empty() ? 0 : width(ctx, map_text, 8.5f);
    std::string title = full;
    while (!title.empty() && width(ctx, title, 11) + map_w > room) pop_character(title);
    // The title was shortened, so one more character gives way to the ellipsis, whose three bytes
    // are written out in UTF-8.
    if (title.size() < full.size()) {
        pop_character(title);
        title += "\xE2\x80\xA6";
    }
    const float title_w = zui::draw_text(ctx, 94, y + 5, title, 11, MENU_TEXT);
    if (!map_text.empty()) zui::draw_text(ctx, 94 + title_w, y + 7, map_text, 8.5f, MENU_DIM);
    // Lines 2 to 4.
    const std::string line2 = fmt::format("{}   {}   {}", save_relative_time(s, e), skill_name(sum.skill),
                                          zcore::lang_format(zcore::tr("Time {}"), {level_time(sum.time)}));
    const float end2 = 94 + zui::draw_text(ctx, 94, y + 20, line2, 8.5f, MENU_DIM);
    const std::string line3 =
        fmt::format("{}   {}", zcore::lang_format(zcore::tr("Health {}"), {std::to_string(sum.health)}),
                    zcore::lang_format(zcore::tr("Armor {}"), {std::to_string(sum.armor)}));
    float end3 = 94 + zui::draw_text(ctx, 94, y + 32, line3, 8.5f, MENU_TEXT);
    if (s.save_lists) {
        if (auto pb = personal_best(*s.save_lists, sum)) {
            const auto& c = s.save_lists->pb_colour;
            const zui::Rgba colour{c[0], c[1], c[2], c[3]};
            if (end2 + 12 + width(ctx, *pb, 8.5f) <= 298)
                zui::draw_text(ctx, end2 + 12, y + 20, *pb, 8.5f, colour);
            else
                end3 += 12 + zui::draw_text(ctx, end3 + 12, y + 32, *pb, 8.5f, colour);
        }
    }
    if (const std::string marks = marks_text(sum); !marks.empty())
        zui::draw_text(ctx, end3 + 12, y + 32, marks, 8.5f, MENU_ACCENT);
    const std::string line4 = fmt::format(
        "{}   {}",
        zcore::lang_format(zcore::tr("Kills {}/{}"),
                           {std::to_string(sum.killed_monsters), std::to_string(sum.total_monsters)}),
        zcore::lang_format(zcore::tr("Secrets {}/{}"),
                           {std::to_string(sum.found_secrets), std::to_string(sum.total_secrets)}));
    zui::draw_text(ctx, 94, y + 44, line4, 8.5f, MENU_TEXT);
    // The icons need the item names and flags of the lists, so a card without lists shows none.
    if (s.save_lists) save_icons_draw(ctx, pics, save_icon_records(*s.save_lists, sum), y, selected);
}

// The caller passes y and sets the clip, so the fixed newest card and the scrolled rows share this
// code. Rows that stand for no save are handled before an entry is looked up.
void row_draw(const MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics, uint32_t row, float y) {
    const bool selected = s.save_cursor == row;
    zui::draw_panel(ctx, 80, y, 480, 62, 4, selected ? kSelectedFill : kCardFill,
                    selected ? kSelectedBorder : kCardBorder);
    if (selected)
        zui::draw_rounded_rect(ctx, 83, y + 6, 2.5f, 50, 1.25f,
                               zui::ShapeKind{zui::Shape::rounded_fill, 1, 0}, kAccentBar, false, 0);
    const auto arrow = [&] {
        zui::draw_shape(ctx, 538, y + 26, 10, 10, zui::ShapeKind{zui::Shape::arrow_right, 0, 0}, MENU_ACCENT);
    };
    if (s.page == kPageSave && row == 0) {
        two_line_card(ctx, y, "New save", "Select to save your game here", MENU_TEXT);
        return arrow();
    }
    if (normal_load(s) && row == 1) {
        two_line_card(ctx, y, "Browse Autosaves", "Every retained autosave, newest first", MENU_TEXT);
        return arrow();
    }
    const host::SaveListEntry* e = save_list_entry_of(s, row);
    // From here on a row without an entry is either the placeholder of an empty list or just its
    // panel.
    if (e) return save_card(s, ctx, pics, y, *e, normal_load(s) && row == 0, selected);
    if (normal_load(s) && row == 0)
        return two_line_card(ctx, y, "No saves yet",
                             "Save from the Single Player menu, or press F6 to quicksave", MENU_DIM);
    if (s.autosaves_only && row == 0)
        two_line_card(ctx, y, "No autosaves yet",
                      "Autosaves are made on level entry, secrets and more (Options > Gameplay)", MENU_DIM);
}

// Rows between two virtual lines only, their parts outside cut off.
void clipped(zui::DrawContext& ctx, float top, float bottom, const auto& draw) {
    // The clip is kept in pixels, hence the origin and scale. It replaces the outer clip while
    // drawing instead of being cut to it, and the outer one is put back afterwards.
    const auto saved = ctx.clip;
    ctx.clip =
        std::pair<float, float>{(top + ctx.origin[1]) * ctx.scale, (bottom + ctx.origin[1]) * ctx.scale};
    draw();
    ctx.clip = saved;
}

// Saves of another origin get neither a Delete button nor its hint, and neither do rows without a
// save.
bool own_save_selected(const MenuState& s) {
    const host::SaveListEntry* e = save_list_entry_of(s, s.save_cursor);
    return e && e->origin == host::SaveOrigin::own;
}

} // namespace

std::string save_relative_time(const MenuState& s, const host::SaveListEntry& e) {
    return zcore::relative_time_text(system_time_of(e.summary.modified), s.system_time_now, s.local_time);
}

// The origin is decided first, so a save from elsewhere is labelled by its source even if it is
// named like an autosave or a quicksave.
std::string save_card_label(const host::SaveListEntry& e) {
    switch (e.origin) {
    case host::SaveOrigin::game_folder:
        return zcore::tr("From the game folder");
    case host::SaveOrigin::tessavel:
        return zcore::tr("From tessavel");
    case host::SaveOrigin::rerelease:
        return zcore::tr("From the 2021 re-release");
    default:
        break;
    }
    // At least one digit has to follow the prefix and nothing else may: "autosave12" passes,
    // "autosave" and "autosave_old" do not.
    auto digits_after = [&](std::string_view prefix) {
        const std::string_view n = e.name;
        if (n.size() <= prefix.size() || !zcore::ascii_iequals(n.substr(0, prefix.size()), prefix))
            return false;
        return std::all_of(n.begin() + static_cast<std::ptrdiff_t>(prefix.size()), n.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (e.name.starts_with("autosave") && digits_after("autosave"))
        return zcore::lang_format(zcore::tr("Autosave: {}"),
                                  {e.summary.autosave_trigger
                                       ? zcore::tr(utf8_of(*e.summary.autosave_trigger))
                                       : zcore::tr("unknown trigger")});
    if (zcore::ascii_iequals(e.name, "quick")) return zcore::tr("Quicksave");
    if (e.name.starts_with('s') && digits_after("s")) {
        // The long key tells translators which meaning of the word is wanted. If it comes back
        // unchanged there is no translation, and the short word is used so that the explanation
        // does not appear on the card.
        constexpr std::string_view kKey = "Save (a manual save, as opposed to a quicksave or autosave)";
        const std::string t = zcore::tr(kKey);
        return t == kKey ? zcore::tr("Save") : t;
    }
    return zcore::display_name_clip(utf8_of(e.name), 40);
}

// Deletes nothing itself: it puts a prompt into the popup together with the command. All texts are
// built here, so the prompt does not depend on the entry afterwards.
void save_delete_prompt(MenuState& s, const host::SaveListEntry& e) {
    Confirm c;
    c.lines = {zcore::lang_format(zcore::tr("Delete \"{}\"?"),
                                  {zcore::display_name_clip(utf8_of(e.summary.title), 40)}),
               fmt::format("{} - {}", save_card_label(e), save_relative_time(s, e)),
               zcore::tr("This cannot be undone.")};
    c.command = fmt::format("_deletesave \"{}\"\n", e.name);
    c.confirm_label = "Delete";
    s.popup = std::move(c);
}

std::optional<zui::Rect> save_delete_button_rect(const MenuState& s) {
    if ((s.page != kPageLoad && s.page != kPageSave) || !own_save_selected(s)) return std::nullopt;
    const float w = s.gamepad_hints ? 58 : 44;
    const bool latest = normal_load(s) && s.save_cursor == 0;
    // The button is 12 high and ends 5 above the card's lower edge. For a card at 40 it covers 85
    // to 97.
    const float y = row_top(s, s.save_cursor) + 62 - 12 - 5;
    const float top = latest ? 40 : save_list_top(s), bottom = latest ? 102 : kListBottom;
    // A button that is partly scrolled out is not offered at all. A card at 290 would put it at
    // 335 to 347, past the list's end at 338. Drawing and hit test both ask here, so they agree.
    if (y < top || y + 12 > bottom) return std::nullopt;
    return zui::Rect{444 - w, y, w, 12};
}

// The right and bottom edges are outside, and without a button nothing is hit.
bool save_menu_hit(const MenuState& s, float x, float y) {
    const auto r = save_delete_button_rect(s);
    return r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h;
}

void save_menu_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics) {
    const uint32_t count = save_row_count(s);
    // The cursor is brought into range before any row or the button reads it. The count must be at
    // least 1, because 0 - 1 would wrap to the largest value and limit nothing.
    s.save_cursor = std::min(s.save_cursor, count - 1);
    // std::clamp would pass a NaN through, so a scroll that is not finite is set to 0 first.
    s.save_scroll =
        std::clamp(std::isfinite(s.save_scroll) ? s.save_scroll : 0.0f, 0.0f, save_scroll_height(s));
    // The header.
    const std::string title = zcore::tr(s.page == kPageSave ? "Save Game"
                                        : s.autosaves_only  ? "Autosaves"
                                                            : "Load Game");
    const float tw = zui::draw_text(ctx, 80, 20, title, 13, MENU_ACCENT);
    zui::draw_text(ctx, 80 + tw + 10, 23, zcore::tr("newest first"), 9, MENU_DIM);
    // The newest save is held apart from the list on the normal load page and is added to the
    // count.
    std::size_t shown = s.saves.size();
    if (normal_load(s) && s.save_lists && s.save_lists->latest) ++shown;
    right_aligned(ctx, 560, 23, zcore::lang_format(zcore::tr("Saves: {}"), {std::to_string(shown)}), 9,
                  MENU_DIM);
    // The rows.
    const float top = save_list_top(s);
    if (normal_load(s)) {
        zui::draw_fill(ctx, 80, 105, 480, 1, kLatestLine);
        // The newest card spans 40 to 102 and does not scroll; the clip leaves one unit on either
        // side.
        clipped(ctx, 39, 103, [&] { row_draw(s, ctx, pics, 0, 40); });
    }
    clipped(ctx, top, kListBottom, [&] {
        // Row 0 of the normal load page is already drawn above. Row tops increase, so rows above
        // the list are skipped and the first one below it ends the loop. Unscrolled, row 4 at 310
        // is drawn and cut at 338, and row 5 at 376 stops.
        for (uint32_t row = normal_load(s) ? 1 : 0; row < count; ++row) {
            const float y = row_top(s, row);
            if (y + 62 <= top) continue;
            if (y >= kListBottom) break;
            row_draw(s, ctx, pics, row, y);
        }
    });
    // The selected card's Delete button and its hint.
    if (const auto r = save_delete_button_rect(s)) {
        zui::draw_panel(ctx, r->x, r->y, r->w, r->h, 3, kDeleteFill, std::nullopt);
        zui::draw_button(menu_glyphs(s), ctx, *r, s.gamepad_hints, keys::XBUTTON, zcore::tr("Delete"), 8.5f,
                         MENU_TEXT);
    }
    // Depends on the selected save and not on the button, so the hint stays while the card is
    // scrolled out of view.
    if (!s.gamepad_hints && own_save_selected(s))
        right_aligned(ctx, 560, 342, zcore::tr("Del: delete save"), 9, MENU_DIM);
    if (const auto t = save_scrollbar_thumb(s)) {
        zui::draw_fill(ctx, t->x, t->track_top, 3, t->track_height, kTrack);
        zui::draw_fill(ctx, t->x, t->thumb_top, 3, t->thumb_length, kThumb);
    }
}

} // namespace zorva::menu
