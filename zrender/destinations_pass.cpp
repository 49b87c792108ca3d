// The destinations pass. Every view reuses one depth image and the main view's instance lists; only its
// world record is its own. Nothing here can fail: what names a missing image or pipeline records nothing.
#include "zrender/destinations_pass.h"

#include "zrender/check.h"
#include "zrender/destinations.h"
#include "zrender/portal_views.h"
#include "zrender/scene_overlays.h"
#include "zrender/scene_passes.h"
#include "zrender/timing.h"
#include "zrender/view_uniforms.h"
#include "zrender/visibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace zrender {

namespace {

// Vulkan wants a push to name every stage of the layout's range it touches, so both pushes in this
// pass use the same pair of stages.
constexpr VkShaderStageFlags kDrawStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

float dot3(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// M v and Mᵀ v, M row by row.
Vec3f rows_times(const std::array<std::array<float, 3>, 3>& m, const Vec3f& v) {
    return {dot3(m[0], v), dot3(m[1], v), dot3(m[2], v)};
}
// For a rotation M this undoes rows_times, which is how destination_model_drawn brings a point
// from the destination side back to the window side.
Vec3f columns_times(const std::array<std::array<float, 3>, 3>& m, const Vec3f& v) {
    Vec3f out{};
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
    return out;
}

// Scales a destination image's side by the share of the target the main view renders: 512 with 960
// of 1920 gives 256. Doubles keep the product from overflowing 32 bits, and a target of 0 counts
// as 1. The result lies between 1 and the image's side; a side of 0 returns early because
// std::clamp needs its upper bound at or above its lower one.
uint32_t scaled_side(uint32_t destination, uint32_t main, uint32_t target) {
    if (destination == 0) return 1;
    double v = std::round(double(destination) * double(main) / double(std::max(target, 1u)));
    return static_cast<uint32_t>(std::clamp(v, 1.0, double(destination)));
}

// Writes nothing when destination_timestamp gives no query. At the bottom of the pipe the time is
// taken once the commands recorded before it have finished, so neighbouring stamps bracket the
// work between them.
void stamp(const Renderer& r, VkCommandBuffer cmd, uint32_t view, uint32_t destination, uint32_t k) {
    if (auto q = destination_timestamp(r, view, destination, k))
        r.ctx->fns.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, r.timing->pool, *q);
}

// Copied byte for byte into the push constants. The three zero words fill the 16 bytes that alpha
// starts behind the matrix, and the assertion below holds the total to the shared push size.
struct BrushPush {
    Mat4 model;
    float alpha;
    uint32_t zero[3];
};
static_assert(sizeof(BrushPush) == kBrushPushBytes);

} // namespace

// Draws one brush instance with indirect draws. The first opaque group is the world's solid
// surfaces, the second the sky and the rest liquids. Translucent groups also go through the opaque
// liquid pipeline, so nothing in a destination view is blended here.
void destination_brush_draw(const DeviceFns& f, VkCommandBuffer cmd, VkPipelineLayout layout, VkBuffer arena,
                            const BrushInstance& b, bool mirror, const PipelineGroup& g) {
    // An instance without index or indirect buffers of its own keeps them in the frame's arena.
    // The index buffer is bound from byte 0, so the first index in each indirect command counts
    // from the start of that buffer.
    f.vkCmdBindIndexBuffer(cmd, b.index_buffer ? b.index_buffer : arena, 0, VK_INDEX_TYPE_UINT32);
    BrushPush push{b.model, b.alpha, {0, 0, 0}};
    f.vkCmdPushConstants(cmd, layout, kDrawStages, 0, sizeof(push), &push);
    const VkBuffer indirect = b.indirect_buffer ? b.indirect_buffer : arena;
    auto draw = [&](const DrawGroup& group, VkPipeline p) {
        // An empty group or a pipeline that was not made skips this draw alone; the other groups
        // still draw.
        if (group.count == 0 || !p) return;
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        f.vkCmdDrawIndexedIndirect(cmd, indirect, group.offset, group.count, kDrawCommandBytes);
    };
    draw(b.opaque[0], g.world_opaque);
    draw(b.opaque[1], g.sky);
    // A reflection never shows liquid surfaces: it is the picture of one.
    if (mirror) return;
    for (size_t i = 2; i < b.opaque.size(); ++i) draw(b.opaque[i], g.liquid_opaque);
    for (const DrawGroup& t : b.translucent) draw(t, g.liquid_opaque);
}

std::pair<uint32_t, uint32_t> destination_render_size(std::pair<uint32_t, uint32_t> destination,
                                                      std::pair<uint32_t, uint32_t> main_render,
                                                      std::pair<uint32_t, uint32_t> target) {
    return {scaled_side(destination.first, main_render.first, target.first),
            scaled_side(destination.second, main_render.second, target.second)};
}

// Economy drops particles and small distant models. Quality 0 applies it to each destination view,
// quality 1 only to views seen through another one (depth 1 and deeper), and higher qualities to
// none.
bool destination_economy(uint32_t portal_quality, uint32_t depth) {
    if (portal_quality == 0) return true;
    if (portal_quality == 1) return depth >= 1;
    return false;
}

// Tests a model's bounding sphere, centre c, in three steps: against the destination plane,
// against the main view's frustum after carrying it back through the window, and, in economy, by
// its size at that distance. The main view's own culling can't answer this, since the model stands
// on the far side.
bool destination_model_drawn(const DestinationRecord& d, const Vec3f& c, float radius, const Frustum& frustum,
                             const Vec3f& eye, bool economy) {
    // Wholly behind the destination side of the window.
    const Vec3f n = rows_times(d.transform, d.normal);
    // How far the sphere must reach behind the destination plane. With a unit normal and radius
    // 10, the centre may stand up to 9.5 units in front for kind 1, 18 for a mirror and 10
    // otherwise.
    const float k = d.kind == 1 ? 0.5f : (d.mirror ? -8.0f : 0.0f);
    const Vec3f to_d{d.destination[0] - c[0], d.destination[1] - c[1], d.destination[2] - c[2]};
    if (!(dot3(n, to_d) + radius >= k)) return false;
    // Carried back to the window side, it must meet the main view's frustum.
    const Vec3f back = columns_times(
        d.transform, {c[0] - d.destination[0], c[1] - d.destination[1], c[2] - d.destination[2]});
    const Vec3f x{back[0] + d.point[0], back[1] + d.point[1], back[2] + d.point[2]};
    for (const auto& p : frustum.planes)
        if (p[0] * x[0] + p[1] * x[1] + p[2] * x[2] + p[3] < -radius) return false;
    // Distance is measured from the eye to the carried-back centre, as the model appears through
    // the window. Radius 4 at 400 units is dropped (16 is below 160000 * 0.000144 = 23.04); at 300
    // units it stays (16 against 12.96).
    if (economy) {
        const Vec3f e{x[0] - eye[0], x[1] - eye[1], x[2] - eye[2]};
        const float dist2 = dot3(e, e);
        // Smaller than 0.012 of its distance, beyond 256 units.
        if (dist2 > 65536.0f && radius * radius < dist2 * 0.000144f) return false;
    }
    return true;
}

// Each destination owns six consecutive queries, stamps 0 to 5, behind its frame slot's and view's
// base: destination 2, stamp 3 is 15 queries past that base. A larger k would land in the next
// destination's queries, so it yields none.
std::optional<uint32_t> destination_timestamp(const Renderer& r, uint32_t view, uint32_t destination,
                                              uint32_t k) {
    if (!r.timing || view >= r.timing->capacity || destination >= kMaxDestinationTimings || k > 5)
        return std::nullopt;
    const uint64_t cap = r.timing->capacity;
    return timing_slot_base(cap, r.frame_index) + timing_destination_query(cap, view) + 6 * destination + k;
}

// Records one rendering pass per view into the view's own colour image. The views come from
// destination_pass_views_build, which has already written their uniform blocks and index runs to
// the arena; here they are only referred to by offset.
void destinations_pass(Renderer& r, VkCommandBuffer cmd, std::span<const DestinationPassView> views,
                       const DestinationPassInputs& in) {
    if (!r.targets || !r.world || r.world->buffers.size() != 5 || views.empty()) return;
    const OffscreenTargets& t = *r.targets;
    if (t.destinations.empty()) return;
    const DeviceFns& f = r.ctx->fns;
    const FrameSlot& slot = r.frames[r.frame_index];
    // A destination is drawn with one colour attachment, and a pipeline has to match the sample
    // count and attachments it renders to. When the main pipelines are multisampled or write a
    // second attachment for bloom, the single-sample group takes their place.
    const bool single =
        (t.samples > 1 || (r.pipelines.second_attachment && t.bloom)) && !r.pipelines.single_sample.empty();
    const PipelineGroup& g = single ? r.pipelines.single_sample : r.pipelines.main;
    // The part of each image that is drawn. It shrinks with the main view's render size, so it can
    // be smaller than the image.
    const auto [w, h] =
        destination_render_size({t.destination_width, t.destination_height},
                                {in.render_width, in.render_height}, {t.render_width, t.render_height});
    // Without a depth image of their own the destinations borrow the main one. Only the dedicated
    // image gets a layout transition here, so the borrowed one must already be in the depth
    // attachment layout.
    const TargetImage& depth = t.destination_depth ? *t.destination_depth : t.depth;
    if (t.destination_depth)
        image_barrier(f, cmd, depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    // View i draws into image i, so views beyond the number of images are not recorded.
    const uint32_t count = static_cast<uint32_t>(std::min(views.size(), t.destinations.size()));
    // Capped like destination_timestamp, which refuses destinations from kMaxDestinationTimings
    // on, so the count covers only destinations that have queries.
    if (r.timing && in.view_index < r.timing->recorded_destinations[r.frame_index].size())
        r.timing->recorded_destinations[r.frame_index][in.view_index] =
            std::min(count, kMaxDestinationTimings);
    const VkBuffer arena = slot.arena.buffer;

    // Last to first: a view seen through a portal follows its parent in the list and must be finished
    // before the parent samples it.
    for (uint32_t i = count; i-- > 0;) {
        const DestinationPassView& v = views[i];
        const TargetImage& colour = t.destinations[i];
        const bool mirror = v.record.mirror != 0;
        stamp(r, cmd, in.view_index, i, 0);
        // An old layout of UNDEFINED lets the driver discard the previous picture, which the clear
        // below replaces within the render area.
        image_barrier(f, cmd, colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        auto c = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        c.imageView = colour.image.view;
        c.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        c.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        c.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        c.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        auto d = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        d.imageView = depth.image.view;
        d.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        // The views share one depth image, so each must start from the far value 1; depths left by
        // the view before would hide this one's surfaces.
        d.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        d.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        d.clearValue.depthStencil = {1.0f, 0};
        auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        info.renderArea = {{0, 0}, {w, h}};
        info.layerCount = 1;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &c;
        info.pDepthAttachment = &d;
        f.vkCmdBeginRendering(cmd, &info);
        VkViewport vp{0, 0, float(w), float(h), 0, 1};
        f.vkCmdSetViewport(cmd, 0, 1, &vp);
        // The scissor stays inside the render area whatever the record says.
        const int32_t sx = std::clamp(v.scissor_x, 0, int32_t(w)),
                      sy = std::clamp(v.scissor_y, 0, int32_t(h));
        // The extent is cut to what remains beyond the offset: with w = 512, an offset of 400 and
        // a width of 300 leave 112. Offset plus extent so never passes the edge.
        VkRect2D sc{
            {sx, sy},
            {std::min(v.scissor_width, w - uint32_t(sx)), std::min(v.scissor_height, h - uint32_t(sy))}};
        f.vkCmdSetScissor(cmd, 0, 1, &sc);
        // The view's own uniform block is what gives the shared instance lists below a different
        // camera.
        bind_main_set(r, cmd, static_cast<uint32_t>(v.uniform_offset));
        // Depth bias is command buffer state, so one set by earlier commands would carry over into
        // this view.
        f.vkCmdSetDepthBias(cmd, 0, 0, 0);
        VkDeviceSize zero = 0;
        // Bound anew for each view, because the particles and lines at the end of the previous one
        // put the arena in the same vertex binding.
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.world->buffers[0].buffer, &zero);
        stamp(r, cmd, in.view_index, i, 1);

        const VkPipelineLayout layout = r.pipelines.layouts.main_layout;
        // The view's own world record stands in for in.brushes[0], the main view's world, which is
        // why the loop below starts at 1. The main record holds the surfaces seen from the main
        // eye, not from the destination.
        destination_brush_draw(f, cmd, layout, arena, v.world, mirror, g);
        for (size_t b = 1; b < in.brushes.size(); ++b)
            destination_brush_draw(f, cmd, layout, arena, in.brushes[b], mirror, g);
        stamp(r, cmd, in.view_index, i, 2);

        const bool economy = destination_economy(in.portal_quality, v.depth);
        // Mirroring turns the winding of triangles around, so a reflection needs the reversed
        // pipeline to keep the outward faces.
        const VkPipeline alias = mirror ? r.pipelines.alias_single_reversed : g.alias_opaque;
        // Models the main view's frustum left out are drawn too: they may stand in front of this view.
        ModelBinds binds;
        for (const ModelInstance& m : in.models) {
            // Translucent models are left out of destination views, as are excluded ones and the
            // view model.
            if (m.excluded || m.alpha < 1 || m.view_model) continue;
            if (!destination_model_drawn(v.record, m.origin, m.radius, in.frustum, in.eye, economy)) continue;
            // The bind record is passed from model to model and starts fresh for each view, since
            // the brushes, particles and lines in between change what is bound.
            model_instance_record(r, cmd, m, alias, &binds);
        }
        stamp(r, cmd, in.view_index, i, 3);

        // One instance per particle with six vertices each; the particle records are read from the
        // arena at the main view's offset, so they are not built again per destination.
        if (!economy && in.particle_count > 0 && g.particles) {
            f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g.particles);
            VkDeviceSize at = in.particle_offset;
            f.vkCmdBindVertexBuffers(cmd, 0, 1, &arena, &at);
            f.vkCmdDraw(cmd, 6, in.particle_count, 0, 0);
        }
        // The vertices and indices are the main view's, but v.lines is this view's own list from
        // destination_lines_fill, with the portal quads already fitted to it.
        if (in.lines && !v.lines.empty()) {
            VkDeviceSize at = in.line_vertex_offset;
            f.vkCmdBindVertexBuffers(cmd, 0, 1, &arena, &at);
            f.vkCmdBindIndexBuffer(cmd, arena, in.line_index_offset, VK_INDEX_TYPE_UINT32);
            for (const LineDraw& l : v.lines) {
                // An index past the pipeline table or an empty entry drops that draw only.
                if (l.pipeline >= kLinePipelines || !g.lines[l.pipeline]) continue;
                f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g.lines[l.pipeline]);
                LinePush push;
                push.fog_colour_factor = l.blend <= 1 ? 1.0f : 0.0f;
                push.soft_factor = 0.0f; // no soft lines in a destination view
                push.depth_samples = 1.0f;
                push.mode = l.extra;
                push.slot = l.slot;
                f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kDrawStages, 0, sizeof(push),
                                     &push);
                // first_index counts from in.line_index_offset, where the index buffer was bound,
                // not from the start of the arena.
                f.vkCmdDrawIndexed(cmd, l.index_count, 1, l.first_index, 0, 0);
            }
        }
        stamp(r, cmd, in.view_index, i, 4);

        f.vkCmdEndRendering(cmd);
        // From here the image can be sampled, by the parent view recorded later in this loop or by
        // the main view. The barrier has to follow vkCmdEndRendering, as a layout change is not
        // allowed inside the rendering.
        image_barrier(f, cmd, colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // The next view clears and reuses the depth image.
        auto mb = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        constexpr VkAccessFlags attach =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        mb.srcAccessMask = attach;
        mb.dstAccessMask = attach;
        // Waits for this view's last depth and colour writes before the next view's early depth
        // tests and clear; otherwise the two could overlap in the shared depth image.
        f.vkCmdPipelineBarrier(
            cmd, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 1,
            &mb, 0, nullptr, 0, nullptr);
        stamp(r, cmd, in.view_index, i, 5);
    }
}

// Chooses the views behind portals, reflections and teleporter windows, then gives each one a
// uniform block, visible surfaces and a scissor. It runs before the commands are recorded and
// needs the main view's uniform block already in the arena, because each destination's block is
// derived from it and the block itself is completed at the end.
std::vector<DestinationPassView> destination_pass_views_build(Renderer& r, const zframe::FrameDesc& desc,
                                                              const FrameView& view, ArenaWriter& arena) {
    std::vector<DestinationPassView> out;
    if (!r.world || !view.matrices || !arena.base || view.uniform_offset + sizeof(ViewUniforms) > arena.size)
        return out;
    RenderWorld& w = *r.world;
    const zframe::RenderSettings& s = desc.settings;
    // An isolated window is the frame's one destination: no portals, reflections or other windows.
    const DestinationRecord* isolated = visibility_isolated_window(r, desc);
    const bool portals =
        !isolated && std::any_of(desc.portal_views.begin(), desc.portal_views.end(),
                                 [](const PortalView& p) { return p.kind == 1 && (p.flags & 1); });
    // Isolation turns reflections off even in a frame of several views, where it isolates nothing.
    const bool reflections = !r.visibility.isolate &&
                             (s.water_reflections == 1 || (s.water_reflections == 2 && !r.ctx->ray_queries));
    const bool windows = isolated || (s.teleport_windows != 0 && !w.destinations.empty());
    if (!portals && !reflections && !windows) return out;
    const Vec3f eye = view.desc.origin;
    const Frustum& frustum = view.matrices->frustum;
    const DestinationLimits limits = destination_limits(s);
    const float* max_distance = limits.distance > 0 ? &limits.distance : nullptr;

    // Portal views, first-level ones nearest first, cut to the allowed count; nested ones join below.
    struct PortalEntry {
        // The record maps straight from the main view, for nested portals too. `portal` is the
        // index that portals_in_view reported, which destination_portal_slots later uses to find
        // the image for a portal's quad.
        DestinationRecord record;
        uint32_t portal = kNoPortal;
    };
    std::vector<PortalEntry> portal_entries;
    // Taken before nesting appends to portal_entries, so that only portals seen directly enter the
    // first-level list.
    uint32_t first_portals = 0;
    if (portals) {
        for (const PortalCandidate& c : portals_in_view(desc.portal_views, eye, frustum, max_distance)) {
            if (portal_entries.size() >= limits.views) break;
            portal_entries.push_back({c.record, c.index});
        }
        first_portals = static_cast<uint32_t>(portal_entries.size());
    }
    std::vector<DestinationRecord> reflection_records;
    if (reflections)
        for (const ReflectionPlane& p : reflection_planes_gather(w, eye, frustum))
            reflection_records.push_back(
                planar_reflection_record(p.normal, p.distance, p.box.mins, p.box.maxs, eye));
    // Teleporter windows have no distance limit: the eye in front of the window and its box in view.
    std::vector<uint32_t> window_order;
    if (windows) {
        // Indexed by the window's position in w.destinations, like the entries of window_order;
        // windows that fail the test keep a 0 that the sort never reads.
        std::vector<float> d2(w.destinations.size());
        for (uint32_t i = 0; i < w.destinations.size(); ++i) {
            const DestinationRecord& d = w.destinations[i];
            // Compared by address, so the isolated record has to be the element of w.destinations
            // itself and not a copy.
            if (isolated && &d != isolated) continue;
            DestinationCandidate c{d.point, d.normal, d.box_min, d.box_max};
            if (!destination_candidate_passes(c, eye, frustum, eye, nullptr)) continue;
            for (int a = 0; a < 3; ++a) d2[i] += (d.point[a] - eye[a]) * (d.point[a] - eye[a]);
            window_order.push_back(i);
        }
        std::stable_sort(window_order.begin(), window_order.end(),
                         [&](uint32_t a, uint32_t b) { return d2[a] < d2[b]; });
    }
    // Decides which kinds get the four first places. Each slot's source then indexes
    // portal_entries, reflection_records or window_order, according to its kind.
    std::vector<DestinationSlot> slots =
        destinations_first_level(first_portals, static_cast<uint32_t>(reflection_records.size()),
                                 static_cast<uint32_t>(window_order.size()));
    if (portals) {
        // The frustum test of a nested portal is made on its box carried back to this view.
        Frustum everything;
        // Every point lies 1 unit inside such a plane, so this frustum rejects nothing.
        for (auto& p : everything.planes) p = {0, 0, 0, 1};
        // The lambda appends to portal_entries and returns the new indices, which become the
        // sources of the nested slots. Nested views are bounded by the depth limit and the total
        // of 8, not by limits.views. Entries the full list has no room for stay behind
        // unreferenced.
        destinations_nest(slots, limits.depth, [&](const DestinationSlot& entry) {
            std::vector<uint32_t> found;
            // Copied, since push_back below may move the vector while the parent is still in use.
            const DestinationRecord parent = portal_entries[entry.source].record;
            // The eye as it stands on the parent's far side; facing and distance of the nested
            // portals are judged from there.
            const Vec3f carried = destination_to_far(parent, eye);
            for (const PortalCandidate& c :
                 portals_in_view(desc.portal_views, carried, everything, max_distance)) {
                // Joins both steps into one record as seen from the main view, so its box can be
                // tested against the real frustum and later turned into a scissor like a
                // first-level one.
                DestinationRecord nested = portal_pair_transform(parent, c.record);
                if (!frustum_test_box(frustum, nested.box_min, nested.box_max)) continue;
                found.push_back(static_cast<uint32_t>(portal_entries.size()));
                portal_entries.push_back({nested, c.index});
            }
            return found;
        });
    }

    // A working copy: the destination blocks are derived from it first, and only then does it
    // receive the planes and boxes that belong to the main view alone.
    ViewUniforms main;
    std::memcpy(&main, arena.base + view.uniform_offset, sizeof(main));
    const bool targets = r.targets && !r.targets->destinations.empty();
    std::pair<uint32_t, uint32_t> size{view.render_width, view.render_height}, render = size;
    if (targets) {
        const OffscreenTargets& t = *r.targets;
        size = {t.destination_width, t.destination_height};
        render = destination_render_size(size, render, {t.render_width, t.render_height});
    }
    const bool effects = s.teleport_windows != 0 && !desc.teleport_effects.empty();
    constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An isolated window's own faces would stand in front of its destination.
    std::vector<uint32_t> hidden;
    if (isolated) hidden = isolation_window_faces(w, *isolated);
    // Views whose eyes share a leaf share one copy of its index runs.
    std::vector<std::pair<std::shared_ptr<const std::vector<uint32_t>>, BrushInstance>> cache;
    // Slots can be skipped, so positions in `slots` and `out` may drift apart. If slot 1 is
    // skipped, slot 2 becomes view 1, and its children must name 1 as their parent.
    std::vector<uint32_t> placed(slots.size(), kNone); // slot -> index in out
    for (size_t si = 0; si < slots.size(); ++si) {
        const DestinationSlot& slot = slots[si];
        if (out.size() >= kMaxDestinations || (targets && out.size() >= r.targets->destinations.size()))
            break;
        DestinationPassView v;
        if (slot.kind == DestinationKind::Reflection) {
            v.record = reflection_records[slot.source];
        } else if (slot.kind == DestinationKind::Window) {
            v.record = w.destinations[window_order[slot.source]];
        } else {
            v.record = portal_entries[slot.source].record;
            v.portal = portal_entries[slot.source].portal;
        }
        if (slot.parent != kNone) {
            // A view whose parent was left out could never be seen.
            if (slot.parent >= placed.size() || placed[slot.parent] == kNone) continue;
            v.parent = placed[slot.parent];
        }
        v.depth = slot.depth;
        // Aligned to 256 because the block is bound by dynamic offset. When the arena is full the
        // view is skipped, and its entry in `placed` stays kNone, so views seen through it are
        // skipped too.
        auto block = arena.reserve(kViewUniformReserve, 256);
        if (!block) continue;
        v.uniform_offset = static_cast<uint32_t>(*block);
        auto list = world_leaf_surfaces(w, world_leaf_walk(w, v.record.vis_point));
        // Compares pointers, not contents: the same shared list means the same surfaces. The cache
        // holds the pointer, so the list stays alive and its address can't be reused during the
        // loop.
        auto hit = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == list; });
        if (hit != cache.end()) {
            v.world = hit->second;
        } else {
            // A copy, as the list is shared and the hidden faces may only vanish from this view.
            // An empty pointer gives a view without world surfaces.
            std::vector<uint32_t> surfaces = list ? *list : std::vector<uint32_t>{};
            if (!hidden.empty())
                std::erase_if(surfaces, [&](uint32_t f) {
                    return std::find(hidden.begin(), hidden.end(), f) != hidden.end();
                });
            v.world = brush_instance_build(w, arena, surfaces, false, desc.time, r.liquid_alphas, 1.0f,
                                           kIdentity, r.lightmap_updates);
            cache.emplace_back(list, v.world);
        }
        const float margin = v.record.kind != 0 ? 0.0f : (effects && !v.record.mirror ? 0.0265f : 0.0015f);
        // Grown by a quarter unit on each side, so even a flat box has half a unit of depth when
        // it is projected.
        const Vec3f lo{v.record.box_min[0] - 0.25f, v.record.box_min[1] - 0.25f, v.record.box_min[2] - 0.25f};
        const Vec3f hi{v.record.box_max[0] + 0.25f, v.record.box_max[1] + 0.25f, v.record.box_max[2] + 0.25f};
        // In the destination image's pixels: it is smaller than the main view at portal quality below 2,
        // and a rectangle of main-view pixels would cut the window's picture short.
        const ScissorRect sc =
            destination_scissor(lo, hi, view.matrices->view_projection, render.first, render.second, margin);
        v.scissor_x = static_cast<int32_t>(sc.x);
        v.scissor_y = static_cast<int32_t>(sc.y);
        v.scissor_width = sc.width;
        v.scissor_height = sc.height;

        DestinationBlockInputs in;
        in.kind = static_cast<uint32_t>(v.record.kind);
        in.mirror = v.record.mirror != 0;
        in.normal = v.record.normal;
        in.window_point = v.record.point;
        in.destination_point = v.record.destination;
        // The record stores rows and the block wants columns: row 0, column 2 goes to element 6.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) in.transform[3 * col + row] = v.record.transform[row][col];
        // Views seen through a portal are the ones quality 1 spares the water effects.
        in.view_flag = v.depth > 0 ? 1 : 0;
        in.portal_quality = r.portal_quality;
        in.have_targets = targets;
        in.destination_render = render;
        in.destination_size = size;
        const ViewUniforms u = view_uniforms_destination(main, in);
        std::memcpy(arena.base + *block, &u, sizeof(u));
        // The index the view is about to get, so it must be read before the push_back.
        placed[si] = static_cast<uint32_t>(out.size());
        out.push_back(std::move(v));
    }
    // What the main view's liquid surfaces need to show the first four images.
    main.destination_planes = {};
    main.destination_mins = {};
    main.destination_maxs = {};
    for (size_t i = 0; i < out.size() && i < 4; ++i) {
        const DestinationRecord& d = out[i].record;
        const Vec3f& n = d.normal;
        // The last component is chosen so that the plane equation gives 0 at the window's point
        // and positive values on the side the normal faces.
        main.destination_planes[i] = {n[0], n[1], n[2], -dot3(n, d.point)};
        float slot = 0;
        if (d.kind == 0 && targets && r.targets->destinations[i].slot)
            slot = static_cast<float>(*r.targets->destinations[i].slot);
        // The fourth component carries the image's texture slot as a float, for kind 0 only. In
        // the maxs below it tells the entry's state: 2 for a mirror, 1 for any other view, 0 for
        // an unused entry.
        main.destination_mins[i] = {d.box_min[0], d.box_min[1], d.box_min[2], slot};
        main.destination_maxs[i] = {d.box_max[0], d.box_max[1], d.box_max[2], d.mirror ? 2.0f : 1.0f};
    }
    std::memcpy(arena.base + view.uniform_offset, &main, sizeof(main));
    return out;
}

// Maps a portal's index to the texture slot of its image, for the views whose parent is the given
// one (kNone for the main view). The result is only as long as the highest portal found: a single
// view through portal 3 gives four entries, the first three empty. Callers must treat indices past
// the end as having no image.
std::vector<std::optional<uint32_t>>
destination_portal_slots(const Renderer& r, std::span<const DestinationPassView> views, uint32_t parent) {
    std::vector<std::optional<uint32_t>> slots;
    if (!r.targets) return slots;
    for (uint32_t i = 0; i < views.size() && i < r.targets->destinations.size(); ++i) {
        const DestinationPassView& v = views[i];
        if (v.record.kind != 1 || v.parent != parent || v.portal == kNoPortal) continue;
        if (v.portal >= slots.size()) slots.resize(size_t{v.portal} + 1);
        // The first view in the list wins when several show the same portal.
        if (!slots[v.portal]) slots[v.portal] = r.targets->destinations[i].slot;
    }
    return slots;
}

// Has to run after destination_pass_views_build has filled the destinations and before
// destinations_record. The views take their lines from the main view's list first, because the
// last step replaces that list with one fitted to the main view.
void destination_lines_fill(const Renderer& r, const zframe::FrameDesc& desc, ViewDrawLists& lists) {
    // An isolated window's view shows its destination alone.
    if (!visibility_isolated_window(r, desc))
        for (uint32_t i = 0; i < lists.destinations.size(); ++i) {
            DestinationPassView& v = lists.destinations[i];
            // Only a portal view has a portal to come out of; its far point is handed on so that
            // portal_draws_for_view can tell that portal from the others.
            const std::optional<Vec3f> out_of =
                v.record.kind == 1 ? std::optional<Vec3f>(v.record.destination) : std::nullopt;
            v.lines =
                portal_draws_for_view(lists.line_draws, destination_portal_slots(r, lists.destinations, i),
                                      out_of, desc.portal_views);
        }
    // The main view's portal quads show the first-level views through them.
    const auto slots = destination_portal_slots(r, lists.destinations, kNone);
    lists.line_draws = portal_draws_for_view(lists.line_draws, slots, std::nullopt, desc.portal_views);
}

// Gathers what the main view has already put in the arena and passes it to destinations_pass, so
// particles, lines and instances are reused by offset or span. Nothing is recorded without
// targets, a world, matrices or views.
void destinations_record(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                         const ViewScene& scene, const zframe::FrameDesc& desc) {
    if (!r.targets || r.targets->destinations.empty() || !r.world || !view.matrices) return;
    if (index >= r.frame_lists.views.size()) return;
    const ViewDrawLists& lists = r.frame_lists.views[index];
    const std::vector<DestinationPassView>& views = lists.destinations;
    if (views.empty()) return;
    const bool isolated = visibility_isolated_window(r, desc) != nullptr;
    DestinationPassInputs in;
    // For an isolated window these stay at their defaults, as do the models below, leaving the
    // destination's world on its own.
    if (!isolated) {
        in.particle_offset = lists.particle_offset;
        in.particle_count = lists.particle_count;
        in.lines = lists.line_count != kNoLines;
        in.line_vertex_offset = lists.line_vertex_offset;
        in.line_index_offset = lists.line_index_offset;
    }
    in.brushes = scene.brushes;
    // Cut to the first entry, the world, which the pass replaces with the view's own record; its
    // loop from index 1 then finds no other brush to draw.
    if (isolated && !in.brushes.empty()) in.brushes = in.brushes.first(1);
    if (!isolated) in.models = scene.models;
    in.render_width = view.render_width;
    in.render_height = view.render_height;
    in.view_index = index;
    in.frustum = view.matrices->frustum;
    in.eye = view.desc.origin;
    in.portal_quality = r.portal_quality;
    destinations_pass(r, cmd, views, in);
}

} // namespace zrender
