/*
 * Connects the frame's add-on stages to the host by lending them the client's add-on effect
 * records, sounds, models and textures. A frame's records travel in a round trip: records_begin
 * copies them out of addon_fx, the frame changes or drops entries, and records_end puts the
 * survivors back; the boomerang pair does the same on a smaller scale. The cable methods build a
 * fresh scene from the client state on each call and share the ropes and rigs kept in addon_fx.
 * Textures, the coat's atlas and the sound caches are made on first need and stay with the port
 * object.
 */
#include "src/program/frame_addons_port.h"

#include "src/program/client_step.h"
#include "src/program/host.h"
#include "src/program/render_port.h"
#include "src/view/frame_addons.h"

#include "src/addons/cable.h"
#include "src/addons/effect_state.h"
#include "src/addons/gel_coat.h"
#include "src/addons/plug_highlight.h"
#include "src/addons/sound_variants.h"
#include "src/addons/view_models.h"
#include "src/addons/zrender_port.h"
#include "src/blood/blood.h"
#include "src/blood/gore_class.h"
#include "src/program/addon_frame_inputs.h"

#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>

namespace zorva::program {

namespace {

// Holds the host by reference and is itself owned by that host's frame stages, so the Host must
// stay at its address for as long as the stages exist.
class HostAddonFramePort final : public view::AddonFramePort {
public:
    explicit HostAddonFramePort(Host& host) : host_(host) {}

    // Refills one reused set of records. Portal events, rail beams and stuns carry their index in
    // the host's list as `source`, which records_end uses to find the originals. Between the two
    // calls those host lists must not be reordered or shortened.
    view::AddonRecords& records_begin() override {
        const AddonFxState& fx = host_.addon_fx;
        view::AddonRecords& r = records_;
        r.portal_events.clear();
        for (std::size_t i = 0; i < fx.portal_fx_records.size(); ++i) {
            const PortalFxRecord& p = fx.portal_fx_records[i];
            r.portal_events.push_back(
                {p.time, p.a, p.b, p.slot, p.portal, p.kind, p.spawned, static_cast<uint32_t>(i)});
        }
        r.rail_beams.clear();
        for (std::size_t i = 0; i < fx.rail_beams.size(); ++i) {
            const RailBeam& b = fx.rail_beams[i];
            r.rail_beams.push_back({b.shot.points, b.shot.first, b.shot.second, b.shot.third, b.time, b.core,
                                    b.outer, static_cast<uint32_t>(i)});
        }
        r.mark_lists.resize(fx.boom_marks.size());
        for (std::size_t i = 0; i < fx.boom_marks.size(); ++i) {
            // resize keeps the inner lists of the last frame, so each one has to be emptied before
            // it is filled.
            r.mark_lists[i].clear();
            for (const auto& [entity, height] : fx.boom_marks[i]) r.mark_lists[i].push_back({entity, height});
        }
        r.stuns.clear();
        for (std::size_t i = 0; i < fx.boom_stuns.size(); ++i) {
            const BoomStun& s = fx.boom_stuns[i];
            r.stuns.push_back({s.entity, s.start, s.until, s.value, static_cast<uint32_t>(i)});
        }
        r.washer_streams.clear();
        // Jets carry no source index; records_end matches them by position, so the frame has to
        // keep their order.
        for (const WaterJet& j : fx.water_jets)
            r.washer_streams.push_back({j.points, j.time, j.state, j.count});
        r.droplets.clear();
        for (const WaterDroplet& d : fx.water_droplets)
            r.droplets.push_back({d.time, d.position, d.velocity});
        // The flying gel and the spray clocks go to the frame as they are; `records_end` takes back what the
        // frame moved and which sprays it ended.
        r.gel_blobs.clear();
        for (const GelDrop& d : fx.gel_drops)
            r.gel_blobs.push_back({d.time, d.position, d.velocity, d.colour});
        r.spray_times = fx.gel_fire_times;
        // The host's gel_blobs is a different list from the record's: the record's gel_blobs are
        // filled from gel_drops above, while the host's own blobs pass only this flag that some
        // are waiting.
        r.gel_hits_pending = !fx.gel_blobs.empty();
        r.gel_hits_changed = fx.gel_changed;
        r.gel_coat_reset = fx.gel_coat_drop;
        // The coat's atlas lays out the old level's surfaces: made again with the first new splat.
        if (fx.gel_coat_drop) coat_map_.reset();
        return r;
    }

    // The survivors go back in their order, with what the frame wrote into them.
    void records_end(view::AddonRecords& r) override {
        AddonFxState& fx = host_.addon_fx;
        // Builds the new list from the surviving sources. If three events went out and the frame
        // dropped the middle one, sources 0 and 2 remain and the new list holds those two
        // originals in that order. Of the frame's changes to an event, only the sound flag is
        // taken over.
        std::vector<PortalFxRecord> portals;
        for (const view::PortalEvent& e : r.portal_events) {
            portals.push_back(fx.portal_fx_records[e.source]);
            portals.back().spawned = e.sound_played;
        }
        fx.portal_fx_records = std::move(portals);
        std::vector<RailBeam> beams;
        // The beam is moved out of the old list, so a source index may appear only once among the
        // survivors; a second use would find an emptied beam.
        for (const view::RailBeam& b : r.rail_beams) beams.push_back(std::move(fx.rail_beams[b.source]));
        fx.rail_beams = std::move(beams);
        std::vector<BoomStun> stuns;
        for (const view::StunRecord& s : r.stuns) stuns.push_back(fx.boom_stuns[s.source]);
        fx.boom_stuns = std::move(stuns);
        // Only the state returns, and the shorter list sets the limit: with three jets and two
        // records, the third jet keeps its state.
        for (std::size_t i = 0; i < fx.water_jets.size() && i < r.washer_streams.size(); ++i)
            fx.water_jets[i].state = r.washer_streams[i].mode;
        // Drops and droplets have no source index and are rebuilt whole from the frame's copies,
        // so a field added to the host's record must also be carried through the frame's record or
        // it is lost here.
        fx.gel_drops.clear();
        for (const view::GelBlob& b : r.gel_blobs)
            fx.gel_drops.push_back({b.spawn, b.position, b.velocity, b.kind});
        fx.gel_fire_times = r.spray_times;
        // records_begin has already lent both flags to this frame; lowering them here keeps the
        // next frame from treating the same change as new.
        fx.gel_changed = false;
        fx.gel_coat_drop = false;
        fx.water_droplets.clear();
        for (const view::WaterDroplet& d : r.droplets)
            fx.water_droplets.push_back({d.spawn, d.position, d.velocity});
    }

    uint8_t model_heat_class(std::string_view name) override { return blood::gib_model_class(name); }
    void portal_sound_play(uint8_t kind, uint8_t portal, view::Vec3 at) override {
        addons::portal_sound_play(sounds_.portal, kind, portal, {at.x, at.y, at.z}, host_.sound.get());
    }
    void blood_marks_wash(view::Vec3 point, float radius) override {
        // The washing call takes a span of points, so the single point is passed as a span of one
        // over this local.
        const zcore::Vec3 p{point.x, point.y, point.z};
        blood::blood_marks_remove_near(host_.blood, std::span(&p, 1), radius);
    }
    std::optional<std::vector<uint8_t>> stroke_texture_pixels() override {
        return addons::stroke_texture_build();
    }
    void sound_stop(int32_t entity, int32_t channel) override {
        if (host_.sound) zsound::mixer_send(*host_.sound, zsound::ChannelOp{zsound::Stop{entity, channel}});
    }
    // The add-on library makes the coat from the client's splats into the frame's coat record: its atlas is
    // the coat's texture, its polygons the coat's fans. A failed upload is tried again at the next interval.
    void gel_coat_update(view::GelCoat& coat, const view::AddonRecords&, zpart::FxWorld* world) override {
        // Without a render port the coat is left untouched.
        view::FrameRenderPort* port = frame_render_port(host_);
        if (!port) return;
        if (!coat_map_) coat_map_ = std::make_unique<addons::GelCoatMap>();
        addons::GelCoatMap& map = *coat_map_;
        // An unset quality counts as on.
        const uint32_t quality = coat.quality.value_or(true) ? 1 : 0;
        // Placements and cached entries belong to one quality and one atlas width, so a change of
        // either discards them along with the pixels. The atlas holds four bytes a texel: a width
        // of 2048 takes 16,777,216 bytes.
        if (map.quality != quality || map.width != coat.resolution) {
            map.quality = quality;
            map.width = coat.resolution;
            map.placed.clear();
            map.cache.clear();
            map.pixels.assign(map.width * map.width * 4, 0);
        }
        const zclient::ClientState& cl = host_.client.state;
        std::vector<addons::GelCoatPolygon> polygons;
        // Starts from the coat's present texture and is stored back on success and failure alike,
        // so the coat keeps whatever handle the update leaves.
        std::optional<zframe::TextureId> atlas = coat.texture;
        const bool made =
            addons::gel_coat_update(gel_splats_of(host_.addon_fx), polygons, map, atlas,
                                    addons::gel_light_styles(cl.light_styles, cl.time), world, *port);
        coat.texture = atlas;
        // On failure the dirty mark asks for another try, and the coat keeps its previous polygons
        // because they are cleared only after this test.
        if (!made) {
            coat.dirty = true;
            return;
        }
        coat.polygons.clear();
        for (const addons::GelCoatPolygon& poly : polygons) {
            std::vector<zframe::LineVertex>& fan = coat.polygons.emplace_back();
            // The colour is packed with its first byte lowest: {255, 128, 0, 255} becomes
            // 0xFF0080FF. Each byte is widened to 32 bits before the shift, so the top one cannot
            // overflow a signed int.
            for (const addons::GelCoatVertex& v : poly)
                fan.push_back({{v.position.x, v.position.y, v.position.z},
                               v.texcoord,
                               uint32_t{v.colour[0]} | uint32_t{v.colour[1]} << 8 |
                                   uint32_t{v.colour[2]} << 16 | uint32_t{v.colour[3]} << 24});
        }
    }
    void texture_size_set(zframe::TextureId texture, uint32_t size) override {
        view::FrameRenderPort* port = frame_render_port(host_);
        if (!port) return;
        if (auto r = port->set_texture_size(texture, size, size); !r)
            zui::console_print(host_.console, fmt::format("gel coat: {}\n", r.error()));
    }
    const zformats::BspFile* map() override { return host_.client_world.map.get(); }
    std::shared_ptr<const zworld::HullModel> hulls() override {
        // Must run before the field is read, since it is the step that brings the client world's
        // hulls up to date.
        client_world_hulls(host_.client_world);
        return host_.client_world.hulls;
    }

    uint8_t addon_in_hand(std::size_t view) override {
        // View 0 is the host's own weapon selection and view n is split player n - 1. With one
        // split player, view 1 reads entry 0 and view 2 gives 255, the answer for no such player.
        if (view == 0) return host_.weapon_slots.selected_addon;
        return view - 1 < host_.split_players.size() ? host_.split_players[view - 1].toy : 255;
    }
    std::vector<view::EntityInstance> addon_view_models(const view::AddonHand& hand) override {
        // The services are built on this local port, so it has to stay in scope until the model
        // call has returned.
        addons::ZrenderAddonPort port(host_.renderer);
        addons::AddonModelServices services = model_services(port);
        // Add-on 7 is the cable, which takes its own path because it works on the player's rig and
        // can give several instances. Other add-ons give exactly one.
        if (hand.addon == 7)
            return addons::cable_fx_update(host_.addon_fx.cable_rigs, hand.player, cables(), hand.time,
                                           {hand.origin, hand.angles}, services);
        const AddonViewInputs in = addon_view_inputs(host_.addon_fx);
        return {addons::addon_view_model_get(hand.addon, {hand.origin, hand.angles}, hand.time, hand.player,
                                             in.states(), services)};
    }
    std::vector<view::BoomerangFlight>& boomerangs_begin() override {
        boomerangs_.clear();
        for (const BoomFlight& f : host_.addon_fx.boom_flights)
            boomerangs_.push_back({f.active, f.time, f.whoosh_time, f.previous, f.position});
        return boomerangs_;
    }
    // Only the whoosh time is taken back, matched by position; the flights themselves stay the
    // host's. The double bound covers a list that changed length since boomerangs_begin.
    void boomerangs_end(const std::vector<view::BoomerangFlight>& flights) override {
        std::vector<BoomFlight>& mine = host_.addon_fx.boom_flights;
        for (std::size_t i = 0; i < mine.size() && i < flights.size(); ++i)
            mine[i].whoosh_time = flights[i].whoosh_time;
    }
    void boomerang_whoosh(view::Vec3 at) override {
        addons::boomerang_sound_play(sounds_.boomerang, 3, {at.x, at.y, at.z}, host_.sound.get());
    }
    void cable_world_models(bool held, std::vector<view::EntityInstance>& instances) override {
        const std::vector<addons::CableEffect> all = cables();
        if (all.empty() && !held) return;
        addons::ZrenderAddonPort port(host_.renderer);
        addons::AddonModelServices services = model_services(port);
        const CableScene scene = cable_scene(held);
        addons::cable_world_step(host_.addon_fx.cable_ropes, host_.addon_fx.cable_rigs, all, scene.frame,
                                 services, instances);
    }
    // Draws the ropes that cable_world_models passes through cable_world_step, then, for a held
    // cable, the plug glow. The rope texture is made on the first draw and kept.
    void cable_effects(bool held, const view::ViewBlock& view, zframe::LineBatch& lines) override {
        if (host_.addon_fx.cable_ropes.empty() && !held) return;
        view::FrameRenderPort* render = frame_render_port(host_);
        if (!render) return;
        if (!rope_texture_) {
            auto made = render->create_texture(addons::kCableTextureSide, addons::kCableTextureSide,
                                               addons::cable_texture_build(), 3);
            if (!made) return; // tried again next frame
            rope_texture_ = *made;
        }
        const CableScene scene = cable_scene(held);
        addons::cable_ropes_draw(host_.addon_fx.cable_ropes, host_.addon_fx.cable_rigs, scene.frame,
                                 view.origin, *rope_texture_, lines);
        // The faces that take the plug glow while the cable is held and not yet deployed.
        const zclient::ClientState& cl = host_.client.state;
        // A cable record's key is its owner's slot, so a record with the local slot means this
        // player's cable is already out and the glow is left off.
        const uint32_t slot = scene.frame.local_slot;
        const bool deployed = std::any_of(cl.cables.begin(), cl.cables.end(),
                                          [&](const zclient::CableRecord& c) { return c.key == slot; });
        // The slot must also have a rig, and the highlight needs the map for its faces.
        if (!held || deployed || slot >= host_.addon_fx.cable_rigs.size() || !host_.client_world.map) return;
        std::vector<addons::PlugEntity> entities;
        entities.reserve(cl.entities.size());
        for (const zclient::ClientEntity& e : cl.entities) {
            // An entity whose model index lies outside the precache list stays in the list with an
            // empty name, so positions still match the client's entity numbers. The names are
            // views into the precache list and must not be kept past this call.
            const bool named = e.model < cl.model_precache.size();
            // The first field tells whether the entity was in the latest server message; older
            // ones are passed along marked false.
            entities.push_back({e.msg_time == cl.mtime[0],
                                named ? std::string_view(cl.model_precache[e.model]) : std::string_view(),
                                e.origin, e.angles});
        }
        addons::PlugHighlightFrame frame;
        frame.view_origin = view.origin;
        frame.view_angles = view.angles;
        frame.time = cl.time;
        frame.metal = zcore::cvar_value(host_.cvars, "addon_cable_metal").value_or(0) != 0;
        frame.map = host_.client_world.map;
        frame.hull = scene.frame.hull;
        frame.entities = entities;
        addons::cable_plug_highlight(highlight_, frame, *render, lines);
    }
    // Starts or stops one player's hum; false means there is no mixer to send to. Start and stop
    // must name the same entity and channel, or the hum would go on sounding.
    bool rail_hum_set(uint32_t player, bool on) override {
        if (!host_.sound) return false;
        // Player 0 becomes entity 1. The clamp comes before the addition so that a huge number
        // cannot overflow: 4294967295 is cut to 2147483646 and ends as 2147483647.
        const int32_t entity = static_cast<int32_t>(std::min<uint32_t>(player, INT32_MAX - 1)) + 1;
        if (!on) {
            zsound::mixer_send(*host_.sound, zsound::ChannelOp{zsound::Stop{entity, 6}});
            return true;
        }
        zsound::SfxRef hum = addons::rail_sound_variant_get(sounds_.rail, host_.sound->output_rate(), 1);
        if (hum)
            zsound::mixer_send(*host_.sound, zsound::ChannelOp{zsound::Start(entity, 6, {0, 0, 0}, 0.25f,
                                                                             2.0f, std::move(hum))});
        return true;
    }
    // Lends the host's own array, not a copy, so the frame's writes take effect at once and need
    // no closing call.
    std::array<uint8_t, 256>& rail_hum_flags() override { return host_.addon_fx.rail_hum_flags; }

private:
    // What the cable steps read of the client: the world hull, the owners by slot, the local player's slot.
    struct CableScene {
        // Shared ownership keeps the hull model alive for as long as the scene, even if the client
        // world changes its own pointer.
        std::shared_ptr<const zworld::HullModel> hulls;
        std::optional<zworld::Hull> hull;
        std::vector<addons::CableOwner> owners;
        addons::CableFrame frame;
    };
    CableScene cable_scene(bool held) {
        const zclient::ClientState& cl = host_.client.state;
        CableScene scene;
        scene.hulls = hulls();
        // A map without submodels leaves the hull empty, and the frame's hull pointer is then
        // null.
        if (scene.hulls && !scene.hulls->submodels.empty())
            scene.hull = zworld::model_hull(*scene.hulls, 0, 0);
        // Entity 0 is the world and owns no slot, so slot s is entity s + 1: 17 entities give 16
        // slots, and 256 is the limit. The test for an empty list keeps size() - 1 from wrapping
        // round to a huge count.
        const std::size_t slots =
            std::min<std::size_t>(256, cl.entities.empty() ? 0 : cl.entities.size() - 1);
        for (std::size_t s = 0; s < slots; ++s)
            scene.owners.push_back({true, cl.entities[s + 1].origin, cl.entities[s + 1].angles.y});
        addons::CableFrame& f = scene.frame;
        f.time = cl.time;
        // A missing sv_gravity counts as 0, so the ropes then get no pull.
        f.gravity = zcore::cvar_value(host_.cvars, "sv_gravity").value_or(0);
        f.hull = scene.hull ? &*scene.hull : nullptr;
        f.owners = scene.owners;
        // Entity numbers start at 1 and slots at 0, so view entity 3 is slot 2. Without a view
        // entity the slot falls back to 0.
        f.local_slot = cl.view_entity > 0 ? static_cast<uint32_t>(cl.view_entity - 1) : 0;
        f.local_holds_cable = held;
        // The bolt model is optional: with no loader yet, or after a failed load, the scene goes
        // on without its handle.
        if (host_.frame_assembly.model_loader) {
            const view::ModelLoadResult bolt = view::model_for_name(
                host_.frame_assembly.model_cache, *host_.frame_assembly.model_loader, "progs/bolt2.mdl");
            if (bolt.state != view::kModelFailed) f.bolt_model = bolt.handle;
        }
        return scene;
    }
    // The client's deployed cables as the cable looks read them.
    std::vector<addons::CableEffect> cables() const {
        std::vector<addons::CableEffect> out;
        for (const zclient::CableRecord& c : host_.client.state.cables)
            out.push_back({c.points, c.first, c.second, c.third, c.length,
                           static_cast<uint8_t>(c.attached ? 1 : 0), c.key});
        return out;
    }
    // The result refers to the caller's port and its message callback captures this object, so it
    // is meant for use within the calling method. The callback adds the line break that the
    // messages lack.
    addons::AddonModelServices model_services(addons::ZrenderAddonPort& port) {
        return {
            host_.frame_assembly.model_cache, zserver::sv_search_path(*host_.server), port,
            [this](std::string_view text) { zui::console_print(host_.console, fmt::format("{}\n", text)); }};
    }

    Host& host_;
    // Kept as a member because records_begin returns a reference to it; clearing rather than
    // rebuilding also lets the lists reuse their memory.
    view::AddonRecords records_;
    std::vector<view::BoomerangFlight> boomerangs_;
    std::unique_ptr<addons::GelCoatMap> coat_map_; // made with the first coat: its atlas is 16 MB
    // Empty until cable_effects has created the texture.
    std::optional<zframe::TextureId> rope_texture_;
    addons::PlugHighlightState highlight_;
    // Shared by the portal, boomerang and rail sounds, so a variant once made can serve later
    // frames.
    addons::AddonSoundCaches sounds_;
};

} // namespace

// The present stages move into the add-on wrapper, which then takes their place in the same
// pointer. Each call adds another layer, so calling it twice would run the add-on stages twice.
void frame_addons_install(Host& host) {
    host.frame_assembly.stages = std::make_unique<view::FrameAddons>(
        std::move(host.frame_assembly.stages), std::make_unique<HostAddonFramePort>(host));
}

} // namespace zorva::program
