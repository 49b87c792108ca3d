/*
 * Turns reported hits and the flight of nails into marks that last, then ages, moves and draws
 * them once per frame. impact_marks_frame drives the rest and ImpactStore carries the state from
 * one frame to the next. Events are handled first, then nails in flight, then upkeep, so new marks
 * count towards the limit at once. Posing and movement follow, because drawing reads the positions
 * they write. Flying nails that have made a mark are taken out of the instance list at the very
 * end.
 */
#include "src/view/frame_marks.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"
#include "src/view/view_settings.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using namespace geometry;

// Nail kinds: in wood, in a creature; the rest lie loose.
constexpr uint32_t kNailWood = 0, kNailModel = 1;

zpart::Vec3 a3(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 v3(const zpart::Vec3& v) {
    return {v[0], v[1], v[2]};
}

// Any kind other than 0 and 1 counts as a scorch, so the caller has to filter out kinds above 2
// first.
bool kind_on(const impacts::ImpactFlags& on, uint8_t kind) {
    return kind == 0 ? on.bullets != 0 : kind == 1 ? on.nails != 0 : on.scorches != 0;
}

bool any_on(const impacts::ImpactFlags& on) {
    return on.bullets || on.nails || on.scorches;
}

// The origin of an unrotated brush entity of the frame.
std::optional<Vec3> brush_origin(std::span<const impacts::BrushEntityBox> brushes, uint32_t entity) {
    for (const auto& b : brushes)
        if (b.entity == entity) {
            // Marks follow an entity by adding its origin only, which would leave them off the
            // surface of a turned one.
            if (b.rotated) return std::nullopt;
            return b.origin;
        }
    // An entity that is not in this frame gives the same answer as a rotated one, and its marks
    // are skipped.
    return std::nullopt;
}

bool nail_model(std::string_view name) {
    // Exact names: a differently spelt model is some other projectile.
    return name == "progs/spike.mdl" || name == "progs/s_spike.mdl";
}

// The length test comes first because it keeps the subtraction in substr from wrapping below zero.
// Case is ignored, so ".MDL" passes too.
bool poseable_name(std::string_view name) {
    return name.size() >= 4 && name.front() != '*' &&
           zcore::ascii_lower(name.substr(name.size() - 4)) == ".mdl";
}

float finite_or_zero(double d) {
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

} // namespace

void impact_marks_upkeep(ImpactStore& store, const impacts::ImpactFlags& on, double now, double lifetime,
                         std::size_t limit, const std::function<bool(const impacts::NailImpact&)>& anchored) {
    // The negated comparison also drops a mark whose age is NaN.
    std::erase_if(store.world_marks, [&](const impacts::ImpactMark& m) {
        return !kind_on(on, m.kind) || !(now - m.time < lifetime);
    });
    // The switches are not looked at here; impact_marks_frame empties this queue itself when nails
    // are off. Without an `anchored` callback, nails in creatures go by age alone.
    std::erase_if(store.loose_marks, [&](const impacts::NailImpact& m) {
        if (!(now - m.time < lifetime)) return true;
        return m.kind == kNailModel && anchored && !anchored(m);
    });
    // The front of each queue is taken as its oldest, so marks have to be appended in time order.
    // When both fronts have the same time, the loose one goes first.
    while (store.world_marks.size() + store.loose_marks.size() > limit) {
        const bool world_first =
            !store.world_marks.empty() &&
            (store.loose_marks.empty() || store.world_marks.front().time < store.loose_marks.front().time);
        if (world_first)
            store.world_marks.pop_front();
        else
            store.loose_marks.pop_front();
    }
}

bool loose_mark_update(impacts::NailImpact& m, impacts::EffectWorld& world, const PoseMeshes& poses, float dt,
                       float gravity) {
    // A nail in wood never moves here. Its position is relative to its brush entity, whose origin
    // is added on drawing, so it only needs that entity to exist.
    if (m.kind == kNailWood)
        return m.entity == 0 || world.fx_brush_model_origin(int32_t(m.entity)).has_value();
    if (m.kind == kNailModel) {
        auto it = poses.find(m.entity);
        // Without a pose this frame the nail is kept but stays undrawn, so it can reappear when
        // the creature does.
        if (it == poses.end()) return true;
        const PoseMesh& mesh = it->second;
        // The corner numbers belong to the mesh that was hit and mean nothing in another model.
        if (mesh.model != m.model) return false;
        for (uint64_t c : m.corners)
            if (c >= mesh.vertices.size()) return false;
        const Vec3 a = mesh.vertices[m.corners[0]], b = mesh.vertices[m.corners[1]],
                   c = mesh.vertices[m.corners[2]];
        // The weights place the nail on its triangle, so it follows the animation: weights 1, 0, 0
        // put it exactly on the first corner.
        m.position = add(add(mul(a, m.weights[0]), mul(b, m.weights[1])), mul(c, m.weights[2]));
        // `facing` chooses the side of the triangle from which the nail went in, whatever the
        // winding gives.
        m.direction = mul(normalize_or_zero(cross(sub(b, a), sub(c, a))), -m.facing);
        return true;
    }
    // A resting nail is tested again on each call, as the floor under it may move away or vanish.
    if (m.stuck) {
        if (m.on_mover) {
            if (auto o = world.fx_brush_model_origin(int32_t(m.mover)))
                m.position = add(v3(*o), m.offset);
            else
                m.stuck = 0;
        }
        // Looks one unit down for a floor no steeper than about 45 degrees. A nail on a mover must
        // still find that same mover below it.
        const zpart::FxTrace down = world.fx_trace_line(a3(m.position), a3(sub(m.position, {0, 0, 1})));
        if (m.stuck && down.fraction < 1 && down.normal[2] > 0.7f &&
            (!m.on_mover || down.entity == int32_t(m.mover)))
            return true;
        // Support is lost, so the nail starts to fall within this same call.
        m.stuck = 0;
        m.on_mover = 0;
    }
    if (!(dt > 0)) return true;
    // Splits the time into steps of at most 8 ms, so that fast nails bounce where they should: 0.1
    // s makes 13 steps.
    const int n = std::max(static_cast<int>(std::ceil(dt / 0.008f)), 1);
    const float step = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        m.velocity.z -= gravity * step;
        const zpart::FxTrace t =
            world.fx_trace_line(a3(m.position), a3(add(m.position, mul(m.velocity, step))));
        m.position = v3(t.end);
        if (t.fraction < 1) {
            const Vec3 normal = v3(t.normal);
            // Lifts the nail off the surface so that the next trace does not start in it. The gap
            // is small enough for the one-unit support trace to reach the floor again.
            m.position = add(m.position, mul(normal, 0.4f));
            const float v = dot(m.velocity, normal);
            // Only a nail moving into the surface bounces. It keeps 65% of its speed along the
            // surface and 30% away from it: (100, 0, -100) on a flat floor becomes (65, 0, 30).
            if (v < 0) m.velocity = sub(mul(sub(m.velocity, mul(normal, v)), 0.65f), mul(normal, v * 0.3f));
            if (normal.z > 0.7f && length(m.velocity) < 25) {
                // Coming to rest: on the world, or riding the brush entity it landed on.
                if (t.entity != 0) {
                    // An entity without a brush origin cannot be ridden, so the nail stays loose
                    // and falls on from zero speed in the next call.
                    const auto o = world.fx_brush_model_origin(t.entity);
                    m.on_mover = o ? 1 : 0;
                    m.mover = static_cast<uint32_t>(t.entity);
                    if (o) m.offset = sub(m.position, v3(*o));
                    m.stuck = o ? 1 : 0;
                } else {
                    m.stuck = 1;
                    m.on_mover = 0;
                }
                m.velocity = {};
                // Lays the nail flat along its heading; one that stood upright has no heading and
                // gets the x axis.
                const Vec3 flat{m.direction.x, m.direction.y, 0};
                m.direction = dot(flat, flat) > 0.001f ? normalize_or_zero(flat) : Vec3{1, 0, 0};
                return true;
            }
        } else {
            Vec3& d = m.direction;
            // Tumbles the nail in the air. All three terms read the old direction before it is
            // overwritten, and normalising undoes the growth that each small turn adds.
            d = normalize_or_zero({d.x + 9 * step * d.z, d.y + 2.7f * step, d.z - 9 * step * d.x});
        }
    }
    return true;
}

std::vector<uint8_t> impact_atlas_pixels() {
    // Starting from all 255 leaves the third cell solid white and the second one white in colour,
    // so only the blot's alpha has to be written.
    std::vector<uint8_t> px(96 * 32 * 4, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // `r` is 0 in the middle of the cell, 1 at the middle of an edge and about 1.41 in the
            // corners.
            const float nx = (x - 15.5f) / 15.5f, ny = (y - 15.5f) / 15.5f, r = std::sqrt(nx * nx + ny * ny);
            // A fixed formula from 0 to about 0.19 roughens the rims and gives the same picture
            // each time.
            const float noise = static_cast<float>((139 * y + x * (73 + 17 * y)) % 31) / 155;
            uint8_t* hole = &px[static_cast<std::size_t>((y * 96 + x) * 4)];
            // A dark core with a rim that is brighter on one side, which makes the hole look
            // sunken.
            const uint8_t g = r < 0.5f ? 18 : (-nx > ny ? 155 : 75);
            hole[0] = hole[1] = hole[2] = g;
            // The hole is opaque up to r = noise + 0.7 and gone at noise + 0.85. The blot below
            // fades over a wider band, from noise + 0.65 to noise + 1.
            hole[3] = static_cast<uint8_t>(
                std::clamp(std::min(std::max(noise + 0.85f - r, 0.0f), 0.15f) / 0.15f * 255, 0.0f, 255.0f));
            uint8_t* blot = &px[static_cast<std::size_t>((y * 96 + x + 32) * 4)];
            blot[3] = static_cast<uint8_t>(
                std::clamp(std::min(std::max(noise + 1.0f - r, 0.0f), 0.35f) / 0.35f * 255, 0.0f, 255.0f));
        }
    return px;
}

// With a lifetime of 30, an age of 27.5 gives 127. NaN passes through the clamp, so it is caught
// before the cast and gives 0.
uint8_t impact_mark_alpha(double lifetime, double age) {
    const double a = std::clamp((lifetime - age) / 5, 0.0, 1.0) * 255;
    return std::isfinite(a) ? static_cast<uint8_t>(a) : 0;
}

void impact_marks_draw(const ImpactStore& store, double now, double lifetime,
                       std::span<const impacts::BrushEntityBox> brushes, const PoseMeshes& poses,
                       zframe::LineBatch& lines) {
    auto first = static_cast<uint32_t>(lines.indices.size());
    for (const impacts::ImpactMark& m : store.world_marks) {
        if (m.polygon.size() < 3) continue;
        Vec3 o{};
        if (m.entity != 0) {
            // Marks ride their door or lift; a rotated one carries none.
            auto at = brush_origin(brushes, m.entity);
            if (!at) continue;
            o = *at;
        }
        const uint8_t alpha = impact_mark_alpha(lifetime, now - m.time);
        // Selects the atlas cell: bullets use the hole, the other kinds the soft blot, which the
        // vertex colour turns nearly black.
        const float c = m.kind == 0 ? 0 : 1;
        const uint32_t colour = m.kind == 0 ? pack_colour(90, 82, 70, alpha) : pack_colour(12, 10, 8, alpha);
        const auto base = static_cast<uint32_t>(lines.vertices.size());
        // Lifts the polygon slightly off its surface, as it would otherwise flicker against the
        // wall in the same plane.
        for (const impacts::DecalVertex& v : m.polygon)
            vertex(lines, add(add(v.position, o), mul(m.normal, 0.12f)), (v.u + c) / 3, v.v, colour);
        // A fan from the first vertex, which relies on a convex polygon: 5 vertices give 3
        // triangles.
        for (uint32_t k = 1; k + 1 < m.polygon.size(); ++k)
            lines.indices.insert(lines.indices.end(), {base, base + k, base + k + 1});
    }
    line_batch_push_range(lines, store.atlas, first, 0, 0);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const impacts::NailImpact& m : store.loose_marks) {
        Vec3 o{};
        if (m.kind == kNailModel) {
            // loose_mark_update has already put this nail in world space, so no origin is added.
            if (!poses.contains(m.entity)) continue;
        } else if (m.kind == kNailWood && m.entity != 0) {
            auto at = brush_origin(brushes, m.entity);
            if (!at) continue;
            o = *at;
        }
        const Vec3 p = add(m.position, o), d = m.direction;
        // The helper axis changes for a nearly vertical nail, where the cross product with z would
        // come close to zero.
        const Vec3 up = std::abs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        const Vec3 a1 = normalize_or_zero(cross(d, up)), a2 = cross(d, a1);
        // The shaft runs from 6 units behind the mark's position to 1 behind it, and the last unit
        // tapers to the point.
        const Vec3 back = sub(p, mul(d, 6)), front = sub(p, d);
        const Vec3 offsets[4] = {add(mul(a1, 0.3f), mul(a2, 0.3f)), add(mul(a1, -0.3f), mul(a2, 0.3f)),
                                 add(mul(a1, -0.3f), mul(a2, -0.3f)), add(mul(a1, 0.3f), mul(a2, -0.3f))};
        const uint8_t alpha = impact_mark_alpha(lifetime, now - m.time);
        // A fixed grey for each side stands in for lighting.
        static constexpr uint8_t kShade[4] = {150, 95, 65, 115};
        for (int k = 0; k < 4; ++k) {
            const int i = k, j = (k + 1) % 4;
            const uint32_t colour = pack_colour(kShade[k], kShade[k], kShade[k], alpha);
            const auto base = static_cast<uint32_t>(lines.vertices.size());
            // Each side has five vertices: four for the shaft and one for the tip. u = 2.5/3 is
            // the middle of the white cell, so only the vertex colour shows.
            for (const Vec3& q : {add(back, offsets[i]), add(back, offsets[j]), add(front, offsets[j]),
                                  add(front, offsets[i]), p})
                vertex(lines, q, 0.8333333f, 0.5f, colour);
            lines.indices.insert(lines.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3,
                                                       base + 3, base + 2, base + 4});
        }
    }
    line_batch_push_range(lines, store.atlas, first, 0, 0);
}

namespace {

// The frame's instances as the nail tests read them.
struct FramePoses {
    std::vector<zframe::RenderEntity> entities;
    std::vector<impacts::PosedEntity> posed;
    impacts::PosedVertexCache cache;
    explicit FramePoses(const std::vector<EntityInstance>& instances) {
        // `posed` keeps pointers into `entities`, so that vector is filled completely before the
        // first pointer is taken. It must not grow later, and a copy of this struct would point
        // into the original.
        entities.reserve(instances.size());
        for (const EntityInstance& e : instances) entities.push_back(to_render_entity(e));
        for (std::size_t i = 0; i < instances.size(); ++i)
            if (!instances[i].is_view_model) posed.push_back({&entities[i], instances[i].entity, false});
    }
};

void pose_models_update(ImpactStore& store, const MarksFrameIo& io,
                        const std::vector<EntityInstance>& instances) {
    const zclient::ClientState& cl = io.client;
    for (const EntityInstance& e : instances) {
        if (e.entity == 0 || e.is_view_model || store.pose_models.contains(e.model)) continue;
        std::optional<impacts::PoseModel> pose;
        // An entity number beyond the client's table, or a model index beyond the precache, leaves
        // the pose empty, and that empty result is stored as well.
        if (e.entity < cl.entities.size()) {
            const uint64_t index = cl.entities[e.entity].model;
            const std::string_view name = index < cl.model_precache.size()
                                              ? std::string_view(cl.model_precache[index])
                                              : std::string_view();
            auto alias = io.aliases.find(e.model);
            if (poseable_name(name) && alias != io.aliases.end() && alias->second.model)
                pose = impacts::model_death_frames(alias->second.model, 0);
        }
        store.pose_models.emplace(e.model, std::move(pose));
    }
}

// Compares the nails in flight now with those of the previous call. One still flying is tested
// along the path it has covered, and one that has vanished along the path it was about to take.
void nails_track(ImpactStore& store, const MarksFrameIo& io, impacts::NailContext& nctx, double now,
                 const std::vector<zclient::Impact>& events) {
    const zclient::ClientState& cl = io.client;
    // Reuses the spare map so that its storage survives from frame to frame.
    auto current = std::move(store.nails_spare);
    current.clear();
    const double interval = cl.mtime[0] - cl.mtime[1];
    for (std::size_t i = 0; i < cl.entities.size(); ++i) {
        const zclient::ClientEntity& e = cl.entities[i];
        if (e.model == 0 || e.msg_time != cl.mtime[0] || (e.flags & 0x80) != 0) continue;
        if (e.model >= cl.model_precache.size() || !nail_model(cl.model_precache[e.model])) continue;
        Vec3 velocity{};
        // With too short an interval the velocity stays zero, and the speed test below then
        // rejects the nail.
        if (interval > 0.001)
            velocity = mul(sub(e.msg_origins[0], e.msg_origins[1]), finite_or_zero(1 / interval));
        // 62500 is 250 squared: slower nails are not followed.
        if (!(dot(velocity, velocity) > 62500)) continue;
        current[static_cast<uint32_t>(i)] = {e.origin, velocity};
    }
    for (const auto& [n, now_seen] : current) {
        if (store.nails_spent.contains(n)) continue;
        auto before = store.nails_seen.find(n);
        if (before == store.nails_seen.end()) continue;
        const Vec3 moved = sub(now_seen.position, before->second.position);
        // Skips the trace for a nail that has moved 0.1 units or less. One that hits is marked as
        // spent, so it leaves a single mark however long its entity lives on.
        if (dot(moved, moved) > 0.01f &&
            impacts::nail_impacts_update(store.loose_marks, nctx, before->second.position, now_seen.position,
                                         now, false))
            store.nails_spent.insert(n);
    }
    for (const auto& seen : store.nails_seen) {
        const uint32_t n = seen.first;
        const NailSighting& last = seen.second;
        if (store.nails_spent.contains(n) || current.contains(n)) continue;
        // A nail that vanished by an impact the server reported left its mark there already.
        const bool reported = std::any_of(events.begin(), events.end(), [&](const zclient::Impact& ev) {
            const Vec3 d = sub(ev.origin, last.position);
            return ev.kind == 1 && dot(d, d) <= 180.0f * 180.0f;
        });
        if (reported) continue;
        const Vec3 u = normalize_or_zero(last.velocity);
        // Starts 8 units back, in case the last position already touches the surface, and reaches
        // 0.1 s ahead: 100 units at a speed of 1000.
        impacts::nail_impacts_update(store.loose_marks, nctx, sub(last.position, mul(u, 8)),
                                     add(last.position, mul(last.velocity, 0.1f)), now, false);
    }
    // Entity numbers are reused, so a number is forgotten once its nail is gone, and a later nail
    // under it can leave a mark again.
    std::erase_if(store.nails_spent, [&](uint32_t n) { return !current.contains(n); });
    // The old sightings must move to the spare map before the new ones take their place.
    store.nails_spare = std::move(store.nails_seen);
    store.nails_spare.clear();
    store.nails_seen = std::move(current);
}

// Poses only creatures that carry a nail, each one once, as working out all vertices for every
// entity would be wasted.
PoseMeshes poses_of_frame(const ImpactStore& store, const MarksFrameIo& io,
                          const std::vector<EntityInstance>& instances, double now) {
    PoseMeshes out;
    for (const impacts::NailImpact& m : store.loose_marks) {
        if (m.kind != kNailModel || out.contains(m.entity)) continue;
        const EntityInstance* inst = nullptr;
        for (const EntityInstance& e : instances)
            if (e.entity == m.entity && !e.is_view_model) inst = &e;
        if (!inst) continue;
        auto pm = store.pose_models.find(inst->model);
        if (pm == store.pose_models.end() || !pm->second || !pm->second->has_death_frames) continue;
        out[m.entity] = {inst->model, impacts::entity_pose_vertices(*pm->second->model,
                                                                    to_render_entity(*inst), io.packed, now)};
    }
    return out;
}

} // namespace

void impact_marks_frame(ImpactStore& store, const std::vector<zclient::Impact>& events, MarksFrameIo& io,
                        std::vector<EntityInstance>& instances, zframe::LineBatch& lines) {
    const impacts::ImpactFlags on = impacts::impact_flags_read(io.cvars);
    const double now = io.client.time;
    if (!any_on(on)) {
        // Everything goes but the atlas, which a later switch-on reuses.
        const bool ready = store.atlas_ready;
        const zframe::TextureId atlas = store.atlas;
        store = ImpactStore{};
        store.atlas_ready = ready;
        store.atlas = atlas;
        // Keeps the clock running while everything is off, so that switching on does not begin
        // with a long step.
        store.last_time = now;
        return;
    }
    double elapsed = now - store.last_time;
    store.last_time = now;
    if (!io.world) return;
    impacts::EffectWorld& world = *io.world;
    if (on.nails) pose_models_update(store, io, instances);
    // Must outlive `nctx`, which is built on its pose list and cache.
    FramePoses frame(instances);
    impacts::NailContext nctx{world, frame.posed, io.aliases, io.packed, frame.cache, now};
    for (const zclient::Impact& e : events) {
        if (e.kind > 2 || !kind_on(on, e.kind)) continue;
        // The event gives only the point of impact, so the direction of the shot comes from an
        // estimated source.
        const Vec3 s = impacts::hit_source_estimate(io.sources, io.view_origin, e.origin);
        const Vec3 d = normalize_or_zero(sub(e.origin, s));
        if (e.kind == 2) {
            static constexpr Vec3 kAxes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                              {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
            // A blast has no direction, so it looks 96 units along each axis and can mark both a
            // floor and a nearby wall.
            for (const Vec3& ax : kAxes)
                impacts::impact_mark_trace(store.world_marks, world, e.origin, add(e.origin, mul(ax, 96)), 2,
                                           now);
        } else if (e.kind == 0) {
            // Starts before the reported point and ends beyond it, so the trace crosses the
            // surface even if the point is slightly off.
            impacts::impact_mark_trace(store.world_marks, world, sub(e.origin, mul(d, 8)),
                                       add(e.origin, mul(d, 16)), 0, now);
        } else {
            impacts::nail_impacts_update(store.loose_marks, nctx, sub(e.origin, mul(d, 24)),
                                         add(e.origin, mul(d, 16)), now, true);
        }
    }
    if (on.nails) {
        nails_track(store, io, nctx, now, events);
    } else {
        store.loose_marks.clear();
        // Old sightings would otherwise count as vanished nails when the switch comes back on.
        store.nails_seen.clear();
        store.nails_spent.clear();
    }
    const impacts::ImpactSettings settings = impacts::impact_settings_read(io.cvars);
    const zclient::ClientState& cl = io.client;
    impact_marks_upkeep(store, on, now, settings.lifetime, settings.limit, [&](const impacts::NailImpact& m) {
        // The creature must be part of the latest server message and still have the model that was
        // hit, since its entity number may have passed to something else.
        if (m.entity >= cl.entities.size()) return false;
        const zclient::ClientEntity& e = cl.entities[m.entity];
        if (e.msg_time != cl.mtime[0] || e.model >= io.models.size()) return false;
        const ModelLoadResult& r = io.models[e.model];
        return r.state != kModelFailed && r.handle == m.model;
    });
    // Comes after upkeep, so no creature is posed for a nail that has just been dropped.
    const PoseMeshes poses = poses_of_frame(store, io, instances, now);
    const float gravity = std::max(cvar_number(io.cvars, "sv_gravity", 800), 1.0f);
    // Time that jumps back gives a step of 0, and a stall of 2 s moves the nails by only 0.1 s.
    const float step = static_cast<float>(std::clamp(std::isfinite(elapsed) ? elapsed : 0.0, 0.0, 0.1));
    std::erase_if(store.loose_marks,
                  [&](impacts::NailImpact& m) { return !loose_mark_update(m, world, poses, step, gravity); });
    if (!store.world_marks.empty() || !store.loose_marks.empty()) {
        if (!store.atlas_ready && io.port) {
            // On a failed upload no marks show this frame; the next tries again.
            if (auto made = io.port->create_texture(96, 32, impact_atlas_pixels(), 3)) {
                store.atlas = *made;
                store.atlas_ready = true;
            }
        }
        if (store.atlas_ready)
            impact_marks_draw(store, now, settings.lifetime, world.entities(), poses, lines);
    }
    // Comes last, since the nail tests and poses above still read the full instance list.
    if (!store.nails_spent.empty())
        std::erase_if(instances,
                      [&](const EntityInstance& e) { return store.nails_spent.contains(e.entity); });
}

} // namespace zorva::view
