// The program's side of the console's ports.
//
//   LocalServerPort      the local server as the console sees it: its commands, its queued lines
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
    std::vector<zui::PendingText> take_command_text() override { return {}; }
    std::vector<std::string> take_console_lines() override;
    bool is_command(std::string_view name) override;
    void execute(std::string_view line, zcore::CmdOrigin origin) override;
    bool local_game_running() override;
    void client_command(std::string_view) override {}
    std::string loc_translate(std::string_view text) override { return std::string(text); }
    std::vector<std::string> complete(std::string_view prefix) override;

private:
    Host& host_;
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
