// The automap: the loaded map's lines drawn as glowing wire from a camera above the player, as the
// full-screen map the `automap` command opens, as the overlay box while `cl_automap` is on and as the HUD's
// `automap` element. The host keeps the data (the mesh, one explored flag per area, the trail) and the
// full-screen view's state; this library only reads them.
//
//   AutomapSettings, automap_cvars(cvars)        the `cl_automap*` settings, clamped
//   AutomapLine, AutomapMarker, AutomapMesh       the host's mesh of the running map
//   automap_add_box(lines, x0, y0, x1, y1, z0, z1, kind)   the twelve edges of a box
//   automap_line_visible / automap_marker_visible / automap_explored_percent   what exploring shows
//   AutomapData, AutomapPlayer, AutomapView       what one draw reads: data, the player, the open map's view
//   AutomapCamera, automap_camera_make, automap_project_segment   the camera and one segment on screen
//   automap_draw_mesh(ctx, data, camera, options, player)   lines, trail, markers and the player's arrow
//   automap_draw_view / automap_draw_element / automap_draw_element_preview   the HUD element
//   AutomapScreen, automap_draw_screen(ctx, screen, cvars)  the full-screen map, else the overlay
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::automap {

using zcore::Vec3;

struct AutomapSettings {
    float zoom = 1;      // 0.5..3
    float alpha = 0.85f; // 0.2..1
    bool enabled = false, top_down = false, large = false, rotate = true, reveal = false, markers = true;
};

AutomapSettings automap_cvars(const zcore::CvarRegistry& cvars);

// Kinds: 0 plain (coloured by height against the focus), 1..4 surface classes, 5 and 6 locked doors.
struct AutomapLine {
    Vec3 a, b;
    float mid_z = 0;
    uint32_t area_a = 0, area_b = 0; // 0: no area
    uint8_t kind = 0;
};

// Kinds: 0 exit, 1 and 2 keys, 3 teleporter.
struct AutomapMarker {
    Vec3 position;
    uint32_t area = 0; // 0: always shown
    uint8_t kind = 0;
};

struct AutomapMesh {
    std::vector<AutomapLine> lines;
    std::vector<AutomapMarker> markers;
    std::string title;
};

void automap_add_box(std::vector<AutomapLine>& lines, float x0, float y0, float x1, float y1, float z0,
                     float z1, uint8_t kind);

// Index 0 of the explored flags stands for no area and is never read.
bool automap_line_visible(const AutomapLine& line, std::span<const uint8_t> explored, bool reveal);
bool automap_marker_visible(const AutomapMarker& marker, std::span<const uint8_t> explored, bool reveal);
// 0..100; 100 with reveal on or a map without areas.
int automap_explored_percent(std::span<const uint8_t> explored, bool reveal);

struct AutomapData {
    const AutomapMesh* mesh = nullptr; // null: no automap data for this map
    std::span<const uint8_t> explored;
    std::span<const Vec3> trail; // oldest first
};

struct AutomapPlayer {
    Vec3 position;
    float yaw = 0; // degrees
};

// The full-screen map's view, kept by the host between openings.
struct AutomapView {
    bool open = false, top_down = false, reveal = false;
    Vec3 target;
    float yaw = 90, pitch = 38, zoom = 1;
};

struct AutomapCamera {
    float x = 0, y = 0, w = 0, h = 0; // the viewport, virtual units
    float cx = 0, cy = 0;             // its centre
    Vec3 focus, eye, forward, right, up;
    float focal = 1, ortho_scale = 1, fade = 2400;
    bool top_down = false;
};

struct AutomapViewport {
    float x = 0, y = 0, w = 0, h = 0;
};

AutomapCamera automap_camera_make(const AutomapViewport& viewport, const Vec3& focus, float yaw, float pitch,
                                  float zoom, bool top_down);

struct ScreenSegment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<ScreenSegment> automap_project_segment(const AutomapCamera& camera, const Vec3& a,
                                                     const Vec3& b);

struct AutomapMeshOptions {
    bool reveal = false;
    float alpha = 1, width = 1;
    bool markers = true, labels = false;
};

void automap_draw_mesh(zui::DrawContext& ctx, const AutomapData& data, const AutomapCamera& camera,
                       const AutomapMeshOptions& options, const AutomapPlayer& player);

// The HUD element in its own frame (w x h virtual units); framed is the element's background option.
void automap_draw_view(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                       const AutomapPlayer& player, const AutomapSettings& settings, bool framed);
// Nothing without a mesh.
void automap_draw_element(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                          const AutomapPlayer& player, const AutomapSettings& settings, bool framed);
// While the HUD editor is open: the real map when there is one, else a built-in sample.
void automap_draw_element_preview(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                                  const AutomapPlayer& player, const AutomapSettings& settings, bool framed);

struct LevelStats {
    std::string name;
    int32_t kills = 0, total_kills = 0, secrets = 0, total_secrets = 0;
};

// What the frame hands the full-screen map and the overlay.
struct AutomapScreen {
    AutomapData data;
    AutomapView view;
    AutomapPlayer player;
    AutomapSettings settings;            // the HUD element's; the screen reads its own from the cvars
    float view_top = 0, view_bottom = 0; // the overlay's margins, virtual units
    LevelStats stats;
    bool gamepad_hints = false;
    uint8_t glyph_style = 0;
    zui::KeyNameFn key_name = nullptr; // for the button hints' key labels
};

// The full-screen map while the view is open, else the overlay box while `cl_automap` is on.
void automap_draw_screen(zui::DrawContext& ctx, const AutomapScreen& screen,
                         const zcore::CvarRegistry& cvars);

} // namespace zorva::automap
