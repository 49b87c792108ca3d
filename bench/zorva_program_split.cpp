// The split-screen hot paths of a host frame: a frame's worth of input records through the dispatch, the
// player input step for six local players with the brush-model placements over a busy entity list, and
// the third-person camera with its three traces through the box room.
#include "bench/alloc_counter.h"
#include "src/program/camera.h"
#include "src/program/dispatch.h"
#include "src/program/input_step.h"
#include "src/program/tests/split_rig.h"
#include "src/view/brush_sets.h"

#include "zserver/local_game.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorva::program;
using namespace zorva::view;

// Keeps one rig in a static and rebuilds it only when the requested slot count differs from the
// running server's. Benchmarks asking for the same count therefore share a host, with whatever
// state earlier ones left in it. A reference from an earlier call dangles once a call with another
// count replaces the rig, so take it anew in each benchmark.
zorva::program::testing::PlayHost& play_host(uint64_t slots) {
    static std::unique_ptr<zorva::program::testing::PlayHost> host;
    if (!host || zserver::sv_slot_count(*host->host->server) != slots) {
        host = std::make_unique<zorva::program::testing::PlayHost>(slots);
        host->host->console.forced = false;
        host->host->console.open = false;
    }
    return *host;
}

// Keys, mouse motion, wheel steps and gamepad buttons and sticks on two pads, in a game.
std::vector<zinput::InputRecord> mixed_records(std::size_t n) {
    // The index alone decides every field, so the same n gives the same records on each run. The
    // kinds take turns, which makes 200 of each in a batch of 1000.
    std::vector<zinput::InputRecord> out;
    for (std::size_t i = 0; i < n; ++i) {
        zinput::InputRecord r;
        switch (i % 5) {
        case 0:
            r.event.kind = zinput::InputEventKind::key;
            r.event.key = 'a' + static_cast<int>(i % 26);
            // The flag flips from one key record to the next: i = 5 is 'f' pressed, i = 10 is 'k'
            // released.
            r.event.down = (i / 5) % 2;
            break;
        case 1:
            r.event.kind = zinput::InputEventKind::mouse_motion;
            r.event.x = 3;
            r.event.y = -2;
            break;
        case 2:
            r.event.kind = zinput::InputEventKind::wheel;
            r.event.x = 1;
            break;
        case 3:
            r.tag = zinput::RecordTag::pad_input;
            r.instance = 1 + (i / 5) % 2;
            r.event.kind = zinput::InputEventKind::pad_button;
            r.event.code = 0;
            // The pad changes with every button record but the flag only after two, so each pad
            // gets both states: i = 3 and 8 release on pads 1 and 2, i = 13 and 18 press on them.
            r.event.down = (i / 10) % 2;
            break;
        default:
            r.tag = zinput::RecordTag::pad_input;
            r.instance = 1;
            r.event.kind = zinput::InputEventKind::pad_axis;
            // Since i moves by 5 between axis records, the remainder walks through all four codes:
            // i = 4, 9, 14, 19 give 0, 1, 2, 3.
            r.event.code = static_cast<uint8_t>(i % 4);
            r.event.x = 0.4f;
            break;
        }
        out.push_back(r);
    }
    return out;
}

void BM_SplitInputDispatch1000(benchmark::State& state) {
    Host& host = *play_host(2).host;
    // The two instances are the ones mixed_records writes into its pad records, so both pads are
    // announced before any of their input arrives.
    for (uint32_t pad : {1u, 2u}) {
        zinput::InputRecord added;
        added.tag = zinput::RecordTag::pad_added;
        added.instance = pad;
        split_input_dispatch(host, added);
    }
    const auto records = mixed_records(1000);
    // Read after the records are built, so that their own vector does not count towards the
    // dispatch.
    const uint64_t allocations_before = bench_allocations();
    for (auto _ : state) {
        for (const auto& r : records) split_input_dispatch(host, r);
        // No frame runs here to execute commands, so whatever the dispatch queued is dropped;
        // otherwise it would carry over into the next pass.
        host.command_buffer = {};
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
    state.counters["allocs_per_1000"] = static_cast<double>(bench_allocations() - allocations_before) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_SplitInputDispatch1000)->Unit(benchmark::kMicrosecond);

void BM_InputStepSixPlayers(benchmark::State& state) {
    auto& rig = play_host(8);
    Host& host = *rig.host;
    zcore::cvar_set(host.cvars, "cl_splitscreen", "6");
    // Has to come before the fill below, which walks split_players and gives each entry its own
    // copy of the entities.
    split_players_sync(host);
    // 2,048 entities, 64 of them doors of the map's brush models, in every player's client state.
    zclient::ClientState base;
    base.model_precache = {"", "progs/player.mdl"};
    for (int m = 1; m <= 64; ++m) base.model_precache.push_back("*" + std::to_string(m));
    base.entities.resize(2048);
    for (std::size_t i = 1; i < base.entities.size(); ++i) {
        // One entity in 32 is a door, and precache slots 0 and 1 are taken, so door models start
        // at 2: entity 1 gets slot 2 (\"*1\"), entity 33 slot 3 (\"*2\"), entity 2017 slot 65
        // (\"*64\"), the last one in the list.
        base.entities[i].model = i % 32 == 1 ? 2 + (i / 32) % 64 : 1;
        base.entities[i].origin = {static_cast<float>(i), 0, 0};
        base.entities[i].angles = {0, static_cast<float>(i % 360), 0};
    }
    base.signon = 4;
    base.stats[0] = 100;
    for (auto& sp : host.split_players) {
        sp.client.entities = base.entities;
        sp.client.model_precache = base.model_precache;
        sp.client.signon = 4;
        sp.client.stats[0] = 100;
    }
    host.client.state.entities = base.entities;
    host.client.state.model_precache = base.model_precache;
    host.client.state.stats[0] = 100;
    auto map = std::make_shared<zworld::HullModel>();
    // Indices 0 to 64, so that the highest brush model name, \"*64\", still has a submodel.
    map->submodels.resize(65);
    const bool with_placements = state.range(0) != 0;
    std::size_t doors = 0;
    // Runs once before the allocation count is read, so buffers that grow on first use are not
    // charged to the measured steps.
    player_input_step(host, 1.0 / 72); // warm
    const uint64_t allocations_before = bench_allocations();
    for (auto _ : state) {
        player_input_step(host, 1.0 / 72);
        if (!with_placements) continue;
        // Assigned, not added, for the first player, then summed over the split players: the
        // counter reports the doors of one pass, not of the whole run. With argument 0 it stays 0.
        doors = brush_placements_collect(map, host.client.state).list.size();
        for (const auto& sp : host.split_players)
            doors += brush_placements_collect(map, sp.client).list.size();
        benchmark::DoNotOptimize(doors);
    }
    state.counters["doors"] = static_cast<double>(doors);
    // The step allocates nothing; only the placement lists do, one per player with doors.
    state.counters["allocs_per_step"] = static_cast<double>(bench_allocations() - allocations_before) /
                                        static_cast<double>(state.iterations());
}
// 0: the step alone; 1: with every player's brush placements, as aim assistance will want them.
BENCHMARK(BM_InputStepSixPlayers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CameraPlaceThreeTraces(benchmark::State& state) {
    Host& host = *play_host(1).host;
    // Held for the whole loop, because camera_place gets only the bare pointer.
    const auto hulls = zserver::sv_world_hulls(*host.server);
    ChaseSettings chase;
    chase.mode = 1;
    PlayerView view;
    float yaw = 0;
    for (auto _ : state) {
        // A new camera each pass starts from the same origin, so one placement never builds on the
        // last; only the yaw moves on, a degree per pass from 0 to 359, which sends the traces all
        // round the room.
        Camera cam{{0, 0, 100}, {10, yaw, 0}};
        camera_place(chase, hulls.get(), false, view, cam, 1.0f / 72);
        benchmark::DoNotOptimize(cam);
        yaw = yaw >= 359 ? 0 : yaw + 1;
    }
}
BENCHMARK(BM_CameraPlaceThreeTraces)->Unit(benchmark::kNanosecond);

} // namespace
