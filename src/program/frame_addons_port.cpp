#include "src/program/frame_addons_port.h"

#include "src/program/client_step.h"
#include "src/program/host.h"
#include "src/program/render_port.h"
#include "src/view/frame_addons.h"

#include "src/addons/effect_state.h"
#include "src/addons/sound_variants.h"
#include "src/blood/blood.h"
#include "src/blood/gore_class.h"

#include "zui/console.h"

#include <fmt/format.h>

#include <set>
#include <span>
#include <string>

namespace zorva::program {

namespace {

class HostAddonFramePort final : public view::AddonFramePort {
public:
    explicit HostAddonFramePort(Host& host) : host_(host) {}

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
            r.mark_lists[i].clear();
            for (const auto& [entity, height] : fx.boom_marks[i]) r.mark_lists[i].push_back({entity, height});
        }
        r.stuns.clear();
        for (std::size_t i = 0; i < fx.boom_stuns.size(); ++i) {
            const BoomStun& s = fx.boom_stuns[i];
            r.stuns.push_back({s.entity, s.start, s.until, s.value, static_cast<uint32_t>(i)});
        }
        r.washer_streams.clear();
        for (const WaterJet& j : fx.water_jets)
            r.washer_streams.push_back({j.points, j.time, j.state, j.count});
        r.droplets.clear();
        for (const WaterDroplet& d : fx.water_droplets)
            r.droplets.push_back({d.time, d.position, d.velocity});
        return r;
    }

    // The survivors go back in their order, with what the frame wrote into them.
    void records_end(view::AddonRecords& r) override {
        AddonFxState& fx = host_.addon_fx;
        std::vector<PortalFxRecord> portals;
        for (const view::PortalEvent& e : r.portal_events) {
            portals.push_back(fx.portal_fx_records[e.source]);
            portals.back().spawned = e.sound_played;
        }
        fx.portal_fx_records = std::move(portals);
        std::vector<RailBeam> beams;
        for (const view::RailBeam& b : r.rail_beams) beams.push_back(std::move(fx.rail_beams[b.source]));
        fx.rail_beams = std::move(beams);
        std::vector<BoomStun> stuns;
        for (const view::StunRecord& s : r.stuns) stuns.push_back(fx.boom_stuns[s.source]);
        fx.boom_stuns = std::move(stuns);
        for (std::size_t i = 0; i < fx.water_jets.size() && i < r.washer_streams.size(); ++i)
            fx.water_jets[i].state = r.washer_streams[i].mode;
        fx.gel_drops.clear();
        for (const view::GelBlob& b : r.gel_blobs)
            fx.gel_drops.push_back({b.spawn, b.position, b.velocity, b.kind});
        fx.gel_fire_times = r.spray_times;
        fx.gel_changed = false;
        fx.water_droplets.clear();
        for (const view::WaterDroplet& d : r.droplets)
            fx.water_droplets.push_back({d.spawn, d.position, d.velocity});
    }

    uint8_t model_heat_class(std::string_view name) override { return blood::gib_model_class(name); }
    void portal_sound_play(uint8_t kind, uint8_t portal, view::Vec3 at) override {
        addons::portal_sound_play(sounds_.portal, kind, portal, {at.x, at.y, at.z}, host_.sound.get());
    }
    void blood_marks_wash(view::Vec3 point, float radius) override {
        const zcore::Vec3 p{point.x, point.y, point.z};
        blood::blood_marks_remove_near(host_.blood, std::span(&p, 1), radius);
    }
    std::optional<std::vector<uint8_t>> stroke_texture_pixels() override {
        return addons::stroke_texture_build();
    }
    void sound_stop(int32_t entity, int32_t channel) override {
        if (host_.sound) zsound::mixer_send(*host_.sound, zsound::ChannelOp{zsound::Stop{entity, channel}});
    }
    void gel_coat_update(view::GelCoat&, const view::AddonRecords&) override { stand_in("gel_coat_update"); }
    void texture_size_set(zframe::TextureId texture, uint32_t size) override {
        view::FrameRenderPort* port = frame_render_port(host_);
        if (!port) return;
        if (auto r = port->set_texture_size(texture, size, size); !r)
            zui::console_print(host_.console, fmt::format("gel coat: {}\n", r.error()));
    }
    const zformats::BspFile* map() override { return host_.client_world.map.get(); }
    std::shared_ptr<const zworld::HullModel> hulls() override {
        client_world_hulls(host_.client_world);
        return host_.client_world.hulls;
    }

private:
    // A part the port does not join yet says so once.
    void stand_in(const std::string& name) {
        if (!said_.insert(name).second) return;
        zui::console_print(host_.console, fmt::format("{} is not available yet\n", name));
    }

    Host& host_;
    view::AddonRecords records_;
    addons::AddonSoundCaches sounds_;
    std::set<std::string> said_;
};

} // namespace

void frame_addons_install(Host& host) {
    host.frame_assembly.stages = std::make_unique<view::FrameAddons>(
        std::move(host.frame_assembly.stages), std::make_unique<HostAddonFramePort>(host));
}

} // namespace zorva::program
