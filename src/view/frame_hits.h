// Hit sparks and the hit effects that spawn them: every bullet, pellet or nail that strikes something
// leaves a small burst of streaks, chips, dust and flashes that move, bounce, age and draw here.
//
//   Spark, SparkKind                     one particle of the hit sparks
//   HitSettings, hit_settings_read(cvars)   level 0..4, intensity and the spark cap
//   sparks_update(sparks, world, dt, g)  motion, bounces, ageing; the stuck and the dead
//   sparks_cap(sparks, cap)              the newest `cap` sparks stay
//   spark_atlas_pixels()                 the 96 x 32 atlas of three frames (glow, soft square, blob)
//   sparks_draw(...)                     the three passes into the line batch
//   HitEffectsState, hit_effects_frame(...)   the whole stage: the client's hits, then the sparks
#pragma once

#include "src/view/effect_world_standins.h"
#include "src/view/frame_assembly.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zpart/runtime.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorva::view {

enum SparkKind : uint8_t { kSparkStreak = 0, kSparkFlash = 1, kSparkDust = 2, kSparkChip = 3 };

struct Spark {
    zcore::Vec3 position, velocity;
    float age = 0, life = 0, size = 0, growth = 0, extent = 0, alpha_factor = 1, gravity = 0, drag = 0,
          spin = 0, rotation = 0;
    std::array<uint8_t, 3> colour{};
    uint8_t bounces = 0, kind = 0, stuck = 0;
};

struct HitSettings {
    uint8_t level = 0;
    float intensity = 1;
    std::size_t cap = 1024;
};

HitSettings hit_settings_read(const zcore::CvarRegistry& cvars);

void sparks_update(std::vector<Spark>& sparks, zpart::FxWorld& world, float dt, float gravity);
void sparks_cap(std::vector<Spark>& sparks, std::size_t cap);
std::vector<uint8_t> spark_atlas_pixels();
void sparks_draw(const std::vector<Spark>& sparks, const ViewBlock& view, zframe::TextureId atlas,
                 zframe::LineBatch& lines);

struct HitEffectsState {
    std::vector<Spark> sparks;
    double last_time = 0;
    bool atlas_built = false;
    zframe::TextureId atlas = 0;
};

// The emitter every recipe hands to the spark emitters.
struct HitEmitter {
    zcore::Vec3 origin, normal, direction;
    float count_scale = 1, size_scale = 1;
};

void hit_effects_frame(HitEffectsState& state, zclient::ClientState& client, zpart::FxWorld& world,
                       const HitSettings& settings, float gravity, const ViewBlock& view,
                       FrameRenderPort* port, zframe::LineBatch& lines, StandInNotes& notes);

} // namespace zorva::view
