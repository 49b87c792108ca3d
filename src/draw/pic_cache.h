// The pictures of the menus, the HUD and the save pages, by name, each made into a texture once.
//
//   PicTextures                     the renderer's texture call the cache needs (the program fills it)
//   PicCache                        gfx.wad's lumps, the palette and the name-to-picture entries
//   pic_cache_load_wad(cache, sp)   reads "gfx.wad" through the search path (absent when missing or bad)
//   pic_cache_get(cache, sp, textures, name)   the picture of a name, or none; a miss is remembered
//   PicSource                       a cache with its search path and textures, as the pages ask it
//   pic_colour_piece(text)          one shirt or pants colour of a "name#top,bottom" picture name
//   pic_translate_colours(pixels, top, bottom)  the player colours applied to palette indices
//   kMaxRememberedMisses            how many failed names the cache keeps
//
// Names: "*.tga" (exact lower case) a TGA of the game data, else the built-in preview clip frame of that
// name (preview_clip.h); "file#top,bottom" an LMP with the player colours; "dir/file" an LMP of the game
// data; a bare name the lump of gfx.wad of that name (ASCII case ignored).
#pragma once

#include "zcore/fs.h"
#include "zcore/result.h"
#include "zformats/wad.h"
#include "zframe/render_types.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::draw {

using Pic = zui::Pic;

class PicTextures {
public:
    virtual ~PicTextures() = default;
    // RGBA pixels, top row first; sampler 1 (nearest) for palette pictures, 3 (linear, clamped) for
    // TGA files and clip frames.
    virtual zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> rgba,
                                                            zframe::SamplerIndex sampler) = 0;
};

inline constexpr zframe::SamplerIndex kPicSamplerNearest = 1, kPicSamplerLinearClamp = 3;
// The HUD and the client-side program ask for names that outside text makes; past this many failed
// names a miss is answered without being kept, so no program can grow the map without end.
inline constexpr std::size_t kMaxRememberedMisses = 4096;
inline constexpr uint32_t kMaxTgaSide = 1024;

// The built-in clip of an add-on key (empty when there is none); a test or a fuzz harness puts its own.
using ClipLookup = std::function<std::span<const uint8_t>(std::string_view key)>;

// Looked up by the caller's text as it is: a hit makes no copy of the name.
struct PicNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct PicCache {
    std::optional<zformats::Wad> wad;
    std::array<uint8_t, 768> palette{};
    ClipLookup clips; // empty: the program's built-in clips
    std::unordered_map<std::string, std::optional<Pic>, PicNameHash, std::equal_to<>> entries;
    std::size_t misses = 0;
};

void pic_cache_load_wad(PicCache& cache, const zcore::SearchPath& sp);
// Without textures (no renderer) the answer is none and nothing is kept.
std::optional<Pic> pic_cache_get(PicCache& cache, const zcore::SearchPath& sp, PicTextures* textures,
                                 std::string_view name);

struct PicSource {
    PicCache* cache = nullptr;
    const zcore::SearchPath* search_path = nullptr;
    PicTextures* textures = nullptr;
    std::optional<Pic> get(std::string_view name) const {
        if (!cache || !search_path) return std::nullopt;
        return pic_cache_get(*cache, *search_path, textures, name);
    }
};

uint8_t pic_colour_piece(std::string_view text);
void pic_translate_colours(std::span<uint8_t> pixels, uint8_t top, uint8_t bottom);

} // namespace zorva::draw
