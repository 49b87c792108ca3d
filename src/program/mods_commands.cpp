/*
 * Serves the mods pages and the `game` command, which moves the player to another mod by starting
 * a second copy of the program and then asking this one to quit. The page commands first rebuild
 * the installed list in `host.menu.mods`, then select a row in it and open a page, so the refresh
 * has to come before the selection. Opening a mod loads its maps and statistics into that same
 * state. A per-frame step carries archive changes into the rows and rebuilds the list when the
 * count of installed releases changes.
 */
#include "src/program/mods_commands.h"

#include "src/host/player_stats.h"
#include "src/host/user_dir.h"
#include "src/mods/map_list.h"
#include "src/mods/mods_list.h"
#include "src/mods/vaultrix/mod_menu.h"
#include "src/program/archive_commands.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/save_commands.h"

#include "zcore/ascii.h"
#include "zcore/child_process.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zcore/platform.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

fs::path user_dir() {
    return host::user_dir(host::user_dir_overrides(), host::process_env());
}

// The last directory of the server's search path counts as the current game; an empty path gives
// the fallback name.
std::string current_game(const Host& host) {
    const auto& dirs = zserver::sv_search_path(*host.server).game_dirs;
    return dirs.empty() ? std::string("kx1") : dirs.back();
}

// Seconds since 1970 of a mod's statistics file; 0 when there is none or its time is before 1970.
int64_t stats_time(const fs::path& user, std::string_view dir) {
    auto folder = host::user_file_path(user, dir);
    if (!folder) return 0;
    std::error_code ec;
    const auto t = fs::last_write_time(*folder / host::kStatsFileName, ec);
    if (ec) return 0;
    // The file clock's epoch is left to the implementation, so the time is converted to the system
    // clock before it is counted in seconds.
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(t).time_since_epoch())
                           .count();
    return since > 0 ? since : 0;
}

// Looks `dir` up in the list as it stands, so callers refresh first. An empty or unknown name ends
// on the Mods page instead of the levels page.
void open_mod_page(Host& host, std::string_view dir) {
    if (!dir.empty() && vaultrix::modmenu_select_mod(host.menu.mods, dir)) {
        modmenu_open_mod(host, host.menu.mods.mods[host.menu.mods.selected_mod].name);
        menu_page_open(host, menu::kPageLevels);
    } else {
        menu_page_open(host, menu::kPageMods);
    }
}

void cmd_mods(zui::ConsoleHost& h, const zui::CommandArgs&) {
    mods_stats_refresh(host_of(h));
}

void cmd_modmaps(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    if (args.argv.size() >= 2) modmenu_open_mod(host_of(h), args.argv[1]);
}

void cmd_menu_mods(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    mods_stats_refresh(host);
    open_mod_page(host, args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view());
}

void cmd_menu_levels(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    mods_stats_refresh(host);
    open_mod_page(host, current_game(host));
}

void cmd_menu_vaultrix(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    mods_stats_refresh(host);
    archive_fetch(host, false);
    // Filters what the archive holds at this moment; a list that arrives later reaches the rows
    // through mods_page_frame.
    vaultrix::archive_filter(host.menu.mods, host.archive);
    menu_page_open(host, menu::kPageArchive);
}

// Digits with an optional sign, point and exponent, or inf, infinity, nan: a value such as "-1" that
// follows an option, not an option of its own.
bool reads_as_number(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    // The sign is already gone here, so "-inf" reads as a number too.
    for (std::string_view word : {"inf", "infinity", "nan"})
        if (zcore::ascii_iequals(t, word)) return true;
    size_t i = 0, digits = 0;
    // Moves the shared `i` past a run of digits and returns how many there were.
    auto run = [&] {
        size_t n = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++n;
        return n;
    };
    digits += run();
    if (i < t.size() && t[i] == '.') {
        ++i;
        digits += run();
    }
    // Digits on either side of the point will do: "5." and ".5" pass, a lone "." does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (run() == 0) return false;
    }
    // The whole word must be used up. "-2.5e3" loses its sign, gives two digits and an exponent
    // and ends at the last character; "-1x" stops at the x and stays an option.
    return i == t.size();
}

void cmd_game(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string current = current_game(host);
    auto print = [&](std::string_view text) { zui::console_print(host.console, text); };
    if (args.argv.size() < 2) {
        print(fmt::format("\"game\" is \"{}\"\ngame <dir> [map] : switch to another mod\n", current));
        return;
    }
    const std::string& dir = args.argv[1];
    const std::optional<std::string_view> map =
        args.argv.size() >= 3 ? std::optional<std::string_view>(args.argv[2]) : std::nullopt;
    // Already in this mod: no restart. A given map is queued behind the single-player settings, so
    // they are in force when it loads; without a map nothing happens.
    if (zcore::ascii_iequals(dir, current)) {
        if (map)
            zcore::cbuf_add_text(host.command_buffer,
                                 fmt::format("maxplayers 1\ndeathmatch 0\ncoop 0\nmap {}\n", *map),
                                 zcore::CmdOrigin::console);
        return;
    }
    const std::vector<fs::path> roots{host.base_dir, user_dir() / "mods"};
    const std::vector<mods::ModEntry> list = mods::mods_list_build(roots);
    const mods::ModEntry* mod = nullptr;
    for (const auto& m : list)
        if (zcore::ascii_iequals(m.name, dir)) {
            // Points into `list`, which must stay alive and unchanged until the launch below.
            mod = &m;
            break;
        }
    if (!mod) {
        const std::string base = zcore::path_text(host.base_dir);
        print(zcore::tr("game: no game dir \"{}\" in {}\n", {dir, base}));
        return;
    }
    // The skill the player just chose for the level is no archived setting: without it the new copy would
    // start the level at its default skill.
    const std::vector<std::string> level = map ? game_level_settings(host.cvars) : std::vector<std::string>{};
    const std::vector<std::string> next =
        game_restart_args(host.args, mods::mod_required_packs(*mod), map, level);
    // Saved before the new process starts, so that it can read the current settings. A launch that
    // fails afterwards leaves them saved all the same.
    for (const auto& line : host_config_save(host)) print(line);
    const std::optional<std::string> exe = zcore::running_program_path();
    if (!exe) {
        print(zcore::tr("game: can't find the engine executable\n"));
        return;
    }
    print(zcore::tr("Switching to {}...\n", {mod->title}));
    if (auto started = zcore::process_start_detached(*exe, next); !started) {
        print(zcore::tr("game: launch failed: {}\n", {started.error()}));
        return;
    }
    // Set only once the new process has started; each failure above returns early and leaves this
    // copy running.
    host.quit_requested = true;
}

constexpr zui::CommandBinding kBindings[] = {
    {"game", cmd_game},
    {"_mods", cmd_mods},
    {"_modmaps", cmd_modmaps},
    {"menu_mods", cmd_menu_mods},
    {"menu_levels", cmd_menu_levels},
    {"menu_vaultrix", cmd_menu_vaultrix},
};

} // namespace

std::vector<std::string> game_level_settings(const zcore::CvarRegistry& cvars) {
    std::vector<std::string> out;
    for (std::string_view name : {"skill", "custom_enable"}) {
        const std::optional<float> value = zcore::cvar_value(cvars, name);
        // A missing variable is skipped, and so is an infinite or NaN value, which would be no
        // usable argument.
        if (!value || !std::isfinite(*value)) continue;
        out.push_back(fmt::format("+{}", name));
        out.push_back(fmt::format("{}", *value));
    }
    return out;
}

// With old arguments "-width 800 -game foo +map e1 -window", mod arguments "-game bar" and map
// "start", the result is "-width 800 -window -game bar +map start".
std::vector<std::string> game_restart_args(std::span<const std::string> old_args,
                                           std::span<const std::string> mod_args,
                                           std::optional<std::string_view> map,
                                           std::span<const std::string> level_settings) {
    std::vector<std::string> out;
    // True while the words passed over belong to a "+" command; the next option ends it.
    bool dropping = false;
    for (size_t i = 0; i < old_args.size(); ++i) {
        const std::string& a = old_args[i];
        if (zcore::ascii_iequals(a, "-game")) {
            // With "-game" as the last word this steps past the end, and the loop simply stops.
            ++i; // its value goes with it
            dropping = false;
        } else if (zcore::ascii_iequals(a, "-vorpalix") || zcore::ascii_iequals(a, "-vesko") ||
                   zcore::ascii_iequals(a, "-talvik")) {
            // Only the flag itself is dropped; a plain word after it is kept.
            dropping = false;
        } else if (!a.empty() && a[0] == '+') {
            dropping = true; // a start-up command and its values stay with the old run
        } else if (a.size() > 1 && a[0] == '-' && !reads_as_number(a)) {
            // "-1" does not get here: after "+name" it is dropped as that command's value, after
            // an option it is kept as the option's.
            out.push_back(a);
            dropping = false;
        } else if (!dropping) {
            out.push_back(a);
        }
    }
    out.insert(out.end(), mod_args.begin(), mod_args.end());
    // Placed ahead of "+map", so that commands taken in order set the skill before the level
    // starts.
    out.insert(out.end(), level_settings.begin(), level_settings.end());
    if (map) {
        out.emplace_back("+map");
        out.emplace_back(*map);
    }
    return out;
}

void mods_stats_refresh(Host& host) {
    host.menu.archive = &host.archive;
    const fs::path user = user_dir();
    const std::vector<fs::path> roots{host.base_dir, user / "mods"};
    std::vector<mods::ModEntry> list = mods::mods_list_build(roots);
    std::vector<int64_t> times;
    times.reserve(list.size());
    // `times` runs parallel to `list`: entry i is the time of mod i, so neither may be reordered
    // alone.
    for (const auto& m : list) times.push_back(stats_time(user, m.name));
    vaultrix::mods_stats_apply(host.menu.mods, std::move(list), std::move(times), current_game(host));
}

void modmenu_open_mod(Host& host, std::string_view dir) {
    const fs::path user = user_dir();
    const std::vector<fs::path> roots{host.base_dir, user / "mods"};
    vaultrix::ModMenuState& s = host.menu.mods;
    s.maps = mods::map_list_build(roots, dir);
    auto folder = host::user_file_path(user, dir);
    // Without a folder the statistics are reset, so the previously opened mod's do not linger.
    s.map_stats = folder ? host::stats_load(*folder) : host::PlayerStats{};
    // Cleared before filtering, or a search typed for another mod would still hide maps here.
    s.maps_view.filter.clear();
    vaultrix::modmenu_filter_maps(s);
}

void mods_page_frame(Host& host) {
    host.menu.archive = &host.archive;
    vaultrix::modmenu_archive_sync(host.menu.mods, host.archive);
    // A release the page installed joins the installed list.
    std::size_t installed = 0;
    {
        // Held only to read the count; the refresh below walks folders and runs after the lock is
        // released.
        std::lock_guard lock(host.archive.shared->lock);
        installed = host.archive.shared->installed.size();
    }
    if (installed != host.archive_installed_seen) {
        // SIZE_MAX means no count was taken yet. The first frame only records it, say 2; a later 3
        // triggers one refresh.
        const bool first = host.archive_installed_seen == SIZE_MAX;
        host.archive_installed_seen = installed;
        if (!first) mods_stats_refresh(host);
    }
}

std::span<const zui::CommandBinding> mods_command_bindings() {
    return kBindings;
}

} // namespace zorva::program
