// Footsteps over a floor built in the test: strides, landings, liquids, ledges, teleports and the sounds
// that reach the mixer's queue.
#include "src/audio/footsteps/footsteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zorva::footsteps {
namespace {

// A floor at z = 0 wherever x < edge, of material `floor`; `contents` answers the point hull.
struct FlatWorld final : FootstepWorld {
    float edge = 1e9f;
    uint8_t floor = 0;
    std::function<std::optional<int32_t>(const zpart::Vec3&)> contents = [](const zpart::Vec3&) {
        return std::optional<int32_t>(-1);
    };
    zpart::FxTrace trace(const zpart::Vec3& a, const zpart::Vec3& b) override {
        zpart::FxTrace t{1, b, {0, 0, 1}, 0};
        if (a[2] >= 0 && b[2] < 0 && a[0] < edge) {
            t.fraction = a[2] / (a[2] - b[2]);
            t.end = {a[0], a[1], 0};
        }
        return t;
    }
    uint8_t floor_material(const zpart::FxTrace& hit) override { return hit.end[0] < edge - 5 ? floor : 2; }
    std::optional<int32_t> point_contents(const zpart::Vec3& p) override { return contents(p); }
};

struct Walker {
    FootstepState state;
    zclient::ClientState client;
    zsound::SoundHandle sound{[](std::string_view) { return std::nullopt; }, 48000};
    FlatWorld world;
    double now = 1;
    Walker() {
        client.signon = 4;
        client.stats[0] = 100;
        client.view_entity = 1;
        client.entities.resize(2);
        client.entities[1].origin = {0, 0, 24};
        FootstepClips clips;
        clips.rate = 48000;
        for (std::size_t m = 0; m < kFootstepMaterials; ++m) {
            for (std::size_t v = 0; v < 4; ++v)
                clips.steps[m][v] = std::make_shared<const zsound::Sfx>(
                    zsound::Sfx{"step" + std::to_string(m) + std::to_string(v), std::nullopt, {}});
            clips.landings[m] = std::make_shared<const zsound::Sfx>(
                zsound::Sfx{"land" + std::to_string(m), std::nullopt, {}});
        }
        state.clips = clips;
    }
    // One frame: the player moves by `d` over `dt` seconds.
    void step(zcore::Vec3 d, double dt, uint32_t slot = 0, bool local = true) {
        auto& o = client.entities[1].origin;
        o = {o.x + d.x, o.y + d.y, o.z + d.z};
        now += dt;
        footsteps_update(state, slot, client, world, 1.0f, now, local, sound);
    }
    std::vector<zsound::Start> sounds() {
        std::vector<zsound::Start> out;
        std::lock_guard lock(sound.queue()->mutex);
        for (auto& e : std::exchange(sound.queue()->events, {}))
            if (auto* op = std::get_if<zsound::ChannelOp>(&e))
                if (auto* s = std::get_if<zsound::Start>(&op->op)) out.push_back(*s);
        return out;
    }
};

// Walks `seconds` along x at `speed` in frames of `dt`; returns the x and the time of every step.
std::vector<std::pair<float, double>> walk(Walker& w, float speed, double seconds, double dt = 1.0 / 500) {
    std::vector<std::pair<float, double>> steps;
    for (double t = 0; t < seconds; t += dt) {
        w.step({static_cast<float>(speed * dt), 0, 0}, dt);
        for (std::size_t n = w.sounds().size(); n > 0; --n)
            steps.emplace_back(w.client.entities[1].origin.x, w.now);
    }
    return steps;
}

TEST(Footsteps, StridesFollowTheSpeedAndNeverComeCloserThanTheirGap) {
    struct Case {
        float speed, stride, min_gap;
    };
    const Case cases[] = {{320, 77.08f, 0}, {200, 82, 0}, {400, 0, 0.22f}};
    for (const Case& c : cases) {
        Walker w;
        w.step({}, 0.01); // the slot takes its first position
        const auto steps = walk(w, c.speed, 2);
        ASSERT_GE(steps.size(), 4u) << c.speed;
        for (std::size_t i = 1; i < steps.size(); ++i) {
            if (c.stride > 0) {
                EXPECT_GE(steps[i].first - steps[i - 1].first, c.stride - 1e-3f) << c.speed;
                EXPECT_LE(steps[i].first - steps[i - 1].first, c.stride + c.speed / 500 + 1e-3f) << c.speed;
            }
            EXPECT_GE(steps[i].second - steps[i - 1].second, std::max(c.min_gap, 0.22f) - 1e-9) << c.speed;
        }
    }
}

TEST(Footsteps, SlowWalkingNeverStepsAndKeepsItsDistance) {
    Walker w;
    w.step({}, 0.01);
    EXPECT_TRUE(walk(w, 41.9f, 5).empty());
    EXPECT_EQ(w.state.players[0].distance, 0);
    // Distance gathered at walking speed stays through a pause.
    walk(w, 100, 0.4);
    const float kept = w.state.players[0].distance;
    EXPECT_GT(kept, 0);
    walk(w, 0, 1);
    EXPECT_EQ(w.state.players[0].distance, kept);
}

TEST(Footsteps, StepsCycleTheVariantsAtTheSoundPositionWithTheirVolume) {
    Walker w;
    w.step({}, 0.01);
    std::vector<zsound::Start> all;
    for (int i = 0; i < 600; ++i) {
        w.step({320.0f / 100, 0, 0}, 0.01);
        for (auto& s : w.sounds()) all.push_back(s);
    }
    ASSERT_GE(all.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(all[i].sound, w.state.clips->steps[0][i % 4]);
    EXPECT_EQ(all[0].entity, 1);
    EXPECT_EQ(all[0].entity_channel, 0);
    EXPECT_EQ(all[0].attenuation, 0) << "the local player";
    EXPECT_FLOAT_EQ(all[0].origin[2], 0);
    EXPECT_FLOAT_EQ(all[0].volume, 1.0f * 0.48f);
}

TEST(Footsteps, LandingsPlayByTheirFallSpeed) {
    struct Case {
        float fall;
        bool plays;
        float volume;
    };
    const Case cases[] = {{-300, true, 0.45f * 0.65f}, {-150, false, 0}, {-720, true, 0.65f}};
    for (const Case& c : cases) {
        Walker w;
        w.client.entities[1].origin = {0, 0, 200};
        w.step({}, 0.01);
        w.step({0, 0, c.fall * 0.1f}, 0.1); // in the air
        w.client.entities[1].origin = {0, 0, 24};
        w.step({}, 0.1); // down
        const auto s = w.sounds();
        ASSERT_EQ(s.size(), c.plays ? 1u : 0u) << c.fall;
        if (c.plays) {
            EXPECT_EQ(s[0].sound, w.state.clips->landings[0]);
            EXPECT_NEAR(s[0].volume, c.volume, 1e-5f) << c.fall;
        }
        EXPECT_EQ(w.state.players[0].lowest_vertical_speed, 0);
    }
}

TEST(Footsteps, LiquidsLedgesTeleportsAndSplitPlayers) {
    // Wading: feet in water, head clear.
    {
        Walker w;
        w.world.contents = [](const zpart::Vec3& p) { return std::optional<int32_t>(p[2] < 10 ? -3 : -1); };
        EXPECT_EQ(footstep_floor_probe(w.world, {0, 0, 24}), 4);
        w.world.contents = [](const zpart::Vec3&) { return std::optional<int32_t>(-3); };
        EXPECT_EQ(footstep_floor_probe(w.world, {0, 0, 24}), kFootstepSilent) << "submerged";
        w.world.contents = [](const zpart::Vec3& p) { return std::optional<int32_t>(p[2] < 10 ? -9 : -1); };
        EXPECT_EQ(footstep_floor_probe(w.world, {0, 0, 24}), 4) << "currents wade as water";
        w.world.contents = [](const zpart::Vec3&) { return std::nullopt; };
        EXPECT_EQ(footstep_floor_probe(w.world, {0, 0, 24}), 0) << "a bad hull falls back to the floor trace";
    }
    // A ledge: the centre is past the edge, one corner still over the floor.
    {
        Walker w;
        w.world.edge = 0;
        w.world.floor = 3;
        EXPECT_EQ(footstep_floor_probe(w.world, {5, 0, 24}), 2) << "the corner's own material";
        EXPECT_EQ(footstep_floor_probe(w.world, {11, 0, 24}), kFootstepSilent);
    }
    // A teleport resets the stride and plays nothing that frame.
    {
        Walker w;
        w.step({}, 0.01);
        walk(w, 320, 0.2);
        EXPECT_GT(w.state.players[0].distance, 0);
        w.step({500, 0, 0}, 0.01);
        EXPECT_TRUE(w.sounds().empty());
        EXPECT_EQ(w.state.players[0].distance, 0);
    }
    // A split-screen player is heard from where it stands; slots past 5 do nothing.
    {
        Walker w;
        w.step({}, 0.01, 2, false);
        std::vector<zsound::Start> s;
        for (int i = 0; i < 100 && s.empty(); ++i) {
            w.step({3.2f, 0, 0}, 0.01, 2, false);
            s = w.sounds();
        }
        ASSERT_EQ(s.size(), 1u);
        EXPECT_FLOAT_EQ(s[0].attenuation, 1.2f);
        EXPECT_EQ(w.state.players[0].has_position, 0u);
        w.step({}, 0.01, 6, false);
    }
    // Dead: the slot is cleared.
    {
        Walker w;
        w.step({}, 0.01);
        w.client.stats[0] = 0;
        w.step({}, 0.01);
        EXPECT_EQ(w.state.players[0].has_position, 0u);
    }
}

// A new level's clock starts again below the old one's: the steps and landings of the old level hold none
// of the new level's back.
TEST(Footsteps, ANewLevelsClockStepsAndLandsAtOnce) {
    Walker w;
    w.now = 600;
    w.step({}, 0.01);
    ASSERT_FALSE(walk(w, 320, 1).empty());
    // The level changes: signed off, then on again with the clock near its start.
    w.client.signon = 1;
    w.step({}, 0.01);
    w.client.signon = 4;
    w.now = 1;
    w.step({}, 0.01);
    EXPECT_FALSE(walk(w, 320, 1).empty()) << "no step until the clock passes the old level's last one";
    w.now = 1;
    w.client.entities[1].origin = {0, 0, 200};
    w.step({}, 0.01);
    w.state.players[0].last_sound_time = 600; // a landing sounded last on the old clock
    w.step({0, 0, -30}, 0.1);
    w.client.entities[1].origin = {0, 0, 24};
    w.step({}, 0.1);
    EXPECT_EQ(w.sounds().size(), 1u) << "the landing";
}

TEST(Footsteps, TheClipSetIsDecodedAtTheOutputRateUnderItsNames) {
    const FootstepClips c = footstep_clips_decode(22050);
    EXPECT_EQ(c.rate, 22050u);
    EXPECT_EQ(c.steps[0][0]->name, "footsteps/stone_0");
    EXPECT_EQ(c.steps[4][3]->name, "footsteps/water_3");
    EXPECT_EQ(c.landings[1]->name, "footsteps/metal_land");
    EXPECT_FALSE(c.steps[2][1]->samples.empty());
}

} // namespace
} // namespace zorva::footsteps
