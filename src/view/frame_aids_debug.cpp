/*
 * Draws the debug overlays into the frame's line batch: clip hull faces, trigger boxes, the point
 * trail, and entity boxes with their links. `debug_overlays_draw` reads the settings on each call
 * and fetches triggers and entity boxes anew from the local server; only the hull faces and the
 * white texture are kept in the state. Each group notes the index count, adds its geometry and
 * then pushes a range from that count, so this order must hold. Entity boxes are filtered, then
 * one is picked along the view, and both steps work in indices into the same list of boxes.
 */
#include "src/view/frame_aids_debug.h"

#include "src/view/frame_assembly.h"
#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::view {

using namespace geometry;

namespace {

// Makes the one texture that all the overlays share. A missing port or a failed creation leaves
// the flag unset, so the next call tries again.
bool white_ready(DebugOverlayState& st, FrameRenderPort* port) {
    if (st.white_ready) return true;
    if (!port) return false;
    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    auto made = port->create_texture(1, 1, kWhite, zframe::kSamplerLinearClamp);
    if (!made) return false;
    st.white = *made;
    st.white_ready = true;
    return true;
}

uint32_t index_count(const zframe::LineBatch& b) {
    return static_cast<uint32_t>(b.indices.size());
}

// The squared distance from a point to a polygon's bounding box (0 inside it).
float box_distance2(const impacts::Polygon& face, Vec3 p) {
    // Starts inside out, so the first vertex sets both ends. A face without vertices would stay
    // that way, which the caller rules out by testing the size first.
    Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    Vec3 hi = mul(lo, -1);
    for (const Vec3& v : face) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // The gap on one axis, 0 between the ends. From the origin to a box spanning (3, 4, 0) to (10,
    // 10, 5) the gaps are 3, 4 and 0, and the result is 25.
    auto axis = [](float v, float a, float b) { return v < a ? a - v : (v > b ? v - b : 0.0f); };
    const Vec3 d{axis(p.x, lo.x, hi.x), axis(p.y, lo.y, hi.y), axis(p.z, lo.z, hi.z)};
    return dot(d, d);
}

void hull_faces_draw(DebugOverlayState& st, const DebugOverlayInputs& in, uint32_t want,
                     zframe::LineBatch& lines) {
    if (!in.map || !in.hulls) return;
    // Building the faces is left to a change of hull, map name or map object. Both map tests
    // matter: a new map may be loaded at the old address, and the same name may be loaded again as
    // a new object.
    if (st.hull.hull != want || st.hull_map != in.map_name || st.hull_source != in.map) {
        st.hull = impacts::clip_hull_faces_build(*in.map, *in.hulls, want);
        st.hull.hull = want;
        st.hull_map = std::string(in.map_name);
        st.hull_source = in.map;
    }
    const uint32_t colour = pack_colour(70, 195, 255, 66);
    for (const impacts::Polygon& face : st.hull.faces) {
        // Compares squared distances, which saves a root. The negated test also drops a face whose
        // distance is NaN.
        if (face.size() < 3 || !(box_distance2(face, in.origin) < kHullFaceReach2)) continue;
        const auto n = static_cast<uint32_t>(lines.vertices.size());
        for (const Vec3& v : face) vertex(lines, v, 0.5f, 0.5f, colour);
        // A fan from the first vertex: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4). This
        // covers the face properly only if it is convex.
        for (uint32_t i = 1; i + 1 < face.size(); ++i)
            lines.indices.insert(lines.indices.end(), {n, n + i, n + i + 1});
    }
}

void trigger_faces_draw(const std::vector<zserver::TriggerBox>& boxes, zframe::LineBatch& lines) {
    // Bits 1, 2 and 4 of a corner's number stand for x, y and z, and a set bit takes `mins`:
    // corner 0 is `maxs`, corner 5 is (mins.x, maxs.y, mins.z). Each row goes round its face's
    // outline, as the two triangles below need.
    static constexpr uint32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const zserver::TriggerBox& b : boxes) {
        const uint32_t colour = b.secret ? pack_colour(216, 100, 250, 75) : pack_colour(255, 166, 42, 64);
        Vec3 c[8];
        for (uint32_t k = 0; k < 8; ++k)
            c[k] = {(k & 1) ? b.mins.x : b.maxs.x, (k & 2) ? b.mins.y : b.maxs.y,
                    (k & 4) ? b.mins.z : b.maxs.z};
        for (const auto& f : kFaces) {
            const auto n = static_cast<uint32_t>(lines.vertices.size());
            for (uint32_t k : f) vertex(lines, c[k], 0.5f, 0.5f, colour);
            lines.indices.insert(lines.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
        }
    }
}

Vec3 centre_of(const zserver::BboxDebugEntry& b) {
    return mul(add(b.mins, b.maxs), 0.5f);
}

} // namespace

void debug_overlays_draw(DebugOverlayState& st, const DebugOverlayInputs& in, zframe::LineBatch& lines) {
    if (!in.cvars) return;
    const zcore::CvarRegistry& cv = *in.cvars;
    // Unsigned as the setting is read: negative and NaN are off.
    const float clip_value = cvar_number(cv, "r_showclip");
    // Held to 2 before the cast, since converting a float too large for the integer is undefined.
    // 0.5 gives 0, 1.7 gives 1 and 7 gives 2.
    const uint32_t clip = clip_value >= 1 ? static_cast<uint32_t>(std::min(clip_value, 2.0f)) : 0;
    const bool triggers = cvar_number(cv, "r_showtriggers") != 0;
    // The texture test comes last, so nothing is created until an overlay is wanted.
    if (in.local_single && (clip != 0 || triggers) && white_ready(st, in.port)) {
        uint32_t start = index_count(lines);
        if (clip != 0) hull_faces_draw(st, in, clip, lines);
        // Stays empty when triggers are off or there is no server, and both uses below then add
        // nothing.
        std::vector<zserver::TriggerBox> boxes;
        if (triggers && in.server) boxes = zserver::sv_debug_triggers(*in.server);
        trigger_faces_draw(boxes, lines);
        line_batch_push_range(lines, st.white, start, 0, 0);
        // Read again, because the box edges go into a range of their own, pushed with a different
        // last argument from the faces.
        start = index_count(lines);
        for (const zserver::TriggerBox& b : boxes)
            line_batch_box(lines, b.mins, b.maxs,
                           b.secret ? pack_colour(216, 100, 250, 225) : pack_colour(255, 166, 42, 215));
        line_batch_push_range(lines, st.white, start, 0, 1);
    }
    // Independent of `local_single`. A trail of n points gives n - 1 arrows, each from a point to
    // the next.
    if (in.point_trail.size() >= 2 && white_ready(st, in.port)) {
        const uint32_t start = index_count(lines);
        for (std::size_t i = 0; i + 1 < in.point_trail.size(); ++i)
            line_batch_arrow(lines, in.point_trail[i], in.point_trail[i + 1], in.origin,
                             pack_colour(127, 63, 63, 255));
        line_batch_push_range(lines, st.white, start, 0, 1);
    }
    const BboxSettings bs = bbox_settings_read(cv);
    if (bs.filter.mode == 0 || cvar_number(cv, "r_drawentities", 1) == 0 || !in.server) return;
    // Modes of 2 and more, of either sign, set the first field of the view request to 1; modes 1
    // and -1 leave it 0.
    const bool pvs = bs.filter.mode >= 2 || bs.filter.mode <= -2;
    zserver::BboxViewRequest view{pvs ? 1u : 0u, in.origin};
    const std::vector<zserver::BboxDebugEntry> boxes = zserver::sv_debug_bboxes(*in.server, in.viewer, view);
    // With no boxes the texture is not asked for either.
    if (boxes.empty() || !white_ready(st, in.port)) return;
    bbox_overlay_draw(boxes, bs, in.origin, in.angles, st.white, lines);
}

BboxSettings bbox_settings_read(const zcore::CvarRegistry& cvars) {
    BboxSettings s;
    s.filter = bboxes::bbox_filter_read(cvars);
    // Two bits: 1 follows the picked entity's own links, 2 finds the entities that link to it. The
    // default 3 does both, and the clamp turns any higher value into 3.
    s.links = std::clamp(zcore::float_to_int(cvar_number(cvars, "r_showbboxes_links", 3)), 0, 3);
    s.targets = cvar_number(cvars, "r_showbboxes_targets", 1) != 0;
    return s;
}

// Returns indices into `boxes`, not copies. There is one record per box in the same order, so a
// record's offset from the start of `records` is the index of its box.
std::vector<std::size_t> bbox_filtered(std::span<const zserver::BboxDebugEntry> boxes,
                                       const BboxSettings& s) {
    std::vector<bboxes::BboxRecord> records;
    records.reserve(boxes.size());
    for (const auto& b : boxes)
        records.push_back({b.classname, b.edict, b.health, b.nextthink, static_cast<uint8_t>(b.in_view)});
    std::vector<std::size_t> out;
    std::size_t next = 0;
    while (const bboxes::BboxRecord* r = bboxes::bbox_filter_next(records, next, s.filter))
        out.push_back(static_cast<std::size_t>(r - records.data()));
    return out;
}

// Finds the nearest passed box in front of the eye by cutting the view ray against the box's three
// pairs of planes. Returns an index into `boxes`, or none if the ray meets nothing.
std::optional<std::size_t> bbox_pick(std::span<const zserver::BboxDebugEntry> boxes,
                                     std::span<const std::size_t> passed, Vec3 origin, Vec3 angles) {
    constexpr float kDeg = 3.14159265358979f / 180;
    const float p = angles.x * kDeg, y = angles.y * kDeg;
    // Positive pitch looks down, hence the minus on z: pitch 0 with yaw 90 gives about (0, 1, 0),
    // and pitch 90 about (0, 0, -1).
    const float d[3] = {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    const float o[3] = {origin.x, origin.y, origin.z};
    std::optional<std::size_t> best;
    float best_near = 0;
    for (std::size_t i : passed) {
        const auto& b = boxes[i];
        // Point entities are grown by 8 units each way, the reach of the cross `bbox_overlay_draw`
        // draws for them, so they can be aimed at.
        const float grow = b.point ? 8.0f : 0.0f;
        const float lo[3] = {b.mins.x - grow, b.mins.y - grow, b.mins.z - grow};
        const float hi[3] = {b.maxs.x + grow, b.maxs.y + grow, b.maxs.z + grow};
        float tnear = -std::numeric_limits<float>::infinity(), tfar = std::numeric_limits<float>::infinity();
        bool missed = false;
        for (int a = 0; a < 3 && !missed; ++a) {
            // The ray runs parallel to this pair of planes, where dividing would give infinity or
            // NaN. It can hit only if the eye already lies between them.
            if (std::fabs(d[a]) < 0.000001f) {
                missed = !(o[a] >= lo[a] && o[a] <= hi[a]);
                continue;
            }
            const float t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
            // Narrows the stretch of the ray that is inside on every axis so far. Looking along +x
            // from 0 at a box from x 100 to 120, this axis gives 100 to 120.
            tnear = std::max(tnear, std::min(t1, t2));
            tfar = std::min(tfar, std::max(t1, t2));
        }
        // A hit needs a stretch that is not empty and begins ahead of the eye, so boxes behind the
        // viewer and the box the viewer stands in are never picked.
        if (missed || !(tnear > 0 && tfar > 0 && tnear <= tfar)) continue;
        // On equal distances the earlier box stays picked.
        if (!best || tnear < best_near) {
            best = i;
            best_near = tnear;
        }
    }
    return best;
}

void bbox_overlay_draw(std::span<const zserver::BboxDebugEntry> boxes, const BboxSettings& s, Vec3 origin,
                       Vec3 angles, zframe::TextureId white, zframe::LineBatch& lines) {
    // When no box passes the filter, nothing is added and no range is pushed.
    const std::vector<std::size_t> passed = bbox_filtered(boxes, s);
    if (passed.empty()) return;
    const std::optional<std::size_t> picked = bbox_pick(boxes, passed, origin, angles);
    // The linked entities in first-found order, each with its mark: 1 picked -> it, 2 it -> picked.
    std::vector<std::pair<uint32_t, uint8_t>> links;
    // Adds the bit to an entity already listed instead of listing it twice, so one linked both
    // ways ends with mark 3 and gets a single line.
    auto mark = [&](uint32_t e, uint8_t m) {
        for (auto& l : links)
            if (l.first == e) {
                l.second |= m;
                return;
            }
        links.emplace_back(e, m);
    };
    if (picked) {
        const auto& pb = boxes[*picked];
        if (s.links & 1)
            for (uint32_t e : pb.links) mark(e, 1);
        // Searches all the boxes, not only those that passed the filter, so a link can lead to an
        // entity whose own box is not drawn.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (i == *picked) continue;
            const auto& o = boxes[i];
            if (s.targets) {
                // The emptiness tests keep unnamed entities from matching each other. An entity
                // that targets the picked one gets mark 2; one that the picked entity targets gets
                // mark 1.
                if (!pb.targetname.empty() && pb.targetname == o.target) mark(o.edict, 2);
                if (!pb.target.empty() && pb.target == o.targetname) mark(o.edict, 1);
            }
            if ((s.links & 2) && std::find(o.links.begin(), o.links.end(), pb.edict) != o.links.end())
                mark(o.edict, 2);
        }
    }
    const uint32_t start = index_count(lines);
    auto first_with = [&](uint32_t e) -> const zserver::BboxDebugEntry* {
        for (const auto& b : boxes)
            if (b.edict == e) return &b;
        return nullptr;
    };
    for (const auto& [e, m] : links) {
        const zserver::BboxDebugEntry* other = first_with(e);
        // The picked entity's links may name an entity that has no entry in `boxes`; without a
        // position there is nothing to draw.
        if (!other) continue;
        // `picked` is set whenever this loop runs, because links are added only for a picked box.
        const Vec3 a = centre_of(boxes[*picked]), b = centre_of(*other);
        // Arrows point from the entity that links to the one linked to. Mark 3 runs both ways and
        // gets a plain line without a head.
        if (m == 1)
            line_batch_arrow(lines, a, b, origin, pack_colour(63, 63, 127, 127));
        else if (m == 2)
            line_batch_arrow(lines, b, a, origin, pack_colour(127, 63, 63, 127));
        else
            line_batch_line(lines, a, b, pack_colour(127, 63, 127, 127));
    }
    static constexpr uint32_t kClass[4] = {0x7F800080u, 0x7FFF8080u, 0x7F408080u, 0x7F4040FFu};
    for (std::size_t i : passed) {
        const auto& b = boxes[i];
        const bool linked =
            std::any_of(links.begin(), links.end(), [&](const auto& l) { return l.first == b.edict; });
        // The class colour is only the fallback; the first case that matches below replaces it. A
        // linked entity with health left is therefore grey, not red, and the picked one is white
        // whatever else holds.
        uint32_t colour = kClass[std::min<uint8_t>(b.model_kind, 3)];
        if (picked && i == *picked)
            colour = pack_colour(255, 255, 255, 255);
        else if (linked)
            colour = pack_colour(170, 170, 170, 170);
        else if (s.filter.mode < 0)
            colour = pack_colour(255, 255, 255, 127);
        else if (b.health > 0)
            colour = pack_colour(255, 0, 0, 127);
        if (b.point) {
            const Vec3 c = b.mins;
            line_batch_line(lines, add(c, {-8, 0, 0}), add(c, {8, 0, 0}), colour);
            line_batch_line(lines, add(c, {0, -8, 0}), add(c, {0, 8, 0}), colour);
            line_batch_line(lines, add(c, {0, 0, -8}), add(c, {0, 0, 8}), colour);
        } else {
            line_batch_box(lines, b.mins, b.maxs, colour);
        }
    }
    // One range covers the link lines and the boxes, since `start` was read before either was
    // added.
    line_batch_push_range(lines, white, start, 8, 1);
}

} // namespace zorva::view
