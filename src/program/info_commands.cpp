/*
 * Prints the console's listings of cvars, commands, the search path and maps, and switches the HUD
 * style and the graphics presets. The handlers reach the Host through host_of, and the listings
 * gather all their lines first and print them in one call. bf only sets a blend field, and
 * hudstyle changes its cvar by running a console line. maps_listing and graphics_preset_apply work
 * on their arguments alone, without a Host; cmd_maps and cmd_graphics_preset wrap them for the
 * console. kInfoBindings ties the command names to the handlers, and info_command_bindings hands
 * that table out.
 */
#include "src/program/info_commands.h"

#include "src/host/path_text.h"
#include "src/program/host.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zcore/list_order.h"
#include "zserver/commands.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorva::program {

namespace {

// The optional argument is a name prefix, compared without regard to case. Without one the prefix
// is empty, which every name starts with, so the whole registry is listed.
void cmd_cvarlist(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string prefix = args.argv.size() >= 2 ? zcore::ascii_lower(args.argv[1]) : std::string();
    std::vector<std::string> lines;
    for (const zcore::Cvar& c : host.cvars.cvars) {
        if (!zcore::ascii_lower(c.name).starts_with(prefix)) continue;
        // The first column is '*' for an archived cvar and the second 's' for a rule cvar; a blank
        // keeps the names aligned when a flag is not set.
        lines.push_back(fmt::format("{}{} {} \"{}\"\n", (c.flags & zcore::CVAR_ARCHIVE) ? '*' : ' ',
                                    (c.flags & zcore::CVAR_RULE) ? 's' : ' ', c.name, c.text));
    }
    // The sort works on finished lines, flag columns included, so the order rests with
    // cvar_line_less. Being stable, it keeps registry order between lines that compare equal.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return zcore::cvar_line_less(a, b); });
    std::string text;
    for (const auto& l : lines) text += l;
    text += zcore::tr("{} cvars\n", {std::to_string(lines.size())});
    zui::console_print(host.console, text);
}

// Commands live in two places, the console's table and the server's, so both are asked with the
// same prefix and sorted together. The prefix is a view into args and goes on as typed, without
// lowering its case here.
void cmd_cmdlist(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string_view prefix = args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view();
    auto names = zui::cmd_names_matching(host.commands, prefix);
    auto server = zserver::sv_cmd_complete(*host.server, prefix);
    names.insert(names.end(), server.begin(), server.end());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& n : names) text += fmt::format("   {}\n", n);
    text += zcore::tr("{} commands\n", {std::to_string(names.size())});
    zui::console_print(host.console, text);
}

// Matches a substring anywhere in the name, ignoring case, over commands of both tables and over
// cvars. Only names are searched; a cvar's value is shown but not matched.
void cmd_find(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2 || args.argv[1].empty()) {
        // This handler serves both `find` and `apropos`, so the usage line repeats the name that
        // was typed.
        zui::console_print(
            host.console,
            fmt::format("{} <substring> : search through commands and cvars for the given substring\n",
                        args.argv.empty() ? std::string("find") : args.argv[0]));
        return;
    }
    const std::string needle = zcore::ascii_lower(args.argv[1]);
    auto all = zui::cmd_names_matching(host.commands, "");
    auto server = zserver::sv_cmd_complete(*host.server, "");
    all.insert(all.end(), server.begin(), server.end());
    std::vector<std::string> names;
    // Commands whose name starts with an underscore are left out of the result; the cvar loop
    // below has no such filter.
    for (auto& n : all)
        if (!n.starts_with('_') && zcore::ascii_lower(n).find(needle) != std::string::npos)
            names.push_back(n);
    std::sort(names.begin(), names.end());
    // A command found in both tables is shown and counted once. unique only drops neighbours, so
    // the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::pair<std::string, std::string>> cvars;
    for (const zcore::Cvar& c : host.cvars.cvars)
        if (zcore::ascii_lower(c.name).find(needle) != std::string::npos) cvars.emplace_back(c.name, c.text);
    std::sort(cvars.begin(), cvars.end());
    std::string text;
    for (const auto& n : names) text += fmt::format("   {}\n", n);
    for (const auto& [name, value] : cvars)
        text += fmt::format("   {} (current value: \"{}\")\n", name, value);
    const std::size_t n = names.size() + cvars.size();
    if (n == 0) {
        text += fmt::format("no cvars/commands contain '{}'\n", needle);
    } else {
        // One mark serves both words: a single match gives "1 cvar/command containing", three give
        // "3 cvars/commands containing".
        std::string_view mark = n == 1 ? "" : "s";
        text += fmt::format("{} cvar{}/command{} containing '{}'\n", n, mark, mark, needle);
    }
    zui::console_print(host.console, text);
}

void cmd_path(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const auto& entries = zserver::sv_search_path(*host.server).entries;
    std::string text = "Current search path:\n";
    // The last added is searched first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (const auto* pack = it->pack())
            text += fmt::format("{} ({} files)\n", host::path_text(pack->path), pack->names.size());
        else if (const auto* folder = it->folder())
            text += fmt::format("{}\n", host::path_text(*folder));
    }
    zui::console_print(host.console, text);
}

} // namespace

// Turns paths such as "maps/e1m1.bsp" into sorted, lower-case names without folder or extension.
// An empty filter matches every name; has_filter only chooses the wording of the last line, so an
// empty argument typed by the user still gets the "containing" form.
std::string maps_listing(const zcore::SearchPath& search, std::string_view filter_arg, bool has_filter) {
    const std::string filter = zcore::ascii_lower(filter_arg);
    std::vector<std::string> names;
    for (const std::string& p : zcore::fs_list_files(search, "maps/", ".bsp")) {
        // "maps/" and ".bsp" take 9 characters, and the subtraction below is unsigned, so a
        // shorter path would wrap it to a huge length. For "maps/e1m1.bsp", 13 characters, it
        // leaves 4 from offset 5: "e1m1".
        if (p.size() <= 8) continue;
        std::string name = zcore::ascii_lower(std::string_view(p).substr(5, p.size() - 9));
        // Files in folders below maps/ are not listed.
        if (name.find('/') != std::string::npos) continue;
        if (name.find(filter) == std::string::npos) continue;
        names.push_back(std::move(name));
    }
    // A list already in order skips the sort. Either way it is sorted before unique, which merges
    // a map found more than once, including names that differed only in case.
    if (!std::is_sorted(names.begin(), names.end())) std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text;
    // Each line adds 4 characters to its name, so this leaves room for names of 12 on average;
    // longer ones only make the string grow.
    text.reserve(names.size() * 16);
    for (const auto& n : names) {
        text += "   ";
        text += n;
        text += '\n';
    }
    std::string_view mark = names.size() == 1 ? "" : "s";
    if (!has_filter)
        text += fmt::format("{} map{}\n", names.size(), mark);
    else if (names.empty())
        text += fmt::format("no maps contain '{}'\n", filter_arg);
    else
        text += fmt::format("{} map{} containing '{}'\n", names.size(), mark, filter_arg);
    return text;
}

namespace {

// The filter is lowered here as well, so the closing line shows it in lower case whatever was
// typed.
void cmd_maps(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const bool filtered = args.argv.size() >= 2;
    std::string filter = filtered ? zcore::ascii_lower(args.argv[1]) : std::string();
    zui::console_print(host.console, maps_listing(zserver::sv_search_path(*host.server), filter, filtered));
}

// The map of a running server comes first; host.map_name is the answer when no server map runs.
void cmd_mapname(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const std::string& name =
        zserver::sv_map_running(*host.server) ? zserver::sv_map_name(*host.server) : host.map_name;
    if (name.empty())
        zui::console_print(host.console, "no map loaded\n");
    else
        zui::console_print(host.console, fmt::format("\"mapname\" is \"{}\"\n", name));
}

void cmd_version(zui::ConsoleHost& h, const zui::CommandArgs&) {
    zui::console_print(host_of(h).console, "zorva-source-port 0.2.1\n");
}

// The flash of a picked-up item, as the client shows it: the view blend fades it from there.
void cmd_bf(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).frame_assembly.main_view.bonus_shift = {215, 186, 69, 50};
}

// A float cvar or argument as an integer toward zero; NaN and the unrepresentable give 0.
int32_t to_int(float v) {
    // Infinities end here with 0 as well; only finite values reach the clamping below.
    if (!std::isfinite(v)) return 0;
    // As a float this constant is 2147483648, so the test catches every finite value too large for
    // the cast, which would be undefined. 3e9 gives 2147483647, and -0.9 gives 0.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// hudstyle is the reverse view of hud_preset: preset 1 reads as style 0, and any other preset, or
// a missing cvar, as style 1.
void cmd_hudstyle(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto preset = zcore::cvar_value(host.cvars, "hud_preset");
    const int32_t p = preset ? to_int(*preset) : 0;
    if (args.argv.size() < 2) {
        zui::console_print(host.console,
                           fmt::format("\"hudstyle\" is \"{}\" (hud_preset)\n", p == 1 ? 0 : 1));
        return;
    }
    const int32_t n = to_int(zcore::cvar_parse_value(args.argv[1]));
    // The change runs as a console line under the caller's origin. Style 0 sets preset 1. Any
    // other style sets preset 0 only when preset 1 is in use, so a preset of 2, which already
    // reads as style 1, is kept.
    if (n == 0)
        zui::console_execute_line(host, "hud_preset 1", args.origin);
    else if (p == 1)
        zui::console_execute_line(host, "hud_preset 0", args.origin);
}

struct PresetRow {
    std::string_view cvar;
    std::string_view classic, enhanced, lowend; // an empty enhanced or lowend value: the classic one
};

// The array length must follow the rows: too many fail to compile, while too few leave blank rows
// at the end. Reading one row, r_msaa becomes 4, 8 or 1 for classic, enhanced and lowend; r_ssao
// becomes 0, 3 and again 0.
constexpr std::array<PresetRow, 42> kPresetRows{{
    {"r_enhancedmodels", "1", "", "0"},
    {"r_msaa", "4", "8", "1"},
    {"vid_fsaamode", "0", "", ""},
    {"r_renderscale", "1", "", ""},
    {"r_anisotropy", "16", "", "4"},
    {"r_softemu", "0", "", ""},
    {"r_dynamic", "1", "", ""},
    {"r_coloredlight", "1", "", ""},
    {"r_fog", "1", "", ""},
    {"r_lerpmodels", "1", "", ""},
    {"r_lerpmove", "1", "", ""},
    {"r_ssao", "0", "3", ""},
    {"r_motionblur", "0", "1", ""},
    {"r_motionblur_quality", "1", "", "0"},
    {"r_speedblur", "0", "1", ""},
    {"r_bloom", "0", "1", ""},
    {"r_bloom_quality", "1", "", "0"},
    {"r_shadow_realtime_dlight", "0", "1", ""},
    {"r_shadow_realtime_dlight_shadows", "1", "", ""},
    {"r_shadow_quality", "1", "2", "0"},
    {"r_shader_preset", "", "", ""},
    {"r_enhancedfx", "0", "1", ""},
    {"r_enhancedparticles", "0", "1", ""},
    {"r_particle_quality", "1", "2", "0"},
    {"r_impact_fx", "1", "4", ""},
    {"r_impact_bullets", "0", "1", ""},
    {"r_impact_nails", "0", "1", ""},
    {"r_impact_scorches", "0", "1", ""},
    {"r_blood", "0", "1", ""},
    {"r_blood_quality", "1", "2", "0"},
    {"r_enhancedwater", "0", "1", ""},
    {"r_water_quality", "1", "", "0"},
    {"r_watertranslucency", "0", "1", ""},
    {"r_wateralpha", "1", "0.5", ""},
    {"r_waterripples", "0", "1", ""},
    {"r_watersplash", "0", "1", ""},
    {"r_watercaustics", "0", "1", ""},
    {"r_water_reflections", "0", "1", ""},
    {"r_teleportwindows", "0", "1", ""},
    {"r_portal_quality", "1", "2", "0"},
    {"r_debris", "0", "1", ""},
    {"r_debris_quality", "1", "2", "0"},
}};

} // namespace

// Every registered row is written, even where the preset only repeats the classic value. That is
// what undoes an earlier preset: after enhanced sets r_bloom to 1, lowend puts it back to 0.
std::size_t graphics_preset_apply(zcore::CvarRegistry& cvars, GraphicsPreset preset) {
    std::size_t set = 0;
    for (const PresetRow& row : kPresetRows) {
        auto index = zcore::cvar_find(cvars, row.cvar);
        if (!index) continue;
        std::string_view value = row.classic;
        if (preset == GraphicsPreset::enhanced && !row.enhanced.empty()) value = row.enhanced;
        if (preset == GraphicsPreset::lowend && !row.lowend.empty()) value = row.lowend;
        zcore::cvar_set_index(cvars, *index, value);
        // Counts rows written, whether or not the value changed.
        ++set;
    }
    return set;
}

namespace {

// A missing or unknown name prints the usage and leaves the cvars alone. "low" is accepted for
// "lowend", and the reply repeats the name as given, in lower case.
void cmd_graphics_preset(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string name = args.argv.size() >= 2 ? zcore::ascii_lower(args.argv[1]) : std::string();
    std::optional<GraphicsPreset> preset;
    if (name == "classic") preset = GraphicsPreset::classic;
    if (name == "enhanced") preset = GraphicsPreset::enhanced;
    if (name == "lowend" || name == "low") preset = GraphicsPreset::lowend;
    if (!preset) {
        zui::console_print(host.console, "graphics_preset <classic|enhanced|lowend>\n");
        return;
    }
    graphics_preset_apply(host.cvars, *preset);
    zui::console_print(host.console, zcore::tr("graphics preset: {}\n", {name}));
}

constexpr zui::CommandBinding kInfoBindings[] = {
    {"cvarlist", cmd_cvarlist},
    {"cmdlist", cmd_cmdlist},
    {"find", cmd_find},
    {"apropos", cmd_find},
    {"path", cmd_path},
    {"maps", cmd_maps},
    {"mapname", cmd_mapname},
    {"version", cmd_version},
    {"bf", cmd_bf},
    {"hudstyle", cmd_hudstyle},
    {"graphics_preset", cmd_graphics_preset},
};

} // namespace

std::span<const zui::CommandBinding> info_command_bindings() {
    // The table has static storage, so the span stays valid for the whole run.
    return kInfoBindings;
}

} // namespace zorva::program
