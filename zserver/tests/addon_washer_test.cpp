// The power washer: its water lines, pushes by addon_washer_push, washing gel off, and projectiles bent
// and taken over by the stream.
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/server.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zcore::Vec3;
using zsupport::AddonRig;

constexpr uint32_t kWasher = 7;

struct WasherRig {
    WasherRig() {
        r.cvar("addon_washer", "1");
        r.cvar("addon_washer_push", "1");
        player = r.player(0, {-200, 0, 24});
        r.aim(0, 0, 0); // along +x
    }
    size_t numbers(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        size_t n = 0;
        in >> word; // the keyword
        while (in >> word) ++n;
        return n;
    }
    AddonRig r;
    uint32_t player = 0;
};

TEST(Washer, TheFanHasFiveRaysTheJetOneAndLettingGoStops) {
    WasherRig w;
    w.r.hold(0, kWasher, 8);
    w.r.step();
    std::vector<std::string> fan = w.r.lines(0, "//vem_water");
    ASSERT_EQ(fan.size(), 1u);
    EXPECT_EQ(fan[0].rfind("//vem_water 0 2 ", 0), 0u) << fan[0];
    EXPECT_EQ(w.numbers(fan[0]), 2u + 15u);
    w.r.hold(0, kWasher, 4);
    w.r.step();
    std::vector<std::string> jet = w.r.lines(0, "//vem_water");
    ASSERT_EQ(jet.size(), 1u);
    EXPECT_EQ(w.numbers(jet[0]), 2u + 3u);
    // The jet reaches 560 units, here the far wall at 256: its end point is on it.
    EXPECT_EQ(jet[0].rfind("//vem_water 0 1 256.0 0.0 ", 0), 0u) << jet[0];
    w.r.hold(0, kWasher, 0);
    w.r.step();
    EXPECT_EQ(w.r.lines(0, "//vem_water"), std::vector<std::string>{"//vem_water 0 0\n"});
    w.r.step(); // once
    EXPECT_TRUE(w.r.lines(0, "//vem_water").empty());
    // The washer switched off sends nothing, not even a stop line.
    w.r.hold(0, kWasher, 4);
    w.r.step();
    w.r.lines(0);
    w.r.cvar("addon_washer", "0");
    w.r.step();
    EXPECT_TRUE(w.r.lines(0, "//vem_water").empty());
}

TEST(Washer, PushFollowsTheClampedSetting) {
    struct Case {
        const char* push;
        bool moves;
        float like; // the push it acts as
    } cases[] = {{"0", false, 0}, {"nan", false, 0}, {"1", true, 1}, {"4", true, 4}, {"10", true, 4}};
    auto pushed = [](const char* push) {
        WasherRig w;
        w.r.cvar("addon_washer_push", push);
        uint32_t m = w.r.monster({0, 0, 24});
        w.r.f.set(m, "flags", 32 | 512);
        w.r.hold(0, kWasher, 4);
        w.r.step(0.01);
        return std::pair{w.r.f.get_vec(m, "velocity"), static_cast<int32_t>(w.r.f.get(m, "flags"))};
    };
    for (const Case& c : cases) {
        auto [v, flags] = pushed(c.push);
        if (!c.moves) {
            EXPECT_EQ(v, (Vec3{})) << c.push;
            EXPECT_TRUE(flags & 512) << c.push;
            continue;
        }
        EXPECT_NEAR(v.x, 3200 * c.like * 0.01f, 1e-3) << c.push;
        EXPECT_EQ(v.z, 110.0f) << c.push; // lifted off the ground
        EXPECT_FALSE(flags & 512) << c.push;
    }
}

TEST(Washer, WashesGelOffWhatItHitsEvenWithoutPush) {
    WasherRig w;
    w.r.cvar("addon_washer_push", "0");
    zserver::GelState& gel = w.r.sv().loaded_map->addons.gel;
    zserver::gel_ensure_clients(gel, 1);
    gel.synced[0] = 1;
    w.r.cvar("addon_gel", "1");
    zserver::gel_add_splat(gel, 0, {256, 0, 46}, {-1, 0, 0}, 30);   // where the jet hits
    zserver::gel_add_splat(gel, 0, {256, 100, 46}, {-1, 0, 0}, 30); // too far from it
    gel.pending_lines.clear();
    w.r.hold(0, kWasher, 4);
    w.r.step();
    ASSERT_EQ(gel.splats.size(), 1u);
    EXPECT_EQ(gel.splats[0].surface.centre.y, 100.0f);
    EXPECT_EQ(w.r.lines(0, "//vem_gel d"), std::vector<std::string>{"//vem_gel d 1\n"});
}

TEST(Washer, ARocketNearTheStreamTurnsAndChangesOwner) {
    WasherRig w;
    uint32_t shooter = w.r.monster({200, 200, 24});
    uint32_t rocket = w.r.f.spawn();
    w.r.f.set(rocket, "movetype", 9);
    w.r.f.set_vec(rocket, "origin", {0, 20, 46}); // 20 units beside the jet
    w.r.f.set_vec(rocket, "velocity", {0, -1000, 0});
    w.r.f.set_word(rocket, "owner", shooter);
    uint32_t far = w.r.f.spawn();
    w.r.f.set(far, "movetype", 9);
    w.r.f.set_vec(far, "origin", {0, 40, 46});
    w.r.f.set_vec(far, "velocity", {0, -1000, 0});
    w.r.hold(0, kWasher, 4);
    w.r.step(0.1);
    // dt 0.1 turns it by the whole stream direction three times over: (0, -1, 0) + 3 (1, 0, 0).
    Vec3 v = w.r.f.get_vec(rocket, "velocity");
    EXPECT_NEAR(v.x, 1000 * 3 / std::sqrt(10.0f), 0.05);
    EXPECT_NEAR(v.y, -1000 / std::sqrt(10.0f), 0.05);
    EXPECT_EQ(w.r.f.get_vec(rocket, "angles"), (Vec3{0, 342, 0})); // whole degrees, in 0..360
    const zserver::EntityFieldOffsets& f = w.r.sv().level.fields;
    EXPECT_EQ(zserver::edict_word(w.r.f.vm().edicts, rocket, f.owner), w.player);
    EXPECT_EQ(w.r.f.get_vec(far, "velocity"), (Vec3{0, -1000, 0}));
}

} // namespace
