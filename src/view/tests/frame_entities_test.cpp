// View entity instances with their interpolation, brush instances, the model cache and the local sounds.
#include "src/view/frame_entities.h"
#include "src/view/frame_models.h"

#include "tests/support/zorva_view/frame_doubles.h"

#include <gtest/gtest.h>

namespace zorva::view {
namespace {

using testing::frame_client;
using testing::frame_model_table;

// Keeps the client and the view state across gathers, because interpolation compares each gather
// with what earlier ones recorded. A test changes the time or the entity and gathers again.
struct Rig {
    zclient::ClientState cl = frame_client(1);
    std::vector<ModelLoadResult> models = frame_model_table();
    ViewState vs;
    std::vector<EntityInstance> gather(bool lerp_models = true) {
        std::vector<EntityInstance> out;
        EntityGatherInputs in;
        in.lerp_models = lerp_models;
        in.models = models;
        view_entities_gather(vs, cl, in, out);
        return out;
    }
    zclient::ClientEntity& e() { return cl.entities[2]; }
};

TEST(ViewEntities, FrameChangeBlendsOverATenthOfASecond) {
    Rig r;
    r.e().frame = 3;
    // This gather records frame 3 as the pose to blend from; without it the change to 4 would have
    // no known start.
    r.gather();
    r.cl.time = 20; // t
    r.e().frame = 4;
    auto at_t = r.gather();
    EXPECT_FLOAT_EQ(at_t[0].frame_blend, 0);
    // 0.05 s into a blend of 0.1 s gives 0.5. The blend counts from time 20, when a gather first
    // saw frame 4.
    r.cl.time = 20.05;
    auto mid = r.gather();
    EXPECT_EQ(mid[0].frame, 4);
    EXPECT_EQ(mid[0].old_frame, 3);
    EXPECT_NEAR(mid[0].frame_blend, 0.5f, 1e-4);
    r.cl.time = 20.1;
    EXPECT_FLOAT_EQ(r.gather()[0].frame_blend, 1);
    r.cl.time = 25;
    EXPECT_FLOAT_EQ(r.gather()[0].frame_blend, 1);
    // With interpolation off the old frame equals the new one, so no trace of frame 3 is left.
    auto off = r.gather(false);
    EXPECT_FLOAT_EQ(off[0].frame_blend, 1);
    EXPECT_EQ(off[0].old_frame, off[0].frame);
}

TEST(ViewEntities, YawWrapsAndTeleportsSnap) {
    Rig r;
    r.e().angles = {0, 170, 0};
    r.gather();
    r.cl.time = 11;
    r.e().angles = {0, -170, 0};
    // The turn starts at this gather. From 170 to -170 the short way is 20 degrees, so half of the
    // tenth of a second later the yaw is 170 + 10 = 180.
    r.gather();
    r.cl.time = 11.05;
    auto mid = r.gather();
    EXPECT_NEAR(mid[0].angles.y, 180, 1e-3); // through 180, not through 0

    r.cl.time = 12;
    r.e().origin = {1000, 0, 0};
    r.e().flags |= kLerpTeleport;
    auto jumped = r.gather();
    EXPECT_FLOAT_EQ(jumped[0].origin.x, 1000);
    EXPECT_EQ(r.e().flags & kLerpTeleport, 0u); // one-shot
    // Still at 1000 after the flag is gone: the jump also replaced the stored start, so no late
    // slide from the old place follows.
    r.cl.time = 12.05;
    EXPECT_FLOAT_EQ(r.gather()[0].origin.x, 1000);
}

TEST(ViewEntities, AlphaColoursAndSkips) {
    // Byte 0 draws opaque, so the scale itself runs from 1 (invisible) to 255 (opaque).
    for (auto [byte, alpha] : {std::pair<uint8_t, float>{1, 0.0f}, {255, 1.0f}, {0, 1.0f}})
        EXPECT_FLOAT_EQ(instance_alpha(byte), alpha);
    Rig r;
    r.cl.scoreboard = {zclient::ScoreEntry{"a", 0, 0x4F}};
    // Colormaps count from 1, so 1 picks the first scoreboard entry and 2 is already past this
    // list of one.
    r.e().colormap = 1;
    auto out = r.gather();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].has_colours, 1);
    // The two halves of 0x4F are split into a byte each: the upper 4 goes to the low byte and the
    // lower F to the high byte.
    EXPECT_EQ(out[0].colours, 0x0F04);
    EXPECT_EQ(out[0].entity, 2u);
    r.e().colormap = 2; // past the scoreboard
    EXPECT_EQ(r.gather()[0].has_colours, 0);
    r.e().model = 2; // failed to load
    EXPECT_TRUE(r.gather().empty());
    r.e().model = 9; // past the table
    EXPECT_TRUE(r.gather().empty());
}

TEST(ViewEntities, OwnBodyOnlyWhenAskedFor) {
    Rig r;
    r.cl.visible_entities.push_back(1);
    auto plain = r.gather();
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].entity, 0u); // the view entity is listed as none
    r.vs.reflect_own_body = 1;
    r.vs.body_height = 5;
    auto with = r.gather();
    // The reflected body is an extra instance beside the listed one. It carries the real entity
    // number, is marked view only and is raised by the body height.
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[2].entity, 1u);
    EXPECT_EQ(with[2].view_only, 1);
    EXPECT_EQ(with[2].is_player, 1);
    EXPECT_FLOAT_EQ(with[2].origin.z, 5);
}

TEST(BrushInstances, WorldAndSubmodels) {
    auto cl = frame_client(0);
    // Of the names after the map only "*+3" gives a submodel. "*0" adds no second world, and a
    // negative, empty or non-numeric number is skipped.
    cl.model_precache = {"", "maps/start.bsp", "*+3", "*0", "*-3", "*", "*x"};
    for (uint64_t m = 2; m <= 6; ++m) {
        zclient::ClientEntity e;
        e.model = m;
        // Entities count only when their time matches the latest message, so each one needs this
        // stamp to be considered.
        e.msg_time = cl.mtime[0];
        cl.entities.push_back(e);
    }
    // The "*+3" entity is present here too, but 3 is not in the list passed in, so only the world
    // remains.
    EXPECT_EQ(frame_brush_instances({0}, cl).size(), 1u);
    auto all = frame_brush_instances({0, 3}, cl);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].submodel, 3u);
    EXPECT_EQ(all[1].right, (Vec3{0, -1, 0}));
    cl.entities.back().msg_time = 1; // not in the latest message
    // Five entities were added, so this is the first of them, "*+3"; its old stamp is what brings
    // the count from 2 down to 1.
    cl.entities[cl.entities.size() - 5].msg_time = 1;
    EXPECT_EQ(frame_brush_instances({0, 3}, cl).size(), 1u);
    EXPECT_EQ(inline_model_number("*12"), 12u);
    // A number too large to hold is refused instead of wrapping round to some other submodel.
    EXPECT_FALSE(inline_model_number("*99999999999999999999999"));
}

TEST(ModelCache, LoadsOncePerNameAndKeepsFailures) {
    ModelCache cache;
    testing::TableModelLoader loader;
    loader.table["progs/a.mdl"] = {3, 1, 0};
    EXPECT_EQ(model_for_name(cache, loader, "progs/a.mdl").handle, 3u);
    EXPECT_EQ(model_for_name(cache, loader, "progs/a.mdl").handle, 3u);
    EXPECT_EQ(model_for_name(cache, loader, "progs/b.mdl").state, kModelFailed);
    EXPECT_EQ(model_for_name(cache, loader, "progs/b.mdl").state, kModelFailed);
    // Four lookups cost two loads: the failure is remembered like the success, so a missing model
    // is not tried again on each lookup.
    EXPECT_EQ(loader.loads.size(), 2u);
}

TEST(LocalSounds, NamesVolumesAndEntities) {
    LocalSoundState state;
    testing::RecordingSound sound;
    EXPECT_TRUE(play_local_sound(state, &sound, "misc/talk", 1));
    EXPECT_TRUE(play_local_sound(state, &sound, "misc/talk.wav", 2));
    // The dot in the folder name is no extension, so ".wav" is still added. The volume is clamped
    // to 0..1: 2 plays at 1 and -1 at 0.
    EXPECT_TRUE(play_local_sound(state, &sound, "misc.d/talk", -1));
    ASSERT_EQ(sound.starts.size(), 3u);
    EXPECT_EQ(sound.starts[0].name, "misc/talk.wav");
    EXPECT_EQ(sound.starts[0].entity, 346u);
    EXPECT_EQ(sound.starts[1].name, "misc/talk.wav");
    // Each call takes the next entity number, so sounds started one after the other do not share
    // one.
    EXPECT_EQ(sound.starts[1].entity, 347u);
    EXPECT_FLOAT_EQ(sound.starts[1].volume, 1);
    EXPECT_EQ(sound.starts[2].name, "misc.d/talk.wav");
    EXPECT_FLOAT_EQ(sound.starts[2].volume, 0);
    EXPECT_FLOAT_EQ(sound.starts[0].attenuation, 0);
    // A name from a server's text that would leave the sound folder plays nothing, and still counts.
    for (const char* bad : {"../../config", "/etc/passwd", "c:evil", "misc/con"})
        EXPECT_FALSE(play_local_sound(state, &sound, bad, 1)) << bad;
    EXPECT_EQ(sound.starts.size(), 3u);
    // Three sounds played and four names refused make 7.
    EXPECT_EQ(state.counter, 7u);
    sound.known = {"misc/known.wav"};
    play_local_sound(state, &sound, "misc/unknown", 1);
    EXPECT_EQ(sound.starts.size(), 3u);
    // A sound that is not among the known ones starts nothing, yet it moves the counter as well.
    EXPECT_EQ(state.counter, 8u);
}

} // namespace
} // namespace zorva::view
