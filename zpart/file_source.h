// The one call through which the particle loaders read files: a game path in, its bytes or nothing out.
// The program adapts its own search-path source (with the built-in enhanced config laid over it); tests
// use MemoryFileSource.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zpart {

class FileSource {
public:
    virtual ~FileSource() = default;
    virtual std::optional<std::vector<uint8_t>> load(std::string_view game_path) = 0;
};

// Files held in memory by exact path; records every path asked for, in order.
class MemoryFileSource final : public FileSource {
public:
    void add(std::string path, std::string_view text) {
        files_[std::move(path)].assign(text.begin(), text.end());
    }
    void add(std::string path, std::vector<uint8_t> bytes) { files_[std::move(path)] = std::move(bytes); }
    std::optional<std::vector<uint8_t>> load(std::string_view game_path) override {
        asked.emplace_back(game_path);
        auto it = files_.find(std::string(game_path));
        if (it == files_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> asked;

private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> files_;
};

// The built-in enhanced effect set, served for "particles/vem_enhanced.cfg".
std::string_view part_builtin_vem_enhanced();
inline constexpr std::string_view kBuiltinConfigPath = "particles/vem_enhanced.cfg";

} // namespace zpart
