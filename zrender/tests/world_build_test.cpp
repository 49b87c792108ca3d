// The render world build on small maps made in code: polygons, lightmap geometry, the atlas, light
// samples, texture animations and the texture base of extra files; and the CPU mip chains.
#include "zrender/world.h"
#include "zrender/world_textures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zformats::BspFile;
using zrender::RenderWorld;

zformats::MipTexture texture(std::string name, uint32_t w = 16, uint32_t h = 16) {
    zformats::MipTexture t;
    t.kind = zformats::texture_kind(name);
    t.name = std::move(name);
    t.width = w;
    t.height = h;
    for (int k = 0; k < 4; ++k) t.mips.emplace_back(uint64_t{std::max(w >> k, 1u)} * std::max(h >> k, 1u), 1);
    return t;
}

// A map of faces in the z = 0 plane, one texinfo per texture, s along x and t along y.
struct FlatMap {
    BspFile map;
    FlatMap() { map.planes.push_back({{0, 0, 1}, 0, 2}); }
    uint32_t add_texture(std::string name, uint32_t flags = 0) {
        map.textures.push_back(texture(std::move(name)));
        zformats::BspTexinfo ti;
        ti.s_axis = {1, 0, 0, 0};
        ti.t_axis = {0, 1, 0, 0};
        ti.miptex = static_cast<uint32_t>(map.textures.size() - 1);
        ti.flags = flags;
        map.texinfo.push_back(ti);
        return static_cast<uint32_t>(map.texinfo.size() - 1);
    }
    // A polygon through the given points.
    size_t add_face(const std::vector<std::array<float, 2>>& points, uint32_t texinfo = 0, int32_t light = -1,
                    std::array<uint8_t, 4> styles = {0, 255, 255, 255}) {
        zformats::BspFace f;
        f.plane = 0;
        f.texinfo = texinfo;
        f.first_edge = static_cast<uint32_t>(map.surf_edges.size());
        f.num_edges = static_cast<uint32_t>(points.size());
        f.styles = styles;
        f.light_offset = light;
        for (const auto& p : points) {
            map.vertexes.push_back({p[0], p[1], 0});
            uint32_t v = static_cast<uint32_t>(map.vertexes.size() - 1);
            map.edges.push_back({{v, v}});
            map.surf_edges.push_back(static_cast<int32_t>(map.edges.size() - 1));
        }
        map.faces.push_back(f);
        return map.faces.size() - 1;
    }
    size_t add_square(float x0, float y0, float size, uint32_t texinfo = 0, int32_t light = -1) {
        return add_face({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, texinfo, light);
    }
};

RenderWorld built(const BspFile& map, const zrender::WorldLightSources& light = {}) {
    RenderWorld w;
    zrender::world_build(w, map, light, 0);
    return w;
}

TEST(WorldBuild, PolygonsBecomeFans) {
    FlatMap m;
    m.add_texture("wall");
    m.add_face({{0, 0}, {16, 0}, {0, 16}});
    m.add_face({{0, 0}, {16, 0}});
    m.add_square(0, 0, 16);
    RenderWorld w = built(m.map);
    ASSERT_EQ(w.surfaces.size(), 3u);
    EXPECT_EQ(w.surfaces[0].index_count, 3u);
    EXPECT_EQ(w.surfaces[1].index_count, 0u);
    EXPECT_EQ(w.surfaces[1].first_index, 3u);
    EXPECT_EQ(w.surfaces[1].block, zrender::kNone);
    EXPECT_EQ(w.surfaces[2].index_count, 6u);
    EXPECT_EQ(w.vertices.size(), 7u);
    EXPECT_EQ(w.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(w.surfaces[2].mins, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(w.surfaces[2].maxs, (std::array<float, 3>{16, 16, 0}));
    EXPECT_EQ(w.vertices[3].normal[2], 1.0f);
}

TEST(WorldBuild, BadIndicesGiveEmptySurfacesAndNeverReadOutside) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16);
    m.map.faces.push_back(m.map.faces[0]);
    m.map.faces.back().texinfo = 99;
    m.map.faces.push_back(m.map.faces[0]);
    m.map.faces.back().plane = 7;
    m.map.faces.push_back(m.map.faces[0]);
    m.map.faces.back().first_edge = 0xFFFFFFF0u; // past the surfedges: no polygon
    m.map.faces.push_back(m.map.faces[0]);
    m.map.surf_edges.push_back(1000000); // an edge past the list reads as vertex 0
    m.map.surf_edges.push_back(-3);
    m.map.surf_edges.push_back(2);
    m.map.faces.back().first_edge = 4;
    m.map.faces.back().num_edges = 3;
    m.map.texinfo[0].miptex = 0x80000000u; // negative reads as texture 0
    RenderWorld w = built(m.map);
    ASSERT_EQ(w.surfaces.size(), 5u);
    for (size_t i : {1, 2}) {
        EXPECT_EQ(w.surfaces[i].index_count, 0u);
        EXPECT_EQ(w.surfaces[i].plane, (std::array<float, 4>{0, 0, 1, 0}));
        EXPECT_EQ(w.surfaces[i].mins[0], 3.4028235e38f);
    }
    EXPECT_EQ(w.surfaces[3].index_count, 0u);
    EXPECT_EQ(w.surfaces[4].index_count, 3u);
    EXPECT_EQ(w.surfaces[4].texture, 0u);
}

TEST(WorldBuild, ClassicLightmapGeometry) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16);
    m.add_square(-8, 0, 16); // extents off the luxel grid: one more luxel
    RenderWorld w = built(m.map);
    const auto& s = w.surfaces[0];
    EXPECT_EQ(s.extents[0], 16);
    EXPECT_EQ(s.extents[1], 16);
    EXPECT_EQ(s.lm_width, 2u);
    EXPECT_EQ(s.lm_height, 2u);
    EXPECT_EQ(s.lm_s[0], 1.0f / 16);
    ASSERT_NE(s.block, zrender::kNone);
    EXPECT_EQ(w.lightmap_blocks[s.block].size, 2u | 2u << 16);
    EXPECT_EQ(w.lightmap_blocks[s.block].fullbright, 1.0f); // the map has no light data
    EXPECT_EQ(w.lightmap_blocks[s.block].first_sample, zrender::kNone);
    EXPECT_EQ(w.surfaces[1].tex_mins[0], -16);
    EXPECT_EQ(w.surfaces[1].lm_width, 3u);
    // Vertex lightmap coordinates: the luxel centre of the block's corner.
    EXPECT_FLOAT_EQ(w.vertices[0].lightmap[0], 0.5f / 2048);
}

TEST(WorldBuild, LightmapShiftAndOffsetLumps) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16, 0, 0);
    m.add_square(0, 0, 16, 0, 0);
    m.map.lighting.assign(64, 9);
    m.map.lightmap_offsets = std::vector<uint32_t>{5, 5};
    {
        RenderWorld w = built(m.map); // LMOFFSET without LMSHIFT is ignored
        EXPECT_EQ(w.light_samples.size(), 8u);
        EXPECT_EQ(w.lightmap_blocks[0].first_sample, 0u);
    }
    m.map.lightmap_shifts = std::vector<uint8_t>{20, 3};
    RenderWorld w = built(m.map);
    EXPECT_EQ(w.surfaces[0].lm_s[0], 1.0f / 32768); // 20 acts as 15
    EXPECT_EQ(w.surfaces[0].lm_width, 2u);
    EXPECT_EQ(w.surfaces[1].lm_width, 3u); // 8-unit luxels
    EXPECT_EQ(w.lightmap_blocks[1].luxel[0], 8.0f);
    EXPECT_EQ(w.light_samples.size(), 4u + 9u);
}

TEST(WorldBuild, AtlasPagesFillLeftmostLowestFirst) {
    zrender::AtlasAllocator a;
    auto wide = zrender::atlas_place(a, 2048, 10);
    EXPECT_EQ(wide.x, 0u);
    EXPECT_EQ(wide.y, 0u);
    auto small = zrender::atlas_place(a, 4, 4);
    EXPECT_EQ(small.x, 0u);
    EXPECT_EQ(small.y, 10u);
    auto next = zrender::atlas_place(a, 4, 2);
    EXPECT_EQ(next.x, 4u);
    EXPECT_EQ(next.y, 10u);
    // The lowest run of 2040 columns is at 10; 10 + 2040 passes 2048: a new page, placed at (0, 0).
    auto tall = zrender::atlas_place(a, 2040, 2040);
    EXPECT_EQ(tall.page, 1u);
    EXPECT_EQ(tall.x, 0u);
    EXPECT_EQ(tall.y, 0u);
    // Exactly 2048: best 0 + 2048 still fits.
    zrender::AtlasAllocator b;
    EXPECT_EQ(zrender::atlas_place(b, 1, 2048).page, 0u);
    auto beside = zrender::atlas_place(b, 2047, 2048);
    EXPECT_EQ(beside.x, 1u);
    EXPECT_EQ(beside.page, 0u);
    EXPECT_EQ(zrender::atlas_place(b, 1, 1).page, 1u);
    // A full-height rectangle on a fresh page, and the page count after a build.
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16 * 2047);
    m.add_square(0, 0, 16 * 2047);
    RenderWorld w = built(m.map);
    EXPECT_EQ(w.page_count, 2u);
    EXPECT_EQ(w.lightmap_blocks[1].page, 1.0f);
}

TEST(WorldBuild, SurfacesWithoutLightmaps) {
    FlatMap m;
    m.add_texture("sky1");
    m.add_texture("*water");
    m.add_texture("wall", 1);
    m.add_square(0, 0, 16, 0);
    m.add_square(0, 0, 16, 1);
    m.add_square(0, 0, 16, 2);
    m.add_square(0, 0, 16 * 2048, 2); // too wide for a page
    m.map.texinfo[2].flags = 0;
    m.map.faces.pop_back();
    m.map.faces.push_back(m.map.faces[0]);
    m.add_square(0, 0, 16 * 2048, 2);
    m.map.texinfo.push_back(m.map.texinfo[2]);
    m.map.texinfo[2].flags = 1;
    m.map.faces.back().texinfo = 3;
    RenderWorld w = built(m.map);
    EXPECT_EQ(w.surfaces[0].kind, zrender::kSurfaceSky);
    EXPECT_EQ(w.surfaces[1].kind, zrender::kSurfaceLiquid);
    for (size_t i : {0, 1, 2, 4}) EXPECT_EQ(w.surfaces[i].block, zrender::kNone) << i;
    EXPECT_EQ(w.surfaces[4].lm_width, 2049u);
    for (const auto& v : w.vertices) {
        EXPECT_EQ(v.lightmap[0], 0.0f);
        EXPECT_EQ(v.lightmap[2], 0.0f);
    }
}

TEST(WorldBuild, LightSourcesAndTheirLengths) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16, 0, 0); // 2 x 2 luxels, one style
    m.map.lighting = {10, 20, 30, 40};
    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
        RenderWorld w = built(m.map, {rgb, std::nullopt, std::nullopt});
        EXPECT_EQ(w.light_samples[0], 0x030201u);
        EXPECT_EQ(w.lightmap_blocks[0].fullbright, 0.0f);
    }
    std::vector<uint8_t> odd(rgb.begin(), rgb.end() - 3);
    RenderWorld mono = built(m.map, {odd, std::nullopt, std::nullopt});
    EXPECT_EQ(mono.light_samples[1], 0x141414u);
    std::vector<uint32_t> hdr = {0x11111111u, 2, 3, 4};
    RenderWorld h = built(m.map, {rgb, hdr, std::nullopt});
    EXPECT_EQ(h.light_samples[0], 0x11111111u);
    EXPECT_TRUE(h.surfaces[0].e5bgr9);
    EXPECT_EQ(h.lightmap_blocks[0].position >> 31, 1u);
    EXPECT_TRUE(h.hdr_light);
    // A map without light of its own and a coloured file of no whole samples: the file is not used and the
    // map's empty lump gives no samples either (its count came from the file).
    {
        FlatMap dark = m;
        dark.map.lighting.clear();
        std::vector<uint8_t> ragged = rgb;
        ragged.insert(ragged.end(), {13, 14}); // four samples and two bytes
        RenderWorld w = built(dark.map, {ragged, std::nullopt, std::nullopt});
        EXPECT_TRUE(w.light_samples.empty());
        EXPECT_EQ(w.lightmap_blocks[0].fullbright, 1.0f);
    }
    // Samples that would run past the data leave the block without samples.
    m.map.faces[0].light_offset = 1;
    RenderWorld past = built(m.map);
    EXPECT_EQ(past.lightmap_blocks[0].first_sample, zrender::kNone);
    EXPECT_EQ(past.lightmap_blocks[0].fullbright, 0.0f);
}

TEST(WorldBuild, DirectionSamplesKeepTheIndexOfTheirLightSample) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16, 0, 0);
    m.add_square(0, 0, 16, 0, 4);
    m.map.lighting.assign(8, 50);
    RenderWorld w;
    zrender::world_build(w, m.map, {}, 0); // no directions yet
    FlatMap m2 = m;
    std::vector<uint8_t> dir(24, 7);
    zrender::world_build(w, m2.map, {std::nullopt, std::nullopt, dir}, 1);
    ASSERT_EQ(w.light_samples.size(), 16u);
    ASSERT_EQ(w.direction_samples.size(), 16u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(w.direction_samples[i], 0x808080u);
    EXPECT_EQ(w.direction_samples[8], 0x070707u);
    EXPECT_TRUE(w.surfaces[2].has_directions);
    EXPECT_EQ(w.lightmap_blocks[2].position >> 30 & 1, 1u);
    // A later file without directions pads its samples.
    zrender::world_build(w, m.map, {}, 2);
    EXPECT_EQ(w.direction_samples.size(), w.light_samples.size());
}

TEST(WorldBuild, TextureAnimations) {
    FlatMap m;
    for (const char* n : {"+0lava", "+1lava", "+alava", "+0x", "+2x", "-0rnd", "-1RND", "wall"})
        m.add_texture(n);
    RenderWorld w = built(m.map);
    ASSERT_EQ(w.texture_anims.size(), 8u);
    for (size_t i : {0, 1, 2}) {
        EXPECT_EQ(w.texture_anims[i].primary, (std::vector<uint32_t>{0, 1})) << i;
        EXPECT_EQ(w.texture_anims[i].alternate, (std::vector<uint32_t>{2})) << i;
        EXPECT_FALSE(w.texture_anims[i].random);
    }
    EXPECT_EQ(w.texture_anims[3].primary, (std::vector<uint32_t>{3}));
    EXPECT_TRUE(w.texture_anims[4].primary.empty());
    EXPECT_EQ(w.texture_anims[5].primary, (std::vector<uint32_t>{5, 6}));
    EXPECT_TRUE(w.texture_anims[5].random);
    EXPECT_TRUE(w.texture_anims[7].primary.empty());
}

TEST(WorldBuild, ASecondFileStartsAtItsTextureBase) {
    FlatMap a;
    a.add_texture("wall");
    a.add_square(0, 0, 16);
    a.map.models.push_back({});
    a.map.models[0].num_faces = 1;
    FlatMap b;
    b.add_texture("+0door");
    b.add_texture("+1door");
    b.add_square(0, 0, 16, 1);
    b.add_square(0, 0, 16, 0);
    b.map.models.push_back({});
    b.map.models[0].first_face = 1;
    b.map.models[0].num_faces = 1;
    RenderWorld w;
    zrender::world_build(w, a.map, {}, 0);
    zrender::world_build(w, b.map, {}, 30);
    EXPECT_EQ(w.surfaces[1].texture, 31u);
    EXPECT_EQ(w.surfaces[2].texture, 30u);
    ASSERT_EQ(w.texture_anims.size(), 32u);
    EXPECT_EQ(w.texture_anims[30].primary, (std::vector<uint32_t>{30, 31}));
    ASSERT_EQ(w.submodels.size(), 2u);
    EXPECT_EQ(w.submodels[1].first_surface, 2u);
    EXPECT_EQ(w.surface_marks.size(), 0u);
    auto draws = zrender::surface_draw_records(w.surfaces);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].first_index, 12u);
    EXPECT_EQ(draws[2].texture, 30u);
}

// A lit 16 x 16 floor at z = 0 (2 x 2 luxels of the given values) under an unlit cover at z = cover.
RenderWorld traced(std::array<uint8_t, 4> luxels, float cover, bool with_cover) {
    FlatMap m;
    m.add_texture("wall");
    m.add_square(0, 0, 16, 0, 0);
    m.map.lighting.assign(luxels.begin(), luxels.end());
    m.map.planes.push_back({{0, 0, 1}, cover, 2});
    zformats::BspNode floor;
    floor.plane = 0;
    floor.children = {-2, -1};
    floor.first_face = 0;
    floor.num_faces = 1;
    if (with_cover) {
        m.add_square(0, 0, 16, 0, -1);
        m.map.faces[1].plane = 1;
        for (size_t k = 4; k < 8; ++k) m.map.vertexes[k].z = cover;
        zformats::BspNode top;
        top.plane = 1;
        top.children = {-2, 1};
        top.first_face = 1;
        top.num_faces = 1;
        m.map.nodes = {top, floor};
    } else {
        m.map.nodes = {floor};
    }
    m.map.leafs.resize(2);
    RenderWorld w;
    w.nodes = m.map.nodes;
    w.planes = m.map.planes;
    w.leaves = m.map.leafs;
    w.has_light_data = 1;
    zrender::world_build(w, m.map, {}, 0);
    return w;
}

TEST(WorldTrace, LightAtAPoint) {
    std::vector<int32_t> normal(1, 256);
    RenderWorld w = traced({100, 100, 100, 100}, 0, false);
    auto plain = zrender::world_trace(w, {4, 4, 50}, normal);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->r, 100.0f);
    EXPECT_FALSE(plain->has_direction);
    std::vector<int32_t> off(1, 0);
    EXPECT_EQ(zrender::world_trace(w, {4, 4, 50}, off)->r, 0.0f);
    EXPECT_EQ(zrender::world_trace(w, {4, 4, 50}, {})->g, 100.0f); // a style beyond the slice: full
    std::vector<int32_t> half(1, 128);
    EXPECT_EQ(zrender::world_trace(w, {4, 4, 50}, half)->b, 50.0f);
    // Bilinear across the luxels in sixteenths.
    RenderWorld ramp = traced({0, 160, 0, 160}, 0, false);
    auto mid = zrender::world_trace(ramp, {8, 4, 50}, normal);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->r, 80.0f, 1.0f);
    // Outside the face: the trace finds nothing.
    EXPECT_FALSE(zrender::world_trace(w, {40, 4, 50}, normal));
    // A point exactly on a plane is in front of it.
    EXPECT_EQ(zrender::world_leaf_walk(w, {4, 4, 0}), 1u);
    EXPECT_EQ(zrender::world_leaf_walk(w, {4, 4, -0.01f}), 0u);
}

TEST(WorldTrace, AnUnlitSurfaceBlocksOnlyWhenMoreThanEightUnitsAboveTheLitOne) {
    std::vector<int32_t> normal(1, 256);
    RenderWorld near_cover = traced({90, 90, 90, 90}, 4, true);
    auto through = zrender::world_trace(near_cover, {4, 4, 50}, normal);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->r, 90.0f);
    RenderWorld high_cover = traced({90, 90, 90, 90}, 20, true);
    auto blocked = zrender::world_trace(high_cover, {4, 4, 50}, normal);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->r, 0.0f);
}

// The same world under `depth` splits nested on their upper sides from z = 30 up (below 44), all crossed on
// the way down from z = 50: the trace holds one pending frame per split.
RenderWorld nested(RenderWorld w, int32_t depth) {
    std::vector<zformats::BspNode> nodes;
    for (int32_t k = 0; k < depth; ++k) {
        w.planes.push_back({{0, 0, 1}, 30.0f + 0.07f * float(k), 2});
        zformats::BspNode n;
        n.plane = static_cast<uint32_t>(w.planes.size() - 1);
        n.children = {k + 1 < depth ? k + 1 : -2, k == 0 ? depth : -2};
        if (k + 1 == depth) {
            // The deepest split takes over the old root's faces: they are met only through the frame
            // that was pushed last.
            n.first_face = w.nodes[0].first_face;
            n.num_faces = w.nodes[0].num_faces;
        }
        nodes.push_back(n);
    }
    for (zformats::BspNode n : w.nodes) {
        for (int32_t& c : n.children)
            if (c >= 0) c += depth;
        nodes.push_back(n);
    }
    nodes[static_cast<size_t>(depth)].num_faces = 0;
    w.nodes = std::move(nodes);
    return w;
}

TEST(WorldTrace, DeepTreesTraceAsShallowOnes) {
    std::vector<int32_t> normal(1, 256);
    for (int32_t depth : {1, 63, 64, 65, 200}) {
        RenderWorld through = nested(traced({90, 90, 90, 90}, 4, true), depth);
        auto lit = zrender::world_trace(through, {4, 4, 50}, normal);
        ASSERT_TRUE(lit) << depth;
        EXPECT_EQ(lit->r, 90.0f) << depth;
        RenderWorld covered = nested(traced({90, 90, 90, 90}, 20, true), depth);
        auto blocked = zrender::world_trace(covered, {4, 4, 50}, normal);
        ASSERT_TRUE(blocked) << depth;
        EXPECT_EQ(blocked->r, 0.0f) << depth;
    }
}

TEST(WorldTrace, PackedHdrSamples) {
    std::vector<int32_t> normal(1, 256);
    RenderWorld w = traced({1, 1, 1, 1}, 0, false);
    // Mantissa 256 in red with exponent 17: 256 x 2^(17 - 24) x 128 = 256.
    for (uint32_t& v : w.light_samples) v = 256u | 17u << 27;
    w.surfaces[0].e5bgr9 = 1;
    auto hdr = zrender::world_trace(w, {4, 4, 50}, normal);
    ASSERT_TRUE(hdr);
    EXPECT_FLOAT_EQ(hdr->r, 256.0f);
    EXPECT_EQ(hdr->g, 0.0f);
}

TEST(MipChain, DownsamplingAveragesAndWeighsByAlpha) {
    // A fence block: three transparent texels and one pure red one.
    std::vector<uint8_t> fence = {0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(zrender::mip_downsample(fence, 2, 2, true), (std::vector<uint8_t>{255, 0, 0, 63}));
    EXPECT_EQ(zrender::mip_downsample(fence, 2, 2, false), (std::vector<uint8_t>{63, 0, 0, 63}));
    std::vector<uint8_t> clear(16, 0);
    EXPECT_EQ(zrender::mip_downsample(clear, 2, 2, true), (std::vector<uint8_t>{0, 0, 0, 0}));
    // An odd width repeats its last column; a short source gives zeros.
    std::vector<uint8_t> row = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30};
    EXPECT_EQ(zrender::mip_downsample(row, 3, 1, false), (std::vector<uint8_t>{15, 15, 15, 15}));
    EXPECT_EQ(zrender::mip_downsample(std::vector<uint8_t>(8, 9), 3, 1, false), (std::vector<uint8_t>(4, 0)));
    EXPECT_EQ(zrender::mip_downsample({}, 0, 5, false).size(), 2u * 4);
}

TEST(MipChain, ReplacementImagesGetACompleteChain) {
    zformats::RgbaImage image{512, 512, std::vector<uint8_t>(512 * 512 * 4, 128)};
    auto chain = zrender::external_mip_chain(image, false, true);
    EXPECT_EQ(chain.levels.size(), 10u);
    EXPECT_EQ(chain.levels.back().size(), 4u);
    EXPECT_EQ(chain.levels[0][3], 255); // forced opaque
    zformats::RgbaImage bar{8, 1, std::vector<uint8_t>(32, 4)};
    EXPECT_EQ(zrender::external_mip_chain(bar, true, false).levels.size(), 4u);
}

} // namespace
