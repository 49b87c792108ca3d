/*
 * Turns recorded gunshots and moving pellet entities into glowing beams for the current frame.
 * Shots are stored with a start, an end and a time, and their streaks are worked out afresh from
 * the client time on each call. Pellets keep no history here: their streaks come from the origins
 * in the last two server messages. Both kinds meet in state.segments, which is then drawn with one
 * glow texture that is created on first need and kept.
 */
#include "src/view/frame_tracers.h"

#include "src/view/frame_lines.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

constexpr float kTracerSpeed = 4500;

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 mul(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}

std::vector<uint8_t> glow_pixels() {
    std::vector<uint8_t> px(16 * 16 * 4, 255);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const float d = std::sqrt((j - 7.5f) * (j - 7.5f) + (i - 7.5f) * (i - 7.5f));
            const float a = std::max(0.0f, 1 - d / 7.5f);
            px[static_cast<std::size_t>((i * 16 + j) * 4 + 3)] =
                static_cast<uint8_t>(std::clamp(std::pow(a, 1.5f) * 255, 0.0f, 255.0f));
        }
    return px;
}

} // namespace

Vec3 tracer_muzzle(const ViewBlock& view) {
    const auto av = zcore::angle_vectors(view.angles.x, view.angles.y, view.angles.z);
    return add(add(add(view.origin, mul(av.forward, 18)), mul(av.right, 2)), mul(av.up, -9));
}

void tracer_shots_record(std::vector<TracerShot>& shots, std::span<const Vec3> hits,
                         const impacts::HitSources& sources, const ViewBlock& view, double now) {
    if (hits.empty()) return;
    const Vec3 muzzle = tracer_muzzle(view);
    for (const Vec3& p : hits) shots.push_back({now, impacts::hit_source_estimate(sources, muzzle, p), p});
    // New shots go to the back, so the front holds the oldest: 520 shots lose their first 8.
    if (shots.size() > kMaxTracerShots)
        shots.erase(shots.begin(),
                    shots.begin() + static_cast<std::ptrdiff_t>(shots.size() - kMaxTracerShots));
}

// The streak's head advances with age and stops at the end point. For a 900-unit shot aged 0.1 s
// with a 40-unit offset, the faint streak spans 40 to 490 and the bright one 340 to 490.
bool tracer_segments_build(const TracerShot& shot, double now, Vec3 eye, std::vector<TracerSegment>& out) {
    const Vec3 along = sub(shot.end, shot.start);
    const float d = length(along);
    const Vec3 u = d > 0 ? mul(along, 1 / d) : Vec3{};
    double age = now - shot.spawn_time;
    if (!std::isfinite(age)) age = 0;
    // Full strength until the head has had time to arrive, then a fade over 0.18 s: 0.09 s after
    // arrival gives 0.5. The negated test below also ends a shot whose strength is NaN.
    const float e = static_cast<float>(1 - std::max(age - d / kTracerSpeed, 0.0) / 0.18);
    if (!(e > 0)) return false;
    // The first part of the flight is hidden inside the gun.
    const float s = length(sub(eye, shot.start)) < 1 ? 0 : std::min(0.5f * d, 40.0f);
    const float h = std::min(static_cast<float>(age * kTracerSpeed) + s, d);
    const float t = std::max(h - 150, s);
    out.push_back({add(shot.start, mul(u, s)), add(shot.start, mul(u, h)), 0.6f * e});
    out.push_back({add(shot.start, mul(u, t)), add(shot.start, mul(u, h)), e});
    return true;
}

void tracers_frame(TracerState& state, std::vector<TracerShot>& shots, const zclient::ClientState& client,
                   const ViewBlock& view, FrameRenderPort* port, zframe::LineBatch& lines) {
    const double now = client.time;
    // When the clock steps back, such shots would otherwise linger until it caught up.
    std::erase_if(shots, [&](const TracerShot& s) { return s.spawn_time > now; });
    const auto av = zcore::angle_vectors(view.angles.x, view.angles.y, view.angles.z);
    const Vec3 eye = view.origin;
    const Vec3 muzzle = tracer_muzzle(view);
    state.pellets.clear();
    state.segments.clear();
    const double latest = client.mtime[0];
    const bool new_message = latest - client.mtime[1] > 0.001;
    for (const auto& en : client.entities) {
        // Entities not refreshed by the latest message are skipped.
        if (en.model == 0 || en.msg_time != latest || !(en.effects & 0x80)) continue;
        const Vec3 p = en.origin;
        state.pellets.push_back(p);
        if (!new_message) continue;
        const Vec3 motion = sub(en.msg_origins[0], en.msg_origins[1]);
        const float dist = length(motion);
        if (!(dist >= 1)) continue;
        const Vec3 rel = sub(p, eye);
        // A pellet close in front of the eye is joined to the muzzle; others trail 150 units back
        // along their motion.
        const Vec3 from =
            length(rel) < 300 && dot(rel, av.forward) > 0 ? muzzle : sub(p, mul(motion, 150 / dist));
        state.segments.push_back({from, p, 1});
    }
    // The predicate also appends the streaks. std::erase_if calls it once per shot, so none is
    // doubled.
    std::erase_if(
        shots, [&](const TracerShot& s) { return !tracer_segments_build(s, now, muzzle, state.segments); });
    if (state.segments.empty()) return;
    if (!state.glow_built) {
        if (!port) return;
        auto made = port->create_texture(16, 16, glow_pixels(), 3);
        if (!made) return; // tried again next frame
        state.glow = *made;
        state.glow_built = true;
    }
    // Taken before the beams are added, so the pushed range starts at the first of them.
    const auto first = static_cast<uint32_t>(lines.indices.size());
    for (const TracerSegment& s : state.segments) {
        line_batch_beam(lines, s.from, s.to, eye, av.right, 4, pack_colour(255, 150, 60, 0), 0.45f * s.alpha);
        line_batch_beam(lines, s.from, s.to, eye, av.right, 1, pack_colour(255, 240, 200, 0), s.alpha);
    }
    line_batch_push_range(lines, state.glow, first, 2, 0);
}

} // namespace zorva::view
