// The add-on effect events: what the server's portal gun, railgun, hookshot, cable, boomerang, gel
// sprayer and power washer lines leave for the frame to draw, and the sounds they start.
//
//   AddonSounds, addon_sounds_synth()     the add-on sound players: synthesised variants to the mixer
//   AddonFxState and its records          the tables, each with its bound
//   addon_fx_apply(fx, event, ctx)        one event of the seven kinds
//   cl_effects_reset(fx)                  empties the tables for a new level or a demo seek
//   fx_numbers(text)                      the finite numbers of a line's words
//
// A server or a demo chooses every number in these lines, so each table has a bound: entity numbers
// from 65536 on are ignored, and the blob, drop, stun and jet lists drop their oldest or refuse more.
#pragma once

#include "src/addons/cable.h"

#include "zclient/client_state.h"
#include "zsound/sound.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zorva::program {

enum class AddonSound : uint8_t { portal, rail, hookshot, boomerang, gel, washer, cable };

class AddonSounds {
public:
    virtual ~AddonSounds() = default;
    // Starts variant `variant` of a family's synthesised sound.
    virtual void start(AddonSound family, uint32_t variant, int32_t entity, int32_t channel,
                       const zcore::Vec3& origin, float volume, float attenuation) = 0;
    virtual void stop(int32_t entity, int32_t channel) = 0;
};

// The families' variants made at the mixer's output rate and started through `sound`; a portal variant is
// its kind times two plus its side. Stopping a channel goes to `stop`.
std::unique_ptr<AddonSounds> addon_sounds_synth(zsound::SoundHandle& sound,
                                                std::function<void(int32_t, int32_t)> stop);

inline constexpr std::size_t kPortalRecords = 64, kRailBeams = 32, kWaterJets = 64, kWaterDroplets = 120;
inline constexpr std::size_t kBoomSlots = 256, kGelBlobs = 2048, kGelDrops = 1024, kBoomStuns = 256;
inline constexpr uint64_t kFxEntityLimit = 65536;

struct PortalFxRecord {
    double time = 0;
    zcore::Vec3 a, b;
    uint8_t slot = 0, portal = 0, kind = 0;
    bool spawned = false;
};
struct RailBeam {
    zclient::RailShot shot;
    double time = 0;
    std::array<uint8_t, 3> core{}, outer{};
};
struct HookFxEntry {
    uint8_t state = 0;
    double time = -100;
};
struct BoomFlight {
    bool active = false;
    double time = 0, first_time = 0;
    zcore::Vec3 position, previous;
    double whoosh_time = -100; // the frame's last whoosh of it
};
struct BoomStun {
    uint64_t entity = 0;
    double start = 0, until = 0;
    float value = 0;
};
struct GelBlob {
    uint32_t number = 0;
    zcore::Vec3 position, normal;
    float size = 0;
    uint8_t colour = 0;
};
struct GelDrop {
    double time = 0;
    zcore::Vec3 position, velocity;
    uint8_t colour = 0;
};
struct WaterJet {
    std::array<zcore::Vec3, 8> points{};
    double time = 0;
    uint8_t state = 0, count = 0;
};
struct WaterDroplet {
    double time = 0;
    zcore::Vec3 position, velocity;
};

struct AddonFxState {
    std::array<std::optional<std::pair<uint8_t, double>>, 256> portal_shots{}; // portal, time
    std::vector<PortalFxRecord> portal_fx_records;
    std::vector<RailBeam> rail_beams;
    std::array<double, 256> rail_fire_times = filled(-100.0);
    std::array<uint8_t, 256> rail_hum_flags{};
    std::vector<HookFxEntry> hook_states;
    std::vector<uint8_t> cable_active;
    // The cables' looks: one world rope per owner slot (dropped with its cable), one hand rig per view slot.
    std::vector<addons::CableWorldRope> cable_ropes;
    std::vector<addons::CableViewRig> cable_rigs;
    std::vector<std::vector<std::pair<uint64_t, float>>> boom_marks;
    std::vector<BoomFlight> boom_flights;
    std::vector<BoomStun> boom_stuns;
    std::vector<GelBlob> gel_blobs;
    std::vector<GelDrop> gel_drops;
    std::vector<double> gel_fire_times;
    double gel_last_impact = -100;
    bool gel_changed = false;
    bool gel_coat_drop = false; // the coat made from the last level's hits is to go before the next frame
    std::vector<WaterJet> water_jets;
    std::vector<WaterDroplet> water_droplets;
    double water_last_hit = -100;
    uint32_t water_rng = 0x2545F491;

    static std::array<double, 256> filled(double v) {
        std::array<double, 256> a;
        a.fill(v);
        return a;
    }
};

// What one event needs of the client: its time, its entities, the rail colour setting and the sounds.
struct AddonFxContext {
    double now = 0;
    const zclient::ClientState* client = nullptr;
    float rail_color = 0;
    AddonSounds* sounds = nullptr; // none without a sound system
};

void addon_fx_apply(AddonFxState& fx, const zclient::ClientEvent& event, const AddonFxContext& ctx);
void cl_effects_reset(AddonFxState& fx);
std::vector<float> fx_numbers(std::string_view text, bool boom = false);

} // namespace zorva::program
