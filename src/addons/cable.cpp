/*
 * Simulates cable ropes as chains of points and turns them into model instances and textured
 * ribbons. In a frame, cable_fx_update poses the local hands and plugs and stores the plug ends in
 * the slot's rig. cable_world_step reads those ends, so it belongs after it; it moves one rope per
 * cable owner, lays the bolt links and moves the slack rope between the two hands.
 * cable_ropes_draw then builds ribbons from the stored points. The ropes and rigs live with the
 * caller and carry motion from frame to frame, each with the time of its last update.
 */
#include "src/addons/cable.h"

#include "src/debris/math/vec.h"

#include <algorithm>
#include <cmath>

namespace zorva::addons {

namespace {

constexpr float kDegrees = 57.29578f;
constexpr size_t kMaxInstances = 4096;

Vec3 lerp(Vec3 a, Vec3 b, float s) {
    return a + (b - a) * s;
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t round_half_away(float v) {
    return zcore::float_to_int(std::round(v));
}

// Lays the old shape over a new set of points by distance along the rope, so that a new bend does
// not make the rope jump straight. Both old and new need at least two points. With an old length
// of 30 and four new points, point 1 is taken 10 units along. Anchors keep the places the path
// gave them.
void reshape_from(CableRope& rope, const std::vector<Vec3>& old) {
    const size_t count = rope.points.size();
    std::vector<float> cumulative(old.size(), 0);
    for (size_t i = 1; i < old.size(); ++i) cumulative[i] = cumulative[i - 1] + length(old[i] - old[i - 1]);
    const float total = cumulative.back();
    std::vector<bool> anchor(count, false);
    for (uint32_t a : rope.anchors) anchor[a] = true;
    for (size_t j = 0; j < count; ++j) {
        if (anchor[j]) continue;
        const float k = static_cast<float>(j) / static_cast<float>(count - 1) * total;
        size_t m = 0;
        while (m < old.size() && !(cumulative[m] >= k)) ++m;
        // The search may end at 0 for the first point, or past the end through rounding; the clamp
        // keeps both i - 1 and i valid.
        const size_t i = std::clamp<size_t>(m, 1, old.size() - 1);
        const float f = std::clamp(
            (k - cumulative[i - 1]) / std::max(cumulative[i] - cumulative[i - 1], 0.0001f), 0.0f, 1.0f);
        rope.points[j] = old[i - 1] + (old[i] - old[i - 1]) * f;
    }
}

// Lays points straight along the path and records in anchors the index of each path point, from 0
// to the last point. Needs at least two path points, since the n - 1 spans are computed unsigned.
void rebuild(CableRope& rope, std::span<const Vec3> path, float cable_length, double time, bool keep_old) {
    const size_t n = path.size();
    std::vector<float> spans(n - 1);
    float total = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const float d = length(path[i + 1] - path[i]);
        spans[i] = d > 0.1f ? d : 0.1f; // NaN counts as the shortest span
        total += spans[i];
    }
    // Saturating conversions: a path or length of no number still gives a bounded budget.
    const float budget_f = std::floor(std::max(total, cable_length) / 10);
    // Roughly one segment per 10 units: a path of 300 with a cable of 500 gives 50. The lower
    // bound leaves one segment for each span, and the clamp needs it not to exceed the upper one,
    // which the caller's cap on the path ensures.
    const int32_t budget = std::clamp(zcore::float_to_int(budget_f), static_cast<int32_t>(n - 1),
                                      static_cast<int32_t>(kMaxRopeSegments));
    std::vector<Vec3> old;
    if (keep_old && rope.points.size() > 1) old = rope.points;
    rope.points.assign(1, path[0]);
    rope.anchors.assign(1, 0);
    for (size_t i = 0; i + 1 < n; ++i) {
        // Shares the budget by span length: 50 segments over spans of 100 and 200 give 17 and 33.
        // The minimum of one keeps the anchor indices strictly increasing, which the rest lengths
        // later divide by.
        const int32_t w = std::max(1, round_half_away(spans[i] * static_cast<float>(budget) / total));
        for (int32_t h = 1; h < w; ++h)
            rope.points.push_back(path[i] +
                                  (path[i + 1] - path[i]) * (static_cast<float>(h) / static_cast<float>(w)));
        rope.points.push_back(path[i + 1]);
        rope.anchors.push_back(static_cast<uint32_t>(rope.points.size() - 1));
    }
    // Only sized here; cable_rope_simulate fills in the values on each call.
    rope.rest.assign(n - 1, 0);
    if (!old.empty()) reshape_from(rope, old);
    // Equal positions mean no velocity, so a rebuilt rope starts at rest. The time set next makes
    // the caller's time step zero, so the rope is not moved in the call that rebuilt it.
    rope.previous = rope.points;
    rope.last_update = time;
}

} // namespace

// One step of a position-based rope: rebuild if the stored one no longer fits, pin the anchors to
// the path, move the free points by their inertia and gravity, pull stretched segments back, and
// last push points out of the hull. Gravity is positive downwards, and a null hull skips the
// collisions.
void cable_rope_simulate(CableRope& rope, std::span<const Vec3> full_path, float cable_length, double time,
                         float gravity, const zworld::Hull* hull) {
    // A rope takes at most 96 path points: the bends past that are dropped, the plug and the owner kept,
    // so that the segment budget (n - 1 .. 95) never inverts.
    std::vector<Vec3> capped;
    std::span<const Vec3> path = full_path;
    if (path.size() > kMaxRopePath) {
        capped.assign(path.begin(), path.begin() + (kMaxRopePath - 1));
        capped.push_back(path.back());
        // The span now views the local vector, which is why that is declared outside this block.
        path = capped;
    }
    const size_t n = path.size();
    if (n < 2) return;

    // After more than a quarter of a second without an update, the old shape and speed are not
    // worth keeping.
    const bool stale = time - rope.last_update > 0.25;
    const bool count_changed = rope.anchors.size() != n;
    bool far = false;
    // The anchors can be matched to the path only when the counts agree. An index outside the
    // points, or a path point farther from its anchor than the cable is long, as after a teleport,
    // calls for a fresh rope.
    if (!count_changed)
        for (size_t i = 0; i < n && !far; ++i)
            far = rope.anchors[i] >= rope.points.size() ||
                  length(rope.points[rope.anchors[i]] - path[i]) > cable_length;
    // A stale or far rope restarts straight along the path; one that merely gained or lost a bend
    // keeps its shape.
    if (stale || count_changed || far || rope.points.empty())
        rebuild(rope, path, cable_length, time, !(stale || far));

    // Long frames are cut to 0.05 s, which keeps the step stable, and a clock that runs backwards
    // gives 0.
    const double dt = std::clamp(time - rope.last_update, 0.0, 0.05);
    rope.last_update = time;

    float straight = 0;
    std::vector<float> s(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) straight += s[i] = length(path[i + 1] - path[i]);
    // Spare length is spread evenly over the spans: a cable of 500 on a path of 400 gives 1.25, so
    // each span's segments together rest at 1.25 times its straight length.
    float ratio = cable_length / std::max(straight, 0.1f);
    if (!(ratio >= 1.02f)) ratio = 0.97f; // barely longer than the path: hang slightly taut
    for (size_t i = 0; i + 1 < n; ++i)
        rope.rest[i] = s[i] * ratio / static_cast<float>(rope.anchors[i + 1] - rope.anchors[i]);

    const size_t count = rope.points.size();
    std::vector<uint8_t> anchor(count, 0);
    // Setting the previous position too leaves the anchors without velocity. This comes before the
    // early return below, so the ends follow the path even when no time has passed.
    for (size_t i = 0; i < n; ++i) {
        anchor[rope.anchors[i]] = 1;
        rope.points[rope.anchors[i]] = rope.previous[rope.anchors[i]] = path[i];
    }
    if (!(dt > 0)) return;

    // Where each point starts this step, for the collision traces.
    std::vector<Vec3> before;
    if (hull) before = rope.points;
    // Displacement for this step, not a speed: gravity 800 at the longest step of 0.05 s gives -2
    // units.
    const float g = -gravity * static_cast<float>(dt * dt);
    for (size_t i = 0; i < count; ++i) {
        if (anchor[i]) continue;
        const Vec3 p = rope.points[i];
        // The velocity is implied by the distance from the previous position, so no separate value
        // is stored. The factor damps it a little in each step.
        rope.points[i] = p + (p - rope.previous[i]) * 0.985f + Vec3{0, 0, g};
        rope.previous[i] = p;
    }
    // Each segment's rest length and which of its ends is pinned, worked out once for the 20 passes.
    struct Segment {
        float rest;
        uint8_t pinned; // bit 0 its first point, bit 1 its second
    };
    std::vector<Segment> segments(count - 1);
    for (size_t v = 0, span = 0; v + 1 < count; ++v) {
        // Moves on to the next span when the walk reaches its first anchor: with anchors 0, 17 and
        // 50, segments 0 to 16 use the first rest length and 17 to 49 the second.
        if (span + 1 < n && v == rope.anchors[span + 1]) ++span;
        segments[v] = {rope.rest[std::min(span, n - 2)],
                       static_cast<uint8_t>(anchor[v] | anchor[v + 1] << 1)};
    }
    // A pass walks the rope with the point it just moved held in hand: each segment starts where the
    // last one left its shared point, and the passes are bound by that chain.
    Vec3* const points = rope.points.data();
    // Correcting one segment disturbs its neighbours, so the passes are repeated to let the
    // corrections spread along the rope.
    for (int pass = 0; pass < 20; ++pass) {
        Vec3 a = points[0];
        for (size_t v = 0; v + 1 < count; ++v) {
            Vec3 b = points[v + 1];
            const Segment seg = segments[v];
            const Vec3 delta = b - a;
            const float d = length(delta);
            // The rope only resists stretching.
            if (d > seg.rest && !(d < 0.0001f) && seg.pinned != 3) {
                // The free end takes the whole correction when the other is pinned; otherwise both
                // share it. At length 12 and rest 10, a lone free end moves 2 units, two free ends
                // 1 each.
                if (seg.pinned == 1)
                    b = b - delta * ((d - seg.rest) / d);
                else if (seg.pinned == 2)
                    a = a + delta * ((d - seg.rest) / d);
                else {
                    // Halving is exact: the same halves as the whole correction's, one multiply sooner.
                    const Vec3 c = delta * ((d - seg.rest) / (d + d));
                    a = a + c;
                    b = b - c;
                }
            }
            points[v] = a;
            a = b;
        }
        points[count - 1] = a;
    }
    if (!hull) return;
    for (size_t i = 0; i < count; ++i) {
        if (anchor[i]) continue;
        // The trace runs from the start of the step to the final position, after the length
        // passes, because these can pull a point through a wall as well.
        const zworld::Trace t = zworld::hull_trace_line(*hull, before[i], rope.points[i]);
        if (t.fraction < 1 && !t.startsolid) {
            // Rests the point half a unit off the surface and keeps 30 percent of its velocity. A
            // point that began inside solid is left alone, as its trace has no usable surface.
            rope.points[i] = t.endpos + t.plane_normal * 0.5f;
            rope.previous[i] = rope.points[i] + (rope.previous[i] - rope.points[i]) * 0.3f;
        }
    }
}

// Builds one quad per segment, turned towards the eye, and adds one range for the whole rope. The
// replacement, if given, stands in for the last point. Indices count from the batch's current
// vertices, so several ropes can share a batch.
void rope_ribbon_build(std::span<const Vec3> points, std::optional<Vec3> replacement, Vec3 eye,
                       zframe::TextureId texture, zframe::LineBatch& batch) {
    const auto first = static_cast<uint32_t>(batch.indices.size());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec3 start = points[i];
        const Vec3 end = replacement && i + 2 == points.size() ? *replacement : points[i + 1];
        const Vec3 a = end - start;
        // Skips segments shorter than 0.01 units, which have no usable direction; the negated test
        // also catches NaN.
        if (!(dot(a, a) >= 0.0001f)) continue;
        const Vec3 mid = (start + end) * 0.5f;
        const Vec3 nrm = cross(a, eye - mid);
        if (!(dot(nrm, nrm) >= 0.000001f)) continue; // seen end-on
        // Half the width across the view, so the ribbon is 1.8 units wide.
        const Vec3 w = nrm * (0.9f / length(nrm));
        // Half the segment plus 0.54 units at each end, so neighbouring quads overlap and bends
        // show no gaps: a segment of 10 gets a quad 11.08 long.
        const Vec3 h = a * (0.54f / length(a)) + a * 0.5f;
        const auto base = static_cast<uint32_t>(batch.vertices.size());
        const std::pair<Vec3, std::array<float, 2>> corners[4] = {
            {mid - h - w, {0, 0}}, {mid + h - w, {1, 0}}, {mid + h + w, {1, 1}}, {mid - h + w, {0, 1}}};
        for (const auto& [p, uv] : corners) batch.vertices.push_back({{p.x, p.y, p.z}, uv, 0xFFFFFFFFu});
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) batch.indices.push_back(base + k);
    }
    const auto added = static_cast<uint32_t>(batch.indices.size()) - first;
    // A rope with no visible segment adds no range, so the batch holds no empty draws.
    if (added > 0) batch.ranges.push_back(addon_line_range(texture, first, added, 0));
}

// Builds a frame from the plug axis and a rough aim: u is perpendicular to both, and v is the aim
// with its part along the axis removed. Pitch and yaw come from u, roll from v. Mirroring reverses
// u and leaves v as it was. Side and aim must not be parallel.
HandPose cable_hand_pose(Vec3 grip, Vec3 aim, Vec3 side, bool mirrored) {
    const Vec3 s = mirrored ? side * -1.0f : side;
    const Vec3 u = normalise(cross(s, aim));
    const Vec3 v = normalise(cross(u, s));
    HandPose pose;
    const float pitch = std::atan2(u.z, std::sqrt(u.x * u.x + u.y * u.y));
    const float yaw = std::atan2(u.y, u.x);
    // The left and up directions that this pitch and yaw give without roll; the angle of v between
    // them is the roll.
    const Vec3 left0{-std::sin(yaw), std::cos(yaw), 0};
    const Vec3 up0{-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), std::cos(pitch)};
    pose.pitch = pitch * kDegrees;
    pose.yaw = yaw * kDegrees;
    pose.roll = std::atan2(-dot(v, left0), dot(v, up0)) * kDegrees;
    pose.position = grip + v * 2.5f + u * 0.5f + side * 3.0f;
    return pose;
}

namespace {

ModelInstance instance_of(zframe::ModelId model, Vec3 origin, Vec3 angles, bool view_model) {
    ModelInstance m;
    m.kind = 0;
    m.model = model;
    m.origin = origin;
    m.angles = angles;
    m.frame_blend = 1;
    m.alpha = 1;
    m.is_view_model = view_model ? 1 : 0;
    return m;
}

// Angles of the direction opposite to side.
Vec3 plug_angles(Vec3 side) {
    return {std::atan2(-side.z, std::sqrt(side.x * side.x + side.y * side.y)) * kDegrees,
            std::atan2(-side.y, -side.x) * kDegrees, 0};
}

// Brings an angle difference into -180 to 180, so that a turn across north stays small: 350
// becomes -10. Holds for inputs from -540 up.
float wrap(float x) {
    return std::fmod(x + 540.0f, 360.0f) - 180.0f;
}

// The velocity is updated before the position that uses it, which keeps the spring stable. The
// drive is added as it is, not scaled by dt, since it is already a kick for this step.
void spring_step(Spring& s, float dt, float k, float damp, std::array<float, 2> drive) {
    for (int i = 0; i < 2; ++i) {
        s.velocity[i] += dt * (-k * s.position[i] - damp * s.velocity[i]) + drive[i];
        s.position[i] = std::clamp(s.position[i] + dt * s.velocity[i], -6.0f, 6.0f);
    }
}

std::optional<zframe::ModelId> handle_of(std::string_view name, AddonModelServices& s) {
    auto r = addon_model_ensure(name, s.cache, s.fs, s.port, s.report);
    if (!r || r->state == view::kModelFailed) return std::nullopt;
    return r->handle;
}

} // namespace

std::vector<ModelInstance> cable_fx_update(std::vector<CableViewRig>& rigs, uint32_t slot,
                                           std::span<const CableEffect> cables, double time,
                                           const AddonView& view, AddonModelServices& services) {
    const auto hand_l = handle_of("@cable_hand_l", services);
    const auto hand_r = handle_of("@cable_hand_r", services);
    const auto plug = handle_of("@cable_plug", services);
    // All three models are needed. Returning here leaves the rigs untouched, perhaps without an
    // entry for this slot, which is why the later functions check the size.
    if (!hand_l || !hand_r || !plug) return {};
    const CableEffect* mine = nullptr;
    for (const CableEffect& c : cables)
        if (c.slot == slot) {
            mine = &c;
            break;
        }
    const bool deployed = mine != nullptr, live = mine && mine->live;
    if (rigs.size() < static_cast<size_t>(slot) + 1) rigs.resize(static_cast<size_t>(slot) + 1);
    // Taken after the resize, which may move the elements.
    CableViewRig& rig = rigs[slot];

    const AddonViewAxes ax = addon_view_axes(view.angles);
    const Vec3 f = ax.forward, r = ax.right, u = ax.up, o = view.origin;
    const float tf = static_cast<float>(time);
    const double dt_d = std::clamp(time - rig.last_update, 0.0, 0.05);
    // The first update has no earlier view to compare with, so it only stores the current one;
    // otherwise the hands would get a huge kick.
    if (rig.last_update > 0 && dt_d > 0) {
        const float dt = static_cast<float>(dt_d);
        const Vec3 v = (o - rig.previous_origin) * (1 / dt);
        const Vec3 a = (v - rig.previous_velocity) * (1 / dt);
        const std::array<float, 2> drive{
            0.9f * wrap(view.angles.y - rig.previous_angles.y) - 0.0004f * dot(a, r),
            0.9f * wrap(view.angles.x - rig.previous_angles.x) - 0.0004f * dot(a, u)};
        const std::array<float, 2> shake =
            live ? std::array<float, 2>{0.6f * std::sin(97 * tf), 0.6f * std::cos(131 * tf)}
                 : std::array<float, 2>{};
        const std::array<float, 2> ab{drive[0] + shake[0], drive[1] + shake[1]};
        // Springs a and b tilt the left and right plug axes and also get the shake of a live
        // cable. The softer, more damped c moves both hands together at a fraction of the drive.
        spring_step(rig.a, dt, 160, 7, ab);
        spring_step(rig.b, dt, 160, 7, ab);
        spring_step(rig.c, dt, 90, 14, {0.15f * drive[0], 0.15f * drive[1]});
        rig.previous_velocity = v;
        // Moves at 4 per second, so the change between holding and deployed takes a quarter of a
        // second.
        rig.hold += std::clamp((deployed ? 1.0f : 0.0f) - rig.hold, -4 * dt, 4 * dt);
    }
    rig.last_update = time;
    rig.previous_angles = view.angles;
    rig.previous_origin = o;

    // Smooths the ends of the movement: 0.25 becomes about 0.16, and 0.5 stays 0.5.
    const float h = rig.hold, s = h * h * (3 - 2 * h);
    const Vec3 sway = r * rig.c.position[0] + u * rig.c.position[1];
    const float bob = 0.25f * std::sin(2.2f * tf);
    std::vector<ModelInstance> out;

    const Vec3 grip_l = o + f * 18 - r * (10 + 6 * s) - u * (10.5f + 24 * s) + sway + u * bob;
    const Vec3 aim_l = f + u * 0.45f + r * 0.55f;
    const Vec3 side_l =
        normalise(u + f * 0.55f + r * 0.25f + (r * rig.a.position[0] + u * rig.a.position[1]) * (1 / 30.0f));
    const HandPose pose_l = cable_hand_pose(grip_l, aim_l, side_l, true);
    // Stored even when the left hand is not drawn, because the slack rope's path uses it.
    rig.left_plug_back = pose_l.position - side_l * 6;
    // By now the left hand has been lowered nearly 24 units, so it is left out along with its
    // plug.
    if (s < 0.95f) {
        out.push_back(instance_of(*hand_l, grip_l, {pose_l.pitch, pose_l.yaw, pose_l.roll}, true));
        out.push_back(instance_of(*plug, pose_l.position, plug_angles(side_l), true));
    }

    // The right hand blends from the two-handed pose at s = 0 to the pointing pose at s = 1.
    const Vec3 aim_r = lerp(f + u * 0.45f - r * 0.55f, f * 0.8f + u * 0.9f - r * 0.1f, s);
    const Vec3 side_r =
        normalise(lerp(normalise(u + f * 0.55f - r * 0.25f), normalise(f + u * 0.25f - r * 0.15f), s) +
                  (r * rig.b.position[0] + u * rig.b.position[1]) * (1 / 30.0f));
    const Vec3 grip_r = o + f * (18 + 4 * s) + r * (10 + s) - u * (10.5f + 2.5f * s) + sway + u * bob;
    const HandPose pose_r = cable_hand_pose(grip_r, aim_r, side_r, false);
    const Vec3 plug_r = pose_r.position + side_r * (3.5f * s);
    out.push_back(instance_of(*hand_r, grip_r, {pose_r.pitch, pose_r.yaw, pose_r.roll}, true));
    out.push_back(instance_of(*plug, plug_r, plug_angles(side_r), true));
    // The plug's ends lie 6 units either side of its position: bolts start at the front, and ropes
    // meet the back.
    rig.right_plug_front = plug_r + side_r * 6;
    rig.right_plug_back = plug_r - side_r * 6;
    return out;
}

std::vector<uint8_t> cable_texture_build() {
    std::vector<uint8_t> out(kCableTextureSide * kCableTextureSide * 4);
    for (uint32_t row = 0; row < kCableTextureSide; ++row) {
        // Distance of the row from the middle of the rope, which makes the centre bright and the
        // edges dark: row 0 gives grey 22 and row 7 gives 64, with blue 69. Only rows differ,
        // matching the ribbon's second coordinate, which runs across its width.
        const float a = std::fabs((static_cast<float>(row) + 0.5f) * 0.125f - 1);
        const float k = std::trunc(std::clamp((1 - a) * (1 - a) * 48 + 22, 0.0f, 255.0f));
        const auto kb = static_cast<uint8_t>(k);
        const auto blue = static_cast<uint8_t>(std::trunc(std::clamp(k * 1.08f, 0.0f, 255.0f)));
        for (uint32_t col = 0; col < kCableTextureSide; ++col) {
            uint8_t* p = &out[(row * kCableTextureSide + col) * 4];
            p[0] = kb, p[1] = kb, p[2] = blue, p[3] = 255;
        }
    }
    return out;
}

zframe::LineRange addon_line_range(zframe::TextureId texture, uint32_t first, uint32_t count,
                                   uint32_t flags) {
    // Splits the flags into bytes, lowest first: 0x0102 becomes 2, 1, 0, 0.
    return {texture,
            first,
            count,
            static_cast<uint8_t>(flags),
            static_cast<uint8_t>(flags >> 8),
            static_cast<uint8_t>(flags >> 16),
            static_cast<uint8_t>(flags >> 24)};
}

namespace {

// Finds the slot's rope or adds an empty one. The reference holds only until the next new slot,
// since adding may move the elements.
CableRope& rope_of(std::vector<CableWorldRope>& ropes, uint8_t slot) {
    for (CableWorldRope& r : ropes)
        if (r.slot == slot) return r.rope;
    ropes.push_back({slot, {}});
    return ropes.back().rope;
}

void push_limited(std::vector<ModelInstance>& out, const ModelInstance& m) {
    if (out.size() < kMaxInstances) out.push_back(m);
}

// Turns a point about the vertical axis through `m` by the heading change, then moves it with the midpoint.
Vec3 carried(Vec3 p, Vec3 m, Vec3 m2, float c, float s) {
    const Vec3 d = p - m;
    return Vec3{m.x + d.x * c - d.y * s, m.y + d.x * s + d.y * c, p.z} + (m2 - m);
}

} // namespace

void cable_world_step(std::vector<CableWorldRope>& ropes, std::vector<CableViewRig>& rigs,
                      std::span<const CableEffect> cables, const CableFrame& frame,
                      AddonModelServices& services, std::vector<ModelInstance>& instances) {
    // Zero, negative and NaN gravity fall back to 800.
    const float gravity = frame.gravity > 0 ? frame.gravity : 800;
    // The plug belongs with the hands: it is drawn only when all three of the cable's models are there.
    const auto hand_l = handle_of("@cable_hand_l", services);
    const auto hand_r = handle_of("@cable_hand_r", services);
    auto plug = handle_of("@cable_plug", services);
    if (!hand_l || !hand_r) plug.reset();
    // One roll generator for every link of the frame, so two cables never twist alike.
    const double ms = frame.time * 1000.0 > 0 ? std::min(frame.time * 1000.0, 4294967295.0) : 0.0; // NaN: 0
    // The generator below would stay at zero for ever if it started there, so the lowest bit is
    // set.
    uint32_t x = static_cast<uint32_t>(ms) | 1u;
    for (const CableEffect& c : cables) {
        const Vec3 dir = c.direction;
        if (plug)
            push_limited(instances,
                         instance_of(*plug, c.plug + dir * 4.5f,
                                     {std::atan2(dir.z, std::sqrt(dir.x * dir.x + dir.y * dir.y)) * kDegrees,
                                      std::atan2(dir.y, dir.x) * kDegrees, 0},
                                     false));
        // Without a present owner the plug is still drawn, but there is no second end for a rope.
        if (c.slot >= frame.owners.size() || !frame.owners[c.slot].present) continue;
        const CableOwner& owner = frame.owners[c.slot];
        std::vector<Vec3> path;
        path.reserve(c.bends.size() + 2);
        path.push_back(c.plug + dir * 11);
        path.insert(path.end(), c.bends.begin(), c.bends.end());
        path.push_back(owner.origin + Vec3{0, 0, 6});
        CableRope& rope = rope_of(ropes, c.slot);
        // A second call at the same time leaves the rope alone, unless it has no points yet.
        if (frame.time > rope.last_update || rope.points.empty())
            cable_rope_simulate(rope, path, c.length, frame.time, gravity, frame.hull);

        if (!frame.bolt_model || !c.live) continue;
        Vec3 hand;
        // The local player's bolts start at the plug seen in the hand. For others a point 18 units
        // ahead and 14 up stands in for it.
        if (c.slot == frame.local_slot && frame.local_holds_cable && frame.local_slot < rigs.size()) {
            hand = rigs[frame.local_slot].right_plug_front;
        } else {
            const float yaw = owner.yaw / kDegrees;
            hand = owner.origin + Vec3{std::cos(yaw), std::sin(yaw), 0} * 18 + Vec3{0, 0, 14};
        }
        const Vec3 to = c.arc_end - hand;
        const float d = length(to);
        // Under one unit there is nothing to span, and the division below needs a distance that is
        // not zero; NaN stops here too.
        if (!(d >= 1)) continue;
        const Vec3 step = to * (1 / d);
        const Vec3 angles{std::atan2(step.z, std::sqrt(step.x * step.x + step.y * step.y)) * kDegrees,
                          std::atan2(step.y, step.x) * kDegrees, 0};
        // One link per 30 units, each with a random roll: a distance of 100 gets four, at 0, 30,
        // 60 and 90.
        for (uint32_t j = 0; 30.0f * static_cast<float>(j) < d && instances.size() < kMaxInstances; ++j) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            push_limited(instances,
                         instance_of(*frame.bolt_model, hand + step * (30.0f * static_cast<float>(j)),
                                     {angles.x, angles.y, static_cast<float>(x % 360)}, false));
        }
    }

    if (!frame.local_holds_cable || frame.local_slot >= rigs.size()) return;
    CableViewRig& rig = rigs[frame.local_slot];
    if (!(rig.hold < 0.95f)) return;
    CableRope& slack = rig.slack;
    if (!(frame.time > slack.last_update) && !slack.points.empty()) return;
    // The slack rope is kept in world space, so it is first carried along with the hands.
    // Otherwise the player's own running and turning would whip it about. The previous positions
    // move the same way, which keeps its swing relative to the hands.
    if (slack.anchors.size() == 2 && slack.points.size() >= 2) {
        const Vec3 a0 = slack.points[slack.anchors[0]], b0 = slack.points[slack.anchors[1]];
        const Vec3 a1 = rig.left_plug_back, b1 = rig.right_plug_back;
        const Vec3 m = (a0 + b0) * 0.5f, m2 = (a1 + b1) * 0.5f;
        const Vec3 d0 = b0 - a0, d1 = b1 - a1;
        float turn = 0;
        // A nearly vertical line between the plugs has no reliable heading, so it is carried
        // without turning.
        if (d0.x * d0.x + d0.y * d0.y > 1 && d1.x * d1.x + d1.y * d1.y > 1)
            turn = std::atan2(d1.y, d1.x) - std::atan2(d0.y, d0.x);
        const float c = std::cos(turn), s = std::sin(turn);
        std::vector<bool> anchor(slack.points.size(), false);
        for (uint32_t i : slack.anchors)
            if (i < anchor.size()) anchor[i] = true;
        for (size_t i = 0; i < slack.points.size(); ++i) {
            // The anchors are skipped because the simulation pins them to the new plug ends
            // anyway.
            if (anchor[i]) continue;
            slack.points[i] = carried(slack.points[i], m, m2, c, s);
            slack.previous[i] = carried(slack.previous[i], m, m2, c, s);
        }
    }
    const Vec3 path[2] = {rig.left_plug_back, rig.right_plug_back};
    cable_rope_simulate(slack, path, 70, frame.time, gravity, frame.hull);
}

void cable_ropes_draw(const std::vector<CableWorldRope>& ropes, const std::vector<CableViewRig>& rigs,
                      const CableFrame& frame, Vec3 eye, zframe::TextureId texture,
                      zframe::LineBatch& batch) {
    const bool rig = frame.local_holds_cable && frame.local_slot < rigs.size();
    for (const CableWorldRope& r : ropes) {
        std::optional<Vec3> end;
        // The simulated rope ends near the owner's origin; for the local player the last point is
        // drawn at the plug in the hand instead.
        if (rig && r.slot == frame.local_slot) end = rigs[frame.local_slot].right_plug_back;
        rope_ribbon_build(r.rope.points, end, eye, texture, batch);
    }
    // The same limit at which cable_world_step stops moving the slack rope, so a frozen one is not
    // drawn.
    if (rig && rigs[frame.local_slot].hold < 0.95f)
        rope_ribbon_build(rigs[frame.local_slot].slack.points, std::nullopt, eye, texture, batch);
}

} // namespace zorva::addons
