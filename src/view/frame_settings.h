// The render settings snapshot and the other per-frame values of the frame description that come
// straight from the console variables and the client state.
//
//   MapLiquidAlphas, SkyWind, SettingsInputs   what the snapshot reads besides the cvars
//   render_settings_snapshot(in)               every RenderSettings field from its cvar, ranged
//   texture_mode_text_blank(text)              a gl_texturemode text that leaves the filter to the renderer
//   light_style_value(text, time)              one style's value at a client time (256 for none)
//   light_styles_fill(styles, time, out)       the 64 style values
//   sky_wind_of(wind, r_skywind, time)         the wind vector and its saw-wave phase
//   portal_views_build(ends, view_flag, out)   one PortalView per portal end, with its partner
//   portal_colour(group, end)                  the colour of a portal end
//   settings_round / settings_trunc            rounded (half away, saturating) and truncated conversions
#pragma once

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zframe/render_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::view {

// What the loaded map's entity data set for its liquids; each liquid on its own.
struct MapLiquidAlphas {
    std::optional<float> water, lava, slime, tele;
};

struct SkyWind {
    float strength = 0;
    float yaw = 45;
    float pitch = 0;
    float period = 30;
};

struct SettingsInputs {
    const zcore::CvarRegistry* cvars = nullptr;
    MapLiquidAlphas map;
    // No remote server over either protocol and fewer than two client player slots.
    bool local_single_player = false;
    // The client's player-slot count, for the multiplayer test of `fullbright`.
    uint64_t player_slots = 1;
    bool bullet_time_active = false;
    int32_t goggles_mode = 0;
    SkyWind sky_wind;
    double time = 0; // the client time
    // The filter mode of the previous frame, kept when `gl_texturemode` names none.
    std::optional<uint32_t> texture_mode_in_force;
};

zframe::RenderSettings render_settings_snapshot(const SettingsInputs& in);
// True for a `gl_texturemode` text of blanks only, which leaves the filter to the renderer.
bool texture_mode_text_blank(std::string_view text);

int32_t light_style_value(std::string_view text, double time);
void light_styles_fill(std::span<const std::string> styles, double time, std::vector<int32_t>& out);

struct SkyWindValue {
    std::array<float, 3> vector{};
    float phase = 0;
};
SkyWindValue sky_wind_of(const SkyWind& wind, float r_skywind, double time);

std::array<uint8_t, 3> portal_colour(uint8_t group, uint8_t end);
void portal_views_build(std::span<const zclient::PortalEnd> ends, bool view_flag,
                        std::vector<zframe::PortalView>& out);

int32_t settings_round(float v);
uint32_t settings_trunc(float v);

} // namespace zorva::view
