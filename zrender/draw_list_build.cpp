/*
 * Turns a frame's description into the lists its views are drawn from, and puts the vertex data
 * those lists point at into the frame's arena. frame_draw_lists drives it: for a 3D view it builds
 * the destination views, sends the entities by model kind to the alias, sprite or brush function,
 * adds lines, glows and particles, and sorts what is translucent. Translucent and motion entries
 * name their instance by its index in the view's own list, so those lists may grow but must not be
 * reordered. Entity light and matrices, the host's lines and the particles are shared between
 * views where possible. The functions ahead of ViewContext work from their arguments alone,
 * without the renderer.
 */
#include "zrender/draw_list_build.h"

#include "zrender/destinations_pass.h"
#include "zrender/frame_stages.h"
#include "zrender/numeric.h"
#include "zrender/portal_views.h"
#include "zrender/post.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zrender {

namespace {

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// NaN is tested first because std::clamp would hand it back unchanged, and several callers go on
// to convert the result to an integer, which is undefined for NaN. Infinities need no such test:
// they clamp to 0 or 1.
float clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

float dot3(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero or NaN length gives straight up instead of a division by zero, so callers get a usable
// direction even from an all-zero vector.
Vec3f normalised(const Vec3f& v) {
    float len = std::sqrt(dot3(v, v));
    if (!(len > 0.0f)) return {0.0f, 0.0f, 1.0f};
    return {v[0] / len, v[1] / len, v[2] / len};
}

// The plane normals point into the frustum, so a sphere is out once its centre lies more than the
// radius behind one plane. The comparison is negated so that a NaN in the centre or radius counts
// as not visible.
bool sphere_visible(const Frustum& f, const Vec3f& centre, float radius) {
    for (const auto& p : f.planes) {
        if (!(p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] >= -radius)) return false;
    }
    return true;
}

// The position within a loop of end times; the first entry whose end time exceeds it, limited to last.
uint32_t pick_in_loop(std::span<const float> ends, float time, uint32_t last) {
    // The span must not be empty, which both callers check before they come here. A loop length of
    // zero, a negative or NaN one, or a time that is not finite gives entry 0.
    float loop = ends.back();
    if (!(loop > 0.0f) || !std::isfinite(time)) return 0;
    // Flooring, unlike truncation, also wraps negative times forward. With ends 0.2, 0.5, 1.0 a
    // time of 2.3 becomes 0.3 and picks entry 1, while -0.25 becomes 0.75 and picks entry 2. If
    // rounding leaves t equal to the loop length, no end exceeds it and the last entry is
    // returned.
    float t = time - std::floor(time / loop) * loop;
    for (uint32_t i = 0; i < ends.size(); ++i) {
        if (ends[i] > t) return std::min(i, last);
    }
    return last;
}

} // namespace

// The result is a pose number within the whole mesh, not within the group. A group number past the
// end falls back to the last group, and a group with one pose or no intervals ignores the time.
// The pick is limited to pose_count - 1, so a group with more intervals than poses still stays
// inside its own poses.
uint32_t frame_group_pick(std::span<const MeshFrameGroup> groups, float time, uint32_t group) {
    if (groups.empty()) return 0;
    const MeshFrameGroup& g = groups[std::min<size_t>(group, groups.size() - 1)];
    if (g.pose_count <= 1 || g.intervals.empty()) return g.first_pose;
    return g.first_pose + pick_in_loop(g.intervals, time, g.pose_count - 1);
}

// The index is bounded by the number of intervals, not by the number of skins or sprite frames
// they belong to, so callers limit it again before indexing those.
uint32_t interval_pick(std::span<const float> intervals, float time) {
    if (intervals.size() < 2) return 0;
    return pick_in_loop(intervals, time, static_cast<uint32_t>(intervals.size() - 1));
}

std::vector<ParticleInstance> particle_instances(std::span<const RenderParticle> particles,
                                                 std::span<const uint8_t, 768> palette) {
    std::vector<ParticleInstance> out;
    out.reserve(particles.size());
    for (const RenderParticle& p : particles) {
        // The palette holds three bytes per colour, so the index must stay below 256 for i * 3 + 2
        // to lie within the 768 bytes. The result has red in the lowest byte and alpha in the
        // highest; alpha is truncated, so 0.5 becomes 127.
        uint32_t i = p.colour;
        uint32_t alpha = static_cast<uint32_t>(clamp01(p.alpha) * 255.0f);
        uint32_t colour = uint32_t{palette[i * 3]} | uint32_t{palette[i * 3 + 1]} << 8 |
                          uint32_t{palette[i * 3 + 2]} << 16 | alpha << 24;
        out.push_back({p.centre, colour});
    }
    return out;
}

// The vertex and index lists are taken whole and only the ranges are filtered: a bad range loses
// its draw, while the other ranges keep their index positions without any renumbering. Draws stay
// in the order of their ranges.
LineData line_data_build(const LineBatch& batch, std::span<const TextureEntry> textures,
                         bool gel_quality_high) {
    LineData out;
    out.vertices = batch.vertices;
    out.indices = batch.indices;
    const uint64_t vertex_count = batch.vertices.size();
    for (const LineRange& range : batch.ranges) {
        if (range.texture >= textures.size()) continue;
        // A range past the index list, or naming a vertex that does not exist, would read outside the
        // uploaded data on the GPU.
        uint64_t end = uint64_t{range.first_index} + range.index_count;
        // The end was summed in 64 bits: a first index of 0xFFFFFFFF with a count of 2 would wrap
        // to 1 in 32 bits and pass this test. It must come before the scan below, which forms
        // iterators from the same end.
        if (end > batch.indices.size()) continue;
        bool inside = std::all_of(batch.indices.begin() + range.first_index, batch.indices.begin() + end,
                                  [&](uint32_t i) { return i < vertex_count; });
        if (!inside) continue;
        LineDraw d;
        d.texture = range.texture;
        d.first_index = range.first_index;
        d.index_count = range.index_count;
        d.blend = range.blend;
        d.topology = range.topology ? 1 : 0;
        d.soft = range.soft;
        d.gel = range.gel & 1u;
        // Blends 0 to 6 have a pipeline each, higher ones share 7, and topology 1 moves the number
        // up by 8: blend 3 with topology 1 gives 11. Blend 8 is the exception and takes pipeline
        // 16 whatever its topology.
        uint32_t mode = range.blend <= 6 ? range.blend : 7;
        d.pipeline = range.blend == 8 ? 16 : mode + 8u * d.topology;
        d.slot = textures[range.texture].slot;
        // A gel range passes 9 or 10 according to the quality setting, in place of its blend
        // number. The other ranges pass the blend itself, except blend 8, which passes 0.
        if (d.gel)
            d.extra = gel_quality_high ? 9.0f : 10.0f;
        else
            d.extra = range.blend == 8 ? 0.0f : float(range.blend);
        out.draws.push_back(d);
    }
    return out;
}

// Sorts from the largest depth to the smallest, so that far things are blended before near ones.
// Entries of equal depth keep the order they were added in, which holds the drawing order steady
// from frame to frame.
void translucent_sort(std::vector<TranslucentEntry>& entries) {
    // The IEEE total order as an unsigned key: negative values reversed below the positive ones.
    auto key = [](float f) {
        // Comparing floats directly would break the strict ordering std::stable_sort demands as
        // soon as one depth is NaN; integer keys give every bit pattern a place. As an example, -2
        // maps to 0x3FFFFFFF, -1 to 0x407FFFFF and 1 to 0xBF800000, which rise in the same order
        // as the values.
        uint32_t bits = std::bit_cast<uint32_t>(f);
        return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    };
    std::stable_sort(
        entries.begin(), entries.end(),
        [&](const TranslucentEntry& a, const TranslucentEntry& b) { return key(a.depth) > key(b.depth); });
}

// The pointers lead into the caller's storage, so they are good only until that storage grows or
// is freed.
std::vector<const ModelInstance*> view_model_list(std::span<const ModelInstance> instances) {
    std::vector<const ModelInstance*> out;
    for (const ModelInstance& m : instances) {
        if (m.view_model) out.push_back(&m);
    }
    return out;
}

Vec3f sprite_corner(const Vec3f& origin, const Vec3f& right, const Vec3f& up, float a, float b) {
    return {origin[0] + right[0] * a + up[0] * b, origin[1] + right[1] * a + up[1] * b,
            origin[2] + right[2] * a + up[2] * b};
}

// Works in a fixed order: the world sample (or 128 grey without one), then full light or the
// dynamic lights, then the lower limit, then the upper one. Both limits act on the sum of the
// three channels, so a strongly coloured light is judged by its total. alias_entity divides the
// result by 200.
std::array<float, 3> model_light_colour(const ModelLightInputs& in, const Vec3f& origin) {
    std::array<float, 3> c = {128.0f, 128.0f, 128.0f};
    if (in.sample) c = {in.sample->r, in.sample->g, in.sample->b};
    if (in.fullbright) {
        c = {100.0f, 100.0f, 100.0f};
    } else if (in.add_dynamic_lights) {
        for (const DynamicLight& l : in.lights) {
            Vec3f d = {origin[0] - l.origin[0], origin[1] - l.origin[1], origin[2] - l.origin[2]};
            // Light falls off in a straight line to zero at the radius: radius 200 at distance 150
            // adds 50 times the light's colour. A NaN distance fails the test below and adds
            // nothing.
            float add = l.radius - std::sqrt(dot3(d, d));
            if (add > 0.0f) {
                for (int i = 0; i < 3; ++i) c[i] += add * l.colour[i];
            }
        }
    }
    float sum = c[0] + c[1] + c[2];
    if (sum < in.minimum) {
        // The shortfall is spread evenly, which lifts dark channels without scaling them from
        // zero. With a minimum of 72 and a colour of 10, 10, 10 the sum lacks 42, so each channel
        // gains 14 and ends at 24.
        float third = (in.minimum - sum) / 3.0f;
        for (float& v : c) v += third;
        sum = c[0] + c[1] + c[2];
    }
    if (sum > 288.0f) {
        // Without HDR the sum is cut at 288. With HDR the excess is compressed instead, starting
        // smoothly at 288 and approaching 480: a sum of 480 becomes 288 + 192 * 192 / 384 = 384.
        // Scaling all channels by one factor keeps the hue.
        float target = in.hdr ? 288.0f + 192.0f * (sum - 288.0f) / (sum - 288.0f + 192.0f) : 288.0f;
        for (float& v : c) v *= target / sum;
    }
    // An infinite channel turns into NaN in the scaling above, so the check for finite values has
    // to come last.
    for (float& v : c) v = finite_or(v, 128.0f);
    return c;
}

// Reduces the yaw to sixteen steps of 22.5 degrees, the factor being 16 / 360, and tilts the
// vector halfway towards up. The masking wraps both ways: 90 degrees is step 4, and -30 truncates
// to -1, which becomes step 15. The angle runs against the yaw, so step 4 gives (0, -1, 1) before
// normalising.
std::array<float, 3> shade_vector_from_yaw(float yaw) {
    double scaled = double(yaw) * 0.044444446;
    // This value stands for infinite yaws and those too large for the range test below; the test
    // keeps the conversion to an integer well defined.
    int64_t q = 15;
    if (std::isnan(scaled))
        q = 0;
    else if (scaled > -2147483648.0 && scaled < 2147483648.0)
        q = static_cast<int64_t>(std::trunc(scaled)) & 15;
    double angle = double(q) * 0.0625 * (-2.0 * std::numbers::pi);
    return normalised({float(std::cos(angle)), float(std::sin(angle)), 1.0f});
}

// The matrix is stored column by column: forward, left (the negated right), up and origin. The
// pitch changes sign before the axes are made, so axes taken directly from an entity's angles, as
// for oriented sprites, do not match this matrix when the pitch is not zero. motion_prev_transform
// and the shared entity matrix both rely on this one function, so that the two frames' transforms
// are comparable.
Mat4 entity_matrix(const Vec3f& origin, const Vec3f& angles) {
    Axes a = angles_to_axes({-angles[0], angles[1], angles[2]});
    return {a.forward[0], a.forward[1], a.forward[2], 0.0f, -a.right[0], -a.right[1], -a.right[2], 0.0f,
            a.up[0],      a.up[1],      a.up[2],      0.0f, origin[0],   origin[1],   origin[2],   1.0f};
}

// Gives last frame's transform, but only when the change since then would be noticeable; nullopt
// means the entity needs no motion entry. The cheap rejections come first: key 0, no matrices, no
// record from the last frame, an unchanged position, or a jump. After that, either the centre's
// movement on screen or the sweep of the rotation is enough.
std::optional<std::array<float, 12>>
motion_prev_transform(const RenderEntity& e, float radius,
                      const std::unordered_map<uint32_t, EntityTransform>& previous, const MotionInputs& in,
                      const Mat4* local) {
    if (e.key == 0 || !in.matrices) return std::nullopt;
    auto found = previous.find(e.key);
    if (found == previous.end()) return std::nullopt;
    const EntityTransform& p = found->second;
    if (p.origin == e.origin && p.angles == e.angles) return std::nullopt;
    Vec3f d = {e.origin[0] - p.origin[0], e.origin[1] - p.origin[1], e.origin[2] - p.origin[2]};
    // This is a squared distance, so the limit below stands for 256 units in one frame.
    float moved = dot3(d, d);
    if (!(moved <= 65536.0f)) return std::nullopt; // a teleport, or a NaN
    // Screen motion of the entity's centre in pixels of the view.
    auto project = [&](const Vec3f& v) -> std::optional<std::array<float, 2>> {
        // Maps to pixels relative to the view's centre. The offset to the viewport's corner is
        // left out because it cancels when the two positions are subtracted. Points at or behind
        // the eye plane give no position, as dividing by their w would be meaningless.
        const Mat4& m = in.matrices->view_projection;
        float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
        float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
        float w = m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15];
        if (!(w > 0.001f)) return std::nullopt;
        return std::array<float, 2>{x / w * 0.5f * float(in.width), y / w * 0.5f * float(in.height)};
    };
    auto now = project(e.origin), before = project(p.origin);
    // When both positions lie behind the eye plane this stays zero, and the angular term alone
    // decides.
    float m2 = 0.0f;
    if (now && before) {
        float dx = (*now)[0] - (*before)[0], dy = (*now)[1] - (*before)[1];
        m2 = dx * dx + dy * dy;
    } else if (now || before) {
        m2 = 1e9f; // crossed the eye plane: certainly visible motion
    }
    // Angular term: the arc the radius sphere's rim swept, in units.
    float a = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The remainder takes the short way round: from 350 to 10 degrees the plain difference is
        // -340, which becomes 20. The largest of the three axes counts, not their sum, and the
        // radius is taken as at least 1 so that tiny models still register a turn.
        float diff = std::fabs(std::remainder(e.angles[i] - p.angles[i], 360.0f));
        a = std::max(a, finite_or(diff, 0.0f) * float(std::numbers::pi) / 180.0f * std::max(radius, 1.0f));
    }
    // The first limit is compared with squared pixels, so 0.2 means about 0.45 of a pixel; the
    // second is an arc in units. A model of radius 32 that turns by one degree sweeps about 0.56
    // units, which counts at high quality (0.5) but not otherwise (2).
    float m_need = in.quality_high ? 0.2f : 1.0f, a_need = in.quality_high ? 0.5f : 2.0f;
    if (!(m2 >= m_need) && !(a >= a_need)) return std::nullopt;
    // The local matrix is multiplied on the right, the same order entity_shared uses for this
    // frame's matrix; a different order would show up as false motion. The result is written out
    // as three rows of four, leaving off the constant last row.
    Mat4 prev = entity_matrix(p.origin, p.angles);
    if (local) prev = mat4_mul(prev, *local);
    return std::array<float, 12>{prev[0], prev[4],  prev[8], prev[12], prev[1],  prev[5],
                                 prev[9], prev[13], prev[2], prev[6],  prev[10], prev[14]};
}

namespace {

uint32_t glow_colour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// Adds a quad facing the view as four vertices and two triangles. The size is the distance from
// the centre to an edge, so the quad is twice that wide. The first index is read before the
// corners are pushed, which is what makes the six indices refer to this quad.
void glow_quad(GlowQuads& out, const GlowInputs& in, const Vec3f& p, float size, uint32_t colour) {
    Vec3f r = {in.right[0] * size, in.right[1] * size, in.right[2] * size};
    Vec3f u = {in.up[0] * size, in.up[1] * size, in.up[2] * size};
    auto corner = [&](float a, float b, float s, float t) {
        LineVertex v;
        for (int i = 0; i < 3; ++i) v.position[i] = p[i] + r[i] * a + u[i] * b;
        v.uv = {s, t};
        v.colour = colour;
        out.vertices.push_back(v);
    };
    uint32_t first = static_cast<uint32_t>(out.vertices.size());
    corner(-1, -1, 0, 1);
    corner(1, -1, 1, 1);
    corner(1, 1, 1, 0);
    corner(-1, 1, 0, 0);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(first + i);
}

bool finite3(const Vec3f& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

GlowQuads glow_quads(const GlowInputs& in) {
    GlowQuads out;
    // Spray flashes: a quick rise, then a slow fade while they grow.
    for (const SprayParticle& s : in.spray) {
        Vec3f p = {s.x, s.y, s.z};
        // A lifetime of zero needs no test of its own: the division gives an infinity or NaN,
        // progress becomes 1 or 0, and both ends of the curve have zero alpha, so the flash is
        // skipped below.
        float progress = clamp01(float((in.time - s.start) / double(s.lifetime)));
        // The rise fills the first 8 percent of the life. At progress 0.04 the alpha is 0.85 * 0.5
        // * 0.94, about 0.4; at 0.5 the rise is complete and the fade has brought it to about 0.3.
        float alpha = 0.85f * std::min(progress / 0.08f, 1.0f) * std::pow(1.0f - progress, 1.5f);
        float size = (1.0f + 1.3f * progress) * s.size;
        uint32_t a = static_cast<uint32_t>(clamp01(alpha) * 255.0f);
        if (a == 0 || !finite3(p) || !std::isfinite(size)) continue;
        uint32_t colour = s.kind == 0 || s.kind == 1 ? glow_colour(190, 205, 215, a)
                          : s.kind == 2              ? glow_colour(255, 140, 40, a)
                                                     : glow_colour(120, 180, 60, a);
        glow_quad(out, in, p, size, colour);
    }
    // Splash drops: about a pixel and a half wide at any distance, never smaller than 0.75 units.
    for (const WaterDropInstance& d : in.drops) {
        Vec3f p = {d.x, d.y, d.z};
        uint32_t a = static_cast<uint32_t>(clamp01(d.alpha) * 255.0f);
        if (a == 0 || !finite3(p)) continue;
        Vec3f to = {p[0] - in.eye[0], p[1] - in.eye[1], p[2] - in.eye[2]};
        // The depth is measured along the view direction and is at least 1, so drops beside or
        // behind the eye still get a positive size. With a pixel scale of 0.001, a depth of 1000
        // gives 1.5 units, while a depth of 100 would give 0.15 and is raised to 0.75.
        float size = std::max(std::max(dot3(to, in.forward), 1.0f) * 1.5f * in.pixel_scale, 0.75f);
        if (!std::isfinite(size)) continue;
        uint32_t colour = 0;
        size_t i = size_t{d.palette_index} * 3;
        // A palette too short for the index, an empty one included, gives a black glow with the
        // drop's own alpha instead of a read past its end.
        if (i + 2 < in.palette.size())
            colour = glow_colour(in.palette[i], in.palette[i + 1], in.palette[i + 2], a);
        else
            colour = glow_colour(0, 0, 0, a);
        glow_quad(out, in, p, size, colour);
    }
    return out;
}

// Joins the host's lines and one view's glows into a single vertex and index list, so that both
// can be uploaded as one block. Without a flare texture or without glows the result is just the
// host's data.
ViewLineData view_line_data(const LineData& host, const GlowQuads& glows,
                            std::optional<std::pair<TextureId, uint32_t>> flare) {
    ViewLineData out;
    out.vertices.assign(host.vertices.begin(), host.vertices.end());
    out.indices.assign(host.indices.begin(), host.indices.end());
    out.draws = host.draws;
    if (!flare || glows.indices.empty()) return out;
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    const uint32_t first = static_cast<uint32_t>(out.indices.size());
    out.vertices.insert(out.vertices.end(), glows.vertices.begin(), glows.vertices.end());
    // Glow indices count from the first glow vertex, so they are moved past the host's vertices:
    // after 100 of those, index 2 becomes 102. Both starting positions above have to be read
    // before the glow data is appended.
    for (uint32_t i : glows.indices) out.indices.push_back(base + i);
    // All glows go out as one draw behind the host's. Its zero pipeline is the number
    // line_data_build gives to blend 0 with topology 0.
    LineDraw d;
    d.texture = flare->first;
    d.first_index = first;
    d.index_count = static_cast<uint32_t>(glows.indices.size());
    d.blend = 0;
    d.topology = 0;
    d.soft = 1;
    d.pipeline = 0;
    d.slot = flare->second;
    d.extra = 0.0f;
    out.draws.push_back(d);
    return out;
}

namespace {

// The part of an alias entity's work that is the same in every view. The flag says whether the
// rest is filled in; the first view that needs the entity does that.
struct EntityShared {
    bool made = false;
    std::array<float, 3> colour{}, shade{};
    Mat4 matrix{};
};

// What the entity functions need while one view is built. It holds references and owns nothing, so
// it must not outlive the loop pass that makes it. shared_index has to be set before each entity,
// or the entity would pick up another one's light and matrix. Only views with matrices may have a
// context, since the functions read the matrices unchecked.
struct ViewContext {
    Renderer& r;
    const FrameDesc& desc;
    const FrameView& view;
    ArenaWriter& arena;
    ViewDrawLists& lists;
    const std::unordered_map<uint32_t, EntityTransform>& previous;
    bool motion_on;
    // The view has secondary views: what its own frustum leaves out may still show through them.
    bool destinations;
    // Per entity of the frame (empty with a single view) and the entity at hand.
    std::vector<EntityShared>& shared;
    size_t shared_index = 0;
};

// The model's own scale-and-offset as a matrix.
Mat4 scale_offset(const std::array<float, 3>& scale, const std::array<float, 3>& offset) {
    return {scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, offset[0], offset[1], offset[2], 1};
}

// A signed distance along the view direction rather than the straight distance to the eye; it is
// the key translucent_sort orders by. The view must have matrices.
float view_depth(const FrameView& v, const Vec3f& origin) {
    Vec3f d = {origin[0] - v.desc.origin[0], origin[1] - v.desc.origin[1], origin[2] - v.desc.origin[2]};
    return dot3(d, v.matrices->axes.forward);
}

// The light, shade vector and matrix of an alias entity: the same in every view of the frame.
EntityShared entity_shared(const ViewContext& c, const RenderEntity& e, const MeshModel& mesh,
                           bool pre_posed) {
    const RenderSettings& s = c.desc.settings;
    EntityShared out;
    ModelLightInputs light;
    // If the entity's origin yields no sample, a second trace starts half the mesh's top height
    // above it. When that fails as well, model_light_colour falls back to its grey.
    if (c.r.world && !s.fullbright) {
        light.sample = world_trace(*c.r.world, e.origin, c.r.light_styles);
        if (!light.sample) {
            Vec3f raised = {e.origin[0], e.origin[1], e.origin[2] + mesh.top * 0.5f};
            light.sample = world_trace(*c.r.world, raised, c.r.light_styles);
        }
    }
    light.fullbright = s.fullbright != 0;
    // Lights are added to the model's colour only while the realtime setting is off. The minimum
    // below applies to the sum of three channels, so 72 amounts to an average of 24 per channel
    // and 24 to an average of 8.
    light.add_dynamic_lights = s.dynamic_lights && !s.realtime_dlights;
    light.lights = c.desc.dlights;
    light.minimum = e.view_model ? 72.0f : e.minimum_light ? 24.0f : 0.0f;
    light.hdr = s.hdr_lightmaps && c.r.world && c.r.world->hdr_light;
    out.colour = model_light_colour(light, e.origin);

    // The direction from the yaw is the fallback; a light sample that carries a direction replaces
    // it.
    out.shade = shade_vector_from_yaw(e.angles[1]);
    if (s.deluxemapping && light.sample && light.sample->has_direction) {
        // Into model space: the transpose of the entity rotation.
        Mat4 m = entity_matrix({0, 0, 0}, e.angles);
        Vec3f d = {light.sample->dir[0], light.sample->dir[1], light.sample->dir[2]};
        out.shade =
            normalised({m[0] * d[0] + m[1] * d[1] + m[2] * d[2], m[4] * d[0] + m[5] * d[1] + m[6] * d[2],
                        m[8] * d[0] + m[9] * d[1] + m[10] * d[2]});
    }

    // Pre-posed vertices get only the entity's scale and translation. Its origin and angles are
    // left out of the matrix, though the origin still serves for culling, lighting and depth.
    out.matrix = pre_posed ? scale_offset(e.vertex_scale, e.vertex_translation)
                           : mat4_mul(entity_matrix(e.origin, e.angles),
                                      scale_offset(mesh.pose_scale, mesh.pose_origin));
    return out;
}

// Adds one ModelInstance for each part of the mesh that has indices. View models skip the frustum
// test. Other entities outside the frustum are dropped, unless the view has destinations; then
// they are kept and marked not visible, so that a secondary view can still use them.
void alias_entity(ViewContext& c, const RenderEntity& e, const MeshModel& mesh) {
    if (mesh.frame_groups.empty() || mesh.parts.empty()) return;
    const RenderSettings& s = c.desc.settings;
    bool pre_posed = e.kind == 1;
    if (pre_posed && !c.r.extra_words_offset) return; // the frame's vertices did not reach the arena
    float radius = pre_posed ? e.vertex_radius : mesh.radius;
    bool visible = e.view_model || sphere_visible(c.view.matrices->frustum, e.origin, radius);
    if (!visible && !c.destinations) return;
    float t = e.time_offset + float(c.desc.time);
    uint32_t previous = frame_group_pick(mesh.frame_groups, t, e.previous_frame);
    uint32_t current = frame_group_pick(mesh.frame_groups, t, e.frame);

    // Pre-posed vertices must lie wholly inside the frame's extra words.
    uint32_t words_per_vertex = mesh.pose_encoding ? 2 : 1;
    // The arena offset is in bytes, while vertex positions are counted in 32-bit words.
    uint64_t extra_base = pre_posed ? *c.r.extra_words_offset / 4 : 0;
    if (pre_posed) {
        for (const MeshPart& part : mesh.parts) {
            uint64_t end = uint64_t{e.vertex_word_offset} + uint64_t{part.vertex_count} * words_per_vertex;
            // One part that overruns drops the whole entity, before anything has been added to the
            // lists. The end is summed in 64 bits so that large offsets cannot wrap into range.
            if (end > c.desc.extra_words.size()) return;
        }
    }

    // What does not depend on the view is made once per entity and frame, whatever the number of views.
    EntityShared own;
    // With a single 3D view the shared list is empty, and the local value takes its place for this
    // call. The reference stays valid because the list is sized before the views are visited and
    // does not grow.
    EntityShared& shared = c.shared_index < c.shared.size() ? c.shared[c.shared_index] : own;
    if (!shared.made) {
        shared = entity_shared(c, e, mesh, pre_posed);
        shared.made = true;
    }
    const std::array<float, 3>& colour = shared.colour;
    const std::array<float, 3>& shade = shared.shade;
    const Mat4& matrix = shared.matrix;
    bool coloured = e.colour_flag == 1;
    float alpha = clamp01(e.alpha);
    bool excluded = e.exclusion[0] || e.exclusion[1] || e.exclusion[2];
    for (const MeshPart& part : mesh.parts) {
        if (part.index_count == 0) continue;
        ModelInstance m;
        m.matrix = matrix;
        for (int i = 0; i < 3; ++i) m.light[i] = colour[i] / 200.0f;
        m.alpha = alpha;
        m.shade = shade;
        m.blend = clamp01(e.frame_blend);
        auto first_vertex = [&](uint32_t pose) -> uint32_t {
            // A skeletal pose takes twelve words per joint: with 30 joints and an offset of 1000,
            // pose 2 begins at word 1720. Otherwise a pose takes the part's vertices times the
            // words per vertex. The sums are made in double so that an oversized one reaches
            // saturate_u32 as it is, instead of wrapping round to a valid-looking address.
            if (mesh.skeletal)
                return saturate_u32(double(mesh.joint_offset) + double(mesh.joint_count) * 12.0 * pose);
            double v = double(part.pose_word_offset) + double(pose) * part.vertex_count * words_per_vertex;
            return saturate_u32(v);
        };
        if (pre_posed) {
            // There is just one set of vertices, so both ends of the frame blend point at it and
            // the blend factor has no effect.
            m.previous_vertex = m.current_vertex = saturate_u32(double(e.vertex_word_offset) + extra_base);
        } else {
            m.previous_vertex = first_vertex(previous);
            m.current_vertex = first_vertex(current);
        }
        if (coloured) {
            m.top_colour = std::min<uint32_t>(e.top_colour, 13);
            m.bottom_colour = std::min<uint32_t>(e.bottom_colour, 13);
        }
        if (!part.skin_groups.empty()) {
            // The skin number wraps round the part's groups, while the frame within a group
            // follows the same time as the poses. The frame is limited separately because a group
            // may have more intervals than skins. A part without skins keeps the instance's
            // default slots.
            const SkinGroup& group = part.skin_groups[e.skin % part.skin_groups.size()];
            if (!group.skins.empty()) {
                uint32_t frame = std::min<uint32_t>(interval_pick(group.intervals, t),
                                                    static_cast<uint32_t>(group.skins.size() - 1));
                const SkinSlots& slots = group.skins[frame];
                m.skin = {slots.base, slots.glow, slots.colormap};
            }
        }
        // Of the entity's flag byte only full light (bit 0) is the shader's; the host's other bits would
        // land on colours, pre-posed vertices and the model formats.
        m.flags = uint32_t{part.flag} | (uint32_t{e.flags} & 1u) * 2u | (coloured ? 4u : 0u) |
                  (pre_posed ? 16u : 0u) | uint32_t{mesh.pose_encoding} << 5 | uint32_t{mesh.skeletal} << 6 |
                  uint32_t{std::min<uint8_t>(e.goggles_class, 3)} << 8;
        m.model = e.model;
        m.first_index = part.first_index;
        m.index_count = part.index_count;
        m.origin = e.origin;
        m.radius = radius;
        m.key = e.key;
        m.visible = visible ? 1 : 0;
        m.view_model = e.view_model ? 1 : 0;
        m.excluded = excluded ? 1 : 0;
        // The index is read before the instance is pushed at the end of the loop, so the entries
        // below already name the right place. They hold an index rather than a pointer because the
        // vector may move as it grows. A model that goes into the translucent list gets no motion
        // entry.
        uint64_t index = c.lists.models.size();
        if (visible && !excluded && alpha < 1.0f && !e.view_model) {
            c.lists.translucent.push_back({view_depth(c.view, e.origin), TranslucentKind::Model, index});
        } else if (c.motion_on && !pre_posed) {
            MotionInputs in{&*c.view.matrices, c.view.render_width, c.view.render_height,
                            s.motion_blur_quality_high != 0};
            Mat4 local = scale_offset(mesh.pose_scale, mesh.pose_origin);
            if (auto prev = motion_prev_transform(e, radius, c.previous, in, &local))
                c.lists.motion.push_back({0, index, *prev});
        }
        c.lists.models.push_back(m);
    }
}

// Tests one corner per plane instead of eight: if even the furthest corner lies behind, the whole
// box does. For the normal (1, 0, 0) with -10 as the last term, a box reaching x = 12 gives 2 and
// passes. A box near a frustum edge may pass although it is outside, which costs work but loses
// nothing. NaN fails.
bool box_visible(const Frustum& f, const Vec3f& mins, const Vec3f& maxs) {
    for (const auto& p : f.planes) {
        // The corner furthest along the plane's normal decides.
        float d = p[3];
        for (int i = 0; i < 3; ++i) d += p[i] * (p[i] >= 0 ? maxs[i] : mins[i]);
        if (!(d >= 0)) return false;
    }
    return true;
}

// A brush entity: the submodel's surfaces that face the eye, as one brush instance with its sphere.
void brush_entity(ViewContext& c, const RenderEntity& e, uint32_t submodel) {
    if (!c.r.world || submodel >= c.r.world->submodels.size()) return;
    RenderWorld& w = *c.r.world;
    const WorldSubmodel& sm = w.submodels[submodel];
    const Frustum& frustum = c.view.matrices->frustum;
    Vec3f centre, half;
    float extent = 0;
    for (int i = 0; i < 3; ++i) {
        centre[i] = (sm.mins[i] + sm.maxs[i]) * 0.5f;
        half[i] = (sm.maxs[i] - sm.mins[i]) * 0.5f;
        // The larger magnitude on each axis gives the corner furthest from the submodel's own
        // origin, and the root of the summed squares is a radius that holds at any rotation.
        // Bounds of -8 to 24 contribute 24.
        float a = std::max(std::fabs(sm.mins[i]), std::fabs(sm.maxs[i]));
        extent += a * a;
    }
    // Without rotation the moved box can be tested exactly; a rotated entity falls back to the
    // looser sphere round its origin.
    const bool unrotated = e.angles[0] == 0 && e.angles[1] == 0 && e.angles[2] == 0;
    bool visible;
    if (unrotated) {
        Vec3f lo, hi;
        for (int i = 0; i < 3; ++i) {
            lo[i] = sm.mins[i] + e.origin[i];
            hi[i] = sm.maxs[i] + e.origin[i];
        }
        visible = box_visible(frustum, lo, hi);
    } else {
        visible = sphere_visible(frustum, e.origin, std::sqrt(extent));
    }
    if (!visible && !c.destinations) return;
    const Mat4 matrix = entity_matrix(e.origin, e.angles);
    // The eye in model space: the inverse rotation is the transpose of the matrix's axis columns.
    Vec3f d{c.view.desc.origin[0] - e.origin[0], c.view.desc.origin[1] - e.origin[1],
            c.view.desc.origin[2] - e.origin[2]};
    Vec3f eye;
    for (int col = 0; col < 3; ++col)
        eye[col] = d[0] * matrix[col * 4] + d[1] * matrix[col * 4 + 1] + d[2] * matrix[col * 4 + 2];
    std::vector<uint32_t> selected;
    // The range is cut to the surfaces that exist, in 64 bits so that the sum cannot wrap. The
    // loop then leaves out surfaces that have no draw or an empty one.
    const uint64_t end = std::min<uint64_t>(uint64_t{sm.first_surface} + sm.surface_count, w.surfaces.size());
    for (uint64_t s = sm.first_surface; s < end; ++s) {
        if (s >= w.draws.size() || w.draws[s].index_count == 0) continue;
        const WorldSurface& surface = w.surfaces[s];
        const auto& p = surface.plane;
        // A face is seen from the side its back flag does not name, as the world's own surfaces are.
        bool front = p[0] * eye[0] + p[1] * eye[1] + p[2] * eye[2] - p[3] > 0;
        // A surface is kept when the eye is in front and the back flag is clear, or when the eye
        // is not in front and the flag is set. An eye exactly on the plane counts as not in front.
        if (front != (surface.back_side != 0)) selected.push_back(static_cast<uint32_t>(s));
    }
    const float alpha = clamp01(e.alpha);
    BrushInstance b = brush_instance_build(w, c.arena, selected, e.frame != 0, c.desc.time, c.r.liquid_alphas,
                                           alpha, matrix, c.r.lightmap_updates);
    // The sphere's centre is the box centre turned and moved by the matrix, not the entity's
    // origin, which may lie far from the geometry. The radius is half the box's diagonal and needs
    // no turning.
    for (int i = 0; i < 3; ++i)
        b.sphere_centre[i] =
            e.origin[i] + matrix[i] * centre[0] + matrix[4 + i] * centre[1] + matrix[8 + i] * centre[2];
    b.sphere_radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    const bool excluded = e.exclusion[0] || e.exclusion[1] || e.exclusion[2];
    // The entries take the list's size as their index, so they have to be added before the
    // instance itself is pushed below.
    if (alpha < 1.0f) {
        c.lists.translucent.push_back(
            {view_depth(c.view, e.origin), TranslucentKind::Brush, c.lists.brushes.size()});
    } else if (c.motion_on && !excluded) {
        MotionInputs in{&*c.view.matrices, c.view.render_width, c.view.render_height,
                        c.desc.settings.motion_blur_quality_high != 0};
        if (auto prev = motion_prev_transform(e, b.sphere_radius, c.previous, in))
            c.lists.motion.push_back({1, c.lists.brushes.size(), *prev});
    }
    c.lists.brushes.push_back(b);
}

// Builds the sprite's six vertices on the CPU and puts them into the arena, then lists the sprite
// as translucent whatever its alpha. Unlike the alias and brush functions it drops sprites outside
// the view's frustum even when the view has destinations.
void sprite_entity(ViewContext& c, const RenderEntity& e, const SpriteEntry& sprite) {
    if (sprite.groups.empty()) return;
    const ViewMatrices& vm = *c.view.matrices;
    if (!sphere_visible(vm.frustum, e.origin, std::max(sprite.radius, 16.0f))) return;
    // The entity's frame selects a group and wraps round; the time then selects a frame within
    // that group, limited to the frames it has.
    const SpriteGroupEntry& group = sprite.groups[e.frame % sprite.groups.size()];
    if (group.frames.empty()) return;
    float t = e.time_offset + float(c.desc.time);
    const SpriteFrameEntry& frame =
        group.frames[std::min<size_t>(interval_pick(group.intervals, t), group.frames.size() - 1)];
    Vec3f right = vm.axes.right, up = vm.axes.up;
    switch (sprite.sprite_type) {
    case 0: { // upright, facing the view direction
        // Flattening the forward direction keeps the sprite upright when the view looks up or
        // down. The right vector is the flat direction turned clockwise as seen from above: facing
        // (1, 0) gives (0, -1).
        Vec3f f = normalised({vm.axes.forward[0], vm.axes.forward[1], 0.0f});
        right = {f[1], -f[0], 0.0f};
        up = {0, 0, 1};
        break;
    }
    case 1: { // upright, facing the eye
        Vec3f f =
            normalised({e.origin[0] - c.view.desc.origin[0], e.origin[1] - c.view.desc.origin[1], 0.0f});
        right = {f[1], -f[0], 0.0f};
        up = {0, 0, 1};
        break;
    }
    case 3: { // the entity's own orientation
        Axes a = angles_to_axes(e.angles);
        right = a.right;
        up = a.up;
        break;
    }
    case 4: { // parallel to the view, rolled
        // Turns the view's right and up axes within the screen plane: at 90 degrees, right becomes
        // the old up and up becomes the negated old right.
        float roll = e.angles[2] * float(std::numbers::pi) / 180.0f;
        float cr = std::cos(roll), sr = std::sin(roll);
        for (int i = 0; i < 3; ++i) {
            right[i] = vm.axes.right[i] * cr + vm.axes.up[i] * sr;
            up[i] = -vm.axes.right[i] * sr + vm.axes.up[i] * cr;
        }
        break;
    }
    // Other types, 2 among them, keep the view's own axes and so lie parallel to the screen.
    default:
        break;
    }
    struct SpriteVertex {
        float x, y, z, u, v;
    };
    auto corner = [&](float a, float b, float u, float v) {
        Vec3f p = sprite_corner(e.origin, right, up, a, b);
        return SpriteVertex{p[0], p[1], p[2], u, v};
    };
    const SpriteVertex vertices[6] = {
        corner(frame.left, frame.down, 0, 1), corner(frame.left, frame.up, 0, 0),
        corner(frame.right, frame.up, 1, 0),  corner(frame.left, frame.down, 0, 1),
        corner(frame.right, frame.up, 1, 0),  corner(frame.right, frame.down, 1, 1),
    };
    // The array is copied to the arena byte for byte, so six vertices of five floats must pack to
    // 120 bytes without padding.
    static_assert(sizeof(vertices) == 120);
    auto at = c.arena.append(vertices, sizeof(vertices), 16);
    // A full arena drops the sprite before either list is touched, so the translucent list never
    // names a sprite that was not stored.
    if (!at) return;
    c.lists.translucent.push_back(
        {view_depth(c.view, e.origin), TranslucentKind::Sprite, c.lists.sprites.size()});
    c.lists.sprites.push_back({*at, frame.slot, clamp01(e.alpha)});
}

// Empty lists that keep the vectors (and their capacity) of an earlier frame's.
ViewDrawLists view_lists_recycled(ViewDrawLists&& old) {
    ViewDrawLists fresh;
    auto take = [](auto& to, auto& from) {
        from.clear();
        to = std::move(from);
    };
    take(fresh.brushes, old.brushes);
    take(fresh.models, old.models);
    take(fresh.sprites, old.sprites);
    take(fresh.translucent, old.translucent);
    take(fresh.motion, old.motion);
    take(fresh.destinations, old.destinations);
    take(fresh.line_draws, old.line_draws);
    return fresh;
}

} // namespace

// Must run after the frame's extra words have been placed, since pre-posed models read their
// offset. Views are handled in order and all data goes into the current frame's arena. What does
// not fit is left out and the rest of the frame goes on.
FrameDrawLists frame_draw_lists(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views) {
    FrameDrawLists out;
    // The previous frame's lists lend their storage: emptied vectors keep their capacity, so a steady
    // frame makes no new allocation for its instances.
    std::vector<ViewDrawLists> spare = std::move(r.frame_lists.views);
    r.frame_lists.views.clear();
    out.views.reserve(views.size());
    FrameSlot& slot = r.frames[r.frame_index];
    // Writing begins behind what the frame has already put into the arena. The writer keeps an
    // offset of its own, which goes back to the renderer at the very end.
    ArenaWriter arena{slot.arena.allocation.mapped, slot.arena.size, r.arena_offset};
    const RenderSettings& s = desc.settings;

    bool first_3d = !views.empty() && views[0].matrices.has_value();
    if (first_3d && s.motion_blur_amount > 0.0f) {
        // The amount is scaled to a sixtieth of a second, so that blur looks alike at different
        // frame rates: amount 1 gives 1 after 1/60 s and 0.5 after 1/30 s. A step that is not
        // positive, or a pause of a quarter second or more, does not set the scale. The views
        // below collect motion entries only when it is above zero.
        double elapsed = desc.time - r.previous_time;
        if (elapsed > 0.0 && elapsed < 0.25)
            out.blur_scale = float(std::min(s.motion_blur_amount, 4.0f) / (elapsed * 60.0));
    }
    const auto& previous = r.motion_maps[r.motion_previous];

    // The host's lines are the same for every view: they are uploaded once and shared by the views that
    // add no glow quads of their own.
    LineData lines = line_data_build(desc.lines, r.textures, s.gel_quality_high != 0);
    PortalQuadStore portal_quads;
    // This has to come before any upload below, so that the data sent to the arena includes what
    // it adds.
    portal_quads_add(lines, portal_quads, desc.portal_views);
    // Where a view's line vertices and indices lie in the arena (placed false: they did not fit).
    struct LineOffsets {
        bool placed = false;
        uint64_t vertices = 0, indices = 0;
    };
    LineOffsets shared_lines;
    bool shared_tried = false;
    std::optional<std::pair<TextureId, uint32_t>> flare;
    if (r.flare && *r.flare < r.textures.size()) flare = std::pair{*r.flare, r.textures[*r.flare].slot};
    // Vertices at a 16-byte boundary, indices at a 4-byte one; when either does not fit neither stays.
    auto upload_lines = [&](std::span<const LineVertex> v, std::span<const uint32_t> i) {
        // Remembering the offset lets a failed index upload give back the space its vertices took,
        // leaving it for later data.
        const uint64_t saved = arena.offset;
        auto at_v = arena.append(v.data(), v.size_bytes(), 16);
        auto at_i = at_v ? arena.append(i.data(), i.size_bytes(), 4) : std::nullopt;
        LineOffsets out;
        if (at_v && at_i) {
            out.placed = true;
            out.vertices = *at_v;
            out.indices = *at_i;
        } else {
            arena.offset = saved;
        }
        return out;
    };

    // With several 3D views an entity's light and matrix are made once, in the first view that needs them.
    const size_t scenes = size_t(
        std::count_if(views.begin(), views.end(), [](const FrameView& v) { return v.matrices.has_value(); }));
    // Stays empty with one 3D view, where nothing could be reused. Its size is fixed here because
    // references to its elements are held while entities are processed.
    std::vector<EntityShared> shared(scenes > 1 ? desc.entities.size() : 0);
    for (const FrameView& view : views) {
        // One entry is pushed per view, so the size of the output is also the number of the
        // current view, and each view gets back the storage of the same view in the earlier frame.
        ViewDrawLists lists = out.views.size() < spare.size()
                                  ? view_lists_recycled(std::move(spare[out.views.size()]))
                                  : ViewDrawLists{};
        lists.x = view.desc.x;
        lists.y = view.desc.y;
        lists.width = view.desc.width;
        lists.height = view.desc.height;
        lists.blend = view.desc.blend;
        lists.scene = view.matrices ? 1 : 0;
        lists.warp_amount = clamp01(view.desc.warp_amount);
        // Both underwater modes ripple the picture; the second also sways the projection (view.cpp).
        const bool under_water = view.desc.kind == 1 || view.desc.kind == 2;
        // Time -1 marks a view without the underwater ripple. A time that is not finite becomes 0,
        // which keeps the ripple on.
        lists.warp_time = under_water ? finite_or(view.desc.time, 0.0f) : -1.0f;
        lists.soft_particle_distance = s.soft_particle_distance;
        lists.uniform_offset = static_cast<uint32_t>(std::min<uint64_t>(view.uniform_offset, 0xFFFFFFFFu));
        if (view.matrices) {
            // The secondary views come first, so that culling knows whether anything may be seen
            // through them.
            lists.destinations = destination_pass_views_build(r, desc, view, arena);
            ViewContext c{
                r,     desc, view, arena, lists, previous, out.blur_scale > 0.0f, !lists.destinations.empty(),
                shared};
            lists.models.reserve(desc.entities.size());
            for (const RenderEntity& e : desc.entities) {
                // Taken from the entity's address rather than a counter, so the continue
                // statements below cannot put it out of step.
                c.shared_index = size_t(&e - desc.entities.data());
                if (e.key != 0 && hidden_key_set_contains(r.visibility, e.key)) continue;
                // A mask of zero means the entity belongs to every view; otherwise it must share a
                // bit with this one.
                if (e.view_mask != 0 && !(e.view_mask & view.bit)) continue;
                if (e.model >= r.models.size()) continue;
                const ModelEntry& model = r.models[e.model];
                if (model.kind == ModelKind::Mesh && model.mesh)
                    alias_entity(c, e, *model.mesh);
                else if (model.kind == ModelKind::Sprite && model.sprite)
                    sprite_entity(c, e, *model.sprite);
                else if (model.kind == ModelKind::Brush)
                    brush_entity(c, e, model.submodel);
            }
            GlowQuads glows;
            if (flare) {
                const ViewMatrices& vm = *view.matrices;
                GlowInputs in;
                in.spray = r.water.spray;
                in.drops = r.water_drops;
                in.palette = r.palette;
                in.time = desc.time;
                in.eye = view.desc.origin;
                in.forward = vm.axes.forward;
                in.right = vm.axes.right;
                in.up = vm.axes.up;
                // The width of one pixel in units at distance 1: with tan_x 1 and 1000 pixels it
                // is 0.002. glow_quads multiplies it by a drop's depth.
                in.pixel_scale = 2.0f * vm.tan_x / float(std::max(view.render_width, 1u));
                glows = glow_quads(in);
            }
            LineOffsets offsets;
            std::vector<LineDraw> draws;
            if (glows.indices.empty()) {
                // The first view without glows uploads the host's lines for all such views. The
                // attempt is recorded even if it fails, so a full arena is not tried again for
                // each view. A view with glows uploads a merged copy of its own instead.
                if (!shared_tried && !lines.draws.empty())
                    shared_lines = upload_lines(lines.vertices, lines.indices);
                shared_tried = true;
                offsets = shared_lines;
                draws = lines.draws;
            } else {
                ViewLineData merged = view_line_data(lines, glows, flare);
                offsets = upload_lines(merged.vertices, merged.indices);
                draws = std::move(merged.draws);
            }
            // The draws are handed over only together with valid offsets; if the upload failed,
            // the view has no line draws at all.
            if (offsets.placed && !draws.empty()) {
                lists.line_vertex_offset = offsets.vertices;
                lists.line_index_offset = offsets.indices;
                lists.line_count = draws.size();
                lists.line_draws = std::move(draws);
            }
            destination_lines_fill(r, desc, lists);
            if (!desc.particles.empty()) {
                // The first 3D view uploads the particles and later ones reuse the offset. After a
                // failed upload the offset is still empty, so the next view tries again.
                if (!out.particle_offset) {
                    auto instances = particle_instances(desc.particles, r.palette);
                    if (auto at =
                            arena.append(instances.data(), instances.size() * sizeof(ParticleInstance), 16)) {
                        out.particle_offset = *at;
                        out.particle_count = static_cast<uint32_t>(instances.size());
                    }
                }
                if (out.particle_offset) {
                    lists.particle_offset = *out.particle_offset;
                    lists.particle_count = out.particle_count;
                }
            }
            // Sorting waits until all entities have been added. It moves the entries alone; the
            // indices they hold still fit the model, brush and sprite lists.
            translucent_sort(lists.translucent);
        }
        out.views.push_back(std::move(lists));
    }

    // Text runs find their cells from the output's own pixels; with a shader preset the list may be drawn
    // into the preset's input at another size, where the glyph quads' edges could round otherwise.
    const GlyphImage glyphs = shader_preset_active(r) ? GlyphImage{} : glyph_image(r);
    UiList ui = ui_list_build(desc.draw_commands, r.textures, r.charset, glyphs);
    if (!ui.batches.empty()) {
        const uint64_t saved = arena.offset;
        auto at = arena.append(ui.vertices.data(), ui.vertices.size() * sizeof(UiVertex), 16);
        // A list without text runs needs no words, and the zero offset stands in as a success so
        // that the test below does not discard the vertices.
        auto words = ui.run_words.empty() ? std::optional<uint64_t>{0}
                                          : arena.append(ui.run_words.data(), ui.run_words.size() * 4, 16);
        if (at && words) {
            out.ui_offset = *at;
            // Counted in words, as are the positions the run vertices carry, which start from the
            // beginning of this block.
            out.ui_run_words = static_cast<uint32_t>(*words / 4);
            out.batches = std::move(ui.batches);
        } else {
            // Vertices and words are useful only together. If either does not fit, the space is
            // given back and the batches stay empty, so no 2D is drawn.
            arena.offset = saved;
        }
    }
    // Without this, the next data written to this frame's arena would overwrite what was placed
    // here.
    r.arena_offset = arena.offset;
    return out;
}

} // namespace zrender
