/*
 * Reads settings by name with a fallback of 0 or empty text, and uses two fixed tables to tell
 * whether gameplay customizations are in force and to undo them. cvar_num is the base of the
 * integer and on/off readers, so all three share one rule for a missing cvar. The check and the
 * reset walk the same two tables, so a name added to a table is covered by both.
 */
#include "src/menu/menu_cvars.h"

#include "zcore/mathlib.h"

#include <charconv>
#include <cmath>

namespace zorva::menu {

// The neutral value is kept as text because the check parses it and modifiers_reset writes it out
// as it stands. The count is repeated in the header's extern declaration, so both must change
// together.
const std::array<std::pair<std::string_view, std::string_view>, 13> kModifierNeutral = {{
    {"modifier_damagetaken", "1"},
    {"modifier_enemyhealth", "1"},
    {"modifier_ammo", "1"},
    {"modifier_health", "1"},
    {"modifier_jumps", "1"},
    {"modifier_infiniteammo", "0"},
    {"modifier_nofalldamage", "0"},
    {"modifier_nodrown", "0"},
    {"modifier_noselfdamage", "0"},
    {"modifier_regen", "0"},
    {"modifier_horde", "0"},
    {"modifier_pistolstart", "0"},
    {"modifier_nosaves", "0"},
}};

const std::array<std::string_view, 13> kAddonSwitches = {
    "addon_portalgun", "addon_boomerang", "addon_sticky",      "addon_hookshot",
    "addon_railgun",   "addon_gel",       "addon_washer",      "addon_cable",
    "addon_goggles",   "addon_dodge",     "addon_bullet_time", "addon_projectile_shotguns",
    "addon_hitstop",
};

float cvar_num(const zcore::CvarRegistry& reg, std::string_view name) {
    return zcore::cvar_value(reg, name).value_or(0.0f);
}

int32_t cvar_int(const zcore::CvarRegistry& reg, std::string_view name) {
    const float v = cvar_num(reg, name);
    // NaN is taken out before the conversion, which is left with ordinary numbers and infinities.
    if (std::isnan(v)) return 0;
    return zcore::float_to_int(v);
}

bool cvar_on(const zcore::CvarRegistry& reg, std::string_view name) {
    return cvar_num(reg, name) != 0;
}

std::string cvar_text(const zcore::CvarRegistry& reg, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(reg, name);
    return c ? c->text : std::string();
}

namespace {
bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank_char(text.back())) text.remove_suffix(1);
    return text;
}

bool blank(std::string_view text) {
    return trim_blanks(text).empty();
}

namespace {
// A setting's text that reads as a number as a whole (blanks around it allowed).
bool numeric_text(std::string_view text) {
    // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
    // first. The parse must then reach the end of the text: " +1.5 " passes, while "1x", a blank
    // text, "nan" and a number too large for a float do not.
    text = trim_blanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && !std::isnan(v);
}
} // namespace

bool customizations_exist(const zcore::CvarRegistry& reg) {
    // A text that is no number is a change too: the game's rules would not read it as the default.
    for (const auto& [name, neutral] : kModifierNeutral) {
        const zcore::Cvar* c = zcore::cvar_get(reg, name);
        // Values are compared, not spellings: "1.0" still equals a neutral "1". A cvar that is not
        // registered counts as unchanged.
        if (c && (!numeric_text(c->text) || c->value != zcore::cvar_parse_value(neutral))) return true;
    }
    for (auto name : kAddonSwitches) {
        const zcore::Cvar* c = zcore::cvar_get(reg, name);
        if (c && (!numeric_text(c->text) || c->value != 0)) return true;
    }
    return false;
}

void modifiers_reset(zcore::CvarRegistry& reg) {
    for (const auto& [name, neutral] : kModifierNeutral) zcore::cvar_set(reg, name, neutral);
}

void customizations_reset(zcore::CvarRegistry& reg) {
    modifiers_reset(reg);
    for (auto name : kAddonSwitches) zcore::cvar_set(reg, name, "0");
}

} // namespace zorva::menu
