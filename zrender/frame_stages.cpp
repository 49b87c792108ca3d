#include "zrender/frame_stages.h"

#include "zrender/destinations.h"
#include "zrender/dlights.h"
#include "zrender/init.h"
#include "zrender/palette_lut.h"
#include "zrender/post.h"
#include "zrender/rtlight.h"
#include "zrender/scene_passes.h"
#include "zrender/shadow_lights.h"
#include "zrender/visibility.h"
#include "zrender/world_draw.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zrender {

zcore::Result<void> palette_lut_rebuild(Renderer& r, int32_t metric) {
    GpuBuffer& buffer = r.palette_buffer;
    if (!buffer.allocation.mapped || buffer.size < kPaletteLutOffset + kPaletteLutBytes)
        return zcore::Error{"palette buffer has no room for the lookup table"};
    uint32_t m = static_cast<uint32_t>(std::clamp(metric, 0, 2));
    auto points = palette_lut_points(r.palette, m);
    uint32_t threads = palette_lut_threads(std::thread::hardware_concurrency());
    PaletteLutBuild built = palette_lut_build(points, m, threads);
    // The build fills every chunk (the caller takes over any whose worker did not start), so the
    // buffer never holds a half-made table.
    std::memcpy(buffer.allocation.mapped + kPaletteLutOffset, built.table.data(), kPaletteLutBytes);
    r.softemu_metric = metric;
    return zcore::ok();
}

FrameView frame_view_setup(const Renderer& r, const ViewDesc& desc, uint32_t index) {
    FrameView out;
    out.desc = desc;
    out.bit = view_bit(index);
    uint32_t tw = r.targets ? r.targets->render_width : r.width;
    uint32_t th = r.targets ? r.targets->render_height : r.height;
    uint32_t rows = desc.kind == -1 ? 0 : desc.status_rows;
    auto [w, h] = view_render_size(desc.width, desc.height, rows, r.width, r.height, std::max(tw, 1u),
                                   std::max(th, 1u));
    out.render_width = w;
    out.render_height = h;
    if (desc.kind != -1) out.matrices = view_matrices(desc, w, h);
    return out;
}

void frame_view_uniforms(Renderer& r, const FrameDesc& desc, std::vector<FrameView>& views) {
    FrameSlot& slot = r.frames[r.frame_index];
    uint8_t* arena = slot.arena.allocation.mapped;
    if (!arena) return;
    ViewUniformInputs in;
    in.frame = &desc;
    if (r.sky_installed) in.sky_box = r.sky_slots;
    in.sky_back_slot = r.sky_back_slot;
    in.sky_front_slot = r.sky_front_slot;
    in.noise_slot = r.noise_slot;
    // Direction mapping, specular and the HDR range follow the loaded world's light.
    if (r.world) {
        in.direction_layers = r.world->has_directions ? static_cast<int32_t>(r.world->page_count) : 0;
        in.world_hdr = r.world->hdr_light != 0;
    }
    const zframe::RenderSettings& s = desc.settings;
    // The alphas the frame's set-up settled on (clamped, the water's where a liquid is not translucent,
    // water opaque on a map whose visibility does not allow it), the same the world's lists carry.
    in.liquid_alphas = r.liquid_alphas;
    // Ray-traced reflections need ray queries; without them the setting means planar views.
    const uint32_t reflections = std::min(s.water_reflections, 2u);
    in.water_reflection_method = reflections == 2 && !(r.ctx && r.ctx->ray_queries) ? 1 : reflections;
    bool first = true;
    for (FrameView& v : views) {
        if (!v.matrices) continue;
        in.view = &v.desc;
        in.matrices = &*v.matrices;
        if (r.targets) {
            const OffscreenTargets& t = *r.targets;
            in.mappings = image_mappings({v.render_width, v.render_height}, {t.render_width, t.render_height},
                                         {t.destination_width, t.destination_height},
                                         {t.effect_width, t.effect_height}, true);
        }
        ViewUniforms u = view_uniforms_main(in);
        WaterUniforms water = water_uniforms(r.water, s);
        u.water = water.water;
        u.ripples = water.ripples;
        u.ripple_strengths = water.strengths;
        uint64_t offset = 0;
        if (!first) {
            // Binding 0's range is 2048 bytes, so every later block reserves that much behind it.
            uint64_t at = (r.arena_offset + 255) & ~uint64_t{255};
            if (at + kViewUniformReserve <= slot.arena.size) {
                offset = at;
                r.arena_offset = at + kViewUniformReserve;
            }
        }
        if (first || offset != 0) {
            std::memcpy(arena + offset, &u, sizeof(u));
        }
        v.uniform_offset = offset;
        first = false;
    }
}

namespace {

// r_visibility's camera override: the one view looks back at the isolated window from in front of it.
void isolation_camera_apply(const Renderer& r, const FrameDesc& desc, std::vector<FrameView>& views) {
    const DestinationRecord* window = visibility_isolated_window(r, desc);
    if (!window || !r.visibility.camera_override || views.size() != 1 || !views[0].matrices) return;
    const IsolationCamera c = isolation_camera(window->point, window->normal, r.visibility.camera_distance);
    ViewDesc moved = views[0].desc;
    moved.origin = c.origin;
    moved.angles = c.angles;
    views[0] = frame_view_setup(r, moved, 0);
}

} // namespace

zcore::Result<std::vector<FrameView>> frame_views(Renderer& r, const FrameDesc& desc) {
    std::vector<FrameView> out;
    if (!desc.views.empty()) {
        for (size_t i = 0; i < desc.views.size(); ++i)
            out.push_back(frame_view_setup(r, desc.views[i], static_cast<uint32_t>(i)));
        isolation_camera_apply(r, desc, out);
        frame_view_uniforms(r, desc, out);
        return out;
    }
    const DefaultView& d = desc.default_view;
    ViewDesc v;
    v.kind = d.kind;
    v.time = d.time;
    v.origin = d.origin;
    v.angles = d.angles;
    v.fov = d.fov;
    v.status_rows = d.status_rows;
    v.warp_amount = d.warp_amount;
    v.host_value = d.host_value;
    v.width = r.width;
    v.height = r.height;
    v.blend = d.blend;
    out.push_back(frame_view_setup(r, v, 0));
    isolation_camera_apply(r, desc, out);
    frame_view_uniforms(r, desc, out);
    return out;
}

void frame_motion_handover(Renderer& r, const FrameDesc& desc) {
    r.motion_previous = 1 - r.motion_previous;
    r.motion_maps[1 - r.motion_previous].clear();
    r.previous_time = desc.time;
}

namespace {

constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The counts of the speeds display: the world record's, then what the view's lists draw.
FrameStatistics view_statistics(const BrushInstance& world, uint32_t leaves, const ViewDrawLists* lists) {
    FrameStatistics out;
    out.world_surfaces = world.surfaces;
    out.world_triangles = world.triangles;
    out.leaves = leaves;
    for (const DrawGroup& g : world.opaque) out.draws += g.count;
    for (const DrawGroup& g : world.translucent) out.draws += g.count;
    if (lists) {
        for (const ModelInstance& m : lists->models) {
            if (!m.visible) continue;
            out.entity_triangles += m.index_count / 3;
            ++out.draws;
        }
        out.entity_triangles += 2 * static_cast<uint32_t>(lists->sprites.size());
        out.draws += static_cast<uint32_t>(lists->sprites.size());
    }
    out.triangles = out.world_triangles + out.entity_triangles;
    return out;
}

// The world record of one 3D view: GPU-culled unless the surfaces must be known on the CPU (to count or
// outline them, or to leave hidden ones out).
void view_world_record(Renderer& r, const FrameDesc& desc, const FrameView& view, uint32_t index,
                       ArenaWriter& arena, ViewScene& scene) {
    RenderWorld& w = *r.world;
    const RenderSettings& s = desc.settings;
    const Vec3f eye = view.desc.origin;
    const Frustum& frustum = view.matrices->frustum;
    if (index == 0) {
        if (!s.lock_pvs)
            w.view_leaf_override.reset();
        else if (!w.view_leaf_override)
            w.view_leaf_override = world_leaf_walk(w, eye);
        // A traced reflection may show any wall the eye's leaf can see, culled away or not: their
        // lightmaps are brought up to date as well.
        if (rt_frame_active(r))
            for (uint32_t surface : *world_point_surfaces(w, eye))
                if (surface < w.draws.size() && w.draws[surface].block != kNone)
                    lightmap_update_set_mark(r.lightmap_updates, w.draws[surface].block);
    }
    // An isolated window: the view's world is the window's own faces, which show its destination.
    if (const DestinationRecord* window = visibility_isolated_window(r, desc)) {
        scene.brushes.push_back(brush_instance_build(w, arena, isolation_window_faces(w, *window), false,
                                                     desc.time, r.liquid_alphas, 1.0f, kIdentity,
                                                     r.lightmap_updates));
        return;
    }
    const bool counted = index == 0 && (s.show_tris != 0 || s.show_speeds != 0);
    if (counted) {
        VisibleSurfaces visible = world_view_surfaces(w, eye, frustum);
        BrushInstance b = brush_instance_build(w, arena, visible.surfaces, false, desc.time, r.liquid_alphas,
                                               1.0f, kIdentity, r.lightmap_updates);
        r.stats = view_statistics(b, visible.leaf_count,
                                  r.frame_lists.views.empty() ? nullptr : &r.frame_lists.views[0]);
        scene.brushes.push_back(b);
        return;
    }
    if (!w.hidden_surfaces.empty()) {
        auto list = world_leaf_surfaces(w, world_leaf_at(w, eye));
        scene.brushes.push_back(brush_instance_build(w, arena, *list, false, desc.time, r.liquid_alphas, 1.0f,
                                                     kIdentity, r.lightmap_updates));
        return;
    }
    auto culled = world_instance_gpu_cull(w, arena, eye, frustum, desc.time, r.liquid_alphas, r.frame_index);
    if (!culled) return;
    scene.gpu_cull = true;
    scene.cull = culled->cull;
    scene.brushes.push_back(culled->instance);
}

// After every view's lists: the realtime lights, their shadows and face blocks, the light block, the
// lightmap parameters and the CPU update list.
zcore::Result<FramePasses> frame_lights(Renderer& r, const FrameDesc& desc,
                                        const std::vector<FrameView>& views, ArenaWriter& arena) {
    FramePasses out;
    const RenderSettings& s = desc.settings;
    out.show_tris = s.show_tris;
    out.desc = &desc;
    std::vector<LightView> light_views;
    const FrameView* first_3d = nullptr;
    for (const FrameView& v : views) {
        if (!v.matrices) continue;
        if (!first_3d) first_3d = &v;
        light_views.push_back({v.desc.origin, v.matrices->frustum});
    }
    uint32_t capacity = s.realtime_dlight_shadows && r.shadow_maps ? r.shadow_maps->cubes : 0;
    std::vector<SelectedLight> selected = dlights_select(light_views, desc.dlights, s, capacity);
    out.shadows = shadow_lights_build(r.world.get(), selected, arena, desc.time, r.liquid_alphas);
    if (arena.base) {
        RtLightBlock block =
            rtlight_block_build(selected, s.shadow_quality, r.shadow_maps ? r.shadow_maps->face_size : 16);
        std::memcpy(arena.base + kRtLightBlockOffset, &block, sizeof(block));
    }
    if (!first_3d || !arena.base) return out;
    std::array<float, 256> styles;
    for (size_t i = 0; i < styles.size(); ++i) styles[i] = static_cast<float>(r.light_styles[i]);
    int32_t direction_layers =
        r.world && r.world->has_directions ? static_cast<int32_t>(r.world->page_count) : 0;
    LightmapUpdateParams params = lightmap_update_params_build(styles, desc.dlights, s, direction_layers);
    std::memcpy(arena.base + kLightmapParamsOffset, &params, sizeof(params));
    if (!r.world) return out;
    out.lightmaps = true;
    std::vector<uint32_t> list = lightmap_update_list(r.lightmap_updates);
    if (!list.empty()) {
        auto at = arena.append(list.data(), list.size() * 4, 4);
        if (!at) return zcore::Error{"lightmap update buffer full"};
        out.lightmap_first = static_cast<uint32_t>(*at / 4);
        out.lightmap_count = static_cast<uint32_t>(list.size());
    }
    return out;
}

} // namespace

zcore::Result<void> record_passes(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views,
                                  VkCommandBuffer cmd) {
    FrameSlot& slot = r.frames[r.frame_index];
    ArenaWriter arena{slot.arena.allocation.mapped, slot.arena.size, r.arena_offset};
    std::vector<ViewScene> scenes(views.size());
    for (uint32_t i = 0; i < views.size(); ++i) {
        ViewScene& scene = scenes[i];
        scene.has_scene = views[i].matrices.has_value();
        if (scene.has_scene && r.world && arena.base) view_world_record(r, desc, views[i], i, arena, scene);
        // An isolated window's view draws its world record and its destination, nothing else.
        if (scene.has_scene && i < r.frame_lists.views.size() && !visibility_isolated_window(r, desc)) {
            const ViewDrawLists& lists = r.frame_lists.views[i];
            scene.entity_brushes = static_cast<uint32_t>(scene.brushes.size());
            scene.brushes.insert(scene.brushes.end(), lists.brushes.begin(), lists.brushes.end());
            scene.models = lists.models;
            scene.translucent = lists.translucent;
            scene.overlays = &lists;
            scene.goggles = desc.settings.goggles_mode == 2;
            scene.settings = &desc.settings;
        }
    }
    auto lights = frame_lights(r, desc, views, arena);
    r.arena_offset = arena.offset;
    if (!lights) return std::move(lights).take_error();
    const uint32_t n = static_cast<uint32_t>(views.size());
    for (uint32_t i = 0; i < n; ++i) {
        // The scene passes record which layout their last segment left the depth image in.
        record_scene_view(r, cmd, i, views[i], scenes[i], *lights);
        record_view_post(r, desc, views, i, cmd);
        // Post-processing of the view ends at its last timestamp.
        pass_timestamp(r, cmd, i, 14);
        flush_point(r, cmd);
    }
    return zcore::ok();
}

} // namespace zrender
