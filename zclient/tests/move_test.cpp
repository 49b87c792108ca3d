// Movement commands, the move message and prediction.
#include "tests/support/byte_writer.h"
#include "tests/support/map_builder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/move.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::ByteWriter;

TEST(ApplyInputAngles, TurnsStrafesAndLimits) {
    ClientState s = client_state_new();
    MoveSettings m;
    InputFrame f;
    f.left = 1;
    f.forward = 1;
    f.attack = 1;
    f.jump = 1;
    f.impulse = 7;
    MoveCommand c = cl_apply_input_angles(s, f, m, 0.1f);
    // Holding left for 0.1 seconds turns the view by 14 degrees, a rate of 140 degrees per second.
    EXPECT_NEAR(s.view_angles.y, 14.0f, 0.01f);
    EXPECT_EQ(c.forward_move, 400.0f);
    // Attack is bit 1 and jump is bit 2, so both together give 3.
    EXPECT_EQ(c.buttons, 3);
    EXPECT_EQ(c.impulse, 7);
    // The command takes the angles after the turn, so the server sees the same view as the player.
    EXPECT_EQ(c.angles, s.view_angles);

    // Strafe held: the turn keys move sideways instead.
    ClientState t = client_state_new();
    InputFrame g;
    g.strafe = true;
    g.left = 1;
    c = cl_apply_input_angles(t, g, m, 0.1f);
    EXPECT_EQ(t.view_angles.y, 0.0f);
    EXPECT_EQ(c.side_move, -350.0f);

    // Keys wrap the yaw; a mouse delta alone is not wrapped.
    ClientState w = client_state_new();
    // In 0.01 seconds the key adds about 1.4 degrees, which passes 360 and wraps to roughly 1.4.
    w.view_angles.y = 359.99f;
    InputFrame k;
    k.left = 1;
    cl_apply_input_angles(w, k, m, 0.01f);
    EXPECT_LT(w.view_angles.y, 5.0f);
    InputFrame mouse;
    // The frame time is 0 below, so the keys add nothing and the mouse alone takes the yaw from
    // 355 to 365.
    mouse.yaw_delta = 10;
    w.view_angles.y = 355.0f;
    cl_apply_input_angles(w, mouse, m, 0.0f);
    EXPECT_GT(w.view_angles.y, 360.0f);

    ClientState p = client_state_new();
    InputFrame look;
    // 200 degrees of pitch are cut to 90, and the roll of 80 set below is cut to 50. With the
    // speed key held, moving back gives 800, twice the forward move seen above.
    look.pitch_delta = 200;
    look.speed = true;
    look.back = 1;
    p.view_angles.z = 80;
    c = cl_apply_input_angles(p, look, m, 0.1f);
    EXPECT_EQ(p.view_angles.x, 90.0f);
    EXPECT_EQ(p.view_angles.z, 50.0f);
    EXPECT_EQ(c.forward_move, -800.0f);
}

// Writes the expected message field by field, apart from the code under test. Angles take 16 bits
// with 65536 steps to the circle, so 90 degrees is 16384. The acknowledgements come last, each as
// byte 50 and a full 32-bit sequence.
std::vector<uint8_t> expected_move(bool seq, uint16_t sequence, float time, std::array<float, 3> angles16,
                                   int16_t fwd, int16_t side, int16_t up, uint8_t buttons, uint8_t impulse,
                                   std::vector<uint32_t> acks) {
    ByteWriter w;
    w.u8(3);
    if (seq) w.u16(sequence);
    w.f32(time);
    for (float a : angles16) w.i16(static_cast<int16_t>(std::lround(a * 65536.0 / 360.0)));
    w.i16(fwd).i16(side).i16(up).u8(buttons).u8(impulse);
    for (uint32_t a : acks) w.u8(50).u32(a);
    return w.take();
}

TEST(BuildMove, BytesSequencesAndRing) {
    ClientState s = zsupport::connected_state(666, 0x28);
    MoveCommand c;
    c.angles = {10, 90, 0};
    // The fraction is cut off on the wire, not rounded, so 400 is expected.
    c.forward_move = 400.7f;
    c.side_move = -1e12f; // saturates to the lowest i32, whose low 16 bits are 0
    // Just the low byte of the buttons is sent, so 0x103 arrives as 3.
    c.buttons = 0x103;
    c.impulse = 5;
    EXPECT_FALSE(cl_build_move(s, c, 0.01f)); // before sign-on stage 4
    // A move refused before sign-on ends must not use up a sequence number.
    EXPECT_EQ(s.move_sequence, 0u);
    s.signon = 4;
    s.mtime[0] = 2.5;
    // The first two moves are not sent, yet they advance the sequence. Their ring entries get a
    // duration of 0, so they add no movement time.
    EXPECT_FALSE(cl_build_move(s, c, 0.01f)); // sequence 0
    EXPECT_FALSE(cl_build_move(s, c, 0.01f)); // sequence 1
    EXPECT_EQ(s.move_ring[0].msec, 0);
    EXPECT_EQ(s.move_ring[1].msec, 0);
    s.frame_acks = {UINT32_MAX, 9};
    // 0.0002 seconds is less than a millisecond, but the stored duration is at least 1. The 0.3
    // seconds further down would be 300 and is held at 255, the most a byte can keep.
    auto m = cl_build_move(s, c, 0.0002f);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, expected_move(true, 2, 2.5f, {10, 90, 0}, 400, 0, 0, 3, 5, {UINT32_MAX, 9}));
    EXPECT_EQ(s.move_ring[2].msec, 1);
    // The ring keeps the command as given, with the 400.7 and the high button bit, not the reduced
    // form that was sent.
    EXPECT_EQ(s.move_ring[2].cmd, c);
    // Acknowledgements leave the queue once they are written into a move, so the next one does not
    // repeat them.
    EXPECT_TRUE(s.frame_acks.empty());
    m = cl_build_move(s, c, 0.3f);
    ASSERT_TRUE(m);
    EXPECT_EQ(s.move_ring[3].msec, 255);
    EXPECT_EQ((*m)[1], 3); // the low 16 bits of the sequence

    // Protocol 15 without the extension: no sequence field and byte angles.
    ClientState p = zsupport::connected_state(15, 0);
    p.signon = 4;
    // Starts past the two sequences that are not sent, so the first call already returns a
    // message.
    p.move_sequence = 2;
    MoveCommand q;
    q.angles = {0, 90, 0};
    auto b = cl_build_move(p, q, 0.01f);
    ASSERT_TRUE(b);
    ByteWriter w;
    // A byte angle has 256 steps to the circle, so 90 degrees is 64.
    w.u8(3).f32(0).u8(0).u8(64).u8(0).i16(0).i16(0).i16(0).u8(0).u8(0);
    EXPECT_EQ(*b, w.data());
}

// A connected extended state whose view entity 1 stands at (0, 0, 24) with velocity (8, 0, 0) in eighths.
ClientState predicting_state() {
    ClientState s = zsupport::connected_state(999, 0x28, 0x10, 2);
    s.signon = 4;
    s.view_entity = 1;
    s.mtime = {1.0, 0.9};
    s.entities.resize(4);
    ClientEntity& v = s.entities[1];
    v.active = true;
    v.model = 3;
    // Matches mtime[0], which marks the entity as part of the latest message. The player and the
    // door below need the same time.
    v.msg_time = 1.0;
    v.state.origin = {0, 0, 24};
    v.state.velocity = {64, 0, 0};
    // The high bit 0x80 marks the player as standing on the ground, and the low part is movement
    // type 3. Without that bit prediction starts in the air.
    v.state.movetype = 0x80 | 3;
    ClientEntity& player = s.entities[2]; // a player slot: a box
    player.model = 3;
    player.msg_time = 1.0;
    player.origin = {100, 0, 0};
    ClientEntity& door = s.entities[3]; // a brush model "*1"
    door.model = 2;
    door.msg_time = 1.0;
    door.origin = {0, 200, 0};
    s.stats[0] = 100;
    return s;
}

// Both entries share one empty hull and differ in their submodel number. Entity model indices
// start at 1, so the door's model 2 finds the second entry.
std::vector<zworld::ModelEntry> two_models() {
    auto hull = std::make_shared<zworld::HullModel>();
    return {zworld::ModelEntry{hull, 0}, zworld::ModelEntry{hull, 1}};
}

TEST(Predict, ReplaysOutstandingCommandsThroughTheMover) {
    ClientState s = predicting_state();
    s.move_sequence = 6;
    s.ack_move_sequence = 3;
    // Sequence 3 is already acknowledged, but its entry is filled too because its buttons are
    // needed as the old buttons of the first replayed move.
    for (uint32_t seq = 2; seq < 6; ++seq) {
        s.move_ring[seq].msec = static_cast<uint8_t>(10 + seq);
        s.move_ring[seq].cmd.forward_move = static_cast<float>(seq);
        s.move_ring[seq].cmd.buttons = seq == 3 ? 2 : 0;
    }
    s.move_ring[5].cmd.angles = {};
    s.move_ring[4].cmd.angles = {1, 2, 3};
    s.view_angles = {7, 8, 9};
    zsupport::RecordingMover mover;
    auto models = two_models();
    MoveCommand now;
    now.forward_move = 99;
    ASSERT_TRUE(cl_predict_player(s, models, false, FrameCommand{now, 7}, mover));
    ASSERT_EQ(mover.calls.size(), 3u); // sequences 4 and 5, then this frame's command
    const auto& first = mover.calls[0];
    // The list holds the world, the other player as a box, and the door with its submodel. The
    // view entity itself is missing, since the player would otherwise collide with its own
    // position.
    ASSERT_EQ(first.physents.size(), 3u);
    EXPECT_EQ(first.physents[0].kind, zworld::kPhysEntBrush);
    EXPECT_EQ(first.physents[0].submodel, 0u);
    EXPECT_EQ(first.physents[1].kind, zworld::kPhysEntBox);
    EXPECT_EQ(first.physents[1].origin, (Vec3{100, 0, 0}));
    EXPECT_EQ(first.physents[1].box_mins, (Vec3{-16, -16, -24}));
    EXPECT_EQ(first.physents[2].submodel, 1u);
    EXPECT_EQ(first.physents[2].origin, (Vec3{0, 200, 0}));
    EXPECT_EQ(first.settings.gravity, 800.0f);
    EXPECT_EQ(first.settings.water_friction, 1.0f);
    EXPECT_EQ(first.state.origin, (Vec3{0, 0, 24}));
    EXPECT_EQ(first.state.velocity, (Vec3{8, 0, 0}));
    EXPECT_EQ(first.state.oldbuttons, 2); // the acknowledged command held jump
    EXPECT_EQ(first.state.onground, 1);
    EXPECT_EQ(first.cmd.msec, 14);
    EXPECT_EQ(first.cmd.forwardmove, 4.0f);
    EXPECT_EQ(first.cmd.angles, (Vec3{1, 2, 3}));
    EXPECT_EQ(mover.calls[1].cmd.angles, (Vec3{7, 8, 9})); // all-zero angles replay with the view angles
    // The result of one call is the start of the next. The recording mover shifts x by the
    // duration, so x is 14 after the first command of 14 ms.
    EXPECT_EQ(mover.calls[1].state.origin.x, 14.0f);
    EXPECT_EQ(mover.calls[2].cmd.forwardmove, 99.0f);
    EXPECT_FALSE(first.dead);
    EXPECT_FALSE(first.special);
    EXPECT_TRUE(s.prediction_valid);
    // The durations 14, 15 and 7 add up to x = 36. The last one is this frame's command, which has
    // not been given a sequence yet.
    EXPECT_EQ(s.predicted_origin, (Vec3{14 + 15 + 7, 0, 24}));
    EXPECT_EQ(s.entities[1].origin, s.predicted_origin);
    EXPECT_TRUE(s.on_ground);
}

TEST(Predict, SkippedWhenItCannotRun) {
    struct Case {
        const char* name;
        void (*change)(ClientState&);
    };
    const Case cases[] = {
        {"no extension", [](ClientState& s) { s.pext2 = 0x08; }},
        {"demo", [](ClientState& s) { s.demo_playback = true; }},
        {"paused", [](ClientState& s) { s.paused = true; }},
        {"intermission", [](ClientState& s) { s.intermission = 1; }},
        {"signon", [](ClientState& s) { s.signon = 3; }},
        {"view entity", [](ClientState& s) { s.view_entity = 40; }},
        {"inactive", [](ClientState& s) { s.entities[1].active = false; }},
        {"noclip", [](ClientState& s) { s.entities[1].state.movetype = 7; }},
        {"64 outstanding", [](ClientState& s) { s.move_sequence = 66; }},
    };
    auto models = two_models();
    for (const Case& c : cases) {
        ClientState s = predicting_state();
        s.move_sequence = 4;
        // Set beforehand, so the test shows that a refused call clears the flag. A stale true
        // would keep an old predicted position in use.
        s.prediction_valid = true;
        // The starting state is one that can be predicted, so the single change is the reason for
        // the refusal.
        c.change(s);
        zsupport::RecordingMover mover;
        EXPECT_FALSE(cl_predict_player(s, models, false, std::nullopt, mover)) << c.name;
        EXPECT_FALSE(s.prediction_valid) << c.name;
        EXPECT_TRUE(mover.calls.empty()) << c.name;
    }
    ClientState s = predicting_state();
    s.move_sequence = 65; // 63 outstanding still runs
    zsupport::RecordingMover mover;
    EXPECT_TRUE(cl_predict_player(s, models, false, std::nullopt, mover));
    // The state has just been predicted successfully, so the third argument alone turns prediction
    // off.
    EXPECT_FALSE(cl_predict_player(s, models, true, std::nullopt, mover));
}

TEST(Predict, RealMovementFallsInTheBoxRoom) {
    auto bsp = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(bsp.ok());
    auto hull = std::make_shared<zworld::HullModel>(zworld::model_build_hulls(*bsp));
    std::vector<zworld::ModelEntry> models{zworld::ModelEntry{hull, 0}};
    ClientState s = predicting_state();
    // Drops the other player and the door, because the model list here has a single entry, the
    // room itself.
    s.entities.resize(2);
    // The type comes without the ground bit, so the player starts in the air and gravity acts at
    // once.
    s.entities[1].state.movetype = 3;
    s.entities[1].state.velocity = {0, 0, 0};
    s.entities[1].state.origin = {0, 0, 100};
    // Sequence 1 is acknowledged and 3 is the next to be sent, so exactly one command, number 2
    // with 100 ms, is replayed.
    s.move_sequence = 3;
    s.ack_move_sequence = 1;
    s.move_ring[2].msec = 100;
    // No frame command and no mover are passed, so the built-in movement code runs against the
    // hulls of the map.
    ASSERT_TRUE(cl_predict_player(s, models, false));
    EXPECT_TRUE(s.prediction_valid);
    // A gravity of 800 over 0.1 seconds gives a speed of about -80. The looser limit of -50 leaves
    // room for the way the movement code splits the step.
    EXPECT_LT(s.predicted_velocity.z, -50.0f);
    EXPECT_LT(s.predicted_origin.z, 100.0f);
    EXPECT_FALSE(s.on_ground);
}

} // namespace
