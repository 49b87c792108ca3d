// Impact settings, marks clipped onto the effects room and nails in wood, metal and monsters.
#include "src/impacts/impact_marks.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::impacts {
namespace {

using zcore::Vec3;

// Holds a map and the hulls built from it. A failed read is recorded as a test failure and leaves
// the map empty instead of being dereferenced.
struct Room {
    zformats::BspFile map;
    zworld::HullModel hulls;
    explicit Room(const zsupport::MapBuilder& b) {
        auto m = zformats::bsp_read(b.build());
        EXPECT_TRUE(m);
        if (m) map = std::move(*m);
        hulls = zworld::model_build_hulls(map);
    }
};

// Registers the nine settings at "1" first and applies the overrides second, so a test names just
// the values it changes.
zcore::CvarRegistry impact_cvars(std::initializer_list<std::pair<const char*, const char*>> values) {
    zcore::CvarRegistry c;
    for (const char* n :
         {"r_enhancedfx", "r_enhancedparticles", "r_impact_bullets", "r_impact_nails", "r_impact_scorches",
          "r_impact_fx", "r_impact_lifetime", "r_impact_limit", "r_particle_quality"})
        zcore::cvar_register(c, n, "1", 0);
    for (const auto& [n, v] : values) zcore::cvar_set(c, n, v);
    return c;
}

TEST(ImpactSettings, FlagsNeedTheEnhancedEffectsAndValuesAreHeld) {
    EXPECT_EQ(impact_flags_read(impact_cvars({})).nails, 1);
    // One master setting at 0 clears all three flags, although their own settings still read "1".
    const ImpactFlags off = impact_flags_read(impact_cvars({{"r_enhancedparticles", "0"}}));
    EXPECT_EQ(off.bullets + off.nails + off.scorches, 0);
    EXPECT_EQ(impact_flags_read(zcore::CvarRegistry{}).bullets, 0) << "missing reads false";

    struct Case {
        const char *lifetime, *limit, *fx, *quality;
        double want_lifetime;
        uint64_t want_limit;
        uint8_t want_level;
    };
    // Lifetime is held to 5..600 and limit to 32..2048, so 1 becomes 5 and 10000 becomes 2048.
    // Quality caps the effect level: a request of 4 gives 2, 3 or 4 at quality 0, 1 or 2, and -3
    // is raised to 0.
    const Case cases[] = {{"1", "10000", "4", "1", 5, 2048, 3},
                          {"nan", "nan", "nan", "nan", 5, 32, 0},
                          {"1e9", "-5", "4", "0", 600, 32, 2},
                          {"120", "512", "4", "2", 120, 512, 4},
                          {"30", "40", "-3", "2", 30, 40, 0}};
    for (const Case& c : cases) {
        const ImpactSettings s = impact_settings_read(impact_cvars({{"r_impact_lifetime", c.lifetime},
                                                                    {"r_impact_limit", c.limit},
                                                                    {"r_impact_fx", c.fx},
                                                                    {"r_particle_quality", c.quality}}));
        // NaN equals nothing, so a "nan" that slipped through the clamp would fail here.
        EXPECT_EQ(s.lifetime, c.want_lifetime) << c.lifetime;
        EXPECT_EQ(s.limit, c.want_limit) << c.limit;
        EXPECT_EQ(s.effect_level, c.want_level) << c.fx << " " << c.quality;
    }
    EXPECT_EQ(impact_settings_read(impact_cvars({{"r_particle_quality", "0"}})).particle_budget, 1024u);
    EXPECT_EQ(impact_settings_read(impact_cvars({{"r_particle_quality", "0"}})).rate_scale, 0.5f);
    EXPECT_EQ(impact_settings_read(impact_cvars({{"r_particle_quality", "2"}})).particle_budget, 6000u);
}

TEST(ImpactMarks, AScorchOnTheFloorAndAHoleAcrossAnEdge) {
    Room r(zsupport::effects_room_map());
    EffectWorld w(r.map, r.hulls, {});
    std::deque<ImpactMark> marks;
    // An explosion over the floor: only the -z trace meets a surface within 96 units.
    const Vec3 p{-100, 0, 20};
    // Six traces, one per direction. The +x one ends at x = -4, just short of the floor seam, and
    // the -z one runs from 20 to -76 through the floor at z = 0.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            Vec3 end = p;
            end[axis] += 96 * sign;
            impact_mark_trace(marks, w, p, end, 2, 3);
        }
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_GE(marks.size(), 1u);
    for (const auto& m : marks) {
        EXPECT_EQ(m.kind, 2);
        EXPECT_EQ(m.normal, (Vec3{0, 0, 1}));
        for (const auto& v : m.polygon) EXPECT_EQ(v.position.z, 0);
    }
    // A bullet hole on the seam of the two floors (x = 0) is clipped to each face.
    marks.clear();
    // The hit lies 0.5 from the seam, within the mark's radius, so the one trace must yield a
    // polygon on either face.
    impact_mark_trace(marks, w, {0.5f, 0, 8}, {0.5f, 0, -16}, 0, 1);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_LT(marks[0].radius, 3);
    // A trace that starts in solid or meets nothing leaves nothing.
    marks.clear();
    impact_mark_trace(marks, w, {0, 0, -5}, {0, 0, -10}, 0, 1);
    impact_mark_trace(marks, w, {0, 0, 50}, {0, 0, 60}, 0, 1);
    EXPECT_TRUE(marks.empty());
}

zformats::AliasModel box_monster() {
    // A quad in the plane x = 0 facing -x, 32 units square (packed coordinates, scale 1, origin -16).
    zformats::AliasModel m;
    m.num_verts = 4;
    m.scale = {1, 1, 1};
    m.translate = {0, -16, -16};
    zformats::AliasFrameGroup g;
    zformats::AliasFrame f;
    // A position is packed * scale + translate: (0, 32, 32) becomes (0, 16, 16), so the quad spans
    // -16..16 in y and z.
    f.verts = {{0, 0, 0, 0}, {0, 32, 0, 0}, {0, 32, 32, 0}, {0, 0, 32, 0}};
    g.frames.push_back(f);
    m.frames.push_back(g);
    // The third triangle names vertex 77 of a model with four, so posing and hit testing have to
    // cope with an index out of range.
    m.triangles = {{1, {0, 1, 2}}, {1, {0, 2, 3}}, {1, {0, 2, 77}}};
    return m;
}

TEST(NailImpacts, WoodHoldsMetalRicochetsAndAMonsterInFrontTakesTheNail) {
    Room r(zsupport::effects_room_map());
    BrushEntityBox door;
    door.model = 1;
    door.entity = 4;
    // The door's box comes from submodel 1 itself; at() throws if the map has no such submodel.
    door.absmin = r.hulls.submodels.at(1).mins;
    door.absmax = r.hulls.submodels.at(1).maxs;
    const std::vector<BrushEntityBox> doors{door};
    EffectWorld w(r.map, r.hulls, doors);
    AliasModelTable models;
    models[5] = {std::make_shared<const zformats::AliasModel>(box_monster()), 24, 1};
    std::vector<zframe::RenderEntity> instances(1);
    instances[0].model = 5;
    // The quad now stands at x = 60 and covers y -16..16, z 24..56, between the last shot's start
    // at x = 30 and the door at x = 100.
    instances[0].origin = {60, 0, 40};
    // The pose points into instances, which must not grow or go away while ctx is in use. The 9 is
    // the entity number expected back in the nail and as the cache key.
    std::vector<PosedEntity> poses{{&instances[0], 9, false}};
    PosedVertexCache cache;
    NailContext ctx{w, poses, models, {}, cache, 0};
    std::deque<NailImpact> nails;

    // Into the plank floor: stuck.
    EXPECT_FALSE(nail_impacts_update(nails, ctx, {50, 0, 24}, {50, 0, -16}, 1, true));
    ASSERT_EQ(nails.size(), 1u);
    EXPECT_EQ(nails[0].kind, 0u);
    EXPECT_EQ(nails[0].stuck, 1);
    // A stuck nail rests slightly above the floor plane at z = 0, not in it.
    EXPECT_NEAR(nails[0].position.z, 0.4f, 0.05f);
    // The metal door's face at x = 100: a ricochet.
    nails.clear();
    // The shot starts beyond the monster's plane at x = 60 and flies above its top at z = 56, so
    // just the door can stop it.
    EXPECT_FALSE(nail_impacts_update(nails, ctx, {80, 0, 80}, {120, 0, 80}, 1, true));
    ASSERT_EQ(nails.size(), 1u);
    EXPECT_EQ(nails[0].kind, 2u);
    EXPECT_EQ(nails[0].stuck, 0);
    const Vec3 v = nails[0].velocity;
    // The face normal is (-1, 0, 0) and the flight direction (1, 0, 0) reflects to (-1, 0, 0),
    // giving -25 - 100 = -125.
    EXPECT_NEAR(v.x, -25 - 100, 1e-3f) << "25 n + 100 x the reflection";
    // Through the monster before the door: the monster takes it.
    nails.clear();
    // The path crosses the quad's centre, on the diagonal shared by its two triangles: the edge
    // counts as a hit, yet one nail results.
    EXPECT_TRUE(nail_impacts_update(nails, ctx, {30, 0, 40}, {120, 0, 40}, 1, true));
    ASSERT_EQ(nails.size(), 1u);
    EXPECT_EQ(nails[0].kind, 1u);
    EXPECT_EQ(nails[0].entity, 9u);
    EXPECT_NEAR(nails[0].position.x, 60, 1e-3f);
    EXPECT_EQ(nails[0].facing, -1) << "its triangles face +x: met from behind";
    // The weights blend the three corners of the triangle that was hit, so they must sum to 1.
    EXPECT_NEAR(nails[0].weights[0] + nails[0].weights[1] + nails[0].weights[2], 1, 1e-5f);
    EXPECT_EQ(cache.count(9), 1u);
    // World marking off never makes kinds 0 or 2.
    nails.clear();
    // Repeats the first floor shot with just the last argument changed.
    EXPECT_FALSE(nail_impacts_update(nails, ctx, {50, 0, 24}, {50, 0, -16}, 1, false));
    EXPECT_TRUE(nails.empty());
}

} // namespace
} // namespace zorva::impacts
