// The CPU halves of the ray-traced geometry: the world's triangle lists, the texture frame tables, the
// model collection with its caps, the refit-or-rebuild rule and the entity transform rows. The GPU
// objects and the per-frame steps are in rt_gpu.cpp.
#include "zrender/rt.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>

namespace zrender {

// Opaque triangles go straight into the shared lists, while fence triangles wait in side lists
// appended after the submodel's last surface, so each kind forms one contiguous range. With 10
// triangles already stored, a submodel of 3 opaque and 2 fence triangles gives ranges {10, 3, 1}
// and {13, 2, 0} and bases 10 and 13.
RtWorldTriangles rt_world_triangles(const RenderWorld& world) {
    RtWorldTriangles out;
    const uint64_t vertex_count = world.vertices.size();
    const uint64_t index_count = world.indices.size();
    out.bases.reserve(world.submodels.size() * 2);
    out.geometries.reserve(world.submodels.size());
    std::vector<uint32_t> fence_indices, fence_materials;
    for (const WorldSubmodel& sub : world.submodels) {
        const uint32_t opaque_first = static_cast<uint32_t>(out.materials.size());
        fence_indices.clear();
        fence_materials.clear();
        // The sum is taken in 64 bits so that it cannot wrap, then cut to the surfaces that exist.
        const uint64_t end =
            std::min<uint64_t>(uint64_t{sub.first_surface} + sub.surface_count, world.surfaces.size());
        for (uint64_t s = sub.first_surface; s < end; ++s) {
            const WorldSurface& surface = world.surfaces[s];
            if (surface.index_count == 0) continue;
            const bool known = surface.texture < world.texture_kinds.size();
            const WorldTextureKind kind = known ? world.texture_kinds[surface.texture] : WorldTextureKind{};
            const bool fence = known && (kind.flags & 16u) != 0;
            const uint32_t material =
                surface.texture | (known && kind.kind == kSurfaceSky ? kRtSkyMaterial : 0);
            std::vector<uint32_t>& indices = fence ? fence_indices : out.indices;
            std::vector<uint32_t>& materials = fence ? fence_materials : out.materials;
            const uint64_t first = surface.first_index;
            const uint64_t last = std::min<uint64_t>(first + surface.index_count, index_count);
            // Only whole triangles are taken: an index count of 7 gives two and drops the last
            // index.
            for (uint64_t i = first; i + 3 <= last; i += 3) {
                const uint32_t a = world.indices[i], b = world.indices[i + 1], c = world.indices[i + 2];
                // A corner past the vertex list would let the build read outside the vertex buffer.
                if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
                indices.insert(indices.end(), {a, b, c});
                materials.push_back(material);
            }
        }
        const uint32_t opaque_count = static_cast<uint32_t>(out.materials.size()) - opaque_first;
        const uint32_t fence_first = static_cast<uint32_t>(out.materials.size());
        const uint32_t fence_count = static_cast<uint32_t>(fence_materials.size());
        out.indices.insert(out.indices.end(), fence_indices.begin(), fence_indices.end());
        out.materials.insert(out.materials.end(), fence_materials.begin(), fence_materials.end());
        std::vector<RtGeometryRange> ranges;
        if (opaque_count) ranges.push_back({opaque_first, opaque_count, 1});
        if (fence_count) ranges.push_back({fence_first, fence_count, 0});
        // Bases follow geometry order, not kind: a submodel with only fence triangles has them as
        // geometry 0, so their start goes in the first entry. Both entries are pushed even for an
        // empty submodel, which keeps the pair of submodel s at 2 * s.
        out.bases.push_back(ranges.empty() ? 0 : ranges[0].first_triangle);
        out.bases.push_back(ranges.size() > 1 ? ranges[1].first_triangle : 0);
        out.geometries.push_back(std::move(ranges));
    }
    return out;
}

namespace {

// Converting a double outside the int64_t range is undefined, so the limits are handled before the
// cast. Flooring sends a time of -0.1 to frame -1, not 0.
int64_t frame_number(double time) {
    double d = std::floor(time * 5.0);
    if (std::isnan(d)) return 0;
    if (d <= -9.2e18) return INT64_MIN;
    if (d >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(d);
}

// The frame list must not be empty. The remainder takes the sign of d, so negative results are
// shifted up: d = -1 with 4 frames gives -1, then 3.
uint32_t pick(const std::vector<uint32_t>& frames, bool random, int64_t d) {
    if (random) return frames[0];
    const int64_t n = static_cast<int64_t>(frames.size());
    int64_t m = d % n;
    if (m < 0) m += n;
    return frames[static_cast<size_t>(m)];
}

} // namespace

RtFrameTables rt_texture_frames(std::span<const TextureAnim> anims, uint32_t texture_count, double time) {
    const uint32_t n = std::min(texture_count, kRtFrameTableEntries);
    const int64_t d = frame_number(time);
    RtFrameTables out;
    out.primary.resize(n);
    out.alternate.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        out.primary[i] = out.alternate[i] = i;
        if (i >= anims.size() || anims[i].primary.empty()) continue;
        const TextureAnim& a = anims[i];
        out.primary[i] = pick(a.primary, a.random != 0, d);
        // An animation without alternate frames shows its primary ones in both tables.
        out.alternate[i] = pick(a.alternate.empty() ? a.primary : a.alternate, a.random != 0, d);
    }
    return out;
}

// The start of each taken instance is a running sum: instances of 10 and 4 triangles start at 0
// and 10 and leave the total at 14.
RtModelCollection rt_models_collect(std::span<const ModelInstance> instances,
                                    const std::function<bool(const ModelInstance&)>& traceable) {
    RtModelCollection out;
    for (uint32_t i = 0; i < instances.size(); ++i) {
        const ModelInstance& m = instances[i];
        if (!m.visible || m.index_count < 3 || !traceable(m)) continue;
        const uint32_t t = m.index_count / 3;
        // The total never passes the cap, so the subtraction cannot wrap. The first instance that
        // does not fit ends the collection, even if a later, smaller one would.
        if (out.taken.size() >= kRtMaxModelInstances || t > kRtMaxModelTriangles - out.triangles) {
            out.overflow = true;
            break;
        }
        out.taken.push_back(i);
        out.keys.push_back({static_cast<uint32_t>(m.model), m.first_index, t});
        out.first_triangle.push_back(out.triangles);
        out.triangles += t;
    }
    return out;
}

// A refit needs the same models in the same order with the same triangle counts. After
// kRtMaxUpdates refits in a row the answer is a rebuild, which sets the count back to 0.
RtUpdateDecision rt_update_decide(std::span<const RtModelKey> previous, uint32_t updates,
                                  std::span<const RtModelKey> current, uint32_t triangles) {
    const bool same = std::equal(previous.begin(), previous.end(), current.begin(), current.end());
    if (triangles != 0 && same && updates < kRtMaxUpdates) return {true, updates + 1};
    return {false, 0};
}

// Angles are in degrees. A second angle of 90 with the others 0 gives, up to rounding, rows
// starting (0, -1, 0), (1, 0, 0) and (0, 0, 1), which turns +x into +y.
std::array<float, 12> rt_entity_rows(const std::array<float, 3>& angles, const std::array<float, 3>& origin) {
    constexpr double kRad = 0.017453292;
    const double p = -angles[0] * kRad, y = angles[1] * kRad, r = angles[2] * kRad;
    const double sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y);
    const double sr = std::sin(r), cr = std::cos(r);
    auto f = [](double v) { return static_cast<float>(v); };
    return {f(cp * cy),
            f(sr * sp * cy - cr * sy),
            f(cr * sp * cy + sr * sy),
            origin[0],
            f(cp * sy),
            f(sr * sp * sy + cr * cy),
            f(cr * sp * sy - sr * cy),
            origin[1],
            f(-sp),
            f(sr * cp),
            f(cr * cp),
            origin[2]};
}

} // namespace zrender
