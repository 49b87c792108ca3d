/*
 * Turns plain spec structs into complete model files in memory, the binary ones through ByteWriter
 * and the MD5 ones as text, and supplies small ready-made specs for them. The binary builders
 * reserve space for header fields, append the data blocks, and patch offsets once the blocks'
 * positions are known, so a block's offset must be taken just before it is written. Specs are not
 * checked for consistency: a wrong index or count in a spec goes into the file as it is. The
 * ready-made specs are plain values that a caller can alter before building.
 */
#include "tests/support/model_builders.h"

#include "tests/support/byte_writer.h"

#include <fmt/format.h>

namespace zsupport {

namespace {

void vec3(ByteWriter& w, const std::array<float, 3>& v) {
    w.f32(v[0]).f32(v[1]).f32(v[2]);
}

void write_surface(ByteWriter& w, const Md3SurfaceSpec& s, int32_t model_frames) {
    const size_t start = w.size();
    const auto num_verts = static_cast<uint32_t>(s.st.size());
    w.str("KXP3").str_fixed(s.name, 64).u32(s.flags);
    w.i32(s.frame_count.value_or(model_frames));
    w.u32(static_cast<uint32_t>(s.shaders.size()))
        .u32(num_verts)
        .u32(static_cast<uint32_t>(s.triangles.size()));
    // Room for five u32 offsets, patched at the end. Their order in the header is triangles,
    // shaders, st, xyz, end, while the data is written with the shaders first, so the patches must
    // go by header slot and not by writing order.
    const size_t offsets = w.size();
    w.fill(5 * 4);

    const auto rel = [&] { return static_cast<uint32_t>(w.size() - start); };
    const uint32_t ofs_shaders = rel();
    for (size_t i = 0; i < s.shaders.size(); ++i) w.str_fixed(s.shaders[i], 64).u32(static_cast<uint32_t>(i));
    const uint32_t ofs_tris = rel();
    for (const auto& t : s.triangles) w.i32(t[0]).i32(t[1]).i32(t[2]);
    const uint32_t ofs_st = rel();
    for (const auto& st : s.st) w.f32(st[0]).f32(st[1]);
    const uint32_t ofs_xyz = rel();
    // Each entry takes 8 bytes: three 16-bit coordinates and two bytes for the normal.
    for (const auto& v : s.xyz) w.i16(v.x).i16(v.y).i16(v.z).u8(v.zenith).u8(v.azimuth);
    const uint32_t ofs_end = rel();

    w.patch_u32(offsets, ofs_tris);
    w.patch_u32(offsets + 4, ofs_shaders);
    w.patch_u32(offsets + 8, ofs_st);
    w.patch_u32(offsets + 12, ofs_xyz);
    w.patch_u32(offsets + 16, ofs_end);
}

} // namespace

// Writes the header, then the frames, then the surfaces, and also reports where frames and
// surfaces begin, as offsets from the start of the file. Those positions let a caller find a
// record in the bytes without parsing them.
Md3Bytes build_md3(const Md3Spec& spec) {
    ByteWriter w;
    Md3Bytes out;
    const auto num_frames = static_cast<int32_t>(spec.frames.size());
    w.str("KXP3").i32(15).str_fixed(spec.name, 64).u32(spec.flags);
    // The two zeros are the tag and skin counts.
    w.i32(num_frames).i32(0).i32(static_cast<int32_t>(spec.surfaces.size())).i32(0);
    const size_t offsets = w.size();
    w.fill(4 * 4);

    out.frames_offset = w.size();
    for (const auto& f : spec.frames) {
        vec3(w, f.mins);
        vec3(w, f.maxs);
        vec3(w, f.origin);
        w.f32(f.radius).str_fixed(f.name, 16);
    }
    const size_t surfaces = w.size();
    for (const auto& s : spec.surfaces) {
        // Must be recorded before write_surface moves the end of the buffer.
        out.surface_offsets.push_back(w.size());
        write_surface(w, s, num_frames);
    }
    w.patch_u32(offsets, static_cast<uint32_t>(out.frames_offset));
    // With a tag count of zero the tag block is empty, so its offset is simply the end of the
    // file, the same value as the end offset below.
    w.patch_u32(offsets + 4, static_cast<uint32_t>(w.size())); // no tags
    w.patch_u32(offsets + 8, static_cast<uint32_t>(surfaces));
    w.patch_u32(offsets + 12, static_cast<uint32_t>(w.size()));
    out.bytes = w.take();
    return out;
}

// Makes a spec with the given number of frames and of one-triangle surfaces, with the counts in
// agreement.
Md3Spec md3_triangle_spec(int frames, int surfaces) {
    Md3Spec spec;
    for (int f = 0; f < frames; ++f) {
        Md3FrameSpec frame;
        frame.mins = {-1, -2, -3};
        frame.maxs = {4, 5, 6};
        frame.radius = 8;
        frame.name = "frame" + std::to_string(f);
        spec.frames.push_back(frame);
    }
    for (int s = 0; s < surfaces; ++s) {
        Md3SurfaceSpec surface;
        surface.name = "surface" + std::to_string(s);
        surface.shaders = {"models/skin" + std::to_string(s) + ".tga"};
        surface.triangles = {{0, 1, 2}};
        surface.st = {{0, 0}, {1, 0}, {0, 1}};
        // Vertices are stored frame by frame: all three of frame 0, then all three of frame 1. The
        // values encode their place, so a mixed-up index shows: vertex 2 of frame 1 is entry 5,
        // with position (3, 1, -2), zenith 2 and azimuth 1.
        for (int f = 0; f < frames; ++f)
            for (int v = 0; v < 3; ++v)
                surface.xyz.push_back({static_cast<int16_t>(v + 1), static_cast<int16_t>(f),
                                       static_cast<int16_t>(-v), static_cast<uint8_t>(v),
                                       static_cast<uint8_t>(f)});
        spec.surfaces.push_back(surface);
    }
    return spec;
}

// Returns the byte offset at which the name starts, which is how the other records refer to it.
// Adding "ab" to an empty text returns 0 and leaves 3 bytes, so the next name starts at 3. Equal
// names are stored again, not shared.
uint32_t IzmSpec::add_text(const std::string& name) {
    const auto at = static_cast<uint32_t>(text.size());
    text += name;
    text.push_back('\0');
    return at;
}

// Unlike the MD3 surface offsets, the offsets here all count from the start of the file.
std::vector<uint8_t> build_izm(const IzmSpec& spec) {
    ByteWriter w;
    w.str_fixed("VUZEDIDADAZUDAR", 16).u32(spec.version);
    // Extends the 20 bytes written so far to the full header, so that each field can be patched in
    // place and the first block starts right after it.
    w.fill(kIzmHeaderSize - w.size());
    const auto here = [&] { return static_cast<uint32_t>(w.size()); };
    const auto field = [&](size_t at, size_t value) { w.patch_u32(at, static_cast<uint32_t>(value)); };

    field(24, spec.flags);
    field(kIzmHeaderNumText, spec.text.size());
    field(kIzmHeaderOfsText, here());
    w.str(spec.text);

    field(kIzmHeaderNumMeshes, spec.meshes.size());
    field(kIzmHeaderOfsMeshes, here());
    for (const auto& m : spec.meshes)
        w.u32(m.name)
            .u32(m.material)
            .u32(m.first_vertex)
            .u32(m.num_vertexes)
            .u32(m.first_triangle)
            .u32(m.num_triangles);

    field(kIzmHeaderNumVertexArrays, spec.arrays.size());
    field(kIzmHeaderNumVertexes, spec.num_vertexes);
    field(52, here());
    // The array records must lie next to each other, so they are all written first and the data
    // follows in a second pass. This list remembers where each record keeps its data offset.
    std::vector<size_t> data_fields;
    for (const auto& a : spec.arrays) {
        w.u32(a.type).u32(a.flags).u32(a.format).u32(a.size);
        data_fields.push_back(w.size());
        w.u32(0);
    }
    for (size_t i = 0; i < spec.arrays.size(); ++i) {
        const auto& a = spec.arrays[i];
        // An explicit offset replaces only the stored value; the data is still appended at the
        // current position.
        field(data_fields[i], a.offset.value_or(here()));
        w.bytes(a.data);
    }

    field(kIzmHeaderNumTriangles, spec.triangles.size());
    field(60, here());
    for (const auto& t : spec.triangles) w.u32(t[0]).u32(t[1]).u32(t[2]);

    field(kIzmHeaderNumJoints, spec.joints.size());
    field(72, here());
    for (const auto& j : spec.joints) {
        w.u32(j.name).i32(j.parent);
        vec3(w, j.translate);
        for (float q : j.rotate) w.f32(q);
        vec3(w, j.scale);
    }

    field(kIzmHeaderNumPoses, spec.poses.size());
    field(80, here());
    for (const auto& p : spec.poses) {
        w.i32(p.parent).u32(p.channel_mask);
        for (float v : p.channel_offset) w.f32(v);
        for (float v : p.channel_scale) w.f32(v);
    }

    field(84, spec.anims.size());
    field(88, here());
    for (const auto& a : spec.anims)
        w.u32(a.name).u32(a.first_frame).u32(a.num_frames).f32(a.framerate).u32(a.flags);

    // Both counts come from the spec and not from the frames vector, which should hold num_frames
    // times num_framechannels values to match them.
    field(kIzmHeaderNumFrames, spec.num_frames);
    field(kIzmHeaderNumFrameChannels, spec.num_framechannels);
    field(kIzmHeaderOfsFrames, here());
    for (uint16_t v : spec.frames) w.u16(v);

    // Without bounds the offset field is left as the header fill wrote it.
    if (!spec.bounds.empty()) {
        field(kIzmHeaderOfsBounds, here());
        for (const auto& b : spec.bounds) {
            vec3(w, b.bbmin);
            vec3(w, b.bbmax);
            w.f32(b.xyradius).f32(b.radius);
        }
    }
    // The total file size, known only after the last block.
    field(20, w.size());
    return w.take();
}

IzmArraySpec izm_array(uint32_t type, uint32_t format, uint32_t size, std::vector<uint8_t> data,
                       std::optional<uint32_t> offset) {
    IzmArraySpec a;
    a.type = type;
    a.format = format;
    a.size = size;
    a.data = std::move(data);
    a.offset = offset;
    return a;
}

std::vector<uint8_t> izm_f32_data(const std::vector<float>& values) {
    ByteWriter w;
    for (float v : values) w.f32(v);
    return w.take();
}

std::vector<uint8_t> izm_u8_data(const std::vector<uint8_t>& values) {
    return values;
}

// ---- MD5 mesh text ----

std::string md5_mesh_text(const Md5MeshSpec& spec) {
    std::string out = "MD5Version 10\n";
    // An unset command line omits the whole line, while an empty one still writes a pair of
    // quotes.
    if (spec.commandline) out += fmt::format("commandline \"{}\"\n", *spec.commandline);
    out += fmt::format("numJoints {}\nnumMeshes {}\njoints {{\n", spec.joints.size(), spec.meshes.size());
    for (const Md5JointSpec& j : spec.joints)
        out +=
            fmt::format("    \"{}\" {} ( {} {} {} ) ( {} {} {} )\n", j.name, j.parent, j.position[0],
                        j.position[1], j.position[2], j.orientation[0], j.orientation[1], j.orientation[2]);
    out += "}\n";
    for (const Md5MeshPartSpec& m : spec.meshes) {
        out += fmt::format("mesh {{\n    shader \"{}\"\n    numverts {}\n", m.shader, m.verts.size());
        for (size_t i = 0; i < m.verts.size(); ++i) {
            const Md5VertSpec& v = m.verts[i];
            // first_weight and weight_count select a run in this mesh's own weight list, which
            // starts again at 0 for each mesh.
            out += fmt::format("    vert {} ( {} {} ) {} {}\n", i, v.s, v.t, v.first_weight, v.weight_count);
        }
        out += fmt::format("    numtris {}\n", m.tris.size());
        for (size_t i = 0; i < m.tris.size(); ++i)
            out += fmt::format("    tri {} {} {} {}\n", i, m.tris[i][0], m.tris[i][1], m.tris[i][2]);
        out += fmt::format("    numweights {}\n", m.weights.size());
        for (size_t i = 0; i < m.weights.size(); ++i) {
            const Md5WeightSpec& w = m.weights[i];
            out += fmt::format("    weight {} {} {} ( {} {} {} )\n", i, w.joint, w.bias, w.position[0],
                               w.position[1], w.position[2]);
        }
        out += "}\n";
    }
    return out;
}

IzmSpec izm_triangle_spec(const std::string& mesh, const std::string& material) {
    IzmSpec s;
    const uint32_t name = s.add_text(mesh);
    const uint32_t mat = s.add_text(material);
    const uint32_t root = s.add_text("root");
    s.num_vertexes = 3;
    s.meshes = {{name, mat, 0, 3, 0, 1}};
    // Each array needs size values for each of the three vertices: 9 floats, 6 floats, and 12
    // bytes for each of the last two.
    s.arrays.push_back(izm_array(0, 7, 3, izm_f32_data({0, 0, 0, 8, 0, 0, 0, 8, 0})));
    s.arrays.push_back(izm_array(1, 7, 2, izm_f32_data({0, 0, 1, 0, 0, 1})));
    s.arrays.push_back(izm_array(4, 1, 4, izm_u8_data({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    s.arrays.push_back(izm_array(5, 1, 4, izm_u8_data({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0})));
    s.triangles = {{0, 1, 2}};
    s.joints = {{root, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    return s;
}

// A chain of three joints with two vertices, each bound fully to one joint at zero offset. The
// vertices therefore sit exactly on hip and knee, at (0, 0, 1) and (0, 0, 2). There are no
// triangles.
Md5MeshSpec md5_leg_chain() {
    Md5MeshSpec s;
    s.joints = {{"root", -1, {0, 0, 0}, {}}, {"hip", 0, {0, 0, 1}, {}}, {"knee", 1, {0, 0, 2}, {}}};
    s.meshes = {{"legs", {{0, 0, 0, 1}, {0, 0, 1, 1}}, {}, {{1, 1, {0, 0, 0}}, {2, 1, {0, 0, 0}}}}};
    return s;
}

// Each joint has mask 63, meaning all six components are animated, and its values start at six
// times its index, so joint 2 starts at 12. The base frame is thus fully overridden and can stay
// zero.
std::string md5_anim_text(const Md5AnimSpec& spec) {
    const size_t joints = spec.joints.size();
    std::string out = fmt::format("MD5Version 10\nnumFrames {}\nnumJoints {}\nframeRate 24\n"
                                  "numAnimatedComponents {}\nhierarchy {{\n",
                                  spec.frames.size(), joints, joints * 6);
    for (size_t j = 0; j < joints; ++j)
        out += fmt::format("    \"{}\" {} 63 {}\n", spec.joints[j].first, spec.joints[j].second, j * 6);
    out += "}\nbounds {\n";
    for (size_t f = 0; f < spec.frames.size(); ++f) out += "    ( -64 -64 -64 ) ( 64 64 64 )\n";
    out += "}\nbaseframe {\n";
    for (size_t j = 0; j < joints; ++j) out += "    ( 0 0 0 ) ( 0 0 0 )\n";
    out += "}\n";
    for (size_t f = 0; f < spec.frames.size(); ++f) {
        out += fmt::format("frame {} {{\n", f);
        // Poses must follow the joint order and number one per joint, since the start indices
        // above depend on it. A rotation of (0, 0, h, h) is written as (0, 0, -h).
        for (const Md5AnimJointPose& p : spec.frames[f]) {
            // The reader completes w as the non-positive root: -q is the same rotation.
            const float sign = p.rotation[3] > 0 ? -1.0f : 1.0f;
            out += fmt::format("    {} {} {} {} {} {}\n", p.position[0], p.position[1], p.position[2],
                               sign * p.rotation[0], sign * p.rotation[1], sign * p.rotation[2]);
        }
        out += "}\n";
    }
    return out;
}

// The body mixes joints on purpose of its triangles: vertices 0 to 2 follow root and 3 to 5 follow
// axe. The first triangle is all root, the second all axe, the third has one root and two axe
// vertices, and the fourth two root and one axe. The gun mesh follows only the gun joint.
Md5MeshSpec md5_vwep_player() {
    Md5MeshSpec s;
    s.joints = {{"root", -1, {0, 0, 0}, {}}, {"gun", -1, {0, 0, 0}, {}}, {"axe", -1, {0, 0, 0}, {}}};
    Md5MeshPartSpec body;
    body.shader = "player_body";
    const std::array<std::array<float, 3>, 6> body_at = {
        {{-4, -4, 0}, {4, -4, 0}, {0, 4, 40}, {-6, 8, 20}, {-6, 10, 30}, {-8, 9, 24}}};
    for (int i = 0; i < 6; ++i) {
        body.verts.push_back({0, 0, i, 1});
        body.weights.push_back({i < 3 ? 0 : 2, 1, body_at[size_t(i)]});
    }
    body.tris = {{0, 1, 2}, {3, 4, 5}, {0, 3, 4}, {0, 1, 3}};
    Md5MeshPartSpec gun;
    gun.shader = "player_gun";
    const std::array<std::array<float, 3>, 4> gun_at = {{{10, 0, 20}, {14, 0, 20}, {10, 2, 20}, {10, 0, 22}}};
    for (int i = 0; i < 4; ++i) {
        gun.verts.push_back({0, 0, i, 1});
        gun.weights.push_back({1, 1, gun_at[size_t(i)]});
    }
    gun.tris = {{0, 1, 2}, {0, 2, 3}};
    s.meshes = {body, gun};
    return s;
}

Md5AnimSpec md5_vwep_player_anim() {
    Md5AnimSpec a;
    a.joints = {{"root", -1}, {"gun", -1}, {"axe", -1}};
    const float h = 0.70710678f;
    // Only the gun joint moves over the four frames: shifted, at the origin, turned 90 degrees
    // about z, then 90 degrees about x, the last two with a shift. The joint list matches
    // md5_vwep_player in names and order.
    const std::array<Md5AnimJointPose, 4> gun = {{{{8, 0, 0}, {0, 0, 0, 1}},
                                                  {{0, 0, 0}, {0, 0, 0, 1}},
                                                  {{0, 4, 2}, {0, 0, h, h}},
                                                  {{-3, 5, 1}, {h, 0, 0, h}}}};
    for (const auto& g : gun) a.frames.push_back({Md5AnimJointPose{}, g, Md5AnimJointPose{}});
    return a;
}

// Builds a strip in which vertex i sits at (2 + 3i, i % 2, i % 3), so vertex 4 is at (14, 0, 1)
// and no two coincide. It has verts - 2 triangles, or none for fewer than three vertices.
Md5MeshSpec md5_vwep_weapon(int verts) {
    Md5MeshSpec s;
    s.joints = {{"root", -1, {0, 0, 0}, {}}};
    Md5MeshPartSpec m;
    m.shader = "weapon_skin";
    for (int i = 0; i < verts; ++i) {
        m.verts.push_back({0, 0, i, 1});
        m.weights.push_back({0, 1, {2.0f + 3 * i, float(i % 2), float(i % 3)}});
    }
    for (int i = 0; i + 2 < verts; ++i) m.tris.push_back({i, i + 1, i + 2});
    s.meshes = {m};
    return s;
}

} // namespace zsupport
