// Liquid effects: ripples where bodies wade, enter or leave a liquid and where eruptions and crossing lines
// meet its surface, glowing spray from eruptions, and palette-coloured splash drops that ripple where they
// land. A small deterministic simulation run once per frame on the CPU.
//
//   Ripple, SprayParticle, SplashDrop, TrackedBody, WaterDropInstance, WaterState
//   WaterBudgets, water_budgets    list caps for the quality setting
//   water_random                   one draw of the state's xorshift generator, in [0, 1)
//   LiquidLookup                   the liquid under a point (the world's liquid level in the frame)
//   water_reset                    empties the lists and the tracked bodies
//   ripple_add, splash_drops_emit  one ripple (evicting the oldest) and one splash of drops
//   WaterFrameInputs, water_frame  the frame step: bodies, sources, then the update pass
//   WaterUniforms, water_uniforms  the ripple part of a view's uniform block
//
// Every count derived from a float saturates, and a body or source at a non-finite point makes nothing.
#pragma once

#include "zframe/render_types.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace zrender {

struct Ripple {
    float x = 0, y = 0, z = 0;
    float start = 0;
    float strength = 0;
};

struct SprayParticle {
    double start = 0;
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float size = 0;
    uint32_t kind = 0;
    float lifetime = 0;
    float surface = 0;
};

struct SplashDrop {
    double expiry = 0;
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float surface = 0;
    uint8_t palette_index = 0;
};

struct TrackedBody {
    int32_t key = 0;
    double last_ripple = 0; // 0: never
    uint64_t last_seen = 0;
    float x = 0, y = 0, z = 0;
    uint32_t kind = 0; // 0 in no liquid, else 1..3
};

struct WaterDropInstance {
    float x = 0, y = 0, z = 0;
    float alpha = 1.0f;
    uint8_t palette_index = 0;
};

struct WaterState {
    std::vector<SprayParticle> spray;
    std::vector<Ripple> ripples;
    std::vector<SplashDrop> drops;
    std::vector<std::array<float, 3>> landings;
    std::unordered_map<int32_t, TrackedBody> bodies;
    double last_time = 0;
    uint64_t frame_counter = 0;
    uint32_t random = 0;
    std::array<uint32_t, 3> colours{}; // water, lava, slime: four palette indices each, low byte first
};

struct WaterBudgets {
    uint32_t ripples = 8, drops = 512, spray = 128;
};
WaterBudgets water_budgets(bool high_quality);

float water_random(WaterState& s);

// The liquid level under a point; kinds 1 water, 2 lava, 3 slime, plus 4 for a capped surface.
using LiquidLookup = std::function<std::optional<LiquidLevel>(const std::array<float, 3>&)>;

void water_reset(WaterState& s);
void ripple_add(WaterState& s, const std::array<float, 3>& point, double time, float strength,
                uint32_t budget);
void splash_drops_emit(WaterState& s, const std::array<float, 3>& point, uint32_t kind, float strength,
                       double time, uint32_t drop_budget);

struct WaterFrameInputs {
    double time = 0;
    std::span<const zframe::RenderEntity> entities;
    std::function<bool(uint32_t model)> is_mesh; // a model reference naming a mesh model of the table
    zframe::WaterViewState view_state;
    std::array<float, 3> eye{};
    std::span<const zframe::WaterSource> sources;
    bool ripples_on = false, splash_on = false, high_quality = false;
};
std::vector<WaterDropInstance> water_frame(WaterState& s, const LiquidLookup& liquid,
                                           const WaterFrameInputs& in);

// Bytes 448..463 and 512..1151 of a view's uniform block.
struct WaterUniforms {
    std::array<float, 4> water{};
    std::array<std::array<float, 4>, 32> ripples{};
    std::array<std::array<float, 4>, 8> strengths{};
};
WaterUniforms water_uniforms(const WaterState& s, const zframe::RenderSettings& settings);

} // namespace zrender
