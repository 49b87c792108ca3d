// Maps from fuzz bytes through the world build, the CPU side of the world load and the queries: either a
// map file the format reader accepts, or map records made directly from the bytes with any indices. Every
// walk ends, every range stays inside its list and every atlas rectangle inside its 2048 x 2048 page.
#include "zformats/bsp.h"
#include "zrender/destinations.h"
#include "zrender/shadow_lights.h"
#include "zrender/world.h"
#include "zrender/world_draw.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"

#include <cstring>
#include <vector>

namespace {

// The first byte picks the path: the built maps get a 1 in front to reach the format reader, and
// the list starting with 0 is turned into records. The run of 0x41 is odd too, so the reader gets
// its other 199 bytes.
zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs inputs;
    for (auto builder : {zsupport::box_room_map(), zsupport::water_map(), zsupport::two_rooms_map()}) {
        std::vector<uint8_t> bytes{1};
        auto map = builder.build();
        bytes.insert(bytes.end(), map.begin(), map.end());
        inputs.push_back(std::move(bytes));
    }
    inputs.push_back({0, 3, 2, 4, 5, 1, 0, 9, 0x80, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    inputs.push_back(std::vector<uint8_t>(200, 0x41));
    return inputs;
});

// A byte below 12 picks a table value, among them huge ones and infinity. Any other byte is
// dropped and the next one, taken as signed, is scaled by 8: 200 then 0xFF gives -8. The result is
// never NaN.
float fuzz_float(zsupport::FuzzBytes& in) {
    static const float kValues[] = {0, 1, -1, 16, -16, 0.5f, 256, -256, 4096, 1e30f, -1e30f, 1.0f / 0.0f};
    uint8_t b = in.byte();
    if (b < 12) return kValues[b];
    return static_cast<float>(static_cast<int8_t>(in.byte())) * 8.0f;
}

// Mostly valid indices with some just past the end: for a count of 8, byte 17 gives 17 % 10 = 7,
// while byte 9 gives 9, which is out of range. Byte 255 takes a whole word instead, so any 32-bit
// index can occur.
uint32_t fuzz_index(zsupport::FuzzBytes& in, size_t count) {
    uint8_t b = in.byte();
    if (b == 255) return in.word();
    return count ? b % (count + 2) : b;
}

// Builds small lists whose references to one another are left unchecked on purpose of the walk
// tests: indices may miss their list, and counts may run past its end.
zformats::BspFile synthesized(zsupport::FuzzBytes& in) {
    zformats::BspFile m;
    size_t planes = in.byte() % 8, nodes = in.byte() % 12, leaves = in.byte() % 10, verts = in.byte() % 16,
           faces = in.byte() % 10, textures = in.byte() % 4;
    for (size_t i = 0; i < planes; ++i) {
        // Planes face along one axis, and the stored type is that same axis, so the two agree.
        uint8_t axis = in.byte() % 3;
        zcore::Vec3 n;
        n[axis] = 1;
        m.planes.push_back({n, fuzz_float(in), axis});
    }
    for (size_t i = 0; i < nodes; ++i) {
        zformats::BspNode n;
        n.plane = fuzz_index(in, planes);
        // Children run from -128 to 127. Negative values stand for leaves in the BSP format, and
        // the others may name the node itself or an earlier one, so the tree can contain loops.
        n.children = {static_cast<int32_t>(static_cast<int8_t>(in.byte())),
                      static_cast<int32_t>(static_cast<int8_t>(in.byte()))};
        n.first_face = fuzz_index(in, faces);
        n.num_faces = in.byte() % 8;
        m.nodes.push_back(n);
    }
    for (size_t i = 0; i < leaves; ++i) {
        zformats::BspLeaf l;
        l.contents = -static_cast<int32_t>(in.byte() % 6);
        // May be negative or lie past the visibility bytes, of which there are at most 15.
        l.vis_offset = static_cast<int8_t>(in.byte());
        // The 8 matches the fixed number of mark surfaces added below; first plus count can still
        // run past it.
        l.first_mark_surface = fuzz_index(in, 8);
        l.num_mark_surfaces = fuzz_index(in, 8);
        l.mins = {fuzz_float(in), fuzz_float(in), fuzz_float(in)};
        l.maxs = {fuzz_float(in), fuzz_float(in), fuzz_float(in)};
        m.leafs.push_back(l);
    }
    for (size_t i = 0; i < 8; ++i) m.mark_surfaces.push_back(fuzz_index(in, faces));
    for (size_t i = 0; i < verts; ++i) m.vertexes.push_back({fuzz_float(in), fuzz_float(in), fuzz_float(in)});
    // There are as many edges and surface edges as vertices, so verts also serves as the bound for
    // a face's first edge.
    for (size_t i = 0; i < verts; ++i) m.edges.push_back({{fuzz_index(in, verts), fuzz_index(in, verts)}});
    // A negative entry means the edge is walked backwards in the BSP format.
    for (size_t i = 0; i < verts; ++i) m.surf_edges.push_back(static_cast<int8_t>(in.byte()));
    for (size_t i = 0; i < textures; ++i) {
        zformats::MipTexture t;
        const char* names[] = {"wall", "sky1", "*lava", "{grate", "+0a", "-1a"};
        t.name = names[in.byte() % 6];
        // The kind is derived from the name, so the two cannot disagree.
        t.kind = zformats::texture_kind(t.name);
        t.width = t.height = 16;
        m.textures.push_back(t);
        zformats::BspTexinfo ti;
        ti.s_axis = {fuzz_float(in), fuzz_float(in), fuzz_float(in), fuzz_float(in)};
        ti.t_axis = {fuzz_float(in), fuzz_float(in), fuzz_float(in), fuzz_float(in)};
        // Each texture gets one texinfo, which is why faces draw their texinfo index from the
        // texture count.
        ti.miptex = fuzz_index(in, textures);
        ti.flags = in.byte() & 1;
        m.texinfo.push_back(ti);
    }
    for (size_t i = 0; i < faces; ++i) {
        zformats::BspFace f;
        f.plane = fuzz_index(in, planes);
        f.side = in.byte() & 1;
        f.first_edge = fuzz_index(in, verts);
        // Usually 0 to 7, so faces with too few edges for a polygon occur.
        f.num_edges = fuzz_index(in, 6);
        f.texinfo = fuzz_index(in, textures);
        f.styles = {in.byte(), in.byte(), 255, 255};
        f.light_offset = static_cast<int8_t>(in.byte());
        m.faces.push_back(f);
    }
    // A length of 0 makes a map without light data.
    m.lighting.assign(in.byte(), 7);
    // Up to 11 entries, chosen apart from the face count, so the table may be shorter than the
    // face list.
    if (in.byte() & 1) m.lightmap_shifts = std::vector<uint8_t>(in.byte() % 12, in.byte());
    if (in.byte() & 1) m.lightmap_offsets = std::vector<uint32_t>(in.byte() % 12, in.byte());
    m.visibility.assign(in.byte() % 16, in.byte());
    zformats::BspModel model;
    model.vis_leafs = static_cast<int8_t>(in.byte());
    model.first_face = static_cast<int8_t>(in.byte());
    model.num_faces = static_cast<int8_t>(in.byte());
    m.models.push_back(model);
    return m;
}

void check_world(const zrender::RenderWorld& w) {
    for (const zrender::WorldSurface& s : w.surfaces) {
        // Widened to 64 bits so that a wrapped sum cannot pass as a small one.
        ZORVA_FUZZ_CHECK(uint64_t{s.first_index} + s.index_count <= w.indices.size());
        ZORVA_FUZZ_CHECK(s.block == zrender::kNone || s.block < w.lightmap_blocks.size());
    }
    for (uint32_t i : w.indices) ZORVA_FUZZ_CHECK(i < w.vertices.size());
    for (const zrender::LightmapBlock& b : w.lightmap_blocks) {
        // The position packs x into the low 14 bits and y into the next 14: x 128 and y 64 are
        // stored as 64 * 16384 + 128 = 1048704. The size holds the width in its low half and the
        // height in its high half.
        uint32_t x = b.position & 0x3FFF, y = (b.position >> 14) & 0x3FFF;
        uint32_t bw = b.size & 0xFFFF, bh = b.size >> 16;
        ZORVA_FUZZ_CHECK(x + bw <= 2048 && y + bh <= 2048);
        ZORVA_FUZZ_CHECK(b.page < float(w.page_count));
        if (b.first_sample != zrender::kNone) {
            // Styles count up to the first 255, and each has one sample per texel: two styles on a
            // 4 x 3 block need 24 samples from first_sample on.
            uint32_t styles = 0;
            while (styles < 4 && b.styles[styles] != 255) ++styles;
            ZORVA_FUZZ_CHECK(uint64_t{b.first_sample} + uint64_t{styles} * bw * bh <= w.light_samples.size());
        }
    }
    for (const auto& v : w.visible_leaves) ZORVA_FUZZ_CHECK(v.leaf < w.leaves.size());
    for (const auto& p : w.batches.pairs)
        ZORVA_FUZZ_CHECK(p.surface < w.surfaces.size() && p.leaf < w.leaves.size());
    // With no batches at all, the only batch number accepted is 0.
    for (const auto& rec : w.batches.records)
        ZORVA_FUZZ_CHECK(rec.batch < std::max(w.batches.batch_count, 1u));
}

// The CPU draw records over what a point sees, in an arena of a fuzzed size: every command and group
// stays inside the arena and every command's indices are world indices.
void check_draw_records(zrender::RenderWorld& w, zsupport::FuzzBytes& in) {
    w.draws = zrender::surface_draw_records(w.surfaces);
    // Keeps at least one list even when the map has no textures.
    w.texture_surface_lists.assign(std::max<size_t>(w.texture_kinds.size(), 1), {});
    // From 64 to 16384 bytes, so the builders also meet an arena too small for their output.
    std::vector<uint8_t> bytes(64 + 64 * size_t{in.byte()});
    zrender::ArenaWriter arena{bytes.data(), bytes.size(), in.byte() % 8u};
    zrender::LightmapUpdateSet marks;
    zrender::lightmap_update_set_reset(marks, static_cast<uint32_t>(w.lightmap_blocks.size()));
    zrender::Frustum open;
    // With a zero normal, each finite point gets the same plane value, 1, so position plays no
    // part in culling.
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    const std::array<float, 3> eye{fuzz_float(in), fuzz_float(in), fuzz_float(in)};
    // A leaf past the list is allowed (everything is then visible); the walk just has to end.
    zrender::world_eye_leaf(w, eye);
    auto visible = zrender::world_view_surfaces(w, eye, open);
    const zrender::Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto b = zrender::brush_instance_build(w, arena, visible.surfaces, in.byte() & 1, fuzz_float(in),
                                           {fuzz_float(in), 1, 0.5f, 1}, fuzz_float(in), identity, marks);
    ZORVA_FUZZ_CHECK(arena.offset <= bytes.size());
    for (const auto* g : {&b.opaque[0], &b.opaque[1], &b.opaque[2], &b.translucent[0]}) {
        // A command is five 32-bit words, 20 bytes, with the index count in word 0 and the first
        // index in word 2.
        ZORVA_FUZZ_CHECK(g->offset + uint64_t{g->count} * 20 <= bytes.size());
        for (uint32_t i = 0; i < g->count; ++i) {
            uint32_t cmd[5];
            // Copied out because the byte offset need not suit a uint32_t read in place.
            std::memcpy(cmd, bytes.data() + g->offset + i * 20, 20);
            // The first index counts 4-byte steps from the start of the arena: first index 16 with
            // 6 indices covers bytes 64 to 87. This must hold before the loop below reads them.
            ZORVA_FUZZ_CHECK(uint64_t{cmd[2]} * 4 + uint64_t{cmd[0]} * 4 <= bytes.size());
            for (uint32_t k = 0; k < cmd[0]; ++k) {
                uint32_t v;
                std::memcpy(&v, bytes.data() + (uint64_t{cmd[2]} + k) * 4, 4);
                ZORVA_FUZZ_CHECK(v < w.vertices.size());
            }
        }
    }
    // The build has to leave the per-texture lists empty again.
    for (const auto& list : w.texture_surface_lists) ZORVA_FUZZ_CHECK(list.empty());
    ZORVA_FUZZ_CHECK(zrender::reflection_planes_gather(w, eye, open).size() <= zrender::kMaxReflectionPlanes);
    zrender::SelectedLight light;
    light.shadow = 1;
    light.origin = eye;
    light.radius = fuzz_float(in);
    // Uses what the brush build left of the arena; one light in must give one entry out, however
    // little room remains.
    auto shadows = zrender::shadow_lights_build(&w, std::span(&light, 1), arena, 0.0, {1, 1, 1, 1});
    ZORVA_FUZZ_CHECK(shadows.size() == 1 && arena.offset <= bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zformats::BspFile map;
    // An empty input has no selector byte and goes to the synthesized branch.
    if (size > 0 && (data[0] & 1)) {
        auto read = zformats::bsp_read({data + 1, size - 1});
        if (!read) return 0;
        map = std::move(*read);
    } else {
        // Skips the selector byte. The reader branch leaves the cursor alone, so there the query
        // points below are drawn from the start of the input.
        in.byte();
        map = synthesized(in);
    }
    zrender::RenderWorld w;
    w.nodes = map.nodes;
    w.planes = map.planes;
    w.leaves = map.leafs;
    w.mark_surfaces = map.mark_surfaces;
    w.visibility = map.visibility;
    w.has_light_data = !map.lighting.empty();
    // Clamped before the cast, since a count of -1 would become 4294967295.
    w.visible_leaf_count =
        map.models.empty() ? 0 : static_cast<uint32_t>(std::max(map.models[0].vis_leafs, 0));
    // A missing texture still adds an empty name, which keeps the name indices in step with the
    // map's.
    for (const auto& t : map.textures) w.texture_names.push_back(t ? t->name : std::string());
    zrender::world_build(w, map, {}, 0);
    w.liquid_vis_safe = zrender::world_liquid_vis_safe(w);
    if (!w.submodels.empty())
        zrender::world_liquid_levels(w, w.submodels[0].first_surface, w.submodels[0].surface_count);
    std::vector<zrender::WorldTextureKind> kinds(map.textures.size());
    zrender::batch_table_build(w, kinds, w.batches);
    // Only four style values, while faces may carry any style byte, so lookups past this list are
    // exercised.
    std::vector<int32_t> styles(4, 256);
    zrender::Frustum open;
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        std::array<float, 3> p{fuzz_float(in), fuzz_float(in), fuzz_float(in)};
        zrender::world_trace(w, p, styles);
        zrender::world_liquid_level(w, p);
        auto list = zrender::world_point_surfaces(w, p);
        for (uint32_t s : *list) ZORVA_FUZZ_CHECK(s < w.surfaces.size());
        zrender::world_view_surfaces(w, p, open);
        zrender::world_leaf_surfaces(w, fuzz_index(in, w.leaves.size()));
    }
    // Set before the draw check, which sizes its per-texture lists from it.
    w.texture_kinds = kinds;
    check_draw_records(w, in);
    // Runs last, so it also covers whatever the queries and draw builds changed in the world.
    check_world(w);
    return 0;
}
