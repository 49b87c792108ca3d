/*
 * Runs the impact, debris, particle, blood, tracer and mark effects of a frame, one stage per call
 * to FrameEffects::run. impact_events has to come first: it drains the client's impacts, offers
 * them to the teleporters, and leaves the rest in frame_impacts and the shot ends in frame_shots.
 * The debris, effects and impact_marks stages read those lists; effects clears the shots,
 * impact_marks the impacts and explosion_sprites the blood points, so a reader that runs later
 * finds nothing. Without a view the stages are skipped, and explosion_sprites empties the client's
 * queues instead.
 */
#include "src/view/frame_effects.h"

#include "src/debris/debris.h"
#include "src/view/view_settings.h"

#include "zclient/effects.h"
#include "zclient/snapshot.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

// Stamps each fresh impact with now and empties fresh, so a caller that still needs those impacts
// must copy them first, as impact_events does.
void impact_records_upkeep(std::deque<ImpactRecord>& queue, std::vector<zclient::Impact>& fresh, double now) {
    for (const auto& i : fresh) queue.push_back(ImpactRecord{i, now});
    fresh.clear();
    // A record no stage takes must not wait for ever: the oldest go first.
    while (queue.size() > kMaxImpactRecords) queue.pop_front();
    // Records are queued in time order, so the first one young enough ends the search. A NaN or
    // infinite age counts as expired; a negative one stays.
    while (!queue.empty()) {
        const double age = now - queue.front().time;
        if (std::isfinite(age) && age <= kImpactRecordLife) break;
        queue.pop_front();
    }
}

void temp_entities_run(zclient::ClientState& client, impacts::TeleporterContext& context) {
    static constexpr uint8_t kClass[] = {0, 1, 1, 0, 0, 2, 2, 2};
    std::vector<zclient::TempEntity> queue;
    // Taking the queue out first keeps the loop valid if an effect adds to the client's queue;
    // such additions stay there for the next run.
    queue.swap(client.temp_entity_queue);
    // The classic effects run now, not deferred again.
    const bool defer = std::exchange(client.defer_temp_entities, false);
    for (const auto& te : queue) {
        const uint8_t c = te.kind < 8 ? kClass[te.kind] : 0;
        if (impacts::teleporter_impacts_update(context, true, c, te.origin)) continue;
        zclient::cl_temp_entity_effects(client, te);
    }
    client.defer_temp_entities = defer;
}

// Ages are tested as not-less-than, so a NaN age is removed too. Explosions are aged out even with
// windows off, because explosion_sprite_visible still needs the recent ones, while ripples go at
// once.
void teleporter_windows_upkeep(impacts::TeleporterImpacts& state, bool windows, double now) {
    if (windows)
        std::erase_if(state.ripples,
                      [&](const impacts::TeleporterRipple& r) { return !(now - r.time < 0.65); });
    else
        state.ripples.clear();
    std::erase_if(state.explosions,
                  [&](const impacts::TeleporterExplosion& e) { return !(now - e.time < 0.6); });
}

// Hides an explosion sprite that lies within 4 units of a recent teleporter explosion: an offset
// of (2, 2, 2) gives 12, within 16, and hides it, while (3, 3, 0) gives 18 and leaves it. Entity
// 0, indexes out of range and other models count as visible.
bool explosion_sprite_visible(const zclient::ClientState& cl, uint32_t entity,
                              const std::deque<impacts::TeleporterExplosion>& recent) {
    if (entity == 0 || entity >= cl.entities.size()) return true;
    const zclient::ClientEntity& e = cl.entities[entity];
    if (e.model >= cl.model_precache.size() || cl.model_precache[e.model] != "progs/s_explod.spr")
        return true;
    return std::none_of(recent.begin(), recent.end(), [&](const impacts::TeleporterExplosion& x) {
        const float dx = x.position.x - e.origin.x, dy = x.position.y - e.origin.y,
                    dz = x.position.z - e.origin.z;
        return dx * dx + dy * dy + dz * dz <= 16;
    });
}

namespace {

bool has_view(const FrameContext& ctx) {
    return ctx.in.client && ctx.in.has_view;
}

// Nothing can show them without a view: the queues are emptied, not kept.
void drop_transients(zclient::ClientState& client, std::vector<ParticleRequest>& requests) {
    client.effect_requests.clear();
    client.temp_entity_queue.clear();
    client.impacts.clear();
    client.blood_points.clear();
    client.hits.clear();
    requests.clear();
}

// Before a level loads the particles meet nothing.
class NoWorld final : public zpart::FxWorld {
public:
    bool fx_world_ready() override { return false; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3&, const zpart::Vec3& end) override {
        zpart::FxTrace t;
        t.end = end;
        t.normal = {0, 0, 1};
        return t;
    }
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
};

bool enhanced_on(const zcore::CvarRegistry& cv) {
    return cvar_number(cv, "r_enhancedfx") != 0 && cvar_number(cv, "r_enhancedparticles") != 0;
}

} // namespace

// Built once per frame and shared by the stages; a null result is remembered as well. The pointer
// is good only until a call in a later frame rebuilds the world, so it must not be kept. Frame 0
// is never taken from the cache.
impacts::EffectWorld* FrameEffects::world(FrameContext& ctx) {
    if (world_frame_ == ctx.state.frames && world_frame_ != 0) return world_ ? &*world_ : nullptr;
    world_frame_ = ctx.state.frames;
    world_.reset();
    entities_.clear();
    const zformats::BspFile* map = port_->map();
    hulls_ = map ? port_->hulls() : nullptr;
    if (!map || !hulls_) return nullptr;
    if (ctx.in.client) entities_ = impacts::brush_entities_of(*hulls_, *ctx.in.client);
    world_.emplace(*map, *hulls_, entities_);
    return &*world_;
}

void FrameEffects::run(Stage stage, FrameContext& ctx) {
    switch (stage) {
    case Stage::impact_events:
        if (has_view(ctx)) impact_events(ctx);
        break;
    case Stage::debris:
        if (has_view(ctx)) debris(ctx);
        break;
    case Stage::particles:
        if (has_view(ctx)) particles(ctx);
        break;
    case Stage::effects:
        if (has_view(ctx)) effects(ctx);
        break;
    case Stage::impact_marks:
        if (has_view(ctx)) impact_marks(ctx);
        break;
    case Stage::explosion_sprites:
        // The other stages leave the queues alone when there is no view, so here they are kept
        // from growing frame after frame.
        if (has_view(ctx))
            explosion_sprites(ctx);
        else if (ctx.in.client)
            drop_transients(*ctx.in.client, port_->particle_requests());
        break;
    default:
        break;
    }
}

void FrameEffects::impact_events(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    // A new level, or time running backwards (a seek): what the client and the effects kept goes.
    const bool new_level = cl.map_name != state_.map_name;
    if (new_level || cl.time < state_.last_impact_time) {
        if (new_level) {
            zclient::client_clear_transients(cl);
            port_->tracer_shots().clear();
            state_.teleporters = {};
            // The marks and the models they pose belong to the old level; the atlas stays.
            ImpactStore fresh_store;
            fresh_store.atlas_ready = state_.marks.atlas_ready;
            fresh_store.atlas = state_.marks.atlas;
            fresh_store.last_time = state_.marks.last_time;
            state_.marks = std::move(fresh_store);
        }
        // On a seek only these timed lists go; what was built from the map still holds, since the
        // level is the same.
        state_.teleporters.ripples.clear();
        state_.teleporters.explosions.clear();
        hit_sources().recent_shots.clear();
        state_.map_name = cl.map_name;
        state_.impact_records.clear();
        state_.last_impact_time = 0;
    }
    const bool windows = cvar_number(cv, "r_teleportwindows") != 0;
    teleporter_windows_upkeep(state_.teleporters, windows, cl.time);
    impacts::EffectWorld* w = world(ctx);
    // Without a world, or with no models in the map, the build is not called and the context below
    // gets a null world.
    const bool any =
        w && !w->map().models.empty() && impacts::teleporter_impacts_build(state_.teleporters, w->map());
    state_.frame_impacts.clear();
    // A copy, because impact_records_upkeep empties cl.impacts and the impacts are needed again to
    // sort out which were taken.
    const std::vector<zclient::Impact> fresh = cl.impacts;
    state_.frame_shots.clear();
    // Gathered before the teleporters are asked, so a shot whose impact one of them takes is still
    // offered to the tracers.
    for (const zclient::Impact& i : fresh)
        if (i.kind == 0) state_.frame_shots.push_back(i.origin); // a gunshot: a hitscan shot's end
    impact_records_upkeep(state_.impact_records, cl.impacts, cl.time);
    if (!state_.impact_records.empty() || !cl.temp_entity_queue.empty()) {
        impacts::TeleporterContext context{any ? w : nullptr,
                                           hit_sources(),
                                           ctx.in.main_view.origin,
                                           state_.teleporters,
                                           windows,
                                           cvar_number(cv, "r_impact_fx") >= 1 && enhanced_on(cv),
                                           impacts::impact_flags_read(cv),
                                           cl.time};
        // This frame's impacts that a teleporter takes leave no mark; the untaken wait to be offered again.
        // The fresh records are the queue's last ones (the limit may have dropped the first of them).
        std::vector<uint8_t> taken(fresh.size(), 0);
        const std::size_t kept = std::min(fresh.size(), state_.impact_records.size());
        // With 3 old records and 10 fresh ones, first_fresh is 3 and skipped is 0, so record 3 is
        // fresh[0]. Were the limit 8, only the last 8 fresh ones would be queued: first_fresh 0,
        // skipped 2, and record 0 is fresh[2].
        const std::size_t first_fresh = state_.impact_records.size() - kept, skipped = fresh.size() - kept;
        std::size_t index = 0;
        // The mapping relies on index counting the records front to back, one call each, as they
        // stood before any was erased.
        std::erase_if(state_.impact_records, [&](const ImpactRecord& r) {
            const bool took =
                impacts::teleporter_impacts_update(context, true, r.impact.kind, r.impact.origin);
            if (took && index >= first_fresh) taken[skipped + index - first_fresh] = 1;
            ++index;
            return took;
        });
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (!taken[i]) state_.frame_impacts.push_back(fresh[i]);
        temp_entities_run(cl, context);
    } else {
        state_.frame_impacts = fresh;
    }
    ctx.desc.teleport_effects.clear();
    for (const auto& r : state_.teleporters.ripples)
        ctx.desc.teleport_effects.push_back({{r.position.x, r.position.y, r.position.z}, r.time});
    state_.last_impact_time = cl.time;
}

void FrameEffects::debris(FrameContext& ctx) {
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    port_->debris_update(cvar_number(cv, "r_debris") != 0, debris_frame_settings(cv, ctx.in.main_view.origin),
                         state_.frame_impacts);
    if (debris::DebrisSystem* system = port_->debris_system())
        debris_instances(*system, ctx.instances, ctx.desc.extra_words);
    // The hit sources follow the entities of the latest message, right after the debris.
    const zclient::ClientState& cl = *ctx.in.client;
    // Entries beyond the model table, and models that failed to load, keep kHitSourceNoModel.
    std::vector<uint8_t> kinds(cl.model_precache.size(), impacts::kHitSourceNoModel);
    const auto& table = ctx.state.model_table;
    for (std::size_t i = 0; i < kinds.size() && i < table.size(); ++i)
        if (table[i].state != kModelFailed) kinds[i] = table[i].type;
    // Called for its side effect: it brings hulls_ up to date for the next line, or sets it to
    // null when there is no map.
    world(ctx);
    hit_sources().collision = hulls_;
    impacts::hit_sources_refresh(hit_sources(), cl, kinds, cl.time);
}

void FrameEffects::particles(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    NoWorld none;
    impacts::EffectWorld* w = world(ctx);
    // NoWorld stands in when there is no map, so fx refers to a valid object either way; it lives
    // only for this call.
    zpart::FxWorld& fx = w ? static_cast<zpart::FxWorld&>(*w) : none;
    auto& requests = port_->particle_requests();
    particle_requests_take(cl, requests);
    ParticleFrameIo io{
        port_->library(), port_->system(), port_->scripts_reloaded(),        port_->files(), fx, cl, requests,
        port_->map(),     cl.map_name,     [&] { port_->names_refresh(cl); }};
    if (!particle_requests_frame(state_.particles, io)) return;
    ParticleOutputIo out;
    out.port = ctx.state.render_port.get();
    out.sound = ctx.state.sound.get();
    out.view = ctx.in.main_view;
    out.width = ctx.width;
    out.height = ctx.height;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    // out.view holds the main view alone, so a second view, a portal end or the teleporter window
    // setting is each enough to turn the flag off.
    out.tangents_valid =
        ctx.in.views.size() <= 1 && cl.portal_ends.empty() && cvar_number(cv, "r_teleportwindows") == 0;
    // The world's own surface emitters and the moving brush models that carry them.
    std::set<uint64_t> loaded = state_.particles.emitter_submodels;
    // Submodel 0 is the world itself. The set is a copy, so adding to it does not change the
    // stored emitter list.
    if (io.map) loaded.insert(0);
    out.brushes = frame_brush_instances(loaded, cl);
    particle_frame_output(state_.particles, io, out, ctx.desc.lines);
}

void FrameEffects::effects(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    HitFrameIo io{world(ctx),
                  hit_sources(),
                  impacts::impact_settings_read(cv),
                  cvar_number(cv, "sv_gravity", 800),
                  ctx.in.main_view,
                  &port_->files(),
                  ctx.state.render_port.get()};
    port_->blood_frame(ctx, io.world, hit_sources(), state_.frame_impacts);
    hit_effects_frame(state_.hits, cl, io, ctx.desc.lines);
    // The shots are placed now: the hit sources have seen this frame's muzzle flashes.
    if (cvar_number(cv, "r_shotgun_tracers") != 0)
        tracer_shots_record(port_->tracer_shots(), state_.frame_shots, hit_sources(), ctx.in.main_view,
                            cl.time);
    // Cleared even when the tracers are switched off, so the shots do not wait for a later frame.
    state_.frame_shots.clear();
    // Runs with the cvar off too, so shots recorded earlier are still worked through.
    tracers_frame(state_.tracers, port_->tracer_shots(), cl, ctx.in.main_view, ctx.state.render_port.get(),
                  ctx.desc.lines);
}

void FrameEffects::impact_marks(FrameContext& ctx) {
    MarksFrameIo io{*ctx.in.cvars,        *ctx.in.client,          world(ctx),
                    hit_sources(),        port_->alias_models(),   ctx.state.model_table,
                    ctx.desc.extra_words, ctx.in.main_view.origin, ctx.state.render_port.get()};
    impact_marks_frame(state_.marks, state_.frame_impacts, io, ctx.instances, ctx.desc.lines);
    // The debris and blood must have read the impacts by now; dropping them here keeps a repeated
    // stage from marking them twice.
    state_.frame_impacts.clear();
}

void FrameEffects::explosion_sprites(FrameContext& ctx) {
    // Every effect has read the frame's blood points by now.
    ctx.in.client->blood_points.clear();
    const auto& recent = state_.teleporters.explosions;
    if (recent.empty()) return;
    const zclient::ClientState& cl = *ctx.in.client;
    // ctx.instances has to be complete by now: a sprite added later would not be tested.
    std::erase_if(ctx.instances,
                  [&](const EntityInstance& e) { return !explosion_sprite_visible(cl, e.entity, recent); });
}

} // namespace zorva::view
