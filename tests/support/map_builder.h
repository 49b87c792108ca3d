// A small map compiler for tests: convex brushes in, a map file out.
//
//   kMapEmpty ... kMapSky       contents values a brush can have
//   MapPlane, MapBrush          a convex brush: the points with normal . p <= dist for every plane
//   map_box(mins, maxs, ...)    an axis-aligned brush; map_brush_bounds(brush) its bounding box
//   kMapHulls                   the point, player and large-monster boxes of hulls 0, 1 and 2
//   CompiledMap                 the compiled arrays before they are written (for inspecting a build)
//   MapBuilder                  brushes, submodels, entities, variant, lighting, BSPX lumps -> bytes
//   Ready-made maps             box room, steps, ramps, water, lift, two rooms (geometry below)
//
// What the compiler makes:
//   - hull 0: a BSP tree split on brush planes; every solid region is leaf 0, every other region a leaf
//     of its own with its contents (the strongest brush wins: solid, sky, lava, slime, water, empty);
//   - hulls 1 and 2: clip trees of the solid and sky brushes expanded by the hull box, with axial bevel
//     planes, so a point test at a box's origin answers whether the box fits;
//   - the world model (model 0) is sealed: everything outside the bounds of its brushes is solid in
//     every hull; submodels are open (empty around their brushes);
//   - faces from the brush sides, with edges, surfedges, texinfo and one 16x16 texture per name; leaf
//     mark surfaces; visibility rows (run-length coded) from line of sight between leaf centres (samples
//     every 4 units; MapVis::segments walks the segment itself through the tree, exactly and both ways at
//     once, which keeps maps of thousands of leaves within seconds; MapVis::none writes no rows).
// Child numbers follow the map format: node child >= 0 a node, < 0 leaf -1 - c; clip child < 0 contents.
#pragma once

#include "zcore/mathlib.h"
#include "zformats/contents.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zsupport {

inline constexpr int32_t kMapEmpty = zformats::kContentsEmpty;
inline constexpr int32_t kMapSolid = zformats::kContentsSolid;
inline constexpr int32_t kMapWater = zformats::kContentsWater;
inline constexpr int32_t kMapSlime = zformats::kContentsSlime;
inline constexpr int32_t kMapLava = zformats::kContentsLava;
inline constexpr int32_t kMapSky = zformats::kContentsSky;

enum class MapVariant : uint8_t { Bsp29, Bsp2Short, Bsp2, ConsoleEdition };
enum class MapVis : uint8_t { samples, segments, none };

struct MapPlane {
    zcore::Vec3 normal; // unit length, pointing out of the brush
    float dist = 0;
};

struct MapBrush {
    std::vector<MapPlane> planes;
    int32_t contents = kMapSolid;
    std::string texture; // empty: "wall", "*water", "*slime", "*lava" or "sky1" by contents
    // Texture offsets in texels along s and t: faces of one texture and axis with other offsets get
    // texinfo records of their own, as aligned textures on real maps do.
    std::array<float, 2> tex_shift{0, 0};
};

MapBrush map_box(zcore::Vec3 mins, zcore::Vec3 maxs, int32_t contents = kMapSolid, std::string texture = {});

struct MapHullBox {
    zcore::Vec3 mins, maxs;
};
inline constexpr std::array<MapHullBox, 3> kMapHulls{{
    {{0, 0, 0}, {0, 0, 0}},
    {{-16, -16, -24}, {16, 16, 32}},
    {{-32, -32, -24}, {32, 32, 64}},
}};

using MapEntityKeys = std::vector<std::pair<std::string, std::string>>;

struct CompiledMap {
    struct Plane {
        zcore::Vec3 normal;
        float dist = 0;
        int32_t type = 0; // 0, 1, 2 axial; 3, 4, 5 general with x, y or z the largest component
    };
    struct Node {
        uint32_t plane = 0;
        std::array<int32_t, 2> children{};
        zcore::Vec3 mins, maxs;
        uint32_t first_face = 0, num_faces = 0;
    };
    struct Leaf {
        int32_t contents = kMapSolid;
        int32_t vis_offset = -1;
        zcore::Vec3 mins, maxs;
        uint32_t first_mark_surface = 0, num_mark_surfaces = 0;
    };
    struct Clipnode {
        uint32_t plane = 0;
        std::array<int32_t, 2> children{};
    };
    struct Face {
        uint32_t plane = 0, side = 0, first_edge = 0, num_edges = 0, texinfo = 0;
        std::array<uint8_t, 4> styles{0, 255, 255, 255};
        int32_t light_offset = -1;
    };
    struct Texinfo {
        std::array<float, 4> s_axis{}, t_axis{};
        uint32_t miptex = 0, flags = 0;
    };
    struct Model {
        zcore::Vec3 mins, maxs, origin;
        std::array<int32_t, 4> head_nodes{};
        int32_t vis_leafs = 0, first_face = 0, num_faces = 0;
    };
    struct Texture {
        std::string name;
        uint32_t width = 16, height = 16;
        std::array<std::vector<uint8_t>, 4> mips;
        bool missing = false; // written as a missing entry of the texture table
    };

    std::vector<Plane> planes;
    std::vector<zcore::Vec3> vertexes;
    std::vector<Node> nodes;
    std::vector<Texinfo> texinfo;
    std::vector<Face> faces;
    std::vector<Clipnode> clipnodes;
    std::vector<Leaf> leafs;
    std::vector<uint32_t> mark_surfaces;
    std::vector<std::array<uint32_t, 2>> edges;
    std::vector<int32_t> surf_edges;
    std::vector<Model> models;
    std::vector<Texture> textures;
    std::vector<uint8_t> visibility;
};

class MapBuilder {
public:
    MapBuilder& variant(MapVariant v);
    // Brushes of the world model.
    MapBuilder& add_brush(MapBrush brush);
    MapBuilder& add_box(zcore::Vec3 mins, zcore::Vec3 maxs, int32_t contents = kMapSolid,
                        std::string texture = {});
    // Six solid walls of the given thickness around an empty inner box.
    MapBuilder& add_room(zcore::Vec3 inner_mins, zcore::Vec3 inner_maxs, float thickness = 16);
    // A brush model; its entity gets the key "model" "*n". Returns n, the model index (1, 2, ...).
    int add_submodel(std::vector<MapBrush> brushes, MapEntityKeys keys = {{"classname", "func_wall"}});
    // An entity after worldspawn and the submodel entities.
    MapBuilder& add_entity(MapEntityKeys keys);
    // A key of the world entity (worldspawn), after those it has.
    MapBuilder& world_key(std::string key, std::string value);
    // Replaces the generated entity text.
    MapBuilder& entities(std::string text);
    // The lighting lump as stored (console maps: two bytes per sample).
    MapBuilder& lighting(std::vector<uint8_t> bytes);
    // Every lightmapped face gets light of its own in place of the lighting lump: one style, samples
    // sized to the face (map_face_luxels), values from map_face_sample.
    MapBuilder& lit_faces(bool on = true);
    // How the visibility rows are made (see above); samples by default.
    MapBuilder& vis(MapVis how);
    // Adds a "BRUSHLIST" lump holding every model's brushes.
    MapBuilder& brush_list(bool on = true);
    // Stores this box for a model in place of its brushes' bounds (model 0 is the world).
    MapBuilder& model_box(int model, zcore::Vec3 mins, zcore::Vec3 maxs);
    // Appends a named lump to the BSPX directory (written in the order added).
    MapBuilder& add_bspx_lump(std::string name, std::vector<uint8_t> data);
    // The texture of that name is written as missing (its table entry -1), as damaged maps have it.
    MapBuilder& missing_texture(std::string name);
    // The texture of that name gets this size and level 0 (w x h palette indices; the smaller levels take
    // every second texel), e.g. a fence "{name}" with transparent index 255.
    MapBuilder& texture_pixels(std::string name, uint32_t width, uint32_t height,
                               std::vector<uint8_t> level0);

    CompiledMap compile() const;
    std::vector<uint8_t> build() const;
    // The brushes of each model so far (model 0 is the world).
    const std::vector<std::vector<MapBrush>>& models() const { return models_; }

private:
    MapVariant variant_ = MapVariant::Bsp29;
    std::vector<std::vector<MapBrush>> models_{1};
    std::vector<MapEntityKeys> model_keys_{{{"classname", "worldspawn"}}};
    std::vector<MapEntityKeys> extra_entities_;
    std::string entities_;
    bool custom_entities_ = false;
    std::vector<uint8_t> lighting_;
    bool lit_faces_ = false;
    MapVis vis_ = MapVis::samples;
    bool brush_list_ = false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bspx_;
    std::vector<std::pair<int, MapHullBox>> model_boxes_;
    std::vector<std::string> missing_textures_;
    std::vector<CompiledMap::Texture> texture_pixels_;
};

// The lightmap size of a face with these corners and texture axes, as the renderer derives it: the
// texture-space extents in 16-unit luxels, plus one; {0, 0} for a face without corners.
std::pair<size_t, size_t> map_face_luxels(const std::vector<zcore::Vec3>& corners,
                                          const std::array<float, 4>& s_axis,
                                          const std::array<float, 4>& t_axis);
// The light sample i of face f on a lit map (96 to 223).
inline uint8_t map_face_sample(size_t face, size_t i) {
    return static_cast<uint8_t>(96 + (face * 37 + i * 11) % 128);
}

// The corners' bounding box of a brush (both empty-inverted when the planes enclose nothing).
MapHullBox map_brush_bounds(const MapBrush& brush);

// Compiles the brushes of each model (model 0 is the world).
CompiledMap map_compile(const std::vector<std::vector<MapBrush>>& models, MapVis vis = MapVis::samples);
// Writes a compiled map in a variant, with BSPX lumps appended behind the standard lumps.
std::vector<uint8_t> map_write(const CompiledMap& map, MapVariant variant, const std::string& entities,
                               const std::vector<uint8_t>& lighting,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& bspx);

// Ready-made maps. All share the box room: inner space x, y in [-256, 256], z in [0, 256], walls 16 thick
// (the floor's top face is z = 0), an "info_player_start" at (0, 0, 24). Each returns its builder so a
// test can change the variant or add more.
MapBuilder box_room_map();
// Two blocks on the floor, x in [64, 128]: an 18-unit step for y in [-256, -32] and a 19-unit step for y
// in [32, 256].
MapBuilder steps_map();
// Two wedges rising towards +x from x = -192 to x = -64, their top planes with normal z 0.70 (y in
// [-256, -32]) and 0.71 (y in [32, 256]); the slope's foot is the line x = -192 on the floor.
MapBuilder ramps_map();
// Water filling x in [-256, 0], all y, z in [0, 96].
MapBuilder water_map();
// Submodel 1, a "func_plat" platform x, y in [64, 128], z in [0, 32] (its own hulls; open around it).
MapBuilder lift_map();
// Submodel 1, a "func_wall" one unit thin: x in [-240, -239], y in [-64, 64], z in [0, 128]. Its stored
// box is its bounds shrunk by one unit on every side, as common map compilers store it, so the thin axis
// is inverted: x from -239 to -240, y from -63 to 63, z from 1 to 127.
MapBuilder thin_wall_map();
// Room A inner x in [-512, -128], room B inner x in [128, 512], both y in [-192, 192], z in [0, 192],
// joined by a corridor x in [-128, 128], y in [-64, 64], z in [0, 96]; walls 16 thick. The start is in
// room A at (-320, 0, 24).
MapBuilder two_rooms_map();
// The box room with named surfaces for the effects: the floor "city4_6" for x < 0 and "plank_floor" for
// x >= 0, a sky ceiling ("sky1", sky contents), a pool of "*04water1" water x, y in [-256, -128], z in
// [0, 40], and submodel 1, a "func_door" of "door02_1": x in [100, 116], y in [-32, 32], z in [0, 96].
MapBuilder effects_room_map();

} // namespace zsupport
