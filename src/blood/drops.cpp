// The moving half of blood: sprays and drips from hits, bursts of drops, drops flying under gravity and
// splashing where they land, and trails of marks under flying gibs and heads.
#include "src/blood/internal.h"

#include <algorithm>
#include <cmath>

namespace zorva::blood {

namespace {

constexpr uint32_t kTrailFlags = 0x04 | 0x20;
// Pieces count up from the lowest int32 and reach -1 at most, while entity keys start at 1, so
// both kinds share one anchor map without clashing.
constexpr int32_t kPieceKeyBase = std::numeric_limits<int32_t>::min();

// The row must lie inside model_precache, which the caller checks; the flag list may be shorter,
// and a row past its end counts as having no flags.
bool gib_model(const zclient::ClientState& cl, uint64_t row) {
    const uint32_t flags = row < cl.model_flags.size() ? cl.model_flags[row] : 0;
    return (flags & kTrailFlags) != 0 || head_name(cl.model_precache[row]);
}

// The list must be in ascending entity order, which blood_gib_bursts gets by filling it in index
// order.
template <typename T> const T* find_sorted(const std::vector<T>& list, int32_t entity) {
    auto it = std::lower_bound(list.begin(), list.end(), entity,
                               [](const T& e, int32_t n) { return e.entity < n; });
    return it != list.end() && it->entity == entity ? &*it : nullptr;
}

// Marks the path from the key's last anchor to its position. On first sight the anchor is the
// position itself, so nothing is drawn. A move under 3 units leaves the anchor where it was, so
// slow steps add up until they are long enough.
void trail_drops(BloodFrame& f, std::unordered_map<int32_t, Vec3>& fresh, int32_t key, Vec3 position) {
    auto it = f.system.anchors.find(key);
    const Vec3 prev = it == f.system.anchors.end() ? position : it->second;
    const Vec3 d = position - prev;
    const float d2 = dot(d, d);
    Vec3 anchor = prev;
    if (d2 >= 9 && d2 < 65536) {
        // A move of 10 units gives ceil(2.5) = 3 marks, the last at the new position. Past 64
        // units the cap stretches the gaps: 200 units give 16 marks 12.5 apart.
        const int count = std::min(static_cast<int>(std::ceil(std::sqrt(d2) / 4)), 16);
        for (int i = 1; i <= count; ++i)
            blood_decal_spawn(f, prev + d * (static_cast<float>(i) / static_cast<float>(count)),
                              {0, 0, -0.05f}, 4 * f.q.size, 112);
        anchor = position;
    }
    fresh[key] = anchor;
}

} // namespace

// A drop pushed out here vanishes in flight and leaves no splash.
void blood_drop_append(BloodSystem& s, std::size_t limit, const BloodDrop& drop) {
    // The oldest goes first, so the list stays oldest-first at its ceiling.
    while (!s.drops.empty() && s.drops.size() >= limit) s.drops.pop_front();
    s.drops.push_back(drop);
}

void blood_burst(BloodFrame& f, Vec3 point) {
    const uint64_t count = f.q.burst;
    uint32_t& rng = f.system.rng;
    for (uint64_t j = 0; j < count; ++j) {
        // Separate declarators draw in a fixed order, so the same rng state gives the same burst.
        const float r1 = rng_draw(rng), r2 = rng_draw(rng), r3 = rng_draw(rng), r4 = rng_draw(rng);
        // Each drop gets its own slice of height and the golden angle turns it from the one
        // before, which spreads the burst evenly over a sphere. With 10 drops and r1 from 0 to 1,
        // the first has h between 1 and 0.8.
        const float h = 1 - 2 * (r1 + static_cast<float>(j)) / static_cast<float>(count);
        // Rounding can take 1 - h * h just below zero, and the square root would then be NaN.
        const float ring = std::sqrt(std::max(1 - h * h, 0.0f));
        const float angle = 0.5f * r2 + static_cast<float>(j) * 2.399963f;
        const float speed = 300 + 420 * r3;
        BloodDrop d;
        d.position = point;
        d.velocity = Vec3{std::cos(angle) * ring, std::sin(angle) * ring, h} * speed;
        d.size = (4 + 15 * r4) * f.q.size;
        blood_drop_append(f.system, f.q.drop_limit, d);
    }
}

void blood_sprays(BloodFrame& f, const BloodHit& hit) {
    uint32_t& rng = f.system.rng;
    const Vec3 dir = hit.direction;
    for (uint64_t i = 0; i < f.q.sprays; ++i) {
        float r[5];
        for (float& v : r) v = rng_draw(rng);
        // The first drop flies straight along the hit direction; the others scatter round it with
        // a downward lean from the 0.8. All five numbers are drawn either way, so every drop uses
        // up the same share of the sequence.
        const Vec3 d = i == 0 ? dir
                              : normalise({r[0] - 0.5f + 0.5f * dir.x, r[1] - 0.5f + 0.5f * dir.y,
                                           r[2] - 0.8f + 0.5f * dir.z});
        BloodDrop drop;
        drop.position = hit.position;
        drop.velocity = d * (220 + 260 * r[4]);
        drop.size = (5 + 9 * r[3]) * f.q.size;
        blood_drop_append(f.system, f.q.drop_limit, drop);
    }
    // One slow, mostly downward drip follows each hit, even when the spray count is 0.
    const float r = rng_draw(rng);
    BloodDrop drip;
    drip.position = hit.position;
    drip.velocity = normalise({0.3f * dir.x, 0.3f * dir.y, -1}) * (40 + 60 * r);
    drip.size = 9 * f.q.size;
    blood_drop_append(f.system, f.q.drop_limit, drip);
}

// Finds creatures torn apart by comparing this frame's entities with the last call's. A bleeder
// that is gone or has changed its model bursts if an explosion mark lies within 220 units and a
// gib that is new this frame within 120.
void blood_gib_bursts(BloodFrame& f) {
    BloodSystem& s = f.system;
    const zclient::ClientState& cl = f.client;
    s.gibs.clear();
    s.bleeders.clear();
    std::vector<Vec3> new_gibs;
    for (std::size_t i = 0; i < cl.entities.size(); ++i) {
        const uint64_t row = cl.entities[i].model;
        if (!entity_present(cl, i) || row == 0 || row >= cl.model_precache.size() ||
            cl.model_precache[row].empty())
            continue;
        const auto index = static_cast<int32_t>(std::min<std::size_t>(i, INT32_MAX));
        if (gib_model(cl, row)) {
            s.gibs.push_back({index, row});
            const GibSighting* before = find_sorted(s.gibs_previous, index);
            if (!before || before->model_row != row) new_gibs.push_back(cl.entities[i].origin);
            continue;
        }
        auto handle = s.model_rows.find(row);
        if (handle == s.model_rows.end()) continue;
        const BloodModel* m = f.model_of(handle->second);
        if (m && m->bleeds) s.bleeders.push_back({index, handle->second, cl.entities[i].origin});
    }
    // Starting from the debris system's points lets the 48-unit test below keep a creature from
    // bursting twice at one spot.
    std::vector<Vec3> bursts(f.in.burst_points.begin(), f.in.burst_points.end());
    for (const BleedingEntity& e : s.bleeders_previous) {
        const BleedingEntity* now = find_sorted(s.bleeders, e.entity);
        if (now && now->model == e.model) continue;
        const Vec3 q = e.origin;
        auto near = [&](Vec3 p, float r) {
            const Vec3 d = p - q;
            return dot(d, d) < r * r;
        };
        const bool blast = std::any_of(s.explosions.begin(), s.explosions.end(),
                                       [&](const ExplosionMark& x) { return near(x.position, 220); });
        const bool gib = std::any_of(new_gibs.begin(), new_gibs.end(), [&](Vec3 p) { return near(p, 120); });
        if (!blast || !gib) continue;
        if (std::any_of(bursts.begin(), bursts.end(), [&](Vec3 p) { return near(p, 48); })) continue;
        bursts.push_back(q + Vec3{0, 0, 12});
    }
    // This frame's lists become the ones the next call compares with; the old ones are cleared
    // there and reused.
    std::swap(s.gibs, s.gibs_previous);
    std::swap(s.bleeders, s.bleeders_previous);
    for (const Vec3& p : bursts) blood_burst(f, p);
}

void blood_drops_update(BloodFrame& f, float dt) {
    BloodSystem& s = f.system;
    // A zero, negative or NaN step moves nothing, but the drop limit below still holds.
    if (dt > 0) {
        struct Request {
            Vec3 start, direction;
            float length, size;
        };
        // Marks wait until the walk over the drops is over, so spawning them cannot disturb the
        // list while it is being erased from.
        std::vector<Request> requests;
        std::erase_if(s.drops, [&](BloodDrop& d) {
            d.age += dt;
            // 400 is half of the 800 taken from the velocity, as constant gravity asks: a drop at
            // rest falls 4 units in 0.1 s and then moves at 80 down.
            const Vec3 next = d.position + d.velocity * dt - Vec3{0, 0, 400 * dt * dt};
            d.velocity.z -= 800 * dt;
            const zpart::FxTrace t = f.world.fx_trace_line(to_fx(d.position), to_fx(next));
            if (!(t.fraction < 1)) {
                d.position = next;
                return !(d.age < 2.5f);
            }
            // A drop that meets the sky goes without a mark.
            if ((f.world.fx_point_contents(t.end) & zpart::kContentsSky) != 0) return true;
            const Vec3 step = next - d.position;
            const float l = length(step);
            // A step of zero or non-finite length has no usable direction, so the drop goes
            // unmarked. The 2 extra units let the mark's search reach a little past the step.
            if (l > 0 && std::isfinite(l)) requests.push_back({d.position, step * (1 / l), l + 2, d.size});
            return true;
        });
        for (const Request& r : requests) blood_decal_spawn(f, r.start, r.direction, r.size, r.length);
    }
    while (s.drops.size() > f.q.drop_limit) s.drops.pop_front();
}

void blood_gib_trails(BloodFrame& f) {
    BloodSystem& s = f.system;
    if (!f.q.gib_trails) {
        // Old anchors would otherwise draw a line from a stale position once trails are turned on
        // again.
        s.anchors.clear();
        return;
    }
    // Anchors are read from the old map and written to this one, so whatever leaves no trail this
    // frame loses its anchor at the swap.
    std::unordered_map<int32_t, Vec3>& fresh = s.anchors_spare;
    fresh.clear();
    for (std::size_t i = 0; i < f.in.pieces.size(); ++i) {
        const BloodPiece& p = f.in.pieces[i];
        if (p.bleeds == 1 && !p.at_rest)
            trail_drops(f, fresh, kPieceKeyBase + static_cast<int32_t>(std::min<std::size_t>(i, INT32_MAX)),
                        p.position);
    }
    for (const BloodInstance& inst : f.in.instances) {
        if (inst.entity == 0 || inst.skip) continue;
        const BloodModel* m = f.model_of(inst.model);
        if (m && m->trails)
            trail_drops(f, fresh, static_cast<int32_t>(std::min<uint32_t>(inst.entity, INT32_MAX)),
                        inst.origin);
    }
    std::swap(s.anchors, s.anchors_spare);
}

} // namespace zorva::blood
