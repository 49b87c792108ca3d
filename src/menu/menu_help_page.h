// The help page: the built-in manual cut into sections, its keys and its drawing.
//
//   HelpLine, HelpPage                      one item of a section (heading, paragraph, blank) and a section
//   manual_text(language)                   the manual of a language (English when it has none of its own)
//   manual_parse(text, language)            the sections of a manual text ("About" in that language)
//   help_pages(language)                    the sections of a language's manual, built once and kept
//   manual_plain_text(t), manual_table_cells(row)   inline markup made plain; a table row's cells
//   help_key(state, key, pointer, out)      one key; true: leave the page (to the main menu)
//   help_scroll_by(state, delta)            the text scrolled by lines, kept in range
//   help_draw(state, ctx)                   the page, refreshing the line count and clamping the scroll (the
//                                           section's layout is kept until the language, section, font or
//                                           scale changes, and made over a few frames: the view's lines
//                                           first)
//   help_layout(page, ctx, language)        a section's display lines, whole
//   help_layout_extend(layout, ...)         more of a section into the page's kept layout
//   menu_open_help(state, topic)            the page, at the first section whose title starts with topic
//   kHelpVisibleLines ...                   the page's fixed numbers
#pragma once

#include "src/menu/menu_state.h"

#include "zui/draw2d.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::menu {

inline constexpr std::size_t kHelpVisibleLines = 23, kHelpPageStep = 21, kHelpWheelStep = 3;
// Bytes of line items laid out in a frame beyond those the view needs: a long section takes a few
// frames to be laid out whole, and no frame waits for all of it.
inline constexpr std::size_t kHelpLayoutBudget = 512;

struct HelpLine {
    enum class Kind : uint8_t { heading, paragraph, blank };
    Kind kind = Kind::blank;
    std::string text;
    std::optional<std::string> marker; // "-" for bullets and table rows, "12." for numbered items
    bool operator==(const HelpLine&) const = default;
};

struct HelpPage {
    std::string title;
    std::vector<HelpLine> lines;
};

std::string_view manual_text(uint8_t language);
std::vector<HelpPage> manual_parse(std::string_view text, uint8_t language);
const std::vector<HelpPage>& help_pages(uint8_t language);
std::string manual_plain_text(std::string_view text);
std::vector<std::string> manual_table_cells(std::string_view row);

bool help_key(MenuState& state, int32_t key, std::optional<std::pair<float, float>> pointer,
              MenuActions& out);
void help_scroll_by(MenuState& state, int64_t delta);
void help_draw(MenuState& state, zui::DrawContext& ctx);
// The same over a given section list (the current language's for the page).
void help_draw_pages(MenuState& state, zui::DrawContext& ctx, const std::vector<HelpPage>& pages);
void menu_open_help(MenuState& state, std::string_view topic);

// The display lines of one section at the current UI font, as the page lays them out (for tests and the
// benchmark as well as the drawing).
std::vector<HelpDisplayLine> help_layout(const HelpPage& page, const zui::DrawContext& ctx, uint8_t language);
// Lays out more of a section into a kept layout: items until it holds `wanted` lines, then items of up to
// kHelpLayoutBudget bytes more; `done` once the section is whole (trailing blank lines dropped).
void help_layout_extend(HelpState::Layout& layout, const HelpPage& page, const zui::DrawContext& ctx,
                        uint8_t language, std::size_t wanted);

} // namespace zorva::menu
