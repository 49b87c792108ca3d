// The cable: plugging in and missing, wrapping round a pillar and unwrapping, tension and tearing, zaps
// with their damage, sounds and particles, sockets on moving brushes, and switching it off.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/map_builder.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/addon_rig.h"
#include "zserver/script_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;
using zsupport::MapBuilder;

namespace {

// One parsed "//vem_cable" line, with the members in the order the numbers stand in the text. The
// defaults of -1 mark a number that was missing, since 0 is a real slot and a real kind. The tests
// below meet kind 0 when the cable comes loose, 1 while it is plugged in and 2 for a miss.
struct CableLine {
    int slot = -1, kind = -1, zap = -1;
    Vec3 a, b, c;
    float length = -1;
    std::vector<Vec3> points;
};

// Reading takes the lines away, so a test gets what was sent since its last call. Several tests
// call this and drop the result, just to start counting afresh before the frame they check.
std::vector<CableLine> cable_lines(AddonRig& r, uint64_t slot = 0) {
    std::vector<CableLine> out;
    for (const std::string& text : r.lines(slot, "//vem_cable ")) {
        // One text may carry several lines, so it is split at the newlines before the numbers are
        // read.
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Cutting off the bare prefix leaves a leading blank, which the stream skips. Every
            // line of the text must carry the prefix, because the cut is made by length and not by
            // comparing.
            std::istringstream f(line.substr(std::string("//vem_cable").size()));
            CableLine l;
            f >> l.slot >> l.kind >> l.zap >> l.a.x >> l.a.y >> l.a.z >> l.b.x >> l.b.y >> l.b.z >> l.c.x >>
                l.c.y >> l.c.z >> l.length;
            // Whatever follows the length is read as triples, one per bend, until the text ends. A
            // cable without bends leaves the vector empty.
            Vec3 p;
            while (f >> p.x >> p.y >> p.z) l.points.push_back(p);
            out.push_back(l);
        }
    }
    return out;
}

// A long hall with an electronics panel on its west end (its face is the plane x = -984), a metal
// pillar in the middle of a wider part, and stone walls elsewhere.
MapBuilder cable_hall() {
    // The pillar reaches from floor to ceiling, so a cable can only go round it sideways. The
    // panel, pillar and wood plate differ in texture, which is what the tests use to tell a socket
    // from a surface that refuses the plug.
    MapBuilder m;
    m.add_room({-1000, -256, 0}, {1000, 256, 256});
    m.add_box({-1000, -64, 0}, {-984, 64, 128}, zsupport::kMapSolid, "comp1_1");
    m.add_box({-32, -32, 0}, {32, 32, 256}, zsupport::kMapSolid, "metal5_2");
    m.add_box({984, -64, 0}, {1000, 64, 128}, zsupport::kMapSolid, "wood1");
    return m;
}

// A server with one client holding the cable. By default the player stands 54 units in front of
// the panel's face (-984 to -930) and looks west at it, so that plug_in() succeeds without further
// setup.
struct CableRig {
    explicit CableRig(std::optional<MapBuilder> map = cable_hall(), Vec3 at = {-930, 0, 24})
        : r(zsupport::rig_options(1, std::move(map))) {
        r.cvar("addon_cable", "1");
        // sounds() turns the index in a sound message back into a name through this list, so both
        // names have to be in it before a zap is made.
        r.sv().level.sound_precache_names.push_back("weapons/lstart.wav");
        r.sv().level.sound_precache_names.push_back("weapons/lhit.wav");
        p = r.player(0, at);
        r.aim(0, 0, 180);
    }
    // The held item and buttons stay in force for the following steps until this is called again.
    void buttons(uint16_t b) { r.hold(0, kHeldCable, b); }
    // Alternate attack at the panel, then held.
    void plug_in() {
        buttons(kButtonAltAttack);
        r.step();
    }
    // Returns a reference into the server's own state, so a test that calls it again after a step
    // sees the change. An empty optional means that nothing is plugged in.
    std::optional<Cable>& cable() { return r.sv().loaded_map->addons.cable.cables.at(0); }
    // The box reaches 24 below the origin, which puts a player at z 24 exactly on the hall's
    // floor.
    void move_to(Vec3 o) { r.f.place(p, o, {-16, -16, -24}, {16, 16, 32}); }
    // Decodes the level's datagram without emptying it. A test that counts sounds must clear the
    // datagram first, or earlier messages are counted too. Order and repeats are kept.
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        zsupport::DecodeResult d = zsupport::decode_server_messages(r.sv().level.datagram.data);
        for (const zsupport::DecodedMessage& m : d.messages)
            if (m.name == "svc_sound")
                out.push_back(r.sv().level.sound_precache_names.at(static_cast<size_t>(m.num("sound"))));
        return out;
    }
    // Works like sounds(): it reads the datagram as it stands, so the caller decides by clearing
    // it where the count begins.
    std::vector<zsupport::DecodedMessage> particles() {
        std::vector<zsupport::DecodedMessage> out;
        zsupport::DecodeResult d = zsupport::decode_server_messages(r.sv().level.datagram.data);
        for (const zsupport::DecodedMessage& m : d.messages)
            if (m.name == "svc_particle") out.push_back(m);
        return out;
    }
    AddonRig r;
    uint32_t p = 0;
};

TEST(Cable, PlugsIntoElectronicsWithinReachAndTellsEveryFrame) {
    CableRig c;
    c.plug_in();
    ASSERT_TRUE(c.cable());
    // The panel belongs to the world and not to an entity, so there is nothing for the socket to
    // ride on. The moving brush further down gives true here.
    EXPECT_FALSE(c.cable()->attached);
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].kind, 1);
    EXPECT_EQ(l[0].zap, 0);
    EXPECT_NEAR(l[0].a.x, -984, 0.1);
    // The plug goes in at eye height: the origin at 24 plus 22, on a level line of sight.
    EXPECT_NEAR(l[0].a.z, 46, 0.1);
    EXPECT_EQ(l[0].b.x, 1); // out of the panel
    EXPECT_EQ(l[0].c.x, 0);
    // The rig leaves addon_cable_length alone, so this is the default that the tension test also
    // counts from.
    EXPECT_EQ(l[0].length, 512);
    EXPECT_TRUE(l[0].points.empty());
    // Alternate attack is still down here. Holding it neither pulls the plug nor plugs in again,
    // and the frame adds one more line of the ordinary kind.
    c.r.step();
    EXPECT_EQ(cable_lines(c.r).size(), 1u);
    // Alternate attack again pulls the plug: one detach line, then nothing.
    c.buttons(0);
    // A frame with the button up is needed so that the next press counts as a new one. The cable
    // is still plugged in during it, which is why two lines are waiting below.
    c.r.step();
    c.buttons(kButtonAltAttack);
    c.r.step();
    l = cable_lines(c.r);
    EXPECT_FALSE(c.cable());
    ASSERT_EQ(l.size(), 2u); // the last plugged-in line, then the detach line
    EXPECT_EQ(l[1].kind, 0);
    // The detach line still names the place the plug was in, while its length has dropped to 0.
    EXPECT_NEAR(l[1].a.x, -984, 0.1);
    EXPECT_EQ(l[1].length, 0);
    c.r.step();
    EXPECT_TRUE(cable_lines(c.r).empty());
}

TEST(Cable, APlugInThatFindsNoSocketMakesAMissLine) {
    struct Case {
        float yaw;
        Vec3 at;
        bool metal;
        bool plugs;
        float miss_x; // where the miss line points, NaN when it hit nothing
        float normal_x;
    } cases[] = {
        {0, {920, 0, 24}, false, false, 984, -1},      // wood
        {90, {0, 100, 24}, false, false, NAN, 0},      // nothing within reach: 112 ahead
        {0, {-100, 0, 24}, false, false, -32, -1},     // metal without the metal switch
        {0, {-100, 0, 24}, true, true, 0, 0},          // metal with it
        {180, {-930, 0, 24}, false, true, 0, 0},       // the panel
        {180, {-1100, 0, 24}, false, false, NAN, NAN}, // inside the wall
    };
    // Each case gets its own rig, so no plug or switch carries over. In the cases that plug in,
    // the two last numbers of the row are not looked at.
    for (const Case& k : cases) {
        CableRig c(cable_hall(), k.at);
        // Written out for both values, so the metal rows do not depend on the default of the
        // switch.
        c.r.cvar("addon_cable_metal", k.metal ? "1" : "0");
        c.r.aim(0, 0, k.yaw);
        c.plug_in();
        EXPECT_EQ(c.cable().has_value(), k.plugs) << k.at.x << " " << k.yaw;
        std::vector<CableLine> l = cable_lines(c.r);
        ASSERT_EQ(l.size(), 1u);
        // A failed attempt is also told to the client, as kind 2, and leaves no cable behind.
        EXPECT_EQ(l[0].kind, k.plugs ? 1 : 2);
        if (k.plugs) continue;
        if (!std::isnan(k.miss_x)) {
            EXPECT_NEAR(l[0].a.x, k.miss_x, 0.1) << k.at.x;
        }
        // The height y 100 picks out the row that looks along open air. The line then points at
        // the end of the reach: 100 + 112 = 212.
        if (k.at.y == 100) {
            EXPECT_NEAR(l[0].a.y, 212, 0.01);
        }
        // Where a surface was hit this is its normal, -1 for a face looking west. The row that hit
        // nothing expects 0, and the one inside the wall is left open.
        if (!std::isnan(k.normal_x)) {
            EXPECT_EQ(l[0].b.x, k.normal_x) << k.at.x;
        }
        EXPECT_EQ(l[0].length, 0);
    }
}

TEST(Cable, TheLengthIsClampedAndToldInEveryLine) {
    struct Case {
        const char* setting;
        float length;
    } cases[] = {{"0", 128}, {"nan", 128}, {"99999", 4096}, {"700", 700}};
    // The setting is held between 128 and 4096, and a value that is no number gives the lower
    // bound. 700 lies between them and passes unchanged.
    for (const Case& k : cases) {
        CableRig c;
        c.r.cvar("addon_cable_length", k.setting);
        c.plug_in();
        EXPECT_EQ(cable_lines(c.r).at(0).length, k.length) << k.setting;
    }
}

TEST(Cable, APlugInAtAMonsterMisses) {
    CableRig c;
    // The monster's near side is at x -896, 34 units from the player's eye and so well within the
    // reach of 112. The miss therefore comes from what was hit and not from the distance.
    c.r.monster({-880, 0, 24});
    c.r.aim(0, 0, 0);
    c.plug_in();
    EXPECT_FALSE(c.cable());
    EXPECT_EQ(cable_lines(c.r).at(0).kind, 2);
}

TEST(Cable, WalkingRoundAPillarMakesOneBendPerCornerAndWalkingBackTakesThemAway) {
    CableRig c;
    // The longest setting keeps the walk free of tension. With the default 512 the cable would
    // tear on the way, as the far end is about 1184 units from the socket.
    c.r.cvar("addon_cable_length", "4096");
    c.plug_in();
    ASSERT_TRUE(c.cable());
    // Out to the pillar's north side, along it, and down behind it; then back the same way.
    std::vector<Vec3> path;
    // By the time x reaches the pillar at -32, y has risen to about 79, so the player's box passes
    // clear of its northern side at y 32.
    for (float x = -930; x <= 200; x += 10) path.push_back({x, 100 * (x + 930) / 1130, 24});
    // Seen from above, the straight line to the socket meets the pillar's first corner near y 40
    // (32 * 1184 / 952), and the line on from that corner meets the second one at y 32. Steps of 5
    // let the two bends fall into different frames, so that a count of 1 can be seen between them.
    for (float y = 100; y >= -100; y -= 5) path.push_back({200, y, 24});
    std::vector<size_t> counts;
    auto walk = [&](const std::vector<Vec3>& points) {
        for (Vec3 o : points) {
            c.move_to(o);
            c.r.step();
            // A failed assertion in here ends just the lambda, not the test around it.
            ASSERT_TRUE(c.cable());
            size_t n = c.cable()->bends.size();
            // Notes a count only when it differs from the last one. A bend that flickered on and
            // off would show as extra entries, and the comparison below would fail.
            if (counts.empty() || counts.back() != n) counts.push_back(n);
        }
    };
    walk(path);
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 2}));
    ASSERT_EQ(c.cable()->bends.size(), 2u);
    // Just off the pillar's two northern corners.
    Vec3 first = c.cable()->bends[0].point, second = c.cable()->bends[1].point;
    EXPECT_NEAR(first.x, -32, 3);
    EXPECT_NEAR(first.y, 32, 3);
    EXPECT_NEAR(second.x, 32, 3);
    EXPECT_NEAR(second.y, 32, 3);
    // The lines of the whole walk are still waiting, hence back(): the last one describes the
    // cable as it is now.
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_FALSE(l.empty());
    ASSERT_EQ(l.back().points.size(), 2u);
    // Positions are sent with one decimal, so they may differ from the server's own by up to 0.05.
    EXPECT_NEAR(l.back().points[0].x, first.x, 0.05);
    EXPECT_EQ(l.back().length, 4096);

    counts.clear();
    // The first point of the way back is where the player already stands, so the list begins with
    // 2 again.
    walk(std::vector<Vec3>(path.rbegin(), path.rend()));
    EXPECT_EQ(counts, (std::vector<size_t>{2, 1, 0}));
}

TEST(Cable, BeyondItsLengthThePlayerIsHeldBackAndFarBeyondItTears) {
    struct Case {
        float length;
        // With the default length of 512, the cable holds at 671 and is gone at 673, so the limit
        // lies about 160 past its length.
        bool tears;
    } cases[] = {{530, false}, {671, false}, {673, true}};
    for (const Case& k : cases) {
        CableRig c;
        c.plug_in();
        ASSERT_TRUE(c.cable());
        Vec3 a = c.cable()->anchor;
        // Distance is measured from the socket to the player's origin, which lies 22 lower. For
        // 530 this gives dx = sqrt(530 * 530 - 22 * 22), about 529.5. All three places are west of
        // the pillar, so the cable stays straight.
        float dz = 24 - a.z;
        float dx = std::sqrt(k.length * k.length - dz * dz);
        c.move_to({a.x + dx, 0, 24});
        // Moving away from the socket, so the check shows that this speed is removed and not
        // merely reduced by the pull.
        c.r.f.set_vec(c.p, "velocity", {300, 0, 0});
        cable_lines(c.r);
        c.r.step();
        std::vector<CableLine> l = cable_lines(c.r);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(c.cable().has_value(), !k.tears) << k.length;
        EXPECT_EQ(l[0].kind, k.tears ? 0 : 1);
        if (k.tears) continue;
        // Unit vector from the socket to the player. A speed along it is outward, so the pull must
        // come out negative.
        Vec3 u = {dx / k.length, 0, dz / k.length};
        Vec3 v = c.r.f.get_vec(c.p, "velocity");
        // The outward speed goes and ten times the excess comes in toward the socket.
        EXPECT_NEAR(v.x * u.x + v.y * u.y + v.z * u.z, -std::min(10 * (k.length - 512), 500.0f), 0.05);
    }
}

TEST(Cable, ThePhysicsFrameDrawsAPlayerPastTheLengthBackWithinIt) {
    CableRig c;
    c.plug_in();
    ASSERT_TRUE(c.cable());
    Vec3 a = c.cable()->anchor;
    c.move_to({a.x + 600, 0, 24}); // 88 over
    // Twenty frames of 0.05 make one second. Here the frame itself moves the player, so the pull
    // shows in the origin and not just in the velocity.
    for (int k = 0; k < 20; ++k) {
        c.r.physics(0.05);
        ASSERT_TRUE(c.cable()) << k;
    }
    // Without a movement command nothing brakes the player again, so the pull carries it on toward the
    // socket; what matters is that it came back within the length and the cable held.
    EXPECT_LT(c.r.f.get_vec(c.p, "origin").x - a.x, 512.0f);
}

TEST(Cable, TheZapHurtsAtOnceThenTenTimesASecond) {
    CableRig c;
    uint32_t m = c.r.monster({-800, 0, 24});
    c.plug_in();
    c.r.step(); // time passes without a zap: the first one still hurts at once
    c.r.aim(0, 0, 0);
    // Drops what plugging in has sent, so the sounds and lines checked below belong to the zap.
    c.r.sv().level.datagram.clear();
    cable_lines(c.r);
    // Alternate attack stays down while attack is added, so the zap frame contains no second press
    // that would pull the plug.
    c.buttons(kButtonAltAttack | kButtonAttack);
    c.r.step();
    EXPECT_EQ(c.r.damage_calls(), 1.0f);
    EXPECT_EQ(c.r.last_target(), m);
    EXPECT_EQ(c.r.last_attacker(), c.p);
    EXPECT_EQ(c.r.last_damage(), 30.0f);
    // The first frame of a zap sends both sounds, the start sound first.
    EXPECT_EQ(c.sounds(), (std::vector<std::string>{"weapons/lstart.wav", "weapons/lhit.wav"}));
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].zap, 1);
    EXPECT_NEAR(l[0].c.x, -816, 0.1); // the monster's near side
    // Only 0.05 s after the first hurt, so nothing is due. The next step brings it to 0.15 s, past
    // the tenth.
    c.r.step(0.05);
    EXPECT_EQ(c.r.damage_calls(), 1.0f);
    c.r.step(0.1);
    EXPECT_EQ(c.r.damage_calls(), 2.0f);
}

TEST(Cable, AHeldZapHurtsEveryTenthAndHumsEverySixTenthsOfASecond) {
    CableRig c;
    uint32_t m = c.r.monster({-800, 0, 24});
    // Twenty-four hits of 30 come to 720, so the monster must have far more health than that to
    // last through the test.
    c.r.f.set(m, "health", 100000);
    c.plug_in();
    c.r.aim(0, 0, 0);
    c.r.sv().level.datagram.clear();
    c.buttons(kButtonAltAttack | kButtonAttack);
    for (int k = 0; k < 24; ++k) c.r.step(0.1); // 2.4 s
    EXPECT_EQ(c.r.damage_calls(), 24.0f);
    std::vector<std::string> s = c.sounds();
    // Counted from the first zap the hum falls at 0, 0.6, 1.2 and 1.8 s. The last of the 24 steps
    // is at 2.3 s, just before a fifth would be due.
    EXPECT_EQ(std::count(s.begin(), s.end(), "weapons/lhit.wav"), 4);
    EXPECT_EQ(std::count(s.begin(), s.end(), "weapons/lstart.wav"), 1);
    // Let go and zap again: it starts again with its start sound.
    c.buttons(kButtonAltAttack);
    // One frame without attack ends the zap. The cable itself stays plugged in, since alternate
    // attack was not pressed anew.
    c.r.step(0.1);
    c.buttons(kButtonAltAttack | kButtonAttack);
    c.r.sv().level.datagram.clear();
    c.r.step(0.1);
    s = c.sounds();
    EXPECT_EQ(std::count(s.begin(), s.end(), "weapons/lstart.wav"), 1);
}

TEST(Cable, ZapParticlesFollowTheDamage) {
    struct Case {
        const char* damage;
        // Four particles for each point of damage, so 30 gives 120. The count stops at 255, where
        // 100 would give 400, and does not go below 4, even for a damage of 0 or one that is no
        // number.
        int64_t count;
    } cases[] = {{"30", 120}, {"100", 255}, {"0", 4}, {"nan", 4}, {"100000", 255}};
    for (const Case& k : cases) {
        CableRig c;
        c.r.cvar("addon_cable_damage", k.damage);
        c.r.monster({-800, 0, 24});
        c.plug_in();
        c.r.aim(0, 0, 0);
        c.r.sv().level.datagram.clear();
        c.buttons(kButtonAltAttack | kButtonAttack);
        c.r.step();
        std::vector<zsupport::DecodedMessage> p = c.particles();
        ASSERT_EQ(p.size(), 1u) << k.damage;
        EXPECT_EQ(p[0].num("count"), k.count);
        EXPECT_EQ(p[0].num("color"), 225);
        // The largest value a signed byte can carry: the particles go upward as fast as the
        // message can say.
        EXPECT_EQ(p[0].num("dir_z"), 127);
    }
}

TEST(Cable, AZapAtTheWorldOrAnUndamageableThingOnlyShowsTheBeam) {
    CableRig c;
    uint32_t m = c.r.monster({-800, 0, 24});
    // The monster still stops the beam but can no longer be hurt, which makes the first step a hit
    // without damage. The second step turns to the hall's north wall.
    c.r.f.set(m, "takedamage", 0);
    c.plug_in();
    cable_lines(c.r);
    c.r.aim(0, 0, 0);
    c.r.sv().level.datagram.clear();
    c.buttons(kButtonAltAttack | kButtonAttack);
    c.r.step();
    c.r.aim(0, 0, 90);
    c.r.step();
    EXPECT_EQ(c.r.damage_calls(), 0.0f);
    EXPECT_TRUE(c.particles().empty());
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].zap, 1);
    // The beam ends on the wall 256 units away, so a zap reaches further than the 112 units
    // allowed for plugging in.
    EXPECT_NEAR(l[1].c.y, 256, 0.1);
}

TEST(Cable, ASocketOnAMovingBrushFollowsItAndTearsWhenItGoes) {
    MapBuilder map = zsupport::box_room_map();
    int lift =
        map.add_submodel({zsupport::map_box({-100, -64, 0}, {-90, 64, 128}, zsupport::kMapSolid, "comp1_1")});
    // The lift's face is at x -90, 50 units in front of the player, who looks west as set by the
    // rig.
    CableRig c(map, {-40, 0, 24});
    uint32_t e = c.r.brush_entity(static_cast<uint64_t>(lift));
    c.plug_in();
    ASSERT_TRUE(c.cable());
    EXPECT_TRUE(c.cable()->attached);
    // The entity is remembered with the socket. The next frames use it to find where the socket
    // has gone.
    EXPECT_EQ(c.cable()->socket_entity, e);
    cable_lines(c.r);
    // A brush model built at its final place has its origin at 0, so the new origin is simply the
    // distance moved. The socket goes from (-90, 0, 46) to (-90, 30, 66).
    c.r.f.place(e, {0, 30, 20}, c.r.f.get_vec(e, "mins"), c.r.f.get_vec(e, "maxs"));
    c.r.step();
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NEAR(l[0].a.x, -90, 0.1);
    EXPECT_NEAR(l[0].a.y, 30, 0.1);
    EXPECT_NEAR(l[0].a.z, 66, 0.1);
    EXPECT_EQ(l[0].b.x, 1); // the normal it was plugged in with
    // The entity is removed while the cable still refers to it. The next step has to notice that
    // and let go with one detach line.
    sv_free_edict(c.r.f.vm(), c.r.sv(), c.r.f.world(), e);
    c.r.step();
    l = cable_lines(c.r);
    EXPECT_FALSE(c.cable());
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].kind, 0);
}

TEST(Cable, SwitchingItOffSendsOneDetachLineAndNothingAfter) {
    CableRig c;
    c.plug_in();
    cable_lines(c.r);
    // The switch is turned off with the cable plugged in, so the client must be told once or it
    // would go on showing it.
    c.r.cvar("addon_cable", "0");
    c.r.step();
    std::vector<CableLine> l = cable_lines(c.r);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].kind, 0);
    for (int k = 0; k < 3; ++k) c.r.step();
    EXPECT_TRUE(cable_lines(c.r).empty());
}

TEST(Cable, DeathOrSwitchingAwayTearsItLoose) {
    for (int which = 0; which < 3; ++which) {
        CableRig c;
        c.plug_in();
        cable_lines(c.r);
        if (which == 0) c.r.f.set(c.p, "health", 0);
        // Alternate attack stays down while the item changes, so it is the change of item and not
        // a button that ends the cable.
        if (which == 1) c.r.hold(0, kHeldRailgun, kButtonAltAttack);
        if (which == 2) c.r.sv().clients[0].spawned = false;
        c.r.step();
        EXPECT_FALSE(c.cable()) << which;
        // The third case is a client that is no longer spawned. There just the server's state is
        // checked, not a line.
        if (which < 2) {
            EXPECT_EQ(cable_lines(c.r).at(0).kind, 0);
        }
    }
}

TEST(Cable, AFrameWithoutAddOnsDropsEveryCableWithoutALine) {
    CableRig c;
    c.plug_in();
    cable_lines(c.r);
    // With this off the add-ons get no turn in the frame, yet the cable must not outlast it. It is
    // dropped silently, unlike the switch test above, where a detach line is sent.
    c.r.sv().custom_game = false;
    c.r.physics();
    EXPECT_FALSE(c.cable());
    EXPECT_TRUE(cable_lines(c.r).empty());
}

TEST(CableLineFormat, FieldsAndDecimals) {
    // Positions get one decimal, directions three and the length none. So 10.06 becomes 10.1 and
    // 0.7071 becomes 0.707, while 1.25, which lies exactly between, goes to the even digit as 1.2.
    // Of a bend, just the point is written.
    EXPECT_EQ(cable_line_format(2, 1, true, {1.25f, -2, 3}, {0, 0.7071f, -0.7071f}, {10.06f, 0, 0}, 512,
                                {{{4.44f, 5, 6}, {}}}),
              "//vem_cable 2 1 1 1.2 -2.0 3.0 0.000 0.707 -0.707 10.1 0.0 0.0 512 4.4 5.0 6.0\n");
    // A number that is not finite yields no line at all, instead of text a client could not read.
    EXPECT_EQ(cable_line_format(0, 0, false, {NAN, 0, 0}, {}, {}, 0, {}), std::nullopt);
}

} // namespace
