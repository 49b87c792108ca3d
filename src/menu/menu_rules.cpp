/*
 * Answers questions about an option row by matching its kind, number and setting name against
 * fixed tables and reading the cvars of the registry passed in. A row counts as disabled either
 * because a running game fixed its rule or because another setting overrules it, and the first
 * test can also be asked alone. The reason and help texts are looked up from the item alone, so
 * they do not tell whether the row is disabled at the moment.
 */
#include "src/menu/menu_rules.h"

#include "src/menu/menu_cvars.h"

#include <algorithm>
#include <array>
#include <string>

namespace zorva::menu {

namespace {

// The count is written out, so it must grow with the list. A count that is too large would leave
// empty names at the end, and these would match a row whose setting is empty.
constexpr std::array<std::string_view, 26> kGameRules = {
    "modifier_damagetaken", "modifier_enemyhealth",
    "modifier_ammo",        "modifier_health",
    "modifier_horde",       "modifier_pistolstart",
    "modifier_nosaves",     "modifier_infiniteammo",
    "modifier_regen",       "modifier_nofalldamage",
    "modifier_nodrown",     "modifier_noselfdamage",
    "modifier_jumps",       "addon_portalgun",
    "addon_boomerang",      "addon_sticky",
    "addon_hookshot",       "addon_railgun",
    "addon_goggles",        "addon_dodge",
    "addon_bullet_time",    "addon_projectile_shotguns",
    "addon_hitstop",        "addon_gel",
    "addon_washer",         "addon_cable",
};

// A switch that a rule needs on: a missing one counts as off, a NaN as on.
bool on(const zcore::CvarRegistry& reg, std::string_view name) {
    const auto v = zcore::cvar_value(reg, name);
    // Any value but zero is on, negative ones included.
    return v && *v != 0;
}

// The kinds whose setting name is looked up in the tables here; other kinds are told apart by kind
// or number.
bool plain_setting_kind(MenuItemKind k) {
    return k == MenuItemKind::Slider || k == MenuItemKind::Toggle || k == MenuItemKind::Choice;
}

// The table of rows that wait on another setting; Portal View Quality depends on the page shown.
bool waits_on_setting(const MenuState& s, const MenuItem& item, const zcore::CvarRegistry& reg) {
    // Action 10 waits until there is a clip to export; other actions do not wait.
    if (item.kind == MenuItemKind::Action) return item.number == 10 && !on(reg, "_export_hasclip");
    if (!plain_setting_kind(item.kind)) return false;
    const std::string_view n = item.setting;
    if (n == "r_drawviewmodel") return cvar_num(reg, "cl_camera") != 0;
    // This row and the next are disabled while the other setting is on, because the enhanced
    // effect replaces them. Most rows below work the other way round and wait for a switch to be
    // turned on.
    if (n == "r_waterwarp") return on(reg, "r_enhancedwater");
    if (n == "r_particles") return on(reg, "r_enhancedparticles");
    if (n == "r_deluxemapping_specular") return !on(reg, "r_deluxemapping");
    if (n == "r_motionblur_quality" || n == "r_motionblur_amount") return !on(reg, "r_motionblur");
    // The same setting is shown on two pages with a different switch behind it, so the name alone
    // cannot decide. On other pages the row stays free.
    if (n == "r_portal_quality") {
        if (s.page == 4) return !on(reg, "r_teleportwindows");
        if (s.page == 33) return !on(reg, "addon_portal_view");
        return false;
    }
    if (n == "addon_portal_max" || n == "addon_portal_dist" || n == "addon_portal_depth")
        return !on(reg, "addon_portal_view");
    if (n == "s_reverb_amount") return !on(reg, "s_reverb");
    if (n == "s_footsteps_volume") return !on(reg, "s_footsteps");
    // Both switches are needed: with r_enhancedwater at 1 and r_watertranslucency at 0 the row is
    // still disabled.
    if (n == "r_wateralpha") return !on(reg, "r_enhancedwater") || !on(reg, "r_watertranslucency");
    if (n == "r_waterripples_amount") return !on(reg, "r_waterripples");
    if (n == "r_watercaustics_amount") return !on(reg, "r_watercaustics");
    if (n == "r_water_reflections_amount") return !on(reg, "r_water_reflections");
    static constexpr std::string_view kNeedParticles[] = {
        "r_particle_quality", "r_impact_fx",       "r_impact_bullets", "r_impact_nails",
        "r_impact_scorches",  "r_impact_lifetime", "r_impact_limit"};
    if (std::find(std::begin(kNeedParticles), std::end(kNeedParticles), n) != std::end(kNeedParticles))
        return !on(reg, "r_enhancedparticles");
    return false;
}

// Builds the key that menu_option_help searches for. Rows without a usable setting name get a
// "kind:" key, so both sorts share one table, and an empty key means that the row has no help.
std::string_view kind_key(const MenuItem& item) {
    switch (item.kind) {
    case MenuItemKind::Language:
        return "kind:Language";
    case MenuItemKind::UserDataDir:
        return "kind:UserDataDir";
    case MenuItemKind::Soundtrack:
        return "kind:Soundtrack";
    case MenuItemKind::HudPreset:
        return "kind:HudPreset";
    case MenuItemKind::ShaderPreset:
        return "kind:ShaderPreset";
    case MenuItemKind::ShaderParam:
        return "kind:ShaderParam";
    case MenuItemKind::ResetShader:
        return "kind:ResetShader";
    case MenuItemKind::Action:
        return item.number == 13 ? "kind:Action13" : "";
    case MenuItemKind::Submenu:
        return item.number == 17 ? "kind:Submenu17" : (item.number == 18 ? "kind:Submenu18" : "");
    case MenuItemKind::TextField:
        return item.setting == "_export_name" || item.setting == "_demo_rename" ? item.setting : "";
    default:
        return plain_setting_kind(item.kind) ? item.setting : "";
    }
}

} // namespace

// All three conditions must hold for a listed rule. With custom_active at 0 and customize_flag
// unset, modifier_horde is fixed while in_game is true and free again once it is false.
bool option_row_fixed_for_game(const MenuState& s, const MenuItem& item, const zcore::CvarRegistry& reg) {
    if (!plain_setting_kind(item.kind)) return false;
    if (std::find(kGameRules.begin(), kGameRules.end(), item.setting) == kGameRules.end()) return false;
    return s.in_game && cvar_num(reg, "custom_active") == 0 && !s.customize_flag;
}

bool option_row_disabled(const MenuState& s, const MenuItem& item, const zcore::CvarRegistry& reg) {
    return option_row_fixed_for_game(s, item, reg) || waits_on_setting(s, item, reg);
}

// Pages that are not listed have no master switch and give false. For a listed page a missing cvar
// counts as off, so the answer is true.
bool option_page_switch_off(MenuPage page, const zcore::CvarRegistry& reg) {
    std::string_view sw;
    switch (page) {
    case 16:
        sw = "sv_autosave";
        break;
    case 17:
        sw = "cl_autoswitch";
        break;
    case 18:
        sw = "cl_automap";
        break;
    case 19:
        sw = "assist_autoaim";
        break;
    case 20:
        sw = "assist_grenadearc";
        break;
    case 21:
        sw = "r_enhancedwater";
        break;
    case 22:
        sw = "r_bloom";
        break;
    case 23:
        sw = "r_shadow_realtime_dlight";
        break;
    case 24:
        sw = "r_debris";
        break;
    case 25:
        sw = "r_blood";
        break;
    case 26:
        sw = "r_enhancedfx";
        break;
    case 41:
        sw = "addon_goggles";
        break;
    case 44:
    case 45:
        sw = "addon_hitstop";
        break;
    default:
        return false;
    }
    return !on(reg, sw);
}

// Does not check that the row is disabled, so ask that first. Submenu 17 has a text here although
// option_row_disabled does not report submenus.
std::optional<std::string_view> option_row_disabled_reason(const MenuItem& item) {
    if (item.kind == MenuItemKind::Submenu && item.number == 17)
        return "Disabled while Weapon Auto-Switch is set to Never";
    if (item.kind == MenuItemKind::Action && item.number == 10)
        return "No clip highlighted: while the demo plays, drag across the timeline, or press I and O (LT "
               "and "
               "RT on a controller)";
    if (item.kind == MenuItemKind::Choice && item.setting == "r_waterwarp")
        return "Disabled while Enhanced Water is on: its own underwater effects replace the classic and "
               "GLZorva view warps";
    if (item.kind == MenuItemKind::Choice && item.setting == "r_particles")
        return "Disabled while Enhanced Particles is on: its particles replace the GLZorva and Classic "
               "styles";
    return std::nullopt;
}

std::optional<std::string_view> menu_option_help(const MenuItem& item) {
    const std::string_view key = kind_key(item);
    if (key.empty()) return std::nullopt;
    // The first entry with the key wins.
    for (const HelpEntry& e : menu_help_keys())
        if (e.key == key) return e.sentence;
    return std::nullopt;
}

} // namespace zorva::menu
