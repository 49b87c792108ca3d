/*
 * Looks models up by name through a cache, turns the client's current entities into placed
 * brush-model instances, and starts locally played sounds. The functions are independent, except
 * that the instance list uses the name parser to tell which entities show an inline submodel. The
 * cache and the sound counter belong to the caller and persist between calls.
 */
#include "src/view/frame_models.h"

#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

ModelLoadResult model_for_name(ModelCache& cache, ModelLoader& loader, std::string_view name) {
    std::string key(name);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    ModelLoadResult r = loader.load(name);
    // Whatever the loader returned is stored, so a name is not loaded again while its entry stays.
    cache.entries.emplace(std::move(key), r);
    return r;
}

std::optional<uint64_t> inline_model_number(std::string_view name) {
    if (name.size() < 2 || name[0] != '*') return std::nullopt;
    std::size_t i = 1;
    if (name[i] == '+') ++i;
    if (i >= name.size()) return std::nullopt;
    uint64_t n = 0;
    for (; i < name.size(); ++i) {
        char c = name[i];
        if (c < '0' || c > '9') return std::nullopt;
        auto d = static_cast<uint64_t>(c - '0');
        // Tested before the multiply so n cannot wrap: *18446744073709551615 passes, and a last
        // digit of 6 is refused.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::vector<BrushInstance> frame_brush_instances(const std::set<uint64_t>& loaded,
                                                 const zclient::ClientState& cl) {
    std::vector<BrushInstance> out;
    if (loaded.contains(0)) out.push_back(BrushInstance{0, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}});
    if (loaded.empty() || (loaded.size() == 1 && loaded.contains(0))) return out;
    const double latest = cl.mtime[0];
    for (const auto& e : cl.entities) {
        // Only entities updated by the latest server message are placed; model 0 means no model.
        if (e.model == 0 || e.model >= cl.model_precache.size() || e.msg_time != latest) continue;
        auto n = inline_model_number(cl.model_precache[e.model]);
        if (!n || *n == 0 || !loaded.contains(*n)) continue;
        auto av = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
        out.push_back(BrushInstance{*n, av.forward, av.right, av.up, e.origin});
    }
    return out;
}

bool play_local_sound(LocalSoundState& state, SoundPort* sound, std::string_view name, float volume) {
    std::string full(name);
    std::size_t slash = full.rfind('/');
    std::string_view last =
        slash == std::string::npos ? std::string_view(full) : std::string_view(full).substr(slash + 1);
    if (last.find('.') == std::string_view::npos) full += ".wav";
    // The counter advances even when the name is then refused.
    const uint64_t n = state.counter++;
    // The name becomes a path under sound/ and may come from a server's stufftext.
    auto checked = zcore::game_path_check(full);
    if (!checked) return false;
    if (!sound || !sound->precache(*checked)) return true;
    // std::clamp would let a NaN through, so it becomes silence first.
    float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    sound->start(*checked, static_cast<uint32_t>(346 + n), 0, Vec3{}, v, 0);
    return true;
}

} // namespace zorva::view
