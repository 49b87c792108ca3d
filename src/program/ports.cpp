#include "src/program/ports.h"

#include "src/host/user_dir.h"
#include "src/mods/mods_list.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/services.h"

#include "zserver/commands.h"
#include "zserver/local_game.h"

#include <filesystem>
#include <memory>

namespace zorva::program {

std::vector<std::string> LocalServerPort::take_console_lines() {
    return zserver::sv_take_console_lines(*host_.server);
}

bool LocalServerPort::is_command(std::string_view name) {
    return zserver::sv_is_command(*host_.server, name);
}

void LocalServerPort::execute(std::string_view line, zcore::CmdOrigin origin) {
    zserver::sv_cmd_execute(*host_.server, line, origin);
}

bool LocalServerPort::local_game_running() {
    return zserver::sv_map_running(*host_.server);
}

std::vector<std::string> LocalServerPort::complete(std::string_view prefix) {
    return zserver::sv_cmd_complete(*host_.server, prefix);
}

void ProgramHooks::shell_env_refresh(zui::Console&) {
    program::shell_env_refresh(host_);
}

void ProgramHooks::language_apply() {
    program::language_apply(host_);
}

std::vector<std::string> ProgramHooks::mod_names() {
    // The folders `game` can switch to: the base directory's and those of the user's mods folder.
    const std::vector<std::filesystem::path> roots{
        host_.base_dir, host::user_dir(host::user_dir_overrides(), host::process_env()) / "mods"};
    std::vector<std::string> names;
    for (auto& entry : mods::mods_list_build(roots)) names.push_back(std::move(entry.name));
    return names;
}

void ports_connect(Host& host) {
    host.server_port = std::make_unique<LocalServerPort>(host);
    host.hooks = std::make_unique<ProgramHooks>(host);
    host.ports.server = host.server_port.get();
    host.ports.hooks = host.hooks.get();
}

} // namespace zorva::program
