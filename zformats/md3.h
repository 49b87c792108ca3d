// MD3 vertex-animated models ("KXP3", version 15).
//
//   Md3Model            frames with bounds, surfaces in chain order
//   Md3Frame            mins, maxs, origin, radius, name
//   Md3Surface          name, flags, shaders, triangles, st, xyz_normals, num_verts
//   Md3XyzNormal        one packed vertex as stored: x, y, z in 1/64 units, zenith and azimuth codes
//   md3_read(bytes)     the model or a FormatError of format "md3"
//
// Tags are never read. MD5 models are baked into the same record.
#pragma once

#include "zformats/format_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zformats {

struct Md3Frame {
    zcore::Vec3 mins, maxs, origin;
    float radius = 0;
    std::string name;
};

// Eight bytes as the file holds them; users scale x, y, z by 1/64 and read the normal bytes as angles in
// steps of 2*pi/255.
struct Md3XyzNormal {
    int16_t x = 0, y = 0, z = 0;
    uint8_t zenith = 0, azimuth = 0;
    friend bool operator==(const Md3XyzNormal&, const Md3XyzNormal&) = default;
};

struct Md3Surface {
    std::string name;
    uint32_t flags = 0;
    std::vector<std::string> shaders;
    std::vector<std::array<int32_t, 3>> triangles; // every index below num_verts
    std::vector<std::array<float, 2>> st;          // num_verts entries
    std::vector<Md3XyzNormal> xyz_normals;         // frame count x num_verts, frame after frame
    uint32_t num_verts = 0;
};

struct Md3Model {
    std::string name;
    uint32_t flags = 0;
    std::vector<Md3Frame> frames;
    std::vector<Md3Surface> surfaces;
};

// What all surfaces together may claim of the file: a model's surfaces use separate parts of it, but
// surfaces pointing at one shared block could otherwise make a small file decode gigabytes. The limit is a
// generous multiple of the file's size, and never above 512 MiB.
inline constexpr uint64_t kMd3MaxDecodedBytes = 512ull << 20;
constexpr uint64_t md3_decode_limit(uint64_t file_size) {
    const uint64_t generous = 16 * file_size + (1u << 20);
    return generous < kMd3MaxDecodedBytes ? generous : kMd3MaxDecodedBytes;
}

FormatResult<Md3Model> md3_read(std::span<const uint8_t> bytes);

} // namespace zformats
