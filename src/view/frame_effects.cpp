#include "src/view/frame_effects.h"

#include "src/view/frame_debris.h"
#include "src/view/view_settings.h"

#include "zclient/effects.h"
#include "zclient/snapshot.h"
#include "zui/console.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

void impact_records_upkeep(std::deque<ImpactRecord>& queue, std::vector<zclient::Impact>& fresh, double now) {
    for (const auto& i : fresh) queue.push_back(ImpactRecord{i, now});
    fresh.clear();
    // A record no stage takes must not wait for ever: the oldest go first.
    while (queue.size() > kMaxImpactRecords) queue.pop_front();
    while (!queue.empty()) {
        const double age = now - queue.front().time;
        if (std::isfinite(age) && age <= kImpactRecordLife) break;
        queue.pop_front();
    }
}

void temp_entities_run(zclient::ClientState& client, TeleporterImpactContext& context) {
    static constexpr uint8_t kClass[] = {0, 1, 1, 0, 0, 2, 2, 2};
    std::vector<zclient::TempEntity> queue;
    queue.swap(client.temp_entity_queue);
    // The classic effects run now, not deferred again.
    const bool defer = std::exchange(client.defer_temp_entities, false);
    for (const auto& te : queue) {
        const uint8_t c = te.kind < 8 ? kClass[te.kind] : 0;
        if (teleporter_impacts_update(context, true, c, {te.origin.x, te.origin.y, te.origin.z})) continue;
        zclient::cl_temp_entity_effects(client, te);
    }
    client.defer_temp_entities = defer;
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
    client.hits.clear();
    requests.clear();
}

} // namespace

void FrameEffects::run(Stage stage, FrameContext& ctx) {
    state_.notes.print = [&ctx](std::string_view text) {
        if (ctx.in.console) zui::console_print(*ctx.in.console, text);
    };
    switch (stage) {
    case Stage::impact_events:
        if (has_view(ctx)) impact_events(ctx);
        break;
    case Stage::debris:
        if (has_view(ctx))
            port_->debris_update(state_.notes, cvar_number(*ctx.in.cvars, "r_debris") != 0,
                                 debris_frame_settings(*ctx.in.cvars, ctx.in.main_view.origin),
                                 state_.frame_impacts);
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
        if (!has_view(ctx) && ctx.in.client) drop_transients(*ctx.in.client, port_->particle_requests());
        break;
    default:
        break;
    }
}

void FrameEffects::impact_events(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    // A new level, or time running backwards (a seek): what the client kept of the old one goes.
    const bool new_level = cl.map_name != state_.map_name;
    if (new_level || cl.time < state_.last_impact_time) {
        if (new_level) zclient::client_clear_transients(cl);
        state_.map_name = cl.map_name;
        state_.impact_records.clear();
        state_.last_impact_time = 0;
    }
    world_ = fx_world_build(port_->map(), port_->hulls(), state_.notes);
    TeleporterImpactContext context;
    context.world = world_.get();
    context.windows = cvar_number(*ctx.in.cvars, "r_teleportwindows") != 0;
    context.now = cl.time;
    context.notes = &state_.notes;
    state_.frame_impacts = cl.impacts;
    impact_records_upkeep(state_.impact_records, cl.impacts, cl.time);
    if (!state_.impact_records.empty() || !cl.temp_entity_queue.empty()) {
        std::erase_if(state_.impact_records, [&](const ImpactRecord& r) {
            const auto& o = r.impact.origin;
            return teleporter_impacts_update(context, true, r.impact.kind, {o.x, o.y, o.z});
        });
        temp_entities_run(cl, context);
    }
    state_.last_impact_time = cl.time;
}

void FrameEffects::particles(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    if (!world_) world_ = fx_world_build(port_->map(), port_->hulls(), state_.notes);
    auto& requests = port_->particle_requests();
    particle_requests_take(cl, requests);
    ParticleFrameIo io{port_->library(),
                       port_->system(),
                       port_->scripts_reloaded(),
                       port_->files(),
                       *world_,
                       cl,
                       requests,
                       port_->map(),
                       cl.map_name,
                       [&] { port_->names_refresh(cl); }};
    if (!particle_requests_frame(state_.particles, io)) {
        world_.reset();
        return;
    }
    ParticleOutputIo out;
    out.port = ctx.state.render_port.get();
    out.sound = ctx.state.sound.get();
    out.view = ctx.in.main_view;
    out.width = ctx.width;
    out.height = ctx.height;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    out.tangents_valid =
        ctx.in.views.size() <= 1 && cl.portal_ends.empty() && cvar_number(cv, "r_teleportwindows") == 0;
    // The world's own surface emitters and the moving brush models that carry them.
    std::set<uint64_t> loaded = state_.particles.emitter_submodels;
    if (io.map) loaded.insert(0);
    out.brushes = frame_brush_instances(loaded, cl);
    particle_frame_output(state_.particles, io, out, ctx.desc.lines);
    world_.reset();
}

void FrameEffects::effects(FrameContext& ctx) {
    zclient::ClientState& cl = *ctx.in.client;
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    world_ = fx_world_build(port_->map(), port_->hulls(), state_.notes);
    hit_effects_frame(state_.hits, cl, *world_, hit_settings_read(cv), cvar_number(cv, "sv_gravity", 800),
                      ctx.in.main_view, ctx.state.render_port.get(), ctx.desc.lines, state_.notes);
    tracers_frame(state_.tracers, port_->tracer_shots(), cl, ctx.in.main_view, ctx.state.render_port.get(),
                  ctx.desc.lines);
    world_.reset();
}

void FrameEffects::impact_marks(FrameContext& ctx) {
    world_ = fx_world_build(port_->map(), port_->hulls(), state_.notes);
    impact_marks_frame(state_.marks, state_.frame_impacts, *ctx.in.cvars, ctx.in.client->time, *world_,
                       ctx.in.main_view.origin, ctx.state.render_port.get(), ctx.desc.lines, state_.notes);
    state_.frame_impacts.clear();
    world_.reset();
}

} // namespace zorva::view
