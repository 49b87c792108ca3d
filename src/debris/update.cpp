// The debris system's frame update, in its order: keep or drop records, caps, reactions to this frame's
// explosions and shots, mark pruning, the entity scan, movers, shrapnel, the hit sources, the fixed
// steps and the trails.
#include "src/debris/caps.h"
#include "src/debris/debris.h"
#include "src/debris/gib_bursts.h"
#include "src/debris/math/vec.h"
#include "src/debris/motion.h"
#include "src/debris/ragdoll.h"
#include "src/debris/rng.h"
#include "src/debris/scan.h"
#include "src/debris/shrapnel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::debris {

// Levels above 1 share the last row. The rows are filled by position, so they must keep the order
// in which the struct declares its fields.
DebrisQualityProfile debris_quality_profile(uint8_t level, uint64_t max_ragdolls, bool movers) {
    // The clamp is repeated here because the function is also called directly, without the one in
    // debris_update.
    const uint64_t m = std::clamp<uint64_t>(max_ragdolls, 1, 128);
    const float inf = std::numeric_limits<float>::infinity();
    DebrisQualityProfile p;
    if (level == 0) {
        p = {6, 3, 3, std::min<uint64_t>(m, 16), 32, 24, 6, 3, 6, 4, 4, 2, 1.0f / 30, 12, 8, true, false};
    } else if (level == 1) {
        p = {8, 4, 5, std::min<uint64_t>(m, 32), 64, 48, 10, 4, 8, 6, 6, 3, 1.0f / 45, 24, 16, false, movers};
    } else {
        // An infinite life cap leaves a life unchanged when the update takes the minimum of the
        // two.
        p = {12, 6, 6, m, 128, 96, 14, 6, 10, 10, 8, 4, 1.0f / 60, inf, inf, false, movers};
    }
    return p;
}

// An index past the end counts as shown, which is also the state after a reset empties the vector.
bool debris_entity_hidden(const zclient::ClientState& cl, uint64_t e) {
    return e < cl.debris_hidden.size() && cl.debris_hidden[static_cast<std::size_t>(e)] != 0;
}

// An index past the end is ignored, so the flags must have grown to the entity count before this
// can hide anything.
void debris_hide(zclient::ClientState& cl, uint64_t e) {
    if (e < cl.debris_hidden.size()) cl.debris_hidden[static_cast<std::size_t>(e)] = 1;
}

void debris_unhide(zclient::ClientState& cl, uint64_t e) {
    if (e < cl.debris_hidden.size()) cl.debris_hidden[static_cast<std::size_t>(e)] = 0;
}

// An entity is present only if the latest message updated it; one that stayed behind in the list
// with an older time counts as gone.
bool debris_entity_present(const zclient::ClientState& cl, uint64_t e) {
    return e < cl.entities.size() && cl.entities[static_cast<std::size_t>(e)].msg_time == cl.mtime[0];
}

// The row check catches a number that now belongs to something else: the entity is there, but it
// is not the one the record was made for.
bool debris_entity_present(const zclient::ClientState& cl, uint64_t e, uint64_t row) {
    return debris_entity_present(cl, e) && cl.entities[static_cast<std::size_t>(e)].model == row;
}

// Assigning a fresh system resets every field not saved here. The shard model's handle is always
// carried over, its built mark only on request. Clearing the flags shows all entities again; the
// client may be null.
void debris_reset(DebrisSystem& s, zclient::ClientState* client, bool keep_shard_model) {
    const uint32_t handle = s.shard_model, built = s.shard_built;
    s = DebrisSystem{};
    s.shard_model = handle;
    s.shard_built = keep_shard_model ? built : 0;
    if (client) client->debris_hidden.clear();
}

// Returns pitch, yaw and roll in degrees and expects a unit quaternion. A quarter turn about z,
// (0, 0, 0.707, 0.707), gives yaw atan2(1, 0) = 90 and leaves the other two at 0.
Vec3 debris_piece_angles(const DebrisPiece& piece) {
    const auto [x, y, z, w] = piece.orientation;
    constexpr float deg = 180.0f / std::numbers::pi_v<float>;
    // Rounding can carry the sine slightly past 1, where asin would return NaN, hence the clamp.
    const float pitch = -std::asin(std::clamp(2 * (w * y - x * z), -1.0f, 1.0f));
    const float yaw = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
    const float roll = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
    return {pitch * deg, yaw * deg, roll * deg};
}

namespace {

// Adds the impulse straight to the velocity and a random spin that grows with it: a push of 500
// scales each axis by 15. It draws three random numbers per call, so the order of calls decides
// the result for a given seed. Even a zero impulse wakes the piece.
void kick(DebrisPiece& p, Vec3 impulse, DebrisRng& rng) {
    p.velocity = p.velocity + impulse;
    const float k = length(impulse) * 0.03f;
    p.spin.x += k * rng.signed_unit();
    p.spin.y += k * rng.signed_unit();
    p.spin.z += k * rng.signed_unit();
    p.at_rest = 0;
    p.rest_timer = 0;
}

// Pushes every body link within 220 units and every piece within 200, both fading linearly with
// distance. A body close to the blast is marked to burst instead when gibs are on.
void explosion_at(DebrisSystem& s, Vec3 e, bool gibs, float force, double now, DebrisRng& rng) {
    s.explosions.push_back({e, now});
    for (Ragdoll& r : s.ragdolls) {
        // The distance is taken to the surface of the nearest link, so it is negative when the
        // blast lies inside one. A body without links cannot burst.
        if (gibs && !r.positions.empty()) {
            float nearest = std::numeric_limits<float>::infinity();
            for (std::size_t i = 0; i < r.positions.size(); ++i)
                nearest = std::min(nearest, length(r.positions[i] - e) - r.radii[i]);
            if (nearest < 28) {
                // Close enough to burst a little later, instead of being pushed.
                if (!r.gib_mark.set) r.gib_mark = {true, now + 0.1, e};
                // A mark already set is left alone, so a second blast neither delays the burst nor
                // moves its centre.
                continue;
            }
        }
        bool pushed = false;
        for (std::size_t i = 0; i < r.positions.size(); ++i) {
            const Vec3 off = r.positions[i] - e;
            const float d = length(off);
            if (!(d < 220)) continue;
            const Vec3 n = d > 0 ? off * (1.0f / d) : Vec3{};
            // The strength is a speed times the body's step, because bodies keep their motion as a
            // distance per step. At 110 units and force 1 it is 260 units per second, or about 4.3
            // units at a step of 1/60.
            const float st = (1 - d / 220) * 520 * force * r.step;
            // A link's velocity is the gap between its current and previous position, so moving
            // the previous one backwards throws the link forwards. The added 0.6 lifts it even
            // when the blast is at its centre.
            r.previous[i] = r.previous[i] - Vec3{n.x * st, n.y * st, (n.z + 0.6f) * st};
            pushed = true;
        }
        if (pushed) {
            r.asleep = 0;
            r.sleep_timer = 0;
        }
    }
    for (DebrisPiece& p : s.pieces) {
        const Vec3 off = p.position - e;
        const float d = length(off);
        if (!(d < 200)) continue;
        const Vec3 n = d > 0 ? off * (1.0f / d) : Vec3{};
        // At 100 units and force 1 the strength is 250: a piece level with the blast gets 250 away
        // from it and 125 upwards.
        const float strength = (1 - d / 200) * 500 * force;
        kick(p, {n.x * strength, n.y * strength, (n.z + 0.5f) * strength}, rng);
    }
}

// Treats the shot as a segment from the estimated source to the hit point. Each body reacts at the
// link nearest to that segment, and each piece reacts if the segment passes within its radius plus
// 6.
void shot_at(DebrisSystem& s, const DebrisFrameInput& in, Vec3 point, double now, DebrisRng& rng) {
    const Vec3 src = in.services->hit_source_estimate(in.view_origin, point);
    const Vec3 d = point - src;
    const float l = length(d);
    // With source and point equal, or a length that is not finite, the direction becomes zero and
    // the shot only lifts.
    const Vec3 u = l > 0 && std::isfinite(l) ? d * (1.0f / l) : Vec3{};
    const Vec3 w = (u * 200 + Vec3{0, 0, 60}) * in.force;
    s.hits.push_back({src, point, now});
    for (Ragdoll& r : s.ragdolls) {
        if (r.positions.empty()) continue;
        std::size_t q = 0;
        float gap = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < r.positions.size(); ++i) {
            const float g = ragdoll_link_distance(r, i, src, u, std::isfinite(l) ? l : 0.0f);
            if (g < gap) {
                gap = g;
                q = i;
            }
        }
        // Only a distance below zero counts as a hit. The negated test also skips a body for which
        // no link gave a usable distance.
        if (!(gap < 0)) continue;
        const Vec3 at = r.positions[q];
        // The push spreads from the struck link to those within 20 units: a link 10 units away
        // gets half. As with explosions, it goes into the previous position.
        for (std::size_t j = 0; j < r.positions.size(); ++j) {
            const float d = length(r.positions[j] - at);
            if (!(d < 20)) continue;
            const float st = (1 - d / 20) * r.step * in.force;
            r.previous[j] = r.previous[j] - Vec3{260 * u.x * st, 260 * u.y * st, (260 * u.z + 40) * st};
        }
        r.asleep = 0;
        r.sleep_timer = 0;
    }
    for (DebrisPiece& p : s.pieces) {
        // Projects the piece onto the segment and clamps to its ends, so a piece behind the source
        // or beyond the hit point is measured from the nearer end.
        const float t = std::clamp(dot(u, p.position - src), 0.0f, std::isfinite(l) ? l : 0.0f);
        const Vec3 c = src + u * t;
        if (length(p.position - c) < p.radius + 6) kick(p, w, rng);
    }
}

void reactions(DebrisSystem& s, const DebrisFrameInput& in, double now) {
    // The generator is a local copy. It starts from the fixed seed once and then continues from
    // the state saved by the frame before.
    DebrisRng rng{s.rng_seeded ? s.rng_state : kDebrisSeed};
    for (const zclient::Impact& i : in.impacts) {
        // Kind 2 is an explosion; every other kind is handled as a shot.
        if (i.kind == 2)
            explosion_at(s, i.origin, in.gibs != 0, in.force, now, rng);
        else
            shot_at(s, in, i.origin, now, rng);
    }
    // Blood points leave a hit mark with an estimated source but move nothing.
    for (const Vec3& b : in.client->blood_points)
        s.hits.push_back({in.services->hit_source_estimate(in.view_origin, b), b, now});
    // Without this write-back each frame would draw the same random numbers again.
    s.rng_state = rng.state;
    s.rng_seeded = 1;
}

// Adopted pieces whose entity is gone, or whose life ran out (the entity then stays hidden as long as
// it keeps its frame), spawned pieces whose life ran out, and the consumed entities that changed.
void keep_or_drop(DebrisSystem& s, zclient::ClientState& cl) {
    // Pieces go first because they may add consumed records, which the second pass then checks in
    // the same call.
    std::erase_if(s.pieces, [&](const DebrisPiece& p) {
        if (p.origin_kind == 1) {
            // This must come before the life check: it proves that the index is inside the entity
            // list, which the frame lookup below relies on.
            if (!debris_entity_present(cl, p.entity, p.model_row)) {
                debris_unhide(cl, p.entity);
                return true;
            }
            if (p.life <= 0) {
                const int32_t frame = cl.entities[static_cast<std::size_t>(p.entity)].frame;
                // The entity is not unhidden here. The record takes over from the piece and keeps
                // it hidden while this frame stays.
                s.consumed[p.entity] = {p.model_row, 1, static_cast<uint32_t>(frame)};
                return true;
            }
            return false;
        }
        return p.life <= 0;
    });
    std::erase_if(s.consumed, [&](const auto& kv) {
        const uint64_t e = kv.first;
        const ConsumedEntity& c = kv.second;
        bool drop = !debris_entity_present(cl, e, c.model_row);
        if (!drop) {
            const int32_t frame = cl.entities[static_cast<std::size_t>(e)].frame;
            // Kind 0 stays consumed through the whole run of death frames, while the other kind is
            // tied to a single frame. A row without model info cannot confirm a death frame and is
            // dropped.
            if (c.kind == 0) {
                const auto it = s.model_info.find(c.model_row);
                drop = it == s.model_info.end() || !debris_death_frame(it->second.get(), frame);
            } else {
                // The frame was stored as unsigned, so it is converted the same way here and a
                // negative frame still matches itself.
                drop = static_cast<uint32_t>(frame) != c.frame;
            }
        }
        if (drop) debris_unhide(cl, e);
        return drop;
    });
}

} // namespace

void debris_update(DebrisSystem& s, bool enabled, const DebrisFrameInput& raw) {
    // Settings out of range (NaN or infinite too) take the lower clamp, never an impulse of NaN.
    DebrisFrameInput in = raw;
    in.force = std::isfinite(raw.force) ? std::clamp(raw.force, 0.0f, 6.0f) : 0.0f;
    in.max_ragdolls = std::clamp<uint64_t>(raw.max_ragdolls, 1, 128);
    // Only a gravity that is not finite falls back to 800; zero is a valid setting and stays.
    if (!std::isfinite(in.gravity)) in.gravity = 800;
    // Cleared before the early returns, so a frame that does nothing leaves no burst points from
    // the one before.
    s.burst_points.clear();
    if (!enabled) {
        // Everything goes at once and every hidden entity shows again; after that, nothing happens
        // until the switch comes back.
        if (s.active) debris_reset(s, in.client, true);
        return;
    }
    if (!in.client || !in.services) return;
    zclient::ClientState& cl = *in.client;
    const double now = cl.time;
    // The world is taken once and kept until a reset, whatever the input offers later. Setting
    // last_time along with it makes the first elapsed time 0.
    if (!s.world) {
        if (!in.world) return;
        s.world = in.world;
        s.last_time = now;
    }
    s.active = 1;
    const DebrisQualityProfile profile = debris_quality_profile(in.quality, in.max_ragdolls, in.movers != 0);
    if (s.step <= 0) {
        s.step = profile.step;
    } else if (std::fabs(s.step - profile.step) > 1e-6f) {
        // A new step keeps every body's velocity: its last motion is rescaled to the new step.
        for (Ragdoll& r : s.ragdolls) {
            if (!(std::fabs(r.step - profile.step) > 1e-6f)) continue;
            // From 1/60 to 1/30 the scale is 2: a link that moved 1 unit per step now moves 2,
            // which is the same speed.
            const float scale = profile.step / r.step;
            const std::size_t n = std::min(r.positions.size(), r.previous.size());
            for (std::size_t i = 0; i < n; ++i)
                r.previous[i] = r.positions[i] - (r.positions[i] - r.previous[i]) * scale;
            r.step = profile.step;
        }
        s.step = profile.step;
    }
    s.elapsed = static_cast<float>(now - s.last_time);
    s.last_time = now;
    // The flags only grow, with new entries shown. This has to precede anything that hides an
    // entity, since hiding past the end does nothing.
    if (cl.debris_hidden.size() < cl.entities.size()) cl.debris_hidden.resize(cl.entities.size(), 0);

    if (!in.ragdolls) {
        // The entities are shown before the bodies are cleared, because only the bodies know which
        // ones they hid.
        for (const Ragdoll& r : s.ragdolls) debris_unhide(cl, r.entity);
        s.ragdolls.clear();
    }
    // A body whose entity left, changed model or stopped showing a death frame goes back to it.
    std::erase_if(s.ragdolls, [&](const Ragdoll& r) {
        bool keep = debris_entity_present(cl, r.entity, r.model_row);
        if (keep) {
            const auto it = s.model_info.find(r.model_row);
            keep =
                it != s.model_info.end() &&
                debris_death_frame(it->second.get(), cl.entities[static_cast<std::size_t>(r.entity)].frame);
        }
        if (!keep) debris_unhide(cl, r.entity);
        return !keep;
    });
    keep_or_drop(s, cl);
    // Lives are only ever cut, never extended, so raising the quality later does not give lost
    // time back.
    for (Ragdoll& r : s.ragdolls) r.life = std::min(r.life, profile.ragdoll_life);
    for (DebrisPiece& p : s.pieces) {
        const float cap = p.origin_kind == 1 ? profile.adopted_life
                          : p.bleeds         ? profile.gib_life + profile.gib_spread
                                             : profile.shard_life + profile.shard_spread;
        p.life = std::min(p.life, cap);
    }
    debris_trim_shrapnel(s, profile.shard_cap);
    debris_trim_gibs(s, profile.gib_cap);
    while (s.ragdolls.size() > profile.ragdoll_cap) ragdoll_evict(s, cl);

    reactions(s, in, now);
    // Pruning follows the reactions, so marks made this frame have age 0 and are still there for
    // the stages below. The negated comparison also drops a mark whose age is NaN.
    std::erase_if(s.explosions, [&](const ExplosionMark& m) { return !(now - m.time < 0.6); });
    std::erase_if(s.hits, [&](const HitMark& m) { return !(now - m.time < 0.3); });

    debris_scan_entities(s, in, profile, now);
    debris_movers_update(s, in, profile);
    if (in.shrapnel) debris_shrapnel(s, in, profile);
    // The refresh comes after the reactions, so this frame's shots were estimated before it.
    in.services->hit_sources_refresh(cl, now);
    ragdoll_gib_bursts(s, in, profile);
    debris_motion(s, in, profile);
    // The time taken off a body's life is limited to 0.1 s per frame, so a long stall does not use
    // it up at once; a clock that jumps back or is not finite counts as 0.
    ragdoll_life_update(s, cl, std::isfinite(s.elapsed) ? std::clamp(s.elapsed, 0.0f, 0.1f) : 0.0f);
    debris_trails(s, cl);
}

} // namespace zorva::debris
