// A client-side program's view answers from any bytes: NaN and infinite cameras, fovs, up to 100,000
// instances with any model numbers and any number of lights. The frame keeps at most 4,096 of the
// program's instances and 256 of its lights, only known models at finite places, a finite camera and a fov
// within 10..170.
#include "src/view/frame_view_override.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{{1, 0, 0, 192, 127, 0, 0, 128, 255, 3, 5, 7, 9},
                                {1, 1, 255, 255, 255, 255, 0, 1, 2}};
});

float any_float(zsupport::FuzzBytes& in) {
    switch (in.byte() % 4) {
    case 0:
        return std::bit_cast<float>(in.word());
    case 1:
        return NAN;
    case 2:
        return -INFINITY;
    default:
        return static_cast<float>(static_cast<int8_t>(in.byte())) * 4;
    }
}

zorva::view::Vec3 any_vec(zsupport::FuzzBytes& in) {
    return {any_float(in), any_float(in), any_float(in)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::view;
    zsupport::FuzzBytes in{data, size};
    ViewOverrideAnswer a;
    a.scene_rendered = in.byte() % 4 != 0;
    a.origin = any_vec(in);
    a.angles = any_vec(in);
    a.fov = any_float(in);
    const uint8_t switches = in.byte();
    a.add_world_entities = switches & 1;
    a.add_view_models = switches & 2;
    a.draw_hud = switches & 4;
    const std::size_t count = in.byte() % 2 ? (in.word() % 100001) : in.byte();
    for (std::size_t i = 0; i < count; ++i) {
        EntityInstance e;
        e.model = in.done() ? static_cast<zframe::ModelId>(i % 9) : in.byte();
        if (!in.done()) e.origin = any_vec(in);
        a.entities.push_back(e);
    }
    a.lights.resize(in.word() % 2000);
    ViewBlock view;
    view.origin = {1, 2, 3};
    std::vector<EntityInstance> engine(in.byte() % 8), out;
    std::vector<zframe::DynamicLight> lights(3);
    const auto known = [](zframe::ModelId id) { return id % 3 == 1; };
    (void)view_override_apply(view, engine, a, known, out, lights);
    ZORVA_FUZZ_CHECK(out.size() <= engine.size() + kViewOverrideEntities);
    ZORVA_FUZZ_CHECK(lights.size() <= 3 + kViewOverrideLights);
    ZORVA_FUZZ_CHECK(std::isfinite(view.origin.x) && std::isfinite(view.angles.y));
    if (a.scene_rendered) ZORVA_FUZZ_CHECK(view.fov >= 10 && view.fov <= 170);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i >= engine.size()) ZORVA_FUZZ_CHECK(known(out[i].model) && std::isfinite(out[i].origin.x));
    return 0;
}
