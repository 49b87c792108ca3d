// IZM skeletal models: the header of section counts and offsets, names, meshes, vertex attribute arrays,
// triangles, joints with their base pose, animated poses, animations, frame channel data and bounds.
//
//   IzmModel                 every list the loaders use; the five attribute lists hold num_vertexes entries
//   IzmMesh, IzmJoint, IzmPose, IzmAnim, IzmBounds
//   IzmVertexArrayType, IzmComponentFormat
//   izm_read(bytes)          the model or a FormatError of format "izm"
//   izm_section, izm_text_at, izm_decode_float / _blend_index / _blend_weight   the reader's steps
#pragma once

#include "zformats/format_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zformats {

enum class IzmVertexArrayType : uint32_t {
    Position = 0,
    Texcoord = 1,
    Normal = 2,
    BlendIndexes = 4,
    BlendWeights = 5,
};

enum class IzmComponentFormat : uint32_t {
    Byte = 0,
    UByte = 1,
    Short = 2,
    UShort = 3,
    Int = 4,
    UInt = 5,
    Half = 6,
    Float = 7,
    Double = 8,
};

// Bytes per component; 0 for a format the reader does not know.
uint32_t izm_component_width(IzmComponentFormat format);

struct IzmMesh {
    std::string name;
    std::string material;
    uint32_t first_vertex = 0;
    uint32_t num_vertexes = 0;
    uint32_t first_triangle = 0;
    uint32_t num_triangles = 0;
};

struct IzmJoint {
    std::string name;
    int32_t parent = -1;
    zcore::Vec3 translate;
    std::array<float, 4> rotate{}; // x, y, z, w as stored, not normalised
    zcore::Vec3 scale;
};

// Channels: translate x, y, z; rotate x, y, z, w; scale x, y, z. Bit c of channel_mask animates channel c.
struct IzmPose {
    std::array<float, 10> channel_offset{};
    std::array<float, 10> channel_scale{};
    int32_t parent = -1;
    uint32_t channel_mask = 0;
};

struct IzmAnim {
    std::string name;
    uint32_t first_frame = 0;
    uint32_t num_frames = 0;
    float framerate = 0;
    uint32_t flags = 0;
};

struct IzmBounds {
    zcore::Vec3 bbmin, bbmax;
    float xyradius = 0;
    float radius = 0;
};

struct IzmModel {
    std::vector<IzmMesh> meshes;
    std::vector<zcore::Vec3> positions;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<zcore::Vec3> normals;
    std::vector<std::array<uint8_t, 4>> blend_indexes;
    std::vector<std::array<uint8_t, 4>> blend_weights; // 255 = 1.0
    std::vector<std::array<uint32_t, 3>> triangles;    // every index below the vertex count
    std::vector<IzmJoint> joints;
    std::vector<IzmPose> poses;
    std::vector<IzmAnim> anims;
    std::vector<uint16_t> frames;  // num_frames x num_framechannels values, frame after frame
    std::vector<IzmBounds> bounds; // num_frames entries, or empty
    uint32_t flags = 0;
    uint32_t num_frames = 0;
    uint32_t num_framechannels = 0;
};

// Header limits; a damaged header is refused with "excessive element count" before anything is reserved.
inline constexpr uint32_t kIzmMaxVertexes = 1000000;
inline constexpr uint32_t kIzmMaxTriangles = 2000000;
inline constexpr uint32_t kIzmMaxJoints = 4096;
inline constexpr uint32_t kIzmMaxPoses = 4096;
// Baking reserves frames x joints matrices whether or not the file carries channel data for them.
inline constexpr uint32_t kIzmMaxFrames = 65536;
// The baked poses (one 48-byte matrix per joint per frame) may not pass this; larger files are refused
// with "model too large" before anything is read past the header.
inline constexpr uint64_t kIzmMaxBakedBytes = 512ull << 20;

FormatResult<IzmModel> izm_read(std::span<const uint8_t> bytes);

// byte_length bytes at offset, or the plain error "{name} ({offset}+{length}) out of bounds". A length of
// 0 is an empty view wherever it points.
FormatResult<std::span<const uint8_t>> izm_section(std::span<const uint8_t> bytes, uint32_t offset,
                                                   uint64_t byte_length, std::string_view name);

// The zero-terminated name at offset inside the text block; empty when the offset lies past it.
std::string izm_text_at(std::span<const uint8_t> text, uint32_t offset);

FormatResult<float> izm_decode_float(FormatReader& r, IzmComponentFormat format);
FormatResult<uint8_t> izm_decode_blend_index(FormatReader& r, IzmComponentFormat format);
FormatResult<uint8_t> izm_decode_blend_weight(FormatReader& r, IzmComponentFormat format);

} // namespace zformats
