// The render settings snapshot over the host's own cvars, the light styles, the sky wind and the portal
// views.
#include "src/program/host_cvars.h"
#include "src/view/frame_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zorva::program {

using namespace zorva::view;
namespace {

// One case of the settings table: cvar texts and inputs go in through `snapshot`, and `check`
// looks at the fields that should follow.
struct Row {
    const char* label;
    // Cvar names with the text to give them, applied in order. An empty list leaves the host's
    // defaults.
    std::vector<std::pair<const char*, const char*>> sets;
    // May be empty; `snapshot` tests it first, since calling an empty `std::function` throws.
    std::function<void(SettingsInputs&)> inputs;
    std::function<void(const zframe::RenderSettings&)> check;
};

// Builds the settings for one row from a new registry, so no row sees another's cvars. The host's
// cvars come first, the row's texts replace their defaults, and the row's inputs are applied last.
zframe::RenderSettings snapshot(const Row& row) {
    zcore::CvarRegistry reg;
    host_cvars_register(reg);
    // A cvar the host does not register is created with the row's text as its default, so a row
    // can name either sort.
    for (auto [name, value] : row.sets)
        if (!zcore::cvar_find(reg, name))
            zcore::cvar_register(reg, name, value, 0);
        else
            zcore::cvar_set(reg, name, value);
    SettingsInputs in;
    // Only a pointer is stored, so the registry must outlive the snapshot call below. The settings
    // themselves are returned by value.
    in.cvars = &reg;
    // Rows run as a local single-player game unless they say otherwise, because views such as
    // `r_showtris`, `r_lightmap` and `r_fullbright` are refused in multiplayer.
    in.local_single_player = true;
    // Runs after the defaults above so that a row can override them, as `multiplayer` does.
    if (row.inputs) row.inputs(in);
    return render_settings_snapshot(in);
}

// Turns a row into a multiplayer game, where the debugging views must read as off whatever their
// cvars say. `r_speeds` is the exception and stays on.
void multiplayer(SettingsInputs& in) {
    in.local_single_player = false;
    in.player_slots = 8;
}

// One row per field (several for the fields with couplings); each names the cvar text it sets.
const Row kRows[] = {
    {"texture mode empty", {{"gl_texturemode", ""}}, {}, [](auto& s) { EXPECT_FALSE(s.texture_mode); }},
    {"texture mode by name",
     {{"gl_texturemode", "gl_linear_mipmap_linear"}},
     {},
     [](auto& s) { EXPECT_EQ(s.texture_mode, 5u); }},
    // The six modes in their table order, by name or by their number 1..6.
    {"texture mode nearest",
     {{"gl_texturemode", "GL_NEAREST"}},
     {},
     [](auto& s) { EXPECT_EQ(s.texture_mode, 0u); }},
    {"texture mode linear",
     {{"gl_texturemode", "GL_LINEAR"}},
     {},
     [](auto& s) { EXPECT_EQ(s.texture_mode, 3u); }},
    {"texture mode nearest mipmap linear",
     {{"gl_texturemode", "GL_NEAREST_MIPMAP_LINEAR"}},
     {},
     [](auto& s) { EXPECT_EQ(s.texture_mode, 2u); }},
    {"texture mode by number", {{"gl_texturemode", "2"}}, {}, [](auto& s) { EXPECT_EQ(s.texture_mode, 1u); }},
    {"texture mode number six",
     {{"gl_texturemode", "6"}},
     {},
     [](auto& s) { EXPECT_EQ(s.texture_mode, 5u); }},
    // A value that names no mode keeps the one in force, never falls back to nearest filtering.
    {"texture mode unknown keeps the mode",
     {{"gl_texturemode", "GL_BILINEAR"}},
     [](SettingsInputs& in) { in.texture_mode_in_force = 4; },
     [](auto& s) { EXPECT_EQ(s.texture_mode, 4u); }},
    {"texture mode number out of range keeps the mode",
     {{"gl_texturemode", "7"}},
     [](SettingsInputs& in) { in.texture_mode_in_force = 3; },
     [](auto& s) { EXPECT_EQ(s.texture_mode, 3u); }},
    {"texture mode zero with none in force",
     {{"gl_texturemode", "0"}},
     {},
     [](auto& s) { EXPECT_FALSE(s.texture_mode); }},
    {"texture mode blank leaves the renderer's choice",
     {{"gl_texturemode", "  "}},
     [](SettingsInputs& in) { in.texture_mode_in_force = 3; },
     [](auto& s) { EXPECT_FALSE(s.texture_mode); }},
    {"lava from cvar",
     {{"r_lavaalpha", "0.4"}},
     {},
     [](auto& s) {
         // An alpha below 1 also sets the translucent switch; the two fields must agree.
         EXPECT_EQ(s.lava_translucent, 1u);
         EXPECT_FLOAT_EQ(s.lava_alpha, 0.4f);
     }},
    {"lava from the map",
     {{"r_lavaalpha", "0.4"}},
     [](auto& in) { in.map.lava = 3.0f; },
     [](auto& s) { EXPECT_FLOAT_EQ(s.lava_alpha, 1.0f); }},
    {"slime off", {{"r_slimealpha", "0"}}, {}, [](auto& s) { EXPECT_EQ(s.slime_translucent, 0u); }},
    {"tele from map",
     {},
     [](auto& in) { in.map.tele = 0.25f; },
     [](auto& s) {
         // No cvar is set in this row, so both the switch and the alpha come from the map's value.
         EXPECT_EQ(s.tele_translucent, 1u);
         EXPECT_FLOAT_EQ(s.tele_alpha, 0.25f);
     }},
    {"lod bias AUTO", {{"gl_lodbias", "AUTO"}}, {}, [](auto& s) { EXPECT_EQ(s.lod_bias_explicit, 0u); }},
    {"lod bias -0.5",
     {{"gl_lodbias", " -0.5 "}},
     {},
     [](auto& s) {
         // Spaces around the number are accepted. "AUTO" and text that is no number, such as
         // "abc", leave this switch at 0 instead.
         EXPECT_EQ(s.lod_bias_explicit, 1u);
         EXPECT_FLOAT_EQ(s.lod_bias, -0.5f);
     }},
    {"lod bias abc", {{"gl_lodbias", "abc"}}, {}, [](auto& s) { EXPECT_EQ(s.lod_bias_explicit, 0u); }},
    {"show tris clamped", {{"r_showtris", "7"}}, {}, [](auto& s) { EXPECT_EQ(s.show_tris, 2u); }},
    {"show tris multiplayer",
     {{"r_showtris", "1"}},
     multiplayer,
     [](auto& s) { EXPECT_EQ(s.show_tris, 0u); }},
    {"lightmap local", {{"r_lightmap", "1"}}, {}, [](auto& s) { EXPECT_EQ(s.show_lightmap, 1); }},
    {"lock pvs multiplayer", {{"r_lockpvs", "1"}}, multiplayer, [](auto& s) { EXPECT_EQ(s.lock_pvs, 0); }},
    {"speeds always", {{"r_speeds", "1"}}, multiplayer, [](auto& s) { EXPECT_EQ(s.show_speeds, 1); }},
    {"goggles mode from the stage",
     {},
     [](auto& in) { in.goggles_mode = 5; },
     [](auto& s) { EXPECT_EQ(s.goggles_mode, 2u); }},
    {"goggles intensity",
     {{"addon_goggles_intensity", "0"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.goggles_intensity, 0.25f); }},
    {"goggles noise",
     {{"addon_goggles_noise", "9"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.goggles_noise, 2); }},
    {"goggles quality",
     {{"addon_goggles_quality", "1.5"}},
     {},
     [](auto& s) { EXPECT_EQ(s.goggles_quality, 2u); }},
    {"gamma", {{"gamma", "5"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.gamma, 3); }},
    {"gamma nan is the default", {{"gamma", "nan"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.gamma, 1); }},
    {"contrast", {{"contrast", "0"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.contrast, 0.5f); }},
    {"map water wins",
     {{"r_wateralpha", "0.9"}},
     [](auto& in) { in.map.water = 0.5f; },
     [](auto& s) {
         // The map's 0.5 beats the cvar's 0.9. Only forced translucency, which the next row turns
         // on together with enhanced water, reverses that order.
         EXPECT_FLOAT_EQ(s.water_alpha, 0.5f);
         // The check is off because the map itself gives a water alpha. In the row without one it
         // is 1.
         EXPECT_EQ(s.liquid_vis_check, 0);
     }},
    {"forced translucency wins over the map",
     {{"r_wateralpha", "0.9"}, {"r_enhancedwater", "1"}, {"r_watertranslucency", "1"}},
     [](auto& in) { in.map.water = 0.5f; },
     [](auto& s) { EXPECT_FLOAT_EQ(s.water_alpha, 0.9f); }},
    {"water opaque without map alpha", {}, {}, [](auto& s) { EXPECT_EQ(s.liquid_vis_check, 1); }},
    {"portal max", {{"addon_portal_max", "9"}}, {}, [](auto& s) { EXPECT_EQ(s.portal_max_views, 4u); }},
    {"portal dist",
     {{"addon_portal_dist", "-5"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.portal_max_distance, 0); }},
    {"portal depth", {{"addon_portal_depth", "2.9"}}, {}, [](auto& s) { EXPECT_EQ(s.portal_max_depth, 2u); }},
    {"sky fog unchanged", {{"r_skyfog", "7"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.sky_fog, 7); }},
    {"unit scale", {}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.sky_layer_alpha, 1); }},
    {"msaa 0 is 1", {{"r_msaa", "0"}}, {}, [](auto& s) { EXPECT_EQ(s.msaa, 1u); }},
    {"render scale 5 is 2",
     {{"r_renderscale", "5"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.render_scale, 2); }},
    {"anisotropy 0 is 1", {{"r_anisotropy", "0"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.anisotropy, 1); }},
    {"dither not negative", {{"r_dither", "-1"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.dither, 0); }},
    {"softemu", {{"r_softemu", "4"}}, {}, [](auto& s) { EXPECT_EQ(s.softemu, 3u); }},
    {"softemu metric", {{"r_softemu_metric", "-1.7"}}, {}, [](auto& s) { EXPECT_EQ(s.softemu_metric, -1); }},
    {"softemu floats unchanged",
     {{"r_softemu_lightmap_banding", "-3"},
      {"r_softemu_mdl_warp", "2"},
      {"r_softemu_dither_screen", "0.5"},
      {"r_softemu_dither_texture", "7"}},
     {},
     [](auto& s) {
         // These four are passed on as they are: -3 and 7 would not survive a clamp to 0..1.
         EXPECT_FLOAT_EQ(s.softemu_lightmap_banding, -3);
         EXPECT_FLOAT_EQ(s.softemu_mdl_warp, 2);
         EXPECT_FLOAT_EQ(s.softemu_dither_screen, 0.5f);
         EXPECT_FLOAT_EQ(s.softemu_dither_texture, 7);
     }},
    {"colorblind", {{"r_colorblind", "-2"}}, {}, [](auto& s) { EXPECT_EQ(s.colorblind, 0u); }},
    {"soft particles quality 0",
     {{"r_particle_quality", "0"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.soft_particle_distance, 0); }},
    {"soft particles at least 0.01",
     {{"r_particle_quality", "2"}, {"r_softparticledistance", "0"}},
     {},
     [](auto& s) {
         // While soft particles are on, the distance never falls below 0.01. Exactly 0 is kept for
         // particle quality 0, where it means off.
         EXPECT_FLOAT_EQ(s.soft_particle_distance, 0.01f);
         EXPECT_EQ(s.particle_quality_high, 1u);
     }},
    {"particle style", {{"r_particles", "2.2"}}, {}, [](auto& s) { EXPECT_EQ(s.particle_style, 2u); }},
    {"ssao 1",
     {{"r_ssao", "1"}},
     {},
     [](auto& s) {
         // Levels start at 0 for `r_ssao` 1. Off is -1, which reads as 0xFFFFFFFF in this unsigned
         // field, so level 0 must not be taken for off.
         EXPECT_EQ(s.ao_level, 0u);
         EXPECT_FLOAT_EQ(s.ao_strength, 2);
     }},
    {"ssao with the lightmap view",
     {{"r_ssao", "1"}, {"r_lightmap", "1"}},
     {},
     [](auto& s) {
         // The lightmap view switches the effect off through its strength; the level still follows
         // `r_ssao`.
         EXPECT_EQ(s.ao_level, 0u);
         EXPECT_FLOAT_EQ(s.ao_strength, 0);
     }},
    {"ssao off is level -1", {{"r_ssao", "0"}}, {}, [](auto& s) { EXPECT_EQ(s.ao_level, 0xFFFFFFFFu); }},
    {"portal quality", {{"r_portal_quality", "3"}}, {}, [](auto& s) { EXPECT_EQ(s.portal_quality, 2u); }},
    {"ssao radius", {{"r_ssao_radius", "-4"}}, {}, [](auto& s) { EXPECT_FLOAT_EQ(s.ao_radius, -4); }},
    {"motion blur",
     {{"r_motionblur", "1"}, {"r_motionblur_amount", "9"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.motion_blur_amount, 4); }},
    {"motion blur reduced motion",
     {{"r_motionblur", "1"}, {"a11y_reducemotion", "1"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.motion_blur_amount, 0); }},
    {"motion blur quality",
     {{"r_motionblur_quality", "0.4"}},
     {},
     [](auto& s) { EXPECT_EQ(s.motion_blur_quality_high, 0u); }},
    {"bloom",
     {{"r_bloom", "1"}, {"r_bloom_intensity", "-1"}, {"r_bloom_size", "9"}, {"r_bloom_bright", "2"}},
     {},
     [](auto& s) {
         // Each text lies outside its range and lands on the nearer limit: -1 becomes 0, 9 becomes
         // 2 and 2 becomes 1.
         EXPECT_FLOAT_EQ(s.bloom_intensity, 0);
         EXPECT_FLOAT_EQ(s.bloom_size, 2);
         EXPECT_FLOAT_EQ(s.bloom_bright, 1);
     }},
    {"bloom quality", {{"r_bloom_quality", "1"}}, {}, [](auto& s) { EXPECT_EQ(s.bloom_quality_high, 1u); }},
    {"shadow quality", {{"r_shadow_quality", "-1"}}, {}, [](auto& s) { EXPECT_EQ(s.shadow_quality, 0u); }},
    {"bullet time",
     {},
     [](auto& in) { in.bullet_time_active = true; },
     [](auto& s) { EXPECT_FLOAT_EQ(s.screen_warp, 0.65f); }},
    {"water effects need enhanced water",
     {{"r_waterripples", "1"},
      {"r_watercaustics", "1"},
      {"r_water_reflections", "2"},
      {"r_watersplash", "1"}},
     {},
     [](auto& s) {
         // The four effect cvars are on, but `r_enhancedwater` is not set by this row, so every
         // effect must read as off.
         EXPECT_FLOAT_EQ(s.water_ripples_amount, 0);
         EXPECT_FLOAT_EQ(s.water_caustics_amount, 0);
         EXPECT_EQ(s.water_reflections, 0u);
         EXPECT_EQ(s.water_splash, 0);
     }},
    {"water effects on",
     {{"r_enhancedwater", "1"},
      {"r_waterripples", "1"},
      {"r_watercaustics", "1"},
      {"r_watercaustics_amount", "6"},
      {"r_water_reflections", "2"},
      {"r_watersplash", "1"}},
     {},
     [](auto& s) {
         // The same switches with enhanced water on. The caustics amount of 6 is also cut to its
         // limit of 4.
         EXPECT_FLOAT_EQ(s.water_ripples_amount, 1);
         EXPECT_FLOAT_EQ(s.water_caustics_amount, 4);
         EXPECT_EQ(s.water_reflections, 2u);
         EXPECT_EQ(s.water_splash, 1);
     }},
    {"water quality", {{"r_water_quality", "0"}}, {}, [](auto& s) { EXPECT_EQ(s.water_quality_high, 0u); }},
    {"reflections amount",
     {{"r_water_reflections_amount", "3"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.water_reflections_amount, 1.5f); }},
    {"gel quality", {{"addon_gel_quality", "1"}}, {}, [](auto& s) { EXPECT_EQ(s.gel_quality_high, 1u); }},
    {"shader scope and scale",
     {{"r_shader_scope", "3"}, {"r_shader_scale", "0.9"}},
     {},
     [](auto& s) {
         // Scope 3 is limited to 1, and scale 0.9 becomes 0 because the fraction is dropped and
         // not rounded.
         EXPECT_EQ(s.shader_scope, 1u);
         EXPECT_EQ(s.shader_scale, 0u);
     }},
    {"deluxemapping specular",
     {{"r_deluxemapping_specular", "4"}},
     {},
     [](auto& s) { EXPECT_FLOAT_EQ(s.deluxemapping_specular, 2); }},
    {"switch bytes",
     {{"r_teleportwindows", "1"},
      {"r_dynamic", "0"},
      {"vid_vsync", "1"},
      {"r_texfilter", "1"},
      {"vid_fsaamode", "1"},
      {"r_shadow_realtime_dlight", "1"},
      {"r_shadow_realtime_dlight_shadows", "0"},
      {"r_hdr_lightmaps", "0"},
      {"r_deluxemapping", "0"}},
     {},
     [](auto& s) {
         // The row mixes ones and zeros, so a field wired to a neighbour's cvar is likely to show
         // up as a wrong value.
         EXPECT_EQ(s.teleport_windows, 1);
         EXPECT_EQ(s.dynamic_lights, 0);
         EXPECT_EQ(s.vsync, 1);
         EXPECT_EQ(s.texture_filter, 1);
         EXPECT_EQ(s.fsaa_sample_shading, 1);
         EXPECT_EQ(s.realtime_dlights, 1);
         EXPECT_EQ(s.realtime_dlight_shadows, 0);
         EXPECT_EQ(s.hdr_lightmaps, 0);
         EXPECT_EQ(s.deluxemapping, 0);
     }},
    {"fullbright local", {{"r_fullbright", "1"}}, {}, [](auto& s) { EXPECT_EQ(s.fullbright, 1); }},
    {"fullbright multiplayer",
     {{"r_fullbright", "1"}},
     multiplayer,
     [](auto& s) { EXPECT_EQ(s.fullbright, 0); }},
    {"sky wind off",
     {{"r_skywind", "0"}},
     [](auto& in) { in.sky_wind.strength = 1; },
     [](auto& s) { EXPECT_EQ(s.sky_wind, (std::array<float, 4>{})); }},
};

TEST(RenderSettings, EveryFieldFollowsItsCvar) {
    for (const Row& row : kRows) {
        // All rows share one test, so the label is what tells which of them a failed check belongs
        // to.
        SCOPED_TRACE(row.label);
        // The temporary settings live until the end of this statement, long enough for the
        // reference `check` receives.
        row.check(snapshot(row));
    }
}

TEST(RenderSettings, AClampedFloatGivenNanReadsItsDefault) {
    // The expected values are defaults and not limits: anisotropy gives 16, where a text of "0" is
    // raised to 1. Comparisons with NaN are false, so a plain clamp would pass it on to the
    // renderer.
    for (auto [name, want] : {std::pair{"gamma", 1.0f},
                              {"r_renderscale", 1.0f},
                              {"r_anisotropy", 16.0f},
                              {"contrast", 1.0f},
                              {"r_bloom_size", 1.0f}}) {
        // The value a registry can hold whatever text made it (the parser itself reads "nan" as 0).
        zcore::CvarRegistry reg;
        host_cvars_register(reg);
        // Written straight into the stored number, since `cvar_set` would go through the text
        // parser. The lookup is dereferenced unchecked, so each name in the list has to be one the
        // host registers.
        reg.cvars[*zcore::cvar_find(reg, name)].value = std::numeric_limits<float>::quiet_NaN();
        SettingsInputs in;
        in.cvars = &reg;
        auto s = render_settings_snapshot(in);
        // Picks the field that belongs to the cvar. The last branch takes whatever is left, so a
        // name added to the list above needs a branch of its own here.
        float got = std::string_view(name) == "gamma"           ? s.gamma
                    : std::string_view(name) == "r_renderscale" ? s.render_scale
                    : std::string_view(name) == "r_anisotropy"  ? s.anisotropy
                    : std::string_view(name) == "contrast"      ? s.contrast
                                                                : s.bloom_size;
        EXPECT_FLOAT_EQ(got, want) << name;
    }
}

// With no cvars at all the fields come out as if each one read 0 and was then limited: gamma stops
// at 0.3 and the render scale at 0.25, not at their defaults of 1.
TEST(RenderSettings, WithoutRegisteredCvarsEveryValueIsInRange) {
    zcore::CvarRegistry empty;
    SettingsInputs in;
    in.cvars = &empty;
    auto s = render_settings_snapshot(in);
    EXPECT_EQ(s.msaa, 1u);
    EXPECT_FLOAT_EQ(s.gamma, 0.3f);
    EXPECT_FLOAT_EQ(s.render_scale, 0.25f);
    EXPECT_EQ(s.ao_level, 0xFFFFFFFFu);
}

TEST(LightStyles, TheLetterAtTheClientTime) {
    // The style moves on ten letters a second: 0.25 * 10 = 2.5, rounded down to index 2, which is
    // 'n'. Each letter after 'a' adds 22, so 'n' gives 13 * 22 = 286.
    EXPECT_EQ(light_style_value("mmn", 0.25), 286); // the third letter
    EXPECT_EQ(light_style_value("a", 3), 0);
    // 'm' is the twelfth letter after 'a': 12 * 22 = 264. A text of one letter gives the same
    // value at any time.
    EXPECT_EQ(light_style_value("m", 3), 264);
    EXPECT_EQ(light_style_value("z", 3), 550);
    // An empty style has no letter to look up and gives 256, which differs from the 264 of 'm'.
    EXPECT_EQ(light_style_value("", 3), 256);
    // A demo seek can make the client time negative: the step still lands inside the text.
    EXPECT_EQ(light_style_value("abc", -0.05), light_style_value("abc", 0.25)); // floor(-0.5) = -1 -> 2
    // Both sides are the same call, so this only asks that a step far outside the integer range
    // returns, and with a repeatable value.
    EXPECT_EQ(light_style_value("abc", -1e30), light_style_value("abc", -1e30));
    EXPECT_EQ(light_style_value("abc", std::numeric_limits<double>::quiet_NaN()), 0);
    // Three styles with an empty one in the middle, to show that an empty entry keeps its place
    // and does not shift the ones after it.
    std::vector<std::string> styles{"m", "", "z"};
    std::vector<int32_t> out;
    light_styles_fill(styles, 0, out);
    // The output always has 64 entries, however few styles come in. Later checks index up to 63,
    // so a wrong size must stop the test.
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], 264);
    EXPECT_EQ(out[1], 256);
    EXPECT_EQ(out[2], 550);
    // Entries past the end of the given list get the same 256 as an empty style.
    EXPECT_EQ(out[63], 256);
}

TEST(SkyWind, VectorAndPhase) {
    // Strength 1 and period 30; the two values between them stay 0.
    SkyWind w{1, 0, 0, 30};
    auto one = sky_wind_of(w, 1, 10);
    // The vector points the opposite way to the wind's heading, hence -1 and not 1.
    EXPECT_NEAR(one.vector[0], -1, 1e-6);
    EXPECT_NEAR(one.vector[1], 0, 1e-6);
    // t = time * 0.5 / q: 10 * 0.5 / 30 = 1/6, phase 1/6 - 0.5.
    EXPECT_NEAR(one.phase, 1.0 / 6 - 0.5, 1e-6);
    // The second argument multiplies the rate: 10 * 0.5 * 2 / 30 = 2/6, and the phase is that less
    // 0.5.
    auto two = sky_wind_of(w, 2, 10); // twice the rate
    EXPECT_NEAR(two.phase, 2.0 / 6 - 0.5, 1e-6);
    // The period is a divisor, so 0 needs its own path, which gives phase 0.
    w.period = 0;
    EXPECT_EQ(sky_wind_of(w, 1, 10).phase, 0);
    // With strength 0 the vector must be exactly zero, whatever the direction, so it is compared
    // without a tolerance.
    w = {0, 45, 0, 30};
    EXPECT_EQ(sky_wind_of(w, 1, 10).vector, (std::array<float, 3>{}));
}

TEST(PortalViews, PartnersAndColours) {
    // The colour depends on both the pair number and the end.
    EXPECT_EQ(portal_colour(5, 1), (std::array<uint8_t, 3>{180, 70, 255}));
    EXPECT_EQ(portal_colour(0, 0), (std::array<uint8_t, 3>{40, 130, 255}));
    std::vector<zclient::PortalEnd> ends(3);
    // Ends 0 and 1 share pair 5 and so are partners. They have different `end` values and
    // different vectors, so a view linked to itself would be noticed.
    ends[0].pair = 5;
    ends[0].end = 1;
    // Nine floats; the first three are the position, which becomes the view's centre.
    ends[0].vectors = {1, 2, 3, 0, 0, 1, 0, 1, 0};
    ends[1].pair = 5;
    ends[1].end = 0;
    ends[1].vectors = {9, 8, 7, 1, 0, 0, 0, 0, 1};
    // No other end has pair 2, so this portal leads nowhere.
    ends[2].pair = 2; // alone
    std::vector<zframe::PortalView> out;
    portal_views_build(ends, true, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, 1u);
    // The link carries the partner's vectors as raw float bits in 32-bit words. The cast turns the
    // first back into 9, the x of `ends[1]`; comparing the integer itself would not match.
    EXPECT_EQ(std::bit_cast<float>(out[0].link[0]), 9.0f);
    EXPECT_EQ(out[0].centre, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(out[0].colour, (std::array<uint8_t, 3>{180, 70, 255}));
    EXPECT_EQ(out[0].half_size, (std::array<float, 2>{28, 48}));
    EXPECT_EQ(out[0].flags, 1);
    // An end without a partner still gets an entry, so the output keeps one view per end. Its kind
    // is 0 and its link is nine zero words, the full length and not empty.
    EXPECT_EQ(out[2].kind, 0u);
    EXPECT_EQ(out[2].link, std::vector<uint32_t>(9, 0));
}

TEST(SettingsConversions, RoundedAndTruncated) {
    // Halves are rounded away from zero on both sides; adding 0.5 and rounding down would turn
    // -2.5 into -2.
    EXPECT_EQ(settings_round(2.5f), 3);
    EXPECT_EQ(settings_round(-2.5f), -3);
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // need fixed answers: 0 for NaN and the type's limit for values too large.
    EXPECT_EQ(settings_round(std::nanf("")), 0);
    EXPECT_EQ(settings_round(1e20f), INT32_MAX);
    // The result is unsigned, so a negative input stops at 0 and does not wrap round to a huge
    // number.
    EXPECT_EQ(settings_trunc(-3), 0u);
    EXPECT_EQ(settings_trunc(1e20f), UINT32_MAX);
}

} // namespace
} // namespace zorva::program
