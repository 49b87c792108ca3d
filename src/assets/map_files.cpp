/*
 * Chooses which files on the search path replace a map's built-in light and texture pictures. The
 * lighting half counts the map's samples first, takes a candidate file only when its length agrees
 * with that count, and otherwise falls back to the map's own lumps. The texture half compares
 * search-path positions: a picture from a later entry beats one from an earlier entry, and a map
 * that is not the world takes no picture from an entry before its own. One palette cache goes
 * through the texture lookups of a map, so the palette file is read at most once.
 */
#include "src/assets/map_files.h"

#include "src/assets/model_load.h"

#include "zformats/lit.h"
#include "zpart/file_source.h"
#include "zpart/textures.h"

#include <fmt/format.h>

#include <utility>

namespace zorva::assets {

namespace {

bool ends_with_bsp(std::string_view s) {
    return s.size() >= 4 && s.substr(s.size() - 4) == ".bsp";
}

// The sample count of a map's lighting: the grey lump's bytes, else the count of an extra lump.
uint64_t sample_count(const zformats::BspFile& map) {
    // Each array stores a sample differently: one grey byte, one high-range word, or three RGB
    // bytes, so 300 RGB bytes count as 100 samples.
    if (!map.lighting.empty()) return map.lighting.size();
    if (map.hdr_lighting) return map.hdr_lighting->size();
    if (map.rgb_lighting) return map.rgb_lighting->size() / 3;
    return 0;
}

// Picture files for the particle loader, read through the game file system's checks.
class GameFiles final : public zpart::FileSource {
public:
    explicit GameFiles(const zcore::SearchPath& fs) : fs_(fs) {}
    std::optional<std::vector<uint8_t>> load(std::string_view game_path) override {
        auto bytes = zcore::fs_load_file(fs_, game_path);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }

private:
    // A reference, not a copy: the search path must outlive this object, which texture_file_find
    // keeps only for one call.
    const zcore::SearchPath& fs_;
};

} // namespace

MapLighting map_lighting_files_find(const zcore::SearchPath& fs, std::string_view map_path,
                                    const zformats::BspFile& map, bool coloured,
                                    std::vector<std::string>* refusals) {
    // The loop strips each trailing ".bsp", so "maps/a.bsp.bsp" also leads to "maps/a.lit". The
    // match is case-sensitive, and a path without the ending is used whole.
    std::string_view stem = map_path;
    while (ends_with_bsp(stem)) stem.remove_suffix(4);
    uint64_t n = sample_count(map);
    MapLighting out;
    const auto companion = [&](std::string_view ext) {
        return companion_load(fs, map_path, fmt::format("{}{}", stem, ext));
    };

    if (coloured) {
        // The extension only sets the order of the tries; the parsed contents decide between
        // high-range words and RGB bytes. A missing, malformed or ill-fitting .lit2 leaves the
        // .lit its turn.
        std::optional<zformats::LitFile> accepted;
        for (std::string_view ext : {".lit2", ".lit"}) {
            auto bytes = companion(ext);
            if (!bytes) continue;
            auto lit = zformats::lit_read(*bytes);
            if (!lit) continue;
            // With no samples in the map there is nothing to compare with, so the file sets the
            // count. A map of 1000 samples needs exactly 1000 words or 3000 RGB bytes.
            bool fits = n == 0;
            if (const auto* hdr = std::get_if<zformats::LitHdr>(&*lit)) fits = fits || hdr->words.size() == n;
            if (const auto* rgb = std::get_if<zformats::LitRgb>(&*lit)) {
                // A map without light samples of its own takes its count from the file, three bytes a
                // sample: a file of any other length names samples it does not hold.
                if (n == 0 && rgb->bytes.size() % 3 != 0) {
                    if (refusals)
                        refusals->push_back(
                            fmt::format("{}{}: lit: {} bytes are not whole samples of 3 bytes; "
                                        "the map keeps its own light\n",
                                        stem, ext, rgb->bytes.size()));
                    continue;
                }
                fits = fits || rgb->bytes.size() == 3 * n;
            }
            if (!fits) continue;
            accepted = std::move(*lit);
            break;
        }
        if (accepted) {
            if (auto* hdr = std::get_if<zformats::LitHdr>(&*accepted)) out.e5bgr9 = std::move(hdr->words);
            if (auto* rgb = std::get_if<zformats::LitRgb>(&*accepted)) out.rgb = std::move(rgb->bytes);
        }
        // The high-range lump is added even beside an accepted RGB file, so both can be set. The
        // RGB lump comes in only when neither kind has been found.
        if (!out.e5bgr9 && map.hdr_lighting) out.e5bgr9 = *map.hdr_lighting;
        if (!out.rgb && !out.e5bgr9 && map.rgb_lighting) out.rgb = *map.rgb_lighting;
        // A map without samples now takes its count from the chosen light, so the direction files
        // below are measured against that.
        if (n == 0) n = out.e5bgr9 ? out.e5bgr9->size() : (out.rgb ? out.rgb->size() / 3 : 0);
    }

    for (std::string_view ext : {".dlit", ".lux"}) {
        auto bytes = companion(ext);
        if (!bytes) continue;
        auto dlit = zformats::dlit_read(*bytes);
        // Directions take three bytes a sample: a count of 100 requires 300 bytes. A .dlit that
        // does not parse or match gives way to the .lux.
        if (!dlit || (n != 0 && dlit->directions.size() != 3 * n)) continue;
        out.directions = std::move(dlit->directions);
        break;
    }
    if (!out.directions && map.light_directions) out.directions = *map.light_directions;
    return out;
}

std::optional<uint64_t> search_entry_position(const zcore::SearchPath& fs, std::string_view path) {
    auto hit = zcore::fs_find(fs.entries, path);
    if (!hit) return std::nullopt;
    // The found entry points into fs.entries, so the difference is its index. A higher index means
    // the entry is searched earlier.
    return static_cast<uint64_t>(hit->entry - fs.entries.data());
}

std::optional<zformats::RgbaImage> texture_file_find(const zcore::SearchPath& fs, std::string_view name,
                                                     uint64_t min_position, TexturePalette& palette) {
    std::optional<std::pair<std::string_view, uint64_t>> kept;
    for (std::string_view ext : {"png", "tga", "jpg", "pcx", "lmp"}) {
        auto pos = search_entry_position(fs, fmt::format("{}.{}", name, ext));
        if (!pos) continue;
        // The comparison is strict, so extension order decides only within one entry: a .tga at
        // position 5 beats a .png at 2, but with both at 5 the .png stays.
        if (!kept || *pos > kept->second) kept = {ext, *pos};
    }
    // Checking the winner is enough: it has the highest position, so if it is too old the others
    // are too.
    if (!kept || kept->second < min_position) return std::nullopt;
    zpart::Palette colours;
    if (kept->first == "lmp") {
        if (palette.state == TexturePalette::State::unread) {
            // Set before the read, so a missing or short palette file is remembered and not looked
            // up again for the next .lmp.
            palette.state = TexturePalette::State::absent;
            if (auto bytes = zcore::fs_load_file(fs, "gfx/palette.lmp"); bytes && bytes->size() >= 768) {
                std::copy_n(bytes->begin(), 768, palette.colours.begin());
                palette.state = TexturePalette::State::present;
            }
        }
        if (palette.state == TexturePalette::State::present) colours = palette.colours;
    }
    GameFiles files(fs);
    // Only the winning extension is loaded; when it cannot be decoded, the other extensions are
    // not tried.
    return zpart::part_load_image(files, fmt::format("{}.{}", name, kept->first), colours, false);
}

std::vector<zframe::ExternalTexture> external_texture_find(const zcore::SearchPath& fs,
                                                           std::string_view map_path,
                                                           const zformats::BspFile& map, bool is_world) {
    // One slot per texture, at the same index as in the map. Skipped textures keep an empty slot,
    // so indices stay aligned.
    std::vector<zframe::ExternalTexture> out(map.textures.size());
    // The world accepts pictures from any entry. Another brush model at position 3 accepts them
    // only from 3 upward, and from anywhere if its own file is not found.
    const uint64_t min_position = is_world ? 0 : search_entry_position(fs, map_path).value_or(0);
    std::string_view map_name = map_path;
    if (map_name.starts_with("maps/")) map_name.remove_prefix(5);
    if (auto dot = map_name.rfind('.'); dot != std::string_view::npos) map_name = map_name.substr(0, dot);
    TexturePalette palette;

    for (size_t i = 0; i < map.textures.size(); ++i) {
        const auto& tex = map.textures[i];
        if (!tex) continue;
        const std::string& name = tex->name;
        // Setting bit 0x20 folds ASCII capitals to small letters, so "SKY1" and "sky4" are both
        // left without a replacement.
        if (name.size() >= 3 && (name[0] | 0x20) == 's' && (name[1] | 0x20) == 'k' && (name[2] | 0x20) == 'y')
            continue;
        const bool liquid = !name.empty() && name[0] == '*';
        std::string file;
        if (liquid) {
            // The second byte must begin a character: a cut in the middle of one names no file.
            if (name.size() < 2 || (static_cast<unsigned char>(name[1]) & 0xC0) == 0x80) continue;
            // The leading star becomes a hash sign in file names: "*lava1" is looked up as
            // "#lava1".
            file = "#" + name.substr(1);
        } else {
            if (name.empty()) continue;
            file = name;
        }
        std::string found = fmt::format("textures/{}/{}", map_name, file);
        auto base = texture_file_find(fs, found, min_position, palette);
        if (!base) {
            // `found` is overwritten along with the retry, because the glow lookups below must use
            // the folder that gave the base picture.
            found = fmt::format("textures/{}", file);
            base = texture_file_find(fs, found, min_position, palette);
        }
        if (!base) continue;
        out[i].base = std::move(base);
        if (liquid) continue;
        out[i].glow = texture_file_find(fs, found + "_glow", min_position, palette);
        if (!out[i].glow) out[i].glow = texture_file_find(fs, found + "_luma", min_position, palette);
    }
    return out;
}

} // namespace zorva::assets
