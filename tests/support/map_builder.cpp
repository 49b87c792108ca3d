/*
 * Collects brushes, entities and options through chained setters, then turns them into the bytes
 * of a map file. build() settles the entity text, calls compile() for the arrays and passes them
 * to map_write(), which fills fifteen lumps separately and joins them behind a directory.
 * compile() runs map_compile() on the brushes first and applies the stored model boxes and texture
 * overrides to its result, so these may be set before or after the brushes they concern. Both
 * compile() and build() are const and start again from the stored inputs, so a builder can be
 * changed and built repeatedly.
 */
#include "tests/support/map_builder.h"

#include "tests/support/byte_writer.h"

#include <algorithm>
#include <cmath>

namespace zsupport {

namespace {

// Keeps the order of the entities and of their keys, one quoted pair per line inside a brace
// block. Keys and values are copied verbatim, so callers must keep double quotes out of them.
std::string quote_entities(const std::vector<MapEntityKeys>& entities) {
    std::string text;
    for (const auto& e : entities) {
        text += "{\n";
        for (const auto& [k, v] : e) text += "\"" + k + "\" \"" + v + "\"\n";
        text += "}\n";
    }
    return text;
}

// Rounds outwards, so the integer box still encloses the float box: a minimum of -3.5 becomes -4
// and a maximum of 3.5 becomes 4. The clamp comes before the cast because an out-of-range float
// has no defined int16_t value.
int16_t clamp16(float v, bool up) {
    const float r = up ? std::ceil(v) : std::floor(v);
    return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

// Narrow child numbers are 16 bits; negative values are stored as 65536 + c.
uint16_t narrow(int32_t c) {
    return static_cast<uint16_t>(c < 0 ? 65536 + c : c);
}

void bounds16(ByteWriter& w, zcore::Vec3 mins, zcore::Vec3 maxs) {
    w.i16(clamp16(mins.x, false)).i16(clamp16(mins.y, false)).i16(clamp16(mins.z, false));
    w.i16(clamp16(maxs.x, true)).i16(clamp16(maxs.y, true)).i16(clamp16(maxs.z, true));
}

void vec(ByteWriter& w, zcore::Vec3 v) {
    w.f32(v.x).f32(v.y).f32(v.z);
}

// Each model gets a constant 1, its number, its brush count and its plane total, followed by its
// brushes; each brush holds float bounds, contents, plane count and planes. The source brushes are
// written, not the fragments the compiler cuts them into.
std::vector<uint8_t> brush_list_lump(const std::vector<std::vector<MapBrush>>& models) {
    ByteWriter w;
    for (size_t m = 0; m < models.size(); ++m) {
        // Summed in a pass of its own because the total precedes the brushes in the output.
        uint32_t planes = 0;
        for (const auto& b : models[m]) planes += static_cast<uint32_t>(b.planes.size());
        w.u32(1).i32(static_cast<int32_t>(m)).u32(static_cast<uint32_t>(models[m].size())).u32(planes);
        for (const auto& b : models[m]) {
            const auto [mins, maxs] = map_brush_bounds(b);
            vec(w, mins);
            vec(w, maxs);
            w.i16(static_cast<int16_t>(b.contents)).u16(static_cast<uint16_t>(b.planes.size()));
            for (const auto& p : b.planes) {
                vec(w, p.normal);
                w.f32(p.dist);
            }
        }
    }
    return w.take();
}

} // namespace

MapBrush map_box(zcore::Vec3 mins, zcore::Vec3 maxs, int32_t contents, std::string texture) {
    MapBrush b;
    b.contents = contents;
    b.texture = std::move(texture);
    // A plane keeps the points with normal . p <= dist, so the lower sides negate both parts:
    // mins.x = -16 gives normal (-1, 0, 0) and dist 16, and -x <= 16 means x >= -16.
    b.planes = {{{1, 0, 0}, maxs.x},   {{-1, 0, 0}, -mins.x}, {{0, 1, 0}, maxs.y},
                {{0, -1, 0}, -mins.y}, {{0, 0, 1}, maxs.z},   {{0, 0, -1}, -mins.z}};
    return b;
}

MapBuilder& MapBuilder::variant(MapVariant v) {
    variant_ = v;
    return *this;
}

MapBuilder& MapBuilder::add_brush(MapBrush brush) {
    models_[0].push_back(std::move(brush));
    return *this;
}

MapBuilder& MapBuilder::add_box(zcore::Vec3 mins, zcore::Vec3 maxs, int32_t contents, std::string texture) {
    return add_brush(map_box(mins, maxs, contents, std::move(texture)));
}

MapBuilder& MapBuilder::add_room(zcore::Vec3 a, zcore::Vec3 b, float t) {
    // The six slabs tile the shell without overlapping. Floor and ceiling take the full outer
    // footprint, the x walls run the full outer length in y, and the y walls fill only the gap
    // between them. With a.x = -256, b.x = 256 and t = 16 the floor spans x from -272 to 272.
    add_box({a.x - t, a.y - t, a.z - t}, {b.x + t, b.y + t, a.z}); // floor
    add_box({a.x - t, a.y - t, b.z}, {b.x + t, b.y + t, b.z + t}); // ceiling
    add_box({a.x - t, a.y - t, a.z}, {a.x, b.y + t, b.z});         // -x wall
    add_box({b.x, a.y - t, a.z}, {b.x + t, b.y + t, b.z});         // +x wall
    add_box({a.x, a.y - t, a.z}, {b.x, a.y, b.z});                 // -y wall
    return add_box({a.x, b.y, a.z}, {b.x, b.y + t, b.z});          // +y wall
}

int MapBuilder::add_submodel(std::vector<MapBrush> brushes, MapEntityKeys keys) {
    // models_ and model_keys_ grow together, so entry n of both describes the same model; entry 0
    // is the world and exists from the start. The first submodel therefore gets index 1 and the
    // key value "*1".
    models_.push_back(std::move(brushes));
    const int index = static_cast<int>(models_.size() - 1);
    keys.emplace_back("model", "*" + std::to_string(index));
    model_keys_.push_back(std::move(keys));
    return index;
}

MapBuilder& MapBuilder::world_key(std::string key, std::string value) {
    model_keys_[0].emplace_back(std::move(key), std::move(value));
    return *this;
}

MapBuilder& MapBuilder::add_entity(MapEntityKeys keys) {
    extra_entities_.push_back(std::move(keys));
    return *this;
}

MapBuilder& MapBuilder::entities(std::string text) {
    entities_ = std::move(text);
    // A flag of its own lets an empty text count as a replacement too. Once it is set, build()
    // ignores the world keys, submodel entities and extra entities.
    custom_entities_ = true;
    return *this;
}

MapBuilder& MapBuilder::vis(MapVis how) {
    vis_ = how;
    return *this;
}

MapBuilder& MapBuilder::lit_faces(bool on) {
    lit_faces_ = on;
    return *this;
}

std::pair<size_t, size_t> map_face_luxels(const std::vector<zcore::Vec3>& corners,
                                          const std::array<float, 4>& s_axis,
                                          const std::array<float, 4>& t_axis) {
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const zcore::Vec3& p : corners) {
        // The sum runs in double and is then cut to float, so a value a hair off a multiple of 16,
        // such as 64.0000000001, snaps back to it before floor and ceil decide the size.
        const float s = static_cast<float>(double(p.x) * s_axis[0] + double(p.y) * s_axis[1] +
                                           double(p.z) * s_axis[2] + s_axis[3]);
        const float t = static_cast<float>(double(p.x) * t_axis[0] + double(p.y) * t_axis[1] +
                                           double(p.z) * t_axis[2] + t_axis[3]);
        lo[0] = std::min(lo[0], double(s)), hi[0] = std::max(hi[0], double(s));
        lo[1] = std::min(lo[1], double(t)), hi[1] = std::max(hi[1], double(t));
    }
    // Without corners the extremes keep their starting values, and those must not reach the size_t
    // casts below. For a real face, s from 0 to 64 gives 4 - 0 + 1 = 5 luxels.
    if (lo[0] > hi[0]) return {0, 0};
    return {static_cast<size_t>(std::ceil(hi[0] / 16) - std::floor(lo[0] / 16) + 1),
            static_cast<size_t>(std::ceil(hi[1] / 16) - std::floor(lo[1] / 16) + 1)};
}

MapBuilder& MapBuilder::lighting(std::vector<uint8_t> bytes) {
    lighting_ = std::move(bytes);
    return *this;
}

MapBuilder& MapBuilder::brush_list(bool on) {
    brush_list_ = on;
    return *this;
}

MapBuilder& MapBuilder::add_bspx_lump(std::string name, std::vector<uint8_t> data) {
    bspx_.emplace_back(std::move(name), std::move(data));
    return *this;
}

MapBuilder& MapBuilder::model_box(int model, zcore::Vec3 mins, zcore::Vec3 maxs) {
    model_boxes_.emplace_back(model, MapHullBox{mins, maxs});
    return *this;
}

MapBuilder& MapBuilder::missing_texture(std::string name) {
    missing_textures_.push_back(std::move(name));
    return *this;
}

MapBuilder& MapBuilder::texture_pixels(std::string name, uint32_t width, uint32_t height,
                                       std::vector<uint8_t> level0) {
    CompiledMap::Texture t;
    t.name = std::move(name);
    t.width = width;
    t.height = height;
    // Pads short data with zeros and cuts long data, so level 0 holds exactly width * height
    // texels. Both sizes must be at least 1, since the smaller levels read texel 0 of the level
    // above.
    level0.resize(uint64_t{width} * height);
    t.mips[0] = std::move(level0);
    // Each level picks texels from the one before it, with pw as that level's row stride. Picking
    // rather than averaging keeps the values valid palette indices. A 16x8 texture gets levels of
    // 8x4, 4x2 and 2x1.
    for (int k = 1; k < 4; ++k) {
        const uint32_t w = std::max(width >> k, 1u), h = std::max(height >> k, 1u);
        const uint32_t pw = std::max(width >> (k - 1), 1u);
        t.mips[k].resize(uint64_t{w} * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) t.mips[k][y * w + x] = t.mips[k - 1][(2 * y) * pw + 2 * x];
    }
    texture_pixels_.push_back(std::move(t));
    return *this;
}

CompiledMap MapBuilder::compile() const {
    CompiledMap map = map_compile(models_, vis_);
    for (const auto& [model, box] : model_boxes_) {
        // A box for a model that does not exist is ignored. The negative test must come first, as
        // the cast would turn -1 into a huge index.
        if (model < 0 || static_cast<size_t>(model) >= map.models.size()) continue;
        map.models[static_cast<size_t>(model)].mins = box.mins;
        map.models[static_cast<size_t>(model)].maxs = box.maxs;
    }
    for (CompiledMap::Texture& t : map.textures) {
        for (const CompiledMap::Texture& given : texture_pixels_) {
            // Replaces the whole record, including its missing flag, so this has to run before the
            // missing names are applied. With several entries of one name the last wins; a name no
            // brush uses has no effect.
            if (given.name == t.name) t = given;
        }
        for (const std::string& name : missing_textures_) t.missing = t.missing || name == t.name;
    }
    return map;
}

std::vector<uint8_t> MapBuilder::build() const {
    std::string text = entities_;
    if (!custom_entities_) {
        std::vector<MapEntityKeys> all = model_keys_;
        all.insert(all.end(), extra_entities_.begin(), extra_entities_.end());
        text = quote_entities(all);
    }
    auto bspx = bspx_;
    // The brush list goes behind the lumps the caller added.
    if (brush_list_) bspx.emplace_back("BRUSHLIST", brush_list_lump(models_));
    CompiledMap map = compile();
    if (!lit_faces_) return map_write(map, variant_, text, lighting_, bspx);
    std::vector<uint8_t> light;
    std::vector<zcore::Vec3> corners;
    for (size_t f = 0; f < map.faces.size(); ++f) {
        CompiledMap::Face& face = map.faces[f];
        const CompiledMap::Texinfo& ti = map.texinfo[face.texinfo];
        if (ti.flags & 1) continue; // sky and liquids have no lightmap
        corners.clear();
        for (uint32_t e = 0; e < face.num_edges; ++e) {
            const int32_t se = map.surf_edges[face.first_edge + e];
            // A negative surfedge walks its edge backwards, so its starting corner is the edge's
            // second vertex.
            corners.push_back(map.vertexes[map.edges[static_cast<size_t>(std::abs(se))][se < 0 ? 1 : 0]]);
        }
        const auto [w, h] = map_face_luxels(corners, ti.s_axis, ti.t_axis);
        // Taken before the samples are appended, so it points at this face's first one. Faces
        // skipped above keep the offset -1.
        face.light_offset = static_cast<int32_t>(light.size());
        face.styles = {0, 255, 255, 255};
        for (size_t i = 0; i < w * h; ++i) light.push_back(map_face_sample(f, i));
    }
    return map_write(map, variant_, text, light, bspx);
}

std::vector<uint8_t> map_write(const CompiledMap& map, MapVariant variant, const std::string& entities,
                               const std::vector<uint8_t>& lighting,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& bspx) {
    // Two independent choices: wide selects 32-bit indices and counts, floats selects float bounds
    // for nodes and leafs. Bsp2Short is wide but still stores 16-bit bounds.
    const bool wide = variant == MapVariant::Bsp2Short || variant == MapVariant::Bsp2;
    const bool floats = variant == MapVariant::Bsp2;
    const bool console = variant == MapVariant::ConsoleEdition;

    std::array<std::vector<uint8_t>, 15> lumps;
    {
        ByteWriter w;
        w.cstr(entities);
        lumps[0] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& p : map.planes) {
            vec(w, p.normal);
            w.f32(p.dist).i32(p.type);
        }
        lumps[1] = w.take();
    }
    {
        ByteWriter w;
        w.i32(static_cast<int32_t>(map.textures.size()));
        const size_t table = w.size();
        // Reserves one offset per texture, patched once its position is known. With two textures
        // the table starts at 4 and the first texture at 12. Offsets count from the start of this
        // lump.
        for (size_t i = 0; i < map.textures.size(); ++i) w.i32(0);
        for (size_t i = 0; i < map.textures.size(); ++i) {
            const auto& t = map.textures[i];
            if (t.missing) {
                w.patch_i32(table + 4 * i, -1);
                continue;
            }
            const size_t start = w.size();
            w.patch_i32(table + 4 * i, static_cast<int32_t>(start));
            w.str_fixed(t.name, 16).u32(t.width).u32(t.height);
            if (console) w.u32(0);
            // 16 bytes of name, 8 of size and 16 for four level offsets make 40; the extra console
            // word makes 44. Level offsets count from the texture's own start: 40, 296, 360 and
            // 376 for a 16x16 texture.
            const uint32_t header = console ? 44 : 40;
            uint32_t at = header;
            for (int k = 0; k < 4; ++k) {
                w.u32(at);
                at += static_cast<uint32_t>(t.mips[k].size());
            }
            for (int k = 0; k < 4; ++k) w.bytes(t.mips[k]);
        }
        lumps[2] = map.textures.empty() ? std::vector<uint8_t>{} : w.take();
    }
    {
        ByteWriter w;
        for (const auto& v : map.vertexes) vec(w, v);
        lumps[3] = w.take();
    }
    lumps[4] = map.visibility;
    {
        ByteWriter w;
        for (const auto& n : map.nodes) {
            w.u32(n.plane);
            if (!wide) {
                w.u16(narrow(n.children[0])).u16(narrow(n.children[1]));
                bounds16(w, n.mins, n.maxs);
                w.u16(static_cast<uint16_t>(n.first_face)).u16(static_cast<uint16_t>(n.num_faces));
            } else {
                w.i32(n.children[0]).i32(n.children[1]);
                if (floats) {
                    vec(w, n.mins);
                    vec(w, n.maxs);
                } else {
                    bounds16(w, n.mins, n.maxs);
                }
                w.u32(n.first_face).u32(n.num_faces);
            }
        }
        lumps[5] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& t : map.texinfo) {
            for (float f : t.s_axis) w.f32(f);
            for (float f : t.t_axis) w.f32(f);
            w.u32(t.miptex).u32(t.flags);
        }
        lumps[6] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& f : map.faces) {
            // Console lighting offsets count 16-bit samples; the reader halves what it finds.
            const int32_t light = console && f.light_offset > 0 ? f.light_offset * 2 : f.light_offset;
            if (!wide) {
                w.u16(static_cast<uint16_t>(f.plane)).u16(static_cast<uint16_t>(f.side)).u32(f.first_edge);
                w.u16(static_cast<uint16_t>(f.num_edges)).u16(static_cast<uint16_t>(f.texinfo));
            } else {
                w.u32(f.plane).u32(f.side).u32(f.first_edge).u32(f.num_edges).u32(f.texinfo);
            }
            for (uint8_t s : f.styles) w.u8(s);
            // Only positive offsets were doubled for the console variant, so the -1 of an unlit
            // face is stored unchanged.
            w.i32(light);
        }
        lumps[7] = w.take();
    }
    lumps[8] = lighting;
    {
        ByteWriter w;
        for (const auto& c : map.clipnodes) {
            w.u32(c.plane);
            if (!wide)
                w.u16(narrow(c.children[0])).u16(narrow(c.children[1]));
            else
                w.i32(c.children[0]).i32(c.children[1]);
        }
        lumps[9] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& l : map.leafs) {
            w.i32(l.contents).i32(l.vis_offset);
            if (floats) {
                vec(w, l.mins);
                vec(w, l.maxs);
            } else {
                bounds16(w, l.mins, l.maxs);
            }
            if (!wide)
                w.u16(static_cast<uint16_t>(l.first_mark_surface))
                    .u16(static_cast<uint16_t>(l.num_mark_surfaces));
            else
                w.u32(l.first_mark_surface).u32(l.num_mark_surfaces);
            w.u32(0); // ambient levels
        }
        lumps[10] = w.take();
    }
    {
        ByteWriter w;
        for (uint32_t m : map.mark_surfaces) wide ? w.u32(m) : w.u16(static_cast<uint16_t>(m));
        lumps[11] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& e : map.edges)
            wide ? w.u32(e[0]).u32(e[1])
                 : w.u16(static_cast<uint16_t>(e[0])).u16(static_cast<uint16_t>(e[1]));
        lumps[12] = w.take();
    }
    {
        ByteWriter w;
        for (int32_t s : map.surf_edges) w.i32(s);
        lumps[13] = w.take();
    }
    {
        ByteWriter w;
        for (const auto& m : map.models) {
            vec(w, m.mins);
            vec(w, m.maxs);
            vec(w, m.origin);
            // map_compile() fills the first three entries; the fourth stays 0.
            for (int32_t h : m.head_nodes) w.i32(h);
            w.i32(m.vis_leafs).i32(m.first_face).i32(m.num_faces);
        }
        lumps[14] = w.take();
    }

    ByteWriter out;
    switch (variant) {
    case MapVariant::Bsp29:
        out.u32(29);
        break;
    case MapVariant::Bsp2Short:
        out.str("2PSB");
        break;
    case MapVariant::Bsp2:
        out.str("BSP2");
        break;
    case MapVariant::ConsoleEdition:
        out.str(" 46Z");
        break;
    }
    const size_t directory = out.size();
    out.fill(8 * 15);
    for (int i = 0; i < 15; ++i) {
        out.align(4);
        // Recorded after the padding, so the offset names the lump's first byte, while the length
        // leaves padding out. A lump's index in the array is its place in the directory, so the
        // order must not change.
        out.patch_u32(directory + 8 * i, static_cast<uint32_t>(out.size()));
        out.patch_u32(directory + 8 * i + 4, static_cast<uint32_t>(lumps[i].size()));
        out.bytes(lumps[i]);
    }
    if (!bspx.empty()) {
        out.align(4);
        out.str("BSPX").u32(static_cast<uint32_t>(bspx.size()));
        const size_t entries = out.size();
        out.fill(32 * bspx.size());
        for (size_t i = 0; i < bspx.size(); ++i) {
            out.align(4);
            const size_t at = entries + 32 * i;
            // An entry is 32 bytes: 24 of name, then offset and length. Short names are padded
            // with zeros and longer ones cut; a name of exactly 24 characters has no terminator.
            // Offsets count from the start of the file.
            for (size_t k = 0; k < 24; ++k)
                out.patch_u8(at + k, k < bspx[i].first.size() ? static_cast<uint8_t>(bspx[i].first[k]) : 0);
            out.patch_u32(at + 24, static_cast<uint32_t>(out.size()));
            out.patch_u32(at + 28, static_cast<uint32_t>(bspx[i].second.size()));
            out.bytes(bspx[i].second);
        }
    }
    return out.take();
}

} // namespace zsupport
