// The program's side of the console's ports.
//
//   LocalServerPort      the local server as the console sees it: its commands, its queued text and
//                        lines (localised by the game's table), the local player's client commands
//   RemoteServerPort     the connection to a remote server, standard or ZorvaWorld
//   ConsoleKeys          the host's key-down table and the key names, for the console's modifiers
//   WindowClipboard      the window's clipboard; nothing without a window
//   ProgramHooks         host steps the console calls while it runs a line (the shell's values), and
//                        the installed game directories its completion offers
//   ports_connect(host)  gives the console the host's ports
#pragma once

#include "zui/ports.h"

namespace zorva::program {

struct Host;

class LocalServerPort final : public zui::ServerPort {
public:
    explicit LocalServerPort(Host& host) : host_(host) {}
    std::vector<zui::PendingText> take_command_text() override;
    std::vector<std::string> take_console_lines() override;
    bool is_command(std::string_view name) override;
    void execute(std::string_view line, zcore::CmdOrigin origin) override;
    // True while the map runs and a player of this machine holds a slot on it.
    bool local_game_running() override;
    // The line as the local player's string command: the split-screen player's whose text is running,
    // else player 1's.
    void client_command(std::string_view line) override;
    std::string loc_translate(std::string_view text) override;
    std::vector<std::string> complete(std::string_view prefix) override;

private:
    Host& host_;
};

class RemoteServerPort final : public zui::RemotePort {
public:
    explicit RemoteServerPort(Host& host) : host_(host) {}
    bool connected() override;
    void queue_string_cmd(std::string_view line) override;

private:
    Host& host_;
};

class ConsoleKeys final : public zui::KeyPort {
public:
    explicit ConsoleKeys(const Host& host) : host_(host) {}
    bool key_down(zui::KeyNum key) const override;
    std::string key_name(zui::KeyNum key) const override;
    zui::KeyNum key_from_name(std::string_view name) const override;

private:
    const Host& host_;
};

class WindowClipboard final : public zui::ClipboardPort {
public:
    explicit WindowClipboard(const Host& host) : host_(host) {}
    std::optional<std::string> clipboard_get() override;
    void clipboard_set(std::string_view text) override;

private:
    const Host& host_;
};

class ProgramHooks final : public zui::HostHooks {
public:
    explicit ProgramHooks(Host& host) : host_(host) {}
    void shell_env_refresh(zui::Console&) override;
    void language_apply() override;
    std::vector<std::string> mod_names() override;

private:
    Host& host_;
};

void ports_connect(Host& host);

} // namespace zorva::program
