/*
 * Checks which map faces are offered as places for a cable plug and how they are drawn. Scene
 * builds a map and its hull and fills in a frame for a given eye; plug_candidates_collect then
 * picks faces by material and distance, and cable_plug_highlight turns them into outlines plus a
 * fill for the aimed face. Nothing is rendered: the tests read the vertex counts and alphas in the
 * line batch. WhiteRenderer only hands out texture ids and can be told to fail.
 */
#include "src/addons/plug_highlight.h"

#include "tests/support/map_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::addons;
using zcore::Vec3;

class WhiteRenderer final : public zorva::view::FrameRenderPort {
public:
    zcore::Result<void> render(const zframe::FrameDesc&) override { return zcore::ok(); }
    std::pair<uint32_t, uint32_t> size() const override { return {640, 480}; }
    zcore::Result<zframe::TextureId> create_texture(uint32_t, uint32_t, std::span<const uint8_t>,
                                                    zframe::SamplerIndex) override {
        if (fail) return zcore::Error{"no texture"};
        // The count doubles as the id, so ids start at 1 and made tells how many textures were
        // created.
        return ++made;
    }
    zcore::Result<void> update_texture(zframe::TextureId, std::span<const uint8_t>, uint32_t) override {
        return zcore::ok();
    }
    bool fail = false;
    zframe::TextureId made = 0;
};

struct Scene {
    std::shared_ptr<const zformats::BspFile> map;
    zworld::HullModel hulls;
    zworld::Hull hull;
    explicit Scene(const zsupport::MapBuilder& b) {
        auto m = zformats::bsp_read(b.build());
        EXPECT_TRUE(m);
        map = std::make_shared<const zformats::BspFile>(std::move(*m));
        hulls = zworld::model_build_hulls(*map);
        hull = zworld::model_hull(hulls, 0, 0);
    }
    PlugHighlightFrame frame(Vec3 eye, Vec3 angles = {0, 0, 0}) const {
        PlugHighlightFrame f;
        f.view_origin = eye;
        f.view_angles = angles;
        f.map = map;
        // The frame points at this Scene's own hull, so the Scene must outlive it; the map is
        // shared instead.
        f.hull = &hull;
        return f;
    }
};

// A panel block on the floor whose front face (x = 100) faces the room's centre, and a metal block behind.
zsupport::MapBuilder panel_room() {
    auto b = zsupport::box_room_map();
    b.add_box({100, -32, 0}, {116, 32, 64}, zsupport::kMapSolid, "panel1");
    b.add_box({-116, -32, 0}, {-100, 32, 64}, zsupport::kMapSolid, "metal1");
    return b;
}

std::vector<uint8_t> alphas(const zframe::LineBatch& batch) {
    std::vector<uint8_t> out;
    // Alpha is the top byte of the packed colour. The order of the vertices is kept, so an index
    // here is also an index into the batch.
    for (const auto& v : batch.vertices) out.push_back(static_cast<uint8_t>(v.colour >> 24));
    return out;
}

TEST(PlugHighlight, CandidatesByMaterialAndDistance) {
    Scene scene(panel_room());
    PlugHighlightState state;
    state.faces = zserver::surface_materials_build(*scene.map);
    // From here the eye is in front of one face of each block, x = 100 and x = -100, and behind
    // the planes of the others. Each block can therefore add one candidate at most.
    auto f = scene.frame({40, 0, 32});
    EXPECT_EQ(plug_candidates_collect(state.faces, f).size(), 1u);
    f.metal = true;
    EXPECT_EQ(plug_candidates_collect(state.faces, f).size(), 2u);
    // 0.5 units or less in front of the plane: no candidate.
    EXPECT_EQ(plug_candidates_collect(state.faces, scene.frame({99.5f, 0, 32})).size(), 0u);
    // 0.6 units in front of the plane is enough.
    EXPECT_EQ(plug_candidates_collect(state.faces, scene.frame({99.4f, 0, 32})).size(), 1u);
}

TEST(PlugHighlight, TheAimPicksTheFaceWithinReachEvenAtAnEdge) {
    Scene scene(panel_room());
    PlugHighlightState state;
    WhiteRenderer renderer;
    zframe::LineBatch batch;
    // The eye looks along +x at y = 32, exactly the panel's edge. It also lies in the plane of the
    // panel's side face, which is therefore no candidate, so the two outlines are the fronts of
    // the panel and the metal block.
    auto f = scene.frame({40, 32, 32});
    f.metal = true;
    // state.faces is not filled here as it is in the candidate tests: the call builds it from the
    // frame's map.
    cable_plug_highlight(state, f, renderer, batch);
    ASSERT_EQ(batch.ranges.size(), 1u);
    EXPECT_EQ(batch.ranges[0].blend, 2);
    // One range covers all the indices, so outlines and fill go out in a single draw.
    EXPECT_EQ(batch.ranges[0].index_count, batch.indices.size());
    // Two outlines of four edges (four vertices each), then the aimed face's fill of four vertices.
    ASSERT_EQ(batch.vertices.size(), 4u * 4 * 2 + 4);
    const auto a = alphas(batch);
    int bright = 0, dim = 0;
    // The aimed face's 16 outline vertices have alpha 150 or more; the other outline's 16 stay
    // below.
    for (size_t i = 0; i < 32; ++i) (a[i] >= 150 ? bright : dim) += 1;
    EXPECT_EQ(bright, 16);
    EXPECT_EQ(dim, 16);
    for (size_t i = 32; i < a.size(); ++i) EXPECT_LE(a[i], 60);
    EXPECT_EQ(state.texture, 1u);
    cable_plug_highlight(state, f, renderer, batch);
    EXPECT_EQ(renderer.made, 1u); // made once
}

TEST(PlugHighlight, APanelBehindAWallIsOutlinedButNeverAimed) {
    auto b = zsupport::box_room_map();
    // The wall crosses the line of sight at x = 150, before the panel at x = 200. Its own texture
    // is not a panel's, so it adds no outline.
    b.add_box({150, -64, 0}, {160, 64, 128}); // a plain wall
    b.add_box({200, -32, 0}, {216, 32, 64}, zsupport::kMapSolid, "panel1");
    Scene scene(b);
    PlugHighlightState state;
    WhiteRenderer renderer;
    zframe::LineBatch batch;
    cable_plug_highlight(state, scene.frame({60, 0, 32}), renderer, batch);
    ASSERT_EQ(batch.vertices.size(), 16u); // one dim outline, no fill
    for (uint8_t alpha : alphas(batch)) {
        EXPECT_GE(alpha, 30);
        EXPECT_LE(alpha, 70);
    }
}

TEST(PlugHighlight, BrushEntitiesOnlyUnturnedAndPresent) {
    auto b = zsupport::box_room_map();
    // The box is centred on its own origin in x and y, so where its faces end up depends on the
    // entity. It is the map's submodel "*1"; "*7" below names none.
    b.add_submodel({zsupport::map_box({-8, -8, 0}, {8, 8, 16}, zsupport::kMapSolid, "panel2")});
    Scene scene(b);
    PlugHighlightState state;
    state.faces = zserver::surface_materials_build(*scene.map);
    struct Case {
        PlugEntity e;
        size_t faces;
    } cases[] = {
        {{true, "*1", {100, 0, 0}, {0, 0, 0}}, 1},
        {{true, "*1", {100, 0, 0}, {0, 0.5f, 0}}, 0},
        {{false, "*1", {100, 0, 0}, {0, 0, 0}}, 0},
        {{true, "*7", {100, 0, 0}, {0, 0, 0}}, 0},
        {{true, "progs/player.mdl", {100, 0, 0}, {0, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        auto f = scene.frame({40, 0, 8});
        const PlugEntity one[] = {c.e};
        f.entities = one;
        const auto found = plug_candidates_collect(state.faces, f);
        ASSERT_EQ(found.size(), c.faces) << c.e.model;
        if (!found.empty()) {
            // The near face is at x = -8 in the submodel, and -8 + 100 = 92.
            EXPECT_FLOAT_EQ(found[0].vertices[0].x, 92.0f); // moved by the origin
        }
    }
}

TEST(PlugHighlight, AFailedTextureSkipsTheFrame) {
    Scene scene(panel_room());
    PlugHighlightState state;
    WhiteRenderer renderer;
    renderer.fail = true;
    zframe::LineBatch batch;
    cable_plug_highlight(state, scene.frame({40, 0, 32}), renderer, batch);
    EXPECT_TRUE(batch.vertices.empty());
    // The same state is used again: a failure must not be remembered, and the next frame tries the
    // texture anew.
    renderer.fail = false;
    cable_plug_highlight(state, scene.frame({40, 0, 32}), renderer, batch);
    EXPECT_FALSE(batch.vertices.empty());
}

} // namespace
