/*
 * Estimates how much of a sound the world blocks and reports it for dynamic and static sounds. A
 * probe traces lines from the listener to the source and to points around it, using the node walk
 * to leave out points buried in solid. A starting sound is recorded in the caller's track list
 * and, given a world and a view, probed and sent to the mixer at once. The batch builder later
 * prunes that same list and probes what remains.
 */
#include "zsound/occlusion.h"

#include "zcore/mathlib.h"

#include <algorithm>
#include <cmath>

namespace zsound {

namespace {

float dist2(const Vec3& a, const Vec3& b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

Vec3 vec(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

void right_up(const Vec3& angles, Vec3& right, Vec3& up) {
    const auto av = zcore::angle_vectors(angles[0], angles[1], angles[2]);
    right = vec(av.right);
    up = vec(av.up);
}

} // namespace

std::optional<int32_t> occlusion_point_contents(const OcclusionWorld& world, const Vec3& p) {
    int32_t n = world.head;
    // A looping tree in a downloaded map must not hang the frame: a walk longer than the tree is deep
    // can only be going round.
    const std::size_t budget = world.nodes.size() + 1;
    // One step is spent per node plus one to return the contents: a chain of 3 nodes is resolved
    // on the fourth step.
    for (std::size_t step = 0; step < budget; ++step) {
        if (n < 0) return n;
        if (static_cast<std::size_t>(n) >= world.nodes.size()) return std::nullopt;
        const OcclusionNode& node = world.nodes[static_cast<std::size_t>(n)];
        if (node.plane >= world.planes.size()) return std::nullopt;
        const OcclusionPlane& plane = world.planes[node.plane];
        // Axial planes need a single coordinate instead of the dot product. A point exactly on a
        // plane has d = 0 and goes to the front child.
        const float d =
            plane.type >= 0 && plane.type < 3
                ? p[static_cast<std::size_t>(plane.type)] - plane.dist
                : p[0] * plane.normal[0] + p[1] * plane.normal[1] + p[2] * plane.normal[2] - plane.dist;
        n = node.children[d < 0 ? 1 : 0];
    }
    return std::nullopt;
}

float sound_occlusion_probe(const OcclusionWorld& world, const Vec3& listener, const Vec3& right,
                            const Vec3& up, const Vec3& source) {
    const float d2 = dist2(listener, source);
    // The limits are squared distances, 24 and 1150 units. Outside them the sound counts as clear,
    // and the negated test sends a NaN distance the same way.
    if (!(d2 >= 576.0f && d2 <= 1322500.0f)) return 0;
    std::array<Vec3, 5> points{source};
    for (std::size_t i = 0; i < 3; ++i) {
        points[1][i] = source[i] + 14 * right[i];
        points[2][i] = source[i] - 14 * right[i];
        points[3][i] = source[i] + 14 * up[i];
        points[4][i] = source[i] - 14 * up[i];
    }
    int traced = 0, blocked = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            // A side point inside a wall, or one whose walk fails, would say nothing about the
            // source, so it leaves the count. With one point skipped and 2 of the other 4 blocked,
            // the result is 0.5. The source itself is traced without this test.
            auto contents = occlusion_point_contents(world, points[i]);
            if (!contents || *contents == kContentsSolid) continue;
        }
        ++traced;
        const float f = world.trace_line ? world.trace_line(listener, points[i]) : 1.0f;
        if (f < 0.96f) ++blocked;
    }
    return traced == 0 ? 0.0f : static_cast<float>(blocked) / static_cast<float>(traced);
}

void sound_occlusion_update(std::vector<OcclusionTrack>& tracks, const zcore::CvarRegistry& cvars,
                            int32_t view_entity, const OcclusionWorld* world,
                            const std::optional<OcclusionView>& view, int32_t entity, int32_t entity_channel,
                            const Vec3& origin, double duration, double now, SoundHandle& handle) {
    const auto on = zcore::cvar_value(cvars, "s_occlusion");
    if (!on || *on == 0 || entity == view_entity) return;
    // NaN is handled apart because std::clamp would pass it through, and an expiry of NaN would
    // never compare as past.
    const double expiry = now + (std::isnan(duration) ? 0.25 : std::clamp(duration, 0.25, 12.0));
    auto it = tracks.end();
    // Channel 0 matches no earlier track, so sounds on it each get their own. Other channels
    // refresh the track they already have.
    if (entity_channel != 0)
        it = std::find_if(tracks.begin(), tracks.end(), [&](const OcclusionTrack& t) {
            return t.entity == entity && t.entity_channel == entity_channel;
        });
    if (it != tracks.end()) {
        it->origin = origin;
        it->expiry = expiry;
    } else {
        while (tracks.size() >= kOcclusionTracks) tracks.erase(tracks.begin());
        tracks.push_back({expiry, entity, entity_channel, origin});
    }
    // The track is already stored here, so a later batch can still probe the sound.
    if (!view || !world) return;
    Vec3 right, up;
    right_up(view->angles, right, up);
    float occ = sound_occlusion_probe(*world, view->origin, right, up, origin);
    occ = std::isnan(occ) ? 0.0f : std::clamp(occ, 0.0f, 1.0f);
    mixer_send(handle, ChannelOcclusion{entity, entity_channel, occ});
}

OcclusionBatch occlusion_batch_build(std::vector<OcclusionTrack>& tracks, const OcclusionWorld& world,
                                     const OcclusionView& view, std::span<const Vec3> statics, double now) {
    std::erase_if(tracks, [now](const OcclusionTrack& t) { return t.expiry < now; });
    Vec3 right, up;
    right_up(view.angles, right, up);
    OcclusionBatch batch;
    for (const OcclusionTrack& t : tracks)
        batch.dynamic.push_back(
            {t.entity, t.entity_channel, sound_occlusion_probe(world, view.origin, right, up, t.origin)});
    // The index into `statics` travels with each result, since sounds out of range leave gaps in
    // the batch.
    for (std::size_t i = 0; i < statics.size(); ++i)
        if (dist2(statics[i], view.origin) <= 1050.0f * 1050.0f)
            batch.statics.push_back({i, sound_occlusion_probe(world, view.origin, right, up, statics[i])});
    return batch;
}

} // namespace zsound
