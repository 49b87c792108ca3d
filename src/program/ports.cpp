#include "src/program/ports.h"

#include "src/host/user_dir.h"
#include "src/mods/mods_list.h"
#include "src/program/connect.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/services.h"

#include "zclient/client_state.h"
#include "zinput/keys.h"
#include "zinput/platform.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/loc.h"
#include "zserver/local_game.h"

#include <filesystem>
#include <memory>

namespace zorva::program {

std::vector<zui::PendingText> LocalServerPort::take_command_text() {
    // The game program's and the server's text goes to the end of the host's buffer before each command
    // the host runs, so that it runs in the order it was queued in, not a server frame later. Moved there
    // directly: a buffer between would cost an allocation before every command.
    zserver::sv_move_command_text(*host_.server, host_.command_buffer);
    return {};
}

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
    return zserver::sv_map_running(*host_.server) && host_.client.local_slot.has_value();
}

void LocalServerPort::client_command(std::string_view line) {
    std::optional<uint64_t> slot = host_.client.local_slot;
    if (host_.command_player && *host_.command_player < host_.split_players.size())
        slot = host_.split_players[*host_.command_player].slot;
    if (!slot || !zserver::sv_slot_active(*host_.server, *slot)) return;
    zserver::sv_client_command(*host_.server, *slot, line);
}

std::string LocalServerPort::loc_translate(std::string_view text) {
    return zserver::loc_translate(zserver::sv_localisation(*host_.server), text);
}

bool RemoteServerPort::connected() {
    return host_.client.connection.has_value() || host_.client.zw.has_value();
}

void RemoteServerPort::queue_string_cmd(std::string_view line) {
    // A standard server reads string commands once it accepted the link, sign-on stage or not.
    ClientSession& c = host_.client;
    if (!c.zw && c.connection && c.connection->link) {
        (void)zclient::cl_queue_string_cmd(c.state, line);
        return;
    }
    cl_send_string_command(host_, line);
}

bool ConsoleKeys::key_down(zui::KeyNum key) const {
    return key >= 0 && static_cast<std::size_t>(key) < host_.input.key_down.size() &&
           host_.input.key_down[static_cast<std::size_t>(key)] != 0;
}

std::string ConsoleKeys::key_name(zui::KeyNum key) const {
    return zinput::key_name(key);
}

zui::KeyNum ConsoleKeys::key_from_name(std::string_view name) const {
    return zinput::key_from_name(name);
}

std::optional<std::string> WindowClipboard::clipboard_get() {
    if (!host_.window) return std::nullopt;
    return zinput::clipboard_get();
}

void WindowClipboard::clipboard_set(std::string_view text) {
    if (host_.window) (void)zinput::clipboard_set(text);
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
    host.remote_port = std::make_unique<RemoteServerPort>(host);
    host.key_port = std::make_unique<ConsoleKeys>(host);
    host.clipboard_port = std::make_unique<WindowClipboard>(host);
    host.hooks = std::make_unique<ProgramHooks>(host);
    host.ports.server = host.server_port.get();
    host.ports.remote = host.remote_port.get();
    host.ports.keys = host.key_port.get();
    host.ports.clipboard = host.clipboard_port.get();
    host.ports.hooks = host.hooks.get();
}

} // namespace zorva::program
