// Box shrapnel: which models are boxes, where a box breaks, how many shards fly, and the shard model.
#include "src/debris/shrapnel.h"

#include "src/debris/tests/scene.h"

#include <gtest/gtest.h>

namespace zorva::debris {
namespace {

using testing::Scene;

// A box file: one brush model 32 units on a side, its bottom at z 0.
std::vector<uint8_t> box_file() {
    zsupport::MapBuilder b;
    b.add_box({-16, -16, 0}, {16, 16, 32});
    return b.build();
}

TEST(DebrisShrapnel, BoxesAreMapFilesNamedAsExplodingBoxesOrBarrels) {
    struct Case {
        const char* name;
        bool file, is_box;
    } cases[] = {
        {"maps/b_explob.bsp", true, true}, {"maps/B_EXBOX2.bsp", true, true},
        {"maps/barrel.bsp", true, true},   {"maps/b_explob.BSP", true, false},
        {"maps/b_batt0.bsp", true, false}, {"maps/b_explob.bsp", false, false},
        {"progs/expl.mdl", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Scene s;
        const uint64_t row = s.add_model(k.name, 0, k.file ? std::optional(box_file()) : std::nullopt);
        s.input.client = &s.client;
        s.input.services = &s.services;
        const BoxInfo& info = debris_box_info(s.system, s.input, row);
        EXPECT_EQ(info.is_box, k.is_box);
        if (k.is_box) {
            EXPECT_EQ(info.mins, (Vec3{-16, -16, 0}));
            EXPECT_EQ(info.maxs, (Vec3{16, 16, 32}));
        }
        debris_box_info(s.system, s.input, row);
        EXPECT_LE(s.services.loads.size(), 1u);
    }
}

struct BoxScene : Scene {
    uint64_t box_row = add_model("maps/b_explob.bsp", 0, box_file());
    uint64_t sprite_row = add_model("progs/s_explod.spr", 2);
    uint64_t box = add_entity(box_row, {0, 0, 0});
    BoxScene() {
        input.quality = 0;
        input.gravity = 0;
        update();
    }
    std::size_t shards() const {
        std::size_t n = 0;
        for (const auto& p : system.pieces) n += p.origin_kind == 0 && !p.bleeds;
        return n;
    }
    // The box's entity leaves the shown list this frame.
    void vanish() {
        client.visible_entities.erase(
            std::find(client.visible_entities.begin(), client.visible_entities.end(), box));
    }
};

TEST(DebrisShrapnel, ABoxBreaksAtTheRocketsExplosion) {
    BoxScene s;
    s.vanish();
    s.impacts = {{2, {60, 0, 16}}}; // within 48 of the box's side
    s.update();
    ASSERT_EQ(s.shards(), 6u);
    EXPECT_EQ(s.services.registered, 1u);
    for (const auto& p : s.system.pieces) {
        EXPECT_GE(p.life, 4);
        EXPECT_LT(p.life, 6);
        EXPECT_EQ(p.model, 100u);
        EXPECT_LT(p.frame, 6u);
        EXPECT_EQ(p.radius, 1.2f);
        // Away from the blast on the -x side, lifted: the x push is at most the jitter's share.
        EXPECT_LT(p.velocity.x, 0.41f * 500);
        EXPECT_GT(p.velocity.z, 0 - 500);
    }
}

TEST(DebrisShrapnel, ABoxThatTurnsIntoAnotherModelBreaksNearItsBottom) {
    BoxScene s;
    s.entity(s.box).model = s.sprite_row;
    s.update();
    ASSERT_EQ(s.shards(), 6u);
    // From (0, 0, 3.2) every shard starts inside the box and flies out of its centre low down.
    for (const auto& p : s.system.pieces) {
        EXPECT_GE(p.position.z, 0);
        EXPECT_LE(p.position.z, 32);
    }
}

TEST(DebrisShrapnel, ABoxThatLeavesQuietlyThrowsNothing) {
    BoxScene s;
    s.vanish();
    s.impacts = {{2, {200, 0, 16}}}; // too far
    s.update();
    EXPECT_EQ(s.shards(), 0u);
    EXPECT_EQ(s.services.registered, 0u);
}

TEST(DebrisShrapnel, ShardsStayWithinTheirCapAndAFailedRegistrationThrowsNone) {
    BoxScene s;
    for (int i = 0; i < 6; ++i) {
        s.entity(s.box).model = s.box_row;
        s.client.visible_entities = {s.box};
        s.update();
        s.entity(s.box).model = s.sprite_row;
        s.update();
        s.advance(0.01);
    }
    EXPECT_LE(s.shards(), 24u);
    EXPECT_GE(s.shards(), 18u);

    BoxScene refused;
    refused.services.refuse_registration = true;
    refused.entity(refused.box).model = refused.sprite_row;
    refused.update();
    EXPECT_EQ(refused.shards(), 0u);
    EXPECT_EQ(refused.system.shard_built, 0u);
}

// The six shapes are the same in every run: their bytes are pinned here.
TEST(DebrisShrapnel, TheShardModelIsTheSameInEveryRun) {
    const zformats::AliasModel m = shard_model_build();
    ASSERT_EQ(m.frames.size(), 6u);
    EXPECT_EQ(m.triangles.size(), 12u);
    EXPECT_EQ(m.skins.at(0).images.at(0).size(), 256u);
    uint32_t h = 2166136261u;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
    for (const auto& g : m.frames) {
        EXPECT_EQ(g.frames.at(0).verts.size(), 8u);
        for (const auto& v : g.frames[0].verts)
            for (uint8_t b : {v.x, v.y, v.z, v.normal_index}) mix(b);
    }
    for (uint8_t t : m.skins[0].images[0]) {
        EXPECT_TRUE((t >= 3 && t <= 7) || (t >= 84 && t <= 89)) << int(t);
        mix(t);
    }
    EXPECT_EQ(m.frames[0].frames[0].name, "shard0");
    EXPECT_EQ(m.frames[5].frames[0].name, "shard5");
    EXPECT_EQ(h, 2704193633u);
}

} // namespace
} // namespace zorva::debris
