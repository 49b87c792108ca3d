/*
 * Handles the pause, port, name and color commands and checks the arguments typed for them.
 * Without an argument, port, name and color print the current value. With one, name and color
 * reduce it to an allowed form, store it in a cvar and send the same value to the server as a
 * string command, while port changes the host's port and closes an open listen socket.
 */
#include "src/program/player_commands.h"

#include "src/program/connect.h"
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/listen_socket.h"

#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

namespace zorva::program {

std::optional<uint16_t> port_arg(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so v never grows past 655349 and a long run of digits can't
        // wrap around to a valid port.
        if (v > 65534) return std::nullopt;
    }
    // Catches "0" and "000", which pass the digit loop.
    if (v == 0) return std::nullopt;
    return static_cast<uint16_t>(v);
}

std::string player_name_clean(std::string_view text) {
    // The name is sent inside double quotes: a quote or a control character would end it early or
    // start a second command.
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 128 up are negative and would count as control
        // characters below 32. As unsigned they are kept, so UTF-8 names pass through.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || u < 32 || u == 127) continue;
        out += c;
    }
    return out;
}

int32_t color_arg(std::string_view text) {
    int32_t v = zcore::float_to_int(zcore::cvar_parse_value(text));
    // The mask gives 0 to 15 for negative input too: 16 becomes 0, while -1 becomes 15 and is then
    // cut to 13.
    v &= 15;
    return v > 13 ? 13 : v;
}

namespace {

// The cases are tried in order: a loaded demo, a remote connection, then a running local map with
// a player on it. With none of them the command does nothing.
void cmd_pause(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    ClientSession& c = host.client;
    // A demo being watched pauses itself, as `demo_pause` does; the game behind it is not asked.
    if (host.demo.loaded) {
        host.demo.paused = !host.demo.paused;
        demo_show_bar(host);
    } else if (c.connection || c.zw) {
        cl_send_string_command(host, "pause");
    } else if (c.local_slot && zserver::sv_map_running(*host.server)) {
        zserver::sv_client_command(*host.server, *c.local_slot, "pause");
        zui::console_flush_queued(host);
    }
}

void cmd_port(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        zui::console_print(host.console, fmt::format("\"port\" is \"{}\"\n", host.port));
        return;
    }
    auto port = port_arg(args.argv[1]);
    // A refused value leaves both the port and the open socket as they were.
    if (!port) {
        zui::console_print(host.console, zcore::tr("Bad value, must be between 1 and 65534\n", {}));
        return;
    }
    host.port = *port;
    // The listen server moves to the new port when it next opens; its players are told now.
    if (host.listen_socket) {
        // The players are told through the socket, so this has to come before the reset destroys
        // it.
        listen_drop_all(*host.listen_socket, *host.server, host.realtime);
        host.listen_socket.reset();
    }
}

void cmd_name(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        auto cvar = zcore::cvar_get(host.cvars, "_cl_name");
        zui::console_print(host.console,
                           fmt::format("\"name\" is \"{}\"\n", cvar ? cvar->text : std::string()));
        return;
    }
    // A single argument is taken as parsed; several words come from the argument text as a whole,
    // so a name with spaces works without quotes.
    std::string name = player_name_clean(args.argv.size() == 2 ? std::string_view(args.argv[1]) : args.args);
    zcore::cvar_set(host.cvars, "_cl_name", name);
    cl_send_string_command(host, fmt::format("name \"{}\"", name));
}

void cmd_color(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        auto value = zcore::cvar_value(host.cvars, "_cl_color");
        // A missing cvar reads as 0 and shows as "0 0".
        int32_t v = zcore::float_to_int(value.value_or(0));
        zui::console_print(host.console,
                           fmt::format("\"color\" is \"{} {}\"\ncolor <0-13> [0-13]\n", v >> 4, v & 15));
        return;
    }
    int32_t top = color_arg(args.argv[1]);
    // One argument sets both colours.
    int32_t bottom = args.argv.size() > 2 ? color_arg(args.argv[2]) : top;
    // Top goes in the bits above the low four and bottom in the low four: 4 and 13 are stored as
    // 77, which the print above splits back with 77 >> 4 = 4 and 77 & 15 = 13.
    zcore::cvar_set(host.cvars, "_cl_color", std::to_string(top * 16 + bottom));
    cl_send_string_command(host, fmt::format("color {} {}", top, bottom));
}

constexpr zui::CommandBinding kPlayerBindings[] = {
    {"pause", cmd_pause},
    {"port", cmd_port},
    {"name", cmd_name},
    {"color", cmd_color},
};

} // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const zui::CommandBinding> player_command_bindings() {
    return kPlayerBindings;
}

} // namespace zorva::program
