#include "zrender/frame_stages.h"

#include "zrender/init.h"
#include "zrender/palette_lut.h"
#include "zrender/post.h"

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

zcore::Result<void> rt_world_prepare(Renderer&) {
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
    const zframe::RenderSettings& s = desc.settings;
    in.liquid_alphas = {s.water_alpha, s.lava_alpha, s.slime_alpha, s.tele_alpha};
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

zcore::Result<std::vector<FrameView>> frame_views(Renderer& r, const FrameDesc& desc) {
    std::vector<FrameView> out;
    if (!desc.views.empty()) {
        for (size_t i = 0; i < desc.views.size(); ++i)
            out.push_back(frame_view_setup(r, desc.views[i], static_cast<uint32_t>(i)));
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
    frame_view_uniforms(r, desc, out);
    return out;
}

void frame_motion_handover(Renderer& r, const FrameDesc& desc) {
    r.motion_previous = 1 - r.motion_previous;
    r.motion_maps[1 - r.motion_previous].clear();
    r.previous_time = desc.time;
}

zcore::Result<void> record_passes(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views,
                                  VkCommandBuffer cmd) {
    for (uint32_t i = 0; i < views.size(); ++i) {
        // The scene passes are not recorded yet: each view's scene is its cleared targets and overlays.
        record_scene_targets(r, views[i], i, cmd);
        record_view_post(r, desc, views, i, cmd);
    }
    return zcore::ok();
}

} // namespace zrender
