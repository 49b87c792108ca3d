/*
 * Covers starting a map on the server, from reading cvars and files to running the program's spawn
 * functions, and the expansion of monsters into a horde. The fixture writes a program and a map
 * into a temporary game folder and opens a server on it; a test then adjusts cvars or files and
 * spawns. Results are read from the server's level, from its console lines, or from program
 * globals that spawn functions count up. Cvars and files have to be in place before the spawn
 * call, as that is when they take effect.
 */
#include "tests/support/zserver/game_folder.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zserver/binding.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/progs.h"
#include "zworld/world.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

// The smallest entity list most tests here need: the world and one player start, so the program's
// "starts" counter ends at 1.
const std::string kStartEntities = entity_block({{"classname", "worldspawn"}}) +
                                   entity_block({{"classname", "info_player_start"}, {"origin", "0 0 24"}});

// Construction prepares the folder and the server but runs no map; each test calls the spawn
// function itself. The folder is declared first because the server is built from it, and the comma
// expression writes program and map before the server opens.
struct Spawned {
    GameFolder game;
    Server sv;
    explicit Spawned(const GameFolder::ProgramExtras& extras = {}, std::string entities = kStartEntities)
        : sv((game.program(extras), game.map("start", zsupport::box_room_map(), std::move(entities)),
              game.server())) {}
};

// Needs a loaded map. A missing global is recorded as a failure and read as 0, so the test goes on
// instead of dereferencing null.
float global(const Server& sv, std::string_view name) {
    const zvm::ProgsDef* d = zvm::progs_find_global(sv.loaded_map->vm->progs, name);
    EXPECT_NE(d, nullptr) << name;
    return d ? zvm::vm_gfloat(*sv.loaded_map->vm, d->offset) : 0.0f;
}

} // namespace

TEST(Spawn, MapRunsWithItsLevel) {
    Spawned s;
    auto r = sv_spawn_server_report(s.sv, "start");
    ASSERT_TRUE(r) << r.error();
    const ServerLevel& l = s.sv.level;
    EXPECT_TRUE(l.active);
    EXPECT_FALSE(l.loading);
    EXPECT_EQ(l.map_name, "start");
    EXPECT_EQ(l.world_model_name, "maps/start.bsp");
    EXPECT_EQ(l.protocol, 999u);
    EXPECT_EQ(l.protocol_flags, 0x82u);
    // Index 0 is a reserved empty entry and the world is model 1. The model info table runs
    // parallel to this list, which is why its entry 0 holds nothing.
    EXPECT_EQ(l.model_precache, (std::vector<std::string>{"", "maps/start.bsp"}));
    ASSERT_EQ(l.model_info.size(), 2u);
    EXPECT_FALSE(l.model_info[0]);
    ASSERT_TRUE(l.model_info[1]);
    EXPECT_EQ(l.model_info[1]->brush, 1);
    EXPECT_EQ(l.light_styles.size(), 64u);
    // This mask clears bits 4 to 6 (0x70) and passes the rest.
    EXPECT_EQ(l.effects_mask, 0xFFFFFF8Fu);
    EXPECT_EQ(l.edict_leafs.size(), 16384u > kMaxEdicts ? kMaxEdicts : 16384u);
    EXPECT_EQ(s.sv.spawn_count, 1u);
    EXPECT_EQ(global(s.sv, "starts"), 1.0f);
    const zvm::Vm& vm = *s.sv.loaded_map->vm;
    EXPECT_EQ(zvm::ed_classname(vm, 0), "worldspawn");
    // Edict words are raw 32-bit values, so float fields need a bit cast; a numeric conversion
    // would give a different number.
    EXPECT_EQ(std::bit_cast<float>(vm.edicts.word(0, static_cast<uint32_t>(l.fields.solid))), 4.0f);
    EXPECT_EQ(std::bit_cast<float>(vm.edicts.word(0, static_cast<uint32_t>(l.fields.movetype))), 7.0f);
    EXPECT_EQ(l.model_surfaces.size(), 2u);
}

// Compares a value the program drew at random. Equal values in two spawns show that the generator
// starts from the same state each time instead of running on.
TEST(Spawn, RandomStateRestartsForEverySpawn) {
    Spawned s;
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    float first = global(s.sv, "drawn");
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    EXPECT_EQ(global(s.sv, "drawn"), first);
}

TEST(Spawn, SubmodelsArePrecachedInOrder) {
    GameFolder g;
    g.program();
    zsupport::MapBuilder m = zsupport::box_room_map();
    // Boxes are 10 wide at steps of 20, so the submodels never touch.
    for (int i = 0; i < 4; ++i)
        m.add_submodel({zsupport::map_box({float(i * 20), 0, 0}, {float(i * 20 + 10), 10, 10})});
    g.map("five", m);
    Server sv = g.server();
    ASSERT_TRUE(sv_spawn_server(sv, "five"));
    // Submodel n lands at index n + 1, after the empty entry and the world: "*4" is index 5.
    EXPECT_EQ(sv.level.model_precache,
              (std::vector<std::string>{"", "maps/five.bsp", "*1", "*2", "*3", "*4"}));
    EXPECT_EQ(sv.level.model_info.size(), 6u);
    EXPECT_EQ(sv.level.model_info[5]->name, "*4");
}

// Protocols 15, 999 and 666 appear as results; any other request tried here, or none at all, falls
// back to 666, and only 999 carries flags. Skill rounds to nearest before it is held to 0..3, so
// 2.5 becomes 3, and NaN becomes 0. The edict limit is held to 256..32000, with 256 also standing
// in for a missing value.
TEST(Spawn, ProtocolSkillAndEdictRules) {
    struct P {
        std::optional<float> in;
        uint32_t protocol;
        uint32_t flags;
    };
    for (const P& p : {P{15, 15, 0}, P{999, 999, 0x82}, P{0, 666, 0}, P{16, 666, 0}, P{1000, 666, 0},
                       P{std::nullopt, 666, 0}}) {
        auto [protocol, flags] = sv_spawn_protocol(p.in);
        EXPECT_EQ(protocol, p.protocol);
        EXPECT_EQ(flags, p.flags);
    }
    EXPECT_EQ(sv_spawn_skill(2.5f), 3);
    EXPECT_EQ(sv_spawn_skill(-1), 0);
    EXPECT_EQ(sv_spawn_skill(7), 3);
    EXPECT_EQ(sv_spawn_skill(NAN), 0);
    EXPECT_EQ(sv_spawn_edict_limit(0), 256u);
    EXPECT_EQ(sv_spawn_edict_limit(100), 256u);
    EXPECT_EQ(sv_spawn_edict_limit(-5), 256u);
    EXPECT_EQ(sv_spawn_edict_limit(100000), 32000u);
    EXPECT_EQ(sv_spawn_edict_limit(std::nullopt), 256u);
}

// Coop wins when both modes are on: deathmatch is written back as 0 before the program reads its
// globals. The settled values go back into the cvars too, so skill "2.5" reads "3" afterwards. The
// request for 100 edicts is raised to 256, seen in the size of the leaf table.
TEST(Spawn, CvarsAreSettledBeforeTheProgramRuns) {
    Spawned s;
    zcore::cvar_set(s.sv.cvars, "skill", "2.5");
    zcore::cvar_set(s.sv.cvars, "coop", "1");
    zcore::cvar_set(s.sv.cvars, "deathmatch", "1");
    zcore::cvar_set(s.sv.cvars, "sv_protocol", "15");
    zcore::cvar_set(s.sv.cvars, "max_edicts", "100");
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    EXPECT_EQ(zcore::cvar_get(s.sv.cvars, "skill")->text, "3");
    EXPECT_EQ(zcore::cvar_get(s.sv.cvars, "deathmatch")->text, "0");
    EXPECT_EQ(global(s.sv, "coop"), 1.0f);
    EXPECT_EQ(global(s.sv, "deathmatch"), 0.0f);
    EXPECT_EQ(s.sv.level.protocol, 15u);
    EXPECT_EQ(s.sv.level.edict_leafs.size(), 256u);
}

// A failed attempt still raises the spawn count, leaves the level inactive with a pending error,
// and prints one console line with the reason. The three failures come from successive stages: no
// program, no map file, and a map file that does not parse.
TEST(Spawn, FailuresAreReportedAndCounted) {
    GameFolder g;
    Server sv = g.server();
    auto r = sv_spawn_server_report(sv, "start");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "couldn't load progs.dat");
    EXPECT_EQ(sv.spawn_count, 1u);
    ASSERT_FALSE(sv.console_lines.empty());
    EXPECT_EQ(sv.console_lines.back(), "Couldn't spawn server start: couldn't load progs.dat\n");
    ASSERT_TRUE(sv.level.pending_error);
    EXPECT_FALSE(sv.level.active);

    g.program();
    // A new server is opened because the program was added to the folder after the first one was
    // made.
    Server sv2 = g.server();
    r = sv_spawn_server_report(sv2, "nothere");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "maps/nothere.bsp not found");
    EXPECT_FALSE(sv2.loaded_map);

    g.write("maps/bad.bsp", "not a map at all");
    // The bad map is written after this server opened its file system, so a rescan is needed for
    // it to be found.
    zcore::fs_rescan(sv2.fs);
    r = sv_spawn_server(sv2, "bad");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("maps/bad.bsp: Error { format: \"")) << r.error();
}

// An error raised inside a spawn function fails the whole spawn: the partly built map is discarded
// instead of being left loaded, and the attempt still counts.
TEST(Spawn, ProgramErrorDuringSpawnFailsTheSpawn) {
    Spawned s(
        [](zsupport::ProgramBuilder& b) {
            b.builtin("error", 10, 1);
            uint16_t text = b.constant_string("broken monster");
            b.begin_function("monster_broken");
            // Global 4 is where a QuakeC call expects its first argument, so the text must be
            // stored there before the call.
            b.op(zsupport::op::store_string, text, 4);
            b.call(b.function_global("error"), 1);
            b.done();
            b.end_function();
        },
        kStartEntities + entity_block({{"classname", "monster_broken"}}));
    auto r = sv_spawn_server_report(s.sv, "start");
    ASSERT_FALSE(r);
    EXPECT_FALSE(s.sv.loaded_map);
    ASSERT_TRUE(s.sv.level.pending_error);
    EXPECT_EQ(s.sv.spawn_count, 1u);
}

// A func_wall as game programs make one: solid brush, pushed, its model set from its "model" key.
void func_wall_program(zsupport::ProgramBuilder& b) {
    zsupport::add_brush_spawn_function(b, "func_wall", {{"solid", 4}, {"movetype", 7}});
}

// The entity's box must come out ordered, with size equal to maxs minus mins: -239 - -240 = 1 and
// 63 - -63 = 126. Collision is then checked separately, because it depends on the brush and not
// only on that box.
TEST(Spawn, AThinBrushModelWithAnInvertedStoredBoxSpawnsAndCollides) {
    GameFolder g;
    g.program(func_wall_program);
    g.map("thin", zsupport::thin_wall_map());
    Server sv = g.server();
    auto r = sv_spawn_server_report(sv, "thin");
    ASSERT_TRUE(r) << r.error();
    zvm::Vm& vm = *sv.loaded_map->vm;
    uint32_t wall = 0;
    // Edict 0 is the world, so the search starts at 1 and 0 can mean "not found". Free slots are
    // skipped since their fields say nothing about a live entity.
    for (uint32_t e = 1; e < vm.edicts.slot_count() && !wall; ++e)
        if (vm.edicts.in_use(e) && zvm::ed_classname(vm, e) == "func_wall") wall = e;
    ASSERT_NE(wall, 0u);
    EXPECT_EQ(edict_vec3(vm.edicts, wall, sv.level.fields.mins), (zcore::Vec3{-240, -63, 1}));
    EXPECT_EQ(edict_vec3(vm.edicts, wall, sv.level.fields.maxs), (zcore::Vec3{-239, 63, 127}));
    EXPECT_EQ(edict_vec3(vm.edicts, wall, sv.level.fields.size), (zcore::Vec3{1, 126, 126}));

    // Its brush stops a trace across it over its whole face, also beyond the shrunk stored box.
    zworld::EdictAccess ents{vm.edicts, sv_world_fields(sv.level.fields)};
    // Points at y 63.5, z 0.5 and z 127.5 lie half a unit outside the entity's box but still on
    // the brush, so they must hit. At y 70 the trace passes beside the wall.
    struct Case {
        float y, z;
        bool hits;
    } cases[] = {{0, 64, true}, {63.5f, 64, true}, {0, 0.5f, true}, {0, 127.5f, true}, {70, 64, false}};
    for (const Case& c : cases) {
        zworld::Trace t = zworld::world_move(sv.loaded_map->world, ents, {-100, c.y, c.z}, {}, {},
                                             {-300, c.y, c.z}, zworld::kMoveNormal, std::nullopt);
        EXPECT_EQ(t.entity == wall, c.hits) << c.y << " " << c.z;
        // A trace stops 1/32 unit short of the surface. Moving toward negative x, it ends at -239
        // + 0.03125 on the wall, or at -256 + 0.03125 on the room's far side when it misses.
        EXPECT_NEAR(t.endpos.x, c.hits ? -239 + 0.03125f : -256 + 0.03125f, 1e-4) << c.y << " " << c.z;
    }
}

TEST(Spawn, OverrideFileReplacesTheEntities) {
    Spawned s;
    // The override holds one more player start than the map, so a count of 2 proves which list was
    // used. Turning the cvar off brings the map's own list, and a count of 1, back on the next
    // spawn.
    s.game.write("maps/start.ent", kStartEntities + entity_block({{"classname", "info_player_start"}}));
    zcore::fs_rescan(s.sv.fs);
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    EXPECT_EQ(global(s.sv, "starts"), 2.0f);
    ASSERT_TRUE(s.sv.level.external_entities);

    zcore::cvar_set(s.sv.cvars, "external_ents", "0");
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    EXPECT_EQ(global(s.sv, "starts"), 1.0f);
    EXPECT_FALSE(s.sv.level.external_entities);
}

// A map without worldspawn is accepted by a plain spawn, but the same map is refused when a reload
// snapshot is passed.
TEST(Spawn, ReloadSpawnNeedsWorldspawn) {
    Spawned s({}, entity_block({{"classname", "info_player_start"}}));
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    auto r = sv_spawn_server(s.sv, "start", ReloadSnapshot(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "missing worldspawn");
}

// Copies stand 56 units out and 8 up from the source. The first is at angle 0, and the second at
// 60 degrees: 56 * cos 60 = 28, printed as 27.999998, and 56 * sin 60 = 48.497. They drop target
// and killtarget, so they fire nothing of their own, but keep targetname. The light is passed
// through uncopied, and braces inside a quoted value must not end the block.
TEST(Horde, CopiesMonstersAroundTheirOrigin) {
    std::string text = "// comment\n" +
                       entity_block({{"classname", "monster_dog"},
                                     {"origin", "0 0 0"},
                                     {"target", "t1"},
                                     {"killtarget", "k"},
                                     {"targetname", "dog{1}"}}) +
                       entity_block({{"classname", "light"}, {"origin", "0 0 0"}});
    std::string out = horde_expand_entities(text, 2);
    EXPECT_EQ(out.find("comment"), std::string::npos);
    std::string copy0 =
        "{\n\"classname\" \"monster_dog\"\n\"origin\" \"56 0 8\"\n\"targetname\" \"dog{1}\"\n}\n";
    std::string copy1 = "{\n\"classname\" \"monster_dog\"\n\"origin\" \"27.999998 48.497425 "
                        "8\"\n\"targetname\" \"dog{1}\"\n}\n";
    EXPECT_TRUE(out.ends_with(copy0 + copy1)) << out;
    // The two source blocks come first, each on its own line.
    EXPECT_EQ(out.find("{\n\"classname\" \"monster_dog\"\n\"origin\" \"0 0 0\""), 0u);
}

TEST(Horde, OriginRulesAndCopyCount) {
    // Counts the blocks in the output and subtracts one for the source block, leaving the number
    // of copies.
    auto copies = [](std::string origin, int n) {
        std::string out =
            horde_expand_entities(entity_block({{"classname", "monster_x"}, {"origin", origin}}), n);
        size_t count = 0;
        for (size_t p = out.find("{\n\"classname\""); p != std::string::npos;
             p = out.find("{\n\"classname\"", p + 1))
            ++count;
        return count - 1;
    };
    // An origin must yield exactly three numbers for copies to be made. A word that isn't a number
    // is skipped, so "1 x 2 3" reads as 1 2 3 and its first copy stands at 1 + 56, 2, 3 + 8.
    EXPECT_EQ(copies("1 2", 1), 0u);
    EXPECT_EQ(copies("1 2 3 4", 1), 0u);
    EXPECT_EQ(copies("1 x 2 3", 1), 1u);
    EXPECT_EQ(copies("0 0 0", 64), 64u);
    std::string seven =
        horde_expand_entities(entity_block({{"classname", "monster_x"}, {"origin", "0 0 0"}}), 7);
    // The seventh copy is placed farther out than the 56 units of the first.
    EXPECT_NE(seven.find("\"origin\" \"98.2"), std::string::npos) << seven;
    EXPECT_NE(horde_expand_entities(entity_block({{"classname", "monster_x"}, {"origin", "1 x 2 3"}}), 1)
                  .find("\"origin\" \"57 2 11\""),
              std::string::npos);
}

// A negative count must neither fail the spawn nor disturb the other entities; the single player
// start is still counted once.
TEST(Horde, SpawnClampsTheCount) {
    Spawned s({}, kStartEntities);
    zcore::cvar_set(s.sv.cvars, "sv_horde", "-3");
    ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
    EXPECT_EQ(global(s.sv, "starts"), 1.0f);
}

namespace {

// Expected totals include the original dog. In a custom game the larger value counts, capped at
// 64: 70 gives 64 + 1 = 65. Outside one the modifier is ignored, so 10 gives 11. A modifier of
// "nan" must not win the comparison, which leaves 3 + 1 = 4.
TEST(Horde, TheLargerOfSvHordeAndTheModifierCountsUpTo64) {
    struct Case {
        bool custom;
        const char *sv_horde, *modifier;
        float dogs;
    } cases[] = {{true, "10", "70", 65}, {false, "10", "70", 11}, {true, "3", "nan", 4}, {true, "0", "2", 3}};
    for (const Case& c : cases) {
        // The program's monster_dog function only adds 1 to a global, so "dogs" equals the number
        // of dog entities spawned, copies included.
        Spawned s(
            [](zsupport::ProgramBuilder& b) {
                uint16_t dogs = b.global_float("dogs");
                b.begin_function("monster_dog");
                b.op(zsupport::op::add_float, dogs, b.constant(1.0f), dogs);
                b.done();
                b.end_function();
            },
            kStartEntities + entity_block({{"classname", "monster_dog"}, {"origin", "0 0 24"}}));
        s.sv.custom_game = c.custom;
        zcore::cvar_set(s.sv.cvars, "sv_horde", c.sv_horde);
        zcore::cvar_set(s.sv.cvars, "modifier_horde", c.modifier);
        ASSERT_TRUE(sv_spawn_server(s.sv, "start"));
        EXPECT_EQ(global(s.sv, "dogs"), c.dogs) << c.sv_horde << " " << c.modifier << " " << c.custom;
    }
}

} // namespace

TEST(Spawn, TheInhibitedCountIsADeveloperMessage) {
    Spawned s;
    // Keeps only lines that mention entities, so unrelated console output can't break the
    // comparison.
    auto entity_lines = [](const Server& sv) {
        std::vector<std::string> out;
        for (const std::string& l : sv.console_lines)
            if (l.find("entities") != std::string::npos) out.push_back(l);
        return out;
    };
    ASSERT_TRUE(sv_spawn_server_report(s.sv, "start"));
    EXPECT_TRUE(entity_lines(s.sv).empty());

    // Clearing the console first makes sure the line found below comes from the second spawn. A
    // count of zero is still printed once developer is on.
    s.sv.console_lines.clear();
    zcore::cvar_set(s.sv.cvars, "developer", "1");
    ASSERT_TRUE(sv_spawn_server_report(s.sv, "start"));
    EXPECT_EQ(entity_lines(s.sv), (std::vector<std::string>{"0 entities inhibited\n"}));
}
