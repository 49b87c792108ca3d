// A recording double of the add-on stages' port to the program, and builders of add-on records.
//
//   RecordingAddonPort      records lent as they are set; every sound, stop, wash and coat update recorded,
//                           the add-on in each view's hand answered from `in_hand`, its view models from
//                           `view_models` (each hand asked for recorded), every hum change recorded
//   rail_beam(start, end, time)   a rail beam with its two colours and no surface
//   addon_stages_install(state, renderer)   the add-on stages alone over a fake renderer; their port
//   addon_frame_inputs(cvars, client)       a frame's inputs with a view of that client and no weapon
#pragma once

#include "src/view/frame_addons.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <map>
#include <string>
#include <vector>

namespace zorva::view::testing {

class RecordingAddonPort final : public AddonFramePort {
public:
    AddonRecords& records_begin() override { return *records; }
    uint8_t model_heat_class(std::string_view name) override;
    void portal_sound_play(uint8_t kind, uint8_t portal, Vec3 at) override {
        portal_sounds.push_back({kind, portal, at});
    }
    void blood_marks_wash(Vec3 point, float radius) override { washes.push_back({point, radius}); }
    std::optional<std::vector<uint8_t>> stroke_texture_pixels() override;
    void sound_stop(int32_t entity, int32_t channel) override { stops.emplace_back(entity, channel); }
    void gel_coat_update(GelCoat& coat, const AddonRecords&, zpart::FxWorld*) override {
        coat_updates.push_back(coat.resolution);
    }
    void texture_size_set(zframe::TextureId texture, uint32_t size) override {
        sizes.emplace_back(texture, size);
    }
    uint8_t addon_in_hand(std::size_t view) override { return view < in_hand.size() ? in_hand[view] : 255; }
    std::vector<EntityInstance> addon_view_models(const AddonHand& hand) override {
        hands.push_back(hand);
        return view_models;
    }
    bool rail_hum_set(uint32_t player, bool on) override {
        if (!sound) return false;
        hums.emplace_back(player, on);
        return true;
    }
    std::vector<BoomerangFlight>& boomerangs_begin() override { return boomerangs; }
    void boomerang_whoosh(Vec3 at) override { whooshes.push_back(at); }

    AddonRecords own;
    AddonRecords* records = &own;
    std::map<std::string, uint8_t> heat; // by model name; others 0
    std::vector<std::string> heat_asked;
    struct PortalSound {
        uint8_t kind = 0, portal = 0;
        Vec3 at;
    };
    std::vector<PortalSound> portal_sounds;
    struct Wash {
        Vec3 point;
        float radius = 0;
    };
    std::vector<Wash> washes;
    bool stroke_fails = false;
    std::vector<std::pair<int32_t, int32_t>> stops;
    std::vector<uint32_t> coat_updates; // the coat's resolution at each
    std::vector<std::pair<zframe::TextureId, uint32_t>> sizes;
    std::vector<uint8_t> in_hand; // by view
    std::vector<EntityInstance> view_models;
    std::vector<AddonHand> hands;
    bool sound = true;
    std::vector<std::pair<uint32_t, bool>> hums;
    std::vector<BoomerangFlight> boomerangs;
    std::vector<Vec3> whooshes;
};

RailBeam rail_beam(Vec3 start, Vec3 end, double time);
RecordingAddonPort* addon_stages_install(FrameAssemblyState& state, FakeRenderer*& renderer);
FrameInputs addon_frame_inputs(const zcore::CvarRegistry& cvars, zclient::ClientState& client);

} // namespace zorva::view::testing
