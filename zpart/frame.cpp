/*
 * Advances the particle system by one frame and appends what is visible to the geometry.
 * part_frame fixes the time step, marks particles for removal when limits are reached, emits from
 * brush surfaces, moves every active effect, draws them, and finally runs the deferred work.
 * Trails, spawns and stains that arise while particles are walked are queued, because running them
 * at once could grow the containers being walked. The clock moves on at the very end, so all
 * passes of a frame compare lifetimes against the same moment. The draw pass rebuilds the list of
 * active effects from the buckets that still hold something.
 */
#include "zpart/effects.h"
#include "zpart/particles.h"
#include "zpart/runtime.h"
#include "zpart/vec_ops.h"

#include <algorithm>
#include <cmath>

namespace zpart {

using namespace vec;

namespace {

constexpr uint32_t kKillBatch = 256;
// Bounds the walk along one strip, so a list that loops still ends.
constexpr uint32_t kMaxStripSteps = 4096;
constexpr uint32_t kMaxTriangleEmissions = 4097;

// The ramp must not be empty, or the clamp would have an upper bound of -1. With 4 entries,
// position 4.0 gives entry 3.
std::size_t ramp_entry(const EffectDef& d, float k) {
    const int64_t i = trunc_i64(k);
    const auto last = static_cast<int64_t>(d.ramp.size()) - 1;
    return static_cast<std::size_t>(std::clamp<int64_t>(i, 0, last));
}

// The ramp's colour change at ramp position k; false when the effect has no ramp to apply.
bool apply_ramp(const EffectDef& d, float k, float dt, Vec3& rgb, float& alpha, float* scale) {
    if (d.ramp.empty() || d.ramp_mode == kRampNone) return false;
    const float r_len = static_cast<float>(d.ramp.size());
    switch (d.ramp_mode) {
    // Entries are rates per second here. Colour and scale are added but alpha is subtracted: an
    // alpha rate of 0.5 over a step of 0.1 lowers alpha by 0.05.
    case kRampDelta: {
        const RampEntry& e = d.ramp[ramp_entry(d, k)];
        rgb = {rgb[0] + e.r * dt, rgb[1] + e.g * dt, rgb[2] + e.b * dt};
        alpha -= e.alpha * dt;
        if (scale) *scale += e.scale * dt;
        return true;
    }
    // The entry replaces the current values outright, so whatever colour was there before is lost.
    case kRampNearest: {
        const RampEntry& e = d.ramp[ramp_entry(d, k)];
        rgb = {e.r, e.g, e.b};
        alpha = e.alpha;
        if (scale) *scale = e.scale;
        return true;
    }
    case kRampLerp: {
        // Position 1.25 lies a quarter of the way from entry 1 to entry 2. Past the last entry
        // both neighbours are the same one, so the result holds still; an infinite position takes
        // a fraction of 0, since infinity times a zero difference would give NaN.
        const std::size_t i = ramp_entry(d, k);
        const std::size_t j = std::min(i + 1, d.ramp.size() - 1);
        const float f = std::isfinite(k) ? std::min(k, r_len) - static_cast<float>(i) : 0;
        const RampEntry& a = d.ramp[i];
        const RampEntry& b = d.ramp[j];
        rgb = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
        alpha = a.alpha + (b.alpha - a.alpha) * f;
        if (scale) *scale = a.scale + (b.scale - a.scale) * f;
        return true;
    }
    default:
        return false;
    }
}

// Picks the effects whose particles have to go through part_update_particle one at a time. An
// effect with flurry alone changes path from frame to frame with the tick, so the movement
// arithmetic there and in fast_step has to stay the same.
bool needs_full_step(const ParticleSystem& s, const EffectDef& d) {
    return (!d.ramp.empty() && d.ramp_mode != kRampNone) || d.emit_effect.has_value() ||
           (d.clip_effect.has_value() && s.settings.bouncy_sparks) || (d.flurry != 0 && s.flurry_tick);
}

// An index outside the store counts as dead. A particle whose end equals the clock is still alive
// for that frame.
bool particle_dead(const ParticleSystem& s, uint32_t index, float c) {
    return index >= s.particles.size() || c > s.particles[index].die;
}

// Nothing is removed here. Setting the end time to -1 puts it behind the clock, and the motion and
// draw passes then unlink the entry in the usual way.
void kill_over_limits(ParticleSystem& s) {
    if (s.free_decals.empty() && !s.decals.empty() &&
        s.decals.size() >= particle_cap(s.settings.max_decals)) {
        for (uint32_t n = 0; n < kKillBatch; ++n) {
            // The cursor carries over between frames, so successive batches go round the whole
            // store and do not hit the same decals again.
            const uint64_t i = s.decal_kill_cursor % s.decals.size();
            s.decals[i].die = -1;
            s.decal_kill_cursor = (i + 1) % s.decals.size();
        }
    }
    if (s.live_particles < particle_cap(s.settings.max_particles)) return;
    uint64_t budget = kKillBatch;
    const std::size_t n = s.active_effects.size();
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t at = (s.particle_kill_cursor + step) % n;
        ParticleBucket& b = s.buckets[s.active_effects[at]];
        // Takes from the front of each bucket, where the earliest added particles are. With
        // buckets of 100 and 300, the batch of 256 takes 100 and then 156, and the next frame
        // starts at the effect after the second one.
        const uint64_t take = std::min<uint64_t>(budget, b.particles.size());
        for (uint64_t i = 0; i < take; ++i) b.particles[i].die = -1;
        budget -= take;
        if (budget == 0) {
            s.particle_kill_cursor = (at + 1) % n;
            return;
        }
    }
    // The buckets could not fill the batch, so the remainder is taken from the global store. The
    // same cursor now serves as an index there, which is why it is reduced by the store's size on
    // each use.
    ++s.particle_kill_cursor;
    if (s.particles.empty()) return;
    for (; budget > 0; --budget) {
        const uint64_t i = s.particle_kill_cursor % s.particles.size();
        s.particles[i].die = -1;
        s.particle_kill_cursor = i + 1;
    }
}

void surface_emission(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const FrameInput& frame) {
    if (!s.settings.rain || frame.brushes.empty() || s.settings.rain_quantity == 0) return;
    const uint64_t cap = particle_cap(s.settings.max_particles);
    for (const BrushInstance& inst : frame.brushes) {
        auto it = s.surface_emitters.find(inst.submodel);
        if (it == s.surface_emitters.end()) continue;
        SurfaceEmitter& em = it->second;
        // An emitter's time runs on only in frames that emit and list its submodel, so a surface
        // out of the list builds up no backlog.
        const double t_end = em.time + s.frametime;
        bool wait = false;
        for (SurfaceTriangle& tri : em.triangles) {
            if (wait) break;
            if (tri.effect >= lib.effects.size() || lib.effects[tri.effect].state == kUndefined) continue;
            const EffectDef& d = lib.effects[tri.effect];
            for (uint32_t emitted = 0; tri.next_emit < t_end; ++emitted) {
                // Ends this emitter's work for the frame. The triangle's next time stays where it
                // is, so the emissions it owes are made up in later frames. The count also ends
                // the loop when the interval is too small, or negative, to reach the end time.
                if (s.live_particles >= cap || emitted >= kMaxTriangleEmissions) {
                    wait = true;
                    break;
                }
                // Weight 5000, quantity 2 and frequency 1 give one emission a second. The time
                // advances before the tests below, so a rejected point uses up its turn.
                tri.next_emit +=
                    10000.0 / (static_cast<double>(tri.weight) * s.settings.rain_quantity * d.rain_frequency);
                // Separate declarations fix the order of the random draws. For draws from 0 to 1
                // the two edge weights sum to at most 1, which keeps the point inside the
                // triangle: 0.5, 0.5 and 0.4 give 0.25 and 0.3.
                const float r1 = rand_unit(s), r2 = rand_unit(s), r3 = rand_unit(s);
                const float a = r1 * r2, b = (1 - a) * r3;
                const Vec3 q = add(tri.origin, add(mul(tri.edge1, a), mul(tri.edge2, b)));
                // The second axis is subtracted for the point and negated for the normal; the two
                // have to agree or particles would leave the surface the wrong way.
                const auto& ax = inst.axes;
                const Vec3 p{dot(ax[0], q) + inst.origin[0], inst.origin[1] - dot(ax[1], q),
                             dot(ax[2], q) + inst.origin[2]};
                // Thins emission with distance: at 768 units about half of the points pass, and
                // beyond 1536 none do.
                const float r4 = rand_unit(s);
                if (length(sub(p, frame.view_origin)) > 1536.0f * r4) continue;
                const Vec3 n{dot(ax[0], tri.normal), -dot(ax[1], tri.normal), dot(ax[2], tri.normal)};
                // Half a unit off the surface, so the contents test does not sample the plane
                // itself.
                const Vec3 at = mad(p, n, 0.5f);
                if (world.fx_point_contents(at) & kContentsSolid) continue;
                FxDir dir{true, n};
                part_spawn_effect(s, lib, world, at, dir, 1, tri.effect, nullptr);
            }
        }
        em.time = t_end;
    }
}

template <bool kMoves, bool kFriction> void fast_step(const EffectDef& d, Particle& p, float dt, float c) {
    if constexpr (kMoves) {
        // The position uses the velocity from before gravity and friction. Friction scales speed
        // by 1 - friction * dt, so 2 over a step of 0.1 leaves 80 percent.
        p.org = mad(p.org, p.vel, dt);
        p.vel[2] -= d.gravity * dt;
        if constexpr (kFriction)
            for (int k = 0; k < 3; ++k) p.vel[k] *= 1 - d.friction[k] * dt;
    }
    p.angle += p.angle_speed * dt;
    // Treats the end time less the nominal life as the birth. With a life of 2, a colour time of
    // 0.5 and an end at 10, the colour changes until 8.5.
    if (c < p.die - d.die + d.rgb_delta_time)
        for (int k = 0; k < 3; ++k) p.rgb[k] += d.rgb_delta[k] * dt;
    p.alpha += d.alpha_delta * dt;
    p.scale += d.scale_delta * dt;
}

// The dead are dropped and the living stepped in one walk over the bucket (each particle's step stands
// alone, so the order does not matter); a dead particle of a trail-emitting effect frees its slot.
template <bool kMoves, bool kFriction>
uint64_t sweep_and_step(ParticleSystem& s, const EffectDef& d, std::vector<Particle>& ps, float dt, float c) {
    const bool releases = d.emit_interval < 0;
    Particle* out = ps.data();
    Particle* const end = ps.data() + ps.size();
    for (Particle* it = ps.data(); it != end; ++it) {
        if (c > it->die) {
            // The release has to happen now, since the entry holding the handle is about to be
            // overwritten or cut off.
            if (releases) part_trail_slot_release(s, it->trail);
            continue;
        }
        // The write position never passes the read position, so survivors close the gaps in place
        // and keep their order.
        if (out != it) *out = *it;
        fast_step<kMoves, kFriction>(d, *out, dt, c);
        ++out;
    }
    const auto removed = static_cast<uint64_t>(end - out);
    ps.resize(ps.size() - removed);
    return removed;
}

void motion_pass(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, EffectId e) {
    const EffectDef& d = lib.effects[e];
    // An effect with no life is not stepped; draw_one_frame shows its particles once and drops
    // them.
    if (d.die == 0) return;
    const float c = s.clock;
    ParticleBucket& b = s.buckets[e];
    // Beam particles are kept in the global store, linked through next, because trail points refer
    // to them by index and must not see them move.
    if (d.type == kTypeBeam) {
        uint32_t prev = kNone32;
        uint32_t idx = b.global_head < 0 ? kNone32 : static_cast<uint32_t>(b.global_head);
        for (std::size_t guard = 0; idx != kNone32 && idx < s.particles.size() && guard <= s.particles.size();
             ++guard) {
            Particle& p = s.particles[idx];
            const uint32_t next = p.next;
            if (c > p.die) {
                if (prev == kNone32)
                    b.global_head = next == kNone32 ? -1 : static_cast<int32_t>(next);
                else
                    s.particles[prev].next = next;
                if (d.emit_interval < 0) part_trail_slot_release(s, p.trail);
                // The index is held back until the end of the frame. Until then trail points can
                // still read the dead particle's position, and the draw pass gets to mark them
                // dead before the index is given to a new particle.
                s.freed_particles.push_back(idx);
                --s.live_particles;
            } else {
                part_update_particle(s, lib, world, {true, e, idx}, e);
                prev = idx;
            }
            idx = next;
        }
        return;
    }
    auto& ps = b.particles;
    const float dt = s.frametime;
    if (!needs_full_step(s, d)) {
        uint64_t removed;
        if (!(d.flags & kFlagMoves))
            removed = sweep_and_step<false, false>(s, d, ps, dt, c);
        else if (d.flags & kFlagFriction)
            removed = sweep_and_step<true, true>(s, d, ps, dt, c);
        else
            removed = sweep_and_step<true, false>(s, d, ps, dt, c);
        s.live_particles -= std::min(s.live_particles, removed);
        return;
    }
    // The dead are removed before anything is stepped, because stepping queues trails that
    // remember a particle's position in this bucket. Closing gaps afterwards would point them at
    // the wrong particle.
    auto first_dead = std::find_if(ps.begin(), ps.end(), [c](const Particle& p) { return c > p.die; });
    if (first_dead != ps.end()) {
        auto out = first_dead;
        for (auto it = first_dead; it != ps.end(); ++it) {
            if (c > it->die) {
                if (d.emit_interval < 0) part_trail_slot_release(s, it->trail);
                continue;
            }
            *out++ = *it;
        }
        const auto removed = static_cast<uint64_t>(ps.end() - out);
        ps.erase(out, ps.end());
        s.live_particles -= std::min(s.live_particles, removed);
    }
    for (std::size_t i = ps.size(); i-- > 0;) part_update_particle(s, lib, world, {false, e, i}, e);
}

// Pops dead points off the head of a strip.
void pop_dead_head(ParticleSystem& s, ParticleBucket& b, float c) {
    // Bounded by the point count, so even a damaged list that loops ends.
    for (std::size_t guard = 0; guard <= s.trail_points.size() && b.trail_head >= 0 &&
                                static_cast<std::size_t>(b.trail_head) < s.trail_points.size();
         ++guard) {
        TrailPoint& pt = s.trail_points[b.trail_head];
        const bool open = pt.flags & kPointOpenEnd;
        const bool marked = pt.flags & kPointDead;
        // An open end stays in the list even when its particle is dead, until the trail slot that
        // targets it is released or reused.
        if (open || !(marked || particle_dead(s, pt.particle, c))) break;
        s.free_trail_points.push_back(static_cast<uint32_t>(b.trail_head));
        b.trail_head = pt.next == kNone32 ? -1 : static_cast<int32_t>(pt.next);
    }
    if (b.trail_head >= 0 && static_cast<std::size_t>(b.trail_head) >= s.trail_points.size())
        b.trail_head = -1;
}

void draw_segment(ParticleSystem& s, ParticleGeometry& g, EffectId e, TrailPoint& p, TrailPoint& q) {
    if (p.particle >= s.particles.size() || q.particle >= s.particles.size()) return;
    const Particle& pp = s.particles[p.particle];
    const Particle& pq = s.particles[q.particle];
    // The direction is stored on the later point, so the next segment finds it on its first point.
    // Segments therefore have to be drawn from head to tail.
    q.dir = normalize(sub(pq.org, pp.org));
    part_geom_beam_segment(g, e, p, q, pp, pq);
}

void draw_strip(ParticleSystem& s, ParticleGeometry& g, EffectId e, ParticleBucket& b, float c) {
    pop_dead_head(s, b, c);
    uint32_t idx = b.trail_head < 0 ? kNone32 : static_cast<uint32_t>(b.trail_head);
    for (uint32_t steps = 0; idx != kNone32 && idx < s.trail_points.size() && steps < kMaxStripSteps;
         ++steps) {
        TrailPoint& p = s.trail_points[idx];
        if (p.next == kNone32 || p.next >= s.trail_points.size()) {
            if (particle_dead(s, p.particle, c)) p.flags |= kPointDead;
            break;
        }
        // No segment starts at such a point. Instead the dead points right behind it are unlinked
        // and freed, up to the first one that is living or has an open end.
        if (p.flags & (kPointOpenEnd | kPointDead | kPointStripEnd)) {
            for (std::size_t guard = 0;
                 guard <= s.trail_points.size() && p.next != kNone32 && p.next < s.trail_points.size();
                 ++guard) {
                TrailPoint& q = s.trail_points[p.next];
                if (!(q.flags & kPointDead) || (q.flags & kPointOpenEnd)) break;
                s.free_trail_points.push_back(p.next);
                p.next = q.next;
            }
        } else {
            TrailPoint& q = s.trail_points[p.next];
            if (!(q.flags & kPointDead)) draw_segment(s, g, e, p, q);
        }
        // Marked after its segment is drawn, so a point whose particle has just died still appears
        // this frame and is skipped from the next one on.
        if (particle_dead(s, p.particle, c)) p.flags |= kPointDead;
        idx = p.next;
    }
}

void draw_one_frame(ParticleSystem& s, const EffectLibrary& lib, ParticleGeometry& g, EffectId e,
                    ParticleBucket& b, float c) {
    const EffectDef& d = lib.effects[e];
    // The comparison depends on the order of the type values: a type placed before
    // kTypeTexturedSpark would be drawn here too.
    const bool drawn = d.type <= kTypeTexturedSpark || d.type == kTypeUnclippedDecal;
    const bool emits = d.emit_effect && d.emit_start <= 0;
    if (!b.particles.empty()) {
        if (drawn) part_geom_emit(g, e, b.particles);
        if (emits)
            for (const Particle& p : b.particles)
                s.pending_spawns.push_back({p.org, p.vel, 1, *d.emit_effect});
        s.live_particles -= std::min<uint64_t>(s.live_particles, b.particles.size());
        b.particles.clear();
    }
    // The whole global list is handed back at once. Its links and positions stay readable because
    // freed indices are not reused before the deferred work, and the strip below still draws from
    // them.
    uint32_t idx = b.global_head < 0 ? kNone32 : static_cast<uint32_t>(b.global_head);
    for (std::size_t guard = 0; idx != kNone32 && idx < s.particles.size() && guard <= s.particles.size();
         ++guard) {
        const Particle& p = s.particles[idx];
        if (drawn) part_geom_emit_one(g, e, p);
        if (emits) s.pending_spawns.push_back({p.org, p.vel, 1, *d.emit_effect});
        s.freed_particles.push_back(idx);
        if (s.live_particles > 0) --s.live_particles;
        idx = p.next;
    }
    b.global_head = -1;
    pop_dead_head(s, b, c);
    idx = b.trail_head < 0 ? kNone32 : static_cast<uint32_t>(b.trail_head);
    for (uint32_t steps = 0; idx != kNone32 && idx < s.trail_points.size() && steps < kMaxStripSteps;
         ++steps) {
        TrailPoint& p = s.trail_points[idx];
        for (std::size_t guard = 0;
             guard <= s.trail_points.size() && p.next != kNone32 && p.next < s.trail_points.size(); ++guard) {
            TrailPoint& q = s.trail_points[p.next];
            if (!(q.flags & kPointDead)) break;
            s.free_trail_points.push_back(p.next);
            p.next = q.next;
        }
        if (!(p.flags & kPointStripEnd) && p.next != kNone32 && p.next < s.trail_points.size())
            draw_segment(s, g, e, p, s.trail_points[p.next]);
        // Each point is shown for one frame; the mark lets the next head pop remove it, unless its
        // end is still open.
        p.flags |= kPointDead;
        idx = p.next;
    }
}

void draw_pass(ParticleSystem& s, const EffectLibrary& lib, ParticleGeometry& g, EffectId e) {
    const EffectDef& d = lib.effects[e];
    ParticleBucket& b = s.buckets[e];
    const float c = s.clock;
    {
        uint32_t prev = kNone32;
        uint32_t idx = b.decal_head;
        for (std::size_t guard = 0; idx != kNone32 && idx < s.decals.size() && guard <= s.decals.size();
             ++guard) {
            Decal& dc = s.decals[idx];
            const uint32_t next = dc.next;
            // Expired decals go straight to the free list, since no new decal is placed until the
            // deferred work after this pass.
            if (c > dc.die) {
                if (prev == kNone32)
                    b.decal_head = next;
                else
                    s.decals[prev].next = next;
                s.free_decals.push_back(idx);
            } else {
                const float life = dc.die - c;
                // A decal with more time left than the effect's life keeps its colour. After that
                // the ramp runs over the remaining life: with a life of 4, 8 entries and 1 second
                // left, the position is (4 - 1) * 8 / 4 = 6.
                if (d.die >= life && d.die > 0) {
                    const float k = (d.die - life) * static_cast<float>(d.ramp.size()) / d.die;
                    Vec3 rgb{dc.rgba[0], dc.rgba[1], dc.rgba[2]};
                    float alpha = dc.rgba[3];
                    if (apply_ramp(d, k, s.frametime, rgb, alpha, nullptr))
                        dc.rgba = {rgb[0], rgb[1], rgb[2], alpha};
                }
                part_geom_decal(g, e, dc);
                prev = idx;
            }
            idx = next;
        }
    }
    if (d.die == 0) {
        draw_one_frame(s, lib, g, e, b, c);
    } else if (d.type == kTypeBeam) {
        draw_strip(s, g, e, b, c);
    } else if (d.type != kTypeHidden && !b.particles.empty()) {
        part_geom_emit(g, e, b.particles);
    }
    // The flag and the list have to agree: an effect either goes back on the active list or has
    // its flag cleared.
    if (!b.particles.empty() || b.global_head >= 0 || b.trail_head >= 0 || b.decal_head != kNone32) {
        s.active_effects.push_back(e);
    } else {
        b.active = false;
    }
}

void stamp_stain(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const PendingStain& st) {
    if (st.effect >= lib.effects.size()) return;
    const EffectDef& d = lib.effects[st.effect];
    Vec3 pos = st.position;
    int32_t entity = st.entity;
    // A stain on a brush model is stored relative to the model's origin. If no origin is found, it
    // is treated as part of the world, with entity 0 and its position unchanged.
    if (entity != 0) {
        if (std::optional<Vec3> o = world.fx_brush_model_origin(entity))
            pos = sub(pos, *o);
        else
            entity = 0;
    }
    const Vec3 n = mul(normalize(st.normal), -1);
    // Turns the stain by a random angle so repeated marks do not look alike. The cross product
    // with a fixed slanted vector gives a direction in the surface, and the cosine and sine terms
    // rotate it about the normal.
    const float theta = rand_unit(s) * 6.2831853f;
    const Vec3 t0 = cross(n, Vec3{0.60378677f, 0.60378677f, 0.5204642f});
    const Vec3 t1 = add(mul(t0, std::cos(theta)), mul(cross(n, t0), std::sin(theta)));
    // The factor runs from 0.75 to 1, so a stain of size 8 comes out between 6 and 8.
    const float size = st.size * (1.5f + 0.5f * rand_unit(s)) * 0.5f;
    DecalInfo info;
    info.effect = st.effect;
    info.entity = entity;
    info.origin = pos;
    info.normal = n;
    info.tangent_t = normalize(t1);
    info.tangent_s = normalize(cross(n, t1));
    const Vec4& tc = d.texcoords;
    // Texture coordinates are measured from the middle of the effect's image. An image spanning 0
    // to 0.5 on a stain of size 8 advances 0.0625 per unit.
    info.s_centre = (tc[0] + tc[2]) / 2;
    info.t_centre = (tc[1] + tc[3]) / 2;
    info.s_scale = (tc[2] - tc[0]) / size;
    info.t_scale = (tc[3] - tc[1]) / size;
    info.inv_half_size = 2 / size;
    part_spawn_decal(s, lib, world, info, size);
}

void deferred_work(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world) {
    // Each queue is swapped out before it is run, so work queued by these calls lands in the
    // emptied list and waits for the next frame.
    std::vector<PendingTrail> trails;
    trails.swap(s.pending_trails);
    for (PendingTrail& t : trails) {
        TrailHandle handle;
        const bool has = t.emitter.has_value();
        auto valid = [&](const ParticleHandle& h) {
            return h.global ? h.index < s.particles.size()
                            : h.bucket < s.buckets.size() && h.index < s.buckets[h.bucket].particles.size();
        };
        // The handle is copied out and written back because the trail may add particles and move
        // the storage under a reference. The emitter is checked again afterwards for the same
        // reason.
        if (has && valid(*t.emitter)) handle = part_particle(s, *t.emitter).trail;
        Vec3 start = t.start;
        part_run_trail(s, lib, world, start, t.end, t.effect, s.frametime, 0, has ? &handle : nullptr);
        if (has && valid(*t.emitter)) part_particle(s, *t.emitter).trail = handle;
    }
    std::vector<PendingSpawn> spawns;
    spawns.swap(s.pending_spawns);
    for (const PendingSpawn& p : spawns) {
        FxDir dir{true, p.direction};
        part_spawn_effect(s, lib, world, p.origin, dir, p.count, p.effect, nullptr);
    }
    std::vector<PendingStain> stains;
    stains.swap(s.pending_stains);
    for (const PendingStain& st : stains) stamp_stain(s, lib, world, st);
    // Freed indices become available after all deferred spawns. They go in reversed because
    // allocation takes from the back: 3, 7, 9 are appended as 9, 7, 3, and 3 is used first.
    s.free_particles.insert(s.free_particles.end(), s.freed_particles.rbegin(), s.freed_particles.rend());
    s.freed_particles.clear();
    s.clock += s.frametime;
}

} // namespace

void part_update_particle(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world,
                          const ParticleHandle& h, EffectId effect) {
    const EffectDef& d = lib.effects[effect];
    const float dt = s.frametime, c = s.clock;
    Particle& p = part_particle(s, h);
    const Vec3 old = p.org;
    if (d.flags & kFlagMoves) {
        p.org = mad(p.org, p.vel, dt);
        p.vel[2] -= d.gravity * dt;
        if (d.flags & kFlagFriction)
            for (int k = 0; k < 3; ++k) p.vel[k] *= 1 - d.friction[k] * dt;
        if (d.flurry != 0 && s.flurry_tick) {
            const uint32_t g1 = rand2(s), g2 = rand2(s);
            // The factor is 2 to the power -31, which maps a 32-bit draw to the range -1 to 1. A
            // flurry of 10 thus changes each horizontal speed by at most 10 per tick.
            p.vel[0] += d.flurry * (static_cast<float>(g1) * 4.656612873077393e-10f - 1);
            p.vel[1] += d.flurry * (static_cast<float>(g2) * 4.656612873077393e-10f - 1);
        }
    }
    p.angle += p.angle_speed * dt;
    // Elapsed life scaled to ramp entries: with a life of 2, 4 entries and 0.5 left, the position
    // is 3. A particle given more than the nominal life would start below zero, so it stays at 0
    // until the extra time is used up.
    const float k =
        d.die != 0 ? std::max(0.0f, (d.die - (p.die - c)) * static_cast<float>(d.ramp.size()) / d.die) : 0.0f;
    if (!apply_ramp(d, k, dt, p.rgb, p.alpha, &p.scale)) {
        if (c < p.die - d.die + d.rgb_delta_time)
            for (int i = 0; i < 3; ++i) p.rgb[i] += d.rgb_delta[i] * dt;
        p.alpha += d.alpha_delta * dt;
        p.scale += d.scale_delta * dt;
    }
    if (d.emit_effect) {
        // A negative interval asks for a continuous trail, drawn from the old position to the new
        // one in every step. Otherwise single spawns are spaced out: at clock 5, an interval of
        // 0.1 with a random part of 0.2 puts the next between 5.1 and 5.3.
        if (d.emit_interval < 0) {
            s.pending_trails.push_back({h, *d.emit_effect, old, p.org});
        } else if (c > p.next_emit) {
            p.next_emit =
                c + d.emit_interval + static_cast<float>(rand2(s)) * 2.3283064e-10f * d.emit_interval_rand;
            s.pending_spawns.push_back({p.org, p.vel, 1, *d.emit_effect});
        }
    }
    if (d.clip_effect && s.settings.bouncy_sparks) {
        const Vec3 moved = sub(p.org, p.old_org);
        // Short moves are saved up until they exceed 10 units. Returning here leaves old_org
        // alone, so the later trace covers the whole stretch. With a bounce of 0 each step is
        // traced.
        if (d.clip_bounce != 0 && dot(moved, moved) <= 100) return;
        ++s.traces_this_frame;
        // Once the frame's trace limit is used up, the particle moves on without a collision test
        // for this stretch.
        if (s.traces_this_frame <= s.settings.trace_limit) {
            const FxTrace t = world.fx_trace_line(p.old_org, p.org);
            if (t.fraction < 1) {
                // A negative bounce ends the particle on contact, and exactly -2 also leaves a
                // stain of the particle's current size.
                if (d.clip_bounce < 0) {
                    p.die = -1;
                    if (d.clip_bounce == -2)
                        s.pending_stains.push_back({effect, t.entity, p.org, t.normal, p.scale});
                    return;
                }
                if (*d.clip_effect != effect) {
                    p.die = -1;
                    p.vel = normalize(p.vel);
                    // The new effect heads along the surface normal scaled by the bounce, or along
                    // the particle's own path when the bounce is 0.
                    const Vec3 dir = d.clip_bounce != 0 ? mul(t.normal, d.clip_bounce) : p.vel;
                    // A clip effect without a positive count would make the spawn count infinite.
                    float count = 1;
                    if (*d.clip_effect < lib.effects.size()) {
                        const float ce = lib.effects[*d.clip_effect].count;
                        if (ce > 0 && std::isfinite(d.clip_count / ce)) count = d.clip_count / ce;
                    }
                    s.pending_spawns.push_back({t.end, dir, count, *d.clip_effect});
                    return;
                }
                // Takes out the speed into the surface, times the bounce: at -10 along the normal,
                // a bounce of 1.5 gives +5, and a bounce of 1 leaves the particle sliding.
                p.vel = mad(p.vel, t.normal, -d.clip_bounce * dot(p.vel, t.normal));
                p.org = t.end;
                // An untextured plain particle that has become slow ends here instead of bouncing
                // on; with a step of 0.02 the threshold is 20 units a second.
                if (d.texture.empty() && d.type == kTypeNormal && length(p.vel) < 1000 * dt) p.die = -1;
            }
        }
    }
    p.old_org = p.org;
}

void part_frame(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const FrameInput& frame,
                ParticleGeometry& g) {
    part_ensure_buckets(s, lib);
    if (g.library == nullptr) g.library = &lib;
    g.clock = s.clock;
    s.time = frame.time;
    // A clock that runs backwards gives a step of 0, and a long pause counts as one second at
    // most. NaN passes through the clamp, hence the check after it.
    s.frametime = static_cast<float>(std::clamp(s.time - s.prev_time, 0.0, 1.0));
    if (!std::isfinite(s.frametime)) s.frametime = 0;
    s.prev_time = s.time;
    s.freed_particles.clear();
    // The tick is on for a single frame, at random gaps of 0.1 to 0.4 seconds.
    s.flurry_timer -= s.frametime;
    if (s.flurry_timer < 0) {
        s.flurry_timer = 0.1f + 0.3f * rand_unit(s);
        s.flurry_tick = true;
    } else {
        s.flurry_tick = false;
    }

    kill_over_limits(s);
    surface_emission(s, lib, world, frame);
    s.frame_submodels.clear();
    for (const BrushInstance& b : frame.brushes) s.frame_submodels.push_back(b.submodel);
    // The geometry may already hold data from earlier calls, so the frame's own share is found by
    // subtraction.
    const std::size_t vertices = g.vertices.size(), indices = g.indices.size();

    // The passes read the old list while draw_pass fills the new one. An id no longer in the
    // library is skipped and so drops out.
    std::swap(s.processing_effects, s.active_effects);
    s.active_effects.clear();
    s.traces_this_frame = 0;
    for (EffectId e : s.processing_effects)
        if (e < lib.effects.size()) motion_pass(s, lib, world, e);
    for (EffectId e : s.processing_effects)
        if (e < lib.effects.size()) draw_pass(s, lib, g, e);
    deferred_work(s, lib, world);
    s.frame_vertices = g.vertices.size() - vertices;
    s.frame_indices = g.indices.size() - indices;
}

} // namespace zpart
