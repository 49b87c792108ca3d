// The grenade-arc preview: the predicted flight of what the player is about to throw or fire, a thin
// ribbon along its path and a flat marker where it lands.
//
//   GrenadeArcState                 the two textures, built on first use and kept
//   arc_profile_for_model(learned, model)   the built-in launch profiles of four view models, else the one
//                                   learned on this map; no profile has trace_mode 2
//   arc_fixed_profile(addon, charge) the sticky launcher's (2, its charge in seconds) and gel sprayer's (5)
//   GrenadeArcImpact, grenade_arc_draw(state, path, spreads, impact, eye, dashed, colour, port, lines)
//   arc_marker_pixels()             the marker texture: centre dot, ring and four arms
#pragma once

#include "src/host/arc_learn.h"

#include "zcore/mathlib.h"
#include "zframe/render_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::view {

class FrameRenderPort;

struct GrenadeArcState {
    bool path_built = false, marker_built = false;
    zframe::TextureId path_texture = 0, marker_texture = 0;
};

struct GrenadeArcImpact {
    bool hit = false;
    zcore::Vec3 normal;
};

inline constexpr uint8_t kNoArcProfile = 2;
// A dashed path of a non-finite or huge length must not loop for ever.
inline constexpr std::size_t kArcMaxPieces = 10000;

host::ArcProfile arc_profile_for_model(const std::unordered_map<std::string, host::ArcProfile>& learned,
                                       std::string_view model);
// The profile of an add-on weapon in hand; none for a weapon that throws nothing the assist predicts.
std::optional<host::ArcProfile> arc_fixed_profile(uint8_t addon, std::optional<double> charge_seconds);

std::vector<uint8_t> arc_marker_pixels();

void grenade_arc_draw(GrenadeArcState& state, std::span<const zcore::Vec3> path,
                      std::span<const zcore::Vec3> spreads, const GrenadeArcImpact& impact, zcore::Vec3 eye,
                      bool dashed, uint32_t colour, FrameRenderPort* port, zframe::LineBatch& lines);

} // namespace zorva::view
