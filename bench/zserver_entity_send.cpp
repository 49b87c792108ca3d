// Entity sends: 1,024 moving entities to 1 and 16 clients in the classic and the delta form, and the
// visible list with the fat visibility set for 4,000 entities. Counters: ns per entity update written,
// and heap allocations per frame (counted by the global operator new of this program).
#include "tests/support/map_builder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/entity_send.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <random>

namespace {

using zsupport::ServerFixture;

// Holds a server with its clients and a crowd of identical entities, used by the send benchmarks
// and the visibility one. The constructor builds and connects everything, after which callers
// alternate move and frame, so each frame has changed origins to send.
struct Scene {
    std::unique_ptr<ServerFixture> f;
    std::vector<uint32_t> things;
    uint32_t origin_field = 0;

    Scene(uint64_t clients, uint32_t pext2, uint32_t count, zsupport::MapBuilder map, float extent) {
        zsupport::ServerOptions o;
        o.slots = clients;
        // Leaves 64 edicts beyond the things for whatever else the fixture needs, such as the
        // players of up to 16 slots.
        o.max_edicts = count + 64;
        o.map = std::move(map);
        f = std::make_unique<ServerFixture>(o);
        // The fixed seed gives the same layout on every run, so figures from two runs can be
        // compared.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-extent, extent);
        int32_t model = f->precache_model("progs/thing.mdl");
        for (uint64_t s = 0; s < clients; ++s) {
            uint32_t p = ServerFixture::player(s);
            // Players stand on the line y = 0 within the middle half of the extent: with 240, x
            // lies between -120 and 120.
            f->place(p, {pos(rng) * 0.5f, 0, 24});
            f->set_vec(p, "view_ofs", {0, 0, 22});
            f->connect(s, pext2, true);
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t e = f->spawn();
            f->set_string(e, "model", "progs/thing.mdl");
            f->set(e, "modelindex", static_cast<float>(model));
            f->place(e, {pos(rng), pos(rng) * 0.3f, 40}, {-8, -8, -8}, {8, 8, 8});
            things.push_back(e);
        }
        // The field offset is looked up once here, so that move can write the words directly
        // instead of searching by name for each entity.
        origin_field = f->field("origin");
    }

    // Shifts only x, the first word of the origin. Edict words are raw uint32_t, hence the bit
    // casts around the addition. Nothing is relinked here, so step should stay small.
    void move(float step) {
        auto& s = f->vm().edicts;
        for (uint32_t e : things) {
            uint32_t& x = s.word(e, origin_field);
            x = std::bit_cast<uint32_t>(std::bit_cast<float>(x) + step);
        }
    }

    // One frame of sends; delivered buffers go back to their slots for reuse, as the host does.
    size_t frame() {
        size_t bytes = 0;
        for (size_t slot = 0; slot < f->sv.clients.size(); ++slot) {
            zserver::sv_build_frame_datagram(f->sv, slot);
            auto& c = f->sv.clients[slot];
            while (!c.outgoing.empty()) {
                // The size must be read before take_front hands the buffer on to the recycler.
                bytes += c.outgoing.front().size();
                zserver::sv_client_recycle(c, c.outgoing.take_front());
            }
        }
        return bytes;
    }
};

void run_sends(benchmark::State& state, uint32_t pext2) {
    const auto clients = static_cast<uint64_t>(state.range(0));
    Scene scene(clients, pext2, 1024, zsupport::box_room_map(), 240);
    float step = 0.5f;
    // More than the 64 frames of the delta ring, so every frame record has its capacity.
    for (int warm = 0; warm < 80; ++warm) {
        // The sign flips before each call, so the things swing by -0.5, then +0.5, and never drift
        // out of the room however long the benchmark runs.
        scene.move(step = -step);
        scene.frame();
    }
    uint64_t allocations = 0, frames = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        scene.move(step = -step);
        // The allocation count spans frame alone, while the measured time also includes the move
        // above.
        uint64_t before = bench_allocations();
        bytes += scene.frame();
        allocations += bench_allocations() - before;
        ++frames;
    }
    // Each frame counts 1,024 updates per client, so 16 clients make 16,384. The inverted rate
    // below turns this total into time per update.
    const double updates = static_cast<double>(frames) * 1024.0 * static_cast<double>(clients);
    state.counters["ns_per_update"] = benchmark::Counter(
        updates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

void BM_EntitySendClassic(benchmark::State& state) {
    run_sends(state, 0);
}
void BM_EntitySendDelta(benchmark::State& state) {
    // This pext2 bit is what the clients connect with to be sent the delta form; the classic run
    // passes none.
    run_sends(state, 0x08);
}

void BM_VisibleEntities4000(benchmark::State& state) {
    // Two rooms rather than one give the visibility set something to separate, and the wider
    // extent spreads the entities over both.
    Scene scene(1, 0, 4000, zsupport::two_rooms_map(), 480);
    std::vector<uint32_t> out;
    for (auto _ : state) {
        zserver::sv_visible_entities(scene.f->sv, 0, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["visible"] = static_cast<double>(out.size());
}

} // namespace

// The argument is the client count, which run_sends reads through state.range(0).
BENCHMARK(BM_EntitySendClassic)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntitySendDelta)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleEntities4000)->Unit(benchmark::kMicrosecond);
