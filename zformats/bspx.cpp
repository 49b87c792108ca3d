/*
 * Finds the optional extension lumps stored behind a map's standard lumps and decodes them into
 * the records BspFile holds. bspx_find_lump returns a view into the file's bytes, and the readers
 * copy out of such a view, so their results do not depend on the file staying in memory. Lengths
 * are checked against counts given by the caller or declared in the lump before arrays are sized
 * from them. A lump that fails a check is absent as a whole.
 */
#include "zformats/bspx.h"

#include "zformats/lit.h"

#include "zcore/ascii.h"

#include <cmath>
#include <cstring>

namespace zformats {

namespace {

// Reads go through ZCORE_TRY_ELSE into an optional: a failed read makes the whole lump absent.

bool finite(zcore::Vec3 v) {
    // A single NaN or infinite coordinate makes the callers reject the whole lump.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::optional<std::array<float, 4>> read_plane(FormatReader& r) {
    std::array<float, 4> p{};
    for (auto& v : p) {
        ZCORE_TRY_ELSE(v, reader_f32_le(r), std::nullopt);
        if (!std::isfinite(v)) return std::nullopt;
    }
    return p;
}

} // namespace

// Nothing in the standard header points to the extension directory. It is looked for at the first
// multiple of four at or after the furthest lump end: if that end is 1001, "BSPX" must stand at
// 1004, followed by a count and 32-byte entries. Names match without regard to ASCII case, and the
// first match with a valid range wins.
std::optional<std::span<const uint8_t>> bspx_find_lump(std::span<const uint8_t> file, std::string_view name) {
    const uint64_t size = file.size();
    if (size < kBspHeaderSize) return std::nullopt;
    uint64_t end = 0;
    for (int i = 0; i < kBspLumpCount; ++i) {
        const uint8_t* e = file.data() + 4 + 8 * i;
        end = std::max(end, static_cast<uint64_t>(load_u32_le(e)) + load_u32_le(e + 4));
    }
    end = (end + 3) & ~uint64_t{3};
    if (end + 8 > size || std::memcmp(file.data() + end, "BSPX", 4) != 0) return std::nullopt;
    const uint32_t count = std::min(load_u32_le(file.data() + end + 4), kBspxMaxEntries);

    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = end + 8 + 32ull * i;
        if (at + 24 > size) continue;
        const uint8_t* entry = file.data() + at;
        // A name may fill all 24 bytes, so a closing zero byte cannot be relied on.
        size_t len = 0;
        while (len < 24 && entry[len] != 0) ++len;
        if (len != name.size()) continue;
        if (!zcore::ascii_iequals(std::string_view(reinterpret_cast<const char*>(entry), len), name))
            continue;
        if (at + 32 > size) continue;
        const uint64_t offset = load_u32_le(entry + 24), length = load_u32_le(entry + 28);
        // A range outside the file skips only this entry, so a later one of the same name can
        // still be found.
        if (offset + length > size) continue;
        return file.subspan(offset, length);
    }
    return std::nullopt;
}

// A luxel count of zero means unknown and turns off the comparison. Otherwise 100 luxels need
// exactly 400 bytes.
std::optional<std::vector<uint32_t>> bspx_e5bgr9_read(uint64_t luxels, std::span<const uint8_t> lump) {
    if (lump.empty() || lump.size() % 4 != 0) return std::nullopt;
    if (luxels != 0 && lump.size() / 4 != luxels) return std::nullopt;
    return bytes_to_u32_vec(lump);
}

std::optional<std::vector<uint8_t>> bspx_lightingdir_read(uint64_t luxels, std::span<const uint8_t> lump) {
    if (lump.empty() || lump.size() % 3 != 0) return std::nullopt;
    if (luxels != 0 && lump.size() / 3 != luxels) return std::nullopt;
    return std::vector<uint8_t>(lump.begin(), lump.end());
}

std::optional<std::vector<uint8_t>> bspx_lmshift_read(uint64_t faces, std::span<const uint8_t> lump) {
    if (lump.size() != faces) return std::nullopt;
    return std::vector<uint8_t>(lump.begin(), lump.end());
}

std::optional<std::vector<std::array<uint8_t, 4>>> bspx_lmstyle_read(uint64_t faces,
                                                                     std::span<const uint8_t> lump) {
    // Both tests are needed: for 3 faces, 14 bytes pass the division but fail the remainder.
    // Dividing the size also avoids a product that could overflow.
    if (lump.size() / 4 != faces || lump.size() % 4 != 0) return std::nullopt;
    std::vector<std::array<uint8_t, 4>> out(faces);
    for (size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].data(), lump.data() + 4 * i, 4);
    return out;
}

std::optional<std::vector<uint32_t>> bspx_lmoffset_read(uint64_t faces, std::span<const uint8_t> lump) {
    if (lump.size() / 4 != faces || lump.size() % 4 != 0) return std::nullopt;
    return bytes_to_u32_vec(lump);
}

std::optional<std::vector<DecoupledLightmap>> bspx_decoupled_lm_read(uint64_t faces,
                                                                     std::span<const uint8_t> lump) {
    if (lump.size() / 40 != faces || lump.size() % 40 != 0) return std::nullopt;
    std::vector<DecoupledLightmap> out(faces);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = lump.data() + 40 * i;
        DecoupledLightmap& d = out[i];
        d.lm_width = load_u16_le(p);
        d.lm_height = load_u16_le(p + 2);
        d.offset = load_i32_le(p + 4);
        // The two rows of four floats start at bytes 8 and 24, which completes the 40-byte record.
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < 4; ++c) d.world_to_lm[row][c] = load_f32_le(p + 8 + 16 * row + 4 * c);
    }
    return out;
}

// Reads one block per model until the lump is used up. An empty lump gives a list that is present
// but empty.
std::optional<std::vector<BrushListModel>> bspx_brushlist_read(std::span<const uint8_t> lump,
                                                               uint32_t max_models) {
    std::vector<BrushListModel> out;
    FormatReader r(lump, "bsp");
    while (r.position < r.size()) {
        ZCORE_TRY_ELSE(const uint32_t version, reader_u32_le(r), std::nullopt);
        if (version != 1) return std::nullopt;
        ZCORE_TRY_ELSE(const int32_t model, reader_i32_le(r), std::nullopt);
        ZCORE_TRY_ELSE(const int32_t brush_count, reader_i32_le(r), std::nullopt);
        ZCORE_TRY_ELSE(const int32_t plane_count, reader_i32_le(r), std::nullopt);
        if (model < 0 || brush_count < 0 || plane_count < 0) return std::nullopt;
        // A brush takes 28 bytes (two vectors, contents, plane count) and a plane 16, so one brush
        // with six planes needs 124. Testing this before the reserve below keeps a false count
        // from claiming memory the lump cannot fill.
        if (static_cast<uint64_t>(plane_count) * 16 + static_cast<uint64_t>(brush_count) * 28 > r.remaining())
            return std::nullopt;

        BrushListModel block;
        block.model = model;
        block.brushes.reserve(static_cast<uint32_t>(brush_count));
        uint64_t planes_seen = 0;
        for (int32_t b = 0; b < brush_count; ++b) {
            BrushListBrush brush;
            ZCORE_TRY_ELSE(brush.mins, reader_vec3(r), std::nullopt);
            ZCORE_TRY_ELSE(brush.maxs, reader_vec3(r), std::nullopt);
            if (!finite(brush.mins) || !finite(brush.maxs)) return std::nullopt;
            ZCORE_TRY_ELSE(brush.contents, reader_i16_le(r), std::nullopt);
            ZCORE_TRY_ELSE(const uint16_t n, reader_u16_le(r), std::nullopt);
            if (static_cast<uint64_t>(n) * 16 > r.remaining()) return std::nullopt;
            planes_seen += n;
            brush.planes.reserve(n);
            for (uint16_t p = 0; p < n; ++p) {
                ZCORE_TRY_ELSE(auto plane, read_plane(r), std::nullopt);
                brush.planes.push_back(plane);
            }
            block.brushes.push_back(std::move(brush));
        }
        // The planes counted brush by brush must add up to the block's own total. A block whose
        // model is out of range is still read to its end, because that is how the reader reaches
        // the next block.
        if (planes_seen != static_cast<uint64_t>(plane_count)) return std::nullopt;
        // A model number past the map's models would make the collision world size its tree table by it.
        if (static_cast<uint32_t>(model) < std::max<uint32_t>(max_models, 1)) out.push_back(std::move(block));
    }
    return out;
}

std::optional<FaceNormals> bspx_facenormals_read(std::span<const uint8_t> lump,
                                                 std::span<const BspFace> faces) {
    FormatReader r(lump, "bsp");
    ZCORE_TRY_ELSE(const uint32_t vector_count, reader_u32_le(r), std::nullopt);

    FaceNormals out;
    uint64_t corners = 0;
    out.face_first_corner.reserve(faces.size());
    for (const BspFace& f : faces) {
        // Tested before the cast, so that each first corner fits its 32-bit slot.
        if (corners > UINT32_MAX) return std::nullopt;
        out.face_first_corner.push_back(static_cast<uint32_t>(corners));
        corners += f.num_edges;
    }
    // The length must match exactly: 8 vectors and 24 corners need 4 + 96 + 288 = 388 bytes. This
    // comes before the resizes, so both arrays are bounded by the real size of the lump.
    if (lump.size() != 4 + 12ull * vector_count + 12ull * corners) return std::nullopt;

    out.vectors.resize(vector_count);
    for (auto& v : out.vectors) {
        ZCORE_TRY_ELSE(v, reader_vec3(r), std::nullopt);
        if (!finite(v)) return std::nullopt;
    }
    out.corners.resize(corners);
    for (auto& c : out.corners)
        for (auto& index : c) {
            ZCORE_TRY_ELSE(index, reader_u32_le(r), std::nullopt);
            // With this test, every index in a returned result is below the size of vectors.
            if (index >= vector_count) return std::nullopt;
        }
    return out;
}

} // namespace zformats
