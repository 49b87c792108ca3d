/*
 * Flattens the effect tables into plain lists for drawing; index i of a per-slot list is still
 * slot i of its table, and the result owns its copies.
 */
#include "src/program/addon_frame_inputs.h"

namespace zorva::program {

AddonViewInputs addon_view_inputs(const AddonFxState& fx) {
    AddonViewInputs in;
    in.portal.reserve(fx.portal_shots.size());
    // An empty slot still pushes a default record, so later slots keep their index.
    for (const auto& shot : fx.portal_shots)
        in.portal.push_back(shot ? addons::PortalShotRecord{1, shot->first, shot->second}
                                 : addons::PortalShotRecord{});
    for (const BoomFlight& f : fx.boom_flights) in.boomerang_in_flight.push_back(f.active ? 1 : 0);
    for (const HookFxEntry& h : fx.hook_states) in.hook_times.push_back(h.time);
    in.rail_fire_times.assign(fx.rail_fire_times.begin(), fx.rail_fire_times.end());
    in.gel_shot_times = fx.gel_fire_times;
    // Jet states 1 and 2 both become 1 here; only 0 counts as off.
    for (const WaterJet& j : fx.water_jets)
        in.washer.push_back({static_cast<uint8_t>(j.state != 0 ? 1 : 0), j.time});
    return in;
}

std::vector<addons::GelSplat> gel_splats_of(const AddonFxState& fx) {
    std::vector<addons::GelSplat> out;
    out.reserve(fx.gel_blobs.size());
    for (const GelBlob& b : fx.gel_blobs) out.push_back({b.number, b.position, b.normal, b.size, b.colour});
    return out;
}

} // namespace zorva::program
