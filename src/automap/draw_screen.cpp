/*
 * Decides which form of the automap is shown and lays out its panels, labels and hints.
 * automap_draw_screen reads the cvars on each call and picks the full map when the view is open,
 * otherwise the overlay if it is enabled. The HUD element and its preview go through
 * automap_draw_view with settings handed in by the caller. Each route builds a viewport, makes a
 * camera from it and calls automap_draw_mesh before adding its own text. draw_full changes the
 * context's scale and origin while it works and puts them back at the end.
 */
#include "src/automap/draw_common.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorva::automap {

namespace {

std::string tr(std::string_view english) {
    return zcore::lang_translate(zcore::lang_current(), english);
}

float text_width(zui::DrawContext& ctx, std::string_view text, float size) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

void draw_text_right(zui::DrawContext& ctx, float right, float y, std::string_view text, float size,
                     const zui::Rgba& rgba) {
    zui::draw_text(ctx, right - text_width(ctx, text, size), y, text, size, rgba);
}

// Multiplies the colour's own alpha instead of replacing it, so a translucent panel colour stays
// proportionally translucent. The colour is a copy, which leaves the shared constants alone.
zui::Rgba faded(zui::Rgba c, float alpha) {
    c[3] *= alpha;
    return c;
}

// Yaw 90 puts +y at the top of the screen, which is the fixed orientation when the map does not
// turn with the player. The full map does not use this, as it has a yaw of its own.
float view_yaw(const AutomapSettings& s, const AutomapPlayer& player) {
    return s.rotate ? player.yaw : 90.0f;
}

const char* view_label(bool top_down) {
    return top_down ? "2D" : "3D";
}

// The overlay box while `cl_automap` is on and the full-screen map is closed.
void draw_overlay(zui::DrawContext& ctx, const AutomapScreen& in, const AutomapSettings& s) {
    const float W = ctx.width / ctx.scale;
    // The height left between the HUD's top and bottom bands, in unscaled units. A 1280 x 720
    // context at scale 2 with no bands gives 360 - 8 = 352.
    const float h = std::max(ctx.height / ctx.scale - in.view_bottom - in.view_top - 8, 60.0f);
    const float width = line_width_for_scale(ctx.scale);
    const float yaw = view_yaw(s, in.player), pitch = s.top_down ? 90.0f : 38.0f;
    if (s.large) {
        // The large form has no panel or text. With W 640 and h 352 the box is 460 x 260, placed
        // at x 90 and 46 below view_top.
        const float bw = std::min(0.72f * W, 460.0f), bh = std::min(0.88f * h, 260.0f);
        const AutomapViewport box{(W - bw) * 0.5f, in.view_top + (h - bh) * 0.5f, bw, bh};
        const AutomapCamera cam =
            automap_camera_make(box, in.player.position, yaw, pitch, s.zoom, s.top_down);
        automap_draw_mesh(ctx, in.data, cam, {s.reveal, 0.9f * s.alpha, width, s.markers, false}, in.player);
        return;
    }
    const float bw = std::clamp(0.68f * W, 160.0f, 340.0f), bh = std::clamp(0.84f * h, 96.0f, 180.0f);
    const float x = (W - bw) * 0.5f, y = in.view_top + (h - bh) * 0.5f;
    zui::draw_panel(ctx, x, y, bw, bh, 3, faded(kPanelFill, s.alpha), faded(kPanelBorder, s.alpha));
    // The viewport is inset by 2 on each side, so lines clipped to it stay off the panel's border.
    const AutomapCamera cam = automap_camera_make({x + 2, y + 2, bw - 4, bh - 4}, in.player.position, yaw,
                                                  pitch, s.zoom, s.top_down);
    automap_draw_mesh(ctx, in.data, cam, {s.reveal, s.alpha, width, s.markers, false}, in.player);
    draw_compass(ctx, x + bw - 13, y + 13, 4, 9.5f, yaw, s.alpha);
    zui::draw_text(ctx, x + 4, y + 3, view_label(s.top_down), 6, {0.98f, 0.8f, 0.35f, 0.9f * s.alpha});
    draw_text_right(ctx, x + bw - 4, y + bh - 8.5f,
                    fmt::format("{}%", automap_explored_percent(in.data.explored, s.reveal)), 6,
                    {0.68f, 0.66f, 0.6f, 0.9f * s.alpha});
}

void draw_hints(zui::DrawContext& ctx, const AutomapScreen& in) {
    const zui::Rgba fill{0, 0, 0, 0.7f}, border{0.75f, 0.58f, 0.30f, 0.85f};
    if (in.gamepad_hints) {
        const zui::GlyphFamily family{in.glyph_style, in.key_name};
        // Left stick, right stick, left trigger, Y, X, left shoulder, B.
        const std::vector<zui::ButtonHint> hints = {{209, "Pan"},  {210, "Orbit"},  {221, "Zoom"},
                                                    {220, "View"}, {219, "Reveal"}, {211, "Reset"},
                                                    {218, "Close"}};
        // This first call is used for its returned width, because the panel has to be sized and
        // pushed before the hints that lie on it. The second call must get the same hints or the
        // panel will not fit them.
        const float wide = zui::draw_button_hints(family, ctx, 0, 0, hints, false);
        // 320 is the middle of the 640-wide frame. A row 300 wide starts at 170 and its panel
        // spans 162 to 478.
        const float left = 320 - wide * 0.5f;
        zui::draw_panel(ctx, left - 8, 335, wide + 16, 19, 4, fill, border);
        zui::draw_button_hints(family, ctx, left, 338, hints, true);
        return;
    }
    // The whole line is looked up as one string, so changing any word here changes the text that
    // translations are matched against. It is measured after translation, which lets the panel fit
    // any language.
    const std::string line =
        tr("Drag: Orbit  |  WASD: Pan  |  Q/E: Floor  |  Wheel: Zoom  |  Tab: 3D/2D  |  F: "
           "Reveal  |  R: Reset  |  M/Esc: Close");
    const float wide = text_width(ctx, line, 7.5f);
    const float left = 320 - wide * 0.5f;
    zui::draw_panel(ctx, left - 8, 336, wide + 16, 14, 4, fill, border);
    zui::draw_text(ctx, left, 339, line, 7.5f, {0.92f, 0.90f, 0.85f, 1.0f});
}

void draw_legend(zui::DrawContext& ctx) {
    zui::draw_panel(ctx, 20, 32, 74, 51, 3, {0, 0, 0, 0.55f}, zui::Rgba{0.75f, 0.58f, 0.30f, 0.45f});
    // Copies of the three kind 0 colours in line_colour and of the marker colours for kinds 0 and
    // 2, at a slightly lower alpha. A change there has to be repeated here or the legend no longer
    // matches the map.
    static constexpr std::array<zui::Rgba, 5> kSwatches{{{0.48f, 0.92f, 0.96f, 0.95f},
                                                         {0.48f, 0.58f, 0.95f, 0.95f},
                                                         {0.24f, 0.56f, 0.64f, 0.95f},
                                                         {0.35f, 1.0f, 0.45f, 0.95f},
                                                         {1.0f, 0.84f, 0.20f, 0.95f}}};
    // Paired with the swatches by index, so both arrays must keep the same order.
    static constexpr std::array<const char*, 5> kLabels{"Current floor", "Above", "Below", "Exit", "Keys"};
    for (std::size_t i = 0; i < kSwatches.size(); ++i) {
        const float row = 9.0f * static_cast<float>(i);
        zui::draw_fill(ctx, 24, 38 + row, 6, 3, kSwatches[i]);
        zui::draw_text(ctx, 33, 36 + row, tr(kLabels[i]), 6.5f, {0.68f, 0.66f, 0.60f, 0.95f});
    }
}

// The full-screen map on the centred 640 x 360 frame, whatever the HUD's scale is.
void draw_full(zui::DrawContext& ctx, const AutomapScreen& in, const AutomapSettings& s) {
    // Both values are saved before draw_update_scale replaces them. A return added between here
    // and the restoring lines would leave later HUD drawing at the wrong scale.
    const float keep_scale = ctx.scale;
    const auto keep_origin = ctx.origin;
    zui::draw_update_scale(ctx);
    const AutomapView& v = in.view;
    // Starting at minus the origin and spanning the full context covers the margins outside the
    // 640 x 360 frame too.
    zui::draw_fill(ctx, -ctx.origin[0], -ctx.origin[1], ctx.width / ctx.scale, ctx.height / ctx.scale,
                   {0.02f, 0.03f, 0.05f, 0.88f});
    zui::draw_panel(ctx, 14, 26, 612, 304, 4, {0.03f, 0.04f, 0.07f, 0.82f},
                    zui::Rgba{0.75f, 0.58f, 0.30f, 0.85f});
    // The 3D pitch is held between 8 and 89 degrees, while the top-down view ignores the stored
    // pitch.
    const float pitch = v.top_down ? 90.0f : std::clamp(v.pitch, 8.0f, 89.0f);
    const AutomapCamera cam =
        automap_camera_make({16, 28, 608, 300}, v.target, v.yaw, pitch, v.zoom, v.top_down);
    const float width = std::min(std::max(ctx.scale / 2, 1.0f), 2.2f);
    // Reveal comes from the open view, not from its cvar; the marker switch is the one setting
    // taken from the cvars here. With no mesh this draws nothing, but the rest of the frame still
    // appears.
    automap_draw_mesh(ctx, in.data, cam, {v.reveal, 0.95f, width, s.markers, true}, in.player);
    const Vec3& t = v.target;
    const Vec3& p = in.player.position;
    const float dx = t.x - p.x, dy = t.y - p.y, dz = t.z - p.z;
    // Squared lengths save a root. The cross marks the viewport's centre, (320, 178), once the
    // target is more than 32 units away from the player.
    if (dx * dx + dy * dy + dz * dz > 32.0f * 32.0f) {
        draw_segment(ctx, 315, 178, 325, 178, 1, {1, 1, 1, 0.35f});
        draw_segment(ctx, 320, 173, 320, 183, 1, {1, 1, 1, 0.35f});
    }
    const std::string& title = in.stats.name.empty() && in.data.mesh ? in.data.mesh->title : in.stats.name;
    zui::draw_text(ctx, 16, 10, title, 10, {0.98f, 0.80f, 0.35f, 1.0f});
    const std::string stats =
        fmt::format("{}  |  {}: {}/{}  |  {}: {}/{}  |  {}%", tr(v.top_down ? "Top-down" : "3D wireframe"),
                    tr("Kills"), in.stats.kills, in.stats.total_kills, tr("Secrets"), in.stats.secrets,
                    in.stats.total_secrets, automap_explored_percent(in.data.explored, v.reveal));
    draw_text_right(ctx, 624, 11, stats, 8, {0.92f, 0.90f, 0.85f, 1.0f});
    draw_compass(ctx, 606, 46, 8, 13.5f, v.yaw, 0.95f);
    draw_legend(ctx);
    draw_hints(ctx, in);
    ctx.scale = keep_scale;
    ctx.origin = keep_origin;
}

// The HUD element's built-in sample, for the editor on a map without automap data.
const AutomapMesh& sample_mesh() {
    // Built once and kept for the life of the program, so the pointer handed out by the preview
    // stays valid. The boxes have no area numbers and thus pass the visibility test whatever the
    // flags are. Seen from height 0, edges at -24 take the current-floor colour and edges at 96
    // the one for higher floors.
    static const AutomapMesh mesh = [] {
        AutomapMesh m;
        automap_add_box(m.lines, -140, -120, 140, 120, -24, 96, 0);
        automap_add_box(m.lines, -64, 120, 64, 320, -24, 80, 0);
        automap_add_box(m.lines, -280, -96, -140, 48, -24, 72, 0);
        automap_add_box(m.lines, 140, -80, 260, 80, 48, 144, 0);
        automap_add_box(m.lines, -64, -88, 64, -24, -40, -24, 1);
        return m;
    }();
    return mesh;
}

} // namespace

// Does not check for a mesh itself: with none, a framed call still draws its panel and label. The
// map is drawn at full alpha, without regard to the alpha setting.
void automap_draw_view(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                       const AutomapPlayer& player, const AutomapSettings& s, bool framed) {
    AutomapViewport vp{0, 0, w, h};
    if (framed) {
        zui::draw_panel(ctx, 0, 0, w, h, 3, kPanelFill, kPanelBorder);
        vp = {2, 2, w - 4, h - 4};
    }
    const float yaw = view_yaw(s, player);
    const AutomapCamera cam =
        automap_camera_make(vp, player.position, yaw, s.top_down ? 90.0f : 38.0f, s.zoom, s.top_down);
    automap_draw_mesh(ctx, data, cam, {s.reveal, 1, line_width_for_scale(ctx.scale), s.markers, false},
                      player);
    if (!framed) return;
    draw_compass(ctx, w - 13, 13, 4, 9.5f, yaw, 1);
    zui::draw_text(ctx, 4, 3, view_label(s.top_down), 6, {0.98f, 0.8f, 0.35f, 0.9f});
}

void automap_draw_element(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                          const AutomapPlayer& player, const AutomapSettings& settings, bool framed) {
    // Returning here keeps the frame from showing as an empty box on a map without data.
    if (!data.mesh) return;
    automap_draw_view(ctx, data, w, h, player, settings, framed);
}

void automap_draw_element_preview(zui::DrawContext& ctx, const AutomapData& data, float w, float h,
                                  const AutomapPlayer& player, const AutomapSettings& settings, bool framed) {
    if (data.mesh) {
        automap_draw_view(ctx, data, w, h, player, settings, framed);
        return;
    }
    static constexpr uint8_t kExplored[] = {1};
    static constexpr Vec3 kTrail[] = {{-180, -40, 0}, {-90, -40, 0}, {0, 0, 0}};
    // The caller's zoom, view and marker settings still apply to the sample. Only reveal is
    // forced, and the player is replaced by one at the origin facing 60 degrees.
    AutomapSettings s = settings;
    s.reveal = true;
    automap_draw_view(ctx, {&sample_mesh(), kExplored, kTrail}, w, h, {{0, 0, 0}, 60}, s, framed);
}

void automap_draw_screen(zui::DrawContext& ctx, const AutomapScreen& in, const zcore::CvarRegistry& cvars) {
    const AutomapSettings s = automap_cvars(cvars);
    if (in.view.open) {
        draw_full(ctx, in, s);
        return;
    }
    // The test for lines keeps the overlay from appearing over an empty mesh. The open map above
    // has no such condition and ignores cl_automap.
    if (s.enabled && in.data.mesh && !in.data.mesh->lines.empty()) draw_overlay(ctx, in, s);
}

} // namespace zorva::automap
