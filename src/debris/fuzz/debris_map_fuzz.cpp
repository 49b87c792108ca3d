// Maps a downloaded level could hold, read by the map reader from bytes (starting from rooms with a door
// and a lift): the debris point tests and traces end (the walks are bounded by the node count) and keep
// their fractions in 0..1, with movers of every model number the map has and one past it.
#include "src/debris/collision.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <cmath>
#include <vector>

namespace {

using namespace zorva::debris;

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{zsupport::effects_room_map().build(), zsupport::lift_map().build(),
                                zsupport::water_map().build()};
});

const Vec3 kPoints[] = {{0, 0, 24}, {108, 0, 48}, {96, 96, 33}, {-128, 0, 48}, {0, 0, -8}, {1e9f, 0, 0}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto map = zformats::bsp_read(std::span<const uint8_t>(data, size));
    if (!map) return 0;
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    std::vector<DebrisMover> movers;
    for (uint64_t m = 0; m <= hulls.submodels.size(); ++m)
        movers.push_back({m, m, {4, 0, 2}, {-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}});
    const DebrisCollision c{&hulls, movers};
    for (const Vec3& a : kPoints) {
        c.debris_point_solid(a);
        c.debris_point_contents(a);
        for (const Vec3& b : kPoints) {
            const DebrisTrace t = c.debris_trace(a, b);
            ZORVA_FUZZ_CHECK(t.fraction >= 0 && t.fraction <= 1);
        }
    }
    return 0;
}
