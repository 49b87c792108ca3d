/*
 * Drives an in-place reload of the running map through success, failure, file watching and the
 * case of no map at all. The tests with a map share one fixture that spawns "start" and connects a
 * client in slot 0, then change player state or files on disk before reloading through a direct
 * call, a console command or the watcher's poll. Outcomes are read from the console lines, the
 * spawn count and the server state. Poll times are passed in as numbers, so no test has to wait.
 */
#include "tests/support/zserver/game_folder.h"
#include "zcore/fs.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/map_reload.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <system_error>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

const std::string kEntities =
    entity_block({{"classname", "worldspawn"}}) + entity_block({{"classname", "info_player_start"}});

// The folder is declared before the server because members are built in declaration order and the
// server's initialiser uses the folder. In that initialiser the comma operator writes the program
// and the map first, so both exist when the server is made.
struct Reloading {
    GameFolder folder;
    Server sv;
    Reloading()
        : sv((folder.program(), folder.map("start", zsupport::box_room_map(), kEntities), folder.server(1))) {
        // EXPECT is used because gtest's ASSERT macros contain a return statement that a
        // constructor does not accept.
        EXPECT_TRUE(sv_spawn_server(sv, "start"));
        EXPECT_TRUE(sv_connect_client(sv, "one", 0).first);
    }
    // Explicit file times, counted from a day ago: times near the clock's own epoch are not representable on
    // every system (Windows file times start in 1601).
    void touch_map(int seconds) {
        // One static base serves all calls, so touch_map(1000) and touch_map(2000) lie exactly
        // 1000 seconds apart whenever they run.
        static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        auto p = folder.dir.path() / "id1/maps/start.bsp";
        std::error_code ec;
        std::filesystem::last_write_time(p, base + std::chrono::seconds(seconds), ec);
        ASSERT_FALSE(ec) << ec.message();
    }
};

} // namespace

TEST(Reload, KeepsPlayersAndCountsTheSpawn) {
    Reloading r;
    const EntityFieldOffsets& f = r.sv.level.fields;
    auto& store = r.sv.loaded_map->vm->edicts;
    // Edict words are raw 32-bit values, so a float goes in by its bit pattern. Edict 1 belongs to
    // the client in slot 0.
    edict_set_word(store, 1, f.health, std::bit_cast<uint32_t>(50.0f));
    edict_set_word(store, 1, f.ammo_shells, std::bit_cast<uint32_t>(17.0f));
    edict_set_vec3_at(store, 1, f.origin, {32, 0, 40});
    auto kept = sv_reload_player_state(r.sv, 0);
    ASSERT_TRUE(kept);
    bool shells = false;
    for (const auto& [name, value] : kept->float_fields)
        shells = shells || (name == "ammo_shells" && value == 17.0f);
    EXPECT_TRUE(shells);
    uint64_t count = r.sv.spawn_count;
    r.sv.console_lines.assign({"before\n"});
    sv_map_reload(r.sv);
    EXPECT_EQ(r.sv.console_lines.back(), "map_reload: reloaded start\n");
    EXPECT_EQ(r.sv.console_lines.front(), "before\n");
    // Exactly one more spawn: the reload may not spawn the level twice on its way.
    EXPECT_EQ(r.sv.spawn_count, count + 1);
    EXPECT_EQ(r.sv.level.reload_slots.size(), 1u);
    EXPECT_TRUE(r.sv.level.reload_spawn);
    EXPECT_TRUE(r.sv.clients[0].spawned);
    // The local player signed on again during the spawn and got its state back.
    EXPECT_FALSE(r.sv.level.reload_slots[0]);
    // Take the edict store again after the reload; the earlier reference belongs to the VM that
    // was running before it.
    auto& fresh = r.sv.loaded_map->vm->edicts;
    const EntityFieldOffsets& nf = r.sv.level.fields;
    EXPECT_EQ(edict_vec3(fresh, 1, nf.origin), (zcore::Vec3{32, 0, 40}));
    EXPECT_EQ(edict_float(fresh, 1, nf.ammo_shells), 17.0f);
    EXPECT_EQ(edict_float(fresh, 1, nf.fixangle), 1.0f);
}

TEST(Reload, CorruptProgramRollsEverythingBack) {
    Reloading r;
    zvm::Vm* old_vm = r.sv.loaded_map->vm.get();
    r.sv.console_lines.assign({"kept\n"});
    // Three bytes are too short to hold a program, so the reload fails while it builds the new
    // level.
    r.folder.program_bytes({1, 2, 3});
    zcore::fs_rescan(r.sv.fs);
    // A fractional skill shows whether a failed attempt left a rounded value behind.
    zcore::cvar_set(r.sv.cvars, "skill", "2.5");
    sv_map_reload(r.sv);
    ASSERT_TRUE(r.sv.loaded_map);
    // The same pointer means the old VM itself kept running, not an equal one built again.
    EXPECT_EQ(r.sv.loaded_map->vm.get(), old_vm);
    EXPECT_TRUE(r.sv.level.active);
    EXPECT_EQ(zcore::cvar_get(r.sv.cvars, "skill")->text, "2.5");
    EXPECT_TRUE(r.sv.clients[0].active);
    EXPECT_TRUE(r.sv.clients[0].spawned);
    EXPECT_EQ(r.sv.clients[0].name, "one");
    // The failed attempt may add a single line of its own to the console.
    ASSERT_EQ(r.sv.console_lines.size(), 2u);
    EXPECT_EQ(r.sv.console_lines[0], "kept\n");
    EXPECT_TRUE(r.sv.console_lines[1].starts_with("map_reload: couldn't reload start: "))
        << r.sv.console_lines[1];
}

TEST(Reload, WatchWaitsForTheFilesToSettle) {
    Reloading r;
    r.touch_map(1000);
    sv_cmd_execute(r.sv, "map_reload watch");
    EXPECT_EQ(r.sv.console_lines.back(), "map_reload: watching the current map for changes\n");
    uint64_t count = r.sv.spawn_count;
    map_reload_poll(r.sv, 1.0);
    EXPECT_EQ(r.sv.map_watch.mode, MapWatch::Mode::watching);
    r.touch_map(2000);
    map_reload_poll(r.sv, 1.1); // before the next poll time
    EXPECT_EQ(r.sv.map_watch.mode, MapWatch::Mode::watching);
    // The poll at 1.1 was too early, but 0.25 seconds after the first one the new file time is
    // noticed. It only marks the change as pending.
    map_reload_poll(r.sv, 1.25);
    EXPECT_EQ(r.sv.map_watch.mode, MapWatch::Mode::change_pending);
    r.touch_map(3000);
    map_reload_poll(r.sv, 1.5); // changed again: the settle time starts over
    // The file has been still for 0.25 seconds here, which is not enough; at 2.0 it has been still
    // for 0.5 and the reload runs.
    map_reload_poll(r.sv, 1.75);
    EXPECT_EQ(r.sv.spawn_count, count);
    map_reload_poll(r.sv, 2.0);
    EXPECT_EQ(r.sv.spawn_count, count + 1);
    EXPECT_EQ(r.sv.map_watch.mode, MapWatch::Mode::watching);

    sv_cmd_execute(r.sv, "map_reload off");
    EXPECT_EQ(r.sv.map_watch.mode, MapWatch::Mode::off);
    // The argument is matched with its case, so a capital W gets the usage line.
    sv_cmd_execute(r.sv, "map_reload Watch");
    EXPECT_EQ(r.sv.console_lines.back(), "usage: map_reload [watch|off]\n");
}

TEST(Reload, NothingToReloadWithoutAMap) {
    GameFolder g;
    Server sv = g.server();
    sv_map_reload(sv);
    EXPECT_EQ(sv.console_lines.back(), "map_reload: no active map\n");
}
