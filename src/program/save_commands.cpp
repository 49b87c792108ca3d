/*
 * Saves and loads the local game from the console, deletes saves and moves the user-data directory
 * of a running program. Each command first checks what can be refused, prints the reason or
 * returns, and then changes the host. Saving and loading share the save folder, which is worked
 * out again from the user directory and the server's game directories at each use, so both follow
 * a game switch or a moved directory. The move has a fixed order: the directory first, then the
 * search path, then the lists and settings that are read through them.
 */
#include "src/program/save_commands.h"

#include "src/host/config_files.h"
#include "src/host/path_text.h"
#include "src/host/saves.h"
#include "src/host/user_dir.h"
#include "src/program/connect.h"
#include "src/program/host.h"
#include "src/program/mods_commands.h"
#include "src/program/paths.h"
#include "src/program/save_pages.h"

#include "zcore/ascii.h"
#include "zcore/basedir.h"
#include "zcore/lang.h"
#include "zinput/bindings.h"
#include "zserver/addons.h"
#include "zserver/connect.h"
#include "zserver/local_game.h"
#include "zserver/save_game.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

// The game directory added last is the current one: with kx1 and then vorpalix mounted this gives
// vorpalix. With none mounted it falls back to the base game's name.
std::string current_game(const Host& host) {
    const auto& dirs = zserver::sv_search_path(*host.server).game_dirs;
    return dirs.empty() ? std::string("kx1") : dirs.back();
}

// Nothing is cached here, so the result is right straight after the user directory moves. It can
// fail, and callers must check it before using the path.
zcore::Result<fs::path> game_user_dir(const Host& host) {
    return host::save_folder(host::user_dir(host::user_dir_overrides(), host::process_env()),
                             zserver::sv_search_path(*host.server).game_dirs);
}

std::string_view save_ext(const Host& host) {
    return host::save_extension(save_kind(host));
}

// The status is taken without following links, so a symbolic link is refused even when it points
// to a regular file. A missing or unreadable path gives false instead of throwing.
bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Removes one suffix at most and minds the case: "a.sav.zsa" becomes "a.sav", and "a.SAV" stays as
// it is.
std::string_view strip_save_suffix(std::string_view name) {
    if (name.ends_with(".sav") || name.ends_with(".zsa")) name.remove_suffix(4);
    return name;
}

} // namespace

// Gathers the settings, key bindings and console history for one write. The cvars and history are
// lent by pointer, so the host must stay alive and unchanged during the call. The returned lines
// are messages for the caller to show: the console while running, standard error at shutdown.
std::vector<std::string> host_config_save(Host& host) {
    host::ConfigSaveInput in;
    in.user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    in.game_dirs = zserver::sv_search_path(*host.server).game_dirs;
    in.headless = host.headless;
    in.cvars = &host.cvars;
    in.binding_lines = zinput::keys_write_bindings(host.input);
    in.history = &host.console.history;
    return host::config_save(in);
}

// Counts the players at this machine: the main one, if it holds a slot, plus the split-screen
// ones. A main player with two split players gives 3; no local slot and no split players gives 0.
std::size_t local_player_slots(const Host& host) {
    // The server's slot list is maxplayers long; a co-op or listen game leaves most of it to remote
    // players or empty.
    return (host.client.local_slot ? 1 : 0) + host.split_players.size();
}

// The file extension of a save follows from this pair, so it can change with the game or with the
// number of local players.
host::SaveKind save_kind(const Host& host) {
    return {zserver::sv_custom_game(*host.server), local_player_slots(host)};
}

// Needs a running map, no intermission and no dead player in any slot, remote ones included. Empty
// slots are passed over, so a server without players doesn't refuse for that reason.
bool local_game_saveable(const zserver::Server& sv, bool intermission) {
    if (!zserver::sv_map_running(sv) || intermission) return false;
    for (uint64_t slot = 0; slot < zserver::sv_slot_count(sv); ++slot) {
        auto player = zserver::sv_slot_player(sv, slot);
        // NaN counts as alive: only a health known to be 0 or less refuses.
        if (player && player->health <= 0) return false;
    }
    return true;
}

// The order matters, because the loader takes the first usable file: the game's folder under the
// base directory, then the one under HOME if that is set and not empty, then the rerelease
// folders. The last are used as they come, without the game's name added.
std::vector<std::pair<fs::path, host::SaveOrigin>>
other_engine_save_dirs(const fs::path& base_dir, std::string_view game, const host::EnvLookup& env) {
    std::vector<std::pair<fs::path, host::SaveOrigin>> out;
    out.emplace_back(base_dir / host::path_from_text(game), host::SaveOrigin::game_folder);
    if (auto home = env("HOME"); home && !home->empty())
        out.emplace_back(host::path_from_text(*home) / ".tessavel" / host::path_from_text(game),
                         host::SaveOrigin::tessavel);
    for (fs::path& dir : zcore::rerelease_save_dirs())
        out.emplace_back(std::move(dir), host::SaveOrigin::rerelease);
    return out;
}

// Searches the program's own save folder first and the other engines' folders after it. An empty
// result covers both a refused name and a file that wasn't found.
std::optional<fs::path> load_candidate(const fs::path& folder, std::string_view name,
                                       const fs::path& base_dir, std::string_view game,
                                       const host::EnvLookup& env) {
    // A name is never a path: whatever form it comes in, it names a file of the save folder.
    if (!host::save_name_valid(name)) return std::nullopt;
    // Only the text after the last dot counts, and only sav and zsa are taken as a suffix. "e1.v2"
    // is therefore a bare name, tried as "e1.v2.sav" and "e1.v2.zsa".
    auto dot = name.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (ext == "sav" || ext == "zsa") {
        // A suffix given by the user is binding in this folder: "a.zsa" doesn't fall back to
        // "a.sav" here.
        fs::path p = folder / host::path_from_text(name);
        if (regular_file(p)) return p;
    } else {
        fs::path sav = folder / host::path_from_text(std::string(name) + ".sav");
        fs::path zsa = folder / host::path_from_text(std::string(name) + ".zsa");
        bool has_sav = regular_file(sav), has_zsa = regular_file(zsa);
        // With both present the newer file wins. Equal times, or a time that can't be read, give
        // the .sav.
        if (has_sav && has_zsa) {
            std::error_code e1, e2;
            auto t_sav = fs::last_write_time(sav, e1), t_zsa = fs::last_write_time(zsa, e2);
            return (!e1 && !e2 && t_zsa > t_sav) ? zsa : sav;
        }
        if (has_sav) return sav;
        if (has_zsa) return zsa;
    }
    // In the other folders just the .sav form is looked for, so "a", "a.sav" and "a.zsa" all
    // search for "a.sav".
    std::string file = std::string(strip_save_suffix(name)) + ".sav";
    for (const auto& [dir, origin] : other_engine_save_dirs(base_dir, game, env)) {
        fs::path p = dir / host::path_from_text(file);
        // A file that can't be loaded for this game is passed over, so it doesn't hide a usable
        // one in a later folder.
        if (regular_file(p) && host::save_file_loadable(p, game)) return p;
    }
    return std::nullopt;
}

namespace {

// The checks run from the name to the state of the game to the modifier, and nothing is written
// until all have passed.
void cmd_save(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() != 2 || !host::save_name_valid(args.argv[1])) {
        zui::console_print(host.console, "save <savename> : save a game\n");
        return;
    }
    const zserver::Server& sv = *host.server;
    if (!local_game_saveable(sv, host.client.state.intermission != 0)) {
        zui::console_print(host.console, zcore::tr("Can't save now.\n", {}));
        return;
    }
    float nosaves = zserver::modifier_get(sv, "modifier_nosaves");
    if (nosaves != 0 || std::isnan(nosaves)) {
        zui::console_print(host.console,
                           zcore::tr("This game only autosaves (No Manual Saves modifier).\n", {}));
        return;
    }
    std::string text = host::save_text_build(zserver::save_game_write(sv), host.client.state.damage_taken,
                                             host.level_damage_tracked);
    auto folder = game_user_dir(host);
    // A failure to find the folder is moved into the write's result, so the branch below reports
    // both kinds of failure.
    auto written = folder ? host::save_game_file_write(*folder, args.argv[1], save_ext(host), text)
                          : zcore::Result<fs::path>(std::move(folder).take_error());
    if (!written) {
        // Worked out again just for the message; if there is no path to show, the name as typed
        // takes its place.
        auto target = folder ? host::save_file_path(*folder, args.argv[1], save_ext(host))
                             : zcore::Result<fs::path>(zcore::Error{""});
        zui::console_print(host.console,
                           zcore::tr("ERROR: couldn't write {}: {}\n",
                                     {target ? host::path_text(*target) : args.argv[1], written.error()}));
        return;
    }
    zui::console_print(host.console, zcore::tr("Game saved.\n", {}));
    // The picture's request is made only after the save is on disk, and its file sits beside it:
    // "quick.sav" gets "quick.thumb".
    fs::path thumb = *written;
    thumb.replace_extension("thumb");
    host.thumbnail_request = std::move(thumb);
}

void cmd_load(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() != 2) {
        zui::console_print(host.console, "load <savename> : load a game\n");
        return;
    }
    const std::string& name = args.argv[1];
    auto folder = game_user_dir(host);
    std::optional<fs::path> found;
    // Without a folder the search is skipped and the result stays empty, which leads to the same
    // message as a file not found.
    if (folder) found = load_candidate(*folder, name, host.base_dir, current_game(host), host::process_env());
    if (!found) {
        // The path shown is where a save of this name would be written now. An invalid name, or a
        // missing folder, shows the typed name instead.
        auto would = folder && host::save_name_valid(name)
                         ? host::save_file_path(*folder, name, save_ext(host))
                         : zcore::Result<fs::path>(zcore::Error{""});
        zui::console_print(host.console,
                           zcore::tr("ERROR: couldn't open {}\n", {would ? host::path_text(*would) : name}));
        return;
    }
    // Everything that can fail before the running game is stopped is checked first: a bad save leaves
    // the game going.
    const auto& search = zserver::sv_search_path(*host.server);
    // The base directory comes first, followed by the mod roots in their own order.
    std::vector<fs::path> roots{search.base_dir};
    roots.insert(roots.end(), search.mod_roots.begin(), search.mod_roots.end());
    auto plan = host::save_load_prepare(*found, current_game(host), roots);
    if (!plan) {
        zui::console_print(host.console, zcore::tr("load failed: {}\n", {plan.error()}));
        return;
    }
    zui::console_print(host.console, zcore::tr("Loading {}...\n", {std::string(strip_save_suffix(name))}));
    // The game left ends as a disconnect ends it: its player leaves the server, and the client's records of
    // it (zoom, view tints, effects, the automatic demo) go with it, so the loaded game starts fresh.
    if (auto slot = std::exchange(host.client.local_slot, std::nullopt))
        zserver::sv_drop_client(*host.server, *slot, false);
    cl_disconnect(host);
    // By now the previous game is gone, so a failure at this point can only be reported; the plan
    // had to be checked before the disconnect.
    auto loaded = zserver::save_game_load(*host.server, plan->text);
    if (!loaded) {
        zui::console_print(host.console, zcore::tr("load failed: {}\n", {loaded.error()}));
    } else {
        // Set after a successful load only, so a failed one leaves no damage count or save mark
        // for the next level.
        host.pending_level_damage = plan->damage;
        host.level_from_save = true;
    }
    zui::console_flush_queued(host);
}

// A missing argument becomes an empty name and goes through the same check. A refused name ends
// the command silently. Otherwise the list is rebuilt whether or not the deletion worked, so the
// menu shows what is really in the folder.
void cmd_deletesave(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string name = args.argv.size() >= 2 ? args.argv[1] : std::string();
    if (!host::save_name_valid(name)) return;
    if (auto folder = game_user_dir(host)) (void)host::save_delete(*folder, name);
    save_list_build(host);
}

void user_data_error(Host& host, std::string_view text) {
    zui::console_print(host.console, zcore::tr("User data directory error: {}\n", {text}));
}

void cmd_apply_user_data_dir(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // Taking the request out of the host makes it good for one run: a second call without a new
    // request does nothing.
    auto request = std::exchange(host.pending_user_dir, std::nullopt);
    if (!request) return;
    auto env = host::process_env();
    // Must succeed before the host is touched; on an error the search path, lists and arguments
    // stay as they were.
    auto moved = host::apply_user_data_dir(host::user_dir_overrides(), env, *request, host.headless);
    if (!moved) {
        user_data_error(host, moved.error());
        return;
    }
    host::remove_userdir_option(host.args);
    // Asked for again after the move, since the steps below need the directory now in force.
    const fs::path dir = host::user_dir(host::user_dir_overrides(), env);
    zcore::SearchPath& search = zserver::sv_search_path_edit(*host.server);
    zcore::fs_set_mod_list(search, {dir / "mods"});
    // The old user folder's entry gives way to the same game's folder in the new directory.
    std::erase_if(search.entries, [&](const zcore::SearchPathEntry& e) {
        const fs::path* folder = e.folder();
        // Entries that are not folders are kept, and nothing is removed while no user folder is
        // recorded.
        return folder && !host.user_game_folder.empty() && *folder == host.user_game_folder;
    });
    if (auto folder = host::save_folder(dir, search.game_dirs)) {
        zcore::SearchPathEntry entry;
        entry.source = *folder;
        // Ties the entry to the last game directory: two directories give index 1. The empty case
        // is handled apart because the size is unsigned and 0 - 1 would wrap.
        entry.game_dir_index = search.game_dirs.empty() ? 0 : search.game_dirs.size() - 1;
        // Goes at the end because later entries are looked up first, which lets the user's files
        // override the game's.
        search.entries.push_back(std::move(entry));
        host.user_game_folder = *folder;
    }
    shell_env_refresh(host);
    // The cards of the old folder's saves go; the thumbnails' textures stay, keyed by name and time.
    host.save_lists.entries.clear();
    // The newest-save records must go with the lists, or they would still name files in the old
    // folder.
    host.save_lists.latest.reset();
    host.menu.saves.clear();
    host.menu.newest_autosave.reset();
    // The save looks up the user directory itself, so at this point the settings are written to
    // the new one.
    for (const auto& line : host_config_save(host)) zui::console_print(host.console, line);
    // The mods installed in the new directory, with its statistics files.
    mods_stats_refresh(host);
    // Has to follow the search path edits above, as the scan is given that path along with the new
    // directory.
    host.soundtrack_choices = host::soundtrack_scan(host.music, search, dir);
    // The HUD presets live in the user-data folder.
    hud_presets_refresh(host);
    zui::console_print(host.console, zcore::tr("User data directory set to {}\n", {host::path_text(*moved)}));
}

constexpr zui::CommandBinding kSaveBindings[] = {
    {"save", cmd_save},
    {"load", cmd_load},
    {"_deletesave", cmd_deletesave},
    {"_apply_user_data_dir", cmd_apply_user_data_dir},
};

} // namespace

// The span views a constant table that lasts as long as the program, so the caller may keep it.
std::span<const zui::CommandBinding> save_command_bindings() {
    return kSaveBindings;
}

} // namespace zorva::program
