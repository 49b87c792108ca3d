// File sources, path routines and small shared routines of the host.
//
//   FileSource, SearchPathSource      read a file by game path (the plain source over a search path)
//   ParticleOverlaySource             the plain source with the built-in particles/vem_enhanced.cfg on top
//   ParticleFiles                     a program FileSource as the particle library's file interface
//   fs_add_root(sp, dir)              an extra root for game directories, unless it is already known
//   same_path(a, b)                   paths compared component by component
//   host_user_file_path(name)         a file or folder inside the current user-data directory
//   shell_env_refresh(host)           the four values the console shell exports
//   soundtrack_order_key(name)        the sort key of soundtrack folders
//   mission_pack_hud_kind(dirs)       which status-bar variant the game directories ask for
//   float_to_text_trimmed(v)          two decimals, trailing zeros and point removed
//   stringcmd_split(bytes)            the texts of a message of string commands
//   lossy_utf8(bytes)                 outside bytes as UTF-8 text, invalid bytes replaced
#pragma once

#include "zcore/fs.h"
#include "zpart/file_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;

class FileSource {
public:
    virtual ~FileSource() = default;
    virtual std::optional<std::vector<uint8_t>> load(std::string_view game_path) = 0;
};

class SearchPathSource final : public FileSource {
public:
    explicit SearchPathSource(const zcore::SearchPath& sp) : sp_(sp) {}
    std::optional<std::vector<uint8_t>> load(std::string_view game_path) override;

private:
    const zcore::SearchPath& sp_;
};

// Particle scripts are read through this one: "particles/vem_enhanced.cfg" in any letter case is the
// built-in enhanced set whatever the game folders hold; every other path goes to the search path.
class ParticleOverlaySource final : public FileSource {
public:
    explicit ParticleOverlaySource(const zcore::SearchPath& sp) : plain_(sp) {}
    std::optional<std::vector<uint8_t>> load(std::string_view game_path) override;

private:
    SearchPathSource plain_;
};

// The particle library reads files through its own one-call interface; this lends it a program source.
class ParticleFiles final : public zpart::FileSource {
public:
    // Named in full: inside this class the plain name is the particle library's base.
    explicit ParticleFiles(program::FileSource& source) : source_(source) {}
    std::optional<std::vector<uint8_t>> load(std::string_view game_path) override {
        return source_.load(game_path);
    }

private:
    program::FileSource& source_;
};

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
void fs_add_root(zcore::SearchPath& sp, const std::filesystem::path& dir);

std::filesystem::path host_user_file_path(std::string_view name);

void shell_env_refresh(Host& host);

std::pair<uint32_t, std::string> soundtrack_order_key(std::string_view dir_name);
uint32_t mission_pack_hud_kind(const std::vector<std::string>& game_dirs);

std::string float_to_text_trimmed(float value);

std::vector<std::string> stringcmd_split(std::span<const uint8_t> bytes);

// Bytes as UTF-8 text, every invalid byte replaced with U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes);

} // namespace zorva::program
