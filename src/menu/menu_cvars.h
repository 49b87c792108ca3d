// The menus' small readers of settings and texts: a missing cvar reads as 0 or the empty text and is
// never created.
//
//   cvar_num(reg, name)       the value, 0 when missing
//   cvar_int(reg, name)       the value truncated, 0 when missing or not a number
//   cvar_on(reg, name)        the value is not 0
//   cvar_text(reg, name)      the text, empty when missing
//   trim_blanks(text)         the text without white space at either end
//   blank(text)               only white space
//   customizations_exist(reg) a gameplay modifier off its default or an add-on switched on
//   customizations_reset(reg) every modifier and add-on switch back to its neutral value
//   kModifierNeutral, kAddonSwitches
#pragma once

#include "zcore/cvar.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::menu {

float cvar_num(const zcore::CvarRegistry& reg, std::string_view name);
int32_t cvar_int(const zcore::CvarRegistry& reg, std::string_view name);
bool cvar_on(const zcore::CvarRegistry& reg, std::string_view name);
std::string cvar_text(const zcore::CvarRegistry& reg, std::string_view name);
std::string_view trim_blanks(std::string_view text);
bool blank(std::string_view text);

extern const std::array<std::pair<std::string_view, std::string_view>, 13> kModifierNeutral;
extern const std::array<std::string_view, 13> kAddonSwitches;
bool customizations_exist(const zcore::CvarRegistry& reg);
void customizations_reset(zcore::CvarRegistry& reg);
void modifiers_reset(zcore::CvarRegistry& reg);

} // namespace zorva::menu
