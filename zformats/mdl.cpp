/*
 * Decodes a binary MDL model in one forward pass into an AliasModel, keeping the values as stored.
 * mdl_read checks the magic and version, reads the header, then takes skins, texture coordinates,
 * triangles and frame entries in that order. The helpers all advance the same reader, so a call
 * left out or moved would misread everything behind it. The first failure ends the read and is
 * returned instead of a partial model. The table of vertex normals stands apart from the reading
 * and is handed out by mdl_vertex_normals.
 */
#include "zformats/mdl.h"

#include <fmt/format.h>

#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "mdl";
constexpr int32_t kVersion = 6;
// Limits an image to 16384 x 16384, or 268435456 bytes at one byte per pixel.
constexpr uint32_t kMaxSkinSide = 16384;

// Takes the four bytes as one little-endian word and splits it from the low end: the word
// 0x04030201 gives x 1, y 2, z 3 and normal index 4. Box corners use the same form.
FormatResult<AliasVertex> read_vertex(FormatReader& r) {
    ZCORE_TRY(uint32_t w, reader_u32_le(r));
    return AliasVertex{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                       static_cast<uint8_t>(w >> 24)};
}

// `count` 32-bit words as one view. When they do not all fit, the error names the first word that runs
// out, as reading them one by one would.
FormatResult<std::span<const uint8_t>> take_words(FormatReader& r, uint64_t count) {
    // Dividing the remaining bytes, instead of multiplying count, keeps the comparison free of
    // overflow for any count.
    const uint64_t whole_words = r.remaining() / 4;
    if (count <= whole_words) return reader_take(r, count * 4);
    // Works on a copy, so only the error sees the moved position. With 10 bytes left and 5 words
    // wanted, two words fit and the error is placed 8 bytes further on, where the third would
    // start.
    FormatReader at = r;
    at.position += whole_words * 4;
    return reader_error(at, "unexpected end of data reading 4 bytes");
}

// The words are taken before the list is allocated, so a count that the data cannot back fails
// without claiming memory.
FormatResult<std::vector<float>> read_intervals(FormatReader& r, uint32_t count) {
    ZCORE_TRY(auto words, take_words(r, count));
    std::vector<float> out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = load_f32_le(words.data() + 4 * i);
    return out;
}

// Copies the pixels, so the model does not depend on the input buffer staying alive. The take
// comes first and fails before anything is allocated for the image.
FormatResult<std::vector<uint8_t>> read_image(FormatReader& r, uint64_t pixels) {
    ZCORE_TRY(auto view, reader_take(r, pixels));
    return std::vector<uint8_t>(view.begin(), view.end());
}

// Reads one pose: two corners, a 16-byte name, then one packed word per vertex. num_verts comes
// from the header, as a pose carries no count of its own.
FormatResult<AliasFrame> read_pose(FormatReader& r, uint32_t num_verts) {
    AliasFrame f;
    ZCORE_TRY(f.bbox_min, read_vertex(r));
    ZCORE_TRY(f.bbox_max, read_vertex(r));
    ZCORE_TRY(f.name, reader_name16(r));
    ZCORE_TRY(auto packed, take_words(r, num_verts));
    f.verts.resize(num_verts);
    // The copy below relies on AliasVertex being exactly its four bytes in stored order. Adding or
    // reordering fields would break it, and a reorder would not trip this check.
    static_assert(sizeof(AliasVertex) == 4);
    // With no vertices the pointers may be null, and memcpy must not be given those even for a
    // size of zero.
    if (!packed.empty()) std::memcpy(f.verts.data(), packed.data(), packed.size());
    return f;
}

// Type 0 is a single image and leaves intervals empty; any other value is read as a group of a
// count, all intervals, then all images.
FormatResult<AliasSkin> read_skin(FormatReader& r, uint64_t pixels) {
    AliasSkin skin;
    ZCORE_TRY(uint32_t type, reader_u32_le(r));
    if (type == 0) {
        ZCORE_TRY(auto image, read_image(r, pixels));
        skin.images.push_back(std::move(image));
        return skin;
    }
    ZCORE_TRY(uint32_t raw, reader_u32_le(r));
    // Each group member needs its pixels plus a 4-byte interval, which is the size the count is
    // checked with. A 296 x 194 skin gives 57424 + 4 = 57428 bytes per member. A raw value of
    // 0xFFFFFFFF is passed on as -1.
    ZCORE_TRY(uint32_t count, reader_check_count(r, static_cast<int32_t>(raw), "skin group", pixels + 4));
    ZCORE_TRY(skin.intervals, read_intervals(r, count));
    skin.images.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ZCORE_TRY(auto image, read_image(r, pixels));
        skin.images.push_back(std::move(image));
    }
    return skin;
}

// Gives single poses and groups the same shape, so users can walk frames either way; empty
// intervals mark the single pose.
FormatResult<AliasFrameGroup> read_frame_entry(FormatReader& r, uint32_t num_verts) {
    AliasFrameGroup g;
    ZCORE_TRY(uint32_t type, reader_u32_le(r));
    if (type == 0) {
        ZCORE_TRY(AliasFrame pose, read_pose(r, num_verts));
        // A single pose has no separate group corners in the data, so its own are repeated at
        // group level. They are copied before the pose is moved into the list.
        g.bbox_min = pose.bbox_min;
        g.bbox_max = pose.bbox_max;
        g.frames.push_back(std::move(pose));
        return g;
    }
    ZCORE_TRY(uint32_t raw, reader_u32_le(r));
    // The 28 bytes are a 4-byte interval, two 4-byte corners and the 16-byte name; the vertices
    // add 4 each. With 100 vertices a member takes 428 bytes. The product is widened to 64 bits
    // first so that it cannot wrap.
    ZCORE_TRY(uint32_t count, reader_check_count(r, static_cast<int32_t>(raw), "frame group",
                                                 static_cast<uint64_t>(num_verts) * 4 + 28));
    // The group's corners are taken as stored and are not recomputed from its poses. They stand
    // before the intervals, which in turn precede the first pose.
    ZCORE_TRY(g.bbox_min, read_vertex(r));
    ZCORE_TRY(g.bbox_max, read_vertex(r));
    ZCORE_TRY(g.intervals, read_intervals(r, count));
    g.frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ZCORE_TRY(AliasFrame pose, read_pose(r, num_verts));
        g.frames.push_back(std::move(pose));
    }
    return g;
}

} // namespace

namespace {

// Six decimals, as the format's table is written.
constexpr zcore::Vec3 kVertexNormals[kMdlVertexNormalCount] = {
    {-0.525731f, 0.000000f, 0.850651f},   {0.000000f, 0.000000f, 1.000000f},
    {0.295242f, 0.000000f, 0.955423f},    {-0.295242f, 0.000000f, 0.955423f},
    {-0.162460f, -0.262866f, 0.951057f},  {0.162460f, -0.262866f, 0.951057f},
    {0.162460f, 0.262866f, 0.951057f},    {-0.162460f, 0.262866f, 0.951057f},
    {-0.442863f, -0.238856f, 0.864188f},  {0.442863f, -0.238856f, 0.864188f},
    {0.442863f, 0.238856f, 0.864188f},    {-0.442863f, 0.238856f, 0.864188f},
    {0.000000f, -0.525731f, 0.850651f},   {0.525731f, 0.000000f, 0.850651f},
    {0.000000f, 0.525731f, 0.850651f},    {-0.309017f, -0.500000f, 0.809017f},
    {0.309017f, -0.500000f, 0.809017f},   {0.309017f, 0.500000f, 0.809017f},
    {-0.309017f, 0.500000f, 0.809017f},   {-0.681718f, -0.147621f, 0.716567f},
    {0.681718f, -0.147621f, 0.716567f},   {0.681718f, 0.147621f, 0.716567f},
    {-0.681718f, 0.147621f, 0.716567f},   {-0.587785f, -0.425325f, 0.688191f},
    {0.587785f, -0.425325f, 0.688191f},   {0.587785f, 0.425325f, 0.688191f},
    {-0.587785f, 0.425325f, 0.688191f},   {-0.147621f, -0.716567f, 0.681718f},
    {0.147621f, -0.716567f, 0.681718f},   {0.147621f, 0.716567f, 0.681718f},
    {-0.147621f, 0.716567f, 0.681718f},   {-0.425325f, -0.688191f, 0.587785f},
    {0.425325f, -0.688191f, 0.587785f},   {0.425325f, 0.688191f, 0.587785f},
    {-0.425325f, 0.688191f, 0.587785f},   {0.000000f, -0.850651f, 0.525731f},
    {0.850651f, 0.000000f, 0.525731f},    {0.000000f, 0.850651f, 0.525731f},
    {-0.850651f, 0.000000f, 0.525731f},   {-0.809017f, -0.309017f, 0.500000f},
    {0.809017f, -0.309017f, 0.500000f},   {0.809017f, 0.309017f, 0.500000f},
    {-0.809017f, 0.309017f, 0.500000f},   {-0.238856f, -0.864188f, 0.442863f},
    {0.238856f, -0.864188f, 0.442863f},   {0.238856f, 0.864188f, 0.442863f},
    {-0.238856f, 0.864188f, 0.442863f},   {-0.688191f, -0.587785f, 0.425325f},
    {0.688191f, -0.587785f, 0.425325f},   {0.688191f, 0.587785f, 0.425325f},
    {-0.688191f, 0.587785f, 0.425325f},   {-0.500000f, -0.809017f, 0.309017f},
    {0.500000f, -0.809017f, 0.309017f},   {0.500000f, 0.809017f, 0.309017f},
    {-0.500000f, 0.809017f, 0.309017f},   {0.000000f, -0.955423f, 0.295242f},
    {0.000000f, 0.955423f, 0.295242f},    {-0.951057f, -0.162460f, 0.262866f},
    {0.951057f, -0.162460f, 0.262866f},   {0.951057f, 0.162460f, 0.262866f},
    {-0.951057f, 0.162460f, 0.262866f},   {-0.864188f, -0.442863f, 0.238856f},
    {0.864188f, -0.442863f, 0.238856f},   {0.864188f, 0.442863f, 0.238856f},
    {-0.864188f, 0.442863f, 0.238856f},   {-0.262866f, -0.951057f, 0.162460f},
    {0.262866f, -0.951057f, 0.162460f},   {0.262866f, 0.951057f, 0.162460f},
    {-0.262866f, 0.951057f, 0.162460f},   {-0.716567f, -0.681718f, 0.147621f},
    {0.716567f, -0.681718f, 0.147621f},   {0.716567f, 0.681718f, 0.147621f},
    {-0.716567f, 0.681718f, 0.147621f},   {-0.955423f, -0.295242f, 0.000000f},
    {-0.850651f, -0.525731f, 0.000000f},  {-0.525731f, -0.850651f, 0.000000f},
    {0.000000f, -1.000000f, 0.000000f},   {0.525731f, -0.850651f, 0.000000f},
    {0.850651f, -0.525731f, 0.000000f},   {0.955423f, -0.295242f, 0.000000f},
    {1.000000f, 0.000000f, 0.000000f},    {0.955423f, 0.295242f, 0.000000f},
    {0.850651f, 0.525731f, 0.000000f},    {0.525731f, 0.850651f, 0.000000f},
    {0.000000f, 1.000000f, 0.000000f},    {-0.525731f, 0.850651f, 0.000000f},
    {-0.850651f, 0.525731f, 0.000000f},   {-0.955423f, 0.295242f, 0.000000f},
    {-1.000000f, 0.000000f, 0.000000f},   {-0.716567f, -0.681718f, -0.147621f},
    {0.716567f, -0.681718f, -0.147621f},  {0.716567f, 0.681718f, -0.147621f},
    {-0.716567f, 0.681718f, -0.147621f},  {-0.262866f, -0.951057f, -0.162460f},
    {0.262866f, -0.951057f, -0.162460f},  {0.262866f, 0.951057f, -0.162460f},
    {-0.262866f, 0.951057f, -0.162460f},  {-0.864188f, -0.442863f, -0.238856f},
    {0.864188f, -0.442863f, -0.238856f},  {0.864188f, 0.442863f, -0.238856f},
    {-0.864188f, 0.442863f, -0.238856f},  {-0.951057f, -0.162460f, -0.262866f},
    {0.951057f, -0.162460f, -0.262866f},  {0.951057f, 0.162460f, -0.262866f},
    {-0.951057f, 0.162460f, -0.262866f},  {0.000000f, -0.955423f, -0.295242f},
    {0.000000f, 0.955423f, -0.295242f},   {-0.500000f, -0.809017f, -0.309017f},
    {0.500000f, -0.809017f, -0.309017f},  {0.500000f, 0.809017f, -0.309017f},
    {-0.500000f, 0.809017f, -0.309017f},  {0.688191f, -0.587785f, -0.425325f},
    {0.688191f, 0.587785f, -0.425325f},   {-0.688191f, 0.587785f, -0.425325f},
    {-0.238856f, -0.864188f, -0.442863f}, {0.238856f, -0.864188f, -0.442863f},
    {0.238856f, 0.864188f, -0.442863f},   {-0.238856f, 0.864188f, -0.442863f},
    {-0.809017f, -0.309017f, -0.500000f}, {0.809017f, -0.309017f, -0.500000f},
    {0.809017f, 0.309017f, -0.500000f},   {-0.809017f, 0.309017f, -0.500000f},
    {0.000000f, -0.850651f, -0.525731f},  {0.850651f, 0.000000f, -0.525731f},
    {0.000000f, 0.850651f, -0.525731f},   {-0.850651f, 0.000000f, -0.525731f},
    {-0.425325f, -0.688191f, -0.587785f}, {0.425325f, -0.688191f, -0.587785f},
    {0.425325f, 0.688191f, -0.587785f},   {-0.425325f, 0.688191f, -0.587785f},
    {-0.147621f, -0.716567f, -0.681718f}, {0.147621f, -0.716567f, -0.681718f},
    {0.147621f, 0.716567f, -0.681718f},   {-0.147621f, 0.716567f, -0.681718f},
    {-0.587785f, -0.425325f, -0.688191f}, {0.587785f, -0.425325f, -0.688191f},
    {0.587785f, 0.425325f, -0.688191f},   {-0.587785f, 0.425325f, -0.688191f},
    {-0.681718f, -0.147621f, -0.716567f}, {0.681718f, -0.147621f, -0.716567f},
    {0.681718f, 0.147621f, -0.716567f},   {-0.681718f, 0.147621f, -0.716567f},
    {-0.309017f, -0.500000f, -0.809017f}, {0.309017f, -0.500000f, -0.809017f},
    {0.309017f, 0.500000f, -0.809017f},   {-0.309017f, 0.500000f, -0.809017f},
    {0.000000f, -0.525731f, -0.850651f},  {0.525731f, 0.000000f, -0.850651f},
    {0.000000f, 0.525731f, -0.850651f},   {-0.525731f, 0.000000f, -0.850651f},
    {-0.442863f, -0.238856f, -0.864188f}, {0.442863f, -0.238856f, -0.864188f},
    {0.442863f, 0.238856f, -0.864188f},   {-0.442863f, 0.238856f, -0.864188f},
    {-0.162460f, -0.262866f, -0.951057f}, {0.162460f, -0.262866f, -0.951057f},
    {0.162460f, 0.262866f, -0.951057f},   {-0.162460f, 0.262866f, -0.951057f},
    {0.295242f, 0.000000f, -0.955423f},   {-0.295242f, 0.000000f, -0.955423f},
    {0.000000f, 0.000000f, -1.000000f},   {-0.688191f, -0.587785f, -0.425325f},
};

} // namespace

// The span views a constant table, so it stays valid for the whole run. Valid indices end at 161,
// while a vertex's normal index is a byte that can hold up to 255 and is not range-checked by
// mdl_read; callers must bound it before indexing.
std::span<const zcore::Vec3, kMdlVertexNormalCount> mdl_vertex_normals() {
    return kVertexNormals;
}

// Reads the whole model from bytes. Everything kept is copied into the result, so the input may be
// released afterwards. Data behind the last frame entry is not examined.
FormatResult<AliasModel> mdl_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, kFormat);
    AliasModel m;

    ZCORE_TRY(auto magic, reader_take(r, 4));
    if (std::memcmp(magic.data(), "KXPO", 4) != 0) return reader_error(r, "bad magic");
    ZCORE_TRY(int32_t version, reader_i32_le(r));
    if (version != kVersion) return reader_error(r, fmt::format("unsupported version {}", version));

    ZCORE_TRY(m.scale, reader_vec3(r));
    ZCORE_TRY(m.translate, reader_vec3(r));
    ZCORE_TRY(m.bounding_radius, reader_f32_le(r));
    ZCORE_TRY(m.eye_position, reader_vec3(r));

    // The last argument is a lower bound on the bytes one element takes. A skin has at least its
    // 4-byte type word; the image size is not known yet at this point.
    ZCORE_TRY(uint32_t num_skins, reader_count(r, "skin", 4));
    ZCORE_TRY(uint32_t skin_width, reader_u32_le(r));
    ZCORE_TRY(uint32_t skin_height, reader_u32_le(r));
    // Zero is refused along with oversized sides, so an image has at least one pixel. The message
    // prints the sides as signed numbers: 0xFFFFFFFF shows as -1.
    if (skin_width < 1 || skin_width > kMaxSkinSide || skin_height < 1 || skin_height > kMaxSkinSide)
        return reader_error(r, fmt::format("bad skin size {}x{}", static_cast<int32_t>(skin_width),
                                           static_cast<int32_t>(skin_height)));
    m.skin_width = skin_width;
    m.skin_height = skin_height;
    const uint64_t pixels = static_cast<uint64_t>(skin_width) * skin_height;

    // Twelve bytes are the three words of one texture coordinate. The same count later sizes every
    // pose and bounds the triangle indices, so it must be read before any of them.
    ZCORE_TRY(m.num_verts, reader_count(r, "vertex", 12));
    // Sixteen bytes are the facing word and three vertex indices.
    ZCORE_TRY(uint32_t num_tris, reader_count(r, "triangle", 16));
    // Twenty-four bytes cover a pose's two corners and its name, without the type word or the
    // vertices, so this is a floor and not the exact size.
    ZCORE_TRY(uint32_t num_frames, reader_count(r, "frame", 24));
    ZCORE_TRY(m.sync_type, reader_u32_le(r));
    ZCORE_TRY(m.flags, reader_u32_le(r));
    ZCORE_TRY(m.size, reader_f32_le(r));

    m.skins.reserve(num_skins);
    for (uint32_t i = 0; i < num_skins; ++i) {
        ZCORE_TRY(AliasSkin skin, read_skin(r, pixels));
        m.skins.push_back(std::move(skin));
    }

    // All coordinates are taken in one step, and the count is widened before the multiplication so
    // that three words per vertex cannot wrap.
    ZCORE_TRY(auto st, take_words(r, static_cast<uint64_t>(m.num_verts) * 3));
    m.tex_coords.resize(m.num_verts);
    for (uint32_t i = 0; i < m.num_verts; ++i) {
        // Entries are 12 bytes apart, so vertex 5 starts at byte 60.
        const uint8_t* p = st.data() + 12 * static_cast<size_t>(i);
        m.tex_coords[i] = {load_i32_le(p), load_i32_le(p + 4), load_i32_le(p + 8)};
    }

    // Triangles one at a time: an index error must be reported before a later truncation.
    m.triangles.reserve(num_tris);
    for (uint32_t i = 0; i < num_tris; ++i) {
        ZCORE_TRY(auto words, take_words(r, 4));
        AliasTriangle t{
            load_i32_le(words.data()),
            {load_i32_le(words.data() + 4), load_i32_le(words.data() + 8), load_i32_le(words.data() + 12)}};
        // Keeps the promise that each index is below num_verts: with 3 vertices, 0 to 2 pass. A
        // model with no vertices can therefore hold no triangles. The facing word is stored
        // without a check.
        for (int32_t v : t.vertices)
            if (v < 0 || static_cast<uint32_t>(v) >= m.num_verts)
                return reader_error(r, "triangle vertex index out of range");
        m.triangles.push_back(t);
    }

    m.frames.reserve(num_frames);
    // One entry may hold several poses, so m.frames counts entries and not poses.
    for (uint32_t i = 0; i < num_frames; ++i) {
        ZCORE_TRY(AliasFrameGroup g, read_frame_entry(r, m.num_verts));
        m.frames.push_back(std::move(g));
    }
    return m;
}

} // namespace zformats
