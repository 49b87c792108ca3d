// Add-on effect values as a server or a demo could send them (owners, sides, bends, radii, kinds, times,
// NaN and infinity) into the owner tables, the view models, the cable ropes and rig, and the gel coat:
// owner tables stay within 256 entries, rope paths within 96 points, gel tiles inside the atlas.
#include "src/addons/cable.h"
#include "src/addons/effect_state.h"
#include "src/addons/gel_coat.h"
#include "src/addons/view_models.h"

#include "tests/support/fuzz.h"
#include "tests/support/zorva_addons/recording_addon_port.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <cstring>
#include <vector>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::vector<float> plain{3, 0.5f, 1, 120, 40, 0, 10, 20, 30, 400, 1, 0, 1, 16, 0.02f, 5, 0, 0, 0, 1};
    std::vector<float> wild{-3.7f, 255.9f, 256, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0, 95, 97, 1e-30f};
    auto bytes = [](const std::vector<float>& v) {
        std::vector<uint8_t> b(v.size() * 4);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    return zsupport::FuzzInputs{bytes(plain), bytes(wild)};
});

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    float f() {
        float v = 0;
        if (size >= 4) {
            std::memcpy(&v, data + (at % (size / 4)) * 4, 4);
            ++at;
        }
        return v;
    }
    zcore::Vec3 v() { return {f(), f(), f()}; }
    uint32_t u(uint32_t limit) {
        return static_cast<uint32_t>(zcore::float_to_int(f()) & 0x7fffffff) % limit;
    }
};

struct Shared {
    zcore::SearchPath fs{std::filesystem::path(".")};
    zsupport::RecordingAddonPort port;
    zorva::addons::ModelCache cache;
    zorva::addons::AddonModelServices services{cache, fs, port, {}};
    zorva::addons::GelCoatMap map; // made once: a fresh atlas each input would be most of the time
    zorva::view::testing::FakeRenderer renderer;

    // Every input starts from the same coat and with no texture: the renderer keeps each one it made
    // (the coat's atlas alone is 16 MB), which over a fuzzing run grew past any memory limit. The add-on
    // models built by name stay with their textures, as their names always build the same models.
    void input_begin() {
        map.placed.clear();
        map.cache.clear();
        map.width = 2048;
        map.quality = 1;
        map.pixels.assign(map.width * map.width * 4, 0);
        renderer.textures.clear();
        renderer.textures.shrink_to_fit();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::addons;
    static Shared shared;
    shared.input_begin();
    Reader in{data, size};
    const size_t rounds = 1 + size / 64;

    std::vector<std::vector<std::pair<uint64_t, float>>> marked;
    std::vector<uint8_t> flights;
    for (size_t i = 0; i < rounds * 4; ++i) (void)fx_entity_slots_ensure(marked, flights, in.f());
    ZORVA_FUZZ_CHECK(marked.size() <= 256 && flights.size() == marked.size());

    const AddonView view{in.v(), in.v()};
    const PortalShotRecord shots[] = {{static_cast<uint64_t>(in.u(3)), in.u(1000), in.f()}};
    const double times[] = {in.f(), in.f()};
    const WasherSprayRecord sprays[] = {{static_cast<uint8_t>(in.u(2)), in.f()}};
    const uint8_t flying[] = {static_cast<uint8_t>(in.u(2))};
    const AddonViewStates states{shots, flying, times, times, times, sprays};
    const ModelInstance m = addon_view_model_get(in.u(9), view, in.f(), in.u(300), states, shared.services);
    ZORVA_FUZZ_CHECK(m.kind == 0 || m.kind == 2);
    ZORVA_FUZZ_CHECK(m.skin >= 0 && m.skin < 8);

    std::vector<zcore::Vec3> path;
    const uint32_t bends = in.u(200);
    for (uint32_t i = 0; i < bends; ++i) path.push_back(in.v());
    CableRope rope;
    double t = 1;
    for (int step = 0; step < 3; ++step) {
        cable_rope_simulate(rope, path, in.f(), t += std::fabs(in.f()) < 1 ? 0.02 : 0.3, in.f(), nullptr);
        ZORVA_FUZZ_CHECK(rope.anchors.size() <= kMaxRopePath);
        ZORVA_FUZZ_CHECK(rope.points.size() <= 2 * kMaxRopePath &&
                         rope.points.size() == rope.previous.size());
    }
    std::vector<CableViewRig> rigs;
    std::vector<CableEffect> cables{{path, in.v(), in.v(), in.v(), in.f(), static_cast<uint8_t>(in.u(2)),
                                     static_cast<uint8_t>(in.u(256))}};
    for (int step = 0; step < 2; ++step)
        (void)cable_fx_update(rigs, in.u(256), cables, in.f(), view, shared.services);
    ZORVA_FUZZ_CHECK(rigs.size() <= 256);
    std::vector<CableWorldRope> world;
    std::vector<CableOwner> owners(256, CableOwner{true, in.v(), in.f()});
    CableFrame frame{in.f(), in.f(), nullptr, owners, in.u(256), in.u(2) == 1, 9};
    std::vector<ModelInstance> instances;
    cable_world_step(world, rigs, cables, frame, shared.services, instances);
    ZORVA_FUZZ_CHECK(instances.size() <= 4096);
    zframe::LineBatch batch;
    cable_ropes_draw(world, rigs, frame, in.v(), 1, batch);

    std::vector<GelSplat> splats;
    const uint32_t count = in.u(64);
    for (uint32_t i = 0; i < count; ++i)
        splats.push_back({i, in.v(), in.v(), in.f(), static_cast<uint8_t>(in.u(256))});
    std::optional<zframe::TextureId> atlas;
    std::vector<GelCoatPolygon> polygons;
    (void)gel_coat_update(splats, polygons, shared.map, atlas, gel_light_styles({}, in.f()), nullptr,
                          shared.renderer);
    for (const auto& p : shared.map.placed)
        ZORVA_FUZZ_CHECK(p.x + p.size <= shared.map.width && p.y + p.size <= shared.map.width);
    // One input makes one coat, with one atlas: textures from earlier inputs would pile up without end.
    ZORVA_FUZZ_CHECK(shared.renderer.textures.size() <= 1);
    return 0;
}
