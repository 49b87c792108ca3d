// zpart_tool dump <game dir> [configs...]
//
// Loads particle configs from a game folder (its files and packs, with the built-in enhanced set laid
// over them) the way the game's reload does, and prints every definition, then every message. Without
// configs it loads the built-in enhanced set alone.
#include "zpart/dump.h"
#include "zpart/effects.h"
#include "zpart/resolve.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/path.h"

#include <cstdio>
#include <fmt/format.h>

namespace {

class GameDirSource final : public zpart::FileSource {
public:
    explicit GameDirSource(const zcore::SearchPath& sp) : sp_(sp) {}
    std::optional<std::vector<uint8_t>> load(std::string_view path) override {
        if (zcore::ascii_iequals(path, zpart::kBuiltinConfigPath)) {
            auto text = zpart::part_builtin_vem_enhanced();
            return std::vector<uint8_t>(text.begin(), text.end());
        }
        auto bytes = zcore::fs_load_file(sp_, path);
        if (!bytes) return std::nullopt;
        return std::move(bytes).value();
    }

private:
    const zcore::SearchPath& sp_;
};

int usage() {
    std::fputs("usage: zpart_tool dump <game dir> [configs...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[1]) != "dump") return usage();
    auto dir = zcore::path_from_text(argv[2]).lexically_normal();
    if (dir.has_filename() == false) dir = dir.parent_path();
    zcore::SearchPath sp(dir.parent_path().empty() ? std::filesystem::path(".") : dir.parent_path());
    auto added = zcore::fs_add_game_dir(sp, zcore::path_text(dir.filename()));
    if (!added) {
        fmt::print(stderr, "zpart_tool: {}: {}\n", argv[2], added.error());
        return 1;
    }
    GameDirSource files(sp);
    zpart::EffectLibrary library;
    zpart::ParticleSystem system = zpart::part_system_new({});
    zpart::ReloadState state;
    zpart::ReloadInputs in;
    for (int i = 3; i < argc; ++i) in.descriptions += fmt::format("{}\"{}\"", i > 3 ? " " : "", argv[i]);
    in.options = {1, true, true, 1};
    in.enhanced = argc == 3;
    std::vector<std::string> messages;
    zpart::part_reload_step(state, library, system, in, files, messages);
    fmt::print("{}", zpart::part_dump_library(library));
    for (const std::string& m : messages) fmt::print("message: {}\n", m);
    return 0;
}
