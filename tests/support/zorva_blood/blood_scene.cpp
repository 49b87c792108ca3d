/*
 * Assembles the inputs of a blood frame and runs it without a renderer. A test builds a Scene from
 * a map, adds model rows and then entities that show them, and calls frame(), which brings times
 * and brush entities up to date before it hands everything to blood_damage_events. TableServices
 * answers that code's requests from tables the test fills, and passes the geometry work on to the
 * impact functions, converting their result types.
 */
#include "tests/support/zorva_blood/blood_scene.h"

#include "src/impacts/pose_models.h"

namespace zorva::blood::testing {

std::optional<std::vector<uint8_t>> TableServices::load_file(std::string_view name) {
    // The name is logged before the lookup, so loads also shows requests for absent files and
    // repeated ones.
    loads.emplace_back(name);
    auto it = files.find(std::string(name));
    if (it == files.end()) return std::nullopt;
    return it->second;
}

BloodModel TableServices::death_frames(std::shared_ptr<const zformats::AliasModel> model, bool is_head) {
    const impacts::PoseModel p = impacts::model_death_frames(std::move(model), is_head ? 1 : 0);
    return {p.model, p.death_groups, p.radius, p.gib_or_death, p.has_death_frames, p.caller_flag, p.gib_flag};
}

Vec3 TableServices::hit_source_estimate(const Vec3& fallback, const Vec3&) {
    return source.value_or(fallback);
}

std::vector<Vec3> TableServices::pose_vertices(const zformats::AliasModel& model, std::size_t index,
                                               double time) {
    // poses runs parallel to the scene's instances; an index past its end gives no vertices.
    if (index >= poses.size()) return {};
    return impacts::entity_pose_vertices(model, poses[index], packed, time);
}

std::vector<DecalVertex> TableServices::clip_polygon(std::span<const Vec3> corners, Vec3 centre, Vec3 normal,
                                                     float size, float angle, float aspect) {
    std::vector<DecalVertex> out;
    for (const impacts::DecalVertex& v :
         impacts::decal_clip_polygon(corners, centre, normal, size, angle, aspect))
        out.push_back({v.u, v.v, v.position, v.weights});
    return out;
}

SegmentHit TableServices::segment_triangle_hit(Vec3 start, Vec3 end, const std::array<Vec3, 3>& triangle) {
    const impacts::SegmentHit h = impacts::segment_triangle_hit(start, end, triangle);
    return {h.hit, h.fraction, h.normal};
}

zcore::Result<zframe::TextureId> TableServices::create_texture(uint32_t, uint32_t, std::span<const uint8_t>) {
    if (refuse_textures) return zcore::Error{"no renderer"};
    // Handles count up from 500 because the old count is used: the first texture gets 500, the
    // second 501. A refused one does not advance the count.
    return 500 + textures++;
}

// The translation moves the packed corners into place: x 32 becomes 16, y 0 to 32 becomes -16 to
// 16, and z stays 0 to 48. The two triangles share the diagonal from corner 0 to corner 2, and
// every pose gets the same corners, so the frames differ in name but not in shape.
zsupport::MdlSpec blood_body_spec(const std::vector<std::string>& frames, uint32_t flags) {
    zsupport::MdlSpec spec = zsupport::mdl_named_frames_spec(frames, flags, 4);
    spec.translate = {-16, -16, 0};
    spec.triangles = {{1, 0, 1, 2}, {1, 0, 2, 3}};
    for (auto& f : spec.frames)
        for (auto& p : f.poses) p.verts = {{32, 0, 0, 0}, {32, 32, 0, 0}, {32, 32, 48, 0}, {32, 0, 48, 0}};
    return spec;
}

// If the map does not parse, map, hulls and world stay empty and frame() passes a null world
// unless an override is set.
Scene::Scene(const zsupport::MapBuilder& builder) {
    auto parsed = zformats::bsp_read(builder.build());
    if (parsed) {
        map = std::move(*parsed);
        hulls = zworld::model_build_hulls(*map);
        world.emplace(*map, *hulls, boxes);
    }
    client.mtime = {1.0, 0.9};
    client.time = 1.0;
    // Row 0 is taken in the precache, the flags and the models list alike, so the first add_model
    // returns row 1 with handle 101.
    client.model_precache = {""};
    client.model_flags = {0};
    settings.enabled = true;
    settings.quality = 2;
}

// The precache, flags and models lists must grow together, as one row number indexes all three. A
// file that does not parse still gets its row, with flags 0.
uint64_t Scene::add_model(std::string name, std::optional<std::vector<uint8_t>> file) {
    if (file) services.files[name] = *file;
    client.model_precache.push_back(std::move(name));
    client.model_flags.push_back(0);
    const uint64_t row = client.model_precache.size() - 1;
    if (file)
        if (auto m = zformats::mdl_read(*file)) client.model_flags[row] = m->flags;
    models.push_back(static_cast<uint32_t>(100 + row));
    return row;
}

// Adds one instance and one pose per call, which keeps the two lists in step for pose_vertices.
// The row must come from add_model for the handle 100 + row to match.
uint32_t Scene::add_entity(uint64_t row, Vec3 origin, int32_t frame) {
    zclient::ClientEntity e;
    e.model = row;
    e.origin = origin;
    e.frame = frame;
    e.msg_time = client.mtime[0];
    client.entities.push_back(e);
    const auto n = static_cast<uint32_t>(client.entities.size() - 1);
    BloodInstance inst;
    inst.model = static_cast<uint32_t>(100 + row);
    inst.entity = n;
    inst.origin = origin;
    inst.frame = frame;
    instances.push_back(inst);
    zframe::RenderEntity r;
    r.model = inst.model;
    r.origin = {origin.x, origin.y, origin.z};
    // The render frame is unsigned, so a negative frame such as -1 is posed as 0, while the entity
    // and the instance keep -1.
    r.frame = r.previous_frame = static_cast<uint32_t>(std::max(frame, 0));
    services.poses.push_back(r);
    return n;
}

void Scene::frame(double time) {
    client.time = time;
    client.mtime = {time, time - 0.1};
    // A zero msg_time is left alone, so a test can zero it to keep an entity out of the latest
    // message.
    for (auto& e : client.entities)
        if (e.msg_time != 0) e.msg_time = time;
    // The brush entities as this frame shows them (doors and lifts move).
    if (map) {
        // The boxes come first because the world is rebuilt from them, and the brush list below is
        // derived from the same boxes.
        boxes = impacts::brush_entities_of(*hulls, client);
        world.emplace(*map, *hulls, boxes);
    }
    brushes.clear();
    for (const auto& b : boxes) brushes.push_back({b.entity, static_cast<uint8_t>(b.rotated != 0), b.origin});
    BloodFrameInput in;
    in.client = &client;
    // A test's own world wins over the map's.
    in.world = world_override ? world_override : world ? &*world : nullptr;
    in.models = models;
    in.brush_entities = brushes;
    in.instances = instances;
    in.impacts = impacts;
    in.view_origin = view_origin;
    in.pieces = pieces;
    in.burst_points = bursts;
    in.services = &services;
    blood_damage_events(system, settings, in, lines);
}

} // namespace zorva::blood::testing
