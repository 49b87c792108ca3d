// Game folders and hosts built in code for the program's tests.
//
//   GameFolder                 a temporary base folder with kx1/pak0.pak (palette, gfx.wad) and a user folder
//   make_host(folder, args)    host_init over that folder, without a renderer
//   RecordingErrors            collects what a run writes to standard error
#pragma once

#include "src/host/user_dir.h"
#include "src/program/host_init.h"
#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorva::program::testing {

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

} // namespace zorva::program::testing
