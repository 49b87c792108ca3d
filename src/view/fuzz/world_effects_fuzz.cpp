// Text and maps from outside through the frame's world effects: any bytes as a sky wind file, as the world
// entity's text, and as a map whose faces, edges and surface edges (patched with the most negative and
// out-of-range references) go through the surface-emitter build. None may crash, hang or read outside.
#include "src/view/frame_particles.h"
#include "src/view/frame_sky.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({240, -48, 120}, {256, 48, 176}, zsupport::kMapSolid, "emberwall");
    b.world_key("_texpart_emberwall", "embers");
    std::string wind = "skywind 1 370 10 100";
    return zsupport::FuzzInputs{b.build(), std::vector<uint8_t>(wind.begin(), wind.end())};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::view;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SkyWind w = sky_wind_parse(text);
    if (!std::isfinite(w.yaw) || !std::isfinite(w.pitch) || !std::isfinite(w.strength) ||
        !std::isfinite(w.period))
        std::abort();
    (void)texpart_bindings(text);
    const EffectFinder find = [](std::string_view name) -> std::optional<zpart::EffectId> {
        if (name.size() % 3 == 0) return name.size();
        return std::nullopt;
    };
    auto map = zformats::bsp_read(std::span<const uint8_t>(data, size));
    if (!map) return 0;
    (void)surface_emitters_build(*map, find);
    zsupport::FuzzBytes choices{data, size};
    for (auto& e : map->surf_edges) {
        const uint8_t c = choices.byte();
        if (c == 1) e = INT_MIN;
        if (c == 2) e = INT_MAX;
        if (c == 3 && e != INT_MIN) e = -e;
    }
    for (auto& f : map->faces)
        if (choices.byte() == 7) f.first_edge = UINT32_MAX - f.first_edge;
    (void)surface_emitters_build(*map, find);
    return 0;
}
