// The gel coat: splats that lie on one surface plane are merged into groups, each group gets a tile of a
// square RGBA atlas (a blobby field broken up by value noise, blue or orange by kind), and the world's
// surface polygons under each tile are cut out as lit, textured polygons the frame draws as fans.
//
//   GelSplat                    one splat as the client keeps it
//   GelCoatMap, GelCoatVertex, GelCoatPolygon, GelCoatState   the atlas with its tiles and cache; the
//                               polygons; what the frame keeps beside them
//   gel_lattice_hash / gel_value_noise / gel_noise_table   the coat's noise (the table built once)
//   gel_light_styles(styles, time)   the 64 light-style values of a rebuild
//   gel_coat_update(...)        rebuilds atlas and polygons from the splats; false when the upload failed
//   gel_coat_frame(...)         the frame's part: quality switch, rebuild interval, drawing into the batch
//   kMaxCoatSplats              the newest this many splats are coated (a server's cap; more are ignored)
#pragma once

#include "src/view/frame_assembly.h"

#include "zcore/mathlib.h"
#include "zframe/render_types.h"
#include "zpart/runtime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorva::addons {

struct GelSplat {
    uint32_t number = 0;
    zcore::Vec3 position, normal;
    float radius = 0;
    uint8_t kind = 0; // 0 blue, 1 orange
};

struct GelCoatMap {
    struct Placed {
        uint64_t x = 0, y = 0, size = 0;
    };
    struct CachedTile {
        std::vector<uint8_t> key; // the fingerprinted bytes: a hit must match them, not just the hash
        std::vector<uint8_t> texels;
    };
    std::vector<uint8_t> pixels = std::vector<uint8_t>(2048ull * 2048 * 4, 0);
    std::vector<Placed> placed;
    std::unordered_map<uint64_t, CachedTile> cache;
    uint64_t width = 2048;
    uint32_t quality = 1;
};

struct GelCoatVertex {
    zcore::Vec3 position;
    std::array<float, 2> texcoord{};
    std::array<uint8_t, 4> colour{};
};
using GelCoatPolygon = std::vector<GelCoatVertex>;

struct GelCoatState {
    GelCoatMap map;
    std::optional<zframe::TextureId> atlas;
    std::vector<GelCoatPolygon> polygons;
    bool dirty = false;
    double last_rebuild = 0;
};

inline constexpr size_t kMaxCoatSplats = 1024;

float gel_lattice_hash(int32_t x, int32_t y, int32_t z);
float gel_value_noise(zcore::Vec3 p);
// 128 x 128, row-major; built once, safe against concurrent first use.
const std::array<float, 128 * 128>& gel_noise_table();

std::array<int32_t, 64> gel_light_styles(std::span<const std::string> styles, double time);

// The light query and the textures go through the frame's renderer port; `world` is the frame's effect
// world (none: no polygons).
bool gel_coat_update(std::span<const GelSplat> splats, std::vector<GelCoatPolygon>& polygons, GelCoatMap& map,
                     std::optional<zframe::TextureId>& atlas, const std::array<int32_t, 64>& light_styles,
                     zpart::FxWorld* world, view::FrameRenderPort& renderer);

struct GelCoatFrame {
    float quality_setting = 1; // the value of addon_gel_quality
    bool map_loaded = false;
    bool drops_flying = false; // the gel sprayer's flying drops
    double time = 0;
    std::span<const std::string> light_styles;
};
void gel_coat_frame(GelCoatState& state, std::span<const GelSplat> splats, const GelCoatFrame& frame,
                    zpart::FxWorld* world, view::FrameRenderPort& renderer, zframe::LineBatch& batch);

} // namespace zorva::addons
