/*
 * Tests that console lines such as "god", "setpos", "give", "portal_set" and "prof_wake" change
 * the player, the portal state or the monsters as intended, and print the right text. Most cases
 * build a Cheats fixture, run a line through it, then read entity fields back and compare the
 * drained console lines and client message bytes. Console lines act on the player in slot 0, which
 * is entity 1, while client commands name their slot. State carries over from one command to the
 * next within a test, so the order of the steps matters.
 */
#include "tests/support/byte_writer.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/game_commands.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace zserver;
using zsupport::ProgramBuilder;
using zsupport::ServerFixture;
using zsupport::ServerOptions;
namespace op = zsupport::op;

namespace {

// Takes the console output and leaves it empty, so a check sees just what was printed since the
// previous call. Skipping a call makes the next comparison include the older lines as well.
std::vector<std::string> lines(Server& sv) {
    return std::exchange(sv.console_lines, {});
}

// Builds the expected bytes of a print to a client: the message byte 8, then the text as a C
// string. The coop test decodes the same bytes to show that they form a single message.
std::vector<uint8_t> print_bytes(std::string_view text) {
    return zsupport::ByteWriter{}.u8(8).cstr(text).take();
}

// One spawned player in slot 0 (and a second slot for the client cases).
struct Cheats {
    // Entity numbers run one above slot numbers: slot 0 is entity 1 and slot 1 is entity 2. Field
    // checks use the entity number, whereas take_message and sv_client_command use the slot.
    ServerFixture f;
    explicit Cheats(const ServerFixture::ProgramExtras& extras = {}) : f(two_slots(), extras) {
        f.connect(0);
        f.connect(1);
        f.place(1, {0, 0, 0});
        f.place(2, {64, 0, 0});
    }
    // Static because the constructor calls it while initialising f, before the body has run.
    static ServerOptions two_slots() {
        ServerOptions o;
        o.slots = 2;
        return o;
    }
    Server& sv() { return f.sv; }
    // Drains the slot's pending message in the same way as lines() drains the console, so a second
    // call returns just the newer bytes.
    std::vector<uint8_t> take_message(uint64_t slot = 0) {
        return std::exchange(sv().clients[slot].message.data, {});
    }
    void run(std::string_view line) { sv_cmd_execute(f.sv, line); }
};

} // namespace

TEST(CheatCommands, NothingWithoutARunningMapOrSpawnedPlayer) {
    // This server has been initialised but has no map loaded; the commands must return without
    // printing or touching a player.
    Server idle = sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    for (const char* line : {"god", "notarget", "noclip", "fly", "setpos 1 2", "viewpos", "give h 5",
                             "portal_set 7", "prof_wake"})
        sv_cmd_execute(idle, line);
    EXPECT_TRUE(lines(idle).empty());

    Cheats c;
    // Here a map is running but the player has not spawned. Even viewpos, which merely reports,
    // stays silent.
    c.sv().clients[0].spawned = false;
    c.run("god");
    c.run("viewpos");
    EXPECT_TRUE(lines(c.sv()).empty());
    EXPECT_EQ(c.f.get(1, "flags"), 0);
}

TEST(CheatCommands, GodTogglesItsFlagAndReports) {
    Cheats c;
    c.run("god");
    EXPECT_EQ(c.f.get(1, "flags"), 64);
    EXPECT_EQ(c.take_message(), print_bytes("godmode ON\n"));
    // Command names match regardless of case, so this second toggle clears bit 64 again.
    c.run("GOD");
    EXPECT_EQ(c.f.get(1, "flags"), 0);
    // An explicit value sets the state rather than toggling it: the flag is already off, stays
    // off, and the result is still reported.
    c.run("god 0");
    EXPECT_EQ(c.f.get(1, "flags"), 0);
    EXPECT_EQ(lines(c.sv()), (std::vector<std::string>{"godmode ON\n", "godmode OFF\n", "godmode OFF\n"}));

    // Other bits stay; a NaN flags word counts as lacking the bit.
    c.f.set(1, "flags", 512 + 128);
    c.run("notarget");
    EXPECT_EQ(c.f.get(1, "flags"), 512);
    // With NaN treated as having no bits set, the result is exactly 64 rather than another NaN.
    c.f.set(1, "flags", std::numeric_limits<float>::quiet_NaN());
    c.run("god");
    EXPECT_EQ(c.f.get(1, "flags"), 64);
    EXPECT_EQ(lines(c.sv()), (std::vector<std::string>{"notarget OFF\n", "godmode ON\n"}));
}

TEST(CheatCommands, UsageWithTooManyArguments) {
    Cheats c;
    struct Case {
        const char* line;
        const char* usage;
    };
    for (const Case& k :
         {Case{"god 1 2", "godmode [value] : toggle godmode. values: 0 = off, 1 = on\n"},
          Case{"notarget 1 2", "notarget [value] : toggle notarget. values: 0 = off, 1 = on\n"},
          Case{"noclip 1 2", "noclip [value] : toggle noclip. values: 0 = off, 1 = on\n"},
          Case{"fly 1 2", "fly [value] : toggle flymode. values: 0 = off, 1 = on\n"}}) {
        c.run(k.line);
        EXPECT_EQ(lines(c.sv()), std::vector<std::string>{k.usage}) << k.line;
    }
    // A usage error goes to the console alone: flags, movetype and the client's message stay as
    // they were.
    EXPECT_EQ(c.f.get(1, "flags"), 0);
    EXPECT_EQ(c.f.get(1, "movetype"), 0);
    EXPECT_TRUE(c.take_message().empty());
}

TEST(CheatCommands, NoclipAndFlySwitchMoveTypes) {
    Cheats c;
    // Starts at 5, the value fly sets. Noclip replaces it with 8, the first fly sees something
    // other than 5 and turns on, and the second finds 5 and falls back to 3. The earlier move type
    // is not remembered.
    c.f.set(1, "movetype", 5);
    c.run("noclip");
    EXPECT_EQ(c.f.get(1, "movetype"), 8);
    c.run("fly");
    EXPECT_EQ(c.f.get(1, "movetype"), 5);
    c.run("fly");
    EXPECT_EQ(c.f.get(1, "movetype"), 3);
    c.run("noclip 1");
    EXPECT_EQ(c.f.get(1, "movetype"), 8);
    EXPECT_EQ(lines(c.sv()),
              (std::vector<std::string>{"noclip ON\n", "flymode ON\n", "flymode OFF\n", "noclip ON\n"}));
}

TEST(CheatCommands, ClientsActOnTheirOwnPlayerAlsoInCoop) {
    Cheats c;
    c.f.set_global("coop", 1);
    // Sent by slot 1, so entity 2 changes and entity 1 does not; the reply lands in slot 1's
    // message.
    sv_client_command(c.sv(), 1, "god");
    EXPECT_EQ(c.f.get(2, "flags"), 64);
    EXPECT_EQ(c.f.get(1, "flags"), 0);
    EXPECT_EQ(c.take_message(1), print_bytes("godmode ON\n"));
    auto decoded = zsupport::decode_server_messages(print_bytes("godmode ON\n"));
    ASSERT_EQ(decoded.messages.size(), 1u);
    EXPECT_EQ(decoded.messages[0].text("text"), "godmode ON\n");
}

TEST(CheatCommands, DeathmatchShutsAllButViewpos) {
    Cheats c;
    c.f.set_global("deathmatch", 1);
    c.run("setpos 1 2 3");
    c.run("god");
    c.run("give h 999");
    EXPECT_TRUE(lines(c.sv()).empty());
    EXPECT_EQ(c.f.get_vec(1, "origin"), (zcore::Vec3{0, 0, 0}));
    EXPECT_EQ(c.f.get(1, "flags"), 0);
    EXPECT_EQ(c.f.get(1, "health"), 0);
    // In deathmatch even a well-formed removal is answered with the usage line, unlike the other
    // cheats, which print nothing.
    c.run("portal_set 0");
    EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"portal_set <0|1> [ox oy oz nx ny nz ux uy uz]\n"});
    c.run("viewpos");
    EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"Viewpos: (0 0 0) 0 0 0\n"});
    // NaN compares unequal to zero, so it counts as deathmatch being on and god stays blocked.
    c.f.set_global("deathmatch", std::numeric_limits<float>::quiet_NaN());
    c.run("god");
    EXPECT_EQ(c.f.get(1, "flags"), 0);
}

TEST(CheatCommands, SetposMovesAndRelinks) {
    Cheats c;
    c.f.set_vec(1, "velocity", {5, 5, 5});
    c.run("setpos 100 -20 30");
    EXPECT_EQ(c.f.get_vec(1, "origin"), (zcore::Vec3{100, -20, 30}));
    EXPECT_EQ(c.f.get_vec(1, "velocity"), (zcore::Vec3{0, 0, 0}));
    // With three numbers the angles are left alone, so fixangle stays 0; six numbers set both.
    EXPECT_EQ(c.f.get(1, "fixangle"), 0);
    EXPECT_EQ(c.f.get_vec(1, "absmin").x, 100 - 16 - 1); // relinked: the box moved with the origin
    c.run("setpos 1 2 3 10 20 30");
    EXPECT_EQ(c.f.get_vec(1, "angles"), (zcore::Vec3{10, 20, 30}));
    EXPECT_EQ(c.f.get(1, "fixangle"), 1);
    // Two or five numbers are refused whole, which is why the origin checked at the end is still
    // the one from the six-number call.
    c.run("setpos 1 2");
    c.run("setpos 1 2 3 4 5");
    EXPECT_EQ(lines(c.sv()), (std::vector<std::string>{"setpos x y z [pitch yaw roll]\n",
                                                       "setpos x y z [pitch yaw roll]\n"}));
    EXPECT_EQ(c.f.get_vec(1, "origin"), (zcore::Vec3{1, 2, 3}));
}

TEST(CheatCommands, ViewposTruncatesTowardZero) {
    Cheats c;
    // Rounding down would turn -2.7 into -3 and -20.2 into -21; truncation gives -2 and -20. The
    // angles come from v_angle, not angles.
    c.f.set_vec(1, "origin", {1.9f, -2.7f, 3});
    c.f.set_vec(1, "v_angle", {10.5f, -20.2f, 0});
    c.run("viewpos");
    EXPECT_EQ(c.take_message(), print_bytes("Viewpos: (1 -2 3) 10 -20 0\n"));
    EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"Viewpos: (1 -2 3) 10 -20 0\n"});
}

TEST(CheatCommands, GiveLettersAndValues) {
    Cheats c;
    struct Case {
        const char* line;
        const char* field;
        float value;
    };
    // The cases run in order on one player, so each expected value includes what earlier lines
    // gave. For example, "give 3" adds 2 to the starting 1, "give 9" adds 128, and the armor lines
    // swap the 0x2000, 0x4000 and 0x8000 bits for one another while the low bits stay.
    c.f.set(1, "items", 0x2000 + 1);
    for (const Case& k : {Case{"give 2", "items", 0x2000 + 1},
                          Case{"give 3", "items", 0x2000 + 3},
                          Case{"give 9", "items", 0x2000 + 3 + 128},
                          Case{"give a 120", "items", 0x4000 + 3 + 128},
                          Case{"give a 120", "armortype", 0.6f},
                          Case{"give a 120", "armorvalue", 120},
                          Case{"give a 151", "items", 0x8000 + 3 + 128},
                          Case{"give a 151", "armortype", 0.8f},
                          Case{"give a 100", "armortype", 0.3f},
                          Case{"give a 100", "items", 0x2000 + 3 + 128},
                          Case{"give h 55", "health", 55},
                          Case{"give s 10", "ammo_shells", 10},
                          Case{"give n 0x10", "ammo_nails", 16},
                          Case{"give l 12", "ammo_rockets", 12},
                          Case{"give r 13", "ammo_rockets", 13},
                          Case{"give c 14", "ammo_cells", 14},
                          Case{"give c", "ammo_cells", 0},
                          Case{"give x 5", "items", 0x2000 + 3 + 128},
                          Case{"give", "items", 0x2000 + 3 + 128},
                          Case{"give \"\" 5", "health", 55}}) {
        // A missing value counts as 0, so "give c" empties the 14 cells given just before. An
        // unknown letter, no argument or an empty one changes nothing: health keeps the 55 from
        // "give h 55".
        c.run(k.line);
        EXPECT_EQ(c.f.get(1, k.field), k.value) << k.line;
    }
    EXPECT_TRUE(lines(c.sv()).empty());
    EXPECT_TRUE(c.take_message().empty());
}

TEST(CheatCommands, PortalSetArgumentsAndEndRecord) {
    Cheats c;
    // Covers a missing index, one out of range, a bare sign, trailing characters, an overflowing
    // number, and coordinate counts other than none or nine; the last line has eight.
    for (const char* line : {"portal_set", "portal_set -1", "portal_set 2", "portal_set +", "portal_set 1x",
                             "portal_set 99999999999", "portal_set 0 1 2", "portal_set 1 1 2 3 0 0 1 1 0"}) {
        c.run(line);
        EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"portal_set <0|1> [ox oy oz nx ny nz ux uy uz]\n"})
            << line;
    }

    // The first two arguments are the command name and the end's index, then come origin, normal
    // and up. Both directions are scaled to unit length, (0, 0, 5) becoming (0, 0, 1), and v is
    // the cross product u × n, here (0, -1, 0).
    PortalEnd end = portal_end_from_args({"portal_set", "1", "1", "2", "3", "0", "0", "5", "+2", "0", "0"});
    EXPECT_EQ(end.placed, 1);
    EXPECT_EQ(end.origin, (zcore::Vec3{1, 2, 3}));
    EXPECT_EQ(end.n, (zcore::Vec3{0, 0, 1}));
    EXPECT_EQ(end.u, (zcore::Vec3{1, 0, 0}));
    EXPECT_EQ(end.v, (zcore::Vec3{0, -1, 0}));

    // Tokens that are not whole numbers give 0; a zero vector stays zero.
    PortalEnd odd =
        portal_end_from_args({"portal_set", "0", "1e2", "x", "-inf", "0", "0", "0", "2z", "0", "0"});
    // Exponents are understood, so "1e2" gives 100. Infinity passes through this parser; the
    // refusal of such numbers shows up when the command itself is run.
    EXPECT_EQ(odd.origin, (zcore::Vec3{100, 0, -std::numeric_limits<float>::infinity()}));
    EXPECT_EQ(odd.u, (zcore::Vec3{0, 0, 0}));
    EXPECT_EQ(odd.n, (zcore::Vec3{0, 0, 0}));
    EXPECT_EQ(odd.v, (zcore::Vec3{0, 0, 0}));
    // 1e39 is beyond the largest float, about 3.4e38, and becomes infinity; 1e-50 is below the
    // smallest one and becomes 0.
    EXPECT_EQ(
        portal_end_from_args({"portal_set", "1", "1e39", "-1e39", "1e-50", "0", "0", "1", "0", "1", "0"})
            .origin,
        (zcore::Vec3{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0}));
}

TEST(CheatCommands, PortalSetPlacesAndRemovesAnEndAndRefusesNumbersThatAreNotFinite) {
    Cheats c;
    // A reference into the loaded map, so the checks below see each command's effect without
    // fetching the state again.
    const PortalState& portals = c.sv().loaded_map->addons.portals;
    c.run("portal_set 1 1 2 3 0 0 1 1 0 0");
    ASSERT_EQ(portals.pairs.size(), 1u);
    EXPECT_TRUE(portals.pairs[0].ends[1].placed);
    // The queued line carries 0 for slot 0's pair, then the end's index, then the nine numbers.
    EXPECT_EQ(portals.pending_lines, std::vector<std::string>{"//vem_portal 0 1 1 2 3 0 0 1 1 0 0\n"});
    for (const char* line : {"portal_set 0 nan 0 0 0 0 1 1 0 0", "portal_set 0 1e39 0 0 0 0 1 1 0 0",
                             "portal_set 0 0 0 0 inf 0 1 1 0 0"}) {
        c.run(line);
        EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"portal_set: the numbers must be finite\n"})
            << line;
        // End 0 was never placed, so a refused command must not leave it half set.
        EXPECT_FALSE(portals.pairs[0].ends[0].placed);
    }
    // An index without coordinates removes that end, and the queued line then stops after the pair
    // and end numbers.
    c.run("portal_set 1");
    EXPECT_FALSE(portals.pairs[0].ends[1].placed);
    EXPECT_EQ(portals.pending_lines.back(), "//vem_portal 0 1\n");
}

TEST(CheatCommands, PortalSetRebuildsTheActiveLinks) {
    Cheats c;
    PortalEnd a{1, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    PortalEnd b{1, {9, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    auto& pairs = c.sv().loaded_map->addons.portals.pairs;
    // Pair 0 stays empty. Removing its end changes nothing there, yet the command still rebuilds
    // the links from all pairs, including the ones written here directly.
    pairs.resize(3);
    pairs[1].ends = {a, b};
    pairs[2].ends = {a, PortalEnd{}}; // one end only: no link
    c.run("portal_set 0");            // acts on slot 0's own pair
    EXPECT_TRUE(lines(c.sv()).empty());
    // A complete pair yields two links, one per direction: a to b, then b to a. That makes two
    // from pair 1 and none from pair 2.
    ASSERT_EQ(c.sv().active_portals.size(), 2u);
    EXPECT_EQ(c.sv().active_portals[0].entry.origin, a.origin);
    EXPECT_EQ(c.sv().active_portals[0].exit.origin, b.origin);
    EXPECT_EQ(c.sv().active_portals[1].entry.normal, b.n);
    EXPECT_EQ(c.sv().active_portals[1].exit.axis2, a.v);
}

TEST(ProfWake, WakesLivingMonstersAndRunsTheirRun) {
    Cheats c([](ProgramBuilder& b) {
        b.field("th_run", zsupport::kFunction);
        uint16_t runs = b.global_float("runs");
        uint16_t last = b.global_entity("last_self");
        b.begin_function("monster_run");
        // Counts the calls and records self, so the test can tell how often the function ran and
        // for which entity.
        b.op(op::add_float, runs, b.constant(1), runs);
        b.op(op::store_entity, b.global_index("self"), last);
        b.done();
        b.end_function();
    });
    // Two players are present but no monsters, so the count is 0 and the line is still printed.
    c.run("prof_wake");
    EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"prof_wake: 0 monsters hunting\n"});

    uint32_t run_fn = *zvm::progs_find_function(c.f.vm().progs, "monster_run");
    auto monster = [&](float health, float flags, uint32_t th_run) {
        uint32_t e = c.f.spawn();
        c.f.set(e, "flags", flags);
        c.f.set(e, "health", health);
        // A function reference is a raw word, not a number, so it is written with set_word to
        // avoid a float conversion.
        c.f.set_word(e, "th_run", th_run);
        return e;
    };
    uint32_t runner = monster(10, 32, run_fn);
    uint32_t still = monster(10, 32 + 512, 0);
    // NaN health counts as alive. Bit 32 is clear in the integer 3000000000 but set in 2147483647,
    // the largest signed 32-bit value, so this monster is found only because the conversion
    // saturates.
    uint32_t huge = monster(std::numeric_limits<float>::quiet_NaN(), 3e9f, 0); // saturates to all bits
    uint32_t dead = monster(0, 32, run_fn);
    uint32_t prop = monster(10, 0, run_fn);
    c.run("prof_wake");
    // The three are runner, still and huge; dead has no health left and prop lacks bit 32. Of
    // those three, runner alone has a th_run function, hence a single run below.
    EXPECT_EQ(lines(c.sv()), std::vector<std::string>{"prof_wake: 3 monsters hunting\n"});
    auto global = [&](std::string_view name) {
        return zvm::vm_gint(c.f.vm(), zvm::progs_find_global(c.f.vm().progs, name)->offset);
    };
    EXPECT_EQ(std::bit_cast<float>(global("runs")), 1);
    EXPECT_EQ(global("last_self"), runner);
    for (uint32_t e : {runner, still, huge}) {
        // Entity fields hold an entity number as raw bits, so the float from get is cast back
        // before comparing it with 1, the player.
        EXPECT_EQ(std::bit_cast<uint32_t>(c.f.get(e, "enemy")), 1u) << e;
        EXPECT_EQ(std::bit_cast<uint32_t>(c.f.get(e, "goalentity")), 1u) << e;
    }
    for (uint32_t e : {dead, prop}) EXPECT_EQ(std::bit_cast<uint32_t>(c.f.get(e, "enemy")), 0u) << e;

    c.f.set_global("deathmatch", 1);
    c.run("prof_wake");
    EXPECT_TRUE(lines(c.sv()).empty());
}

TEST(ProfWake, AnErrorStopsFurtherRunsButNotTheCount) {
    Cheats c([](ProgramBuilder& b) {
        b.field("th_run", zsupport::kFunction);
        uint16_t runs = b.global_float("runs");
        b.builtin("error", 10, 1);
        uint16_t text = b.constant_string("boom");
        b.begin_function("monster_fail");
        // The counter goes up before the error is raised, so a run that fails is still counted.
        b.op(op::add_float, runs, b.constant(1), runs);
        // Offset 4 is where a QuakeC call reads its first argument, so the text must be stored
        // there before the call.
        b.op(op::store_string, text, 4);
        b.call(b.function_global("error"), 1);
        b.done();
        b.end_function();
    });
    uint32_t fail_fn = *zvm::progs_find_function(c.f.vm().progs, "monster_fail");
    std::vector<uint32_t> monsters;
    // Three monsters share the failing function, so two are still to come when the first one
    // raises the error.
    for (int i = 0; i < 3; ++i) {
        uint32_t e = c.f.spawn();
        c.f.set(e, "flags", 32);
        c.f.set(e, "health", 5);
        c.f.set_word(e, "th_run", fail_fn);
        monsters.push_back(e);
    }
    c.run("prof_wake");
    ASSERT_TRUE(c.sv().level.pending_error);
    float runs =
        std::bit_cast<float>(zvm::vm_gint(c.f.vm(), zvm::progs_find_global(c.f.vm().progs, "runs")->offset));
    // One run means the first error kept the other two functions from being called.
    EXPECT_EQ(runs, 1);
    // Looks at the last line alone, so other console output before the report does not matter.
    EXPECT_EQ(lines(c.sv()).back(), "prof_wake: 3 monsters hunting\n");
    // The last monster is still given its goal, which shows that the loop goes on marking and
    // counting after the error.
    EXPECT_EQ(std::bit_cast<uint32_t>(c.f.get(monsters[2], "goalentity")), 1u);
}
