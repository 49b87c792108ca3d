/*
 * Turns the console variables, the map's own liquid values and a few per-frame inputs into one
 * plain settings value for the renderer. The snapshot reads each cvar through a small reader that
 * screens out NaN, then clamps, rounds or truncates it to the range its field takes. The remaining
 * functions work out light style levels, sky wind, portal colours and portal views from their
 * arguments alone. Nothing here keeps state between calls, so the same inputs give the same
 * result.
 */
#include "src/view/frame_settings.h"

#include "zframe/render_text.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace zorva::view {

namespace {

// One cvar read: its value, or the fallback when the name is not registered. A NaN value (`gamma nan`)
// reads as the cvar's default so that no NaN reaches the renderer through a clamp.
class Reader {
public:
    explicit Reader(const zcore::CvarRegistry* reg) : reg_(reg) {}

    // `dflt` stands in only for NaN. With no registry or an unregistered name the result is 0, so
    // a later clamp decides the setting: `gamma` would then come out as 0.3, not 1.
    float value(std::string_view name, float dflt = 0) const {
        if (!reg_) return 0;
        auto i = zcore::cvar_find(*reg_, name);
        if (!i) return 0;
        const zcore::Cvar& c = reg_->cvars[*i];
        // The console's parser reads "nan" as 0; the text still means no number, and so does a NaN value.
        if (std::isnan(c.value) || std::isnan(std::strtof(c.text.c_str(), nullptr))) return dflt;
        return c.value;
    }
    bool on(std::string_view name, float dflt = 0) const { return value(name, dflt) != 0; }
    // The view points into the registry's own string, so it must not be kept past a change to that
    // cvar. A missing name reads as empty text, the same as a cvar set to nothing.
    std::string_view text(std::string_view name) const {
        if (!reg_) return {};
        auto i = zcore::cvar_find(*reg_, name);
        return i ? std::string_view(reg_->cvars[*i].text) : std::string_view();
    }

private:
    // Borrowed and may be null; the registry must outlive the reader.
    const zcore::CvarRegistry* reg_;
};

// A NaN passes straight through, because both comparisons inside std::clamp are false for it. Cvar
// values are screened in Reader::value before they get here.
float clampf(float v, float lo, float hi) {
    return std::clamp(v, lo, hi);
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Nullopt means no bias was given, which the caller keeps apart from an explicit 0. " -0.5 " gives
// -0.5, while "auto" in any letter case, "1x" and "inf" give nullopt.
std::optional<float> lod_bias_parse(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    // strtof needs a terminated string, and a trimmed view does not end in one, hence the copy.
    std::string t(text.substr(a, b - a));
    if (t.empty() || zcore::ascii_iequals(t, "auto")) return std::nullopt;
    // The whole trimmed text must be a number.
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are compared in double
// because a float cannot hold 2147483647 exactly; values beyond them, infinities included,
// saturate instead of overflowing the cast.
int32_t settings_round(float v) {
    if (std::isnan(v)) return 0;
    double r = std::round(static_cast<double>(v));
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Drops the fraction, so 2.9 gives 2. The negated test sends NaN to 0 along with zero and
// negatives. The float literal rounds up to 4294967296, so whatever passes the second test fits
// the cast.
uint32_t settings_trunc(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

bool texture_mode_text_blank(std::string_view text) {
    for (char c : text)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) return false;
    return true;
}

// Later fields read earlier ones: `show_lightmap` must be set before ambient occlusion, fullbright
// and water splash, which it switches off.
zframe::RenderSettings render_settings_snapshot(const SettingsInputs& in) {
    Reader cv(in.cvars);
    zframe::RenderSettings s;
    bool local = in.local_single_player;

    // A value that names no mode keeps the one in force (the caller reports it); only a blank value
    // leaves the choice to the renderer.
    const std::string_view mode_text = cv.text("gl_texturemode");
    s.texture_mode = zframe::tex_filter_mode_parse(mode_text);
    if (!s.texture_mode && !texture_mode_text_blank(mode_text)) s.texture_mode = in.texture_mode_in_force;

    // The map's value, when present, wins over the cvar; slime and teleporters follow the same
    // pattern. Only the top is capped, so a value of 0 or less must be recognised by the
    // translucent flag, not by the alpha.
    float lava = in.map.lava.value_or(cv.value("r_lavaalpha"));
    s.lava_translucent = lava > 0;
    s.lava_alpha = std::min(lava, 1.0f);
    float slime = in.map.slime.value_or(cv.value("r_slimealpha"));
    s.slime_translucent = slime > 0;
    s.slime_alpha = std::min(slime, 1.0f);
    float tele = in.map.tele.value_or(cv.value("r_telealpha"));
    s.tele_translucent = tele > 0;
    s.tele_alpha = std::min(tele, 1.0f);

    auto bias = lod_bias_parse(cv.text("gl_lodbias"));
    // Tells a typed bias of 0 from no bias at all, since both store 0 below.
    s.lod_bias_explicit = bias.has_value();
    s.lod_bias = bias.value_or(0.0f);

    // These three debugging views work only in local single player; elsewhere they stay off
    // whatever the cvars say. The speeds display has no such limit.
    s.show_tris = local ? settings_trunc(clampf(cv.value("r_showtris"), 0, 2)) : 0;
    s.show_lightmap = local && cv.on("r_lightmap");
    s.lock_pvs = local && cv.on("r_lockpvs");
    s.show_speeds = cv.on("r_speeds");

    SkyWindValue wind = sky_wind_of(in.sky_wind, cv.value("r_skywind", 1), in.time);
    s.sky_wind = {wind.vector[0], wind.vector[1], wind.vector[2], wind.phase};

    s.goggles_mode = static_cast<uint32_t>(std::clamp(in.goggles_mode, 0, 2));
    s.goggles_intensity = clampf(cv.value("addon_goggles_intensity", 1), 0.25f, 3);
    s.goggles_noise = clampf(cv.value("addon_goggles_noise", 1), 0, 2);
    s.goggles_quality =
        static_cast<uint32_t>(std::clamp(settings_round(cv.value("addon_goggles_quality", 1)), 0, 2));
    s.gamma = clampf(cv.value("gamma", 1), 0.3f, 3);
    s.contrast = clampf(cv.value("contrast", 1), 0.5f, 3);

    bool enhanced = cv.on("r_enhancedwater");
    // When both cvars are on, r_wateralpha overrides the map. With a map value of 0.5 and
    // r_wateralpha at 1, water is 0.5 normally and 1 when forced.
    bool forced = enhanced && cv.on("r_watertranslucency");
    float water = forced ? cv.value("r_wateralpha", 1) : in.map.water.value_or(cv.value("r_wateralpha", 1));
    s.water_alpha = clampf(water, 0, 1);

    s.portal_max_views = settings_trunc(clampf(cv.value("addon_portal_max", 4), 0, 4));
    s.portal_max_distance = std::max(cv.value("addon_portal_dist", 4096), 0.0f);
    s.portal_max_depth = settings_trunc(clampf(cv.value("addon_portal_depth", 3), 0, 6));
    s.sky_fog = cv.value("r_skyfog", 0.5f);
    s.sky_layer_alpha = 1.0f;
    // Zero and negative values become 1 sample; no upper limit is applied here.
    s.msaa = std::max(settings_trunc(cv.value("r_msaa", 4)), 1u);
    s.render_scale = clampf(cv.value("r_renderscale", 1), 0.25f, 2);
    s.anisotropy = clampf(cv.value("r_anisotropy", 16), 1, 16);
    s.dither = std::max(cv.value("r_dither", 1), 0.0f);
    s.softemu = settings_trunc(clampf(cv.value("r_softemu"), 0, 3));
    s.softemu_metric = zcore::float_to_int(cv.value("r_softemu_metric", -1));
    s.softemu_lightmap_banding = cv.value("r_softemu_lightmap_banding", -1);
    s.softemu_mdl_warp = cv.value("r_softemu_mdl_warp", -1);
    s.softemu_dither_screen = cv.value("r_softemu_dither_screen", 1);
    s.softemu_dither_texture = cv.value("r_softemu_dither_texture", 1);
    s.colorblind = settings_trunc(clampf(cv.value("r_colorblind"), 0, 3));

    int32_t pq = std::clamp(settings_round(cv.value("r_particle_quality", 1)), 0, 2);
    // A distance of exactly 0 occurs only at quality 0, since the other levels are held to at
    // least 0.01.
    s.soft_particle_distance = pq >= 1 ? std::max(cv.value("r_softparticledistance", 4), 0.01f) : 0.0f;
    s.particle_quality_high = pq == 2;
    s.particle_style = settings_round(cv.value("r_particles", 1)) == 2 ? 2 : 1;

    int32_t ssao = settings_round(cv.value("r_ssao"));
    s.ao_strength = (ssao > 0 && !s.show_lightmap) ? std::max(cv.value("r_ssao_strength", 2), 0.0f) : 0.0f;
    // Levels 1 to 3 become 0 to 2. When r_ssao is 0 or less, the subtraction wraps to the largest
    // uint32_t, so the level has meaning only while `ao_strength` is above 0.
    s.ao_level = static_cast<uint32_t>(std::clamp(ssao, 0, 3) - 1);
    s.portal_quality =
        static_cast<uint32_t>(std::clamp(settings_round(cv.value("r_portal_quality", 1)), 0, 2));
    s.ao_radius = cv.value("r_ssao_radius", 32);

    // Suppresses both motion blur and the bullet time screen warp further down.
    bool reduce_motion = cv.on("a11y_reducemotion");
    s.motion_blur_amount = (cv.on("r_motionblur") && !reduce_motion)
                               ? clampf(cv.value("r_motionblur_amount", 0.5f), 0, 4)
                               : 0.0f;
    s.motion_blur_quality_high = settings_round(cv.value("r_motionblur_quality", 1)) > 0;
    s.bloom_intensity = cv.on("r_bloom") ? clampf(cv.value("r_bloom_intensity", 1), 0, 4) : 0.0f;
    s.bloom_size = clampf(cv.value("r_bloom_size", 1), 0.5f, 2);
    s.bloom_bright = clampf(cv.value("r_bloom_bright"), 0, 1);
    s.bloom_quality_high = settings_round(cv.value("r_bloom_quality", 1)) > 0;
    s.shadow_quality =
        static_cast<uint32_t>(std::clamp(settings_round(cv.value("r_shadow_quality", 1)), 0, 2));
    s.screen_warp = (in.bullet_time_active && !reduce_motion) ? 0.65f : 0.0f;
    s.water_ripples_amount =
        (enhanced && cv.on("r_waterripples")) ? clampf(cv.value("r_waterripples_amount", 1), 0, 4) : 0.0f;
    s.water_caustics_amount =
        (enhanced && cv.on("r_watercaustics")) ? clampf(cv.value("r_watercaustics_amount", 1), 0, 4) : 0.0f;
    s.water_quality_high = settings_round(cv.value("r_water_quality", 1)) > 0;
    s.water_reflections =
        enhanced ? static_cast<uint32_t>(std::clamp(settings_round(cv.value("r_water_reflections")), 0, 2))
                 : 0;
    s.water_reflections_amount = clampf(cv.value("r_water_reflections_amount", 1), 0, 1.5f);
    s.gel_quality_high = settings_round(cv.value("addon_gel_quality", 1)) > 0;
    s.shader_scope = settings_trunc(clampf(cv.value("r_shader_scope"), 0, 1));
    s.shader_scale = settings_trunc(clampf(cv.value("r_shader_scale"), 0, 1));
    s.deluxemapping_specular = clampf(cv.value("r_deluxemapping_specular", 0.25f), 0, 2);

    // True only when the water alpha came from the cvar without being forced: neither the map nor
    // r_watertranslucency decided it.
    s.liquid_vis_check = !forced && !in.map.water.has_value();
    s.teleport_windows = cv.on("r_teleportwindows");
    s.dynamic_lights = cv.on("r_dynamic", 1);
    s.fullbright = cv.on("r_fullbright") && !s.show_lightmap && in.player_slots < 2;
    s.vsync = cv.on("vid_vsync");
    s.texture_filter = cv.on("r_texfilter");
    s.fsaa_sample_shading = cv.on("vid_fsaamode");
    s.realtime_dlights = cv.on("r_shadow_realtime_dlight");
    s.realtime_dlight_shadows = cv.on("r_shadow_realtime_dlight_shadows", 1);
    s.water_splash = enhanced && cv.on("r_watersplash") && !s.show_lightmap;
    s.hdr_lightmaps = cv.on("r_hdr_lightmaps", 1);
    s.deluxemapping = cv.on("r_deluxemapping", 1);
    return s;
}

// The text plays at ten characters a second and repeats. Each letter is worth 22 more than the one
// before: 'a' is 97 * 22 - 2134 = 0, 'm' is 264, 'z' is 550. For "abc" at time -0.05 the step is
// -1, which wraps to index 2 and gives 44.
int32_t light_style_value(std::string_view text, double time) {
    if (text.empty()) return 256;
    double step = std::floor(time * 10.0);
    if (!std::isfinite(step)) step = 0;
    // Euclidean: a demo seek can make the client time negative, and a negative remainder would index
    // before the text.
    double len = static_cast<double>(text.size());
    double m = std::fmod(step, len);
    if (m < 0) m += len;
    auto i = std::min(static_cast<std::size_t>(m), text.size() - 1);
    return static_cast<int32_t>(static_cast<uint8_t>(text[i])) * 22 - 2134;
}

// The result has 64 entries whatever the input: styles past that are ignored, and missing ones
// hold 256, the same value as an empty text.
void light_styles_fill(std::span<const std::string> styles, double time, std::vector<int32_t>& out) {
    out.assign(64, 256);
    for (std::size_t i = 0; i < 64 && i < styles.size(); ++i) out[i] = light_style_value(styles[i], time);
}

SkyWindValue sky_wind_of(const SkyWind& wind, float r_skywind, double time) {
    SkyWindValue v;
    // Returning early here also keeps a zero r_skywind out of the division below.
    if (r_skywind == 0 || wind.strength == 0 || std::isnan(wind.strength) || std::isnan(r_skywind)) return v;
    float s = std::clamp(wind.strength, -2.0f, 2.0f);
    float y = wind.yaw * std::numbers::pi_v<float> / 180, p = wind.pitch * std::numbers::pi_v<float> / 180;
    // Yaw and pitch are in degrees. Strength 1 with both at 0 gives a vector along negative x;
    // r_skywind changes the pace of the phase but not this vector.
    v.vector = {-s * std::cos(y) * std::cos(p), -s * std::sin(y) * std::cos(p), s * std::sin(p)};
    double q = static_cast<double>(wind.period) / static_cast<double>(r_skywind);
    double t = q != 0 ? time * 0.5 / q : 0.5;
    // Wraps to the range from -0.5 up to 0.5, in double so that a long running time keeps its
    // fraction. Period 10 with r_skywind 2 gives q = 5; at time 12, t is 1.2 and the phase -0.3. A
    // zero period gives phase 0.
    double phase = t - (std::floor(t) + 0.5);
    v.phase = std::isfinite(phase) ? static_cast<float>(phase) : 0.0f;
    return v;
}

// Groups repeat after four and only the lowest bit of `end` counts. Group 5, end 1 picks index 1 *
// 2 + 1 = 3, which is {180, 70, 255}.
std::array<uint8_t, 3> portal_colour(uint8_t group, uint8_t end) {
    static constexpr std::array<std::array<uint8_t, 3>, 8> kColours{{{40, 130, 255},
                                                                     {255, 140, 20},
                                                                     {60, 230, 90},
                                                                     {180, 70, 255},
                                                                     {40, 230, 230},
                                                                     {240, 50, 50},
                                                                     {250, 230, 40},
                                                                     {240, 60, 200}}};
    return kColours[(group % 4) * 2 + (end % 2)];
}

// Writes one view per end, in input order, replacing what `out` held. The partner is the first
// entry with the same pair and a different end, so list order matters if there are several.
void portal_views_build(std::span<const zclient::PortalEnd> ends, bool view_flag,
                        std::vector<zframe::PortalView>& out) {
    out.clear();
    for (const auto& e : ends) {
        zframe::PortalView v;
        const zclient::PortalEnd* partner = nullptr;
        for (const auto& o : ends)
            if (o.pair == e.pair && o.end != e.end) {
                partner = &o;
                break;
            }
        v.kind = partner ? 1 : 0;
        // An end without a partner still carries nine zero words, so the link's length does not
        // depend on pairing. Otherwise the partner's floats are stored by bit pattern, not
        // converted to integers.
        v.link.assign(9, 0);
        if (partner)
            for (std::size_t i = 0; i < 9; ++i) v.link[i] = std::bit_cast<uint32_t>(partner->vectors[i]);
        v.centre = {e.vectors[0], e.vectors[1], e.vectors[2]};
        v.axes[0] = {e.vectors[3], e.vectors[4], e.vectors[5]};
        v.axes[1] = {e.vectors[6], e.vectors[7], e.vectors[8]};
        v.half_size = {28.0f, 48.0f};
        v.flags = view_flag ? 1 : 0;
        v.colour = portal_colour(e.pair, e.end);
        out.push_back(std::move(v));
    }
}

} // namespace zorva::view
