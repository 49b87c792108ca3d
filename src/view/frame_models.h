// Model lookups by name, the brush-model instances of a frame, and the local sounds of `play` and
// `playvol`.
//
//   ModelLoader             loads a model by name for the cache (the host's is map_load.h's MapModelLoader)
//   ModelCache, model_for_name(cache, loader, name)
//   BrushInstance, frame_brush_instances(submodels, cl)
//   inline_model_number(name)   N of "*N" (a leading '+' allowed, no '-', no overflow)
//   SoundPort                    the sound system as the local sounds need it
//   play_local_sound(state, sound, name, volume)
#pragma once

#include "src/view/frame_view.h"

#include "zclient/client_state.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::view {

class ModelLoader {
public:
    virtual ~ModelLoader() = default;
    virtual ModelLoadResult load(std::string_view name) = 0;
};

struct ModelCache {
    std::unordered_map<std::string, ModelLoadResult> entries;
};

ModelLoadResult model_for_name(ModelCache& cache, ModelLoader& loader, std::string_view name);

struct BrushInstance {
    uint64_t submodel = 0;
    Vec3 forward, right, up;
    Vec3 origin;
};

std::optional<uint64_t> inline_model_number(std::string_view name);
std::vector<BrushInstance> frame_brush_instances(const std::set<uint64_t>& loaded_submodels,
                                                 const zclient::ClientState& cl);

// The sound system's two calls the local sounds need. `precache` answers whether the named sound
// ("sound/" is added by the sound cache) is known.
class SoundPort {
public:
    virtual ~SoundPort() = default;
    virtual bool precache(std::string_view name) = 0;
    virtual void start(std::string_view name, uint32_t entity, uint32_t channel, Vec3 origin, float volume,
                       float attenuation) = 0;
};

struct LocalSoundState {
    uint64_t counter = 0;
};

// Returns false when the name was refused (it could leave the sound folder), which the caller reports.
bool play_local_sound(LocalSoundState& state, SoundPort* sound, std::string_view name, float volume);

} // namespace zorva::view
