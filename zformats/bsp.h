// Map files: the fifteen standard lumps of all four variants, decoded into one common form, with the
// entity text, the embedded textures and the optional extension lumps.
//
//   BspVariant            Bsp29, Bsp2Short ("2PSB"), Bsp2 ("BSP2"), ConsoleEdition (" 46Z")
//   BspLump               lump indices of the directory (kBspLumpCount entries, kBspHeaderSize bytes)
//   BspPlane ... BspModel the decoded records; every index widened to 32 bits, bounds as floats
//   DecoupledLightmap, BrushListModel / BrushListBrush, FaceNormals   extension-lump records
//   BspFile               everything one map holds; owns all of its data
//   bsp_read(bytes)       the map or a FormatError of format "bsp"
//   console_lighting_decode   16-bit console samples to brightness and RGB bytes
//
// Child numbers: a node child c >= 0 is a node, c < 0 is leaf -1 - c; a clip node child < 0 is a contents
// value. References between lumps are not checked here: every user checks the indices it follows.
#pragma once

#include "zformats/format_reader.h"
#include "zformats/lightgrid.h"
#include "zformats/miptex.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zformats {

enum class BspVariant : uint8_t { Bsp29 = 0, Bsp2Short = 1, Bsp2 = 2, ConsoleEdition = 3 };

enum BspLump : int {
    kLumpEntities = 0,
    kLumpPlanes = 1,
    kLumpTextures = 2,
    kLumpVertexes = 3,
    kLumpVisibility = 4,
    kLumpNodes = 5,
    kLumpTexinfo = 6,
    kLumpFaces = 7,
    kLumpLighting = 8,
    kLumpClipnodes = 9,
    kLumpLeafs = 10,
    kLumpMarksurfaces = 11,
    kLumpEdges = 12,
    kLumpSurfedges = 13,
    kLumpModels = 14,
};
inline constexpr int kBspLumpCount = 15;
inline constexpr uint32_t kBspHeaderSize = 4 + 8 * kBspLumpCount;

struct BspPlane {
    zcore::Vec3 normal;
    float dist = 0;
    int32_t axis_type = 0; // 0, 1, 2: the normal is the x, y or z axis
};

struct BspNode {
    uint32_t plane = 0;
    std::array<int32_t, 2> children{}; // front, back; negative c is leaf -1 - c
    zcore::Vec3 mins, maxs;
    uint32_t first_face = 0;
    uint32_t num_faces = 0;
};

struct BspLeaf {
    int32_t contents = 0;
    int32_t vis_offset = -1;
    zcore::Vec3 mins, maxs;
    uint32_t first_mark_surface = 0;
    uint32_t num_mark_surfaces = 0;
    std::array<uint8_t, 4> ambient_levels{};
};

struct BspFace {
    uint32_t plane = 0;
    uint32_t side = 0;
    uint32_t first_edge = 0; // index into surf_edges
    uint32_t num_edges = 0;
    uint32_t texinfo = 0;
    std::array<uint8_t, 4> styles{};
    int32_t light_offset = -1;
};

struct BspClipnode {
    uint32_t plane = 0;
    std::array<int32_t, 2> children{}; // front, back; negative is a contents value
};

struct BspEdge {
    std::array<uint32_t, 2> vertices{};
};

struct BspTexinfo {
    std::array<float, 4> s_axis{}; // x, y, z, offset
    std::array<float, 4> t_axis{};
    uint32_t miptex = 0;
    uint32_t flags = 0;
};

struct BspModel {
    zcore::Vec3 mins, maxs, origin;
    std::array<int32_t, 4> head_nodes{}; // hull 0 node, hull 1 and 2 clip nodes, unused
    int32_t vis_leafs = 0;
    int32_t first_face = 0;
    int32_t num_faces = 0;
};

// "DECOUPLED_LM": a lightmap placement per face.
struct DecoupledLightmap {
    uint16_t lm_width = 0, lm_height = 0;
    int32_t offset = 0;
    std::array<std::array<float, 4>, 2> world_to_lm{}; // (x, y, z, 1) to s, then to t
};

// "BRUSHLIST": the convex brushes of one model, for exact box traces.
struct BrushListBrush {
    zcore::Vec3 mins, maxs;
    int16_t contents = 0;
    std::vector<std::array<float, 4>> planes; // normal x, y, z, distance
};

struct BrushListModel {
    int32_t model = 0;
    std::vector<BrushListBrush> brushes;
};

// "FACENORMALS": normal, tangent and bitangent indices per face corner.
struct FaceNormals {
    std::vector<zcore::Vec3> vectors;
    std::vector<std::array<uint32_t, 3>> corners; // all faces one after the other
    std::vector<uint32_t> face_first_corner;      // per face, its first entry in corners
};

struct BspFile {
    BspVariant variant = BspVariant::Bsp29;
    std::string entities; // UTF-8, up to the first zero byte of the lump

    std::vector<BspPlane> planes;
    std::vector<zcore::Vec3> vertexes;
    std::vector<BspNode> nodes;
    std::vector<BspTexinfo> texinfo;
    std::vector<BspFace> faces;
    std::vector<BspClipnode> clipnodes;
    std::vector<BspLeaf> leafs;
    std::vector<uint32_t> mark_surfaces; // face indices
    std::vector<BspEdge> edges;
    std::vector<int32_t> surf_edges; // signed edge references; the sign gives the walking direction
    std::vector<BspModel> models;

    std::vector<std::optional<MipTexture>> textures; // one per miptex slot
    std::vector<uint8_t> visibility;                 // coded rows as stored (see vis.h)
    std::vector<uint8_t> lighting;                   // one brightness byte per luxel

    std::optional<std::vector<uint8_t>> rgb_lighting;  // red, green, blue per luxel
    std::optional<std::vector<uint32_t>> hdr_lighting; // packed E5B9G9R9 per luxel
    std::optional<std::vector<uint8_t>> light_directions;
    std::optional<std::vector<DecoupledLightmap>> decoupled_lightmaps;
    std::optional<std::vector<uint8_t>> lightmap_shifts;
    std::optional<std::vector<uint32_t>> lightmap_offsets;
    std::optional<std::vector<std::array<uint8_t, 4>>> lightmap_styles;
    std::optional<LightGrid> light_grid;
    std::optional<std::vector<BrushListModel>> brush_list;
    std::optional<FaceNormals> face_normals;
};

FormatResult<BspFile> bsp_read(std::span<const uint8_t> bytes);

// Console-edition lighting: 2-byte samples to brightness bytes and red, green, blue bytes (an odd last
// byte is ignored).
void console_lighting_decode(std::span<const uint8_t> lump, std::vector<uint8_t>& brightness,
                             std::vector<uint8_t>& rgb);

} // namespace zformats
