/*
 * Decodes an IZM model from a byte buffer into an IzmModel. izm_read checks the header and its
 * counts, then takes the sections one after another. Each goes through izm_section, which checks
 * its range, before a FormatReader walks its records. Names are offsets into the text section, so
 * that one is fetched first. Vertex arrays may use any of nine component formats, which the
 * izm_decode functions bring to floats or bytes. Attributes that no array supplies get defaults,
 * so the vertex lists all end up with num_vertexes entries.
 */
#include "zformats/izm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "izm";
// The closing zero belongs to the magic: all 16 bytes are compared as raw memory, not as a string.
constexpr uint8_t kMagic[16] = {'V', 'U', 'Z', 'E', 'D', 'I', 'D', 'A', 'D', 'A', 'Z', 'U', 'D', 'A', 'R', 0};

// Widens a half to a single by rebuilding its bit fields. Every finite half has an exact single,
// so nothing is rounded.
float half_to_float(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13); // infinities and NaNs, payload kept
    } else if (exponent != 0) {
        // The exponent bias goes from 15 to 127, hence 112, and the 10 mantissa bits move to the
        // top of 23. For 0x3C00 the exponent 15 becomes 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        // The sign is kept, so 0x8000 gives negative zero.
        bits = sign;
    } else {
        // Subnormal half: shift the mantissa up until its leading one becomes the implicit bit.
        int e = -1;
        // For h = 1 the loop shifts ten times and leaves e at 9. The exponent field is then 103,
        // which gives 2^-24, the smallest half.
        do {
            ++e;
            mantissa <<= 1;
        } while ((mantissa & 0x400) == 0);
        bits = sign | static_cast<uint32_t>(112 - e) << 23 | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Rounds to the nearest single; finite doubles beyond the single range round to the largest single or to
// infinity as IEEE rounding would, without the undefined conversion.
float double_to_float(double d) {
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103); // half an ulp above
        // A value exactly on the limit goes to infinity, because rounding to even moves away from
        // the odd mantissa of FLT_MAX.
        const float mag = std::fabs(d) >= limit ? INFINITY : FLT_MAX;
        return d < 0 ? -mag : mag;
    }
    return static_cast<float>(d);
}

// Limits a number to 0..255 before the cast, since converting a float outside the byte range is
// undefined. Fractions are cut off: 3.9 gives 3.
template <typename T> uint8_t clamp_byte(T v) {
    if (!(v > 0)) return 0; // negatives and NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// Maps 0..1 to 0..255, rounding to nearest: 0.5 becomes 127.5 + 0.5 = 128. An input of 1 comes to
// 255.5, which clamp_byte brings back to 255.
template <typename T> uint8_t unit_to_byte(T v) {
    if (std::isnan(v)) return 0;
    v = std::clamp<T>(v, 0, 1) * 255 + T(0.5);
    return clamp_byte(v);
}

// Reads one component of the format's width and returns its bits zero-extended. The sign is lost
// here, so callers must cast to the signed type of the same width before using the value. A format
// outside the enum has width 0 and ends in the error.
FormatResult<uint64_t> read_raw(FormatReader& r, IzmComponentFormat format) {
    switch (izm_component_width(format)) {
    case 1: {
        ZCORE_TRY(uint8_t v, reader_u8(r));
        return uint64_t{v};
    }
    case 2: {
        ZCORE_TRY(uint16_t v, reader_u16_le(r));
        return uint64_t{v};
    }
    case 4: {
        ZCORE_TRY(uint32_t v, reader_u32_le(r));
        return uint64_t{v};
    }
    case 8:
        return reader_u64_le(r);
    default:
        return reader_error(r, fmt::format("unknown component format {}", static_cast<uint32_t>(format)));
    }
}

// Uses the low 32 bits only; memcpy reinterprets them without breaking the aliasing rules.
float bits_to_float(uint64_t bits) {
    const auto b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

double bits_to_double(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Reads count records back to back and gives up at the first failure. The caller must pass a
// section already checked to hold count records, as that is what keeps the reserve within the size
// of the input.
template <typename T>
FormatResult<std::vector<T>> read_records(std::span<const uint8_t> section, uint32_t count,
                                          FormatResult<T> (*read_one)(FormatReader&)) {
    FormatReader r(section, kFormat);
    std::vector<T> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ZCORE_TRY(T rec, read_one(r));
        out.push_back(std::move(rec));
    }
    return out;
}

// The header words after the magic, 27 in all. The version is read by itself, and the others
// through the pointer list in izm_read, which sets their order.
struct Header {
    uint32_t version, filesize, flags;
    uint32_t num_text, ofs_text, num_meshes, ofs_meshes;
    uint32_t num_vertexarrays, num_vertexes, ofs_vertexarrays;
    uint32_t num_triangles, ofs_triangles, ofs_adjacency;
    uint32_t num_joints, ofs_joints, num_poses, ofs_poses, num_anims, ofs_anims;
    uint32_t num_frames, num_framechannels, ofs_frames, ofs_bounds;
    uint32_t num_comment, ofs_comment, num_extensions, ofs_extensions;
};

// The attribute a vertex array fills: its list, the components it keeps, and how one is decoded.
enum class Target { None, Position, Texcoord, Normal, BlendIndexes, BlendWeights };

// Other types, 3 among them, give None, and izm_read passes over their arrays.
Target target_of(uint32_t type) {
    switch (type) {
    case 0:
        return Target::Position;
    case 1:
        return Target::Texcoord;
    case 2:
        return Target::Normal;
    case 4:
        return Target::BlendIndexes;
    case 5:
        return Target::BlendWeights;
    default:
        return Target::None;
    }
}

// This is both the number of components kept per vertex and the least an array must have to be
// used.
uint32_t components_of(Target t) {
    switch (t) {
    case Target::Position:
    case Target::Normal:
        return 3;
    case Target::Texcoord:
        return 2;
    case Target::BlendIndexes:
    case Target::BlendWeights:
        return 4;
    case Target::None:
        break;
    }
    return 0;
}

// Decodes size components for each vertex, keeps the first ones the target needs and appends one
// entry per vertex. The target's list must be empty on entry and size must be at least
// components_of(target), both of which izm_read sees to.
FormatResult<bool> read_vertex_array(FormatReader& r, Target target, IzmComponentFormat format, uint32_t size,
                                     uint32_t num_vertexes, IzmModel& m) {
    const uint32_t keep = components_of(target);
    const uint32_t width = izm_component_width(format);
    for (uint32_t v = 0; v < num_vertexes; ++v) {
        float f[4] = {0, 0, 0, 0};
        uint8_t b[4] = {0, 0, 0, 0};
        for (uint32_t c = 0; c < size; ++c) {
            if (c >= keep) {
                // Extra components still have to be consumed, or the next vertex would start too
                // early. A position of four floats uses 12 bytes and skips 4.
                ZCORE_TRY(auto dropped, reader_take(r, width));
                (void)dropped;
                continue;
            }
            if (target == Target::BlendIndexes) {
                ZCORE_TRY(b[c], izm_decode_blend_index(r, format));
            } else if (target == Target::BlendWeights) {
                ZCORE_TRY(b[c], izm_decode_blend_weight(r, format));
            } else {
                ZCORE_TRY(f[c], izm_decode_float(r, format));
            }
        }
        switch (target) {
        case Target::Position:
            m.positions.push_back({f[0], f[1], f[2]});
            break;
        case Target::Normal:
            m.normals.push_back({f[0], f[1], f[2]});
            break;
        case Target::Texcoord:
            m.texcoords.push_back({f[0], f[1]});
            break;
        case Target::BlendIndexes:
            m.blend_indexes.push_back({b[0], b[1], b[2], b[3]});
            break;
        case Target::BlendWeights:
            m.blend_weights.push_back({b[0], b[1], b[2], b[3]});
            break;
        case Target::None:
            break;
        }
    }
    return true;
}

// Takes 48 bytes: name and parent 4 each, translation 12, rotation 16, scale 12. The section size
// in izm_read depends on this sum.
FormatResult<IzmJoint> read_joint_record(FormatReader& r, std::span<const uint8_t> text) {
    IzmJoint j;
    ZCORE_TRY(uint32_t name, reader_u32_le(r));
    j.name = izm_text_at(text, name);
    ZCORE_TRY(j.parent, reader_i32_le(r));
    ZCORE_TRY(j.translate, reader_vec3(r));
    for (float& q : j.rotate) {
        ZCORE_TRY(q, reader_f32_le(r));
    }
    ZCORE_TRY(j.scale, reader_vec3(r));
    return j;
}

// Takes 88 bytes, the stride izm_read uses for poses: parent and mask, then ten offsets and ten
// scales.
FormatResult<IzmPose> read_pose(FormatReader& r) {
    IzmPose p;
    ZCORE_TRY(p.parent, reader_i32_le(r));
    ZCORE_TRY(p.channel_mask, reader_u32_le(r));
    for (float& v : p.channel_offset) {
        ZCORE_TRY(v, reader_f32_le(r));
    }
    for (float& v : p.channel_scale) {
        ZCORE_TRY(v, reader_f32_le(r));
    }
    return p;
}

// Takes 32 bytes per frame: two corners of 12 and two radii of 4.
FormatResult<IzmBounds> read_bounds(FormatReader& r) {
    IzmBounds b;
    ZCORE_TRY(b.bbmin, reader_vec3(r));
    ZCORE_TRY(b.bbmax, reader_vec3(r));
    ZCORE_TRY(b.xyradius, reader_f32_le(r));
    ZCORE_TRY(b.radius, reader_f32_le(r));
    return b;
}

} // namespace

// The 0 for a value outside the enum is what sends read_raw to its error.
uint32_t izm_component_width(IzmComponentFormat format) {
    switch (format) {
    case IzmComponentFormat::Byte:
    case IzmComponentFormat::UByte:
        return 1;
    case IzmComponentFormat::Short:
    case IzmComponentFormat::UShort:
    case IzmComponentFormat::Half:
        return 2;
    case IzmComponentFormat::Int:
    case IzmComponentFormat::UInt:
    case IzmComponentFormat::Float:
        return 4;
    case IzmComponentFormat::Double:
        return 8;
    }
    return 0;
}

// Returns a view into bytes, not a copy, so the buffer must outlive it.
FormatResult<std::span<const uint8_t>> izm_section(std::span<const uint8_t> bytes, uint32_t offset,
                                                   uint64_t byte_length, std::string_view name) {
    // An empty section is accepted before its offset is looked at, so a count of zero may come
    // with any offset.
    if (byte_length == 0) return std::span<const uint8_t>{};
    const uint64_t end = uint64_t{offset} + byte_length;
    // The first test catches a sum that wrapped around 64 bits, which would otherwise look like a
    // small end.
    if (end < byte_length || end > bytes.size())
        return format_error(kFormat, fmt::format("{} ({}+{}) out of bounds", name, offset, byte_length));
    return bytes.subspan(offset, static_cast<size_t>(byte_length));
}

// An offset past the text gives an empty name, not an error. The view passed on ends with the text
// section, which bounds the name.
std::string izm_text_at(std::span<const uint8_t> text, uint32_t offset) {
    if (offset >= text.size()) return {};
    return fixed_name(text.subspan(offset));
}

// Integers keep their plain value and are not scaled to 0..1. The signed cases narrow first: the
// byte 0xFF arrives as 255, becomes -1 and then -1.0.
FormatResult<float> izm_decode_float(FormatReader& r, IzmComponentFormat format) {
    ZCORE_TRY(uint64_t bits, read_raw(r, format));
    switch (format) {
    case IzmComponentFormat::Byte:
        return static_cast<float>(static_cast<int8_t>(bits));
    case IzmComponentFormat::UByte:
        return static_cast<float>(bits);
    case IzmComponentFormat::Short:
        return static_cast<float>(static_cast<int16_t>(bits));
    case IzmComponentFormat::UShort:
        return static_cast<float>(bits);
    case IzmComponentFormat::Int:
        return static_cast<float>(static_cast<int32_t>(bits));
    case IzmComponentFormat::UInt:
        return static_cast<float>(static_cast<uint32_t>(bits));
    case IzmComponentFormat::Half:
        return half_to_float(static_cast<uint16_t>(bits));
    case IzmComponentFormat::Float:
        return bits_to_float(bits);
    case IzmComponentFormat::Double:
        return double_to_float(bits_to_double(bits));
    }
    return 0.0f;
}

FormatResult<uint8_t> izm_decode_blend_index(FormatReader& r, IzmComponentFormat format) {
    // Refused before anything is read, so the reader has not moved when the error is made.
    if (format == IzmComponentFormat::Half || format == IzmComponentFormat::Double)
        return reader_error(r, fmt::format("unknown blend index format {}", static_cast<uint32_t>(format)));
    ZCORE_TRY(uint64_t bits, read_raw(r, format));
    switch (format) {
    case IzmComponentFormat::Byte:
    case IzmComponentFormat::UByte:
        // A signed byte keeps its bit pattern, so -1 becomes index 255, while the wider signed
        // formats clamp -1 to 0.
        return static_cast<uint8_t>(bits);
    case IzmComponentFormat::Short:
        return clamp_byte(static_cast<int16_t>(bits));
    case IzmComponentFormat::UShort:
    case IzmComponentFormat::UInt:
        return clamp_byte(bits);
    case IzmComponentFormat::Int:
        return clamp_byte(static_cast<int32_t>(bits));
    case IzmComponentFormat::Float:
        return clamp_byte(bits_to_float(bits));
    case IzmComponentFormat::Half:
    case IzmComponentFormat::Double:
        break;
    }
    return uint8_t{0};
}

// Brings a weight to 0..255 by a rule that depends on the format: 8-bit and 32-bit integers count
// as being on that scale already, 16-bit ones are scaled down, and floating formats are taken as
// 0..1.
FormatResult<uint8_t> izm_decode_blend_weight(FormatReader& r, IzmComponentFormat format) {
    ZCORE_TRY(uint64_t bits, read_raw(r, format));
    switch (format) {
    case IzmComponentFormat::Byte:
        return clamp_byte(static_cast<int8_t>(bits));
    case IzmComponentFormat::UByte:
        return static_cast<uint8_t>(bits);
    case IzmComponentFormat::Short:
        // The positive range has 15 bits, so a shift by 7 leaves 8: 32767 gives 255 and 16384
        // gives 128. Negative values clamp to 0.
        return clamp_byte(static_cast<int16_t>(bits) >> 7);
    case IzmComponentFormat::UShort:
        return static_cast<uint8_t>(bits >> 8);
    case IzmComponentFormat::Int:
        return clamp_byte(static_cast<int32_t>(bits));
    case IzmComponentFormat::UInt:
        return clamp_byte(bits);
    case IzmComponentFormat::Half:
        return unit_to_byte(half_to_float(static_cast<uint16_t>(bits)));
    case IzmComponentFormat::Float:
        return unit_to_byte(bits_to_float(bits));
    case IzmComponentFormat::Double:
        return unit_to_byte(bits_to_double(bits));
    }
    return uint8_t{0};
}

// Any error ends the read and no partial model is returned; only an out-of-range bounds section is
// tolerated.
FormatResult<IzmModel> izm_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, kFormat);
    ZCORE_TRY(auto magic, reader_bytes16(r));
    if (std::memcmp(magic.data(), kMagic, 16) != 0) return reader_error(r, "bad magic");
    Header h{};
    ZCORE_TRY(h.version, reader_u32_le(r));
    // Tested before the other fields are read, so a different version is reported as such even if
    // the rest of the header is short.
    if (h.version != 2) return reader_error(r, fmt::format("unsupported version {}", h.version));
    // These stand in file order, and the loop below fills them one word at a time; moving an entry
    // shifts the meaning of the others.
    uint32_t* fields[] = {&h.filesize,         &h.flags,         &h.num_text,         &h.ofs_text,
                          &h.num_meshes,       &h.ofs_meshes,    &h.num_vertexarrays, &h.num_vertexes,
                          &h.ofs_vertexarrays, &h.num_triangles, &h.ofs_triangles,    &h.ofs_adjacency,
                          &h.num_joints,       &h.ofs_joints,    &h.num_poses,        &h.ofs_poses,
                          &h.num_anims,        &h.ofs_anims,     &h.num_frames,       &h.num_framechannels,
                          &h.ofs_frames,       &h.ofs_bounds,    &h.num_comment,      &h.ofs_comment,
                          &h.num_extensions,   &h.ofs_extensions};
    for (uint32_t* field : fields) {
        ZCORE_TRY(*field, reader_u32_le(r));
    }
    // The limits come before any allocation. The vertex count needs one in particular, because the
    // default lists take their size from it without any data in the file. Mesh, array and
    // animation counts have no limit here, but their sections must fit in the input.
    if (h.num_vertexes > kIzmMaxVertexes || h.num_triangles > kIzmMaxTriangles ||
        h.num_joints > kIzmMaxJoints || h.num_poses > kIzmMaxPoses || h.num_frames > kIzmMaxFrames)
        return format_error(kFormat, "excessive element count");
    // Counts 48 bytes per joint and frame, so 100 joints over 1000 frames count as 4,800,000. The
    // product is formed in 64 bits.
    if (uint64_t{h.num_joints} * h.num_frames * 48 > kIzmMaxBakedBytes)
        return format_error(kFormat, "model too large");

    IzmModel m;
    m.flags = h.flags;
    m.num_frames = h.num_frames;
    m.num_framechannels = h.num_framechannels;

    ZCORE_TRY(auto text, izm_section(bytes, h.ofs_text, h.num_text, "text"));

    ZCORE_TRY(auto meshes, izm_section(bytes, h.ofs_meshes, uint64_t{h.num_meshes} * 24, "meshes"));
    {
        FormatReader mr(meshes, kFormat);
        m.meshes.reserve(h.num_meshes);
        for (uint32_t i = 0; i < h.num_meshes; ++i) {
            IzmMesh mesh;
            ZCORE_TRY(uint32_t name, reader_u32_le(mr));
            ZCORE_TRY(uint32_t material, reader_u32_le(mr));
            ZCORE_TRY(mesh.first_vertex, reader_u32_le(mr));
            ZCORE_TRY(mesh.num_vertexes, reader_u32_le(mr));
            ZCORE_TRY(mesh.first_triangle, reader_u32_le(mr));
            ZCORE_TRY(mesh.num_triangles, reader_u32_le(mr));
            mesh.name = izm_text_at(text, name);
            mesh.material = izm_text_at(text, material);
            // Added in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
            if (uint64_t{mesh.first_vertex} + mesh.num_vertexes > h.num_vertexes)
                return format_error(kFormat, "mesh vertex range out of bounds");
            if (uint64_t{mesh.first_triangle} + mesh.num_triangles > h.num_triangles)
                return format_error(kFormat, "mesh triangle range out of bounds");
            m.meshes.push_back(std::move(mesh));
        }
    }

    ZCORE_TRY(auto arrays,
              izm_section(bytes, h.ofs_vertexarrays, uint64_t{h.num_vertexarrays} * 20, "vertexarrays"));
    {
        FormatReader ar(arrays, kFormat);
        // One slot per Target value, None included, so the enum and this array must grow together.
        // The first usable array of a kind wins and later ones are ignored.
        bool filled[6] = {false, false, false, false, false, false};
        for (uint32_t i = 0; i < h.num_vertexarrays; ++i) {
            ZCORE_TRY(uint32_t type, reader_u32_le(ar));
            ZCORE_TRY(uint32_t flags, reader_u32_le(ar));
            ZCORE_TRY(uint32_t format_value, reader_u32_le(ar));
            ZCORE_TRY(uint32_t size, reader_u32_le(ar));
            ZCORE_TRY(uint32_t offset, reader_u32_le(ar));
            (void)flags;
            // An unknown format skips the array before its size or offset is examined, so it
            // cannot fail the read.
            if (format_value > 8) continue;
            if (size == 0 || size > 16)
                return format_error(kFormat, fmt::format("invalid vertex array size {}", size));
            const auto format = static_cast<IzmComponentFormat>(format_value);
            const uint64_t length = uint64_t{size} * h.num_vertexes * izm_component_width(format);
            // The range is checked before the array is judged useful, so even an array of an
            // ignored type must lie inside the file.
            ZCORE_TRY(auto data, izm_section(bytes, offset, length, "vertex data"));
            const Target target = target_of(type);
            auto& done = filled[static_cast<int>(target)];
            // An array with too few components is passed over without setting done, so a later one
            // of the same type can still fill the list.
            if (target == Target::None || size < components_of(target) || done) continue;
            done = true;
            FormatReader vr(data, kFormat);
            switch (target) {
            case Target::Position:
                m.positions.reserve(h.num_vertexes);
                break;
            case Target::Normal:
                m.normals.reserve(h.num_vertexes);
                break;
            case Target::Texcoord:
                m.texcoords.reserve(h.num_vertexes);
                break;
            case Target::BlendIndexes:
                m.blend_indexes.reserve(h.num_vertexes);
                break;
            case Target::BlendWeights:
                m.blend_weights.reserve(h.num_vertexes);
                break;
            case Target::None:
                break;
            }
            ZCORE_TRY(bool read, read_vertex_array(vr, target, format, size, h.num_vertexes, m));
            (void)read;
        }
    }
    // An array that was used has filled its list completely or ended the read, so an empty list
    // here means there was none, or that there are no vertices.
    if (m.positions.empty()) m.positions.assign(h.num_vertexes, zcore::Vec3{0, 0, 0});
    if (m.texcoords.empty()) m.texcoords.assign(h.num_vertexes, {0.0f, 0.0f});
    if (m.normals.empty()) m.normals.assign(h.num_vertexes, zcore::Vec3{0, 0, 1});
    if (m.blend_indexes.empty()) m.blend_indexes.assign(h.num_vertexes, {0, 0, 0, 0});
    // Together with the zero indexes this puts the full weight of each vertex on joint 0.
    if (m.blend_weights.empty()) m.blend_weights.assign(h.num_vertexes, {255, 0, 0, 0});

    ZCORE_TRY(auto tris, izm_section(bytes, h.ofs_triangles, uint64_t{h.num_triangles} * 12, "triangles"));
    {
        FormatReader tr(tris, kFormat);
        m.triangles.reserve(h.num_triangles);
        for (uint32_t i = 0; i < h.num_triangles; ++i) {
            std::array<uint32_t, 3> t{};
            for (auto& index : t) {
                ZCORE_TRY(index, reader_u32_le(tr));
                // Each index is checked against the header count, which is also the length of the
                // vertex lists, so users of the model can index them directly.
                if (index >= h.num_vertexes)
                    return format_error(kFormat, "triangle vertex index out of bounds");
            }
            m.triangles.push_back(t);
        }
    }

    ZCORE_TRY(auto joints, izm_section(bytes, h.ofs_joints, uint64_t{h.num_joints} * 48, "joints"));
    {
        FormatReader jr(joints, kFormat);
        m.joints.reserve(h.num_joints);
        for (uint32_t i = 0; i < h.num_joints; ++i) {
            ZCORE_TRY(IzmJoint j, read_joint_record(jr, text));
            m.joints.push_back(std::move(j));
        }
    }

    ZCORE_TRY(auto poses, izm_section(bytes, h.ofs_poses, uint64_t{h.num_poses} * 88, "poses"));
    ZCORE_TRY(m.poses, read_records<IzmPose>(poses, h.num_poses, read_pose));

    ZCORE_TRY(auto anims, izm_section(bytes, h.ofs_anims, uint64_t{h.num_anims} * 20, "anims"));
    {
        FormatReader nr(anims, kFormat);
        m.anims.reserve(h.num_anims);
        for (uint32_t i = 0; i < h.num_anims; ++i) {
            IzmAnim a;
            ZCORE_TRY(uint32_t name, reader_u32_le(nr));
            a.name = izm_text_at(text, name);
            ZCORE_TRY(a.first_frame, reader_u32_le(nr));
            ZCORE_TRY(a.num_frames, reader_u32_le(nr));
            ZCORE_TRY(a.framerate, reader_f32_le(nr));
            ZCORE_TRY(a.flags, reader_u32_le(nr));
            m.anims.push_back(std::move(a));
        }
    }

    const uint64_t values = uint64_t{h.num_frames} * h.num_framechannels;
    // Below 2^63 the byte count values * 2 cannot wrap.
    if (values >= (uint64_t{1} << 63)) return format_error(kFormat, "frame bytes overflow");
    // The section check has to precede the resize, so that the frame list is only allocated when
    // the input really holds that many values.
    ZCORE_TRY(auto frames, izm_section(bytes, h.ofs_frames, values * 2, "frames"));
    m.frames.resize(static_cast<size_t>(values));
    // Each value is loaded from its two bytes in little-endian order, so the section needs no
    // alignment.
    for (size_t i = 0; i < m.frames.size(); ++i) m.frames[i] = load_u16_le(frames.data() + 2 * i);

    // Bounds are optional, and an offset of 0 means there are none.
    if (h.ofs_bounds != 0 && h.num_frames != 0) {
        auto section = izm_section(bytes, h.ofs_bounds, uint64_t{h.num_frames} * 32, "bounds");
        // A section outside the file leaves the list empty and the model is still returned. The
        // list therefore has either no entries or one per frame.
        if (section) {
            ZCORE_TRY(m.bounds, read_records<IzmBounds>(*section, h.num_frames, read_bounds));
        }
    }
    return m;
}

} // namespace zformats
