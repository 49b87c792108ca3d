// Blood that lands stays: splash marks on the map and its brush entities, and wounds cut into the
// triangles of a posed model, which keep their place on the triangles as the model animates.
#include "src/blood/internal.h"

#include <algorithm>
#include <numbers>

namespace zorva::blood {

namespace {

struct Cut {
    uint8_t cell = 0;
    float angle = 0, aspect = 1;
};

// Takes three draws in a fixed order. Adding or moving a draw changes every later random result of
// the system.
Cut cut_draws(uint32_t& rng) {
    Cut c;
    // A draw of 0.5 gives cell 8. The min holds the index at 15, the last cell of the atlas.
    c.cell = static_cast<uint8_t>(std::min(static_cast<int>(16 * rng_draw(rng)), 15));
    c.angle = 2 * std::numbers::pi_v<float> * rng_draw(rng);
    c.aspect = 0.7f + 0.6f * rng_draw(rng);
    return c;
}

// Rotated entities are passed over because marks follow their carrier by its origin alone and
// would not turn with it.
const BloodBrushEntity* carrier(std::span<const BloodBrushEntity> list, int32_t entity) {
    for (const BloodBrushEntity& b : list)
        if (static_cast<int32_t>(b.entity) == entity && !b.rotated) return &b;
    return nullptr;
}

} // namespace

void blood_decal_spawn(BloodFrame& f, Vec3 start, Vec3 direction, float size, float reach) {
    const Vec3 end = start + direction * reach;
    const zpart::FxTrace t = f.world.fx_trace_line(to_fx(start), to_fx(end));
    // Fraction 1 means nothing was in reach, and 0 means the trace was stopped at its very start.
    // Neither gives a surface to mark.
    if (!(t.fraction < 1) || !(t.fraction > 0)) return;
    if ((f.world.fx_point_contents(t.end) & zpart::kContentsSky) != 0) return;
    // Marks on a brush entity are stored relative to its origin. blood_mesh_append adds the
    // current origin back, so the mark travels with the entity.
    Vec3 offset;
    if (t.entity != 0) {
        const BloodBrushEntity* b = carrier(f.in.brush_entities, t.entity);
        if (!b) return;
        offset = b->origin;
    }
    const Vec3 centre = from_fx(t.end) - offset, normal = from_fx(t.normal);
    const Cut cut = cut_draws(f.system.rng);
    std::vector<BloodMarkPolygon> polygons;
    std::vector<Vec3> corners;
    f.world.decal_project(
        t.entity, to_fx(centre), 1.5f * size, t.normal, false, [&](std::span<const zpart::Vec3> polygon) {
            corners.clear();
            for (const zpart::Vec3& p : polygon) {
                // One corner off the plane drops the whole polygon, as the return leaves this
                // callback and not blood_decal_spawn.
                const Vec3 q = from_fx(p);
                // Only the plane that was hit takes the splash.
                if (std::abs(dot(q - centre, normal)) > 0.5f) return;
                corners.push_back(q);
            }
            auto v = f.services.clip_polygon(corners, centre, normal, size, cut.angle, cut.aspect);
            // The model vertex indices and the facing are placeholders here, since only wounds use
            // them when drawn.
            if (v.size() >= 3) polygons.push_back({std::move(v), {0, 0, 0}, 1.0f});
        });
    if (polygons.empty()) return;
    Vec3 lo = polygons.front().vertices.front().position, hi = lo;
    for (const auto& p : polygons)
        for (const DecalVertex& v : p.vertices) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
        }
    // The middle of the bounding box is the centre of the culling sphere, and the farthest vertex
    // sets its radius.
    const Vec3 mid = (lo + hi) * 0.5f;
    float r = 0;
    for (const auto& p : polygons)
        for (const DecalVertex& v : p.vertices) r = std::max(r, length(v.position - mid));
    BloodMark m;
    m.polygons = std::move(polygons);
    m.time = f.now;
    m.kind = kSurfaceMark;
    m.brush_entity = static_cast<uint32_t>(t.entity);
    m.normal = normal;
    m.centre = mid;
    // The extra 0.25 covers the 0.12 by which the mesh lifts the mark off its surface.
    m.radius = r + 0.25f;
    m.cell = cut.cell;
    f.system.marks.push_back(std::move(m));
}

// Cuts the splash out of each triangle that faces the hit closely enough and keeps the triangle's
// vertex indices with the piece, so it can be placed again in any later pose.
void blood_wounds_add(BloodFrame& f, uint32_t model, uint32_t entity, std::span<const Vec3> posed, Vec3 hit,
                      Vec3 normal, float size) {
    // The draws come before the model check, so a call takes three numbers from the generator even
    // when it leaves no wound.
    const Cut cut = cut_draws(f.system.rng);
    const BloodModel* m = f.model_of(model);
    if (!m) return;
    std::vector<BloodMarkPolygon> polygons;
    for (const zformats::AliasTriangle& t : m->model->triangles) {
        std::array<Vec3, 3> c;
        bool inside = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const int32_t i = t.vertices[k];
            if (i < 0 || static_cast<std::size_t>(i) >= posed.size()) {
                inside = false;
                break;
            }
            c[k] = posed[static_cast<std::size_t>(i)];
        }
        if (!inside) continue;
        const Vec3 nt = normalise(cross(c[1] - c[0], c[2] - c[0]));
        const float u = dot(nt, normal);
        // u is the cosine between the triangle and the hit normal. Below 0.3, beyond about 72
        // degrees, the triangle is nearly edge-on and the splash would smear along it. Back faces
        // pass, thanks to the absolute value.
        if (std::abs(u) < 0.3f) continue;
        // At least one corner must lie within half the size of the hit plane. For size 7 that is
        // 3.5 units.
        const bool near = std::any_of(
            c.begin(), c.end(), [&](const Vec3& p) { return std::abs(dot(p - hit, normal)) <= 0.5f * size; });
        if (!near) continue;
        auto v = f.services.clip_polygon(c, hit, normal, size, cut.angle, cut.aspect);
        if (v.size() < 3) continue;
        // The sign records which side was hit. The mesh multiplies the triangle's newly computed
        // normal by it, so the wound is lifted to that same side.
        polygons.push_back({std::move(v),
                            {static_cast<uint64_t>(t.vertices[0]), static_cast<uint64_t>(t.vertices[1]),
                             static_cast<uint64_t>(t.vertices[2])},
                            u >= 0 ? 1.0f : -1.0f});
    }
    if (polygons.empty()) return;
    BloodMark w;
    w.polygons = std::move(polygons);
    w.time = f.now;
    w.kind = kWound;
    w.entity = entity;
    w.model = model;
    w.normal = normal;
    w.cell = cut.cell;
    f.system.marks.push_back(std::move(w));
}

// Removes expired and orphaned marks first, then the oldest ones over the limit, and last poses
// the bodies that still carry wounds. It must run before blood_mesh_append, which draws a wound
// only if its pose is already cached.
void blood_marks_upkeep(BloodFrame& f) {
    BloodSystem& s = f.system;
    const zclient::ClientState& cl = f.client;
    const std::span<const std::optional<uint32_t>> rows = f.in.models;
    std::erase_if(s.marks, [&](const BloodMark& m) {
        // Written as a negated comparison so that an age that is no number also removes the mark.
        if (!(f.now - m.time < f.q.lifetime)) return true;
        if (m.kind != kWound) return false;
        // A wound goes with its entity, or when the entity shows another model.
        if (m.entity >= cl.entities.size()) return true;
        const uint64_t row = cl.entities[m.entity].model;
        if (row >= cl.model_precache.size() || cl.model_precache[row].empty()) return true;
        // Rows translate the entity's precache index into a model handle. A missing handle ends
        // the wound just as a different one does.
        if (row >= rows.size() || !rows[row] || *rows[row] != m.model) return true;
        return !entity_present(cl, m.entity);
    });
    while (s.marks.size() > f.q.mark_limit) s.marks.pop_front();
    if (!f.q.wounds) return;
    for (const BloodMark& m : s.marks) {
        // Bodies posed by the hit search, or by an earlier wound of this loop, need no second
        // pose.
        if (m.kind != kWound || f.poses.contains(static_cast<int32_t>(m.entity))) continue;
        std::optional<std::size_t> found;
        // Searches from the back, so the last matching instance of the entity is the one posed.
        for (std::size_t i = f.in.instances.size(); i-- > 0;) {
            const BloodInstance& inst = f.in.instances[i];
            if (inst.entity == m.entity && inst.model == m.model && !inst.skip) {
                found = i;
                break;
            }
        }
        if (!found) continue;
        const BloodModel* model = f.model_of(m.model);
        if (!model) continue;
        const BloodInstance& inst = f.in.instances[*found];
        // Bodies out of view are left unposed, which saves the work, and the mesh then passes over
        // their wounds.
        if (f.in.frustum) {
            const float r = f.entity_radius(inst, *model);
            bool outside = false;
            for (const BloodPlane& p : *f.in.frustum)
                if (dot(p.normal, inst.origin) + p.distance < -r) outside = true;
            if (outside) continue;
        }
        // The result is not needed here. The call is made to fill f.poses.
        f.pose(*found, *model);
    }
}

} // namespace zorva::blood
