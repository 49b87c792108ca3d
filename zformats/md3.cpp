/*
 * Turns the bytes of an MD3 model into an Md3Model, or stops with an error. md3_read checks the
 * header, reads the frames, then follows the surface chain, giving read_surface a fresh reader per
 * surface and stepping on by the end offset it returns. One running total of claimed bytes passes
 * along the chain and bounds the model as a whole. The header has to come first, because its frame
 * count decides how many vertices are read for each surface.
 */
#include "zformats/md3.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "md3";
constexpr int32_t kVersion = 15;

// The reads follow the stored order and add up to the 56 bytes md3_read passes as the frame size:
// three vectors of 12, a radius of 4 and a name of 16.
FormatResult<Md3Frame> read_frame(FormatReader& r) {
    Md3Frame f;
    ZCORE_TRY(f.mins, reader_vec3(r));
    ZCORE_TRY(f.maxs, reader_vec3(r));
    ZCORE_TRY(f.origin, reader_vec3(r));
    ZCORE_TRY(f.radius, reader_f32_le(r));
    ZCORE_TRY(f.name, reader_name16(r));
    return f;
}

// One surface, read through a reader whose position 0 is the surface start, so every offset, count
// check and error position is relative to it. Returns the surface and its end offset.
// Surfaces may point at the same bytes, so each one being bounded by the file does not bound the model:
// `decoded` counts the file bytes all surfaces so far have claimed, and the model is refused past a cap.
FormatResult<std::pair<Md3Surface, uint32_t>> read_surface(FormatReader& r, uint64_t file_size,
                                                           uint32_t model_frames, uint64_t& decoded) {
    Md3Surface s;
    ZCORE_TRY(auto ident, reader_take(r, 4));
    (void)ident;
    ZCORE_TRY(s.name, reader_name64(r));
    ZCORE_TRY(s.flags, reader_u32_le(r));
    ZCORE_TRY(uint32_t surface_frames, reader_count(r, "surface frame", 0));
    // A surface may hold more frames than the header says, and the extra ones are ignored: with 12
    // here and 10 in the header, ten are read. Fewer would leave frames without vertices.
    if (surface_frames < model_frames)
        return reader_error(r,
                            fmt::format("surface frame count {} < header {}", surface_frames, model_frames));
    ZCORE_TRY(uint32_t num_shaders, reader_count(r, "shader", 68));
    ZCORE_TRY(uint32_t num_verts, reader_count(r, "vertex", 8));
    ZCORE_TRY(uint32_t num_tris, reader_count(r, "triangle", 12));
    ZCORE_TRY(int32_t ofs_tris, reader_offset(r, "surface triangles"));
    ZCORE_TRY(int32_t ofs_shaders, reader_offset(r, "surface shaders"));
    ZCORE_TRY(int32_t ofs_st, reader_offset(r, "surface st"));
    ZCORE_TRY(int32_t ofs_xyz, reader_offset(r, "surface xyz"));
    ZCORE_TRY(int32_t ofs_end, reader_i32_le(r));
    if (ofs_end <= 0) return reader_error(r, fmt::format("invalid surface ofs_end {}", ofs_end));
    s.num_verts = num_verts;
    // Charged before the reserves below, so a refused model costs no large allocation. One shader,
    // 50 triangles and 100 vertices over 2 frames claim 68 + 600 + 800 + 1600 = 3068 bytes; a
    // 10,000-byte file may claim 1,208,576 in total.
    decoded += uint64_t{num_shaders} * 68 + uint64_t{num_tris} * 12 + uint64_t{num_verts} * 8 +
               uint64_t{model_frames} * num_verts * 8;
    if (decoded > md3_decode_limit(file_size)) return format_error(kFormat, "model too large");

    // Each block gets its own seek, so the blocks may lie in the surface in an order other than
    // the one they are read in here.
    ZCORE_TRY(bool at_shaders, reader_seek(r, static_cast<uint64_t>(ofs_shaders)));
    (void)at_shaders;
    s.shaders.reserve(num_shaders);
    for (uint32_t i = 0; i < num_shaders; ++i) {
        ZCORE_TRY(std::string name, reader_name64(r));
        // The index is not kept, but its four bytes must be consumed to reach the next 68-byte
        // shader record.
        ZCORE_TRY(uint32_t shader_index, reader_u32_le(r));
        (void)shader_index;
        s.shaders.push_back(std::move(name));
    }

    ZCORE_TRY(bool at_tris, reader_seek(r, static_cast<uint64_t>(ofs_tris)));
    (void)at_tris;
    s.triangles.reserve(num_tris);
    for (uint32_t i = 0; i < num_tris; ++i) {
        std::array<int32_t, 3> tri{};
        for (auto& index : tri) {
            ZCORE_TRY(index, reader_i32_le(r));
        }
        // An index equal to num_verts is already out of range, so a surface without vertices
        // cannot have triangles. Users of the model can index st with these values unchecked.
        for (int32_t index : tri)
            if (index < 0 || static_cast<uint32_t>(index) >= num_verts)
                return reader_error(r, "triangle vertex index out of range");
        s.triangles.push_back(tri);
    }

    ZCORE_TRY(bool at_st, reader_seek(r, static_cast<uint64_t>(ofs_st)));
    (void)at_st;
    s.st.reserve(num_verts);
    for (uint32_t i = 0; i < num_verts; ++i) {
        ZCORE_TRY(float u, reader_f32_le(r));
        ZCORE_TRY(float v, reader_f32_le(r));
        s.st.push_back({u, v});
    }

    // Both factors are below 2^31, so the product always fits; the check guards the record's own limit.
    const uint64_t total = static_cast<uint64_t>(model_frames) * num_verts;
    if (model_frames != 0 && total / model_frames != num_verts)
        return reader_error(r, "vertex count overflow");
    // The clamp keeps the narrowing to int32_t from wrapping; a total of 2^32 cast directly would
    // turn into 0 and look like an empty list.
    const auto capped = static_cast<int32_t>(std::min<uint64_t>(total, 2147483647u));
    ZCORE_TRY(uint32_t checked_total, reader_check_count(r, capped, "surface verts", 8));
    (void)checked_total;

    ZCORE_TRY(bool at_xyz, reader_seek(r, static_cast<uint64_t>(ofs_xyz)));
    (void)at_xyz;
    // Vertex v of frame f lands at f * num_verts + v: with 100 vertices, vertex 5 of frame 2 is
    // entry 205.
    s.xyz_normals.reserve(total);
    for (uint64_t i = 0; i < total; ++i) {
        Md3XyzNormal v;
        ZCORE_TRY(v.x, reader_i16_le(r));
        ZCORE_TRY(v.y, reader_i16_le(r));
        ZCORE_TRY(v.z, reader_i16_le(r));
        ZCORE_TRY(v.zenith, reader_u8(r));
        ZCORE_TRY(v.azimuth, reader_u8(r));
        s.xyz_normals.push_back(v);
    }
    return std::pair{std::move(s), static_cast<uint32_t>(ofs_end)};
}

} // namespace

FormatResult<Md3Model> md3_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, kFormat);
    Md3Model model;

    ZCORE_TRY(auto magic, reader_take(r, 4));
    if (std::memcmp(magic.data(), "KXP3", 4) != 0) return reader_error(r, "bad magic");
    ZCORE_TRY(int32_t version, reader_i32_le(r));
    if (version != kVersion) return reader_error(r, fmt::format("unsupported version {}", version));

    ZCORE_TRY(model.name, reader_name64(r));
    ZCORE_TRY(model.flags, reader_u32_le(r));
    ZCORE_TRY(uint32_t num_frames, reader_count(r, "frame", 56));
    ZCORE_TRY(uint32_t num_tags, reader_u32_le(r));
    ZCORE_TRY(uint32_t num_surfaces, reader_count(r, "surface", 108));
    ZCORE_TRY(uint32_t num_skins, reader_u32_le(r));
    (void)num_tags;
    (void)num_skins;
    // Refusing zero frames here also means read_surface always gets a frame count of at least one.
    if (num_frames == 0) return reader_error(r, "model has no frames");
    if (num_surfaces == 0) return reader_error(r, "model has no surfaces");

    ZCORE_TRY(int32_t ofs_frames, reader_offset(r, "frames"));
    ZCORE_TRY(uint32_t ofs_tags, reader_u32_le(r));
    ZCORE_TRY(int32_t ofs_surfaces, reader_offset(r, "surfaces"));
    ZCORE_TRY(uint32_t ofs_end, reader_u32_le(r));
    (void)ofs_tags;
    (void)ofs_end;

    ZCORE_TRY(bool at_frames, reader_seek(r, static_cast<uint64_t>(ofs_frames)));
    (void)at_frames;
    model.frames.reserve(num_frames);
    for (uint32_t i = 0; i < num_frames; ++i) {
        ZCORE_TRY(Md3Frame frame, read_frame(r));
        model.frames.push_back(std::move(frame));
    }

    // Kept in 64 bits because 31-bit end offsets are added to it once per surface, which could
    // pass the range of 32 bits.
    uint64_t start = static_cast<uint64_t>(ofs_surfaces);
    uint64_t decoded = 0;
    model.surfaces.reserve(num_surfaces);
    for (uint32_t i = 0; i < num_surfaces; ++i) {
        // Must precede subspan, whose offset may not exceed the size of the span.
        if (start > bytes.size())
            return reader_error(r, fmt::format("surface offset {} out of bounds", start));
        FormatReader sr(bytes.subspan(static_cast<size_t>(start)), kFormat);
        ZCORE_TRY(auto surface, read_surface(sr, bytes.size(), num_frames, decoded));
        model.surfaces.push_back(std::move(surface.first));
        // The end offset is relative to the surface, so a surface at 164 that ends at 500 puts the
        // next one at 664. It was checked to be positive, so the chain moves forward at each step.
        start += surface.second;
    }
    return model;
}

} // namespace zformats
