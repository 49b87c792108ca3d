// Visible weapons: which weapon each player shows on its player model, and the frame's instances for it.
//
//   VwepAxe, VwepShown               the axe marker, and what a slot shows (nothing, the axe, a weapon)
//   VwepState                        remembered and shown weapons per player slot, this frame's switches
//   vwep_weapon_desc_new(stem, offset)   a weapon model of progs/{stem}.mdl at scale 0.75
//   vwep_desc_for_model(path, fs)    a first-person weapon model path to what is shown for it
//   RigFrameGroup, RigMeasure, vwep_rig_from_frames(groups)   the gun's fitted pose in every frame
//   vwep_rig_with_bodies(measure, body, body_gun_removed)      a measured rig with its body models
//   vwep_rig_create(kind, fs, port)  the rig of a player model kind: the classic MDL (0) or its MD5
//                                    replacement (1); no poses when it cannot be rigged
//   vwep_update(state, entity, cl, models, cache, fs, port, instances)   after the body instance of one
//                                    entity: swap its model and append the weapon's instance
//   vwep_remember(state, entity, path)   a remote player heard starting a weapon sound with this first-person
//                                    model (the client event step's call)
//   vwep_state_clear(state)          what a new map starts with
#pragma once

#include "src/view/frame_view.h"
#include "src/view/model_port.h"
#include "src/vwep/vwep_rig.h"

#include "zclient/client_state.h"
#include "zcore/fs.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::vwep {

struct VwepAxe {
    friend bool operator==(const VwepAxe&, const VwepAxe&) = default;
};
using VwepShown = std::variant<std::monostate, VwepAxe, VwepWeaponDesc>;

struct VwepState {
    std::vector<std::optional<std::string>> remembered; // by player slot: last weapon heard from a remote
    std::vector<VwepShown> shown;                       // by player slot
    std::optional<std::vector<std::string>> server_models;
    bool enabled = false;
};

VwepWeaponDesc vwep_weapon_desc_new(std::string_view stem, Vec3f offset);
VwepShown vwep_desc_for_model(std::string_view path, const zcore::SearchPath& fs);

struct RigFrame {
    std::string name;
    std::vector<Vec3f> positions; // the gun's vertices in one fixed order
};
struct RigFrameGroup {
    std::vector<float> intervals;
    std::vector<RigFrame> frames;
};
struct RigMeasure {
    std::vector<RigPoseGroup> groups;
    std::vector<uint8_t> axe_group, death_group;
    Vec3f anchor{};
};
std::optional<RigMeasure> vwep_rig_from_frames(std::span<const RigFrameGroup> groups);
// A measured rig with its two registered body models.
VwepRig vwep_rig_with_bodies(RigMeasure&& measure, zframe::ModelId body, zframe::ModelId body_gun_removed);

VwepRig vwep_rig_create(uint8_t kind, const zcore::SearchPath& fs, view::ModelRenderPort& port);

void vwep_update(VwepState& state, uint64_t entity, const zclient::ClientState& cl,
                 std::span<const view::ModelLoadResult> models, VwepRigCache& cache,
                 const zcore::SearchPath& fs, view::ModelRenderPort& port,
                 std::vector<view::EntityInstance>& instances);

// Player entities only (1 and up); the lists grow to the slot.
void vwep_remember(VwepState& state, uint64_t entity, std::string_view path);
// The first-person weapon model that a weapon sound (its name in lower case) implies, or none.
std::optional<std::string_view> vwep_sound_weapon_model(std::string_view lower_sound);
void vwep_state_clear(VwepState& state);

} // namespace zorva::vwep
