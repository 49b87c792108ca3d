// The render world: the renderer's copy of a loaded map, shaped for drawing and for the CPU queries.
//
//   WorldVertex (52 bytes), WorldSurface, LightmapBlock (80 bytes), TextureAnim, WorldSubmodel, SurfaceDraw
//   lightmap_block_buffer_words    the blocks as the lightmap pass reads them, with their last inputs
//   AtlasAllocator, atlas_place    2048 x 2048 luxel pages filled by a skyline search
//   WorldTextureEntry, WorldTextureKind   the per-texture records of the texture conversion
//   SurfaceCullRecord, LeafSurfacePair, WorldBatchTable   the culling pass's inputs
//   RenderWorld                    everything above, the BSP tree, visibility and the query caches
//   world_build                    appends one map file's surfaces (world_build.cpp)
//   surface_draw_records
//   LightSample, TraceHit, LiquidLevel, VisibleSurfaces, Frustum, VisLeaf, LightmapUpdateSet
//   world_leaf_at, world_trace, world_light_trace, world_liquid_level (world_query.cpp)
//   render_world_light             a point's light in the loaded world (world_light_query.cpp)
//   world_leaf_surfaces, world_point_surfaces, world_view_surfaces
//   world_visible_leaves, liquids_need_novis, world_set_novis, lightmap_update_set_reset/_set (world_vis.cpp)
//   frustum_test_sphere, frustum_test_box, frustum_test_leaf, visible_surface_filter, box_nearer_to_eye
//   liquid_kind_from_name (world_load.cpp); fog_parse and float_tokens_next are zframe/render_text.h's
//   batch_table_build              the CPU half of the culling resources (world_load.cpp)
//   world_faces_against_solid      the faces no eye outside solid can see, which the culling leaves out
//
// Every index read from a map is checked where it is followed; a walk of the tree takes at most as many
// steps as the tree has nodes, so a damaged tree with a cycle ends.
#pragma once

#include "zformats/bsp.h"
#include "zframe/render_text.h"
#include "zrender/gpu_memory.h"
#include "zrender/teleport_windows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zrender {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr uint32_t kAtlasSize = 2048;

struct WorldVertex {
    float position[3];
    float uv[2];
    float lightmap[3]; // s, t, page
    float liquid_height, liquid_kind;
    float normal[3];
};
static_assert(sizeof(WorldVertex) == 52);

enum SurfaceKind : uint8_t { kSurfaceNormal = 0, kSurfaceSky = 1, kSurfaceLiquid = 2, kSurfaceFence = 3 };

struct WorldSurface {
    std::array<float, 4> tex_s{}, tex_t{};
    std::array<float, 4> lm_s{}, lm_t{};
    uint32_t lm_width = 0, lm_height = 0;
    int32_t tex_mins[2] = {0, 0};
    int32_t extents[2] = {0, 0};
    uint32_t first_index = 0, index_count = 0;
    uint32_t texture = 0;
    std::array<float, 4> plane{0, 0, 1, 0};
    uint32_t block = kNone;
    uint32_t first_sample = kNone;
    std::array<uint8_t, 4> styles{255, 255, 255, 255};
    std::array<float, 3> mins{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    std::array<float, 3> maxs{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    uint8_t kind = 0;
    uint8_t back_side = 0;
    uint8_t e5bgr9 = 0;
    uint8_t has_directions = 0;
};

struct LightmapBlock {
    uint32_t first_sample = kNone;
    uint8_t styles[4] = {255, 255, 255, 255};
    uint32_t size = 0;     // width | height << 16
    uint32_t position = 0; // x | y << 14, bit 30 directions, bit 31 E5BGR9
    float lm_s[4] = {}, lm_t[4] = {};
    float plane[4] = {};
    float luxel[2] = {};
    float page = 0;
    float fullbright = 0;
};
static_assert(sizeof(LightmapBlock) == 80);

// The lightmap pass's buffer of blocks: the records, then per block the inputs its texels were last
// computed from (8 words: four style scales, flags, direction layers; all ones until then), then the block
// count in the last word. A block whose inputs are the same as last time, with no light reaching it now or
// then, keeps its texels instead of computing them again.
inline constexpr uint32_t kLightmapBlockStateWords = 8;
std::vector<uint32_t> lightmap_block_buffer_words(std::span<const LightmapBlock> blocks);

struct TextureAnim {
    std::vector<uint32_t> primary, alternate;
    uint8_t random = 0;
};

struct WorldSubmodel {
    uint32_t first_surface = 0, surface_count = 0;
    std::array<float, 3> mins{}, maxs{};
};

struct SurfaceDraw {
    uint32_t first_index = 0, index_count = 0, texture = 0, block = kNone;
};

struct AtlasAllocator {
    std::vector<uint32_t> heights = std::vector<uint32_t>(kAtlasSize, 0);
    uint32_t page = 0;
};
struct AtlasPlace {
    uint32_t x = 0, y = 0, page = 0;
};
// w, h at most 2048 each.
AtlasPlace atlas_place(AtlasAllocator& atlas, uint32_t w, uint32_t h);

// The fence flag of a world texture entry: the surface shaders cut its texels whose alpha is below 0.666.
inline constexpr uint32_t kWorldTextureFence = 16;

struct WorldTextureEntry {
    uint32_t base_slot = kNone, glow_slot = kNone, flags = 0, size = 0;
};
static_assert(sizeof(WorldTextureEntry) == 16);
// The texture table as the GPU reads it: a base slot of "none" (a map without textures) reads `fallback`.
std::vector<WorldTextureEntry> world_texture_table_for_gpu(std::span<const WorldTextureEntry> entries,
                                                           uint32_t fallback);
struct WorldTextureKind {
    uint8_t kind = 0;
    uint32_t flags = 0;
};

struct SurfaceCullRecord {
    float plane[4];
    float centre[3];
    uint32_t batch;
    float half[3];
    uint32_t block;
    uint32_t first_index, index_count;
    uint32_t pad[2];
};
static_assert(sizeof(SurfaceCullRecord) == 64);

struct LeafSurfacePair {
    uint32_t leaf, surface;
};

struct WorldBatchTable {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> first_index;
    // solid, sky, water, lava, slime, teleporter: start and end batch numbers
    std::array<std::pair<uint32_t, uint32_t>, 6> ranges{};
    uint32_t batch_count = 0, pair_count = 0;
    uint32_t total_indices = 0;
    std::vector<SurfaceCullRecord> records;
    std::vector<LeafSurfacePair> pairs; // by leaf
    // The first pair of each leaf, and behind the last leaf the pair count: leaf L's pairs are
    // [leaf_pairs[L], leaf_pairs[L + 1]).
    std::vector<uint32_t> leaf_pairs;
    // pairs, records, source indices, marks, then per slot indirect and output indices
    std::vector<GpuBuffer> buffers;
};

struct VisLeaf {
    uint32_t leaf;
    float centre[3];
    float half[3];
};

struct TraceHit {
    uint32_t kind = 0; // 0 nothing, 1 blocked, 2 hit
    uint32_t surface = 0;
    int32_t s = 0, t = 0; // sixteenths of a luxel
};

struct LightSample {
    float r = 0, g = 0, b = 0;
    bool has_direction = false;
    float dir[3] = {0, 0, 0};
};

struct LiquidLevel {
    float height = 0;
    uint32_t kind = 0;
};

struct VisibleSurfaces {
    std::vector<uint32_t> surfaces;
    uint32_t leaf_count = 0;
};

struct Frustum {
    std::array<std::array<float, 4>, 4> planes{};
};

struct LightmapUpdateSet {
    std::vector<uint64_t> words;
    std::vector<uint32_t> positions;
    uint32_t low = 0, high = 0;
};

struct IntKey {
    int32_t x, y, z;
    bool operator==(const IntKey&) const = default;
};
struct IntKeyHash {
    size_t operator()(const IntKey& k) const {
        uint64_t h = uint64_t(uint32_t(k.x)) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(uint32_t(k.y)) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(uint32_t(k.z)) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The light-point cache's lock; a moved world gets a lock of its own.
struct CacheLock {
    std::mutex m;
    CacheLock() = default;
    CacheLock(CacheLock&&) noexcept {}
    CacheLock& operator=(CacheLock&&) noexcept { return *this; }
};

inline constexpr size_t kLightCacheLimit = 8192;

// The light-point cache: each whole-unit point a model stood on, with what the trace down from it met.
// Moving models look it up and miss every frame, so it is one flat table, probed linearly, at most half
// full: no allocation per entry, and emptying it is a new generation, not a walk over the entries.
class LightCache {
public:
    const TraceHit* find(const IntKey& key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = slot_of(key);; i = (i + 1) & kMask) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return nullptr;
            if (s.key == key) return &s.hit;
        }
    }
    // At the limit the cache is emptied before the new point goes in.
    void insert(const IntKey& key, const TraceHit& hit) {
        if (count_ >= kLightCacheLimit) clear();
        if (slots_.empty()) slots_.resize(kSlots);
        for (size_t i = slot_of(key);; i = (i + 1) & kMask) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = {key, hit, generation_};
                ++count_;
                return;
            }
            if (s.key == key) {
                s.hit = hit;
                return;
            }
        }
    }
    size_t size() const { return count_; }
    void clear() {
        count_ = 0;
        if (++generation_ == 0) { // after four billion clears, the old stamps could come back
            slots_.assign(slots_.size(), Slot{});
            generation_ = 1;
        }
    }

private:
    static constexpr size_t kSlots = kLightCacheLimit * 2, kMask = kSlots - 1;
    struct Slot {
        IntKey key{0, 0, 0};
        TraceHit hit;
        uint32_t generation = 0;
    };
    static size_t slot_of(const IntKey& key) { return IntKeyHash{}(key)&kMask; }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t generation_ = 1;
};
inline constexpr size_t kSurfaceCacheLimit = 16;

struct RenderWorld {
    std::optional<uint32_t> view_leaf_override;
    std::vector<WorldVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<WorldSurface> surfaces;
    std::vector<std::string> texture_names;
    std::vector<LightmapBlock> lightmap_blocks;
    std::vector<uint32_t> light_samples;
    std::vector<uint32_t> direction_samples;
    std::vector<TextureAnim> texture_anims;
    std::vector<WorldSubmodel> submodels;
    std::vector<zformats::BspNode> nodes;
    std::vector<zformats::BspPlane> planes;
    std::vector<zformats::BspLeaf> leaves;
    std::vector<uint32_t> mark_surfaces;
    std::vector<uint8_t> visibility;
    std::vector<VisLeaf> visible_leaves;
    std::vector<std::pair<uint32_t, std::shared_ptr<const std::vector<uint32_t>>>> surface_cache;
    std::vector<uint32_t> surface_marks;
    AtlasAllocator atlas;
    std::optional<zformats::LightGrid> light_grid;
    std::unordered_set<uint32_t> hidden_surfaces;
    CacheLock light_cache_lock;
    LightCache light_cache;
    uint32_t visible_leaf_count = 0;
    uint32_t visible_key = kNone;
    uint32_t page_count = 1;
    uint32_t mark_counter = 0;
    uint32_t gpu_frame_stamp = 0; // the culling shader's once-per-frame marks
    uint8_t novis = 0;
    uint8_t coloured_light = 0, hdr_light = 0, has_directions = 0, has_light_data = 0;
    uint8_t liquid_vis_safe = 0;

    // Filled by the world load.
    std::vector<DestinationRecord> destinations; // the map's teleporter windows
    std::vector<SurfaceDraw> draws;
    std::vector<WorldTextureEntry> texture_entries;
    std::vector<WorldTextureKind> texture_kinds;
    std::vector<uint32_t> submodel_models;
    WorldBatchTable batches;
    std::vector<std::vector<uint32_t>> texture_surface_lists;
    // vertices, light samples, direction samples, lightmap blocks, world texture table
    std::vector<GpuBuffer> buffers;
};

// Optional lighting of one map file; an empty optional is an absent source.
struct WorldLightSources {
    std::optional<std::span<const uint8_t>> rgb;
    std::optional<std::span<const uint32_t>> e5bgr9;
    std::optional<std::span<const uint8_t>> direction;
};

void world_build(RenderWorld& world, const zformats::BspFile& map, const WorldLightSources& light,
                 uint32_t texture_base);
std::vector<SurfaceDraw> surface_draw_records(std::span<const WorldSurface> surfaces);

// Queries.
uint32_t world_leaf_walk(const RenderWorld& world, const std::array<float, 3>& p);
uint32_t world_leaf_at(const RenderWorld& world, const std::array<float, 3>& p);
std::optional<LightSample> world_trace(RenderWorld& world, const std::array<float, 3>& p,
                                       std::span<const int32_t> styles);
// The light at a point of the renderer's loaded world with these light-style values (64, as the client
// keeps them); none without a loaded world or where the query meets nothing.
struct Renderer;
std::optional<LightSample> render_world_light(Renderer& r, const std::array<float, 3>& p,
                                              std::span<const int32_t> styles);
TraceHit world_light_trace(const RenderWorld& world, const std::array<float, 3>& start,
                           const std::array<float, 3>& end);
std::optional<LiquidLevel> world_liquid_level(const RenderWorld& world, const std::array<float, 3>& p);
std::shared_ptr<const std::vector<uint32_t>> world_leaf_surfaces(RenderWorld& world, uint32_t leaf);
std::shared_ptr<const std::vector<uint32_t>> world_point_surfaces(RenderWorld& world,
                                                                  const std::array<float, 3>& p);
VisibleSurfaces world_view_surfaces(RenderWorld& world, const std::array<float, 3>& origin,
                                    const Frustum& frustum);

// Visibility and culling.
void world_visible_leaves(RenderWorld& world, uint32_t leaf);
bool liquids_need_novis(uint8_t vis_safe, float water, float lava, float slime, float tele);
void world_set_novis(RenderWorld& world, bool novis);
void lightmap_update_set_reset(LightmapUpdateSet& set, uint32_t blocks);
void lightmap_update_set_mark(LightmapUpdateSet& set, uint32_t block);
bool frustum_test_sphere(const Frustum& f, const std::array<float, 3>& centre, float radius);
bool frustum_test_box(const Frustum& f, const std::array<float, 3>& mins, const std::array<float, 3>& maxs);
// Whether a visible leaf's box touches the frustum (a NaN fails).
bool frustum_test_leaf(const Frustum& f, const VisLeaf& leaf);
std::vector<uint32_t> visible_surface_filter(const RenderWorld& world, std::span<const uint32_t> surfaces,
                                             const std::array<float, 3>& origin, const Frustum& frustum);
struct WorldBox {
    std::array<float, 3> mins, maxs;
};
bool box_nearer_to_eye(const std::array<float, 3>& origin, const WorldBox& a, const WorldBox& b);

// Map-load helpers.
uint32_t liquid_kind_from_name(std::string_view name);
using zframe::float_tokens_next;
using zframe::fog_parse;
// Per surface, whether it is a solid face whose whole front lies in solid (between touching brushes).
std::vector<uint8_t> world_faces_against_solid(const RenderWorld& world);
// Surface records, pairs, batch keys, class ranges and first indices of the culling pass; a face against
// solid has no pair.
void batch_table_build(const RenderWorld& world, std::span<const WorldTextureKind> kinds,
                       WorldBatchTable& out);
// Vis-safe liquid bits and the liquid levels under liquids, the two CPU passes of the load after the build.
uint8_t world_liquid_vis_safe(const RenderWorld& world);
void world_liquid_levels(RenderWorld& world, uint32_t first_surface, uint32_t surface_count);

} // namespace zrender
