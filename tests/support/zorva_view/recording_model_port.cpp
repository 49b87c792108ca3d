/*
 * Takes model registrations as a renderer would, but only writes down what came in. The four
 * methods share one list of calls, and its length after each push is the id returned. Alias and
 * mesh records are also copied whole, for tests that look at the converted model itself.
 */
#include "tests/support/zorva_view/recording_model_port.h"

namespace zsupport {

namespace {

bool corners_ok(const zformats::AliasModel& m) {
    return zorva::view::alias_model_consistent(m);
}
bool corners_ok(const zformats::Md3Model& m) {
    return zorva::view::md3_model_consistent(m);
}

} // namespace

zcore::Result<zframe::ModelId> RecordingModelPort::register_alias(const zformats::AliasModel& model) {
    // Checked before anything is recorded, so a refused registration leaves no entry and uses up
    // no id.
    if (fail_) return zcore::Error{"registration refused"};
    calls.push_back({Kind::alias,
                     {},
                     corners_ok(model),
                     model.flags,
                     static_cast<uint32_t>(model.frames.size()),
                     model.num_verts,
                     static_cast<uint32_t>(model.triangles.size())});
    alias_models.push_back(model);
    // Ids run across all kinds: an alias followed by a mesh gives 1 and 2, though the mesh is
    // entry 0 of mesh_models.
    return static_cast<zframe::ModelId>(calls.size());
}

zcore::Result<zframe::ModelId> RecordingModelPort::register_sprite(const zformats::SpriteModel&) {
    if (fail_) return zcore::Error{"registration refused"};
    calls.push_back({Kind::sprite, {}, true, 0, 0, 0, 0});
    return static_cast<zframe::ModelId>(calls.size());
}

zcore::Result<zframe::ModelId> RecordingModelPort::register_mesh(const zformats::Md3Model& model,
                                                                 std::span<const zframe::MeshSkinSet> skins) {
    if (fail_) return zcore::Error{"registration refused"};
    Registration r{Kind::mesh,
                   {skins.begin(), skins.end()},
                   corners_ok(model),
                   model.flags,
                   static_cast<uint32_t>(model.frames.size()),
                   0,
                   0};
    // A mesh without surfaces keeps both counts at 0, and surfaces after the first are not
    // counted.
    if (!model.surfaces.empty()) {
        r.vertex_count = model.surfaces[0].num_verts;
        r.triangle_count = static_cast<uint32_t>(model.surfaces[0].triangles.size());
    }
    calls.push_back(std::move(r));
    mesh_models.push_back(model);
    return static_cast<zframe::ModelId>(calls.size());
}

zcore::Result<zframe::ModelId>
RecordingModelPort::register_skeletal(const zformats::IzmModel& model,
                                      std::span<const zframe::MeshSkinSet> skins) {
    if (fail_) return zcore::Error{"registration refused"};
    const bool ok = zorva::view::izm_model_consistent(model);
    calls.push_back({Kind::skeletal,
                     {skins.begin(), skins.end()},
                     ok,
                     model.flags,
                     model.num_frames,
                     static_cast<uint32_t>(model.positions.size()),
                     static_cast<uint32_t>(model.triangles.size())});
    return static_cast<zframe::ModelId>(calls.size());
}

} // namespace zsupport
