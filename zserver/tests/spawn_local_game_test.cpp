/*
 * Exercises the queries a local player's HUD and debug overlays make of a running server: trigger
 * and bounding boxes, projectiles, ping, movement, point contents and the kept map parse. Tests
 * build a small game folder, spawn its map "start", write entity fields straight into the VM's
 * edicts and compare what the query returns. Two fixtures carry this: one for plain field writes,
 * the other for a program with extra text fields and a connected player. Field offsets come from
 * the spawned level, so a map must be running before an edict is filled in. Several tests also ask
 * with two slots or with no active level, where the answer must be empty.
 */
#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "zformats/contents.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zserver/map_reload.h"
#include "zserver/save_game.h"
#include "zserver/script_host.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

// Writes go directly to edict words by field offset, past the program and without linking the
// entity into the world. A string field holds the word that interning returns, so text has to be
// interned in this VM's own string table first. Allocation is dereferenced unchecked, which
// presumes a free edict.
struct Local : zsupport::RunningServer {
    explicit Local(uint64_t slots = 1) : RunningServer(slots) {}
    void set_vec(uint32_t e, uint64_t ofs, zcore::Vec3 v) { edict_set_vec3_at(vm().edicts, e, ofs, v); }
    void set_string(uint32_t e, uint64_t ofs, std::string_view s) {
        edict_set_word(vm().edicts, e, ofs, static_cast<uint32_t>(zvm::vm_intern_string(vm().strings, s)));
    }
    uint32_t spawn() { return *zvm::ED_Alloc(vm()); }
};

} // namespace

// An entity's box is its origin plus its mins and maxs: 10 - 8 = 2 on x, and -8 on the other axes.
// The second trigger never gets a size, so it must yield no box even though its classname is a
// trigger's.
TEST(LocalGame, TriggerBoxesForOnePlayerOnly) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    uint32_t secret = l.spawn();
    l.set_string(secret, f.classname, "trigger_secret");
    l.set_vec(secret, f.origin, {10, 0, 0});
    l.set_vec(secret, f.mins, {-8, -8, -8});
    l.set_vec(secret, f.maxs, {8, 8, 8});
    uint32_t flat = l.spawn();
    l.set_string(flat, f.classname, "trigger_once");
    auto boxes = sv_debug_triggers(l.sv);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].secret);
    EXPECT_EQ(boxes[0].mins, (zcore::Vec3{2, -8, -8}));

    // With two slots the same query returns nothing, whatever the map holds.
    Local two(2);
    EXPECT_TRUE(sv_debug_triggers(two.sv).empty());
}

// Ownership selects the projectiles: the third edict has the bouncing movetype 10 but no owner, so
// it stays out. Among the owned ones movetype 10 sets the bounce flag and 6 does not. No gravity
// is written, yet 1.0 is expected, so an unset value must read as normal gravity.
TEST(LocalGame, PlayerStateListsOwnedGrenades) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    uint32_t mine = l.spawn(), backpack = l.spawn(), other = l.spawn();
    // Entity references are stored as a plain integer word, here edict 1, the player. Numeric
    // fields such as movetype hold float bits and go through the other setter; mixing the two
    // would store a wrong value.
    edict_set_word(l.vm().edicts, mine, f.owner, 1);
    l.set(mine, f.movetype, 10);
    edict_set_word(l.vm().edicts, backpack, f.owner, 1);
    l.set(backpack, f.movetype, 6);
    l.set(other, f.movetype, 10);
    auto st = sv_local_player_state(l.sv, 1);
    ASSERT_TRUE(st);
    ASSERT_EQ(st->projectiles.size(), 2u);
    EXPECT_EQ(st->projectiles[0].edict, mine);
    EXPECT_TRUE(st->projectiles[0].bounces);
    EXPECT_FALSE(st->projectiles[1].bounces);
    EXPECT_EQ(st->projectiles[0].gravity, 1.0f);
    EXPECT_FALSE(sv_local_player_state(l.sv, 9999));
}

TEST(LocalGame, CountsAndKeyBits) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    // Item bits live in a float field. Bits 17 and 18 give 393216, which a float holds exactly,
    // and they must arrive as bits 0 and 1 of the HUD word, hence 3. The 0x7F mask leaves the
    // higher HUD bits out of the comparison.
    l.set(1, f.items, static_cast<float>((1u << 17) | (1u << 18)));
    EXPECT_EQ(sv_local_player_hud_bits(l.sv) & 0x7F, 3u);
    auto text = sv_edict_count(l.sv);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("num_edicts:")) << *text;
    EXPECT_NE(text->find("\nstep      :  0\n"), std::string::npos) << *text;
    auto models = sv_client_weaponmodels(l.sv);
    ASSERT_TRUE(models);
    EXPECT_EQ(models->size(), 1u);
    EXPECT_EQ(ed_string_field_by_name(l.vm(), 0, "classname"), "worldspawn");
    // An unknown field name reads as empty text rather than as an error, so a caller cannot tell
    // it from a field that is empty.
    EXPECT_EQ(ed_string_field_by_name(l.vm(), 0, "no_such_field"), "");
}

// World geometry stops the grenade arc, so its fraction drops below 1, but hitting the world does
// not count as aimable. The aim trace reports the same situation by returning nothing.
TEST(LocalGame, AimAtTheWallHitsNothingShootable) {
    Local l;
    EXPECT_FALSE(sv_local_aim_trace(l.sv, 1, {0, 0, 0}, {1, 0, 0}));
    auto arc = grenade_arc_trace(l.sv, {0, 0, 0}, {0, 0, -4096}, 1, true);
    ASSERT_TRUE(arc);
    EXPECT_LT(arc->trace.fraction, 1.0f);
    EXPECT_FALSE(arc->aimable);
}

TEST(LocalGame, PingOfASlotIsTheMeanOfItsSamples) {
    struct Case {
        const char* what;
        std::vector<float> samples; // seconds, in the slot's ring
        uint64_t count;             // samples taken so far
        bool active;
        int32_t ms;
    };
    const std::vector<Case> cases = {
        {"none yet", {}, 0, true, 0},
        {"three", {0.010f, 0.020f, 0.030f}, 3, true, 20},
        {"rounded", {0.0004f, 0.001f}, 2, true, 1},
        {"the ring's 16 once it is full", std::vector<float>(16, 0.05f), 40, true, 50},
        {"huge", {1e30f}, 1, true, std::numeric_limits<int32_t>::max()},
        {"a free slot keeps none", {0.1f}, 1, false, 0},
    };
    for (const Case& c : cases) {
        Server sv = sv_init({}, {}, 2);
        Client& slot = sv.clients[1];
        // The copy has no bounds check, so a case may list at most as many samples as the ring
        // holds; the longest here has 16.
        std::copy(c.samples.begin(), c.samples.end(), slot.ping_times.begin());
        slot.ping_count = c.count;
        slot.active = c.active;
        EXPECT_EQ(sv_slot_ping_ms(sv, 1), c.ms) << c.what;
        // Slot 0 was never activated, so it must report 0 whatever slot 1 holds.
        EXPECT_EQ(sv_slot_ping_ms(sv, 0), 0) << c.what;
        EXPECT_EQ(sv_slot_ping_ms(sv, 2), 0) << c.what; // past the last slot
    }
}

// Before a spawn and after the game ends, the contents query is empty and the VM pointer is null.
// "No map" is thereby distinct from a point in empty space, which returns a real contents value.
TEST(LocalGame, ContentsAndProgramOnlyWhileTheMapRuns) {
    GameFolder folder;
    folder.program();
    folder.map("start", zsupport::water_map(),
               entity_block({{"classname", "worldspawn"}}) +
                   entity_block({{"classname", "info_player_start"}}));
    Server sv = folder.server(1);
    EXPECT_FALSE(sv_point_contents(sv, {0, 0, 24}));
    EXPECT_EQ(sv_loaded_vm(sv), nullptr);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));

    struct Case {
        zcore::Vec3 point;
        int32_t contents;
    };
    // Water fills the negative x side of this map only: at height 48 the point at x 128 is empty
    // and the one at -128 is water, while at height 160 that same column is empty again. A point
    // beyond the room counts as solid, not as an error.
    const Case cases[] = {
        {{128, 0, 48}, zformats::kContentsEmpty},   {{-128, 0, 48}, zformats::kContentsWater},
        {{-128, 0, 160}, zformats::kContentsEmpty}, // above the water's surface
        {{0, 0, -8}, zformats::kContentsSolid},     // in the floor
        {{4000, 0, 48}, zformats::kContentsSolid},  // outside the room
    };
    for (const Case& c : cases) {
        auto got = sv_point_contents(sv, c.point);
        ASSERT_TRUE(got) << c.point.x << " " << c.point.z;
        EXPECT_EQ(*got, c.contents) << c.point.x << " " << c.point.z;
    }
    // The returned pointer is the loaded map's own VM, not a copy, so it must not be kept past the
    // end of the game.
    EXPECT_EQ(sv_loaded_vm(sv), sv.loaded_map->vm.get());

    sv_end_local_game(sv);
    EXPECT_FALSE(sv_point_contents(sv, {128, 0, 48}));
    EXPECT_EQ(sv_loaded_vm(sv), nullptr);
}

// Each step flips the flag from the previous one, so the order matters: loading sets it, a plain
// spawn clears it, and an in-place reload sets it again.
TEST(LocalGame, LevelRestoredAfterALoadOrAReloadOnly) {
    zsupport::RunningServer r(1);
    EXPECT_FALSE(sv_level_restored(r.sv)) << "a fresh spawn";
    const std::string text = save_game_write(r.sv);
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(save_game_load(r.sv, text));
    EXPECT_TRUE(sv_level_restored(r.sv)) << "loaded from a save";
    ASSERT_TRUE(sv_spawn_server(r.sv, "start"));
    EXPECT_FALSE(sv_level_restored(r.sv)) << "spawned again";
    sv_map_reload(r.sv);
    EXPECT_TRUE(sv_level_restored(r.sv)) << "reloaded in place";
}

// Every spawn keeps its parse for the local player's map load, which takes it once, by the world's name; a
// reload marks it, and the end of the game drops it.
TEST(LocalGame, EverySpawnKeepsItsMapForOneTake) {
    zsupport::RunningServer r(1); // spawned before any player was seated
    // Asking under the wrong world name must not use up the kept map, since the next take, under
    // the right name, still succeeds.
    EXPECT_FALSE(sv_kept_map_take(r.sv, "maps/other.bsp")) << "another world";
    auto kept = sv_kept_map_take(r.sv, "maps/start.bsp");
    ASSERT_TRUE(kept) << "a fresh spawn keeps its map";
    EXPECT_FALSE(kept->reloaded);
    EXPECT_FALSE(kept->map.models.empty());
    EXPECT_FALSE(sv_kept_map_take(r.sv, "maps/start.bsp")) << "taken once";

    // The earlier parse is already taken, so this success shows that a reload keeps a parse of its
    // own.
    sv_map_reload(r.sv);
    kept = sv_kept_map_take(r.sv, "maps/start.bsp");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->reloaded);

    // The spawn puts a new parse in place first; without it the last take would come back empty
    // even if ending the game dropped nothing.
    ASSERT_TRUE(sv_spawn_server(r.sv, "start"));
    sv_end_local_game(r.sv);
    EXPECT_FALSE(sv_kept_map_take(r.sv, "maps/start.bsp")) << "no map runs";
}

// A spawn function may fill the world entity; once the level runs the program may not write it.
TEST(Spawn, WorldEntityIsReadOnlyOnceTheLevelRuns) {
    GameFolder g;
    // Both functions have the same body: take the address of the health field of edict 0, then
    // store 7 through it. Only the moment of the call differs. One runs as a spawn function while
    // the map loads, the other is called by hand afterwards.
    g.program([](zsupport::ProgramBuilder& b) {
        namespace op = zsupport::op;
        uint16_t world = b.constant_int(0), health = b.constant_int(b.field_offset("health"));
        uint16_t val = b.constant(7), ptr = b.temp();
        for (const char* name : {"world_painter", "poke_world"}) {
            b.begin_function(name);
            b.op(op::address, world, health, ptr);
            b.op(op::storep_float, val, ptr);
            b.done();
            b.end_function();
        }
    });
    g.map("start", zsupport::box_room_map(),
          entity_block({{"classname", "worldspawn"}}) + entity_block({{"classname", "world_painter"}}));
    Server sv = g.server(1);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));
    zvm::Vm& vm = *sv.loaded_map->vm;
    EXPECT_EQ(edict_float(vm.edicts, 0, sv.level.fields.health), 7.0f);
    EXPECT_TRUE(vm.level_running);

    ServerVmHost host(sv, sv.loaded_map->world);
    // Same instructions as the painter, but the level now runs, so the VM must return an error
    // instead of changing the world.
    auto r = zvm::PR_ExecuteProgram(vm, host, *zvm::progs_find_function(vm.progs, "poke_world"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "assignment to world entity");
}

namespace {

// A running box room whose program also has the `target` and `targetname` texts, player "one" signed on.
struct Overlay {
    // The folder must stay declared before the server: members are initialized in declaration
    // order, and the server's initializer uses the folder.
    GameFolder folder;
    Server sv;
    explicit Overlay(uint64_t slots)
        : sv((folder.program([](zsupport::ProgramBuilder& b) {
              b.field("target", zsupport::kString);
              b.field("targetname", zsupport::kString);
          }),
              folder.map("start", zsupport::box_room_map(),
                         entity_block({{"classname", "worldspawn"}}) +
                             entity_block({{"classname", "info_player_start"}})),
              folder.server(slots))) {
        EXPECT_TRUE(sv_spawn_server(sv, "start"));
        EXPECT_TRUE(sv_connect_client(sv, "one", 0).first);
    }
    zvm::Vm& vm() { return *sv.loaded_map->vm; }
    // Fills in origin and box but does not link the entity, so it has no leaf list until a test
    // calls the link function itself.
    uint32_t spawn(zcore::Vec3 origin, zcore::Vec3 mins = {-8, -8, -8}, zcore::Vec3 maxs = {8, 8, 8}) {
        uint32_t e = *zvm::ED_Alloc(vm());
        const EntityFieldOffsets& f = sv.level.fields;
        edict_set_vec3_at(vm().edicts, e, f.origin, origin);
        edict_set_vec3_at(vm().edicts, e, f.mins, mins);
        edict_set_vec3_at(vm().edicts, e, f.maxs, maxs);
        return e;
    }
    // The offset is looked up by name because target and targetname exist only in this program and
    // have no entry in the level's field offsets. The name must be a field the program defines, as
    // the lookup result is used directly.
    void set_string(uint32_t e, std::string_view field, std::string_view text) {
        const zvm::ProgsDef* d = zvm::progs_find_field(vm().progs, field);
        edict_set_word(vm().edicts, e, d->offset,
                       static_cast<uint32_t>(zvm::vm_intern_string(vm().strings, text)));
    }
    void set(uint32_t e, uint64_t ofs, float v) {
        edict_set_word(vm().edicts, e, ofs, std::bit_cast<uint32_t>(v));
    }
    // Returns a pointer into the caller's list, or null if the edict has no record. Keep the list
    // in a variable while the pointer is in use.
    const BboxDebugEntry* find(const std::vector<BboxDebugEntry>& list, uint32_t e) {
        for (const BboxDebugEntry& b : list)
            if (b.edict == e) return &b;
        return nullptr;
    }
};

} // namespace

TEST(LocalGame, BoundingBoxesAreForOnePlayerOnly) {
    Overlay two(2);
    EXPECT_TRUE(sv_debug_bboxes(two.sv, 1, {}).empty());
    EXPECT_TRUE(sv_debug_triggers(two.sv).empty());
    Overlay one(1);
    // The map stays loaded here; clearing the active flag alone must be enough to empty the list.
    one.sv.level.active = false;
    EXPECT_TRUE(sv_debug_bboxes(one.sv, 1, {}).empty());
}

// Links collect the edicts that an entity's reference fields name, minus itself and the viewer.
// The button names the door through enemy and goalentity, giving two entries, while its owner is
// itself and adds none. The door's only reference is edict 1, so its links end up empty.
TEST(LocalGame, BoundingBoxRecordsCarryTextsLinksAndBoxes) {
    Overlay o(1);
    const EntityFieldOffsets& f = o.sv.level.fields;
    uint32_t door = o.spawn({10, 20, 30});
    // Equal mins and maxs leave a box without volume, which is what marks the record as a point.
    uint32_t button = o.spawn({0, 0, 16}, {1, 2, 3}, {1, 2, 3});
    o.set_string(door, "classname", "func_door");
    o.set_string(door, "targetname", "d1");
    o.set_string(button, "target", "d1");
    o.set(door, f.health, 50);
    o.set(door, f.nextthink, 2.5f);
    // enemy and goalentity name other edicts; owner points at itself, chain is never a link.
    edict_set_word(o.vm().edicts, button, f.enemy, door);
    edict_set_word(o.vm().edicts, button, f.goalentity, door);
    edict_set_word(o.vm().edicts, button, f.owner, button);
    edict_set_word(o.vm().edicts, button, f.chain, door);
    edict_set_word(o.vm().edicts, door, f.enemy, 1); // the left-out viewer

    auto list = sv_debug_bboxes(o.sv, 1, {});
    EXPECT_EQ(o.find(list, 1), nullptr) << "the viewer is left out";
    ASSERT_NE(o.find(list, 0), nullptr);
    // Records come in strictly rising edict order, so no edict appears twice.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].edict, list[i].edict);

    const BboxDebugEntry* d = o.find(list, door);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->classname, "func_door");
    EXPECT_EQ(d->targetname, "d1");
    EXPECT_EQ(d->target, "");
    EXPECT_TRUE(d->links.empty());
    EXPECT_EQ(d->mins, (zcore::Vec3{2, 12, 22}));
    EXPECT_EQ(d->maxs, (zcore::Vec3{18, 28, 38}));
    EXPECT_EQ(d->health, 50.0f);
    EXPECT_EQ(d->nextthink, 2.5f);
    EXPECT_FALSE(d->point);
    EXPECT_TRUE(d->in_view);

    const BboxDebugEntry* b = o.find(list, button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->target, "d1");
    EXPECT_EQ(b->links, (std::vector<uint32_t>{door, door})) << "duplicates stay, in field order";
    EXPECT_TRUE(b->point);
}

// The kind follows the model's name and info: 3 for .spr32, 2 for .spr in any letter case, 1 for
// the brush model. Index 0, an entry without info, an index one past the end and a negative index
// all give 0, so a bad model index never reaches past the table.
TEST(LocalGame, BoundingBoxModelKinds) {
    Overlay o(1);
    const EntityFieldOffsets& f = o.sv.level.fields;
    auto& infos = o.sv.level.model_info;
    // Taken before the pushes, because the spawned level already has entries of its own and the
    // cases count from the first added one.
    const size_t first = infos.size();
    infos.push_back(ModelInfo{"progs/flame.spr32", {}, {}, 0});
    infos.push_back(ModelInfo{"progs/FLAME.SPR", {}, {}, 0});
    infos.push_back(ModelInfo{"maps/b_box.bsp", {}, {}, 1});
    infos.push_back(std::nullopt); // an inline submodel
    struct Case {
        float index;
        uint8_t kind;
    };
    const Case cases[] = {{0, 0},
                          {static_cast<float>(first), 3},
                          {static_cast<float>(first + 1), 2},
                          {static_cast<float>(first + 2), 1},
                          {static_cast<float>(first + 3), 0},
                          {static_cast<float>(first + 4), 0},
                          {-1, 0}};
    std::vector<uint32_t> edicts;
    for (const Case& c : cases) {
        uint32_t e = o.spawn({0, 0, 64});
        o.set(e, f.modelindex, c.index);
        edicts.push_back(e);
    }
    auto list = sv_debug_bboxes(o.sv, 1, {});
    for (size_t i = 0; i < edicts.size(); ++i) {
        const BboxDebugEntry* b = o.find(list, edicts[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->model_kind, cases[i].kind) << "model index " << cases[i].index;
    }
}

// Visibility has to work both ways: for an entity with a leaf list from linking and for one that
// was never linked. The box at x 264 lies within the wall, so it is out of view from the room, yet
// its record is still listed with the flag off.
TEST(LocalGame, BoundingBoxesInViewOfThePoint) {
    Overlay o(1);
    uint32_t inside = o.spawn({0, 0, 64});
    uint32_t outside = o.spawn({264, 0, 64}, {-2, -2, -2}, {2, 2, 2}); // inside the wall
    uint32_t linked = o.spawn({100, 100, 64});
    {
        o.set(linked, o.sv.level.fields.modelindex, 1); // only entities with a model find their leaves
        ServerVmHost host(o.sv, o.sv.loaded_map->world);
        sv_link_edict(host, o.vm(), linked);
    }
    // Without leaves the linked entity would be just another unlinked one, and its check below
    // would prove nothing new.
    ASSERT_FALSE(o.sv.level.edict_leafs.at(linked).leafs.empty());

    auto seen = sv_debug_bboxes(o.sv, 1, {1, {0, 0, 48}});
    EXPECT_TRUE(o.find(seen, inside)->in_view);
    EXPECT_TRUE(o.find(seen, linked)->in_view);
    EXPECT_FALSE(o.find(seen, outside)->in_view);
    auto all = sv_debug_bboxes(o.sv, 1, {});
    EXPECT_TRUE(o.find(all, outside)->in_view) << "no view point asked";
}

// Slot 0 plays edict 1, so edict fields are written at 1 while the query takes 0. Health, angles
// and the like come from the edict; the move values and buttons come from the client's last
// command.
TEST(LocalGame, PlayerMovementForTheHud) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    l.sv.clients[0].active = true;
    l.sv.clients[0].spawned = true;
    l.sv.clients[0].cmd.forward = 200;
    l.sv.clients[0].cmd.side = -100;
    l.sv.clients[0].cmd.buttons = 2;
    l.set(1, f.health, 75);
    l.set(1, f.movetype, 3);
    l.set(1, f.flags, 512);
    l.set(1, f.waterlevel, 1);
    l.set_vec(1, f.velocity, {100, 20, 5});
    l.set_vec(1, f.angles, {0, 90, 0});
    auto m = sv_local_player_movement(l.sv, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->health, 75);
    EXPECT_EQ(m->movetype, 3);
    EXPECT_EQ(m->flags, 512);
    EXPECT_EQ(m->waterlevel, 1);
    EXPECT_EQ(m->velocity.x, 100);
    EXPECT_EQ(m->angles.y, 90);
    EXPECT_EQ(m->forward_move, 200);
    EXPECT_EQ(m->side_move, -100);
    EXPECT_EQ(m->buttons, 2);
    // Slot 1 lies past the single slot, so nothing is returned. A valid slot whose client has not
    // spawned gives the same empty result.
    EXPECT_FALSE(sv_local_player_movement(l.sv, 1));
    l.sv.clients[0].spawned = false;
    EXPECT_FALSE(sv_local_player_movement(l.sv, 0));
}
