// Snapshots for demo seeking: take, mutate, restore gives the state back exactly.
#include "tests/support/std_msg_builder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/effects.h"
#include "zclient/relink.h"
#include "zclient/snapshot.h"
#include "zclient/stufftext.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::StdMsgBuilder;

// A state with something in nearly every area.
ClientState busy_state() {
    // The 0x28 and 0x10 given here appear again in the builder calls below. The bytes have to be
    // written in the layout this state expects, so change them together.
    ClientState s = zsupport::connected_state(999, 0x28, 0x10, 4);
    s.effect_names = {"te_gunshot"};
    s.time = 2.0;
    StdMsgBuilder b(0x10);
    b.time(1.9f).updatestat(3, 7).lightstyle(1, "mmm").updatename(2, "x").temp_entity_point(3, {1, 2, 3});
    b.temp_entity_beam(5, 3, {0, 0, 0}, {0, 0, 50}).stufftext("//vem_hook 1 1 1 2 3\npending");
    b.spawnstatic(2, 0, 0, 0, {1, 1, 1}, {0, 0, 0}).precache(0x4003, "fire");
    zsupport::EntityFrameMsg f;
    f.time = 1.95f;
    zsupport::DeltaMsg d;
    d.model = 2;
    d.origin_xy = std::array<float, 2>{5, 6};
    // Entity 7 is looked up again after the restore, so it has to be part of this frame.
    f.entries = {{1, false, d}, {7, false, d}};
    b.entity_frame(f, 0x28);
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // state. A failed parse is therefore reported here, but the caller still runs on.
    EXPECT_TRUE(zsupport::parse(s, b));
    cl_filter_stufftext(s, "//vem_cable 1 1 1 1 2 3 4 5 6 7 8 9 100\n//vem_portal 1 0 1 2 3 0 0 1 0 1 0\n");
    cl_queue_string_cmd(s, "say hi");
    s.move_ring[5].msec = 9;
    s.frame_acks = {3};
    // Advancing relinks too, so the state holds computed positions and not just parsed ones.
    cl_advance_time(s, 0.01);
    return s;
}

TEST(Snapshot, TakeMutateRestoreIsExact) {
    ClientState s = busy_state();
    // Without particles and events in the live state, the checks that the snapshot leaves them out
    // would prove nothing.
    ASSERT_GT(s.particles.size(), 0u);
    ASSERT_FALSE(s.events.empty());
    const ClientState live_before = s;
    ClientSnapshot snap = client_snapshot_take(s);
    EXPECT_EQ(s, live_before); // taking leaves the live state alone, particles and events included
    EXPECT_EQ(snap.state.particles.size(), 0u);
    // The particles are dropped, but the limit is kept, so a restored store can still fill up.
    EXPECT_EQ(snap.state.particles.max_size, kMaxParticles);
    EXPECT_TRUE(snap.state.events.empty());

    // Mutate nearly everything, then restore.
    StdMsgBuilder more(0x10);
    zsupport::ServerInfoMsg si;
    si.pxf2 = 0x08;
    si.protocol = 999;
    si.protocol_flags = 0x10;
    si.models = {"maps/other.bsp"};
    more.updatestat(3, 1).temp_entity_point(3, {9, 9, 9}).serverinfo(si);
    ASSERT_TRUE(zsupport::parse(s, more));
    cl_advance_time(s, 0.3);
    // Name, colour and the freeze switch belong to the live client: the restore must keep these
    // later values instead of bringing back the saved ones.
    s.player_name = "later";
    s.player_color = 0x12;
    s.freeze_lerp = true;
    s.events.push_back(ev::Print{"waiting"});

    // The restore is given a copy to consume because snap is still needed to build the expected
    // state.
    ClientSnapshot copy = snap;
    client_snapshot_restore(s, std::move(copy));
    ClientState expect = snap.state;
    expect.player_name = "later";
    expect.player_color = 0x12;
    expect.freeze_lerp = true;
    // Equal times make the first frame after a seek start with no elapsed time.
    expect.old_time = expect.time;
    expect.particles = ParticleStore{};
    expect.particles.max_size = kMaxParticles;
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.particles.size(), 0u);
    EXPECT_EQ(s.particles.max_size, kMaxParticles);
    // Compare everything but the particle buffers' capacity, which the live store keeps.
    s.particles = expect.particles;
    EXPECT_EQ(s, expect);
    // These compare with the state before the snapshot was taken. A loss during the taking would
    // be in snap as well and would pass the comparison above.
    EXPECT_EQ(s.entities.size(), live_before.entities.size());
    EXPECT_EQ(s.entities[7], live_before.entities[7]);
    // Stat 3 was 7, and the later message had set it to 1.
    EXPECT_EQ(s.stats[3], 7);
}

TEST(Snapshot, ClearTransientsEmptiesOnlyTheEffectLists) {
    ClientState s = busy_state();
    // These fields are filled by hand so that clearing them, or keeping the pending text, can be
    // seen.
    s.trail_flags = {0, 1};
    s.blood_points = {{1, 1, 1}};
    s.stufftext_pending = "pending";
    ClientState before = s;
    client_clear_transients(s);
    EXPECT_EQ(s.particles.size(), 0u);
    EXPECT_TRUE(s.beams.empty());
    EXPECT_TRUE(s.dlights.empty());
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.impacts.empty());
    EXPECT_TRUE(s.temp_entity_points.empty());
    EXPECT_TRUE(s.frame_acks.empty());
    EXPECT_TRUE(s.trail_flags.empty());
    EXPECT_TRUE(s.blood_points.empty());
    EXPECT_EQ(s.entities, before.entities);
    EXPECT_EQ(s.hooks, before.hooks);
    EXPECT_EQ(s.cables, before.cables);
    EXPECT_EQ(s.stufftext_pending, "pending");
}

TEST(Snapshot, SameBytesOnARestoredSnapshotGiveTheSameState) {
    ClientState a = busy_state();
    ClientSnapshot snap = client_snapshot_take(a);
    StdMsgBuilder b(0x10);
    b.time(2.5f).temp_entity_point(0, {1, 1, 1}).particle({0, 0, 0}, {1, 1, 1}, 20, 40);
    // Changing the source state after the snapshot must not reach the snapshot, which both
    // restores below start from.
    ASSERT_TRUE(zsupport::parse(a, b));
    ClientState c = client_state_new();
    client_snapshot_restore(c, snap);
    ClientState d = client_state_new();
    client_snapshot_restore(d, snap);
    ASSERT_TRUE(zsupport::parse(c, b));
    ASSERT_TRUE(zsupport::parse(d, b));
    // Equality includes the particles, so whatever places them may depend only on the state and
    // the message bytes.
    EXPECT_EQ(c, d);
    // The restore leaves no events, so this one comes from the new message.
    EXPECT_EQ(c.events.size(), 1u);
}

} // namespace
