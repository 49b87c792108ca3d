/*
 * Advances a running server by single frames, or calls one step of a frame directly, and reads the
 * outcome back from entity fields, program globals, client records and console lines. Most tests
 * set fields or client input first, call sv_frame with a chosen time step, and compare. The dodge
 * and gel tests skip the frame and call the player movement functions with physics settings built
 * for the purpose. The kill test runs a small program of its own that keeps queueing client
 * commands.
 */
#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/host_harness.h"
#include "zserver/client_commands.h"
#include "zserver/connect.h"
#include "zserver/frame.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/spawn.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

// Entity numbers are one above slot numbers: client 0 is entity 1 and client 1 is entity 2. The
// tests below mix both, so a wrong index reads another player's field without any error.
struct Running : zsupport::RunningServer {
    explicit Running(uint64_t slots = 2) : RunningServer(slots) {}
    float field(uint32_t e, uint64_t ofs) { return edict_float(vm().edicts, e, ofs); }
    float global(uint64_t ofs) { return zvm::vm_gfloat(vm(), static_cast<uint32_t>(ofs)); }
};

// Looks for the bytes anywhere inside one message, since a flushed message also carries other
// data. A sequence split over two messages is not found.
bool contains(const std::vector<std::vector<uint8_t>>& msgs, const std::vector<uint8_t>& needle) {
    for (const auto& m : msgs)
        if (std::search(m.begin(), m.end(), needle.begin(), needle.end()) != m.end()) return true;
    return false;
}

// The game's own kill command is not part of this library; this stand-in does what it does for a live
// player: `self` becomes the sender's player and ClientKill runs.
void kill_stand_in(Server& sv, const zcore::CmdArgs&) {
    zvm::vm_set_gint(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.self),
                     static_cast<uint32_t>(sv.command_source.slot + 1));
    sv_run_global_function(sv, sv.level.globals.ClientKill);
}

// ClientKill counts its runs in `kills` and queues "kill" for its player again.
void requeueing_kill(zsupport::ProgramBuilder& b) {
    namespace op = zsupport::op;
    b.builtin("clientcommand", 0, 2);
    uint16_t kills = b.global_float("kills");
    uint16_t one = b.constant(1.0f);
    uint16_t text = b.constant_string("kill");
    uint16_t self = b.global_index("self");
    b.begin_function("test_kill");
    b.op(op::add_float, kills, one, kills);
    // Globals 4 and 7 hold the first and second call arguments; each argument takes three globals,
    // hence the step of three.
    b.op(op::store_entity, self, 4);
    b.op(op::store_string, text, 7);
    b.call(b.function_global("clientcommand"), 2);
    b.done();
    b.end_function();
}

} // namespace

TEST(Frame, QueuedKillThatQueuesKillStopsAfterThePassCap) {
    GameFolder g;
    g.program(requeueing_kill);
    g.map("start", zsupport::box_room_map(),
          entity_block({{"classname", "worldspawn"}}) + entity_block({{"classname", "info_player_start"}}));
    zsupport::HostHarness h(g.server(1));
    ASSERT_TRUE(sv_spawn_server(h.sv, "start"));
    sv_cmd_register(h.sv.commands, "kill", kill_stand_in);
    zvm::Vm& vm = *h.sv.loaded_map->vm;
    zvm::vm_set_gint(vm, static_cast<uint32_t>(h.sv.level.globals.ClientKill),
                     *zvm::progs_find_function(vm.progs, "test_kill"));
    const auto kills = static_cast<uint32_t>(zvm::progs_find_global(vm.progs, "kills")->offset);
    size_t player = h.connect_local("one");

    h.command(player, "kill");
    h.frame();
    // The typed kill, then one per pass until the cap.
    EXPECT_EQ(zvm::vm_gfloat(vm, kills), 1.0f + kMaxQueuedCommandPasses);
    EXPECT_TRUE(h.sv.queued_client_commands.empty());
    EXPECT_NE(std::find(h.sv.console_lines.begin(), h.sv.console_lines.end(),
                        "queued client commands still queueing after 32 passes; 1 dropped\n"),
              h.sv.console_lines.end());
    ASSERT_TRUE(h.sv.clients[player].active);

    h.frame();
    EXPECT_EQ(zvm::vm_gfloat(vm, kills), 1.0f + kMaxQueuedCommandPasses) << "nothing is left queued";
}

TEST(Frame, FrameTimeIsClamped) {
    Running r;
    // The step is held between 0.001 and 0.1 seconds, so neither a stall nor a zero step reaches
    // the program as it is.
    sv_frame(r.sv, 0.5, false);
    EXPECT_FLOAT_EQ(r.global(r.sv.level.globals.frametime), 0.1f);
    sv_frame(r.sv, 0.0, false);
    EXPECT_FLOAT_EQ(r.global(r.sv.level.globals.frametime), 0.001f);
}

TEST(Frame, MuzzleFlashLastsOneFrame) {
    Running r;
    uint32_t e = 1;
    // The value 6 goes in and 4 comes out: the frame clears bit 2 and must leave the other effects
    // alone.
    r.set(e, r.sv.level.fields.effects, 2 | 4);
    sv_frame(r.sv, 0.05, false);
    EXPECT_EQ(r.field(e, r.sv.level.fields.effects), 4.0f);
}

TEST(Frame, FragChangeReachesEveryClient) {
    Running r;
    ASSERT_TRUE(sv_connect_client(r.sv, "two", 0).first);
    // Emptied so that updates sent while the players connected cannot satisfy the search below.
    for (Client& c : r.sv.clients) c.flushed_messages.clear();
    r.set(2, r.sv.level.fields.frags, 3);
    sv_frame(r.sv, 0.05, false);
    // The slot number, then the count in two bytes with the low one first: 3 is sent as 3, 0.
    std::vector<uint8_t> want{svc_updatefrags, 1, 3, 0};
    EXPECT_TRUE(contains(r.sv.clients[0].flushed_messages, want));
    EXPECT_TRUE(contains(r.sv.clients[1].flushed_messages, want));
    EXPECT_EQ(r.sv.clients[1].old_frags, 3);
}

TEST(Frame, OverflowedClientIsDropped) {
    Running r;
    r.sv.clients[0].message.overflowed = true;
    sv_frame(r.sv, 0.05, false);
    EXPECT_EQ(r.sv.console_lines.back(), "client 0 overflowed\n");
    EXPECT_FALSE(r.sv.clients[0].active);
    // The drop resets old_frags to a number no ordinary score equals.
    EXPECT_EQ(r.sv.clients[0].old_frags, -999999);
}

TEST(Frame, StringCommandsAreBoundedPerFrame) {
    Running r;
    for (int i = 0; i < 100; ++i) r.sv.clients[0].incoming.push_back("unbind");
    sv_frame(r.sv, 0.05, false);
    // The first frame takes its limit and leaves the rest in order for later frames. The second
    // frame can empty the queue only if the limit is at least 50.
    EXPECT_EQ(r.sv.clients[0].incoming.size(), 100 - kMaxClientCommandsPerFrame);
    sv_frame(r.sv, 0.05, false);
    EXPECT_TRUE(r.sv.clients[0].incoming.empty());
}

TEST(Frame, MovementRunsUnlessPaused) {
    Running r;
    const EntityFieldOffsets& f = r.sv.level.fields;
    // Called before each of the two frames, so both start from a standing player with a fresh move
    // waiting.
    auto ready = [&] {
        r.set(1, f.movetype, kMoveTypeWalk);
        r.set(1, f.health, 100);
        r.set(1, f.flags, kEdictFlagOnGround);
        r.set(1, f.velocity, 0);
        Client& c = r.sv.clients[0];
        c.cmd.forward = 320;
        c.cmd.impulse = 7;
        c.new_move = true;
    };
    ready();
    r.sv.level.paused = true;
    sv_frame(r.sv, 0.05, false);
    EXPECT_EQ(r.field(1, f.velocity), 0.0f);
    EXPECT_EQ(r.field(1, f.impulse), 7.0f) << "commands are taken in while paused";
    r.sv.level.paused = false;
    ready();
    sv_frame(r.sv, 0.05, true);
    EXPECT_GT(r.field(1, f.velocity), 0.0f);
}

TEST(Frame, DodgeNeedsItsInterval) {
    Running r;
    r.sv.custom_game = true;
    zcore::cvar_set(r.sv.cvars, "addon_dodge", "1");
    const EntityFieldOffsets& f = r.sv.level.fields;
    r.set(1, f.movetype, kMoveTypeWalk);
    r.set(1, f.health, 100);
    ServerVmHost host(r.sv, r.sv.loaded_map->world);
    SvPhysics ph(r.sv, host);
    PhysicsSettings s = sv_physics_settings(r.sv, 0.05);
    // Sets the time by hand and clears the sideways and vertical speed, so the returned vertical
    // speed can come only from this dodge.
    auto dodge_at = [&](double t) {
        r.set(1, f.velocity, 0);
        r.set(1, f.velocity + 2, 0);
        Client& c = r.sv.clients[0];
        c.cmd.buttons = 0x100;
        c.cmd.side = 300;
        s.time = t;
        sv_player_dodge(ph, 0, s);
        // The button is used up whether or not the dodge is granted.
        EXPECT_EQ(c.cmd.buttons & 0x100, 0);
        return r.field(1, f.velocity + 2);
    };
    EXPECT_EQ(dodge_at(1.0), 250.0f);
    // Half a second after the dodge at 1.0 is too soon, while 0.8 seconds is enough. The refused
    // try does not restart the wait, as 1.8 is just 0.3 after it.
    EXPECT_EQ(dodge_at(1.5), 0.0f);
    EXPECT_EQ(dodge_at(1.8), 250.0f);
}

// One ground move on speed-up gel goes 2.6 times as far; a bouncing splat touched as well cancels it.
TEST(Frame, GelBoostNeedsOnlySpeedUpSplatsUnderfoot) {
    struct Case {
        std::vector<uint8_t> kinds;
        float velocity_x;
    };
    // Standing still, one 0.05 s ground move with sv_accelerate 10: 10 x 0.05 x wish speed, the wish speed
    // being the forward move held to the maximum speed (320, or 832 boosted).
    const std::vector<Case> cases = {{{}, 160.0f}, {{1}, 416.0f}, {{1, 0}, 160.0f}, {{0, 1}, 160.0f}};
    for (const Case& c : cases) {
        // A new server for each case, so no splats carry over from the one before.
        Running r;
        r.sv.custom_game = true;
        const EntityFieldOffsets& f = r.sv.level.fields;
        r.set(1, f.movetype, kMoveTypeWalk);
        r.set(1, f.health, 100);
        r.set(1, f.flags, kEdictFlagOnGround);
        for (int k = 0; k < 3; ++k) r.set(1, f.velocity + k, 0);
        zcore::Vec3 origin{r.field(1, f.origin), r.field(1, f.origin + 1), r.field(1, f.origin + 2)};
        // The box's lower bound added to the origin gives the height of the soles, where the
        // splats have to lie to count as touched.
        float feet = origin.z + r.field(1, f.mins + 2);
        for (uint8_t kind : c.kinds)
            r.sv.loaded_map->addons.gel.splats.push_back(
                GelSplat{SplatSurface{{origin.x, origin.y, feet}, {0, 0, 1}, 64.0f}, 1.0f, kind});
        // Above both speed limits, so the limit decides the result: 10 x 0.05 x 320 is 160, and
        // with 832 it is 416.
        r.sv.clients[0].cmd.forward = 2000;
        ServerVmHost host(r.sv, r.sv.loaded_map->world);
        SvPhysics ph(r.sv, host);
        PhysicsSettings s = sv_physics_settings(r.sv, 0.05);
        sv_player_move(ph, 0, s);
        EXPECT_FLOAT_EQ(r.field(1, f.velocity), c.velocity_x) << c.kinds.size();
    }
}
