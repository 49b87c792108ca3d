#include "zrender/frame_stages.h"

namespace zrender {

zcore::Result<void> palette_lut_rebuild(Renderer&, int32_t) {
    // The lookup table comes with palette emulation; the metric is recorded so nothing repeats.
    return zcore::ok();
}

zcore::Result<void> rt_world_prepare(Renderer&) {
    return zcore::ok();
}

zcore::Result<std::vector<FrameView>> frame_views(Renderer& r, const FrameDesc& desc) {
    std::vector<FrameView> out;
    if (!desc.views.empty()) {
        for (const ViewDesc& v : desc.views) out.push_back({v});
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
    out.push_back({v});
    return out;
}

void frame_motion_handover(Renderer& r, const FrameDesc& desc) {
    r.motion_previous = 1 - r.motion_previous;
    r.motion_maps[1 - r.motion_previous].clear();
    r.previous_time = desc.time;
}

zcore::Result<void> record_passes(Renderer&, const FrameDesc&, const std::vector<FrameView>&,
                                  VkCommandBuffer) {
    return zcore::ok();
}

void record_ui_present(Renderer&, VkCommandBuffer) {}

} // namespace zrender
