// The particle stages of the frame: the host's queue of particle requests, the trails and emitters of
// the entities and of the map's surfaces, and the particle system's output turned into the frame's
// line batch, lights and sounds.
//
//   ParticleRequest (preq::*)              one queued request: an effect, a trail, a burst or weather
//   particle_requests_take(client, queue)  the client's effect requests moved into the host's queue
//   texpart_bindings(entities, names)      the world entity's "texpart_" keys: texture name to effect
//   SurfaceEmitterFaces, surface_emitters_build(...)   the map's faces cut into emission triangles
//   ParticleFrameState                     what the two stages keep in the host between frames
//   ParticleFrameIo                        what they borrow for one frame
//   particle_requests_frame(state, io)     requests, handles, surface emitters, entity trails and emitters
//   particle_frame_output(state, io, ...)  textures, the particle system's frame, lights, sounds, ranges
//   particle_sort_key(blend)               0 for blends 4-6, 1 for 0-1, 2 for the rest
#pragma once

#include "src/view/frame_models.h"
#include "src/view/frame_view.h"

#include "zclient/client_state.h"
#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zpart/file_source.h"
#include "zpart/records.h"
#include "zpart/runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zorva::view {

class FrameRenderPort;

namespace preq {
struct Effect {
    std::string name;
    bool has_direction = false;
    zpart::Vec3 direction{}, origin{};
    float count = 1;
};
struct Trail {
    std::string name;
    bool has_step = false; // false: the frame time is the step
    float step = 0;
    zpart::Vec3 start{}, end{};
    int32_t key = 0;
};
struct Burst {
    zpart::Vec3 origin{}, direction{};
    int32_t colour = 0, count = 0;
};
struct Weather {
    zpart::Vec3 mins{}, maxs{}, velocity{};
    int32_t count = 0, colour = 0;
    bool snow = false;
};
} // namespace preq

using ParticleRequest = std::variant<preq::Effect, preq::Trail, preq::Burst, preq::Weather>;

// Moves the client's effect requests (trails, named effects, colour bursts, the server's rain and snow)
// into `queue`, in order, and empties the client's list. Other beam requests have no particle form and
// are dropped.
void particle_requests_take(zclient::ClientState& client, std::vector<ParticleRequest>& queue);

// Texture name (lower case) to effect name, from the first entity of the entity text; later keys for the
// same texture win.
std::map<std::string, std::string> texpart_bindings(std::string_view entities);

// The emission triangles of every submodel whose faces carry an effect: a "texpart_" binding, else an
// effect named "tex_" and the texture's name. `find` answers an effect by name.
using EffectFinder = std::function<std::optional<zpart::EffectId>(std::string_view)>;
std::map<uint64_t, std::vector<zpart::SurfaceTriangle>> surface_emitters_build(const zformats::BspFile& map,
                                                                               const EffectFinder& find);

struct ParticleTexture {
    bool loaded = false;
    zframe::TextureId texture = 0;
};

struct KeyedEmitter {
    zpart::Vec3 origin{};
    zpart::TrailHandle trail;
};

struct ParticleFrameState {
    std::string map_name;
    bool map_changed = false;
    std::unordered_map<int32_t, zpart::TrailHandle> trails;
    std::unordered_map<int32_t, zpart::Vec3> last_origins;
    std::set<uint64_t> emitter_submodels;
    uint64_t requests_drained = 0;
    std::unordered_map<int32_t, KeyedEmitter> keyed;
    std::unordered_map<std::string, zpart::ModelEffects> model_effects;
    std::vector<ParticleTexture> textures;  // one per texture slot of the library, in slot order
    std::vector<zpart::ParticleDraw> draws; // recycled each frame
    double previous_time = 0;
};

// Borrowed for one frame. `map` is the client's map (none before a level loads).
struct ParticleFrameIo {
    zpart::EffectLibrary& library;
    zpart::ParticleSystem& system;
    bool& scripts_reloaded;
    zpart::FileSource& files;
    zpart::FxWorld& world;
    zclient::ClientState& client;
    std::vector<ParticleRequest>& requests;
    const zformats::BspFile* map = nullptr;
    std::string_view map_name;
    // Rebuilds the client's set of defined effect names after a reload.
    std::function<void()> names_refresh;
};

// What the output stage needs of the frame beyond the particle system.
struct ParticleOutputIo {
    FrameRenderPort* port = nullptr;
    SoundPort* sound = nullptr;
    ViewBlock view;
    uint32_t width = 0, height = 0;
    bool tangents_valid = true; // false with split screen, portals, teleporter windows or culling off
    bool classic_particles = true;
    std::vector<BrushInstance> brushes;
};

// False when the system had nothing to do (no effects, no requests, no live particles): the queue was
// dropped and the output stage must be skipped.
bool particle_requests_frame(ParticleFrameState& state, ParticleFrameIo& io);
void particle_frame_output(ParticleFrameState& state, ParticleFrameIo& io, const ParticleOutputIo& out,
                           zframe::LineBatch& lines);

uint8_t particle_sort_key(uint8_t blend);

} // namespace zorva::view
