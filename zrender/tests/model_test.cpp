// Model registration: skin layers, the MDL, MD3 and IZM mesh builders (seams, shared and unused vertices,
// pose words, damaged corners), and registration on the device with the shared pose buffer.
#include "zformats/izm_pose.h"
#include "zformats/mdl.h"
#include "zformats/spr.h"
#include "zrender/models.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/format_builders.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

using zrender::MeshVertex;

// Builds a model without triangles or skins, so each test adds its own. Vertex i has texture
// coordinates (i, i) off the seam, and in pose p its four bytes are i, p, i + p and 7, which lets
// an expected pose word be read straight from the vertex and pose numbers.
zformats::AliasModel alias_model(uint32_t verts, uint32_t poses) {
    zformats::AliasModel m;
    m.scale = {1, 1, 1};
    m.skin_width = 8;
    m.skin_height = 4;
    m.num_verts = verts;
    for (uint32_t i = 0; i < verts; ++i) m.tex_coords.push_back({0, int32_t(i), int32_t(i)});
    zformats::AliasFrameGroup g;
    for (uint32_t p = 0; p < poses; ++p) {
        zformats::AliasFrame f;
        // The casts wrap at 256, so large models repeat their bytes: vertex 257 of pose 0 looks
        // like vertex 1.
        for (uint32_t i = 0; i < verts; ++i)
            f.verts.push_back({uint8_t(i), uint8_t(p), uint8_t(i + p), uint8_t(7)});
        g.frames.push_back(f);
    }
    // A single pose leaves the intervals empty; with several, there is one interval per pose.
    if (poses > 1) g.intervals.assign(poses, 0.1f);
    m.frames.push_back(g);
    return m;
}

// Only a corner that is on the seam and in a back triangle needs a second vertex, because its s
// coordinate moves by half the skin width. The front triangle makes vertices 0, 1 and 2; the back
// one adds a shifted copy of 1 as vertex 3 and reuses 2 and 0, hence the indices 3, 2, 0.
TEST(ModelBuild, ASeamVertexUsedFrontAndBackBecomesTwoVertices) {
    zformats::AliasModel m = alias_model(3, 1);
    m.tex_coords[1].on_seam = 1;
    m.triangles.push_back({1, {0, 1, 2}}); // front
    m.triangles.push_back({0, {1, 2, 0}}); // back: vertex 1 is on the seam, 0 and 2 are not
    auto b = zrender::alias_mesh_build(m);
    ASSERT_TRUE(b) << b.error();
    ASSERT_EQ(b->vertices.size(), 4u);
    // Coordinates point at texel centres: (1 + 0.5) / 8 across the skin and (1 + 0.5) / 4 down it.
    EXPECT_EQ(b->vertices[1], (MeshVertex{1, 1.5f / 8, 1.5f / 4}));
    // The copy still names model vertex 1, so both copies read the same pose word; only s differs,
    // by 4 of the 8 texels.
    EXPECT_EQ(b->vertices[3], (MeshVertex{1, (1 + 4 + 0.5f) / 8, 1.5f / 4}));
    EXPECT_EQ(b->indices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 0}));
    ASSERT_EQ(b->parts.size(), 1u);
    EXPECT_EQ(b->parts[0].index_count, 6u);
    // The part counts the model's 3 vertices and not the 4 mesh vertices, since this is the number
    // of words in one pose.
    EXPECT_EQ(b->parts[0].vertex_count, 3u);
    // One word per vertex and pose, x in the lowest byte.
    EXPECT_EQ(b->pose_words, (std::vector<uint32_t>{0x07000000u, 0x07010001u, 0x07020002u}));
}

TEST(ModelBuild, PosesArePaddedAndFrameGroupsCountThemEvenWithoutVertices) {
    zformats::AliasModel m = alias_model(2, 3);
    // Three poses and the single one at 2 vertices each give 8 words. Word 3 is pose 1, vertex 1,
    // the one removed here. Without the padding every later pose would start a word too early.
    m.frames[0].frames[1].verts.resize(1); // a short pose is padded with 0 words
    zformats::AliasFrameGroup single;
    single.frames.push_back(m.frames[0].frames[0]);
    m.frames.push_back(single);
    auto b = zrender::alias_mesh_build(m);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->pose_words.size(), 8u);
    EXPECT_EQ(b->pose_words[3], 0u);
    ASSERT_EQ(b->frame_groups.size(), 2u);
    EXPECT_EQ(b->frame_groups[0].first_pose, 0u);
    EXPECT_EQ(b->frame_groups[0].pose_count, 3u);
    EXPECT_EQ(b->frame_groups[0].intervals.size(), 3u);
    // Poses are numbered through the whole model, so the second group starts after the 3 poses of
    // the first.
    EXPECT_EQ(b->frame_groups[1].first_pose, 3u);

    // With no vertices there are no words to count, so the pose count has to come from the frames
    // themselves.
    zformats::AliasModel empty = alias_model(0, 2);
    auto e = zrender::alias_mesh_build(empty);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->pose_words.empty());
    EXPECT_TRUE(e->vertices.empty());
    ASSERT_EQ(e->frame_groups.size(), 1u);
    EXPECT_EQ(e->frame_groups[0].pose_count, 2u);
}

TEST(ModelBuild, BoundsComeFromTheHeaderRadiusAndTheDecodedCorners) {
    zformats::AliasModel m = alias_model(1, 1);
    m.scale = {2, 2, 2};
    m.translate = {-10, 0, -4};
    m.bounding_radius = 3;
    m.frames[0].bbox_min = {5, 0, 0, 0};  // (0, 0, -4)
    m.frames[0].bbox_max = {5, 3, 10, 0}; // (0, 6, 16)
    auto b = zrender::alias_mesh_build(m);
    ASSERT_TRUE(b);
    // The far corner (0, 6, 16) lies about 17.1 from the origin and beats the header's radius of
    // 3.
    EXPECT_FLOAT_EQ(b->radius, std::sqrt(36.0f + 256.0f));
    // The top is the decoded z of the upper corner: 10 * 2 - 4 = 16.
    EXPECT_FLOAT_EQ(b->top, 16.0f);
}

// A corner indexes both the vertices and the texture coordinates, so it must be below both counts.
// In the second case corner 2 is a valid vertex but has no coordinates.
TEST(ModelBuild, CornersPastTheVerticesOrCoordinatesAreRefused) {
    struct Case {
        const char* what;
        uint32_t verts, coords;
        int32_t corner;
    } cases[] = {
        {"past the vertex count", 3, 3, 3},
        {"past the texture coordinates", 3, 2, 2},
        {"far past", 3, 3, 0x7fffffff},
    };
    for (const Case& c : cases) {
        zformats::AliasModel m = alias_model(c.verts, 1);
        m.tex_coords.resize(c.coords);
        m.triangles.push_back({1, {0, 1, c.corner}});
        auto b = zrender::alias_mesh_build(m);
        ASSERT_FALSE(b) << c.what;
        EXPECT_NE(b.error().find("names vertex"), std::string::npos) << b.error();
    }
    // A negative corner counts as vertex 0.
    zformats::AliasModel m = alias_model(3, 1);
    // Corner -5 is accepted here, whereas the MD3 builder refuses negative corners.
    m.triangles.push_back({1, {-5, 1, 2}});
    auto b = zrender::alias_mesh_build(m);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->vertices[0].index, 0u);
}

// Records run frame by frame, then vertex by vertex. Vertex i in frame k is at raw (i * 64, -64,
// k) with the normal bytes 1 and 2, so x tells the vertex and z the frame.
zformats::Md3Surface md3_surface(uint32_t verts, uint32_t frames) {
    zformats::Md3Surface s;
    s.num_verts = verts;
    for (uint32_t i = 0; i < verts; ++i) s.st.push_back({float(i) / 8, 0.5f});
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t i = 0; i < verts; ++i)
            s.xyz_normals.push_back({int16_t(i * 64), int16_t(-64), int16_t(k), uint8_t(1), uint8_t(2)});
    return s;
}

// Vertices are numbered in the order the triangles first use them, within each surface. Surface 1
// keeps 4 of its 5, surface 2 keeps 3, which makes 7.
TEST(ModelBuild, Md3SharesVerticesAndDropsUnusedOnes) {
    zformats::Md3Model m;
    m.frames.resize(2);
    m.frames[1].maxs = {0, 0, 12};
    m.frames[1].radius = 5;
    zformats::Md3Surface a = md3_surface(5, 2);
    a.triangles = {{0, 1, 2}, {2, 1, 3}}; // vertex 4 unused
    zformats::Md3Surface b = md3_surface(3, 2);
    b.triangles = {{2, 1, 0}};
    m.surfaces = {a, b};
    auto r = zrender::md3_mesh_build(m);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->vertices.size(), 7u);
    // Indices count through the whole mesh, so surface 2 starts at 4, while the number stored in
    // each vertex starts again at 0 in every part.
    EXPECT_EQ(r->indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    ASSERT_EQ(r->parts.size(), 2u);
    EXPECT_EQ(r->parts[0].vertex_count, 4u);
    EXPECT_EQ(r->parts[1].first_index, 6u);
    // Surface 1 takes 2 words for each of 2 frames and 4 used vertices, so surface 2's words begin
    // at 16. The dropped vertex takes no room.
    EXPECT_EQ(r->parts[1].pose_word_offset, 2u * 2 * 4);
    // Surface 2's first vertex is its vertex 2: the part numbers it 0 and takes its coordinates.
    EXPECT_EQ(r->vertices[4], (MeshVertex{0, 2.0f / 8, 0.5f}));
    // Two words per used vertex and frame.
    ASSERT_EQ(r->pose_words.size(), 2u * 2 * 4 + 2u * 2 * 3);
    // Word 2 is the first word of vertex 1 in frame 0. Signed 16-bit coordinates are stored with
    // 32768 added: x 64 becomes 0x8040 in the low half, y -64 becomes 0x7FC0 in the high half.
    EXPECT_EQ(r->pose_words[2], uint32_t(64 + 32768) | uint32_t(-64 + 32768) << 16);
    // A vertex's second word holds z in the low half and the two normal bytes in the high half,
    // here 0x02018001.
    EXPECT_EQ(r->pose_words[2 * 4 + 1], uint32_t(1 + 32768) | 0x0201u << 16); // frame 1, vertex 0
    EXPECT_EQ(r->frame_groups.size(), 2u);
    EXPECT_FLOAT_EQ(r->top, 12.0f);
    // The corner (0, 0, 12) is farther out than the frame's own radius of 5.
    EXPECT_FLOAT_EQ(r->radius, 12.0f);
}

TEST(ModelBuild, Md3MissingRecordsGetTheMidpointWordsAndBadCornersAreRefused) {
    zformats::Md3Model m;
    m.frames.resize(2);
    zformats::Md3Surface s = md3_surface(2, 1); // frame 1's records are missing
    s.triangles = {{0, 1, 1}};
    m.surfaces = {s};
    auto r = zrender::md3_mesh_build(m);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->pose_words.size(), 8u);
    // Word 4 opens frame 1. Coordinate 0 is stored as 0x8000, so a missing record decodes to the
    // origin; plain zero words would decode to the far negative end of the range.
    EXPECT_EQ(r->pose_words[4], 0x80008000u);
    EXPECT_EQ(r->pose_words[5], 0x00008000u);

    // 2 is the first number past a surface of 2 vertices.
    for (int32_t corner : {2, -1}) {
        m.surfaces[0].triangles = {{0, 1, corner}};
        EXPECT_FALSE(zrender::md3_mesh_build(m)) << corner;
    }
}

// The model has positions, texture coordinates and one triangle but no normals, blend data, joints
// or animation, so the builder must supply the defaults. The triangle names vertices 0 to 2, so
// `verts` must be at least 3 for a valid model.
zformats::IzmModel izm_model(uint32_t verts) {
    zformats::IzmModel m;
    for (uint32_t i = 0; i < verts; ++i) {
        m.positions.push_back({float(i), 1, 2});
        m.texcoords.push_back({0.25f, 0.75f});
    }
    m.triangles.push_back({0, 1, 2});
    m.meshes.push_back({"body", "skin", 0, verts, 0, 1});
    return m;
}

TEST(ModelBuild, AnUnanimatedIzmHasOneFrameAndAtLeastOneJoint) {
    zformats::IzmModel m = izm_model(3);
    m.normals.push_back({1, 0, 0}); // vertices 1 and 2 get (0, 0, 1)
    m.blend_indexes.push_back({9, 0, 0, 0});
    // 100 is the place in the shared pose store where the words will go. Offsets in the result
    // include it, while `pose_words` itself starts at 0.
    auto r = zrender::izm_mesh_build(m, 100);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->frame_groups.size(), 1u);
    EXPECT_EQ(r->frame_groups[0].first_pose, 0u);
    EXPECT_EQ(r->frame_groups[0].pose_count, 1u);
    EXPECT_EQ(r->joint_count, 1u);
    // Each vertex takes 8 words: position in 0 to 2, normal in 3 to 5, joint indexes in 6 and
    // weights in 7. Three vertices fill 24, and the 12 words of the one joint follow.
    EXPECT_EQ(r->joint_offset, 100u + 24);
    ASSERT_EQ(r->pose_words.size(), 24u + 12);
    // An IZM vertex stores the absolute position of its words, 100 + 2 * 8, not a vertex number as
    // in the other two formats.
    EXPECT_EQ(r->vertices[2], (MeshVertex{100 + 16, 0.25f, 0.75f}));
    EXPECT_EQ(r->pose_words[3], std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(r->pose_words[8 + 5], std::bit_cast<uint32_t>(1.0f)); // default normal z
    EXPECT_EQ(r->pose_words[6], 0u);                                // joint 9 limited to joint 0
    // 255 in the lowest byte gives the first joint the full weight and the other three none.
    EXPECT_EQ(r->pose_words[7], 255u);                              // the default weights
    EXPECT_EQ(r->pose_words[8 + 7], 255u);
    ASSERT_EQ(r->parts.size(), 1u);
    EXPECT_EQ(r->parts[0].pose_word_offset, 100u);
    EXPECT_EQ(r->parts[0].index_count, 3u);
}

TEST(ModelBuild, IzmMeshesPastTheTrianglesAndBadCornersAreRefused) {
    zformats::IzmModel m = izm_model(3);
    // Start 1 plus count 1 reaches past the single triangle.
    m.meshes[0].first_triangle = 1;
    EXPECT_FALSE(zrender::izm_mesh_build(m, 0));
    // Added in 32 bits, 0xFFFFFFFF + 2 wraps to 1, which equals the triangle count and would pass
    // the check.
    m.meshes[0].first_triangle = 0xFFFFFFFFu; // no wrap-around
    m.meshes[0].num_triangles = 2;
    EXPECT_FALSE(zrender::izm_mesh_build(m, 0));
    m = izm_model(3);
    m.triangles[0] = {0, 1, 3};
    EXPECT_FALSE(zrender::izm_mesh_build(m, 0));
}

// The cases sit on the edges of the index ranges: 223 is still an ordinary colour and 224 glows;
// 16 and 111 take part in the colormap, while 15, 32, 95 and 112 do not.
TEST(ModelBuild, SkinLayersSplitFullbrightsAndColormaps) {
    auto palette = zsupport::test_palette();
    struct Case {
        const char* what;
        std::vector<uint8_t> pixels;
        bool transparent, glow, colormap;
    } cases[] = {
        {"plain", {1, 2, 200, 223}, false, false, false},
        {"fullbright", {1, 224}, false, true, false},
        {"255 is a fullbright when opaque", {1, 255}, false, true, false},
        {"255 is transparent, never a fullbright", {1, 255}, true, false, false},
        {"shirt", {16}, false, false, true},
        {"pants", {111}, false, false, true},
        {"between the ranges", {15, 32, 95, 112}, false, false, false},
    };
    for (const Case& c : cases) {
        zrender::SkinLayers l = zrender::model_load_skin_layers(palette, c.pixels, c.transparent);
        EXPECT_EQ(l.glow.has_value(), c.glow) << c.what;
        EXPECT_EQ(l.colormap.has_value(), c.colormap) << c.what;
        ASSERT_EQ(l.base.size(), c.pixels.size() * 4) << c.what;
    }
    zrender::SkinLayers t = zrender::model_load_skin_layers(palette, std::vector<uint8_t>{255, 230}, true);
    EXPECT_EQ(t.base[3], 0); // transparent
    // The fullbright pixel turns opaque black in the base, as its colour is carried by the glow
    // layer instead.
    EXPECT_EQ((std::vector<uint8_t>(t.base.begin() + 4, t.base.end())), (std::vector<uint8_t>{0, 0, 0, 255}));
    ASSERT_TRUE(t.glow);
    // Pixels that do not glow are transparent in the glow layer.
    EXPECT_EQ((*t.glow)[3], 0);
    EXPECT_EQ((*t.glow)[4], palette[230 * 3]);
    EXPECT_EQ((*t.glow)[7], 255);
    zrender::SkinLayers c = zrender::model_load_skin_layers(palette, std::vector<uint8_t>{20, 100}, false);
    ASSERT_TRUE(c.colormap);
    // The colormap holds shade numbers, shirt in red and pants in green. Index 20 is 4 past 16 and
    // index 100 is 4 past 96, so both give 5.
    EXPECT_EQ((std::vector<uint8_t>(c.colormap->begin(), c.colormap->end())),
              (std::vector<uint8_t>{5, 0, 0, 255, 0, 5, 0, 255}));
}

// ---- on the device ----

class Models : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        // The capture starts before the renderer is made, so messages from its creation are caught
        // too.
        validation_.emplace();
        auto palette = zsupport::test_palette();
        auto r = zrender::renderer_new_headless(32, 32, palette);
        ASSERT_TRUE(r) << r.error();
        r_ = std::move(*r);
    }

    // The first `words` words of the pose buffer as the GPU holds them.
    std::vector<uint32_t> pool_words(size_t words) {
        zrender::DeviceContext& ctx = *r_->ctx;
        // Vulkan does not allow a buffer or copy of size 0, so an empty request still copies one
        // word.
        uint64_t bytes = std::max<uint64_t>(words * 4, 4);
        auto buffer = zrender::gpu_create_buffer(ctx, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                 zrender::MemoryLocation::CpuToGpu);
        EXPECT_TRUE(buffer);
        auto batch = zrender::upload_begin(ctx);
        EXPECT_TRUE(batch);
        VkBufferCopy region{0, 0, bytes};
        ctx.fns.vkCmdCopyBuffer(batch->cmd, r_->model_vertex_pool.buffer, buffer->buffer, 1, &region);
        // The mapped memory may be read only once the GPU has finished the copy, so the wait has
        // to come before the memcpy.
        EXPECT_TRUE(zrender::upload_submit_wait(ctx, std::move(*batch)));
        std::vector<uint32_t> out(words);
        std::memcpy(out.data(), buffer->allocation.mapped, words * 4);
        zrender::gpu_destroy_buffer(ctx, *buffer);
        return out;
    }

    void TearDown() override {
        // The renderer goes first, so that errors raised while it is torn down are in the capture
        // when it is checked.
        r_.reset();
        // GoogleTest runs TearDown even when SetUp skipped the test, and then the capture was
        // never made.
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
    }

    // Members are destroyed in reverse order, so this one must stay declared before the renderer.
    std::optional<zsupport::ValidationCapture> validation_; // outlives the renderer
    zrender::RendererPtr r_;
};

// The skin is 2 x 2, so a valid one has 4 bytes. Vertices are joined three by three into front
// triangles.
zformats::AliasModel skinned_alias(uint32_t verts, uint32_t poses, std::vector<uint8_t> skin) {
    zformats::AliasModel m = alias_model(verts, poses);
    m.skin_width = 2;
    m.skin_height = 2;
    m.skins.push_back({{}, {std::move(skin)}});
    // Writing i + 2 < verts avoids the unsigned wrap that verts - 2 would have for fewer than 2
    // vertices. One or two vertices left over stay unused: 1000 vertices give 333 triangles.
    for (uint32_t i = 0; i + 2 < verts; i += 3)
        m.triangles.push_back({1, {int32_t(i), int32_t(i + 1), int32_t(i + 2)}});
    return m;
}

TEST_F(Models, AnAliasModelLandsInTheTableWithItsSkinsAndPoseWords) {
    if (!r_) return;
    auto m = skinned_alias(3, 2, {1, 2, 3, 4}); // no fullbright, no shirt or pants
    auto id = zrender::render_register_alias_model(*r_, m, {});
    ASSERT_TRUE(id) << id.error();
    // 230 calls for a glow layer and 20, a shirt index, for a colormap.
    auto fb = skinned_alias(3, 1, {1, 230, 20, 4});
    auto id2 = zrender::render_register_alias_model(*r_, fb, {});
    ASSERT_TRUE(id2) << id2.error();
    ASSERT_EQ(r_->models.size(), 2u);
    const zrender::ModelEntry& e = r_->models[*id];
    ASSERT_EQ(e.kind, zrender::ModelKind::Mesh);
    ASSERT_TRUE(e.mesh);
    const zrender::SkinSlots& plain = e.mesh->parts[0].skin_groups.at(0).skins.at(0);
    EXPECT_NE(plain.base, zrender::kNoSlot);
    EXPECT_EQ(plain.glow, zrender::kNoSlot);
    EXPECT_EQ(plain.colormap, zrender::kNoSlot);
    const zrender::SkinSlots& lit = r_->models[*id2].mesh->parts[0].skin_groups.at(0).skins.at(0);
    EXPECT_NE(lit.glow, zrender::kNoSlot);
    EXPECT_NE(lit.colormap, zrender::kNoSlot);
    // The colormap's texels are numbers, not colours, and blending neighbours would produce shades
    // that are not in the skin.
    EXPECT_EQ(r_->slots[lit.colormap].sampler, zrender::kSamplerNearestRepeat);
    // The second model's words follow the first model's, on the GPU too.
    EXPECT_EQ(r_->models[*id2].mesh->parts[0].pose_word_offset, 6u);
    EXPECT_EQ(pool_words(r_->pose_store.size()), r_->pose_store);
    // 3 vertices in 2 poses give 6 words, and 3 in one pose give 3 more.
    EXPECT_EQ(r_->pose_store.size(), 9u);
    // The unload empties the table and the pose store.
    zrender::world_unload(*r_);
    EXPECT_TRUE(r_->models.empty());
    EXPECT_TRUE(r_->pose_store.empty());
}

TEST_F(Models, ThePoseBufferGrowsAndKeepsEarlierModelsWords) {
    if (!r_) return;
    // This model goes in first so that growing has earlier words to lose; the full comparison at
    // the end covers them.
    auto small = skinned_alias(3, 1, {1, 2, 3, 4});
    ASSERT_TRUE(zrender::render_register_alias_model(*r_, small, {}));
    // 1000 vertices x 1100 poses: past the 4 MiB the buffer starts with.
    auto big = skinned_alias(1000, 1100, {1, 2, 3, 4});
    // That makes 1,100,000 words or 4,400,000 bytes, against 4,194,304 in 4 MiB.
    ASSERT_TRUE(zrender::render_register_alias_model(*r_, big, {}));
    EXPECT_GE(r_->model_vertex_pool.size, r_->pose_store.size() * 4);
    EXPECT_EQ(pool_words(r_->pose_store.size()), r_->pose_store);
}

TEST_F(Models, DamagedModelsAreRefusedAndAddNoEntry) {
    if (!r_) return;
    auto m = skinned_alias(3, 1, {1, 2, 3, 4});
    m.triangles[0].vertices[2] = 3;
    auto id = zrender::render_register_alias_model(*r_, m, {});
    EXPECT_FALSE(id);
    // The mesh is valid here and only the skin is short, 2 bytes for 4 pixels, so a refusal for
    // the skin must not leave the mesh's words in the store.
    auto short_skin = skinned_alias(3, 1, {1, 2});
    EXPECT_FALSE(zrender::render_register_alias_model(*r_, short_skin, {}));
    zformats::IzmModel izm = izm_model(3);
    // The mesh claims 2 triangles but the model has one.
    izm.meshes[0].num_triangles = 2;
    EXPECT_FALSE(zrender::render_register_izm(*r_, izm, {}));
    EXPECT_TRUE(r_->models.empty());
    EXPECT_TRUE(r_->pose_store.empty());
}

TEST_F(Models, OverlaysBlackenTheBaseAndBecomeTheGlow) {
    if (!r_) return;
    auto m = skinned_alias(3, 1, {1, 2, 3, 4});
    // An overlay holds four bytes per pixel, 16 for the 2 x 2 skin. Only the first pixel is
    // opaque, and the skin has no fullbrights, so any glow must come from the overlay.
    std::vector<std::vector<uint8_t>> overlays{std::vector<uint8_t>(16, 0)};
    overlays[0][3] = 255;
    auto id = zrender::render_register_alias_model(*r_, m, overlays);
    ASSERT_TRUE(id) << id.error();
    EXPECT_NE(r_->models[*id].mesh->parts[0].skin_groups[0].skins[0].glow, zrender::kNoSlot);
    // 12 bytes are only 3 pixels. The overlay is dropped for its size, yet the model still
    // registers, without a glow.
    std::vector<std::vector<uint8_t>> wrong{std::vector<uint8_t>(12, 255)}; // ignored
    auto id2 = zrender::render_register_alias_model(*r_, m, wrong);
    ASSERT_TRUE(id2);
    EXPECT_EQ(r_->models[*id2].mesh->parts[0].skin_groups[0].skins[0].glow, zrender::kNoSlot);
}

TEST_F(Models, FileModelsOfEveryKindRegister) {
    if (!r_) return;
    auto mdl = zformats::mdl_read(zsupport::build_mdl(zsupport::mdl_small_spec(3, 2)));
    ASSERT_TRUE(mdl);
    ASSERT_TRUE(zrender::render_register_alias_model(*r_, *mdl, {}));

    zsupport::SprSpec spr;
    spr.entries.push_back({});
    // The picture's left edge is at -2 and its top at 3. With 2 x 2 pixels it spans -2 to 0 across
    // and 1 to 3 upwards.
    spr.entries[0].pictures.push_back({-2, 3, 2, 2, {1, 2, 3, 255}});
    auto sprite = zformats::spr_read(zsupport::build_spr(spr));
    ASSERT_TRUE(sprite) << zcore::error_text(sprite.error());
    auto sid = zrender::render_register_sprite(*r_, *sprite);
    ASSERT_TRUE(sid) << sid.error();
    const zrender::ModelEntry& se = r_->models[*sid];
    ASSERT_TRUE(se.sprite);
    const zrender::SpriteFrameEntry& f = se.sprite->groups.at(0).frames.at(0);
    EXPECT_EQ(f.left, -2.0f);
    EXPECT_EQ(f.right, 0.0f);
    EXPECT_EQ(f.down, 1.0f);
    EXPECT_EQ(f.up, 3.0f);

    zformats::Md3Model md3;
    md3.frames.resize(1);
    md3.surfaces.push_back(md3_surface(3, 1));
    md3.surfaces[0].triangles = {{0, 1, 2}};
    zframe::MeshSkinSet set;
    set.flag = 1;
    set.groups.push_back({{zframe::PreparedSkin{{1, 1, {9, 9, 9, 255}}, {}, {}}}, {}});
    // One skin set goes with the one surface, and its flag must arrive in that surface's part.
    auto mid = zrender::render_register_mesh(*r_, md3, std::span(&set, 1));
    ASSERT_TRUE(mid) << mid.error();
    const zrender::MeshModel& mm = *r_->models[*mid].mesh;
    EXPECT_EQ(mm.pose_encoding, 1);
    EXPECT_EQ(mm.parts[0].flag, 1);
    // Three vertices in one frame take 2 words each, so this model's words are the last 6 in the
    // store.
    EXPECT_EQ(mm.parts[0].pose_word_offset, r_->pose_store.size() - 6);
    // 1 / 64 turns the raw MD3 coordinates into units, so a raw x of 64 is 1.
    EXPECT_FLOAT_EQ(mm.pose_scale[0], 0.015625f);

    auto iid = zrender::render_register_izm(*r_, izm_model(3), {});
    ASSERT_TRUE(iid) << iid.error();
    const zrender::MeshModel& im = *r_->models[*iid].mesh;
    EXPECT_EQ(im.skeletal, 1);
    // Without skin sets the model still registers, with no skin groups in its part.
    EXPECT_TRUE(im.parts[0].skin_groups.empty());
    EXPECT_EQ(im.joint_offset, im.parts[0].pose_word_offset + 24);
    EXPECT_EQ(pool_words(r_->pose_store.size()), r_->pose_store);
}

} // namespace
