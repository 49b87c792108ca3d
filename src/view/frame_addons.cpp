/*
 * Draws the add-on weapons of a frame, stage by stage, around an optional inner runner. run()
 * sends a stage to the method that handles it, which reads player state from ctx, takes add-on
 * data from port_ and adds instances or lines to the frame. Two values pass between stages:
 * cable_in_hand_, set with the view models and read by world_models and effects, and records_,
 * taken in beams and given back at the end of effects. So the view-model stage must come before
 * the world-model stage for the cable to match the current frame.
 */
#include "src/view/frame_addons.h"

#include "src/view/frame_lights.h"
#include "src/view/frame_settings.h"
#include "src/view/frame_split.h"

#include "src/impacts/brush_entities.h"
#include "src/impacts/effect_world.h"
#include "src/view/view_settings.h"

#include <algorithm>

namespace zorva::view {

namespace {

bool has_view(const FrameContext& ctx) {
    return ctx.in.client && ctx.in.has_view;
}

float gravity_of(const zcore::CvarRegistry& cv) {
    // Zero, negative and NaN gravity all become 800, so the gel and washer are given a positive
    // value.
    const float gravity = cvar_number(cv, "sv_gravity", 800);
    return gravity > 0 ? gravity : 800;
}

uint64_t local_player(const zclient::ClientState& cl) {
    // Entities count players from 1 and slots from 0: view_entity 1 is slot 0, 4 is slot 3. An
    // unset 0 also gives slot 0 rather than wrapping below it.
    return cl.view_entity > 0 ? cl.view_entity - 1 : 0;
}

// `r_drawviewmodel`: 0 none, 1 centred, 2 right-handed, 3 left-handed; anything else centred.
int32_t placement_of(int32_t setting) {
    return setting >= 0 && setting <= 3 ? setting : 1;
}

FrameViewSettings view_settings_of(const FrameInputs& in) {
    // Settings passed in win; cvars is dereferenced only when they are absent, and must then be
    // set.
    return in.view_settings ? *in.view_settings : frame_view_settings_read(*in.cvars);
}

constexpr uint32_t kInvisibility = 0x80000;
constexpr uint8_t kRailgun = 4, kCable = 7;

} // namespace

void FrameAddons::run(Stage stage, FrameContext& ctx) {
    // The add-ons' effects go before the blood, hits and tracers of the stages inside.
    if (inner_ && stage != Stage::effects) inner_->run(stage, ctx);
    switch (stage) {
    case Stage::addon_view_models:
        // has_view comes first because later terms dereference the client. The flag is assigned
        // even without a view, so a true value from the previous frame cannot linger.
        cable_in_hand_ = has_view(ctx) && port_->addon_in_hand(0) == kCable &&
                         ctx.in.client->intermission == 0 && ctx.in.client->stats[0] > 0;
        if (has_view(ctx))
            hand_models(ctx, *ctx.in.client, 0, ctx.in.main_view, 0,
                        placement_of(view_settings_of(ctx.in).draw_view_model));
        break;
    case Stage::addon_world_models:
        // Cleared even without a view, or the last frame's bomb lights would stay in the list.
        ctx.state.addon_lights.clear();
        if (has_view(ctx)) world_models(ctx);
        break;
    case Stage::goggles:
        if (has_view(ctx)) goggles(ctx);
        break;
    case Stage::addon_beams:
        if (has_view(ctx)) beams(ctx);
        break;
    case Stage::effects:
        if (has_view(ctx)) effects(ctx);
        if (inner_) inner_->run(stage, ctx);
        break;
    case Stage::extra_view_completion:
        if (has_view(ctx)) extra_view_completion(ctx);
        break;
    default:
        break;
    }
}

// The railgun's hum follows it into and out of the hand; the held add-on's model goes in front of the
// view, shifted for a handed placement (the cable's rig places its own hands).
void FrameAddons::hand_models(FrameContext& ctx, const zclient::ClientState& cl, std::size_t view,
                              const ViewBlock& camera, uint8_t mask, int32_t placement) {
    const uint8_t addon = port_->addon_in_hand(view);
    const bool living = cl.intermission == 0 && cl.stats[0] > 0;
    const auto player = static_cast<uint32_t>(local_player(cl));
    uint8_t& hum = port_->rail_hum_flags()[std::min<uint32_t>(player, 255)];
    const bool railgun = addon == kRailgun && living;
    // The port is called only on a change, and the flag follows only if the call succeeds, so a
    // refused change is tried again next time. With the railgun just drawn and hum 0, the call is
    // made and hum becomes 1; the next frame finds both true and does nothing. This stands before
    // the return below so that death or an intermission also ends the hum.
    if (railgun != (hum != 0) && port_->rail_hum_set(player, railgun)) hum = railgun ? 1 : 0;
    if (!living || addon > kCable || placement == 0 || (cl.items & kInvisibility)) return;
    // Placement 2 moves the model 8 units along the camera's right, 3 moves it 8 the other way.
    // With right at (0, -1, 0), placement 2 adds (0, -8, 0).
    const float side = placement == 2 ? 8.0f : placement == 3 ? -8.0f : 0.0f;
    const zcore::Vec3 right = zcore::angle_vectors(camera.angles.x, camera.angles.y, camera.angles.z).right;
    for (EntityInstance m :
         port_->addon_view_models({addon, player, cl.time, camera.origin, camera.angles})) {
        if (m.kind == 2) continue;
        if (addon != kCable)
            m.origin = {m.origin.x + side * right.x, m.origin.y + side * right.y,
                        m.origin.z + side * right.z};
        // The main view passes 0 and leaves the port's mask alone; an extra view stamps its own
        // bit.
        if (mask != 0) m.view_mask = mask;
        ctx.instances.push_back(m);
    }
}

// Planted sticky bombs and boomerangs in flight, each drawn only when its model is built.
void FrameAddons::world_models(FrameContext& ctx) {
    const zclient::ClientState& cl = *ctx.in.client;
    auto model = [&](std::string_view name) -> std::optional<zframe::ModelId> {
        // An empty result, from a missing loader or a failed model, makes the caller skip the
        // drawing without an error.
        if (!ctx.state.model_loader) return std::nullopt;
        const ModelLoadResult r = model_for_name(ctx.state.model_cache, *ctx.state.model_loader, name);
        if (r.state == kModelFailed) return std::nullopt;
        return r.handle;
    };
    if (!cl.sticky_bombs.empty())
        if (const auto bomb = model("@sticky_bomb"))
            sticky_bombs_frame(cl.sticky_bombs, cl.time, *bomb, ctx.instances, ctx.state.addon_lights);
    port_->cable_world_models(cable_in_hand_, ctx.instances);
    std::vector<BoomerangFlight>& flights = port_->boomerangs_begin();
    const bool flying =
        std::any_of(flights.begin(), flights.end(), [](const BoomerangFlight& b) { return b.active; });
    if (!flying) return;
    if (const auto boomerang = model("@boomerang")) {
        std::vector<Vec3> whooshes;
        boomerangs_frame(flights, cl.time, *boomerang, ctx.instances, whooshes);
        for (const Vec3& at : whooshes) port_->boomerang_whoosh(at);
        port_->boomerangs_end(flights);
    }
}

void FrameAddons::goggles(FrameContext& ctx) {
    const zclient::ClientState& cl = *ctx.in.client;
    GogglesInputs in;
    in.mode = ctx.in.goggles_mode;
    in.intermission = cl.intermission != 0;
    in.map_name = cl.map_name;
    in.model_names = cl.model_precache;
    in.models = ctx.state.model_table;
    if (in.mode == 2) {
        in.cached.reserve(ctx.state.model_cache.entries.size());
        for (const auto& [name, result] : ctx.state.model_cache.entries) in.cached.push_back({name, result});
    }
    in.heat_class = [this](std::string_view name) { return port_->model_heat_class(name); };
    // The mode is written back into the frame's inputs, so later readers see what goggles_frame
    // settled on rather than what was asked for.
    ctx.in.goggles_mode = goggles_frame(state_.goggles, in, ctx.instances);
}

// The portal gun's glows and bursts and the rail beams; the records stay taken for the other effects.
void FrameAddons::beams(FrameContext& ctx) {
    const double now = ctx.in.client->time;
    const BeamView view = beam_view_of(ctx.in.main_view);
    FrameRenderPort* render = ctx.state.render_port.get();
    zframe::LineBatch& lines = ctx.desc.lines;
    AddonRecords& r = port_->records_begin();
    records_ = &r;
    portal_effects_frame(
        r.portal_events, now, view, state_.beams, render,
        [this](uint8_t kind, uint8_t portal, Vec3 at) { port_->portal_sound_play(kind, portal, at); }, lines);
    rail_beams_frame(r.rail_beams, now, view, state_.beams, render, lines);
}

void FrameAddons::effects(FrameContext& ctx) {
    // A run of this stage alone draws the beams first as the frame would.
    if (!records_) beams(ctx);
    const zclient::ClientState& cl = *ctx.in.client;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    const double now = cl.time;
    const BeamView view = beam_view_of(ctx.in.main_view);
    FrameRenderPort* render = ctx.state.render_port.get();
    zframe::LineBatch& lines = ctx.desc.lines;
    AddonRecords& r = *records_;
    // Dropped now so that a later effects stage run without beams takes fresh records; r still
    // refers to these until records_end.
    records_ = nullptr;

    hook_chains_frame(cl, local_player(cl), view, state_.beams, render, lines);
    port_->cable_effects(cable_in_hand_, ctx.in.main_view, lines);
    boomerang_marks_frame(r.mark_lists, r.stuns, cl, now, view, state_.glyphs, render, lines);

    GelInputs g;
    g.now = now;
    g.gravity = gravity_of(cv);
    g.high_quality = settings_round(cvar_number(cv, "addon_gel_quality", 1)) > 0;
    g.hits_pending = r.gel_hits_pending;
    g.coat_reset = r.gel_coat_reset;
    // Set before flying is worked out below, since a dirty coat alone is reason enough to build
    // the world.
    if (r.gel_hits_changed) state_.gel.coat.dirty = true;
    g.view = view;
    // These three are declared out here because g.world points into world, which is built over
    // entities and hulls, and gel_effects_frame uses it after the block closes.
    std::optional<impacts::EffectWorld> world;
    std::vector<impacts::BrushEntityBox> entities;
    std::shared_ptr<const zworld::HullModel> hulls;
    const bool flying = r.gel_hits_pending || !r.gel_blobs.empty() || state_.gel.coat.dirty ||
                        !state_.gel.coat.polygons.empty();
    // With no gel in play the map isn't even asked for and g.world isn't assigned.
    if (const zformats::BspFile* map = flying ? port_->map() : nullptr) {
        hulls = port_->hulls();
        if (hulls) {
            entities = impacts::brush_entities_of(*hulls, cl);
            world.emplace(*map, *hulls, entities);
            g.world = &*world;
        }
    }
    g.port = render;
    g.stroke_pixels = [this] { return port_->stroke_texture_pixels(); };
    g.sound_stop = [this](int32_t entity, int32_t channel) { port_->sound_stop(entity, channel); };
    g.coat_update = [this, &r, &g](GelCoat& coat) { port_->gel_coat_update(coat, r, g.world); };
    g.set_texture_size = [this](zframe::TextureId t, uint32_t size) { port_->texture_size_set(t, size); };
    gel_effects_frame(state_.gel, r.gel_blobs, r.spray_times, g, lines);

    WasherInputs w;
    w.now = now;
    w.gravity = gravity_of(cv);
    // The opposite sense to g.high_quality with the same boundary: a setting that rounds to 1 is
    // high there and not low here.
    w.low_quality = settings_round(cvar_number(cv, "addon_washer_quality", 1)) < 1;
    w.local_player = local_player(cl);
    w.view = view;
    w.client = &cl;
    w.port = render;
    w.stroke_pixels = [this] { return port_->stroke_texture_pixels(); };
    w.wash = [this](Vec3 p, float radius) { port_->blood_marks_wash(p, radius); };
    power_washer_frame(state_.washer, r.washer_streams, r.droplets, w, lines);

    // Handed back last, since the gel and the washer both work on lists inside r.
    port_->records_end(r);
}

void FrameAddons::extra_view_completion(FrameContext& ctx) {
    FrameInputs& in = ctx.in;
    const FrameViewSettings settings = view_settings_of(in);
    // Both lists are indexed by v, so the shorter one sets the limit. View 0 is left out because
    // the addon_view_models stage handles its hand models.
    const std::size_t n = std::min(in.views.size(), ctx.desc.views.size());
    for (std::size_t v = 1; v < n; ++v) {
        const FrameViewInput& view = in.views[v];
        if (!view.client || !view.view_state) continue;
        const uint8_t mask = view_bit(static_cast<uint32_t>(v));
        hand_models(ctx, *view.client, v, view.camera, mask, placement_of(settings.draw_view_model));
        if (view.weapon.kind != 2) {
            EntityInstance weapon = view.weapon;
            weapon.view_mask = mask;
            ctx.instances.push_back(weapon);
        }
        const Vec3 eye = view.camera.origin;
        int32_t contents = -1;
        // The local server's hull is preferred; with neither source, contents stays -1.
        if (in.local_server && in.have_server_hull)
            contents = contents_server_hull(in.server_hull, in.server_planes, eye);
        else if (in.client_world)
            contents = contents_client_world(*in.client_world, eye);
        std::array<float, 4> blend{};
        view_calc_blend(blend, *view.view_state, view.client->items, view.client->intermission != 0, contents,
                        in.dt, settings.flash_scale, settings.cshift);
        ctx.desc.views[v].blend = blend;
    }
}

} // namespace zorva::view
