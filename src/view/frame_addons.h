// The add-on weapons in the frame: the goggles' heat classes, and the portal-gun shots, rail beams,
// hookshot chains, boomerang marks, stun stars, gel blobs and coat, and power-washer jets drawn into the
// frame's line batch.
// `FrameAddons` wraps the program's other stages and runs its own after theirs.
//
//   AddonRecords      the host's add-on effect records in the frame's read form (frame_addons_records.h)
//   AddonHand         the add-on weapon in one player's hand, as its view-model builder reads it
//   AddonFramePort    what the stages ask of the program: the records, lent for one frame, the model
//                     heat classes, the add-on sounds and the blood marks the water washes away, each
//                     player's add-on weapon in hand and its view models, the railgun's hum and its
//                     record
//   AddonFrameState   what the stages keep between frames: textures, the heat-class map, the gel coat,
//                     the gel and washer clocks
//   FrameAddons       the stages: the add-on view and world models, goggles, effects, and the extra
//                     players' views finished (each one's add-on and view weapon, the contents at its eye,
//                     its blend)
#pragma once

#include "src/view/frame_addons_beams.h"
#include "src/view/frame_addons_gel.h"
#include "src/view/frame_addons_goggles.h"
#include "src/view/frame_addons_marks.h"
#include "src/view/frame_addons_records.h"
#include "src/view/frame_addons_washer.h"
#include "src/view/frame_addons_world.h"
#include "src/view/frame_assembly.h"

#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <array>
#include <memory>
#include <vector>

namespace zorva::view {

struct AddonHand {
    uint8_t addon = 255; // 0 portal gun .. 7 cable; 255 none
    uint32_t player = 0; // the player's slot: its view entity - 1
    double time = 0;     // the player's client time
    Vec3 origin, angles; // its view
};

class AddonFramePort {
public:
    virtual ~AddonFramePort() = default;
    // The host's records for this frame's effects; `records_end` hands the survivors back.
    virtual AddonRecords& records_begin() = 0;
    virtual void records_end(AddonRecords&) {}
    // The heat class of a model name (0 none, 1, 2, 3 hot).
    virtual uint8_t model_heat_class(std::string_view name) = 0;
    // A portal shot's arrival: sound kind 1 (opening) or 2 (spark burst), the portal of the pair.
    virtual void portal_sound_play(uint8_t kind, uint8_t portal, Vec3 at) = 0;
    // The blood marks within `radius` of a point that the water washes away.
    virtual void blood_marks_wash(Vec3 point, float radius) = 0;
    // The add-on's 256 x 256 stroke texture's pixels; none when they cannot be made.
    virtual std::optional<std::vector<uint8_t>> stroke_texture_pixels() = 0;
    // Stops what an entity's channel plays.
    virtual void sound_stop(int32_t entity, int32_t channel) = 0;
    // The gel coat made again from the hit records; and its texture's logical size after a quality change.
    // `world` is the frame's effect world the coat lies on (none: no polygons).
    virtual void gel_coat_update(GelCoat& coat, const AddonRecords& records, zpart::FxWorld* world) = 0;
    virtual void texture_size_set(zframe::TextureId texture, uint32_t size) = 0;
    // The client's map and its hulls, which the blobs fly through; none before a level loads.
    virtual const zformats::BspFile* map() { return nullptr; }
    virtual std::shared_ptr<const zworld::HullModel> hulls() { return nullptr; }
    // The add-on weapon in the hand of view `view`'s player (0 player 1, then the extra players), 255 none.
    virtual uint8_t addon_in_hand(std::size_t) { return 255; }
    // The held add-on's view-model instances, as its builder placed them; none when nothing is drawn.
    virtual std::vector<EntityInstance> addon_view_models(const AddonHand&) { return {}; }
    // Starts or stops a player's railgun hum; false when there is no sound system and nothing changed.
    virtual bool rail_hum_set(uint32_t, bool) { return false; }
    // Whether each player slot's railgun hum plays (slots past 255 share 255's). The program's record is
    // the host's, cleared with the level's effects; a port without one keeps its own.
    virtual std::array<uint8_t, 256>& rail_hum_flags() { return rail_hum_; }
    // The boomerangs by owner slot, lent for one frame; `boomerangs_end` takes back their whoosh times.
    virtual std::vector<BoomerangFlight>& boomerangs_begin() = 0;
    virtual void boomerangs_end(const std::vector<BoomerangFlight>&) {}
    // A flying boomerang's whoosh at a point.
    virtual void boomerang_whoosh(Vec3) {}
    // The deployed cables in the world: plugs, arcs and the ropes' steps (`held`: player 1 holds the cable,
    // alive and out of the intermission); then, in the effects, the ropes and the plug highlight drawn.
    virtual void cable_world_models(bool /*held*/, std::vector<EntityInstance>&) {}
    virtual void cable_effects(bool /*held*/, const ViewBlock&, zframe::LineBatch&) {}

private:
    std::array<uint8_t, 256> rail_hum_{};
};

struct AddonFrameState {
    GogglesClassMap goggles;
    BeamTextures beams;
    GlyphAtlas glyphs;
    GelState gel;
    WasherState washer;
};

class FrameAddons final : public FrameStages {
public:
    FrameAddons(std::unique_ptr<FrameStages> inner, std::unique_ptr<AddonFramePort> port)
        : inner_(std::move(inner)), port_(std::move(port)) {}
    void run(Stage stage, FrameContext& ctx) override;
    AddonFrameState& state() { return state_; }
    FrameStages* inner() { return inner_.get(); }

private:
    void hand_models(FrameContext& ctx, const zclient::ClientState& cl, std::size_t view,
                     const ViewBlock& camera, uint8_t mask, int32_t placement);
    void world_models(FrameContext& ctx);
    void goggles(FrameContext& ctx);
    void beams(FrameContext& ctx);
    void effects(FrameContext& ctx);
    void extra_view_completion(FrameContext& ctx);
    std::unique_ptr<FrameStages> inner_;
    std::unique_ptr<AddonFramePort> port_;
    AddonFrameState state_;
    bool cable_in_hand_ = false; // this frame's, from player 1's view models
    // The records the beams took this frame, until the other effects hand them back.
    AddonRecords* records_ = nullptr;
};

} // namespace zorva::view
