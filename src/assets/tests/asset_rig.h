// Game folders for the asset tests: numbered packs of a base game and a mod, built in memory.
#pragma once

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include "zcore/fs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorva::assets::testing {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Packs by game folder, each a list of numbered packs (pak0 first); the mod folder is searched first.
struct AssetFolder {
    zsupport::TempDir base;
    zcore::SearchPath fs;

    explicit AssetFolder(const std::vector<Files>& base_paks, const std::vector<Files>& mod_paks = {}) {
        write("kx1", base_paks);
        fs = zcore::SearchPath(base.path());
        EXPECT_TRUE(zcore::fs_add_game_dir(fs, "kx1"));
        if (!mod_paks.empty()) {
            write("mod", mod_paks);
            EXPECT_TRUE(zcore::fs_add_game_dir(fs, "mod"));
        }
    }

private:
    void write(const std::string& dir, const std::vector<Files>& paks) {
        for (size_t i = 0; i < paks.size(); ++i) {
            zsupport::PackWriter w;
            for (const auto& [name, data] : paks[i]) w.file(name, data);
            base.write(dir + "/pak" + std::to_string(i) + ".pak", w.build());
        }
    }
};

// A w x h true-colour picture of one colour.
std::vector<uint8_t> solid_tga(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b);

} // namespace zorva::assets::testing
