/*
 * Turns the client's entities into the drawable instances of one view, appended in the order
 * visible entities, own body, static entities, temporary placements. An entity's position comes
 * from entity_lerp_transform and its animation from frame_blend; both compare the entity with the
 * history kept in the view and start a new blend when something changed. That history is indexed
 * by entity number, or by list position for static entities. The reset, snap and teleport flags
 * sit on the client's entity and are cleared once obeyed.
 */
#include "src/view/frame_entities.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace zorva::view {

namespace {

void frame_blend(EntityInstance& inst, const zclient::ClientEntity& e, uint32_t& flags, EntityLerp& lerp,
                 uint8_t model_type, double time, bool lerp_models) {
    if (model_type == 0) {
        inst.frame = std::max(e.frame, 0);
        inst.old_frame = 0;
        inst.frame_blend = 1;
        return;
    }
    // A reset or a different model makes both ends of the blend the same frame, since frames of
    // two models must not be mixed. The start one second back also puts a 0.1 s blend past its
    // end.
    if ((flags & kLerpResetFrame) || e.model != lerp.model) {
        lerp.model = e.model;
        lerp.frame = lerp.prev_frame = e.frame;
        lerp.frame_start = time - 1;
        flags &= ~kLerpResetFrame;
    } else if (e.frame != lerp.frame) {
        if (flags & kLerpSnapFrame) {
            lerp.frame = lerp.prev_frame = e.frame;
            lerp.frame_start = time - 1;
            flags &= ~(kLerpResetFrame | kLerpSnapFrame);
        } else {
            // The old target must move to prev_frame before it is overwritten. A change from frame
            // 3 to 4 at time 10 shows the two half mixed at 10.05 with the 0.1 s interval.
            lerp.prev_frame = lerp.frame;
            lerp.frame = e.frame;
            lerp.frame_start = time;
        }
    }
    inst.frame = std::max(e.frame, 0);
    if (lerp_models) {
        // The test on msg_time keeps the interval above zero. With a start of 10.0, a message time
        // of 10.2 and the clock at 10.05, the blend is 0.25.
        double interval = ((flags & kLerpMessageInterval) && lerp.frame_start < e.msg_time)
                              ? e.msg_time - lerp.frame_start
                              : 0.1;
        float f = static_cast<float>((time - lerp.frame_start) / interval);
        // std::clamp lets NaN through, so it is caught first and counts as a finished blend.
        inst.frame_blend = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
        inst.old_frame = std::max(lerp.prev_frame, 0);
    } else {
        inst.frame_blend = 1;
        inst.old_frame = inst.frame;
    }
}

void colours(EntityInstance& inst, const zclient::ClientEntity& e, const zclient::ClientState& cl,
             uint8_t type) {
    // The colormap counts from 1: entry 1 reads scoreboard slot 0, and 0 leaves the instance
    // without colours.
    if (type != 1 || e.colormap < 1 || static_cast<std::size_t>(e.colormap) > cl.scoreboard.size()) return;
    auto b = static_cast<uint8_t>(cl.scoreboard[static_cast<std::size_t>(e.colormap) - 1].colors);
    // The two nibbles are spread over two bytes, the high one going low: 0x4D becomes 0x0D04.
    inst.colours = static_cast<uint16_t>(((b >> 4) & 15) | ((b & 15) << 8));
    inst.has_colours = 1;
}

float entity_scale(const zclient::ClientEntity& e) {
    return static_cast<float>(e.scale) / 16.0f;
}

} // namespace

void model_suppression_build(std::span<const zpart::ModelEffectBinding> bindings,
                             std::span<const std::string> model_names, std::vector<uint8_t>& out) {
    out.clear();
    // A model's effect binding is its last one, as the particle stage resolves it; its flags decide.
    std::unordered_map<std::string_view, uint32_t> flags;
    bool any = false;
    for (const zpart::ModelEffectBinding& b : bindings) {
        if (b.kind != 1) continue;
        flags[b.model] = b.flags;
        // A binding that a later one for the same name overrides can still set this; the result
        // may then be a full table of zeros, not an empty one.
        any = any || (b.flags & zpart::kBindReplace);
    }
    if (!any) return;
    out.assign(model_names.size(), 0);
    for (std::size_t i = 0; i < model_names.size(); ++i) {
        if (model_names[i].empty()) continue;
        auto it = flags.find(model_names[i]);
        if (it != flags.end() && (it->second & zpart::kBindReplace)) out[i] = 1;
    }
}

float instance_alpha(uint8_t a) {
    return a == 0 ? 1.0f : static_cast<float>(a - 1) / 254.0f;
}

std::pair<Vec3, Vec3> entity_lerp_transform(zclient::ClientEntity& e, EntityLerp& lerp, double time,
                                            bool lerp_move) {
    if (e.flags & kLerpTeleport) {
        lerp.prev_origin = lerp.origin = e.origin;
        lerp.prev_angles = lerp.angles = e.angles;
        lerp.move_start = 0;
        e.flags &= ~kLerpTeleport;
        // Teleported: no in-between position, whatever the blend below says.
        return {e.origin, e.angles};
    }
    // A new target restarts the blend from the previous target, not from the point drawn last. The
    // history is kept up even when movement blending is off, so switching it on does not begin
    // from a stale position.
    if (e.origin != lerp.origin || e.angles != lerp.angles) {
        lerp.move_start = time;
        lerp.prev_origin = lerp.origin;
        lerp.prev_angles = lerp.angles;
        lerp.origin = e.origin;
        lerp.angles = e.angles;
    }
    if (!(lerp_move && (e.flags & kLerpMove))) return {e.origin, e.angles};
    double interval = ((e.flags & kLerpMessageInterval) && e.msg_time > lerp.move_start)
                          ? e.msg_time - lerp.move_start
                          : 0.1;
    float f = static_cast<float>((time - lerp.move_start) / interval);
    f = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
    Vec3 o, a;
    for (int i = 0; i < 3; ++i) {
        o[i] = lerp.prev_origin[i] + (lerp.origin[i] - lerp.prev_origin[i]) * f;
        float d = lerp.angles[i] - lerp.prev_angles[i];
        // Turns go the short way round: from 350 to 10 the difference of -340 becomes 20, and
        // halfway gives 360. The result is not wrapped back into 0..360.
        if (d > 180)
            d -= 360;
        else if (d < -180)
            d += 360;
        a[i] = lerp.prev_angles[i] + d * f;
    }
    return {o, a};
}

void view_entities_gather(ViewState& vs, zclient::ClientState& cl, const EntityGatherInputs& in,
                          std::vector<EntityInstance>& out) {
    // Grown before use and never shrunk here, because the loops below index it by entity number
    // without a check.
    if (vs.entity_lerps.size() < cl.entities.size()) vs.entity_lerps.resize(cl.entities.size());
    const double time = cl.time;
    auto usable = [&](uint64_t model) {
        return model < in.models.size() && in.models[model].state != kModelFailed;
    };
    auto instance_of = [&](zclient::ClientEntity& e, EntityLerp& lerp, Vec3 origin, Vec3 angles) {
        const ModelLoadResult& m = in.models[e.model];
        EntityInstance inst;
        inst.model = m.handle;
        inst.origin = origin;
        inst.angles = angles;
        frame_blend(inst, e, e.flags, lerp, m.type, time, in.lerp_models);
        inst.skin = std::max(e.skin, 0);
        colours(inst, e, cl, m.type);
        inst.alpha = instance_alpha(e.alpha);
        inst.scale = entity_scale(e);
        return inst;
    };
    for (uint64_t n : cl.visible_entities) {
        if (n >= cl.entities.size()) continue;
        // The client's debris stands in for it (an adopted gib).
        if (n < cl.debris_hidden.size() && cl.debris_hidden[n]) continue;
        auto& e = cl.entities[n];
        if (e.model < vs.model_suppressed.size() && vs.model_suppressed[e.model]) continue;
        if (!usable(e.model)) continue;
        auto [o, a] = entity_lerp_transform(e, vs.entity_lerps[n], time, in.lerp_move);
        EntityInstance inst = instance_of(e, vs.entity_lerps[n], o, a);
        inst.entity = (n == 0 || n == cl.view_entity) ? 0 : static_cast<uint32_t>(n);
        inst.is_player = n >= 1 && n <= cl.max_clients;
        out.push_back(inst);
        if (in.vwep) in.vwep->update(n, cl, out);
    }
    const uint64_t v = cl.view_entity;
    if ((vs.reflect_own_body || vs.chase_view) && v < cl.entities.size() && v >= 1 && v <= cl.max_clients) {
        auto& e = cl.entities[v];
        if (usable(e.model) && in.models[e.model].type == 1) {
            auto [o, a] = entity_lerp_transform(e, vs.entity_lerps[v], time, in.lerp_move);
            EntityInstance inst = instance_of(e, vs.entity_lerps[v], o, a);
            inst.origin.z += vs.body_height;
            inst.angles.x += vs.body_pitch;
            inst.angles.z += vs.body_roll;
            inst.entity = static_cast<uint32_t>(v);
            inst.is_player = 1;
            // A chase view wins when both switches are on, so exactly one of these two marks is
            // set.
            inst.view_only = vs.chase_view ? 0 : 1;
            inst.chase_body = vs.chase_view ? 1 : 0;
            out.push_back(inst);
            if (in.vwep) in.vwep->update(v, cl, out);
        }
    }
    if (vs.static_lerps.size() < cl.static_entities.size()) vs.static_lerps.resize(cl.static_entities.size());
    for (std::size_t i = 0; i < cl.static_entities.size(); ++i) {
        auto& e = cl.static_entities[i];
        if (!usable(e.model)) continue;
        // Static entities skip movement blending and stand at their own origin; their history
        // serves only the frame blend.
        EntityInstance inst = instance_of(e, vs.static_lerps[i], e.origin, e.angles);
        out.push_back(inst);
    }
    // Placements name their model, so they need both the cache and the loader. They keep no
    // history, and the fields not set here stay at their defaults.
    if (in.cache && in.loader) {
        for (const auto& p : in.placements) {
            ModelLoadResult m = model_for_name(*in.cache, *in.loader, p.model);
            if (m.state == kModelFailed) continue;
            EntityInstance inst;
            inst.model = m.handle;
            inst.origin = p.origin;
            inst.angles = {p.pitch, p.yaw, p.roll};
            out.push_back(inst);
        }
    }
}

} // namespace zorva::view
