/*
 * Builds the notes under the custom-game pages: a summary of the changed rules and add-ons, and a
 * line on when or where the settings count. The page number and the game's state choose the lines,
 * which are then measured and drawn centred on a panel sized to the widest. Settings are read from
 * the registry and nothing is written back.
 */
#include "src/menu/menu_custom_game.h"

#include "src/menu/menu_addon_pages.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zorva::menu {

std::string custom_game_summary(const zcore::CvarRegistry& reg) {
    int changed = 0;
    // Values are compared as numbers, so two spellings of one number are equal. A missing cvar
    // counts as changed unless its neutral value is 0.
    for (const auto& [name, neutral] : kModifierNeutral)
        if (cvar_num(reg, name) != zcore::cvar_parse_value(neutral)) ++changed; // a missing one reads as 0
    const std::string rules =
        changed == 0 ? zcore::tr("Standard rules")
                     : zcore::lang_format(zcore::tr("Modifiers changed: {}"), {fmt::format("{}", changed)});
    std::vector<std::string> names;
    for (const auto& a : kAddons)
        if (cvar_on(reg, a.enable_cvar)) names.push_back(zcore::tr(a.display_name));
    std::string addons;
    if (names.empty()) {
        addons = zcore::tr("no add-ons");
    } else {
        // One or two add-ons are named; from three on only their number is given, as in "add-ons:
        // 3", which keeps the line short.
        const std::string filled = names.size() == 1   ? names[0]
                                   : names.size() == 2 ? names[0] + ", " + names[1]
                                                       : fmt::format("{}", names.size());
        addons = zcore::lang_format(zcore::tr("add-ons: {}"), {filled});
    }
    return fmt::format("{}; {}", rules, addons);
}

void custom_game_notes_draw(const MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                            MenuPage page, uint32_t visible_rows) {
    using Line = std::pair<std::string, zui::Rgba>;
    std::vector<Line> lines;
    constexpr std::string_view kApplyNow = "Changes apply now and are saved with this game (.zsa).";
    switch (page) {
    case 28:
        lines = {{custom_game_summary(reg), MENU_TEXT}, {zcore::tr(kApplyNow), MENU_DIM}};
        break;
    case 29:
        if (customizations_exist(reg))
            lines = {
                {custom_game_summary(reg), MENU_TEXT},
                {zcore::tr("Saves of this game are .zsa files: they need this source port."), MENU_ACCENT}};
        else
            lines = {{custom_game_summary(reg), MENU_TEXT},
                     {zcore::tr("Nothing changed: this plays as standard Zorva."), MENU_DIM}};
        break;
    case 30:
        // The order decides: a running game without customization is fixed unless customize_flag
        // is set. That flag, or no game at all, means the rules are for the next game. What
        // remains is a running customized game, where changes apply now.
        if (s.in_game && !cvar_on(reg, "custom_active") && !s.customize_flag)
            lines = {{zcore::tr("This game started without Customize, so its rules are fixed."), MENU_ACCENT},
                     {zcore::tr("Start a new game and choose Customize Experience."), MENU_ACCENT}};
        else if (s.customize_flag || !s.in_game)
            lines = {{zcore::tr("These rules apply to the next customized game."), MENU_DIM}};
        else
            lines = {{zcore::tr(kApplyNow), MENU_DIM}};
        break;
    // Leaving here also ensures that lines is not empty below, where the widest line is taken
    // without a check.
    default:
        return;
    }
    // Must fit above the Back button of menu_back_button_rect. With 12 rows top is 246, the panel
    // of two lines runs from 243 to 269, and Back starts at 274. A third line would reach past it.
    const float top = static_cast<float>(visible_rows) * 12 + 102;
    std::vector<float> widths;
    for (const auto& l : lines) widths.push_back(zui::draw_text_width(ctx.font.get(), ctx.scale, l.first, 9));
    // The notes sit below the list, over the game: a panel like the help box's keeps them readable.
    const float widest = *std::max_element(widths.begin(), widths.end());
    zui::draw_panel(ctx, 320 - widest / 2 - 8, top - 3, widest + 16,
                    11 * static_cast<float>(lines.size()) + 4, 4, MENU_PANEL, MENU_FRAME);
    for (std::size_t i = 0; i < lines.size(); ++i)
        zui::draw_text(ctx, 320 - widths[i] / 2, top + 11 * static_cast<float>(i), lines[i].first, 9,
                       lines[i].second);
}

} // namespace zorva::menu
