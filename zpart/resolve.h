// Effect names to EffectIds, model-bound effects, and the reload of the whole library.
//
//   part_legacy_effect_name(name)            t_rocket -> TR_ROCKET and the other old names
//   part_find_effect(lib, name, files, depth)  redirects, namespaces, explosion clones, on-demand configs
//   part_clone_explosion2(lib, target, source, suffix)   a palette-tinted copy of TE_EXPLOSION2
//   part_model_effects(lib, model, files)    the trail and effect bound to a model
//   part_default_effects(system, lib, files) PE_DEFAULT, PE_SIZE2, PE_SIZE3, PE_DEFAULTTRAIL
//   part_reload_configs(lib, descriptions, map, files)   undefine everything and load the configs again
//   ReloadKey, ReloadInputs, ReloadState, part_reload_step(...)   the host's once-a-frame reload
//   kMaxExplosionClones, kMaxOnDemandConfigs   how far names from outside may grow the library
#pragma once

#include "zpart/file_source.h"
#include "zpart/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zpart {

// Servers name effects freely; each clone is a definition for the life of the program, each on-demand
// name a file lookup and a loaded_configs entry per reload.
inline constexpr uint32_t kMaxExplosionClones = 1024;
inline constexpr uint32_t kMaxOnDemandConfigs = 256;

std::string_view part_legacy_effect_name(std::string_view name);
std::optional<EffectId> part_find_effect(EffectLibrary& library, std::string_view name, FileSource& files,
                                         uint32_t depth = 0);
void part_clone_explosion2(EffectLibrary& library, EffectId target, EffectId source, std::string_view suffix);
ModelEffects part_model_effects(EffectLibrary& library, std::string_view model, FileSource& files);
void part_default_effects(ParticleSystem& system, EffectLibrary& library, FileSource& files);
void part_reload_configs(EffectLibrary& library, std::string_view descriptions,
                         std::optional<std::string_view> map_name, FileSource& files);

// What the host reads from its cvars for the reload: descriptions are `r_particledesc` when
// `r_pxfparticles` is non-zero (else empty); `enhanced` is `r_enhancedfx` and `r_enhancedparticles` both
// non-zero, read at a reload but no part of the key.
struct ReloadInputs {
    std::string descriptions;
    std::string map_name;
    RenderOptions options;
    bool enhanced = false;
    double now = 0;
};

struct ReloadKey {
    std::string descriptions, map_name;
    RenderOptions options;
    bool operator==(const ReloadKey&) const = default;
};

struct ReloadState {
    std::optional<ReloadKey> last; // none until the first reload
    std::optional<std::vector<uint8_t>> palette;
};

// Once a host frame: when the key changed, reloads the library (palette before configs), resets the
// system and looks the default effects up. Answers true after a reload; the caller then empties its own
// trail-handle map and prints `messages` (taken out of the library).
bool part_reload_step(ReloadState& state, EffectLibrary& library, ParticleSystem& system,
                      const ReloadInputs& in, FileSource& files, std::vector<std::string>& messages);

} // namespace zpart
