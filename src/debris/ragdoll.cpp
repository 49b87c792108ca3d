/*
 * Splits a model frame into clusters of vertices, ties their centres together with distance
 * constraints and simulates a corpse on them by Verlet integration. ragdoll_start finds or builds
 * the shared rig, has ragdoll_state_new place it at the entity, and adds the push of recent
 * explosions and shots. Velocity has no field: it is the gap between positions and previous, so
 * code that moves a link also decides its speed. ragdoll_step advances the links and marks the
 * pose dirty, and ragdoll_pose rebuilds the vertices only then. ragdoll_release removes a body and
 * settles whether its entity stays hidden.
 */
#include "src/debris/ragdoll.h"

#include "src/debris/collision.h"
#include "src/debris/math/rotation.h"
#include "src/debris/math/vec.h"
#include "src/debris/scan.h"

#include "zworld/trace.h"

#include <algorithm>
#include <cmath>

namespace zorva::debris {

namespace {

// Mat3 is row-major, the layout in which ragdoll_step also sums its matrix.
Vec3 mul(const Mat3& m, Vec3 p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

float dist2(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

// Nearest centre of a point; the lower index wins a tie.
std::size_t nearest(const std::vector<Vec3>& centres, Vec3 p) {
    // There must be at least one centre, as the first is read without a test.
    std::size_t best = 0;
    float bd = dist2(centres[0], p);
    for (std::size_t c = 1; c < centres.size(); ++c) {
        const float d = dist2(centres[c], p);
        if (d < bd) {
            bd = d;
            best = c;
        }
    }
    return best;
}

} // namespace

// Works in model space throughout; ragdoll_state_new applies the entity's angles and origin. Seeds
// are spread over the vertices, refined into clusters, and linked wherever the mesh joins them;
// then each vertex is bound to one or two links. A missing frame, a model without triangles or a
// frame of three vertices or fewer gives null.
std::shared_ptr<const RagdollRig> ragdoll_rig_build(const DebrisModelInfo& info, int32_t frame,
                                                    uint32_t setting) {
    const zformats::AliasModel& m = info.model;
    if (frame < 0 || static_cast<std::size_t>(frame) >= m.frames.size()) return nullptr;
    const auto& group = m.frames[static_cast<std::size_t>(frame)];
    if (group.frames.empty() || m.triangles.empty() || group.frames[0].verts.size() <= 3) return nullptr;
    const auto& verts = group.frames[0].verts;
    const std::size_t n = verts.size();
    auto rig = std::make_shared<RagdollRig>();
    const auto normals = zformats::mdl_vertex_normals();
    Vec3 mean;
    for (const auto& v : verts) {
        const Vec3 p{v.x * m.scale.x + m.translate.x, v.y * m.scale.y + m.translate.y,
                     v.z * m.scale.z + m.translate.z};
        rig->rest_vertices.push_back(p);
        rig->rest_normals.push_back(normals[std::min<std::size_t>(v.normal_index, normals.size() - 1)]);
        mean = mean + p;
    }
    mean = mean * (1.0f / static_cast<float>(n));
    const auto& rv = rig->rest_vertices;

    // Small models ask for 5 links, larger ones for the setting, but no more than one per 20
    // vertices: with a setting of 12, 300 vertices allow 12 links and 120 allow 6.
    std::size_t k =
        n < 100 ? 5 : std::min<std::size_t>({std::max<std::size_t>(setting, 5), n / 20, kMaxRagdollLinks});
    k = std::min(k, n);

    // Seeds by farthest-point sampling; a later vertex wins a tie.
    std::vector<Vec3> centres;
    // The first seed is the vertex farthest from the mean, which puts it on an extremity.
    std::size_t first = 0;
    float far = -1;
    for (std::size_t i = 0; i < n; ++i)
        if (const float d = dist2(rv[i], mean); d >= far) {
            far = d;
            first = i;
        }
    centres.push_back(rv[first]);
    // near holds each vertex's squared distance to its closest seed so far, so a new seed needs
    // one pass over the vertices and no comparison with the earlier seeds.
    std::vector<float> near(n);
    for (std::size_t i = 0; i < n; ++i) near[i] = dist2(rv[i], rv[first]);
    while (centres.size() < k) {
        std::size_t pick = 0;
        float best = -1;
        for (std::size_t i = 0; i < n; ++i)
            if (near[i] >= best) {
                best = near[i];
                pick = i;
            }
        // The vertices left all but coincide with seeds; more seeds would only make empty
        // clusters. A model whose vertices are all equal ends with one link.
        if (best <= 1e-6f) break;
        centres.push_back(rv[pick]);
        for (std::size_t i = 0; i < n; ++i) near[i] = std::min(near[i], dist2(rv[i], rv[pick]));
    }

    std::vector<std::size_t> member(n);
    auto assign = [&] {
        for (std::size_t i = 0; i < n; ++i) member[i] = nearest(centres, rv[i]);
    };
    // Each pass gives the vertices to their nearest centre, then moves each centre to the mean of
    // its members. The count is fixed, with no test for convergence.
    for (int pass = 0; pass < 8; ++pass) {
        assign();
        std::vector<Vec3> sum(centres.size());
        std::vector<uint32_t> count(centres.size());
        for (std::size_t i = 0; i < n; ++i) {
            sum[member[i]] = sum[member[i]] + rv[i];
            ++count[member[i]];
        }
        // A centre without members stays where it is, which avoids a division by zero.
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (count[c]) centres[c] = sum[c] * (1.0f / static_cast<float>(count[c]));
    }
    // The last pass moved the centres after assigning, so membership is worked out again to match
    // them.
    assign();
    std::vector<uint32_t> count(centres.size());
    for (std::size_t i = 0; i < n; ++i) ++count[member[i]];
    // Empty clusters are dropped and the numbering closed up: counts of 4, 0 and 3 give two links,
    // and old centre 2 becomes link 1.
    std::vector<std::size_t> renumber(centres.size());
    for (std::size_t c = 0; c < centres.size(); ++c)
        if (count[c]) {
            renumber[c] = rig->links.size();
            rig->links.push_back(centres[c]);
        }
    for (auto& mm : member) mm = renumber[mm];
    const std::size_t links = rig->links.size();

    // Two links are neighbours when a mesh edge runs from a vertex of one to a vertex of the
    // other. A triangle whose corners belong to links 0, 0 and 2 joins 0 and 2.
    std::vector<std::vector<uint8_t>> adjacent(links, std::vector<uint8_t>(links, 0));
    for (const auto& t : m.triangles) {
        bool ok = true;
        // One index out of range drops the whole triangle.
        for (const int32_t c : t.vertices) ok = ok && c >= 0 && static_cast<std::size_t>(c) < n;
        if (!ok) continue;
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = member[static_cast<std::size_t>(t.vertices[e])];
            const std::size_t b = member[static_cast<std::size_t>(t.vertices[(e + 1) % 3])];
            if (a != b) adjacent[a][b] = adjacent[b][a] = 1;
        }
    }
    // One piece: join what adjacency does not reach by the shortest link-to-link connection.
    for (;;) {
        // Flood fill from link 0. Each round adds one connection from the reached part to the
        // rest, so at most links - 1 joins are made before nothing is left to pair.
        std::vector<uint8_t> reach(links, 0);
        std::vector<std::size_t> queue{0};
        reach[0] = 1;
        while (!queue.empty()) {
            const std::size_t a = queue.back();
            queue.pop_back();
            for (std::size_t b = 0; b < links; ++b)
                if (adjacent[a][b] && !reach[b]) {
                    reach[b] = 1;
                    queue.push_back(b);
                }
        }
        std::optional<std::pair<std::size_t, std::size_t>> pair;
        float best = 0;
        for (std::size_t a = 0; a < links; ++a) {
            if (!reach[a]) continue;
            for (std::size_t b = 0; b < links; ++b) {
                if (reach[b]) continue;
                const float d = dist2(rig->links[a], rig->links[b]);
                if (!pair || d < best) {
                    best = d;
                    pair = std::pair{a, b};
                }
            }
        }
        if (!pair) break;
        adjacent[pair->first][pair->second] = adjacent[pair->second][pair->first] = 1;
    }

    // Direct neighbours become kind 1, held at their rest length. Starting j above i lists each
    // pair once, and link numbers have to fit in a byte here as in the bindings.
    for (std::size_t i = 0; i < links; ++i)
        for (std::size_t j = i + 1; j < links; ++j)
            if (adjacent[i][j])
                rig->constraints.push_back({length(rig->links[i] - rig->links[j]), static_cast<uint8_t>(i),
                                            static_cast<uint8_t>(j), 1});
    for (std::size_t i = 0; i < links; ++i)
        for (std::size_t j = i + 1; j < links; ++j) {
            // Links that share a neighbour without touching become kind 0: in a chain 0-1-2 that
            // is the pair 0 and 2. ragdoll_step uses it only as a minimum distance.
            if (adjacent[i][j]) continue;
            bool common = false;
            for (std::size_t c = 0; c < links && !common; ++c) common = adjacent[i][c] && adjacent[j][c];
            if (common)
                rig->constraints.push_back({length(rig->links[i] - rig->links[j]), static_cast<uint8_t>(i),
                                            static_cast<uint8_t>(j), 0});
        }
    rig->neighbours.resize(links);
    for (std::size_t i = 0; i < links; ++i)
        for (std::size_t j = 0; j < links; ++j)
            if (adjacent[i][j]) rig->neighbours[i].push_back(static_cast<uint8_t>(j));

    std::vector<float> sq(links, 0);
    std::vector<uint32_t> members(links, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = member[i];
        const float da = length(rv[i] - rig->links[a]);
        std::size_t b = a;
        float w = 1;
        // A link without neighbours, as in a rig of one link, keeps its vertices at full weight
        // with b equal to a.
        if (!rig->neighbours[a].empty()) {
            float db = 0;
            bool found = false;
            for (const uint8_t c : rig->neighbours[a]) {
                const float d = length(rv[i] - rig->links[c]);
                if (!found || d < db) {
                    db = d;
                    b = c;
                    found = true;
                }
            }
            // The vertex's own link gets half the weight when both links are equally far and all
            // of it once the neighbour is 5 units farther. With da = 4 and db = 6 the split is 0.7
            // to 0.3.
            w = std::clamp((db - da) / 10 + 0.5f, 0.5f, 1.0f);
            // reach is the greatest distance from a vertex to a link that moves it. Turning about
            // the link doesn't change that distance, so ragdoll_pose can add it to the spread of
            // the links to bound the body. At full weight the second link has no say and is left
            // out.
            if (w < 1) rig->reach = std::max(rig->reach, db);
        }
        // Low byte the own link, high byte the second: links 3 and 5 pack to 1283.
        rig->bindings.push_back(static_cast<uint16_t>(a | (b << 8)));
        rig->weights.push_back(w);
        rig->reach = std::max(rig->reach, da);
        sq[a] += da * da;
        ++members[a];
    }
    for (std::size_t l = 0; l < links; ++l) {
        // The collision ball is smaller than the cluster, 0.6 of its root mean square distance: 10
        // units give a radius of 6.
        const float rms = std::sqrt(sq[l] / static_cast<float>(std::max<uint32_t>(members[l], 1)));
        rig->radii.push_back(std::clamp(0.6f * rms, 2.0f, 10.0f));
    }
    return rig;
}

// Fills a body from a rig, which must not be null. The containers are cleared first, so a used
// Ragdoll can be filled again.
void ragdoll_state_new(Ragdoll& r, std::shared_ptr<const RagdollRig> rig, Vec3 origin, Vec3 angles,
                       Vec3 velocity, float step, const zworld::HullModel* hulls) {
    const Mat3 rot = entity_rotation_matrix({angles.x, angles.y, angles.z});
    const Quat q = quat_from_matrix(rot);
    r.positions.clear();
    r.previous.clear();
    r.radii.clear();
    for (std::size_t i = 0; i < rig->links.size(); ++i) {
        const Vec3 p = mul(rot, rig->links[i]) + origin;
        r.positions.push_back(p);
        // Setting the previous position back by one step of travel makes the first step go on at
        // the entity's velocity.
        r.previous.push_back(p - velocity * step);
        // With its full radius a low link would be lifted by the first floor probe in
        // ragdoll_step. A radius of 6 with a quarter of the way free shrinks to 1.5.
        float radius = rig->radii[i];
        if (hulls) {
            // A link buried in the floor gets the free space below it, never less than half a unit.
            zworld::Hull hull;
            hull.clip_nodes = hulls->hull0_nodes;
            hull.planes = hulls->planes;
            hull.first_clip_node = hulls->submodels.empty() ? 0 : hulls->submodels[0].head_nodes[0];
            zworld::Trace t = zworld::trace_new(p - Vec3{0, 0, radius});
            zworld::hull_recursive_check(hull, hull.first_clip_node, 0, 1, p, p - Vec3{0, 0, radius}, t);
            // A start in solid counts as no free space, which gives the smallest radius.
            const float f = t.allsolid || t.startsolid ? 0 : t.fraction;
            if (f < 1) radius = std::max(radius * f, 0.5f);
        }
        r.radii.push_back(radius);
    }
    r.orientations.assign(rig->links.size(), q);
    r.pose = {};
    // The rig is handed over only here because the lines above still read it.
    r.rig = std::move(rig);
    r.step = step;
    r.sleep_timer = 0;
    r.asleep = 0;
    r.pose_dirty = 1;
}

namespace {

// A velocity change of a link, made by moving its previous position back.
void push(Ragdoll& r, std::size_t i, Vec3 dv) {
    // With a step of 1/60, a change of 60 units per second moves previous by one unit.
    r.previous[i] = r.previous[i] - dv * r.step;
}

// The timer is cleared too; an old count would send the body back to sleep early.
void wake(Ragdoll& r) {
    r.asleep = 0;
    r.sleep_timer = 0;
}

// The last body takes the freed place, so order isn't kept, and indices and references to either
// body no longer hold.
void remove_at(std::vector<Ragdoll>& list, std::size_t i) {
    if (i + 1 != list.size()) list[i] = std::move(list.back());
    list.pop_back();
}

} // namespace

// Gap between the link's ball and the segment from s along d, with 6 units of slack taken off, so
// it can be negative. d is a unit vector, or zero with l = 0. A link 14 units from the line with
// radius 4 gives 4.
float ragdoll_link_distance(const Ragdoll& r, std::size_t i, Vec3 s, Vec3 d, float l) {
    const float t = std::clamp(dot(r.positions[i] - s, d), 0.0f, l);
    return length(s + d * t - r.positions[i]) - r.radii[i] - 6;
}

std::optional<NearestLink> ragdoll_nearest_link(const Ragdoll& r, Vec3 s, Vec3 e) {
    if (r.positions.empty()) return std::nullopt;
    float l = length(e - s);
    Vec3 d = l > 0 && std::isfinite(l) ? (e - s) * (1.0f / l) : Vec3{};
    // A segment without a usable length shrinks to its start point, and the distances are then
    // measured from s.
    if (!(l > 0) || !std::isfinite(l)) l = 0;
    NearestLink best{0, ragdoll_link_distance(r, 0, s, d, l)};
    for (std::size_t i = 1; i < r.positions.size(); ++i)
        if (const float g = ragdoll_link_distance(r, i, s, d, l); g < best.distance) best = {i, g};
    return best;
}

// Gives the newest time among hits younger than 0.3 s whose path passes close to a link, or
// nothing.
std::optional<double> ragdoll_recent_hit_find(const Ragdoll& r, const std::vector<HitMark>& hits,
                                              double now) {
    std::optional<double> latest;
    for (const HitMark& h : hits) {
        if (!(now - h.time < 0.3)) continue;
        const auto n = ragdoll_nearest_link(r, h.source, h.point);
        if (n && n->distance < 12 && (!latest || h.time >= *latest)) latest = h.time;
    }
    return latest;
}

std::vector<HitMark> ragdoll_burst_hits(const Ragdoll& r, const std::vector<HitMark>& hits, double now) {
    std::vector<HitMark> out;
    const auto latest = ragdoll_recent_hit_find(r, hits, now);
    if (!latest) return out;
    for (const HitMark& h : hits) {
        // Exact equality is meant: hits stamped with the same time form one burst, and older ones
        // are left out even when recent.
        if (!(now - h.time < 0.3) || h.time != *latest) continue;
        const auto n = ragdoll_nearest_link(r, h.source, h.point);
        if (n && n->distance < 12) out.push_back(h);
    }
    return out;
}

void ragdoll_release(DebrisSystem& s, zclient::ClientState& cl, std::size_t index) {
    const Ragdoll& r = s.ragdolls[index];
    // The entity is dealt with before the removal, since r refers into the list and would then
    // name another body or none.
    if (debris_entity_present(cl, r.entity, r.model_row))
        s.consumed[r.entity] = {r.model_row, 0, 0}; // the corpse stays hidden while it lies dead
    else
        debris_unhide(cl, r.entity);
    remove_at(s.ragdolls, index);
}

// Drops the body with the least life left, the lower index on a tie. Life runs down only in sleep
// or during the fade, so bodies that have long lain still tend to go first.
void ragdoll_evict(DebrisSystem& s, zclient::ClientState& cl) {
    if (s.ragdolls.empty()) return;
    std::size_t pick = 0;
    for (std::size_t i = 1; i < s.ragdolls.size(); ++i)
        if (s.ragdolls[i].life < s.ragdolls[pick].life) pick = i;
    ragdoll_release(s, cl, pick);
}

// The caller supplies a client and an entity number within its list. The entity is hidden only in
// the last line, so every early return leaves it drawn as before.
void ragdoll_start(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile,
                   uint64_t e, const std::shared_ptr<const DebrisModelInfo>& info,
                   const DebrisModelResult& result, double now) {
    zclient::ClientState& cl = *in.client;
    const zclient::ClientEntity& ent = cl.entities[static_cast<std::size_t>(e)];
    if (!finite(ent.origin) || !finite(ent.angles)) return;
    if (s.ragdolls.size() >= profile.ragdoll_cap) ragdoll_evict(s, cl);
    const RagdollRigKey key{ent.model, ent.frame, profile.rig_links};
    auto it = s.rigs.find(key);
    // A failed build is stored as null too, so an unusable frame isn't tried again for each
    // corpse. The link setting is part of the key because it changes the rig.
    if (it == s.rigs.end())
        it = s.rigs.emplace(key, ragdoll_rig_build(*info, ent.frame, profile.rig_links)).first;
    if (!it->second) return;

    Ragdoll r;
    const Vec3f v = entity_velocity_estimate(
        {ent.msg_origins[0].x, ent.msg_origins[0].y, ent.msg_origins[0].z},
        {ent.msg_origins[1].x, ent.msg_origins[1].y, ent.msg_origins[1].z}, cl.mtime[0], cl.mtime[1]);
    Vec3 velocity{v[0], v[1], v[2]};
    // An estimate that isn't finite would spoil every link through the previous positions, so the
    // body starts from rest.
    if (!finite(velocity)) velocity = {};
    ragdoll_state_new(r, it->second, ent.origin, ent.angles, velocity, profile.step, s.world.get());

    bool woken = false;
    for (const ExplosionMark& x : s.explosions) {
        if (!(now - x.time < 0.6)) continue;
        for (std::size_t i = 0; i < r.positions.size(); ++i) {
            const Vec3 off = r.positions[i] - x.position;
            const float d = length(off);
            if (!(d < 220)) continue;
            // The push fades linearly to nothing at 220 units. With force 1, a link 110 units
            // straight to the side gets m = 225, thus 225 outward and 135 up. A link right at the
            // centre has no direction and gets only the upward part.
            const float m = (1 - d / 220) * 450 * in.force;
            const Vec3 u = d > 0 ? off * (1.0f / d) : Vec3{};
            push(r, i, Vec3{u.x, u.y, u.z + 0.6f} * m);
            woken = true;
        }
    }
    if (ragdoll_recent_hit_find(r, s.hits, now)) {
        // push changes previous and not positions, so each hit of the burst is measured against
        // the same body.
        for (const HitMark& h : ragdoll_burst_hits(r, s.hits, now)) {
            const Vec3 u = normalise(h.point - h.source);
            if (const auto n = ragdoll_nearest_link(r, h.source, h.point)) {
                const Vec3 q = r.positions[n->link];
                for (std::size_t j = 0; j < r.positions.size(); ++j) {
                    const float d = length(r.positions[j] - q);
                    // The struck link takes the full kick, 260 along the shot plus 40 up, and
                    // links around it less: half at 10 units, none from 20 on.
                    if (d < 20)
                        push(r, j, Vec3{260 * u.x, 260 * u.y, 260 * u.z + 40} * ((1 - d / 20) * in.force));
                }
            }
            // On top of that the whole body gets a light shove along the ground. A vertical shot
            // has no horizontal direction, so only the lift remains.
            const Vec3 hz = normalise({u.x, u.y, 0});
            const float lift = in.kill_lift ? 30.0f : 0.0f;
            for (std::size_t j = 0; j < r.positions.size(); ++j)
                push(r, j, Vec3{25 * hz.x, 25 * hz.y, lift} * in.force);
            woken = true;
        }
    }
    if (woken) wake(r);

    // Zero stands for no set alpha and is drawn opaque; 1 to 255 map onto 0 to 1, so 128 gives
    // 0.5.
    r.alpha = ent.alpha != 0 ? (static_cast<float>(ent.alpha) - 1) / 254 : 1;
    // colormap counts from 1, and 0 means no player colours.
    if (ent.colormap >= 1 && static_cast<std::size_t>(ent.colormap) <= cl.scoreboard.size()) {
        const int32_t c = cl.scoreboard[static_cast<std::size_t>(ent.colormap - 1)].colors;
        r.has_colours = 1;
        // The high nibble goes to the low byte and the low nibble to the high byte: 0x4D becomes
        // 0x0D04.
        r.colours = static_cast<uint16_t>(((c >> 4) & 15) | ((c & 15) << 8));
    }
    r.entity = e;
    r.model_row = ent.model;
    r.model = result.handle;
    r.skin = std::max(ent.skin, 0);
    r.life = profile.ragdoll_life;
    s.ragdolls.push_back(std::move(r));
    debris_hide(cl, e);
}

// The order matters: links move freely, constraints restore the shape, and collision comes last so
// that the constraints can't pull a link back into a wall. Orientations are then fitted to the
// final positions.
void ragdoll_step(Ragdoll& r, const DebrisCollision& c, float g, const DebrisQualityProfile& profile) {
    if (r.asleep || !r.rig) return;
    const float dt = r.step;
    const std::size_t k = r.positions.size();
    // The two dampings depend on the step alone: worked out once, not per link.
    const float in_liquid = std::pow(0.9f, 60 * dt), in_air = std::pow(0.995f, 60 * dt);
    // The world's contents where each link starts the step, which is where its collision starts too.
    std::array<int32_t, kMaxRagdollLinks> start_contents{};
    for (std::size_t i = 0; i < k; ++i) {
        const int32_t contents = c.debris_world_contents(r.positions[i]);
        if (i < start_contents.size()) start_contents[i] = contents;
        const bool liquid = c.hulls && DebrisCollision::debris_liquid(contents);
        const float damping = liquid ? in_liquid : in_air;
        const Vec3 old = r.positions[i];
        // The last displacement, damped, is the velocity term. With g = 800 and a step of 1/60,
        // gravity adds 0.22 units per step in air and 0.033 in liquid.
        Vec3 next = old + (old - r.previous[i]) * damping;
        next.z -= g * dt * dt * (liquid ? 0.15f : 1.0f);
        r.previous[i] = old;
        r.positions[i] = next;
    }
    // Each correction is seen by the constraints after it, so one pass doesn't satisfy them all;
    // more iterations make a stiffer body.
    for (uint32_t it = 0; it < profile.iterations; ++it)
        for (const RigConstraint& con : r.rig->constraints) {
            if (con.a >= k || con.b >= k) continue;
            Vec3& a = r.positions[con.a];
            Vec3& b = r.positions[con.b];
            const Vec3 ab = b - a;
            const float d = length(ab);
            // Links that coincide give no direction to part them, and a NaN distance is skipped as
            // well.
            if (!(d >= 1e-4f)) continue;
            const float target = con.kind == 1 ? con.rest : con.rest * 0.5f;
            // Second neighbours are only kept from folding onto each other, never pulled together.
            if (con.kind == 0 && !(d < target)) continue;
            // Each end takes half the error: a rest length of 10 stretched to 14 moves both ends
            // inward by 2.
            const Vec3 move = ab * ((d - target) * 0.5f / d);
            a = a + move;
            b = b - move;
        }
    float most = 0;
    for (std::size_t i = 0; i < k; ++i) {
        Vec3& p = r.positions[i];
        const float rad = r.radii[i];
        // The stored contents still fit, since the constraints moved positions and left previous
        // at the start of the step.
        const bool solid = i < start_contents.size() ? c.debris_point_solid(r.previous[i], start_contents[i])
                                                     : c.debris_point_solid(r.previous[i]);
        // A link that starts in solid isn't traced and may move out freely.
        if (!solid) {
            std::optional<Vec3> normal;
            const Vec3 moved = p - r.previous[i];
            if (dot(moved, moved) >= 1e-10f) {
                const DebrisTrace t = c.debris_trace(r.previous[i], p);
                if (t.fraction < 1) {
                    p = t.end + t.normal * 0.1f;
                    normal = t.normal;
                }
            }
            if (!profile.low_quality) {
                const DebrisTrace down = c.debris_trace(p, p - Vec3{0, 0, rad});
                if (down.fraction < 1 && down.normal.z > 0.5f) {
                    p.z = down.end.z + rad * down.normal.z;
                    // Unlike in debris_step, the floor replaces the normal of a wall hit on the
                    // way, so friction follows the ground.
                    normal = down.normal;
                }
            }
            if (normal) {
                const Vec3 n = *normal;
                const Vec3 v = p - r.previous[i];
                const float vn = dot(v, n);
                // Rewriting previous sets the speed after contact. On a floor, a displacement of
                // (2, 0, -1) becomes (1.1, 0, 0.15): 0.55 along the surface, 0.15 back out of it.
                r.previous[i] = p - (n * (-0.15f * vn) + (v - n * vn) * 0.55f);
            }
        }
        most = std::max(most, length(p - r.previous[i]));
    }
    // Fits each link's rotation to its neighbours by summing the products of their present and
    // rest offsets.
    for (std::size_t i = 0; i < k; ++i) {
        Mat3 a = quat_to_matrix(r.orientations[i]);
        float sum = 0;
        static const std::vector<uint8_t> kNone;
        const auto& nb = i < r.rig->neighbours.size() ? r.rig->neighbours[i] : kNone;
        for (const uint8_t j : nb) {
            const Vec3 l = r.rig->links[j] - r.rig->links[i];
            sum += dot(l, l);
        }
        // The present rotation goes in with a weight of 0.3 of the neighbours' total. With a
        // single neighbour the sum alone leaves the twist about that line open; this term holds
        // it.
        const float cw = 0.3f * std::max(1.0f, sum);
        for (float& x : a) x *= cw;
        for (const uint8_t j : nb) {
            if (j >= k) continue;
            const Vec3 p = r.positions[j] - r.positions[i];
            const Vec3 l = r.rig->links[j] - r.rig->links[i];
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    a[static_cast<std::size_t>(row * 3 + col)] += p[row] * l[col];
        }
        quat_extract_rotation(a, r.orientations[i], profile.iterations);
    }
    // Even the fastest link stays below 2.4 units per second. This has to last more than a second,
    // and one faster step starts the count again.
    if (most < 2.4f * dt) {
        r.sleep_timer += dt;
        if (r.sleep_timer > 1) {
            r.asleep = 1;
            // Removes what speed is left, so that waking the body later doesn't release it.
            r.previous = r.positions;
        }
    } else {
        r.sleep_timer = 0;
    }
    r.pose_dirty = 1;
}

// Life stands still while a body moves, until the last 1.5 s; from there the fade runs on even if
// it is woken. A life that isn't finite never runs down.
void ragdoll_life_update(DebrisSystem& s, zclient::ClientState& cl, float dt) {
    for (Ragdoll& r : s.ragdolls)
        if (std::isfinite(r.life) && (r.asleep || r.life <= 1.5f)) r.life -= dt;
    for (std::size_t i = 0; i < s.ragdolls.size();) {
        // The index stays put after a release, because the last body has moved into this place and
        // still needs its check.
        if (s.ragdolls[i].life <= 0)
            ragdoll_release(s, cl, i);
        else
            ++i;
    }
}

// Full until 1.5 s remain, then linear: 0.75 s gives 0.5. The limit has to agree with the one in
// ragdoll_life_update.
float ragdoll_fade(const Ragdoll& r) {
    return std::clamp(r.life / 1.5f, 0.0f, 1.0f);
}

// Returns null without a rig, without links or once faded out. The result points into the body
// itself, so it is lost when the body moves within the list or is removed.
const RagdollPose* ragdoll_pose(Ragdoll& r) {
    if (!r.rig || !(ragdoll_fade(r) > 0)) return nullptr;
    if (!r.pose_dirty) return &r.pose;
    const RagdollRig& rig = *r.rig;
    const std::size_t k = std::min({r.positions.size(), rig.links.size(), kMaxRagdollLinks});
    if (k == 0) return nullptr;
    Vec3 lo = r.positions[0], hi = r.positions[0];
    for (std::size_t i = 0; i < k; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], r.positions[i][a]);
            hi[a] = std::max(hi[a], r.positions[i][a]);
        }
    r.pose.centre = (lo + hi) * 0.5f;
    float far = 0;
    for (std::size_t i = 0; i < k; ++i) far = std::max(far, length(r.positions[i] - r.pose.centre));
    // The farthest link plus the farthest vertex from its link bounds every vertex, with one unit
    // to spare.
    r.pose.radius = far + rig.reach + 1;

    std::array<Mat3, kMaxRagdollLinks> rot{};
    for (std::size_t i = 0; i < k; ++i) rot[i] = quat_to_matrix(r.orientations[i]);
    const std::size_t n = rig.rest_vertices.size();
    r.pose.vertices.resize(n);
    Vec3 vmin{}, vmax{};
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t a = std::min<std::size_t>(rig.bindings[v] & 0xff, k - 1);
        const std::size_t b = std::min<std::size_t>(rig.bindings[v] >> 8, k - 1);
        const float w = rig.weights[v];
        // The vertex keeps its rest offset from the link, turned by the link's rotation. Blending
        // with the second link closes the seams that would open where clusters meet.
        Vec3 p = mul(rot[a], rig.rest_vertices[v] - rig.links[a]) + r.positions[a];
        if (w < 1) p = p * w + (mul(rot[b], rig.rest_vertices[v] - rig.links[b]) + r.positions[b]) * (1 - w);
        r.pose.vertices[v] = p;
        for (int x = 0; x < 3; ++x) {
            vmin[x] = v == 0 ? p[x] : std::min(vmin[x], p[x]);
            vmax[x] = v == 0 ? p[x] : std::max(vmax[x], p[x]);
        }
    }
    // A packed byte b stands for origin + b * scale: a body 51 units tall has a scale of 0.2, so
    // byte 50 lies 10 units up. The lower limit avoids a division by zero for a flat body.
    for (int x = 0; x < 3; ++x) r.pose.scale[x] = std::max(vmax[x] - vmin[x], 0.001f) / 255;
    r.pose.origin = vmin;
    r.pose.packed.resize(n);
    for (std::size_t v = 0; v < n; ++v) {
        uint32_t word = 0;
        for (int x = 0; x < 3; ++x) {
            // Saturating: a body thrown to the far ends of the map (or worse) still packs into a byte.
            const float q =
                std::max(0.0f, (r.pose.vertices[v][x] - r.pose.origin[x]) / r.pose.scale[x] + 0.5f);
            const uint32_t byte = static_cast<uint32_t>(std::min(255, std::max(0, zcore::float_to_int(q))));
            word |= byte << (8 * x);
        }
        // The normal turns with the vertex's own link alone, without blending, and its index fills
        // the top byte above x, y and z.
        const std::size_t a = std::min<std::size_t>(rig.bindings[v] & 0xff, k - 1);
        const Vec3 nrm = mul(rot[a], rig.rest_normals[v]);
        word |= static_cast<uint32_t>(mdl_normal_index({nrm.x, nrm.y, nrm.z})) << 24;
        r.pose.packed[v] = word;
    }
    r.pose_dirty = 0;
    return &r.pose;
}

} // namespace zorva::debris
