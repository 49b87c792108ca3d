// Occlusion: the probe's lines, the node walk and its budget, and the track list.
#include "zsound/occlusion.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zsound;

// A world of one plane x = 0: behind it (x < 0) solid, in front empty; traces are answered by a table of
// blocked end points.
struct World {
    std::vector<OcclusionNode> nodes{{{-1, kContentsSolid}, 0}};
    std::vector<OcclusionPlane> planes{{{1, 0, 0}, 0, 0}};
    std::vector<Vec3> blocked;
    int traces = 0;
    OcclusionWorld view() {
        return {nodes, planes, 0, [this](const Vec3&, const Vec3& b) {
                    ++traces;
                    for (const Vec3& p : blocked)
                        if (std::fabs(p[0] - b[0]) < 0.01f && std::fabs(p[1] - b[1]) < 0.01f &&
                            std::fabs(p[2] - b[2]) < 0.01f)
                            return 0.5f;
                    return 1.0f;
                }};
    }
};

const Vec3 kRight{0, -1, 0}, kUp{0, 0, 1};

TEST(OcclusionProbe, DistanceLimitsAndBlockedShares) {
    World w;
    const Vec3 listener{10, 0, 0};
    EXPECT_EQ(sound_occlusion_probe(w.view(), listener, kRight, kUp, {30, 0, 0}), 0.0f) << "20 units";
    EXPECT_EQ(sound_occlusion_probe(w.view(), listener, kRight, kUp, {1210, 0, 0}), 0.0f) << "1200 units";
    EXPECT_EQ(w.traces, 0);

    const Vec3 src{500, 0, 0};
    w.blocked = {src, {500, 0, 14}};
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), listener, kRight, kUp, src), 0.4f);
    w.blocked = {src, {500, -14, 0}, {500, 14, 0}, {500, 0, 14}, {500, 0, -14}};
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), listener, kRight, kUp, src), 1.0f);
    w.blocked.clear();
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), listener, kRight, kUp, src), 0.0f);
}

TEST(OcclusionProbe, EndPointsInSolidAreSkipped) {
    World w;
    // The source stands at the wall; its two sideways points along x fall behind the plane.
    w.planes = {{{0, 1, 0}, 0, 1}}; // solid at y < 0
    const Vec3 src{400, 0, 0};
    w.blocked = {src};
    // right is -y: source + 14 right lies in solid; the others are traced.
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), {0, 100, 0}, kRight, kUp, src), 1.0f / 4.0f);
    w.planes = {{{0, 1, 0}, 0, 3}}; // the same plane, not axial: the dot product path
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), {0, 100, 0}, kRight, kUp, src), 1.0f / 4.0f);
}

TEST(OcclusionProbe, BrokenAndLoopingTreesEndTheWalk) {
    World w;
    w.nodes = {{{1, 0}, 0}, {{0, 1}, 0}}; // a loop: never reaches a contents value
    EXPECT_FALSE(occlusion_point_contents(w.view(), {5, 5, 5}));
    w.nodes = {{{7, -1}, 0}}; // child out of range
    EXPECT_FALSE(occlusion_point_contents(w.view(), {5, 5, 5}));
    w.nodes = {{{-1, -1}, 9}}; // plane out of range
    EXPECT_FALSE(occlusion_point_contents(w.view(), {5, 5, 5}));
    w.nodes.clear();
    EXPECT_FALSE(occlusion_point_contents(w.view(), {5, 5, 5}));
    // Every offset point skipped: only the direct line is traced.
    w.nodes = {{{1, 0}, 0}, {{0, 1}, 0}};
    w.blocked = {{500, 0, 0}};
    EXPECT_FLOAT_EQ(sound_occlusion_probe(w.view(), {0, 0, 0}, kRight, kUp, {500, 0, 0}), 1.0f);
    EXPECT_EQ(w.traces, 1);
}

struct Tracks {
    zcore::CvarRegistry cvars;
    std::vector<OcclusionTrack> tracks;
    SoundHandle handle{{}, 48000};
    World world;
    Tracks() { zcore::cvar_register(cvars, "s_occlusion", "1", 0); }
    void update(int32_t entity, int32_t channel, double now, bool with_view = true) {
        const OcclusionWorld w = world.view();
        std::optional<OcclusionView> view;
        if (with_view) view = OcclusionView{{0, 0, 0}, {0, 0, 0}};
        sound_occlusion_update(tracks, cvars, 1, &w, view, entity, channel, {300, 0, 0}, 1.0, now, handle);
    }
    size_t sent() {
        std::lock_guard lock(handle.queue()->mutex);
        return handle.queue()->events.size();
    }
};

TEST(OcclusionTracks, NewSoundsAreTrackedAndSentWithTheirOcclusion) {
    Tracks t;
    t.world.blocked = {{300, 0, 0}};
    t.update(5, 2, 10.0);
    ASSERT_EQ(t.tracks.size(), 1u);
    EXPECT_DOUBLE_EQ(t.tracks[0].expiry, 11.0);
    {
        std::lock_guard lock(t.handle.queue()->mutex);
        const auto& e = std::get<ChannelOcclusion>(t.handle.queue()->events.at(0));
        EXPECT_EQ(e.entity, 5);
        EXPECT_FLOAT_EQ(e.occlusion, 0.2f);
    }
    t.update(5, 2, 20.0);
    EXPECT_EQ(t.tracks.size(), 1u) << "same entity and channel: replaced";
    EXPECT_DOUBLE_EQ(t.tracks[0].expiry, 21.0);
    t.update(5, 0, 20.0);
    t.update(5, 0, 20.0);
    EXPECT_EQ(t.tracks.size(), 3u) << "channel 0 always adds";
    t.update(1, 3, 20.0);
    EXPECT_EQ(t.tracks.size(), 3u) << "the view entity's own sounds are never tracked";
    for (int i = 0; i < 70; ++i) t.update(100 + i, 0, 30.0 + i, false);
    EXPECT_EQ(t.tracks.size(), kOcclusionTracks);
    EXPECT_EQ(t.tracks.front().entity, 106) << "the oldest go first";
    EXPECT_EQ(t.sent(), 4u) << "no view: tracked, nothing sent";

    zcore::cvar_set(t.cvars, "s_occlusion", "0");
    t.update(300, 0, 40.0);
    EXPECT_EQ(t.tracks.back().entity, 169);
}

TEST(OcclusionTracks, TheBatchDropsExpiredTracksAndProbesNearbyStatics) {
    Tracks t;
    t.update(5, 1, 0.0);  // expires at 1
    t.update(6, 1, 10.0); // expires at 11
    t.world.blocked = {{300, 0, 0}, {2000, 0, 0}};
    const std::vector<Vec3> statics = {{300, 0, 0}, {2000, 0, 0}};
    const OcclusionWorld w = t.world.view();
    const OcclusionBatch b = occlusion_batch_build(t.tracks, w, {{0, 0, 0}, {0, 0, 0}}, statics, 5.0);
    ASSERT_EQ(t.tracks.size(), 1u);
    ASSERT_EQ(b.dynamic.size(), 1u);
    EXPECT_EQ(b.dynamic[0].entity, 6);
    EXPECT_FLOAT_EQ(b.dynamic[0].occlusion, 0.2f);
    ASSERT_EQ(b.statics.size(), 1u) << "only statics within 1050 units";
    EXPECT_EQ(b.statics[0].index, 0u);
}

} // namespace
