/*
 * Draws a pulsing overlay on brush faces near the eye and picks out the one being aimed at. Each
 * frame the face table, rebuilt only when the map pointer changes, is filtered into world-space
 * candidates, a ray against their planes chooses the aimed one, and bands and a fill go into the
 * shared batch as one range. The aimed index refers to that frame's candidate list, so both must
 * come from the same pass. The texture and the face table persist between calls in the state.
 */
#include "src/addons/plug_highlight.h"

#include "src/debris/math/vec.h"
#include "src/view/frame_models.h"

#include <algorithm>
#include <cmath>

namespace zorva::addons {

namespace {

using zcore::Vec3;

constexpr float kReach = 112, kNear = 320;

// Packs red into the lowest byte and alpha into the highest; only alpha varies, so the whole
// overlay shares one hue.
uint32_t rgba(uint8_t a) {
    return 70u | 200u << 8 | 255u << 16 | uint32_t{a} << 24;
}

// Clamping comes first because converting an out-of-range float to uint8_t is undefined.
uint8_t pulse_alpha(float base, float range, float p) {
    return static_cast<uint8_t>(std::clamp(base + range * p, 0.0f, 255.0f));
}

// Angles are in degrees. Positive pitch looks down, hence the negated sine; roll does not affect
// the direction.
Vec3 forward_of(Vec3 angles) {
    const float p = angles.x * 3.14159265f / 180, y = angles.y * 3.14159265f / 180;
    return {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
}

// Needs at least one vertex, or the division breaks; collected candidates have three or more.
Vec3 centroid(const PlugCandidate& c) {
    Vec3 sum{};
    for (const Vec3& v : c.vertices) sum = sum + v;
    return sum * (1.0f / static_cast<float>(c.vertices.size()));
}

} // namespace

void brush_faces_facing_eye(const zserver::SurfaceMaterialTable& faces, size_t model, Vec3 origin, Vec3 eye,
                            bool metal, std::vector<PlugCandidate>& out) {
    if (model >= faces.size()) return;
    for (const zserver::SurfaceMaterial& face : faces[model]) {
        if (!face.electronics && !(face.material_class == zserver::kMaterialMetal && metal)) continue;
        if (face.polygon.size() < 3) continue;
        // Moving a brush by origin shifts its plane by dot(origin, normal). With normal (0,0,1),
        // dist 64, origin z 10 and eye z 100, the eye is 26 in front.
        const float in_front = dot(eye, face.normal) - (dot(origin, face.normal) + face.dist);
        if (!(in_front > 0.5f && in_front <= kNear)) continue;
        PlugCandidate c;
        c.normal = face.normal;
        Vec3 centre{};
        for (const Vec3& v : face.polygon) {
            c.vertices.push_back(v + origin);
            centre = centre + c.vertices.back();
        }
        centre = centre * (1.0f / static_cast<float>(c.vertices.size()));
        float radius = 0;
        for (const Vec3& v : c.vertices) radius = std::max(radius, length(v - centre));
        // The plane distance alone would admit a face far off to the side. Subtracting the
        // bounding radius keeps large faces: centre 400 away with radius 100 gives 300, which
        // passes.
        if (!(length(eye - centre) - radius <= kNear)) continue;
        out.push_back(std::move(c));
    }
}

std::vector<PlugCandidate> plug_candidates_collect(const zserver::SurfaceMaterialTable& faces,
                                                   const PlugHighlightFrame& frame) {
    std::vector<PlugCandidate> out;
    brush_faces_facing_eye(faces, 0, {}, frame.view_origin, frame.metal, out);
    for (const PlugEntity& e : frame.entities) {
        if (!e.present || e.model.empty()) continue;
        const auto n = view::inline_model_number(e.model);
        // Model 0 is the world, already collected above, so entities start at 1.
        if (!n || *n < 1 || *n >= faces.size()) continue;
        // A turned brush entity would need its faces turned too; it offers none.
        if (e.angles.x != 0 || e.angles.y != 0 || e.angles.z != 0) continue;
        brush_faces_facing_eye(faces, *n, e.origin, frame.view_origin, frame.metal, out);
    }
    return out;
}

std::optional<size_t> plug_aimed_face(std::span<const PlugCandidate> candidates,
                                      const PlugHighlightFrame& frame) {
    const Vec3 o = frame.view_origin, f = forward_of(frame.view_angles);
    float fraction = 1;
    if (frame.hull) fraction = zworld::hull_trace_line(*frame.hull, o, o + f * kReach).fraction;
    // The slack of 2 lets a face match although the trace stops just short of it: fraction 0.5
    // gives 58. Without a hull the fraction stays 1 and nothing shortens the reach.
    const float reach = std::min(kReach * fraction + 2, kReach);
    std::optional<size_t> best;
    float best_t = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PlugCandidate& c = candidates[i];
        const float d = dot(f, c.normal);
        if (!(d < -0.001f)) continue;
        // The forward vector has unit length, so t is a distance comparable with reach.
        const float t = dot(c.vertices[0] - o, c.normal) / d;
        if (!(t > 0 && t <= reach)) continue;
        const Vec3 p = o + f * t;
        int sign = 0;
        bool inside = true;
        for (size_t k = 0; k < c.vertices.size() && inside; ++k) {
            const Vec3 v = c.vertices[k], w = c.vertices[(k + 1) % c.vertices.size()];
            // Signed distance from the hit point to the edge's line. Only agreement between edges
            // matters, so either winding works; the floor on the length covers repeated vertices.
            const float e = dot(cross(w - v, p - v), c.normal) / std::max(length(w - v), 0.001f);
            if (std::fabs(e) < 0.5f) continue; // too near the edge's line to decide it
            const int s = e > 0 ? 1 : -1;
            if (sign == 0)
                sign = s;
            else if (s != sign)
                inside = false;
        }
        if (inside && (!best || t < best_t)) best = i, best_t = t;
    }
    return best;
}

void cable_plug_highlight(PlugHighlightState& state, const PlugHighlightFrame& frame,
                          view::FrameRenderPort& renderer, zframe::LineBatch& batch) {
    if (!state.texture) {
        const std::vector<uint8_t> white(4 * 4 * 4, 255);
        auto made = renderer.create_texture(4, 4, white, zframe::kSamplerLinearClamp);
        if (!made) return; // tried again next frame
        state.texture = *made;
    }
    if (!frame.map) return;
    if (state.built_for != frame.map) {
        state.faces = zserver::surface_materials_build(*frame.map);
        state.built_for = frame.map;
    }
    const std::vector<PlugCandidate> candidates = plug_candidates_collect(state.faces, frame);
    if (candidates.empty()) return;
    const std::optional<size_t> aimed = plug_aimed_face(candidates, frame);
    // Swings between 0 and 1 about every 1.57 seconds, taking the aimed outline's alpha from 150
    // to 250 and the others' from 30 to 70.
    const float p = 0.5f + 0.5f * std::sin(4 * static_cast<float>(frame.time));
    const auto first = static_cast<uint32_t>(batch.indices.size());
    auto vertex = [&](Vec3 v, float s, float t, uint32_t colour) {
        batch.vertices.push_back({{v.x, v.y, v.z}, {s, t}, colour});
    };
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PlugCandidate& c = candidates[i];
        const bool is_aimed = aimed && *aimed == i;
        const float width = is_aimed ? 0.96f : 0.6f;
        const uint32_t colour = rgba(is_aimed ? pulse_alpha(150, 100, p) : pulse_alpha(30, 40, p));
        // The lift keeps the overlay from being coplanar with the face and flickering against it.
        const Vec3 centre = centroid(c), lift = c.normal * 0.4f;
        for (size_t k = 0; k < c.vertices.size(); ++k) {
            const Vec3 a = c.vertices[k] + lift, b = c.vertices[(k + 1) % c.vertices.size()] + lift;
            Vec3 w = normalise(cross(c.normal, b - a)) * width;
            if (dot(centre - a, w) < 0) w = w * -1.0f; // the band lies inside the face
            // Read before the four pushes, so the indices stay right whatever the batch already
            // holds.
            const auto q = static_cast<uint32_t>(batch.vertices.size());
            vertex(a, 0, 0, colour), vertex(b, 1, 0, colour), vertex(b + w, 1, 1, colour),
                vertex(a + w, 0, 1, colour);
            batch.indices.insert(batch.indices.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
        }
        if (!is_aimed) continue;
        const auto fan = static_cast<uint32_t>(batch.vertices.size());
        const uint32_t fill = rgba(pulse_alpha(25, 35, p));
        for (const Vec3& v : c.vertices) vertex(v + lift, 0.5f, 0.5f, fill);
        // A fan from the first vertex, which suits convex faces: five vertices give three
        // triangles.
        for (uint32_t k = 1; k + 1 < c.vertices.size(); ++k)
            batch.indices.insert(batch.indices.end(), {fan, fan + k, fan + k + 1});
    }
    const auto added = static_cast<uint32_t>(batch.indices.size()) - first;
    if (added > 0) batch.ranges.push_back({*state.texture, first, added, 2, 0, 0, 0});
}

} // namespace zorva::addons
