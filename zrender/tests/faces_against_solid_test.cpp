#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zrender/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

zrender::RenderWorld world_of(const zformats::BspFile& map) {
    zrender::RenderWorld w;
    w.nodes = map.nodes;
    w.planes = map.planes;
    w.leaves = map.leafs;
    w.mark_surfaces = map.mark_surfaces;
    w.visible_leaf_count =
        map.models.empty() ? 0 : static_cast<uint32_t>(std::max(map.models[0].vis_leafs, 0));
    zrender::world_build(w, map, {}, 0);
    return w;
}

// Whether the point a unit in front of the face's centre lies in solid.
bool front_in_solid(const zrender::RenderWorld& w, const zrender::WorldSurface& s) {
    const float sign = s.back_side ? -1.0f : 1.0f;
    std::array<float, 3> c{};
    for (int a = 0; a < 3; ++a) c[a] = (s.mins[a] + s.maxs[a]) / 2 + sign * s.plane[a];
    return zrender::world_leaf_walk(w, c) == 0;
}

TEST(FacesAgainstSolid, TheFacesBetweenTouchingBrushesAreLeftOutAndTheRoomsOwnStay) {
    zsupport::MapBuilder b = zsupport::box_room_map();
    // A crate on the floor and a second one against it: their touching sides and the bottoms lie in solid.
    b.add_box({-40, -40, 0}, {0, 40, 40});
    b.add_box({0, -40, 0}, {40, 40, 40});
    auto map = zformats::bsp_read(b.build());
    ASSERT_TRUE(map);
    zrender::RenderWorld w = world_of(*map);
    const std::vector<uint8_t> against = zrender::world_faces_against_solid(w);
    ASSERT_EQ(against.size(), w.surfaces.size());
    uint32_t left_out = 0, kept = 0;
    for (size_t i = 0; i < w.surfaces.size(); ++i) {
        const zrender::WorldSurface& s = w.surfaces[i];
        if (s.index_count == 0) continue;
        // A face left out has solid in front of it; one with open space in front is never left out.
        if (against[i]) {
            EXPECT_TRUE(front_in_solid(w, s)) << "face " << i;
            ++left_out;
        } else {
            ++kept;
        }
        if (!front_in_solid(w, s) && s.kind == 0) {
            EXPECT_FALSE(against[i]) << "face " << i;
        }
    }
    EXPECT_GT(left_out, 0u);
    EXPECT_GT(kept, 0u);

    // The culling lists no pair of a face left out, and every face that shows still has one.
    std::vector<zrender::WorldTextureKind> kinds(map->textures.size());
    zrender::batch_table_build(w, kinds, w.batches);
    std::vector<uint8_t> listed(w.surfaces.size(), 0);
    for (const auto& p : w.batches.pairs) {
        ASSERT_LT(p.surface, w.surfaces.size());
        EXPECT_FALSE(against[p.surface]);
        listed[p.surface] = 1;
    }
    for (size_t i = 0; i < w.surfaces.size(); ++i) {
        if (w.surfaces[i].index_count != 0 && w.surfaces[i].kind == 0 && !front_in_solid(w, w.surfaces[i])) {
            EXPECT_TRUE(listed[i]) << "face " << i;
        }
    }
}

TEST(FacesAgainstSolid, AWorldWithoutATreeLeavesEveryFace) {
    zrender::RenderWorld w;
    w.surfaces.resize(3);
    EXPECT_EQ(zrender::world_faces_against_solid(w), std::vector<uint8_t>(3, 0));
}

} // namespace
