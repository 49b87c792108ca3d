// The map-debugging overlays of the frame's line batch: the collision hull as faces (`r_showclip`), the
// trigger volumes (`r_showtriggers`), the point file's leak trail and the entities' boxes
// (`r_showbboxes`) with the one under the crosshair and what it is linked with.
//
//   DebugOverlayState                 the shared white texture and the hull faces kept for a map
//   DebugOverlayInputs                what one frame's overlays read
//   debug_overlays_draw(state, in, lines)   the hull, triggers and trail, then the boxes
//   BboxSettings, bbox_settings_read(cvars)
//   bbox_pick(boxes, passed, origin, angles)   the nearest box on the aim line in front of the eye
//   bbox_overlay_draw(boxes, settings, origin, angles, white, lines)
#pragma once

#include "src/bboxes/bbox_filter.h"
#include "src/impacts/clip_hull.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zframe/render_types.h"
#include "zserver/local_game.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::view {

class FrameRenderPort;

struct DebugOverlayState {
    bool white_ready = false;
    zframe::TextureId white = 0;
    impacts::ClipHullFaces hull;
    // The level the faces were built for: its name and its loaded map, which a reload replaces.
    std::string hull_map;
    const zformats::BspFile* hull_source = nullptr;
};

struct DebugOverlayInputs {
    const zcore::CvarRegistry* cvars = nullptr;
    FrameRenderPort* port = nullptr;
    // Local single-player play: connected to no server of either protocol, fewer than two slots.
    bool local_single = false;
    const zserver::Server* server = nullptr; // the local game, or none
    uint32_t viewer = 0;                     // the viewer's own entity, never listed
    const zformats::BspFile* map = nullptr;
    const zworld::HullModel* hulls = nullptr;
    std::string_view map_name;
    std::span<const zcore::Vec3> point_trail;
    zcore::Vec3 origin, angles; // the view
};

// The squared reach of the hull faces: 1536 units.
inline constexpr float kHullFaceReach2 = 2359296.0f;

void debug_overlays_draw(DebugOverlayState& state, const DebugOverlayInputs& in, zframe::LineBatch& lines);

struct BboxSettings {
    bboxes::BboxFilter filter; // mode, think, health and the words
    int32_t links = 3;
    bool targets = true;
};
BboxSettings bbox_settings_read(const zcore::CvarRegistry& cvars);

// The filtered boxes in box order, each an index into `boxes`.
std::vector<std::size_t> bbox_filtered(std::span<const zserver::BboxDebugEntry> boxes, const BboxSettings& s);
std::optional<std::size_t> bbox_pick(std::span<const zserver::BboxDebugEntry> boxes,
                                     std::span<const std::size_t> passed, zcore::Vec3 origin,
                                     zcore::Vec3 angles);
void bbox_overlay_draw(std::span<const zserver::BboxDebugEntry> boxes, const BboxSettings& s,
                       zcore::Vec3 origin, zcore::Vec3 angles, zframe::TextureId white,
                       zframe::LineBatch& lines);

} // namespace zorva::view
