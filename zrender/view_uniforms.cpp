// The view uniform block of a main 3D view.
#include "zrender/view_uniforms.h"

#include <algorithm>
#include <cmath>

namespace zrender {

namespace {

// A NaN becomes the lower limit, where std::clamp alone would return it unchanged.
float clampf(float v, float lo, float hi) {
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

Vec4f axis(const Vec3f& a) {
    return {a[0], a[1], a[2], 0};
}

} // namespace

// Dither is set only for softemu 0 and 2 and stays zero for other values. With dither 1, softemu 0
// gives 1/255, while softemu 2 gives 9/255 times the screen and texture factors.
ViewModeWords view_mode_words(const zframe::RenderSettings& s) {
    ViewModeWords w;
    const uint32_t e = s.softemu;
    if (e == 0) {
        w.dither_x = s.dither / 255;
    } else if (e == 2) {
        w.dither_x = s.dither * 9 / 255 * s.softemu_dither_screen;
        w.dither_y = s.dither * 9 / 255 * s.softemu_dither_texture;
    }
    const float b = s.softemu_lightmap_banding, m = s.softemu_mdl_warp;
    // With softemu 3 any nonzero banding setting, even a negative one, selects 2; otherwise it
    // must be positive. So -1 gives 2 under softemu 3 but 1 under softemu 2.
    uint32_t banding = e == 3 ? (b != 0 ? 2 : 1) : (b > 0 ? 2 : e >= 2 ? 1 : 0);
    // The banding value is at most 2, so it never overlaps the flag bits: banding 2 with
    // fullbright is 18.
    w.mode = banding | (s.fullbright ? 16u : 0u) | (s.show_lightmap ? 32u : 0u);
    // A zero warp setting gives 0 under softemu 3 but 1 under softemu 2.
    w.model_warp = e == 3 ? (m != 0 ? 2 : 0) : (m > 0 ? 2 : e == 2 ? 1 : 0);
    return w;
}

// Kind 1 takes precedence over the mirror flag. The offset moves the clip plane against the turned
// window normal, so the negative mirror value moves it 8 units along that normal.
float destination_clip_offset(uint32_t kind, bool mirror) {
    if (kind == 1) return 0.5f;
    return mirror ? -8.0f : 0.0f;
}

// The destination mapping's xy turns view pixels into image coordinates, and its zw is the limit
// half a texel inside the view's area. An 800-wide view and render size with a 400-wide
// destination gives a scale of 1/800 and a limit of 399.5/400. A 400-wide motion size gives a
// ratio of 2 and a last pixel of 799.
ImageMappings image_mappings(std::pair<uint32_t, uint32_t> view_size, std::pair<uint32_t, uint32_t> render,
                             std::pair<uint32_t, uint32_t> destination, std::pair<uint32_t, uint32_t> motion,
                             bool have_targets) {
    ImageMappings out;
    if (!have_targets) return out;
    const float w = float(std::max(view_size.first, 1u)), h = float(std::max(view_size.second, 1u));
    const uint32_t dw = std::max(destination.first, 1u), dh = std::max(destination.second, 1u);
    auto [w2, h2] = size_rescale(view_size.first, view_size.second, render, {dw, dh});
    out.destination = {float(w2) / (w * float(dw)), float(h2) / (h * float(dh)),
                       std::max(float(w2) - 0.5f, 0.0f) / float(dw),
                       std::max(float(h2) - 0.5f, 0.0f) / float(dh)};
    auto [mw, mh] = size_rescale(view_size.first, view_size.second, render, motion);
    out.motion = {w / float(mw), h / float(mh), w - 1, h - 1};
    return out;
}

// The view, matrices and frame pointers must be set, as they are dereferenced unchecked. The clip
// plane, destination boxes, water and ripples are left zero here.
ViewUniforms view_uniforms_main(const ViewUniformInputs& in) {
    ViewUniforms u;
    const zframe::ViewDesc& v = *in.view;
    const zframe::FrameDesc& f = *in.frame;
    const zframe::RenderSettings& s = f.settings;
    u.view_projection = in.matrices->view_projection;
    // The frame's clock, which ripple and teleporter-effect start times are on; the view's own time
    // drives the screen warp and may run apart from it.
    u.eye_time = {v.origin[0], v.origin[1], v.origin[2], static_cast<float>(f.time)};
    // A negative density counts as no fog; 0.64 is stored as 0.01.
    u.fog = {f.fog_color[0], f.fog_color[1], f.fog_color[2], std::max(f.fog_density, 0.0f) / 64};
    u.right = axis(in.matrices->axes.right);
    u.up = axis(in.matrices->axes.up);
    u.forward = axis(in.matrices->axes.forward);
    u.sky = {s.sky_fog, in.sky_box ? 1.0f : 0.0f, s.sky_layer_alpha, float(s.particle_style)};
    const uint32_t none = 0xFFFFFFFFu;
    if (in.sky_box) {
        const auto& k = *in.sky_box;
        // Six face slots fill the first vector and half of the second; the back and front layer
        // slots keep the same place with or without a box.
        u.sky_slots_a = {k[0], k[1], k[2], k[3]};
        u.sky_slots_b = {k[4], k[5], in.sky_back_slot, in.sky_front_slot};
        u.sky_wind = s.sky_wind;
    } else {
        u.sky_slots_a = {none, none, none, none};
        u.sky_slots_b = {none, none, in.sky_back_slot, in.sky_front_slot};
    }
    u.liquid_alphas = in.liquid_alphas;
    ViewModeWords modes = view_mode_words(s);
    u.dither_goggles = {modes.dither_x, modes.dither_y, clampf(s.goggles_intensity, 0.25f, 3.0f),
                        clampf(s.goggles_noise, 0.0f, 2.0f)};
    u.modes = {modes.mode, modes.model_warp, std::min(s.goggles_mode, 2u), in.noise_slot};
    u.destination_mapping = in.mappings.destination;
    u.motion_mapping = in.mappings.motion;
    if (in.water_reflection_method != 0) u.reflection[0] = clampf(s.water_reflections_amount, 0.0f, 1.5f);
    if (s.teleport_windows) {
        // Effects past the twelfth are dropped, which keeps the writes inside the fixed array: 14
        // effects store 12.
        size_t n = std::min<size_t>(f.teleport_effects.size(), kMaxTeleportEffects);
        u.teleport_count[0] = static_cast<uint32_t>(n);
        for (size_t i = 0; i < n; ++i) {
            const zframe::TeleportEffect& t = f.teleport_effects[i];
            u.teleport_effects[i] = {t.position[0], t.position[1], t.position[2], t.start_time};
        }
    }
    // Direction data needs both the world's layers and the setting; without either, the x, z and w
    // words are all zero.
    const bool deluxe = in.direction_layers > 0 && s.deluxemapping;
    u.lightmap_modes = {deluxe ? float(in.direction_layers) : 0.0f,
                        in.world_hdr && s.hdr_lightmaps ? 1.0f : 0.0f,
                        deluxe ? clampf(s.deluxemapping_specular, 0.0f, 2.0f) : 0.0f, deluxe ? 0.35f : 0.0f};
    return u;
}

// Starts from a copy, so fog, modes, ripples and whatever else is not overwritten below match the
// main view.
ViewUniforms view_uniforms_destination(const ViewUniforms& main, const DestinationBlockInputs& in) {
    ViewUniforms u = main;
    const auto& M = in.transform;
    const Vec3f m = mat3_mul_vec(M, in.normal);
    const Vec3f& D = in.destination_point;
    const Vec3f& P = in.window_point;
    const float k = destination_clip_offset(in.kind, in.mirror);
    // At a point x the plane's value is m . (D - x) - k, which is zero k units from D against m.
    u.clip_plane = {-m[0], -m[1], -m[2], m[0] * D[0] + m[1] * D[1] + m[2] * D[2] - k};
    u.destination_mins = {};
    // B: destination space back to the window side, x -> M^T (x - D) + P.
    Mat4 b{};
    // Swapping the indices writes the transpose, which undoes M only because M is a rotation.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) b[4 * c + r] = M[3 * r + c];
    // Subtracting M^T D from P makes the destination point D land exactly on the window point P.
    const Vec3f mtd{M[0] * D[0] + M[1] * D[1] + M[2] * D[2], M[3] * D[0] + M[4] * D[1] + M[5] * D[2],
                    M[6] * D[0] + M[7] * D[1] + M[8] * D[2]};
    b[12] = P[0] - mtd[0];
    b[13] = P[1] - mtd[1];
    b[14] = P[2] - mtd[2];
    b[15] = 1;
    // Destination geometry is carried back to the window side and then projected as the main view
    // would. With an identity M, P at the origin and D at (100, 0, 0), a point at (150, 0, 0)
    // projects like (50, 0, 0).
    u.view_projection = mat4_mul(main.view_projection, b);
    const Vec3f rel{main.eye_time[0] - P[0], main.eye_time[1] - P[1], main.eye_time[2] - P[2]};
    // The eye travels the other way, from the window side to the destination side, so it agrees
    // with the geometry drawn there.
    const Vec3f eye = mat3_mul_vec(M, rel);
    u.eye_time = {eye[0] + D[0], eye[1] + D[1], eye[2] + D[2], main.eye_time[3]};
    auto carry = [&](const Vec4f& axis) {
        // Axes are directions, so they are rotated without the translation.
        Vec3f a = mat3_mul_vec(M, {axis[0], axis[1], axis[2]});
        return Vec4f{a[0], a[1], a[2], 0};
    };
    u.right = carry(main.right);
    u.up = carry(main.up);
    u.forward = carry(main.forward);
    if (in.portal_quality == 0 || (in.portal_quality == 1 && in.view_flag != 0)) u.water = {};
    u.destination_mapping = {};
    if (in.have_targets) {
        const float dw = static_cast<float>(std::max(in.destination_size.first, 1u));
        const float dh = static_cast<float>(std::max(in.destination_size.second, 1u));
        const float w2 = static_cast<float>(in.destination_render.first);
        const float h2 = static_cast<float>(in.destination_render.second);
        // The scale is one texel per pixel, and the limit follows the rendered part: 200 rendered
        // columns in a 400-wide image stop at 199.5/400.
        u.destination_mapping = {1 / dw, 1 / dh, std::max(w2 - 0.5f, 0.0f) / dw,
                                 std::max(h2 - 0.5f, 0.0f) / dh};
    }
    return u;
}

} // namespace zrender
