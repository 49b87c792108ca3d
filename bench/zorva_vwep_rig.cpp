// Visible weapons: the normal index lookup of every MDL encoder, measuring a 200-frame player rig, and the
// steady per-frame update of a player that shows a weapon.
#include "src/debris/math/rotation.h"
#include "src/vwep/vwep.h"

#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_view/recording_model_port.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace zorva;

// A player model of 200 frames: the rig's frame groups come first, then runs of plain frames.
std::vector<uint8_t> player_200() {
    std::vector<std::string> names = {"axrun1", "shotatt1", "death1", "axdeth1"};
    while (names.size() < 200) names.push_back("run" + std::to_string(names.size()));
    return zsupport::build_mdl(zsupport::mdl_pieces_spec({149, 38, 16, 9}, names));
}

// The pack must be written before the folder is added to the search path. dir is declared before
// fs, so it is destroyed after it.
struct Game {
    zsupport::TempDir dir;
    zcore::SearchPath fs;
    Game() {
        zsupport::PackWriter w;
        w.file("progs/player.mdl", player_200());
        w.file("progs/g_shot.mdl", zsupport::build_mdl(zsupport::mdl_strip_weapon_spec(60, 1)));
        dir.write("kx1/pak0.pak", w.build());
        fs = zcore::SearchPath(dir.path());
        (void)zcore::fs_add_game_dir(fs, "kx1");
    }
};

void BM_MdlNormalIndex(benchmark::State& state) {
    (void)debris::normal_index_table();
    // The table is requested once before this point, so any first-use work it does is not timed.
    debris::Vec3f d = {0.3f, -0.5f, 0.8f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(debris::mdl_normal_index(d));
        // Flipping x makes the input alternate between two directions, so the result cannot be
        // computed once and reused.
        d[0] = -d[0];
    }
}
BENCHMARK(BM_MdlNormalIndex);

void BM_PlayerRigCreate200Frames(benchmark::State& state) {
    Game g;
    for (auto _ : state) {
        // A new port for each iteration keeps models recorded by one rig from reaching the next;
        // the pack itself is written only once.
        zsupport::RecordingModelPort port;
        benchmark::DoNotOptimize(vwep::vwep_rig_create(0, g.fs, port));
    }
}
BENCHMARK(BM_PlayerRigCreate200Frames)->Unit(benchmark::kMillisecond);

void BM_VwepUpdateSteady(benchmark::State& state) {
    Game g;
    zsupport::RecordingModelPort port;
    zclient::ClientState cl;
    cl.max_clients = 4;
    cl.view_entity = 1;
    cl.model_precache = {"", "maps/start.bsp", "progs/player.mdl", "progs/v_shot2.mdl"};
    cl.entities.resize(2);
    // Model numbers index model_precache, where slot 0 is the empty name: 2 is the player model,
    // and the 3 stored in stats below is the slot of progs/v_shot2.mdl. models has one entry for
    // each of the four slots.
    cl.entities[1].model = 2;
    cl.stats[2] = 3;
    std::vector<view::ModelLoadResult> models(4, view::ModelLoadResult{7, 1, 0, 0});
    vwep::VwepState vs;
    vs.enabled = true;
    // The cache and the state outlive the loop, so what the first update leaves in them is there
    // for the later ones; that makes this the steady case.
    vwep::VwepRigCache cache;
    std::vector<view::EntityInstance> out;
    for (auto _ : state) {
        // Resets the list to one default instance, so anything an update appends does not pile up
        // over the iterations.
        out.assign(1, view::EntityInstance{});
        out[0].frame = 1;
        vwep::vwep_update(vs, 1, cl, models, cache, g.fs, port, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VwepUpdateSteady);

} // namespace
