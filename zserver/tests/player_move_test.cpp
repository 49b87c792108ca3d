// The steps of the server's player movement that the client's prediction has no part of, against
// figures worked by hand: the punch angle's decay and the alternative noclip. A 0.05 s frame, maximum
// speed 320, player one in the box room.
#include "tests/support/zserver/game_folder.h"
#include "zserver/binding.h"
#include "zserver/frame.h"
#include "zserver/physics.h"
#include "zserver/script_host.h"

#include <gtest/gtest.h>

using namespace zserver;
using zcore::Vec3;

namespace {

struct Rig : zsupport::RunningServer {
    Rig() : RunningServer(2) {}
    const EntityFieldOffsets& f() const { return sv.level.fields; }
    Vec3 vec(uint64_t ofs) {
        return {edict_float(vm().edicts, 1, ofs), edict_float(vm().edicts, 1, ofs + 1),
                edict_float(vm().edicts, 1, ofs + 2)};
    }
    void set_vec(uint64_t ofs, Vec3 v) {
        set(1, ofs, v.x);
        set(1, ofs + 1, v.y);
        set(1, ofs + 2, v.z);
    }
    void move(const PhysicsSettings& s) {
        ServerVmHost host(sv, sv.loaded_map->world);
        SvPhysics ph(sv, host);
        sv_player_move(ph, 0, s);
    }
};

void expect_vec(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

} // namespace

// The punch angle shrinks in length by 10 degrees a second, keeping its direction, and stops at 0; it
// decays for dead players too.
TEST(PlayerMoveTable, PunchDecay) {
    struct Case {
        const char* what;
        Vec3 punch;
        double frame_time;
        float health;
        Vec3 want;
    };
    const Case cases[] = {
        {"half a degree a frame", {-2, 0, 0}, 0.05, 100, {-1.5f, 0, 0}},
        {"along its direction", {3, 4, 0}, 0.05, 100, {2.7f, 3.6f, 0}}, // length 5 -> 4.5
        {"all three axes", {0, -6, 8}, 0.1, 100, {0, -5.4f, 7.2f}},     // length 10 -> 9
        {"less than a frame's decay ends at 0", {0.3f, 0, 0}, 0.05, 100, {0, 0, 0}},
        {"none stays none", {0, 0, 0}, 0.05, 100, {0, 0, 0}},
        {"a dead player's punch decays too", {-2, 0, 0}, 0.05, 0, {-1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.set(1, r.f().movetype, kMoveTypeWalk);
        r.set(1, r.f().health, c.health);
        r.set_vec(r.f().punchangle, c.punch);
        PhysicsSettings s = sv_physics_settings(r.sv, c.frame_time);
        s.frame_time = c.frame_time;
        r.move(s);
        expect_vec(r.vec(r.f().punchangle), c.want, "punchangle");
    }
}

// Noclip with sv_altnoclip: the velocity is set outright to the wish along the view (pitch included), the
// up move counting twice, held to the maximum speed of 320. Without it noclip takes the air move's wish:
// level forward and side moves from the body's angles and the up move once, held to the same maximum.
TEST(PlayerMoveTable, AlternativeNoclip) {
    struct Case {
        const char* what;
        bool alt;
        Vec3 v_angle;
        float forward, side, up;
        Vec3 want;
    };
    const Case cases[] = {
        {"forward", true, {0, 0, 0}, 200, 0, 0, {200, 0, 0}},
        {"held to the maximum speed", true, {0, 0, 0}, 400, 0, 0, {320, 0, 0}},
        {"side", true, {0, 0, 0}, 0, 100, 0, {0, -100, 0}},
        {"the up move counts twice", true, {0, 0, 0}, 0, 0, 100, {0, 0, 200}},
        {"twice 200 is held to 320", true, {0, 0, 0}, 0, 0, 200, {0, 0, 320}},
        // (300, 0, 400) has length 500: scaled by 320 / 500.
        {"forward and up together", true, {0, 0, 0}, 300, 0, 200, {192, 0, 256}},
        {"looking straight down, forward goes down", true, {90, 0, 0}, 100, 0, 0, {0, 0, -100}},
        {"turned 90 degrees", true, {0, 90, 0}, 100, 0, 0, {0, 100, 0}},
        {"classic noclip: the up move once", false, {0, 0, 0}, 0, 0, 100, {0, 0, 100}},
        {"classic noclip: forward held to 320", false, {0, 0, 0}, 400, 0, 0, {320, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.set(1, r.f().movetype, kMoveTypeNoclip);
        r.set(1, r.f().health, 100);
        r.set_vec(r.f().v_angle, c.v_angle);
        r.set_vec(r.f().angles, c.v_angle);
        r.set_vec(r.f().velocity, {55, 66, 77}); // replaced, whatever it was
        ClientMove& cmd = r.sv.clients[0].cmd;
        cmd.forward = c.forward;
        cmd.side = c.side;
        cmd.up = c.up;
        PhysicsSettings s = sv_physics_settings(r.sv, 0.05);
        s.alt_noclip = c.alt;
        r.move(s);
        expect_vec(r.vec(r.f().velocity), c.want, "velocity");
    }
}
