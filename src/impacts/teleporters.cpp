/*
 * Collects the teleporter polygons of each submodel once, then tests impacts against them. The
 * build has to run first, since the update reads the polygons and the any flag it leaves in the
 * shared state. An update estimates where the shot came from, intersects a short segment around
 * the impact with the polygons, checks that the crossing is in sight, and records ripples and
 * explosions in that same state.
 */
#include "src/impacts/teleporters.h"

#include "src/debris/math/vec.h"

#include <algorithm>

namespace zorva::impacts {

namespace {

bool teleporter_name(std::string_view name) {
    // The prefix has five characters, so shorter names must be refused before name[i] is read.
    if (name.size() <= 4) return false;
    constexpr std::string_view kPrefix = "*tele";
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

} // namespace

std::optional<FacePolygon> teleporter_face_next(const zformats::BspFile& map, uint64_t& face, uint64_t end) {
    FacePolygon poly;
    while (face < end) {
        // Advancing before the checks means that neither a skipped face nor an answered one is met
        // again by the loop or the next call.
        const uint64_t f = face++;
        if (f >= map.faces.size()) return std::nullopt;
        const zformats::MipTexture* tex = face_texture(map, map.faces[f]);
        if (!tex || !teleporter_name(tex->name)) continue;
        face_polygon(map, f, poly);
        if (poly.size() >= 3) return poly;
    }
    return std::nullopt;
}

bool teleporter_impacts_build(TeleporterImpacts& state, const zformats::BspFile& map) {
    // polygons is set even when no face was found, so a map without teleporters is scanned once;
    // it must be emptied before another map is built.
    if (state.polygons) return state.any;
    std::vector<std::vector<FacePolygon>> lists(map.models.size());
    bool any = false;
    for (std::size_t m = 0; m < map.models.size(); ++m) {
        const zformats::BspModel& model = map.models[m];
        if (model.first_face < 0 || model.num_faces <= 0) continue;
        uint64_t face = static_cast<uint64_t>(model.first_face);
        const uint64_t end = face + static_cast<uint64_t>(model.num_faces);
        while (auto poly = teleporter_face_next(map, face, end)) lists[m].push_back(std::move(*poly));
        any = any || !lists[m].empty();
    }
    state.polygons = std::move(lists);
    state.any = any;
    return any;
}

std::optional<float> polygon_list_segment_hit(std::span<const FacePolygon> polygons, const Vec3& start,
                                              const Vec3& end) {
    std::optional<float> best;
    for (const FacePolygon& p : polygons) {
        // The polygon is cut into a fan around p[0]: a quad gives (0, 1, 2) and (0, 2, 3). A flat
        // polygon is crossed at one point, so the first triangle hit settles it.
        for (std::size_t k = 1; k + 1 < p.size(); ++k) {
            const SegmentHit h = segment_triangle_hit(start, end, {p[0], p[k], p[k + 1]});
            if (!h.hit) continue;
            if (!best || h.fraction < *best) best = h.fraction;
            break;
        }
    }
    return best;
}

bool teleporter_impacts_update(TeleporterContext& c, bool shot, uint8_t event_class, const Vec3& p) {
    if (!c.world) return false;
    const Vec3 s = hit_source_estimate(c.sources, c.fallback, p);
    const Vec3 d = normalise(p - s);
    const float reach = std::min(length(p - s), 128.0f);
    // With the source 500 units away the segment runs from 128 before p to 16 past it, so p sits
    // at 128 / 144 = 0.89 and a face just behind the impact still counts.
    const Vec3 start = p - d * reach, end = p + d * 16;
    if (!c.state.any || !c.state.polygons) return false;
    const auto& lists = *c.state.polygons;
    std::optional<float> t;
    if (!lists.empty()) t = polygon_list_segment_hit(lists[0], start, end);
    for (const BrushEntityBox& e : c.world->entities()) {
        if (e.model >= lists.size() || lists[e.model].empty()) continue;
        const auto h =
            polygon_list_segment_hit(lists[e.model], brush_to_local(e, start), brush_to_local(e, end));
        // Both ends were moved into the entity's own frame, which keeps fractions along the
        // segment, so h and t compare directly.
        if (h && (!t || *h < *t)) t = h;
    }
    if (!t) return false;
    const auto contents = point_hull_contents(c.world->hulls(), start);
    if (!contents || *contents == -2) return false;
    const Vec3 q = start + (end - start) * *t;
    const zpart::FxTrace seen = c.world->trace(start, q);
    const Vec3 reached = from_fx(seen.end) - q;
    // The trace must get within half a unit of the crossing; the negated test refuses a NaN
    // distance as well.
    if (!(dot(reached, reached) <= 0.25f)) return false;
    if (c.windows) {
        const bool flagged = event_class == 0   ? c.flags.bullets
                             : event_class == 1 ? c.flags.nails
                                                : c.flags.scorches;
        if (!c.effects_on && !shot) return true;
        if (c.effects_on || flagged) {
            // A ripple under 0.025 s old and less than 4 units away stands in for this one.
            const bool near =
                std::any_of(c.state.ripples.begin(), c.state.ripples.end(), [&](const TeleporterRipple& r) {
                    const Vec3 d2 = r.position - q;
                    return static_cast<double>(c.now) - r.time < 0.025 && dot(d2, d2) < 16;
                });
            if (!near) {
                if (c.state.ripples.size() >= kTeleporterRipples)
                    c.state.ripples.erase(c.state.ripples.begin());
                c.state.ripples.push_back({q, static_cast<float>(c.now)});
            }
        }
    }
    if (shot && event_class == 2) {
        if (c.state.explosions.size() >= kTeleporterExplosions) c.state.explosions.pop_front();
        // Stores the impact point p, while ripples store the crossing q.
        c.state.explosions.push_back({p, c.now});
    }
    return true;
}

} // namespace zorva::impacts
