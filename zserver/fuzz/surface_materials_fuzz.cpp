// Map files of any shape through the surface material table: a map that reads gives one list per model,
// no face more than its model's range and no polygon longer than the surfedge list, however large the
// counts the map claims; the face looked up at a point lies under it.
#include "zserver/addons.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <cmath>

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
        // The hookshot's and the cable's lookup: a face found lies under the point and faces its way.
        for (size_t k = 0; k < table[m].size() && k < 16; ++k) {
            const zserver::SurfaceMaterial& face = table[m][k];
            if (face.polygon.empty()) continue;
            zcore::Vec3 at = face.polygon[0];
            const zserver::SurfaceMaterial* found = zserver::surface_face_at_point(table, m, at, face.normal);
            if (!found) continue;
            float off =
                found->normal.x * at.x + found->normal.y * at.y + found->normal.z * at.z - found->dist;
            ZORVA_FUZZ_CHECK(std::fabs(off) <= 1.0f && found->polygon.size() >= 3);
        }
    }
    return 0;
}
