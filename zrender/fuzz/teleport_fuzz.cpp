// Entity text into the teleporter-window collection over a fixed world of teleporter, water and plain
// surfaces: any text parses or yields nothing, and every window comes from a vertical teleporter surface.
#include "zrender/teleport_windows.h"

#include "tests/support/fuzz.h"
#include "tests/support/zrender/teleport_support.h"

#include <cmath>
#include <string>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{
        text(zsupport::teleport_entities()),
        text(zsupport::teleport_entities("\"spawnflags\" \"+4294967295\"\n", "1e39 -0 nan",
                                         "\"angle\" \"inf\"\n")),
        text(zsupport::teleport_entities("\"model\" \"*18446744073709551616\"\n")),
        text("{ \"classname\" \"trigger_teleport\" \"target\" \"a\" }{ \"targetname\" \"a\" }"),
    };
});

zsupport::TeleportFixture& fixture() {
    static zsupport::TeleportFixture f = [] {
        zsupport::TeleportFixture t;
        t.surface({0, -32, 0}, {0, 32, 64}, {1, 0, 0});
        t.surface({-32, -32, 8}, {32, 32, 8}, {0, 0, 1});
        t.surface({66, -32, 0}, {66, 32, 64}, {0, 1, 0}, 0, zrender::kSurfaceLiquid, true);
        t.surface({0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 1);
        t.surface({0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 2, zrender::kSurfaceNormal);
        return t;
    }();
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::TeleportFixture& f = fixture();
    f.map.entities.assign(reinterpret_cast<const char*>(data), size);
    auto windows = zrender::teleport_windows_collect(f.map, f.world);
    for (const auto& d : windows) {
        ZORVA_FUZZ_CHECK(d.kind == 0 && d.mirror == 0);
        ZORVA_FUZZ_CHECK(std::fabs(d.normal[2]) <= 0.1f);
    }
    // Every window is one of the three teleporter surfaces, per teleporter.
    ZORVA_FUZZ_CHECK(windows.size() <= 3 * (size / 8 + 1));
    return 0;
}
