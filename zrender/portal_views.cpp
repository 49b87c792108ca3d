// Portal views. A portal's frame is (into the portal, up, their cross product); the view through it comes
// out of the linked portal along that portal's normal with the same up, so M carries one frame onto the
// other and is a rotation.
#include "zrender/portal_views.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zrender {

namespace {

using Rows = std::array<std::array<float, 3>, 3>;

float dot3(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3f cross3(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3f scaled(const Vec3f& a, float k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
Vec3f plus(const Vec3f& a, const Vec3f& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3f minus(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// Multiplies by the transpose of m: out[i] sums m[k][i] * v[k]. For a rotation the transpose is
// the inverse, so given a record's transform this turns a direction at the destination back to the
// near side.
Vec3f columns_times(const Rows& m, const Vec3f& v) {
    Vec3f out{};
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
    return out;
}
Rows product(const Rows& a, const Rows& b) {
    Rows out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    return out;
}
bool finite3(const Vec3f& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Unit normal, unit up made square to it, and right = normal x up; none when they give no frame.
struct PortalFrame {
    Vec3f centre, normal, up, right;
};
// Gram-Schmidt on the two axes. Normal (0,0,2) and up (0,3,4) give n = (0,0,1), u0 = (0,3,0), up
// (0,1,0) and right = n x up = (-1,0,0).
std::optional<PortalFrame> portal_frame(const Vec3f& centre, const Vec3f& normal, const Vec3f& up) {
    if (!finite3(centre) || !finite3(normal) || !finite3(up)) return std::nullopt;
    const float nl = std::sqrt(dot3(normal, normal));
    // Finite components can still overflow when squared, hence the second test; the negated
    // comparison also turns away NaN.
    if (!(nl > 1e-6f) || !std::isfinite(nl)) return std::nullopt;
    const Vec3f n = scaled(normal, 1.0f / nl);
    // Takes out the part of up that lies along n. An up parallel to the normal leaves almost
    // nothing and is refused by the length test below.
    const Vec3f u0 = minus(up, scaled(n, dot3(up, n)));
    const float ul = std::sqrt(dot3(u0, u0));
    if (!(ul > 1e-6f) || !std::isfinite(ul)) return std::nullopt;
    const Vec3f u = scaled(u0, 1.0f / ul);
    return PortalFrame{centre, n, u, cross3(n, u)};
}

std::optional<PortalFrame> own_frame(const zframe::PortalView& p) {
    return portal_frame(p.centre, p.axes[0], p.axes[1]);
}

// The link words are the bit patterns of nine floats: centre, normal, up. Words past the ninth are
// ignored.
std::optional<PortalFrame> linked_frame(const zframe::PortalView& p) {
    if (p.link.size() < 9) return std::nullopt;
    std::array<float, 9> f{};
    for (size_t i = 0; i < 9; ++i) f[i] = std::bit_cast<float>(p.link[i]);
    return portal_frame({f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]});
}

// A non-finite size counts as zero, which shrinks the portal to its centre instead of spreading
// NaN into the box; a negative size loses its sign.
float half_side(float h) {
    return std::isfinite(h) ? std::fabs(h) : 0.0f;
}

} // namespace

std::optional<DestinationRecord> portal_view_record(std::span<const zframe::PortalView> portals,
                                                    uint32_t index) {
    if (index >= portals.size()) return std::nullopt;
    const zframe::PortalView& p = portals[index];
    if (p.kind != 1 || !(p.flags & 1)) return std::nullopt;
    const auto a = own_frame(p);
    const auto b = linked_frame(p);
    if (!a || !b) return std::nullopt;
    DestinationRecord d;
    d.kind = 1;
    d.portal_number = index;
    const float hw = half_side(p.half_size[0]), hh = half_side(p.half_size[1]);
    for (int i = 0; i < 3; ++i) {
        // Half extent of the tilted rectangle along world axis i, plus one unit so that a flat
        // portal still has a box with some depth. With right (0.6,0.8,0), up (0,0,1), hw 10 and hh
        // 20 the reach is (7,9,21).
        const float reach = std::fabs(a->right[i]) * hw + std::fabs(a->up[i]) * hh + 1.0f;
        d.box_min[i] = a->centre[i] - reach;
        d.box_max[i] = a->centre[i] + reach;
    }
    d.normal = a->normal;
    d.point = a->centre;
    d.destination = b->centre;
    // Eight units out along the exit normal, so the point does not lie in the exit's own plane.
    d.vis_point = plus(b->centre, scaled(b->normal, 8.0f));
    // Columns of the entry frame (-n, up, -n x up) go to those of the exit frame (n', up', n' x up').
    const Vec3f ea[3] = {scaled(a->normal, -1.0f), a->up, cross3(scaled(a->normal, -1.0f), a->up)};
    const Vec3f eb[3] = {b->normal, b->up, cross3(b->normal, b->up)};
    // M is the sum over k of eb[k] times ea[k] transposed, so it takes each entry axis to its exit
    // axis. When both portals have normal (1,0,0) and up (0,0,1), M is diag(-1,-1,1), a half turn
    // about the up axis.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float m = 0;
            for (int k = 0; k < 3; ++k) m += eb[k][i] * ea[k][j];
            d.transform[i][j] = m;
        }
    d.mirror = 0;
    return d;
}

// The copy of `child` keeps its destination and vis_point, because the eye ends up there; the near
// side is then re-expressed from the main view, and the kind, portal number and mirror become the
// parent's.
DestinationRecord portal_pair_transform(const DestinationRecord& parent, const DestinationRecord& child) {
    // Back from the child's destination to the main view: first out of the child, then out of the parent.
    DestinationRecord d = child;
    d.kind = parent.kind;
    d.portal_number = parent.portal_number;
    d.mirror = parent.mirror;
    // The parent's rotation applies first to a main-view direction, so it stands on the right;
    // swapping the factors would give another view.
    d.transform = product(child.transform, parent.transform);
    // With an identity parent transform, parent point (0,0,0) and parent destination (100,0,0), a
    // child centre at (130,0,0) comes back to (30,0,0).
    d.point = plus(columns_times(parent.transform, minus(child.point, parent.destination)), parent.point);
    d.normal = columns_times(parent.transform, child.normal);
    Vec3f lo{}, hi{};
    // Once turned, a box is no longer bounded by the images of its min and max alone, so all eight
    // corners go back. Bits 0, 1 and 2 of c pick the max side on x, y and z, and corner 0 seeds
    // the bounds.
    for (int c = 0; c < 8; ++c) {
        const Vec3f corner{(c & 1) ? child.box_max[0] : child.box_min[0],
                           (c & 2) ? child.box_max[1] : child.box_min[1],
                           (c & 4) ? child.box_max[2] : child.box_min[2]};
        const Vec3f back = destination_to_near(parent, corner);
        for (int a = 0; a < 3; ++a) {
            lo[a] = c == 0 ? back[a] : std::min(lo[a], back[a]);
            hi[a] = c == 0 ? back[a] : std::max(hi[a], back[a]);
        }
    }
    d.box_min = lo;
    d.box_max = hi;
    return d;
}

std::vector<PortalCandidate> portals_in_view(std::span<const zframe::PortalView> portals, const Vec3f& eye,
                                             const Frustum& frustum, const float* max_distance) {
    std::vector<PortalCandidate> out;
    for (uint32_t i = 0; i < portals.size(); ++i) {
        auto record = portal_view_record(portals, i);
        if (!record) continue;
        const Vec3f to_eye = minus(eye, record->point);
        // The eye must stand more than one unit in front of the portal plane; from behind or
        // almost in it the portal is skipped before the costlier frustum test.
        if (!(dot3(to_eye, record->normal) > 1)) continue;
        if (!frustum_test_box(frustum, record->box_min, record->box_max)) continue;
        const float d2 = dot3(to_eye, to_eye);
        // Compares squares to avoid a root; a null limit accepts every distance.
        if (max_distance && !(d2 < *max_distance * *max_distance)) continue;
        out.push_back({i, *record, d2});
    }
    // Stable, so portals at equal distance keep their record order.
    std::stable_sort(out.begin(), out.end(), [](const PortalCandidate& a, const PortalCandidate& b) {
        return a.distance2 < b.distance2;
    });
    return out;
}

// On entry `lines` must not already refer to `store`, since assign may not read from the vector it
// fills.
void portal_quads_add(LineData& lines, PortalQuadStore& store, std::span<const zframe::PortalView> portals) {
    store.vertices.assign(lines.vertices.begin(), lines.vertices.end());
    store.indices.assign(lines.indices.begin(), lines.indices.end());
    for (uint32_t i = 0; i < portals.size(); ++i) {
        const zframe::PortalView& p = portals[i];
        const auto f = own_frame(p);
        // Only the portal's own frame counts here; kind, flags and link are not looked at, so a
        // portal without a view through it still gets its quad.
        if (!f) continue;
        const float hw = half_side(p.half_size[0]), hh = half_side(p.half_size[1]);
        // Packs colour[0] into the lowest byte with full alpha on top: (255,128,0) becomes
        // 0xFF0080FF.
        const uint32_t colour =
            uint32_t{p.colour[0]} | uint32_t{p.colour[1]} << 8 | uint32_t{p.colour[2]} << 16 | 0xFF000000u;
        const uint32_t base = static_cast<uint32_t>(store.vertices.size());
        const uint32_t first = static_cast<uint32_t>(store.indices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            zframe::LineVertex v;
            v.position = plus(f->centre, plus(scaled(f->right, c[0] * hw), scaled(f->up, c[1] * hh)));
            // v runs against up: the lower left corner gets (0,1) and the upper right one (1,0).
            v.uv = {(c[0] + 1) / 2, (1 - c[1]) / 2};
            v.colour = colour;
            store.vertices.push_back(v);
        }
        // Two triangles sharing the diagonal 0-2; `base` makes the indices absolute, behind the
        // host's vertices.
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) store.indices.push_back(base + k);
        LineDraw d;
        d.first_index = first;
        d.index_count = 6;
        d.pipeline = 0;
        d.slot = 0xFFFFFFFFu;
        d.extra = 8.0f;
        d.portal = i;
        lines.draws.push_back(d);
    }
    // Set only after the last push_back, which may move the storage. `store` must outlive `lines`
    // and not grow while it is in use.
    lines.vertices = store.vertices;
    lines.indices = store.indices;
}

std::vector<LineDraw> portal_draws_for_view(std::span<const LineDraw> draws,
                                            std::span<const std::optional<uint32_t>> slot_by_portal,
                                            const std::optional<Vec3f>& looking_out_of,
                                            std::span<const zframe::PortalView> portals) {
    std::vector<LineDraw> out;
    out.reserve(draws.size());
    for (LineDraw d : draws) {
        if (d.portal != kNoPortal) {
            // The centres are compared exactly, so the caller must pass the record's centre
            // unrounded; every portal with that same centre loses its quad.
            if (looking_out_of && d.portal < portals.size() && portals[d.portal].centre == *looking_out_of)
                continue;
            const bool shown = d.portal < slot_by_portal.size() && slot_by_portal[d.portal].has_value();
            // `d` is a copy, so one shared draw list can serve several views, each with its own
            // slots.
            d.slot = shown ? *slot_by_portal[d.portal] : 0xFFFFFFFFu;
        }
        out.push_back(d);
    }
    return out;
}

} // namespace zrender
