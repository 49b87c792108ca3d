// Which option rows cannot be changed now, why, and the one-sentence help of each row. Nothing here
// changes state.
//
//   option_row_fixed_for_game(state, item, reg)   a game rule that the running, uncustomized game fixed
//   option_row_disabled(state, item, reg)         fixed, or waiting on another setting
//   option_page_switch_off(page, reg)             the master switch of a settings sub-page is off
//   option_row_disabled_reason(item)              the four reason texts
//   menu_option_help(item)                        the row's help sentence (English), if it has one
//   menu_help_keys()                              every key that has a sentence, for the tests
//   kFixedForGameHelp
#pragma once

#include "src/menu/menu_items.h"

#include "zcore/cvar.h"

#include <optional>
#include <span>
#include <string_view>

namespace zorva::menu {

inline constexpr std::string_view kFixedForGameHelp = "Fixed for this game: it was started without Customize";

bool option_row_fixed_for_game(const MenuState& state, const MenuItem& item, const zcore::CvarRegistry& reg);
bool option_row_disabled(const MenuState& state, const MenuItem& item, const zcore::CvarRegistry& reg);
bool option_page_switch_off(MenuPage page, const zcore::CvarRegistry& reg);
std::optional<std::string_view> option_row_disabled_reason(const MenuItem& item);
std::optional<std::string_view> menu_option_help(const MenuItem& item);

struct HelpEntry {
    std::string_view key, sentence;
};
std::span<const HelpEntry> menu_help_keys();

} // namespace zorva::menu
