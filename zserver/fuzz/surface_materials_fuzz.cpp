// Map files of any shape through the surface material table: a map that reads gives one list per model,
// no face more than its model's range and no polygon longer than the surfedge list, however large the
// counts the map claims.
#include "zserver/addons.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::MapBuilder textured = zsupport::box_room_map();
    textured.add_box({-64, -64, 0}, {64, 64, 64}, zsupport::kMapSolid, "+0comp1_1");
    textured.add_submodel({zsupport::map_box({100, -64, 0}, {116, 64, 128}, zsupport::kMapSolid, "wood1")});
    return zsupport::FuzzInputs{zsupport::box_room_map().build(), textured.build(),
                                zsupport::lift_map().build()};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto map = zformats::bsp_read(std::span<const uint8_t>(data, size));
    if (!map) return 0;
    zserver::SurfaceMaterialTable table = zserver::surface_materials_build(*map);
    ZORVA_FUZZ_CHECK(table.size() == map->models.size());
    for (size_t m = 0; m < table.size(); ++m) {
        ZORVA_FUZZ_CHECK(table[m].size() <= map->faces.size());
        for (const zserver::SurfaceMaterial& face : table[m]) {
            ZORVA_FUZZ_CHECK(face.polygon.size() <= map->surf_edges.size());
            ZORVA_FUZZ_CHECK(face.material_class <= zserver::kMaterialNone);
        }
    }
    return 0;
}
