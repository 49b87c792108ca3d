// Game folders and hosts built in code for the program's tests.
//
//   GameFolder                 a temporary base folder with kx1/pak0.pak (palette, gfx.wad) and a user folder
//   playable_files()           pack files of a program and the box room as "start"
//   playable_files_of(map, fn) the same over another map, with game functions of the test's own
//   make_host(folder, args)    host_init over that folder, without a renderer
//   make_mod_host(folder, mod) the same on the base game and a mod folder
//   RecordingSink              collects what a run writes to standard error
//   demo_start(host, bytes)    the bytes as the user's demo one.dem, played with "playdemo one"
//   ConsoleRun                 command text of one origin through host frames, with what was printed
//   key_record(k, down)        a key's press or release as the platform's input records carry it
#pragma once

#include "src/host/user_dir.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/host_init.h"
#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/game_folder.h"

#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zinput/records.h"
#include "zui/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorva::program::testing {

inline zinput::InputRecord key_record(zinput::KeyNum k, bool down) {
    zinput::InputRecord r;
    r.event.kind = zinput::InputEventKind::key;
    r.event.key = k;
    r.event.down = down ? 1 : 0;
    return r;
}

inline std::vector<uint8_t> grey_palette(std::size_t size = 768) {
    std::vector<uint8_t> p(size);
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i / 3);
    return p;
}

struct GameFolder {
    zsupport::TempDir base;
    zsupport::TempDir user;

    explicit GameFolder(std::size_t palette_size = 768,
                        std::vector<std::pair<std::string, std::string>> extra = {}) {
        zsupport::PackWriter pak;
        pak.file("gfx/palette.lmp", grey_palette(palette_size));
        for (const auto& [name, text] : extra) pak.file(name, text);
        base.write("kx1/pak0.pak", pak.build());
        host::user_dir_overrides().set_command_line_root(user.path());
    }
    ~GameFolder() { host::user_dir_overrides().set_command_line_root(std::nullopt); }

    std::filesystem::path user_game() const {
        return host::user_dir(host::user_dir_overrides(), host::process_env()) / "kx1";
    }
};

// A game folder's program and map "start" (pack entries): the map keeps its own entities (the
// ready-made maps have the start); `functions` adds the game functions its entities spawn with.
inline std::vector<std::pair<std::string, std::string>>
playable_files_of(const zsupport::MapBuilder& map,
                  const std::function<void(zsupport::ProgramBuilder&)>& functions) {
    zsupport::ProgramBuilder b;
    b.add_server_defs();
    for (const char* name : {"worldspawn", "info_player_start"}) {
        b.begin_function(name);
        b.done();
        b.end_function();
    }
    if (functions) functions(b);
    auto progs = b.build();
    auto bsp = map.build();
    return {{"progs.dat", std::string(progs.begin(), progs.end())},
            {"maps/start.bsp", std::string(bsp.begin(), bsp.end())}};
}

// A game folder whose pack also holds a program and the box room as "start".
inline std::vector<std::pair<std::string, std::string>> playable_files() {
    auto map = zsupport::box_room_map();
    map.entities(zsupport::entity_block({{"classname", "worldspawn"}}) +
                 zsupport::entity_block({{"classname", "info_player_start"}}));
    return playable_files_of(map, {});
}

inline std::unique_ptr<Host> make_host(const GameFolder& folder, std::vector<std::string> args = {}) {
    HostInitInputs in;
    in.search_path = zcore::SearchPath(folder.base.path());
    EXPECT_TRUE(zcore::fs_add_game_dir(in.search_path, "kx1"));
    in.user_game_folder = folder.user_game();
    zcore::SearchPathEntry entry;
    entry.source = in.user_game_folder;
    in.search_path.entries.push_back(std::move(entry));
    in.args = std::move(args);
    return host_init(std::move(in));
}

class RecordingSink final : public zui::TextSink {
public:
    void write(std::string_view text) override { text_ += text; }
    std::string text_;
};

// Writes the bytes as the user's demo one.dem, queues "playdemo one" and runs the frame that starts it;
// whether the demo is loaded.
inline bool demo_start(Host& host, const std::vector<uint8_t>& bytes) {
    if (!zcore::write_file_mkdirs(demo_game_folder(host) / "one.dem", bytes)) return false;
    zcore::cbuf_add_text(host.command_buffer, "playdemo one\n", zcore::CmdOrigin::console);
    host_frame(host, 0.1, {});
    return host.demo.loaded;
}

// A host on the base game and a mod folder (`-game mod`), the mod's user folder first in every lookup.
inline std::unique_ptr<Host> make_mod_host(const GameFolder& folder, const std::string& mod) {
    HostInitInputs in;
    in.search_path = zcore::SearchPath(folder.base.path());
    EXPECT_TRUE(zcore::fs_add_game_dir(in.search_path, "kx1"));
    EXPECT_TRUE(zcore::fs_add_game_dir(in.search_path, mod));
    in.user_game_folder = host::user_dir(host::user_dir_overrides(), host::process_env()) / mod;
    zcore::SearchPathEntry entry;
    entry.source = in.user_game_folder;
    entry.game_dir_index = 1;
    in.search_path.entries.push_back(std::move(entry));
    return host_init(std::move(in));
}

// Runs command text of one origin through a host frame and collects what the console printed.
struct ConsoleRun {
    std::unique_ptr<Host> host;
    RecordingSink out;
    explicit ConsoleRun(std::unique_ptr<Host> h) : host(std::move(h)) {
        host->console.error_sink = &out;
        host->command_buffer = {};
        host_frame(*host, 0.1, {}); // the start-up frame
    }
    ~ConsoleRun() { host->console.error_sink = &zui::stderr_sink(); }
    std::string lines(std::string_view text, zcore::CmdOrigin origin = zcore::CmdOrigin::console,
                      std::vector<zinput::InputRecord> records = {}) {
        out.text_.clear();
        zcore::cbuf_add_text(host->command_buffer, text, origin);
        host_frame(*host, 0.1, std::move(records));
        return out.text_;
    }
    std::string cvar(std::string_view name) { return zcore::cvar_get(host->cvars, name)->text; }
};

} // namespace zorva::program::testing
