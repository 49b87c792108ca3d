// Surface materials from texture names and map faces, and the portal crossing test.
#include "zserver/addons.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

using namespace zserver;
using zcore::Vec3;

namespace {

TEST(SurfaceMaterials, ClassAndElectronicsByTextureName) {
    struct Case {
        const char* name;
        uint8_t cls;
        bool electronics;
    } cases[] = {{"WOOD1_1", kMaterialWood, false},
                 {"+0basebtn", kMaterialStone, true},
                 {"*water0", kMaterialNone, false},
                 {"sky4", kMaterialNone, false},
                 {"skip", kMaterialNone, false},
                 {"skipper", kMaterialStone, false},
                 {"metal5_2", kMaterialMetal, false},
                 {"comp1_1", kMaterialMetal, true},
                 {"+0wood", kMaterialWood, false},
                 {"+0sky", kMaterialStone, false},
                 {"", kMaterialStone, false},
                 {"trigger", kMaterialNone, false},
                 {"trigge", kMaterialStone, false},
                 {"CLIPthing", kMaterialNone, false},
                 {"+", kMaterialStone, false},
                 {"+\xC3\xA9wood", kMaterialStone, false},
                 {"+0\xC3\xA9wood", kMaterialWood, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(surface_material_class(c.name), c.cls) << c.name;
        EXPECT_EQ(surface_is_electronics(c.name), c.electronics) << c.name;
    }
}

// One model of two square faces on the plane z = 0, the second on its back side.
zformats::BspFile two_face_map() {
    zformats::BspFile m;
    m.planes.push_back({{0, 0, 1}, 0, 2});
    m.vertexes = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    m.edges = {{{0, 0}}, {{0, 1}}, {{1, 2}}, {{2, 3}}, {{3, 0}}};
    m.surf_edges = {1, 2, 3, 4, -4, -3, -2, -1};
    zformats::BspTexinfo wood, metal;
    wood.miptex = 0;
    metal.miptex = 1;
    m.texinfo = {wood, metal};
    zformats::MipTexture w, t;
    w.name = "wood1";
    t.name = "comp1_1";
    m.textures = {w, t};
    m.faces.push_back({0, 0, 0, 4, 0, {}, -1});
    m.faces.push_back({0, 1, 4, 4, 1, {}, -1});
    zformats::BspModel model;
    model.first_face = 0;
    model.num_faces = 2;
    m.models.push_back(model);
    return m;
}

TEST(SurfaceMaterials, FacesGetPolygonsOutwardPlanesAndClasses) {
    SurfaceMaterialTable t = surface_materials_build(two_face_map());
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(t[0].size(), 2u);
    EXPECT_EQ(t[0][0].polygon, (std::vector<Vec3>{{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}}));
    EXPECT_EQ(t[0][0].normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(t[0][0].material_class, kMaterialWood);
    EXPECT_EQ(t[0][1].polygon.front(), (Vec3{0, 0, 0})); // edge 4 walked backwards starts at vertex 0
    EXPECT_EQ(t[0][1].normal, (Vec3{0, 0, -1}));         // the back side
    EXPECT_EQ(t[0][1].dist, -0.0f);
    EXPECT_EQ(t[0][1].material_class, kMaterialMetal);
    EXPECT_TRUE(t[0][1].electronics);
}

TEST(SurfaceMaterials, DamagedRangesGiveEmptyListsAndEndAtTheirListsEnd) {
    zformats::BspFile m = two_face_map();
    m.models.push_back(m.models[0]);
    m.models[1].num_faces = 3; // past the face list: the whole list is empty
    m.models.push_back(m.models[0]);
    m.models[2].first_face = -5; // taken as 0
    m.models[2].num_faces = 1;
    m.faces[0].num_edges = 0x80000000u; // a huge count ends at the surfedge list's end
    m.faces[1].plane = 7;               // no such plane: no record
    m.texinfo[0].miptex = 0xFFFFFFFFu;  // -1: taken as 0
    SurfaceMaterialTable t = surface_materials_build(m);
    ASSERT_EQ(t.size(), 3u);
    ASSERT_EQ(t[0].size(), 1u);
    EXPECT_EQ(t[0][0].polygon.size(), 8u);
    EXPECT_EQ(t[0][0].material_class, kMaterialWood);
    EXPECT_TRUE(t[1].empty());
    EXPECT_EQ(t[2].size(), 1u);
}

TEST(SurfaceMaterials, BuiltMapTexturesReachTheTable) {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({-64, -64, 0}, {64, 64, 64}, zsupport::kMapSolid, "metal5_2");
    auto bsp = zformats::bsp_read(b.build());
    ASSERT_TRUE(bsp);
    SurfaceMaterialTable t = surface_materials_build(*bsp);
    ASSERT_FALSE(t.empty());
    size_t metal = 0;
    for (const SurfaceMaterial& m : t[0]) {
        metal += m.material_class == kMaterialMetal;
        ASSERT_GE(m.polygon.size(), 3u);
        // The outward plane holds the polygon.
        for (const Vec3& v : m.polygon)
            EXPECT_NEAR(v.x * m.normal.x + v.y * m.normal.y + v.z * m.normal.z, m.dist, 0.01);
    }
    EXPECT_GE(metal, 5u); // the block's sides and top
}

PortalLink floor_link() {
    PortalFrame in{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    PortalFrame out{{500, 0, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    return {in, out};
}

TEST(PortalSweep, CrossingsByDirectionDepthPlaceAndTrace) {
    std::vector<PortalLink> links{floor_link()};
    PortalTrace clear;
    struct Case {
        Vec3 start, move;
        PortalTrace trace;
        bool crosses;
    } cases[] = {
        {{0, 0, 10}, {50, 0, 0}, clear, false},                // parallel
        {{0, 0, 10}, {0, 0, -20}, clear, true},                // down into it
        {{0, 0, -0.6f}, {0, 0, -20}, clear, false},            // from more than 0.5 behind
        {{47, 0, 10}, {0, 0, -20}, clear, true},               // 47 along the up axis
        {{0, 29, 10}, {0, 0, -20}, clear, false},              // 29 across
        {{0, 0, 50.5f}, {0, 0, -100}, {true, 0, 0.5f}, true},  // t 0.505 past a wall hit at 0.5
        {{0, 0, 50.5f}, {0, 0, -100}, {true, 7, 0.5f}, false}, // a monster hit at 0.5 comes first
        {{0, 0, 10}, {0, 0, -0.00001f}, clear, false},         // too short to cross anything
    };
    for (const Case& c : cases) {
        auto hit = portal_sweep_test(links, c.start, c.move, c.trace, std::nullopt);
        EXPECT_EQ(hit.has_value(), c.crosses) << c.start.x << " " << c.start.y << " " << c.start.z;
    }
    auto hit = portal_sweep_test(links, {47, 0, 10}, {0, 0, -20}, clear, std::nullopt);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->fraction, 0.5f, 1e-6);
    EXPECT_NEAR(hit->along_axis1, 47, 1e-4);
    EXPECT_NEAR(hit->along_axis2, 0, 1e-4);
    // A box's near face reaches the plane first.
    auto boxed = portal_sweep_test(links, {0, 0, 30}, {0, 0, -20}, clear,
                                   std::array<Vec3, 2>{Vec3{-16, -16, -24}, Vec3{16, 16, 32}});
    ASSERT_TRUE(boxed);
    EXPECT_NEAR(boxed->fraction, 2.0f / 20.0f, 1e-5);
}

} // namespace
