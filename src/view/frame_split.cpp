/*
 * Extends a frame built for one player to several split-screen views. It records a description of
 * each view, then fits the shared instance list to them through view masks. Each extra player's
 * events, body kick and entities are handled in turn, and only what the shared list lacks is
 * appended under that view's bit. The list must already hold the main view's instances, because
 * masking and duplicate checks start from them.
 */
#include "src/view/frame_split.h"

#include "src/view/frame_settings.h"

#include <set>

namespace zorva::view {

// Rounding lets two clients' slightly different copies of one placement match: 9.8 and 10.4 both
// give 10. The angles take no part.
PlacementKey placement_key(std::string_view name, Vec3 origin) {
    return {std::string(name), settings_round(origin.x), settings_round(origin.y), settings_round(origin.z)};
}

void split_views_build(FrameContext& ctx) {
    auto& in = ctx.in;
    if (in.views.size() < 2 || !in.client) return;
    const zcore::CvarRegistry& cvars = *in.cvars;
    const auto n = static_cast<uint32_t>(in.views.size());
    // Two views give 3, eight give 255; the cap at 8 keeps the mask within a byte.
    const uint8_t all = static_cast<uint8_t>((1u << std::min(n, 8u)) - 1);

    auto record = [](const FrameViewInput& v) {
        zframe::ViewDesc d;
        d.kind = v.camera.warp_mode;
        d.time = v.camera.warp_time;
        d.origin = {v.camera.origin.x, v.camera.origin.y, v.camera.origin.z};
        d.angles = {v.camera.angles.x, v.camera.angles.y, v.camera.angles.z};
        d.fov = v.camera.fov;
        d.status_rows = 0;
        d.warp_amount = v.camera.speed_term;
        d.x = v.rect[0];
        d.y = v.rect[1];
        d.width = static_cast<uint32_t>(std::max(v.rect[2], 0));
        d.height = static_cast<uint32_t>(std::max(v.rect[3], 0));
        d.blend = v.blend;
        return d;
    };
    // The first view keeps its own rectangle but takes the camera and blend already worked out for
    // the main view.
    FrameViewInput main = in.views[0];
    main.camera = in.main_view;
    main.blend = ctx.desc.default_view.blend;
    ctx.desc.views.push_back(record(main));

    for (auto& inst : ctx.instances)
        if (inst.is_view_model) inst.view_mask = 1;
    // This set and the next stay fixed during the loop. An entity absent from the shared list but
    // gathered by two extra players is therefore added twice, once under each view's bit.
    std::set<uint32_t> seen;
    for (const auto& inst : ctx.instances)
        if (inst.entity != 0) seen.insert(inst.entity);
    std::set<PlacementKey> placed;
    for (const auto& p : in.client->beam_segments) placed.insert(placement_key(p.model, p.origin));

    auto draw_entities = zcore::cvar_value(cvars, "r_drawentities");
    const FrameViewSettings settings = in.view_settings ? *in.view_settings : frame_view_settings_read(cvars);
    bool reflections = extra_views_needed(false, cvars);
    for (uint32_t v = 1; v < n; ++v) {
        FrameViewInput& view = in.views[v];
        const uint8_t b = view_bit(v);
        // Events are applied before the entity checks below, so flashes and kicks work even with
        // entities switched off. Clearing them stops the same hit counting again next frame.
        if (view.events && view.view_state && view.client) {
            for (const auto& e : *view.events) {
                if (const auto* d = std::get_if<zclient::ev::Damage>(&e))
                    view_apply_damage(*view.view_state, *view.client, settings, d->armour, d->blood,
                                      d->source);
                else if (std::holds_alternative<zclient::ev::BonusFlash>(e))
                    view.view_state->bonus_shift = {215, 186, 69, 50};
            }
            view.events->clear();
        }
        ctx.desc.views.push_back(record(view));
        // Hides the player's own body from this view alone. A zero mask counts as all views, so it
        // is expanded first: with two views, 0 becomes 3, and removing bit 2 leaves 1.
        if (view.first_person && view.hide_entity != 0) {
            for (auto& inst : ctx.instances)
                if ((inst.entity & ~0x1000000u) == view.hide_entity)
                    inst.view_mask = static_cast<uint8_t>((inst.view_mask ? inst.view_mask : all) & ~b);
        }
        if (draw_entities && *draw_entities == 0) continue;
        if (!view.client || !view.view_state) continue;
        ViewState& vs = *view.view_state;
        vs.reflect_own_body = reflections ? 1 : 0;
        vs.chase_view = 0;
        // The dodge's kick of this player's slot moves its own body; nothing moves it without a local
        // server or past the server's slots.
        const BodyKick* kick = nullptr;
        if (in.local_server) {
            // Entity 1 is slot 0; a view that hides no entity also uses slot 0.
            const uint32_t slot = view.hide_entity > 0 ? view.hide_entity - 1 : 0;
            if (slot < in.body_kicks.size()) kick = &in.body_kicks[slot];
        }
        // Written without a kick too, so an earlier tilt does not linger.
        vs.body_pitch = kick ? kick->pitch : 0;
        vs.body_roll = kick ? kick->roll : 0;
        vs.body_height = kick ? kick->height : 0;
        // The player's entities as the main view's are gathered: the frame's interpolation switches and
        // visible weapons, and the models an effect binding hides. The temporary placements follow below.
        std::vector<EntityInstance> list;
        EntityGatherInputs g;
        g.lerp_models = settings.lerp_models != 0;
        g.lerp_move = settings.lerp_move != 0;
        g.models = ctx.state.model_table;
        g.vwep = ctx.state.vwep_port.get();
        // Uses this client's own precache, and comes before the gather, which receives the result
        // through vs.
        model_suppression_build(in.model_bindings, view.client->model_precache, vs.model_suppressed);
        view_entities_gather(vs, *view.client, g, list);
        for (auto& inst : list)
            if (inst.view_only) {
                inst.view_mask = b;
                ctx.instances.push_back(inst);
            }
        // Instances without an entity number cannot be matched against the shared list and are
        // left out here.
        for (auto& inst : list)
            if (!inst.view_only && inst.entity != 0 && !seen.contains(inst.entity)) {
                inst.view_mask = b;
                ctx.instances.push_back(inst);
            }
        if (ctx.state.model_loader) {
            for (const auto& p : view.client->beam_segments) {
                if (placed.contains(placement_key(p.model, p.origin))) continue;
                ModelLoadResult m = model_for_name(ctx.state.model_cache, *ctx.state.model_loader, p.model);
                if (m.state == kModelFailed) continue;
                EntityInstance inst;
                inst.model = m.handle;
                inst.origin = p.origin;
                inst.angles = {p.pitch, p.yaw, p.roll};
                inst.view_mask = b;
                ctx.instances.push_back(inst);
            }
        }
    }
}

} // namespace zorva::view
