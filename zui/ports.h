// Narrow ports to the neighbours of the console that other libraries fill. Each is a small interface;
// tests put recording doubles in their place (tests/support/zui). A null port means the neighbour is
// absent: no window, no client-side program, no remote connection, no local server.
//
//   KeyNum, key numbers           the key numbers the console's key maps use
//   KeyPort                       key-down table and key names (the input library fills it)
//   ClipboardPort                 the window's clipboard
//   MenuPort                      opening the main menu page
//   ClientProgramPort             the client-side program's console-command entry
//   RemotePort                    the connection to a remote server
//   PendingText, ServerPort       the local server: its command text, queued lines, commands, local game
//   ShellPort, SystemShell        starting shell command lines; the real one runs bash
//   TextAreaPort                  the HUD's placing of the console's two text areas
//   HostHooks                     host steps the executor calls: language, shell values, mods, selection
#pragma once

#include "zcore/cmd.h"
#include "zui/console.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

using KeyNum = int32_t;

namespace key {
inline constexpr KeyNum TAB = 9;
inline constexpr KeyNum ENTER = 13;
inline constexpr KeyNum ESCAPE = 27;
inline constexpr KeyNum BACKSPACE = 127;
inline constexpr KeyNum UPARROW = 128;
inline constexpr KeyNum DOWNARROW = 129;
inline constexpr KeyNum LEFTARROW = 130;
inline constexpr KeyNum RIGHTARROW = 131;
inline constexpr KeyNum CTRL = 133;
inline constexpr KeyNum SHIFT = 134;
inline constexpr KeyNum INS = 147;
inline constexpr KeyNum DEL = 148;
inline constexpr KeyNum PGDN = 149;
inline constexpr KeyNum PGUP = 150;
inline constexpr KeyNum HOME = 151;
inline constexpr KeyNum END = 152;
inline constexpr KeyNum KP_HOME = 157;
inline constexpr KeyNum KP_UPARROW = 158;
inline constexpr KeyNum KP_PGUP = 159;
inline constexpr KeyNum KP_LEFTARROW = 161;
inline constexpr KeyNum KP_RIGHTARROW = 163;
inline constexpr KeyNum KP_END = 164;
inline constexpr KeyNum KP_DOWNARROW = 165;
inline constexpr KeyNum KP_PGDN = 166;
inline constexpr KeyNum KP_ENTER = 167;
inline constexpr KeyNum KP_DEL = 169;
inline constexpr KeyNum MWHEELUP = 205;
inline constexpr KeyNum MWHEELDOWN = 206;
} // namespace key

class KeyPort {
public:
    virtual ~KeyPort() = default;
    virtual bool key_down(KeyNum key) const = 0;
    virtual std::string key_name(KeyNum key) const = 0;
    virtual KeyNum key_from_name(std::string_view name) const = 0; // -1 for an unknown name
};

class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    virtual std::optional<std::string> clipboard_get() = 0;
    virtual void clipboard_set(std::string_view text) = 0; // errors are the port's own business
};

class MenuPort {
public:
    virtual ~MenuPort() = default;
    virtual void open_main_menu() = 0;
};

class ClientProgramPort {
public:
    virtual ~ClientProgramPort() = default;
    // True when a program is loaded, registered this (lower-cased) name and has its command entry.
    virtual bool has_console_command(std::string_view name) = 0;
    // Calls the entry with the whole line; none when the call failed (the port reports the error).
    virtual std::optional<float> console_command(std::string_view line) = 0;
};

class RemotePort {
public:
    virtual ~RemotePort() = default;
    virtual bool connected() = 0;
    virtual void queue_string_cmd(std::string_view line) = 0;
};

struct PendingText {
    std::string text;
    zcore::CmdOrigin origin = zcore::CmdOrigin::game_program;
};

class ServerPort {
public:
    virtual ~ServerPort() = default;
    virtual std::vector<PendingText> take_command_text() = 0;
    virtual std::vector<std::string> take_console_lines() = 0;
    virtual bool is_command(std::string_view name) = 0;
    // Runs a line of the server's commands; `origin` is where the line's text came from.
    virtual void execute(std::string_view line, zcore::CmdOrigin origin) = 0;
    virtual bool local_game_running() = 0;
    virtual void client_command(std::string_view line) = 0;
    virtual std::string loc_translate(std::string_view text) = 0;
    virtual std::vector<std::string> complete(std::string_view prefix) = 0;
};

class ShellPort {
public:
    virtual ~ShellPort() = default;
    virtual void spawn(Console& con, std::string_view command, std::optional<std::string> input) = 0;
};

class SystemShell final : public ShellPort {
public:
    void spawn(Console& con, std::string_view command, std::optional<std::string> input) override;
};

class TextAreaPort {
public:
    virtual ~TextAreaPort() = default;
    // Fills con.notify_area and con.centre_area for this frame.
    virtual void fill_text_areas(Console& con) = 0;
};

class HostHooks {
public:
    virtual ~HostHooks() = default;
    virtual void language_apply() {}
    virtual void shell_env_refresh(Console&) {}
    virtual std::vector<std::string> mod_names() { return {}; }
    virtual std::optional<std::string> selection_text() { return std::nullopt; }
};

} // namespace zui
