/*
 * Wires a console host to recording doubles and turns its scrollback into plain strings. Text goes
 * in through the command buffer, and what it caused is read back from the doubles or from the two
 * text getters.
 */
#include "tests/support/zui/console_fakes.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"

#include <algorithm>

namespace zsupport {

// Only the prefix is lowered, so an entry of commands matches only if its own start is in lower
// case. An empty prefix gives the whole set, in sorted order.
std::vector<std::string> RecordingServer::complete(std::string_view prefix) {
    std::vector<std::string> out;
    std::string p = zcore::ascii_lower(prefix);
    for (const auto& c : commands)
        if (c.starts_with(p)) out.push_back(c);
    return out;
}

// The ports are given the addresses of this rig's own members, so the rig must stay where it is;
// its copy operations are deleted.
ConsoleRig::ConsoleRig() : host(std::make_unique<zui::ConsoleHost>(cvars)) {
    host->console.error_sink = &err;
    host->ports.keys = &keys;
    host->ports.clipboard = &clipboard;
    host->ports.menu = &menu;
    host->ports.client_program = &program;
    host->ports.remote = &remote;
    host->ports.server = &server;
    host->ports.shell = &shell;
    host->ports.hooks = &hooks;
    zui::host_commands_register(host->commands);
}

std::string row_text(const std::vector<zui::ConsoleCell>& row) {
    std::string out;
    for (const auto& cell : row) zcore::utf8_append(out, cell.code_point);
    return out;
}

std::string ConsoleRig::print_text() const {
    std::string out;
    for (const auto& row : host->console.modern_lines) out += row_text(row) + "\n";
    out += row_text(host->console.modern_current);
    return out;
}

std::string ConsoleRig::classic_text() const {
    std::string out;
    for (const auto& line : host->console.classic_lines) out += line + "\n";
    out += host->console.classic_current;
    return out;
}

bool ConsoleRig::run(std::string_view text, zcore::CmdOrigin origin) {
    zcore::cbuf_add_text(host->command_buffer, text, origin);
    return zui::cbuf_execute(*host);
}

} // namespace zsupport
