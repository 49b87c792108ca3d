// Recording doubles for the console's ports, and a console host wired to them.
//
//   RecordingSink        standard-error copy: .text
//   FakeKeys             .held set of key numbers that are down
//   RecordingClipboard   .text (none = empty clipboard), .sets
//   RecordingMenu        .main_opens
//   RecordingProgram     client-side program: .commands it registered, .result it answers, .calls
//   RecordingRemote      .connected, .sent string commands
//   RecordingServer      .pending command text, .lines queued, .commands it knows, .executed,
//                        .local_game, .client_commands, .translations, .completions
//   RecordingShell       .spawns: command and input text of every shell start, in place of bash
//   RecordingHooks       .language_applies, .env_refreshes, .mods, .selection
//   ConsoleRig           cvars + ConsoleHost with every port wired; host commands registered
//       .print_text()    the modern scrollback and the open row as plain text, rows joined by '\n'
//       .run(text)       queues console-origin text and runs the command buffer once
#pragma once

#include "zcore/cvar.h"
#include "zui/exec.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zsupport {

class RecordingSink final : public zui::TextSink {
public:
    void write(std::string_view text) override { this->text.append(text); }
    std::string text;
};

class FakeKeys final : public zui::KeyPort {
public:
    bool key_down(zui::KeyNum key) const override { return held.count(key) != 0; }
    std::string key_name(zui::KeyNum key) const override { return std::to_string(key); }
    zui::KeyNum key_from_name(std::string_view) const override { return -1; }
    std::set<zui::KeyNum> held;
};

class RecordingClipboard final : public zui::ClipboardPort {
public:
    std::optional<std::string> clipboard_get() override { return text; }
    void clipboard_set(std::string_view t) override { sets.emplace_back(t); }
    std::optional<std::string> text;
    std::vector<std::string> sets;
};

class RecordingMenu final : public zui::MenuPort {
public:
    void open_main_menu() override { ++main_opens; }
    int main_opens = 0;
};

class RecordingProgram final : public zui::ClientProgramPort {
public:
    bool has_console_command(std::string_view name) override {
        return commands.count(std::string(name)) != 0;
    }
    std::optional<float> console_command(std::string_view line) override {
        calls.emplace_back(line);
        return result;
    }
    std::set<std::string> commands;
    std::optional<float> result = 1.0f;
    std::vector<std::string> calls;
};

class RecordingRemote final : public zui::RemotePort {
public:
    bool connected() override { return is_connected; }
    void queue_string_cmd(std::string_view line) override { sent.emplace_back(line); }
    bool is_connected = false;
    std::vector<std::string> sent;
};

class RecordingServer final : public zui::ServerPort {
public:
    std::vector<zui::PendingText> take_command_text() override { return std::exchange(pending, {}); }
    std::vector<std::string> take_console_lines() override { return std::exchange(lines, {}); }
    bool is_command(std::string_view name) override { return commands.count(std::string(name)) != 0; }
    void execute(std::string_view line, zcore::CmdOrigin origin) override {
        executed.emplace_back(line);
        executed_origins.push_back(origin);
    }
    bool local_game_running() override { return local_game; }
    void client_command(std::string_view line) override { client_commands.emplace_back(line); }
    std::string loc_translate(std::string_view text) override {
        auto it = translations.find(std::string(text));
        return it == translations.end() ? std::string(text) : it->second;
    }
    std::vector<std::string> complete(std::string_view prefix) override;

    std::vector<zui::PendingText> pending;
    std::vector<std::string> lines;
    std::set<std::string> commands;
    std::vector<std::string> executed;
    std::vector<zcore::CmdOrigin> executed_origins; // beside executed
    bool local_game = false;
    std::vector<std::string> client_commands;
    std::map<std::string, std::string> translations;
};

class RecordingShell final : public zui::ShellPort {
public:
    struct Spawn {
        std::string command;
        std::optional<std::string> input;
    };
    void spawn(zui::Console&, std::string_view command, std::optional<std::string> input) override {
        spawns.push_back({std::string(command), std::move(input)});
    }
    std::vector<Spawn> spawns;
};

class RecordingHooks final : public zui::HostHooks {
public:
    void language_apply() override { ++language_applies; }
    void shell_env_refresh(zui::Console&) override { ++env_refreshes; }
    std::vector<std::string> mod_names() override { return mods; }
    std::optional<std::string> selection_text() override { return selection; }
    int language_applies = 0, env_refreshes = 0;
    std::vector<std::string> mods;
    std::optional<std::string> selection;
};

struct ConsoleRig {
    ConsoleRig();
    ConsoleRig(const ConsoleRig&) = delete;
    ConsoleRig& operator=(const ConsoleRig&) = delete;

    std::string print_text() const;
    std::string classic_text() const;
    bool run(std::string_view text, zcore::CmdOrigin origin = zcore::CmdOrigin::console);

    zcore::CvarRegistry cvars;
    std::unique_ptr<zui::ConsoleHost> host;
    RecordingSink err;
    FakeKeys keys;
    RecordingClipboard clipboard;
    RecordingMenu menu;
    RecordingProgram program;
    RecordingRemote remote;
    RecordingServer server;
    RecordingShell shell;
    RecordingHooks hooks;
};

// The text of one modern row.
std::string row_text(const std::vector<zui::ConsoleCell>& row);

} // namespace zsupport
