/*
 * Tests how demo_playback_step paces a demo, with no real demo file behind it. The step drives a
 * scripted port that hands out numbered blocks and counts the calls it gets, and the tests read
 * those counts and the playback state afterwards. Block times and client time both start near
 * zero, so each expected count follows from simple arithmetic.
 */
#include "src/program/demo_step.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorva::program {
namespace {

// A demo of blocks 0.1 s apart; `signon_at` is the block that completes the sign-on.
class RecordingDemo final : public DemoPort {
public:
    void index_poll() override {}
    bool has_index() override { return index; }
    void drop_index_reader() override { ++dropped; }
    double position() override { return pos; }
    void seek(zclient::ClientState&, double target) override {
        seeks.push_back(target);
        // Moving the position makes the next rewind step start from here, so held rewinds add up.
        pos = target;
    }
    DemoBlock play_block(zclient::ClientState& cs) override {
        // `fail` matters only once `length` blocks are read: it turns the end into a failure.
        if (blocks_read >= length) return fail ? DemoBlock::failed : DemoBlock::end;
        ++blocks_read;
        cs.mtime[0] = 0.1 * blocks_read;
        if (blocks_read >= signon_at) cs.signon = 4;
        return DemoBlock::read;
    }
    void add_snapshot(const zclient::ClientState&) override { ++snapshots; }
    void at_end() override { ++ends; }
    void timedemo_report() override { ++reports; }
    bool startdemos_next() override { return false; }
    void disconnect() override { ++disconnects; }

    bool index = true, fail = false;
    double pos = 0.3;
    int blocks_read = 0, length = 1000, signon_at = 1, snapshots = 0, ends = 0, reports = 0, dropped = 0,
        disconnects = 0;
    std::vector<double> seeks;
};

// `demo` owns the port; the raw pointer, taken before the move, stays valid as long as `demo`
// keeps it.
struct Rig {
    DemoPlayback demo;
    Timedemo timedemo;
    zclient::ClientState cs = zclient::client_state_new();
    RecordingDemo* port = nullptr;
    Rig() {
        auto p = std::make_unique<RecordingDemo>();
        port = p.get();
        demo.port = std::move(p);
        demo.loaded = true;
    }
    // The step runs before the clock moves, so it sees the old `cs.time` together with `dt`.
    void frame(double dt) {
        demo_playback_step(demo, timedemo, cs, dt, false);
        cs.time += dt * demo_speed_factor(demo);
    }
};

TEST(DemoPlayback, APausedDemoReadsNothingAndAHeldRewindSeeksBackToTheStart) {
    Rig r;
    r.demo.paused = true;
    r.frame(0.02);
    EXPECT_EQ(r.port->blocks_read, 0);
    r.demo.step = -1;
    // Called directly so that `cs.time` stays put. Each 0.02 s step goes back 0.1 s, from 0.3 to
    // 0.2, 0.1 and 0.
    for (int i = 0; i < 4; ++i) demo_playback_step(r.demo, r.timedemo, r.cs, 0.02, false);
    ASSERT_EQ(r.port->seeks.size(), 4u);
    EXPECT_NEAR(r.port->seeks[0], 0.2, 1e-9);
    EXPECT_NEAR(r.port->seeks[1], 0.1, 1e-9);
    EXPECT_NEAR(r.port->seeks[2], 0.0, 1e-9);
    // Exact, unlike the others: a target below zero is clamped to the start.
    EXPECT_EQ(r.port->seeks[3], 0.0);
    EXPECT_EQ(r.port->blocks_read, 0);
}

TEST(DemoPlayback, SlowMotionAndSpeedSetThePace) {
    DemoPlayback d;
    d.speed = 2;
    d.slow_motion = true;
    EXPECT_DOUBLE_EQ(demo_speed_factor(d), 0.5);
    d.step = 2;
    // The step decides the pace even with slow motion and speed still set.
    EXPECT_DOUBLE_EQ(demo_speed_factor(d), 5.0);
}

TEST(DemoPlayback, BlocksBeforeSignOnAreReadAtOnceThenByTime) {
    Rig r;
    r.port->signon_at = 5;
    r.frame(0.01);
    // Five blocks to finish the sign-on, then blocks until the newest message time passes the client's.
    EXPECT_EQ(r.port->blocks_read, 5);
    EXPECT_EQ(r.port->snapshots, 5);
    r.cs.time = 0.5;
    r.frame(0.15);
    // Block 6 is stamped 0.6, short of 0.5 + 0.15 = 0.65; block 7, at 0.7, passes it.
    EXPECT_EQ(r.port->blocks_read, 7);
}

TEST(DemoPlayback, ATimedemoReadsOneBlockAFrameAndTimesFromTheSecond) {
    Rig r;
    r.timedemo.running = true;
    r.cs.signon = 4;
    r.demo.paused = true; // a timedemo runs regardless
    // Five seconds would cover 50 blocks by time, yet one is read.
    r.frame(5.0);
    EXPECT_EQ(r.port->blocks_read, 1);
    EXPECT_FALSE(r.timedemo.start);
    r.frame(0.0001);
    EXPECT_EQ(r.port->blocks_read, 2);
    EXPECT_TRUE(r.timedemo.start);
}

TEST(DemoPlayback, TheEndPausesAndAFailureEndsThePlayback) {
    Rig r;
    r.port->length = 2;
    r.frame(10);
    EXPECT_EQ(r.port->ends, 1);
    EXPECT_TRUE(r.demo.loaded);
    Rig f;
    f.port->length = 1;
    f.port->fail = true;
    f.timedemo.running = true;
    f.cs.demo_playback = true;
    // A timedemo reads one block per frame, so the first frame takes the only block and the second
    // meets the failure.
    f.frame(0.1);
    f.frame(0.1);
    EXPECT_FALSE(f.demo.loaded);
    EXPECT_EQ(f.port->reports, 1);
    EXPECT_EQ(f.port->disconnects, 1);
    EXPECT_FALSE(f.cs.demo_playback);
    f.frame(0.1); // nothing more once unloaded
    EXPECT_EQ(f.port->disconnects, 1);
}

} // namespace
} // namespace zorva::program
