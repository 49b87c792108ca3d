// MDL vertex-animated models ("KXPO", version 6), kept exactly as stored.
//
//   AliasModel          header values, skins, texture coordinates, triangles, frame entries
//   AliasSkin           intervals (empty for a single skin) and palette-index images
//   AliasTexCoord       on_seam, s, t
//   AliasTriangle       faces_front and three vertex indices, each below num_verts
//   AliasFrameGroup     intervals (empty for a single frame), poses, group corners
//   AliasFrame          corners, name, num_verts packed vertices
//   AliasVertex         x, y, z bytes and a normal index (also the form of every box corner)
//   mdl_read(bytes)     the model or a FormatError of format "mdl"
//   mdl_vertex_normals()  the 162 unit directions a vertex's normal index selects
//
// Unpacking (scale and translate) and rendering are the caller's business.
#pragma once

#include "zcore/mathlib.h"
#include "zformats/format_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zformats {

struct AliasVertex {
    uint8_t x = 0, y = 0, z = 0, normal_index = 0;
    friend bool operator==(const AliasVertex&, const AliasVertex&) = default;
};

struct AliasSkin {
    std::vector<float> intervals;
    std::vector<std::vector<uint8_t>> images; // skin_width x skin_height indices each, row by row
};

struct AliasTexCoord {
    int32_t on_seam = 0, s = 0, t = 0;
    friend bool operator==(const AliasTexCoord&, const AliasTexCoord&) = default;
};

struct AliasTriangle {
    int32_t faces_front = 0;
    std::array<int32_t, 3> vertices{};
    friend bool operator==(const AliasTriangle&, const AliasTriangle&) = default;
};

struct AliasFrame {
    AliasVertex bbox_min, bbox_max;
    std::string name;
    std::vector<AliasVertex> verts; // num_verts entries
};

struct AliasFrameGroup {
    std::vector<float> intervals;
    std::vector<AliasFrame> frames;
    AliasVertex bbox_min, bbox_max;
};

struct AliasModel {
    zcore::Vec3 scale, translate;
    float bounding_radius = 0;
    zcore::Vec3 eye_position;
    uint32_t skin_width = 0, skin_height = 0;
    uint32_t num_verts = 0;
    uint32_t sync_type = 0, flags = 0;
    float size = 0;
    std::vector<AliasSkin> skins;
    std::vector<AliasTexCoord> tex_coords;
    std::vector<AliasTriangle> triangles;
    std::vector<AliasFrameGroup> frames;
};

FormatResult<AliasModel> mdl_read(std::span<const uint8_t> bytes);

inline constexpr size_t kMdlVertexNormalCount = 162;

// The format's vertex normals: the points of an icosahedron whose faces are cut into sixteen, pushed out to
// the unit sphere. Entry 0 is (-0.525731, 0, 0.850651) and entry 161 (-0.688191, -0.587785, -0.425325), as
// in the format; the entries between them run from the top down and are not yet in the order that model
// files index them by, so a lighting user must not rely on it until the table gets that order.
std::span<const zcore::Vec3, kMdlVertexNormalCount> mdl_vertex_normals();

} // namespace zformats
