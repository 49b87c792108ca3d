/*
 * Supplies launch profiles for the grenade-arc preview and turns a predicted flight into textured
 * triangles. The two profile functions feed the predictor; `grenade_arc_draw` takes the resulting
 * path and adds the landing marker, then the ribbon, to one line batch, each as its own index
 * range. Both textures are made on first use and kept in `GrenadeArcState`. A marker texture that
 * cannot be made does not hold back the ribbon.
 */
#include "src/view/frame_aids_arc.h"

#include "src/view/frame_assembly.h"
#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

using namespace geometry;

namespace {

// The arguments follow the order of the number rows in `arc_profile_for_model`. `velocity_factor`
// and `spread_forward` are not set here and keep the defaults of `ArcProfile`.
host::ArcProfile built_in(float fwd, float up, float height, float speed_f, float speed_u, float gravity,
                          float bounce, float life, float spread_r, float spread_u, uint8_t stop) {
    host::ArcProfile p;
    p.offset_forward = fwd;
    p.offset_up = up;
    p.offset_height = height;
    p.speed_forward = speed_f;
    p.speed_up = speed_u;
    p.gravity_factor = gravity;
    p.bounce = bounce;
    p.lifetime = life;
    p.spread_right = spread_r;
    p.spread_up = spread_u;
    p.stop_on_impact = stop;
    p.trace_mode = 0;
    return p;
}

// The corners must go round the outline, or the two triangles would not cover the quad. `n` is
// read before the vertices are added: in a batch that already holds 8, the indices are 8, 9, 10
// and 8, 10, 11.
void quad(zframe::LineBatch& b, Vec3 q0, Vec3 q1, Vec3 q2, Vec3 q3, uint32_t colour) {
    const auto n = static_cast<uint32_t>(b.vertices.size());
    vertex(b, q0, 0, 0, colour);
    vertex(b, q1, 1, 0, colour);
    vertex(b, q2, 1, 1, colour);
    vertex(b, q3, 0, 1, colour);
    b.indices.insert(b.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// `built` is set only on success, so a missing port or a failed creation leaves the texture to a
// later call. Once it is built the port may be null.
bool texture_ready(bool& built, zframe::TextureId& id, FrameRenderPort* port, uint32_t size,
                   const std::vector<uint8_t>& pixels) {
    if (built) return true;
    if (!port) return false;
    auto made = port->create_texture(size, size, pixels, zframe::kSamplerLinearClamp);
    if (!made) return false; // tried again next frame
    id = *made;
    built = true;
    return true;
}

// Lays a flat quad at the end of the path, spanned by `t` and `bt`, which are both at right angles
// to the facing `n`. The path must not be empty; the caller makes sure of two points.
void marker_draw(GrenadeArcState& state, std::span<const Vec3> path, std::span<const Vec3> spreads,
                 const GrenadeArcImpact& impact, Vec3 eye, uint32_t colour, FrameRenderPort* port,
                 zframe::LineBatch& lines) {
    if (!texture_ready(state.marker_built, state.marker_texture, port, 32, arc_marker_pixels())) return;
    const Vec3 last = path.back(), first = path.front();
    // Turned to the surface the flight met; a flight that met nothing ends its path still moving, and
    // the marker faces the way it went last (toward the viewer only when the path has no length at all).
    Vec3 n = normalize_or_zero(sub(eye, last));
    // Walks back from the end past repeated points, whose direction is zero. A real direction has
    // length 1, so 0.5 tells the two apart.
    for (std::size_t i = path.size() - 1; i > 0; --i) {
        const Vec3 way = normalize_or_zero(sub(path[i], path[i - 1]));
        if (dot(way, way) > 0.5f) {
            n = way;
            break;
        }
    }
    if (impact.hit && dot(impact.normal, impact.normal) > 0.5f) n = impact.normal;
    Vec3 d = sub(last, first);
    // Takes out the part of the throw along `n`, leaving a direction within the marker's plane:
    // with `n` (0, 0, 1), a throw of (30, 40, -50) becomes (30, 40, 0) and `t` is (0.6, 0.8, 0).
    d = sub(d, mul(n, dot(d, n)));
    Vec3 t;
    if (dot(d, d) > 0.0001f) {
        t = mul(d, 1 / length(d));
    } else {
        // The throw ran straight along `n`, so any direction in the plane will do. The helper axis
        // is chosen away from `n`, as the cross product of parallel vectors is zero.
        const Vec3 a = std::fabs(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        t = normalize_or_zero(cross(n, a));
    }
    const Vec3 bt = normalize_or_zero(cross(n, t));
    // Keeps the marker readable from afar: 14 units up to a distance of 400, then growing in
    // proportion, 35 at 1000.
    const float base = std::max(14.0f, 0.035f * length(sub(eye, last)));
    float mt = 0, mb = 0;
    for (const Vec3& s : spreads) {
        const float a = std::fabs(dot(s, t)), b = std::fabs(dot(s, bt));
        if (a > mt) mt = a; // a NaN compares false and is left out
        if (b > mb) mb = b;
    }
    // The texture's ring begins at radius 0.8, so dividing by 0.8 puts the widest spread at the
    // ring's inner edge. With a base of 14 and a spread of 38.4 the half-size is sqrt(14² + 48²) =
    // 50.
    const float ht = std::sqrt(base * base + (mt / 0.8f) * (mt / 0.8f));
    const float hb = std::sqrt(base * base + (mb / 0.8f) * (mb / 0.8f));
    // Lifted half a unit along `n`, so the marker does not share a plane with the surface and
    // flicker against it.
    const Vec3 c = add(last, mul(n, 0.5f));
    const uint32_t alpha = colour >> 24;
    // The marker is more opaque than the ribbon: alpha 153 becomes 217. From 192 up it is held at
    // 255, since 256 would be shifted out of the top byte and leave alpha 0.
    const uint32_t raised = alpha < 192 ? alpha + 64 : 255;
    const uint32_t mc = (colour & 0x00FFFFFFu) | raised << 24;
    const Vec3 tt = mul(t, ht), bb = mul(bt, hb);
    const auto first_index = static_cast<uint32_t>(lines.indices.size());
    quad(lines, sub(sub(c, tt), bb), sub(add(c, tt), bb), add(add(c, tt), bb), add(sub(c, tt), bb), mc);
    line_batch_push_range(lines, state.marker_texture, first_index, 0, 0);
}

} // namespace

// The names listed here are matched before the learned table, so a learned profile never replaces
// a built-in one.
host::ArcProfile arc_profile_for_model(const std::unordered_map<std::string, host::ArcProfile>& learned,
                                       std::string_view model) {
    if (model == "progs/v_rock.mdl" || model == "progs/v_grenlauncher.mdl")
        return built_in(0, 0, 0, 600, 200, 1, 1.5f, 2.5f, 10, 10, 0);
    if (model == "progs/v_rebar.mdl") return built_in(15, -8, 22, 1400, 160, 0.75f, 1.5f, 10, 0, 0, 1);
    if (model == "progs/v_flakshotgun.mdl")
        return built_in(12, -4, 22, 2000, 100, 0.5f, 4.0f / 3, 1, 0, 0, 0);
    if (auto it = learned.find(std::string(model)); it != learned.end()) return it->second;
    host::ArcProfile none;
    none.trace_mode = kNoArcProfile;
    return none;
}

// Both add-on weapons share the values set first; each branch then adds its own speeds, offsets
// and spreads.
std::optional<host::ArcProfile> arc_fixed_profile(uint8_t addon, std::optional<double> charge_seconds) {
    host::ArcProfile p;
    p.bounce = 1;
    p.gravity_factor = 1;
    p.lifetime = 10;
    p.stop_on_impact = 1;
    p.trace_mode = 1;
    if (addon == 2) {
        // The sticky charge grows from 600 to 1400 over two seconds.
        double k = charge_seconds ? *charge_seconds * 0.5 : 0;
        // `clamp` would let a NaN through, so non-finite values become 0 first. A charge of 1.5
        // seconds gives 0.75 and a speed of 1200; anything past 2 seconds stays at 1400.
        k = std::isfinite(k) ? std::clamp(k, 0.0, 1.0) : 0.0;
        p.speed_forward = static_cast<float>(600 + 800 * k);
        p.speed_up = 200;
        return p;
    }
    if (addon == 5) {
        p.offset_forward = 12;
        p.offset_up = -6;
        p.offset_height = 22;
        p.speed_forward = 950;
        p.velocity_factor = 0.5f;
        p.spread_forward = 76;
        p.spread_right = 33.25f;
        p.spread_up = 33.25f;
        return p;
    }
    return std::nullopt;
}

std::vector<uint8_t> arc_marker_pixels() {
    std::vector<uint8_t> px(32 * 32 * 4, 0);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            // Maps texel centres to -1..1, so the picture is symmetric: column 0 gives -0.96875
            // and column 31 gives 0.96875.
            const float x = (static_cast<float>(j) + 0.5f) * 0.0625f - 1;
            const float y = (static_cast<float>(i) + 0.5f) * 0.0625f - 1;
            const float r = std::sqrt(x * x + y * y);
            // A half-width of 0.06 takes in just the two middle rows or columns, whose centres lie
            // at ±0.03125; the next lie at ±0.09375.
            const bool arm = (std::fabs(x) < 0.06f || std::fabs(y) < 0.06f) && r >= 0.45f && r < 0.8f;
            if (r < 0.14f || (r >= 0.8f && r < 0.95f) || arm)
                std::fill_n(px.begin() + (i * 32 + j) * 4, 4, uint8_t{255});
        }
    return px;
}

void grenade_arc_draw(GrenadeArcState& state, std::span<const Vec3> path, std::span<const Vec3> spreads,
                      const GrenadeArcImpact& impact, Vec3 eye, bool dashed, uint32_t colour,
                      FrameRenderPort* port, zframe::LineBatch& lines) {
    // A single point has no direction to draw along, and `marker_draw` reads the first and last
    // points unchecked.
    if (path.size() < 2) return;
    marker_draw(state, path, spreads, impact, eye, colour, port, lines);
    static const std::vector<uint8_t> kWhite(4 * 4 * 4, 255);
    if (!texture_ready(state.path_built, state.path_texture, port, 4, kWhite)) return;
    const auto first_index = static_cast<uint32_t>(lines.indices.size());
    float walked = 0;
    std::size_t pieces = 0;
    // Adds the stretch from `y0` to `y1` along the unit direction `s`. `pieces` counts these quads
    // against the cap; the marker is not counted.
    auto piece = [&](Vec3 p, Vec3 s, Vec3 side, float y0, float y1) {
        const Vec3 a = add(p, mul(s, y0)), b = add(p, mul(s, y1));
        quad(lines, sub(a, side), sub(b, side), add(b, side), add(a, side), colour);
        ++pieces;
    };
    for (std::size_t i = 0; i + 1 < path.size() && pieces < kArcMaxPieces; ++i) {
        const Vec3 p = path[i], q = path[i + 1];
        if (!finite(p) || !finite(q)) continue; // a broken point would stretch the ribbon across the map
        const float u = length(sub(q, p));
        // Drops segments too short to divide by; the negated test also drops a NaN length.
        if (!(u >= 0.01f)) continue;
        const Vec3 s = mul(sub(q, p), 1 / u);
        Vec3 side = cross(sub(eye, p), s);
        // The viewer looks straight along the segment, so there is no sideways direction to widen
        // it in. Its length still counts, which keeps the dashes further on in step.
        if (!(dot(side, side) >= 0.000001f)) {
            walked += u;
            continue;
        }
        // Half the width, so the ribbon is 1.2 units wide and turned to the viewer.
        side = mul(side, 0.6f / length(side));
        if (!dashed) {
            piece(p, s, side, 0, u);
        } else {
            // Cells of 10 units are counted from the start of the path, so dashes carry on over
            // the joints. With 7 walked and a segment of 8, 0 to 3 completes cell 0 and is drawn,
            // and 3 to 8 falls in cell 1 and is left open.
            float y = 0;
            while (y < u && pieces < kArcMaxPieces) {
                const float cell = std::floor((walked + y) / 10);
                const float t = std::min((cell + 1) * 10 - walked, u);
                // Even cells are drawn: the parity of the cell's number, which stays well inside 64 bits.
                if ((static_cast<int64_t>(cell) & 1) == 0) piece(p, s, side, y, t);
                // Moves on by at least 0.01, because rounding could put the cell's end at or
                // before `y` and stall the loop.
                y = std::max(y + 0.01f, t);
            }
        }
        walked += u;
    }
    lines.ranges.push_back(zframe::LineRange{state.path_texture, first_index,
                                             static_cast<uint32_t>(lines.indices.size()) - first_index, 0, 0,
                                             0, 0});
}

} // namespace zorva::view
