// Everything blood shows comes from one texture painted in code, 16 irregular splashes in a 4 x 4 grid;
// each frame the visible marks and the flying drops become textured triangles of the frame's batch.
#include "src/blood/internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::blood {

namespace {

// An ellipse in cell coordinates, where the 64 pixels of a side span -1 to 1; cx and cy are its
// centre, sx and sy its half axes.
struct Blob {
    float cx = 0, cy = 0, sx = 1, sy = 1;
    // Beyond this scaled distance the blob's coverage is below zero whatever the noise (under 0.11).
    float reach() const { return 1 + 0.11f / (40 * std::min(sx, sy)); }
};

// Paints one splash from a large central blob, a ring of medium blobs that overlap it and a
// scatter of small specks. The generator is seeded by the cell number alone, so the picture is the
// same each time and does not touch the system's own random state.
void paint_cell(std::vector<uint8_t>& px, uint32_t cell) {
    uint32_t state = cell * 7919u + 2477478641u;
    auto draw = [&] { return rng_draw(state); };
    std::vector<Blob> blobs;
    Blob b0;
    b0.sx = 0.3f + 0.14f * draw();
    b0.sy = 0.3f + 0.14f * draw();
    blobs.push_back(b0);
    // Places blobs at random angles. Distance, width and aspect each run from the first value of
    // their pair up to the sum of both.
    auto ring_blobs = [&](int count, float d0, float d1, float s0, float s1, float a0, float a1) {
        for (int i = 0; i < count; ++i) {
            const float angle = 2 * std::numbers::pi_v<float> * draw();
            const float distance = d0 + d1 * draw();
            Blob b;
            b.sx = s0 + s1 * draw();
            b.sy = (a0 + a1 * draw()) * b.sx;
            b.cx = std::cos(angle) * distance;
            b.cy = std::sin(angle) * distance;
            blobs.push_back(b);
        }
    };
    // n is 0 to 4, so there are 5 to 9 medium blobs. The specks below number 8 to 22.
    const int n = static_cast<int>(5 * draw());
    ring_blobs(5 + n, 0.2f, 0.26f, 0.1f, 0.17f, 0.55f, 0.7f);
    const int m = 8 + static_cast<int>(15 * draw());
    ring_blobs(m, 0.48f, 0.35f, 0.014f, 0.052f, 0.65f, 0.6f);
    std::vector<float> reach;
    for (const Blob& b : blobs) reach.push_back(b.reach());
    // Cell 6 is in column 2 and row 1, so it starts at pixel (128, 64).
    const uint32_t x0 = (cell % 4) * 64, y0 = (cell / 4) * 64;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // One draw per pixel serves both the ragged edge and the grey shade.
            const float r = draw();
            const float noise = (r - 0.5f) * 0.22f;
            const float u = (static_cast<float>(x) - 31.5f) / 31.5f,
                        v = (static_cast<float>(y) - 31.5f) / 31.5f;
            float coverage = 0;
            for (std::size_t i = 0; i < blobs.size(); ++i) {
                const Blob& b = blobs[i];
                const float du = (u - b.cx) / b.sx, dv = (v - b.cy) / b.sy;
                // A cheap test per axis that skips the square root for blobs that cannot cover
                // this pixel.
                if (std::abs(du) >= reach[i] || std::abs(dv) >= reach[i]) continue;
                // The factor 40 makes the edge steep. With both axes 0.3 and no noise, distance
                // 0.5 gives 6, clamped to full cover, while 0.95 gives 0.6.
                const float c = std::min(b.sx, b.sy) * (1 - std::sqrt(du * du + dv * dv)) * 40 + noise;
                coverage = std::max(coverage, std::clamp(c, 0.0f, 1.0f));
            }
            uint8_t* p = &px[((y0 + y) * 256 + x0 + x) * 4];
            const auto grey = static_cast<uint8_t>(std::clamp(175 + 80 * r, 0.0f, 255.0f));
            p[0] = p[1] = p[2] = grey;
            // The outermost pixels of a cell stay fully transparent, which separates neighbouring
            // splashes in the atlas.
            const bool border = x == 0 || y == 0 || x == 63 || y == 63;
            p[3] = border ? 0 : static_cast<uint8_t>(std::clamp(coverage * 255, 0.0f, 255.0f));
        }
}

// Packs red into the lowest byte and alpha into the highest, so (70, 4, 2, 235) becomes
// 0xEB020446.
uint32_t colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// The sphere is outside once it lies wholly behind one plane. Near a frustum corner it may be kept
// although it cannot be seen, and an infinite radius is never outside.
bool sphere_outside(const std::array<BloodPlane, 4>& planes, Vec3 centre, float radius) {
    return std::any_of(planes.begin(), planes.end(),
                       [&](const BloodPlane& p) { return dot(p.normal, centre) + p.distance < -radius; });
}

} // namespace

std::vector<uint8_t> blood_wound_atlas_pixels() {
    std::vector<uint8_t> px(256 * 256 * 4, 0);
    for (uint32_t c = 0; c < 16; ++c) paint_cell(px, c);
    return px;
}

void blood_mesh_append(BloodFrame& f, zframe::LineBatch& lines) {
    // Remembers where the batch ended, so that the range added at the end covers only the indices
    // written here.
    const auto first = static_cast<uint32_t>(lines.indices.size());
    // Marks fade over the last 15 percent of their lifetime, but at most 5 seconds: 4.5 for a
    // lifetime of 30, and 5 for 120.
    const double window = std::min(0.15 * f.q.lifetime, 5.0);
    const auto& frustum = f.in.frustum;
    // Room for everything at once, written in place and trimmed after: no growth per vertex.
    std::size_t most_vertices = f.system.drops.size() * 4, most_indices = f.system.drops.size() * 6;
    for (const BloodMark& m : f.system.marks)
        for (const BloodMarkPolygon& poly : m.polygons) {
            // A polygon of n vertices needs 3 * (n - 2) fan indices, so three per vertex is a
            // sufficient upper bound.
            most_vertices += poly.vertices.size();
            most_indices += poly.vertices.size() * 3;
        }
    std::size_t nv = lines.vertices.size(), ni = lines.indices.size();
    lines.vertices.resize(nv + most_vertices);
    lines.indices.resize(ni + most_indices);
    // These pointers are taken after the resize and hold only until the next one, so nothing may
    // grow the two vectors before the final trim.
    zframe::LineVertex* vout = lines.vertices.data();
    uint32_t* iout = lines.indices.data();
    auto put = [&](Vec3 p, float s, float t, uint32_t c) {
        vout[nv++] = zframe::LineVertex{{p.x, p.y, p.z}, {s, t}, c};
    };
    for (const BloodMark& m : f.system.marks) {
        Vec3 offset;
        const BloodPose* pose = nullptr;
        float alpha_factor = 1;
        if (m.kind == kWound) {
            if (!f.q.wounds) continue;
            auto it = f.poses.find(static_cast<int32_t>(m.entity));
            // An entity has one cached pose, and it may come from an instance with another model.
            // Such a pose does not fit this wound.
            if (it == f.poses.end() || f.in.instances[it->second.instance].model != m.model) continue;
            const BloodInstance& inst = f.in.instances[it->second.instance];
            if (frustum) {
                const BloodModel* model = f.model_of(m.model);
                if (sphere_outside(*frustum, inst.origin, model ? f.entity_radius(inst, *model) : 64))
                    continue;
            }
            pose = &it->second;
            alpha_factor = inst.alpha;
        } else {
            // The carrier is looked up again each frame. If it is missing or rotated, the mark is
            // not drawn now but stays in the list.
            if (m.brush_entity != 0) {
                const BloodBrushEntity* carrier = nullptr;
                for (const BloodBrushEntity& b : f.in.brush_entities)
                    if (b.entity == m.brush_entity && !b.rotated) {
                        carrier = &b;
                        break;
                    }
                if (!carrier) continue;
                offset = carrier->origin;
            }
            if (frustum && sphere_outside(*frustum, m.centre + offset, m.radius)) continue;
        }
        const double age = f.now - m.time;
        // With a lifetime of 120 and a window of 5, a mark aged 117.5 has half its fade left, so
        // alpha is 110.
        const double fade = 220 * std::clamp((f.q.lifetime - age) / window, 0.0, 1.0);
        const double a = fade * alpha_factor;
        // Converting a value that is not finite to an integer is undefined, so such an alpha
        // becomes 0.
        const auto alpha = static_cast<uint8_t>(std::isfinite(a) ? std::clamp(a, 0.0, 255.0) : 0.0);
        const uint32_t c = colour(38, 2, 1, alpha);
        // Half a pixel in, plus 63 * u, keeps samples between the centres of the cell's first and
        // last pixel. Cell 5 starts at 64.5 on both axes.
        const float cs = static_cast<float>(m.cell % 4) * 64 + 0.5f,
                    ct = static_cast<float>(m.cell / 4) * 64 + 0.5f;
        for (const BloodMarkPolygon& poly : m.polygons) {
            Vec3 k3[3], n = m.normal;
            if (pose) {
                bool fits = true;
                for (std::size_t k = 0; k < 3; ++k) {
                    if (poly.model_vertices[k] >= pose->vertices.size())
                        fits = false;
                    else
                        k3[k] = pose->vertices[poly.model_vertices[k]];
                }
                // A wound and a pose that disagree are not drawn, never read past the pose.
                if (!fits) continue;
                // The normal is taken from the current pose, because the one stored at the hit no
                // longer fits once the body moves.
                n = normalise(cross(k3[1] - k3[0], k3[2] - k3[0])) * poly.facing;
            }
            // Raises the polygon slightly so that it does not fight with the surface for depth.
            const Vec3 lift = n * 0.12f;
            const auto base = static_cast<uint32_t>(nv);
            for (const DecalVertex& v : poly.vertices) {
                // The weights blend the three posed corners, which holds the wound vertex at its
                // place on the moving triangle.
                const Vec3 p = pose ? k3[0] * v.weights[0] + k3[1] * v.weights[1] + k3[2] * v.weights[2]
                                    : v.position + offset;
                put(p + lift, (cs + 63 * v.u) / 256, (ct + 63 * v.v) / 256, c);
            }
            for (uint32_t k = 1; k + 1 < poly.vertices.size(); ++k) {
                iout[ni++] = base;
                iout[ni++] = base + k;
                iout[ni++] = base + k + 1;
            }
        }
    }
    const uint32_t drop_colour = colour(70, 4, 2, 235);
    for (const BloodDrop& d : f.system.drops) {
        // A radius of 5 is enough: half the length is at most 3.5 and half the width 0.8, so a
        // corner is under 3.6 units away.
        if (frustum && sphere_outside(*frustum, d.position, 5)) continue;
        const float l = length(d.velocity);
        if (!(l >= 0.001f) || !std::isfinite(l)) continue;
        // Half the streak's length grows with speed: 200 units per second gives 1.6. Dividing by l
        // turns the velocity into a direction, which is why near-zero speeds were skipped.
        const Vec3 along = d.velocity * (std::clamp(0.008f * l, 0.5f, 3.5f) / l);
        Vec3 side = cross(along, f.in.view_origin - d.position);
        // A drop that flies straight along the line of sight gives no sideways direction, and
        // normalising one would be meaningless.
        if (!(dot(side, side) >= 0.000001f)) continue;
        side = normalise(side) * std::clamp(0.04f * d.size, 0.25f, 0.8f);
        const auto base = static_cast<uint32_t>(nv);
        // The coordinates span roughly pixels 27 to 37 of cell 0, well inside its central blob, so
        // a drop shows solid colour without a splash edge.
        put(d.position - along - side, 0.1053125f, 0.1053125f, drop_colour);
        put(d.position - along + side, 0.14468749f, 0.1053125f, drop_colour);
        put(d.position + along + side, 0.14468749f, 0.14468749f, drop_colour);
        put(d.position + along - side, 0.1053125f, 0.14468749f, drop_colour);
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) iout[ni++] = base + k;
    }
    lines.vertices.resize(nv);
    lines.indices.resize(ni);
    const auto end = static_cast<uint32_t>(ni);
    // With nothing drawn, no range is added, so the batch gets no empty draw.
    if (end > first)
        lines.ranges.push_back(zframe::LineRange{f.system.atlas, first, end - first, 0, 0, 0, 0});
}

} // namespace zorva::blood
