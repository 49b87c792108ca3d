/*
 * Lays the particles of one effect along the line from start to end, and for beams also links
 * trail points into strips. A run settles which effect applies, runs the associated effect, passes
 * the content, time and chance tests, works out the spacing, then creates particles one by one. A
 * TrailSlot carries timing or distance, and the open end of a beam strip, from one call to the
 * next. Once particles are laid, start is moved to where the next one would go, so a caller that
 * keeps it continues with even spacing.
 */
#include "zpart/effects.h"
#include "zpart/particles.h"
#include "zpart/runtime.h"
#include "zpart/vec_ops.h"

#include <bit>
#include <cmath>

namespace zpart {

using namespace vec;

namespace {

// The progress fields of a slot are raw 32-bit words holding a float, so they pass through this
// pair of bit casts; a plain numeric conversion would corrupt them.
float slot_float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
uint32_t float_slot(float v) {
    return std::bit_cast<uint32_t>(v);
}

// Hands out an index rather than a reference, since growing the vector can move its elements. A
// reused point still has its old contents, so the caller overwrites all of it.
uint32_t take_trail_point(ParticleSystem& s) {
    if (!s.free_trail_points.empty()) {
        uint32_t i = s.free_trail_points.back();
        s.free_trail_points.pop_back();
        return i;
    }
    s.trail_points.emplace_back();
    return static_cast<uint32_t>(s.trail_points.size() - 1);
}

bool trail_points_full(const ParticleSystem& s) {
    return s.free_trail_points.empty() && s.trail_points.size() >= 2048;
}

} // namespace

// Returns false only for an unknown or undefined effect; true does not mean that anything was
// laid. A null trail means no state is kept between calls.
bool part_run_trail(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, Vec3& start, const Vec3& end,
                    EffectId effect, float time_step, int32_t key, TrailHandle* trail) {
    if (effect >= lib.effects.size() || lib.effects[effect].state == kUndefined) return false;
    // The lookup of buckets[effect] further down is not bounds checked and depends on this call.
    part_ensure_buckets(s, lib);
    {
        // The replacement is looked up once and not followed further. The scope ends before d is
        // bound, so everything below uses the final effect.
        const EffectDef& first = lib.effects[effect];
        if (s.settings.content_switch && first.inwater_effect && *first.inwater_effect < lib.effects.size() &&
            world.fx_world_ready() && (world.fx_point_contents(start) & kAnyLiquidOrSky))
            effect = *first.inwater_effect;
    }
    const EffectDef& d = lib.effects[effect];
    std::optional<uint32_t> slot;
    if (trail && !(d.flags & kFlagNoState)) slot = part_trail_slot_acquire(s, *trail);
    part_effect_side_requests(s, d, start, key);

    if (d.assoc && *d.assoc < lib.effects.size()) {
        // The associated effect advances its own copy, leaving start for this effect.
        Vec3 copy = start;
        if (slot) {
            TrailSlot& ts = s.trail_slots[*slot];
            // The slot stores the inner effect's handle in pieces, with bit 0 of link_flags as its
            // valid flag, so the associated effect finds its own state again on the next call.
            TrailHandle inner{(ts.link_flags & 1u) != 0, ts.next_generation, ts.next_slot};
            const uint32_t own = *slot;
            part_run_trail(s, lib, world, copy, end, *d.assoc, time_step, key, &inner);
            // Looked up again by index because the recursive call can acquire slots, and ts may no
            // longer refer to the right memory.
            TrailSlot& again = s.trail_slots[own];
            if (inner.valid) {
                again.link_flags |= 1u;
                again.next_slot = inner.slot;
                again.next_generation = inner.generation;
            } else {
                again.link_flags &= ~1u;
            }
        } else {
            part_run_trail(s, lib, world, copy, end, *d.assoc, time_step, key, nullptr);
        }
    }

    // Only this effect is held back by the contents at start; side requests and the associated
    // effect have already run.
    if (s.settings.content_switch && (d.flags & (kFlagNotUnderwater | kFlagUnderwater)) &&
        world.fx_world_ready()) {
        const uint32_t c = world.fx_point_contents(start);
        if ((d.flags & kFlagNotUnderwater) && (c & d.water_contents)) return true;
        if ((d.flags & kFlagUnderwater) && !(c & d.water_contents)) return true;
    }
    // With a spawn time, progress_a is the clock time of the next permitted run: at clock 10 with
    // a spawn time of 0.5, calls before 10.5 lay nothing. The time moves on even if the chance
    // roll below then fails.
    if (d.spawn_time != 0 && slot) {
        TrailSlot& ts = s.trail_slots[*slot];
        if (slot_float(ts.progress_a) > s.clock) return true;
        ts.progress_a = float_slot(s.clock + d.spawn_time);
    }
    if (rand_unit(s) > d.spawn_chance) return true;

    ParticleBucket& bucket = s.buckets[effect];
    const Vec3 delta = sub(end, start);
    float len = length(delta);
    // A zero move gets a zero direction instead of dividing by zero.
    const Vec3 k_dir = len > 0 ? mul(delta, 1.0f / len) : Vec3{0, 0, 0};

    float step;
    if (d.step != 0) {
        step = d.step / s.settings.density;
        // The extra count is added to the particles the step gives: length 100, step 10 and 5
        // extra make 15 particles, so the step becomes about 6.67.
        if (d.count_extra != 0) step = step > 0 ? len / (len / step + d.count_extra) : len / d.count_extra;
    } else {
        // Rate mode: the fraction left over is carried in the bucket. At 1.6 particles a call, the
        // first lays 1 and carries 0.6, the second reaches 2.2 and lays 2.
        const float q = time_step * d.count * s.settings.density + d.count_extra + bucket.count_carry;
        const int64_t n = trunc_i64(q);
        // Stored before the early return, so that small amounts add up over calls. A non-finite
        // value clears the carry instead of spoiling later calls.
        bucket.count_carry = std::isfinite(q) ? q - static_cast<float>(n) : 0;
        if (n < 1) return true;
        step = len / static_cast<float>(n);
    }
    // Shrinks the step to fit the line evenly, then lengthens the range to put a particle on both
    // ends: length 100 and step 30 give step 25 and length 125, thus five particles at 0, 25, 50,
    // 75 and 100.
    if (d.flags & kFlagAverageOut) {
        const float m = len / step;
        step = step * m / std::ceil(m);
        len = len + step;
    }
    // A step that is not a positive finite length (0/0 from a zero move included) lays nothing.
    if (!std::isfinite(step) || !(step > 0) || !std::isfinite(len)) return true;

    // Distance mode excludes effects with a spawn time because progress_a then holds a clock time.
    // Otherwise progress_b is the total distance moved and progress_a the distance already
    // covered. With step 10 and moves of 4, the first call lays one and covers 10, the second
    // reaches 8 and lays none, the third reaches 12 and lays another.
    const bool use_slot = slot && d.spawn_time == 0 && d.die != 0;
    float u = 0, e_end = len;
    if (use_slot) {
        TrailSlot& ts = s.trail_slots[*slot];
        const float acc = slot_float(ts.progress_b) + len;
        ts.progress_b = float_slot(acc);
        e_end = acc;
        u = slot_float(ts.progress_a);
    }
    // The loop adds a step to u before using it, so the first particle is at u + step: a start of
    // 1.5 steps leaves out just that one. Likewise the last normally lies at or past e_end, and
    // ending the window there leaves it out.
    const float window_start = (d.flags & kFlagNoSpreadFirst) ? u + 1.5f * step : u;
    const float window_end = (d.flags & kFlagNoSpreadLast) ? e_end : e_end + step;
    if (!(e_end > u)) return true;
    // Kept as a double, since a tiny step can give a count too large for an integer; the particle
    // cap still ends the loop.
    const double count = std::ceil((static_cast<double>(e_end) - u) / step);

    float angle_step = 0.024543693f, start_angle = 0;
    if (d.spawn_mode == kSpawnSpiral) {
        // The first parameter is the distance per full turn and the second the starting angle in
        // degrees; 90 becomes about 1.57 radians.
        if (d.spawn_param[0] != 0) angle_step = 6.2831853f / d.spawn_param[0];
        start_angle = d.spawn_param[1] * 0.017453292f;
    }
    const float q = std::sqrt(k_dir[0] * k_dir[0] + k_dir[1] * k_dir[1]);
    // Two axes at right angles to the travel. Moving along +x gives (0, -1, 0) and (0, 0, 1).
    // Vertical travel has no horizontal part to turn, so the preset axis stays, and a zero move
    // clears both.
    Vec3 across_r{0, -1, 0}, across_s;
    if (q > 0) across_r = {k_dir[1] / q, -k_dir[0] / q, 0};
    across_s = cross(across_r, k_dir);
    if (dot(k_dir, k_dir) == 0) across_r = across_s = {0, 0, 0};

    const uint64_t cap = particle_cap(s.settings.max_particles);
    const bool beam = d.type == kTypeBeam;
    const float h = d.spawn_org[0], vv = d.spawn_org[1], vh = d.spawn_vel[0], vz = d.spawn_vel[1],
                va = d.vel_add;
    Vec3 point = start;
    bool cut_short = false;
    uint32_t first_point = kNone32, prev_point = kNone32;
    for (double made = 0; made < count; made += 1) {
        // Tested before each allocation, for beams also against the trail point limit.
        if (s.live_particles >= cap || (beam && trail_points_full(s))) {
            cut_short = true;
            break;
        }
        ParticleHandle hnd = part_alloc_particle(s, effect, beam);
        u += step;
        if (beam) {
            uint32_t tp = take_trail_point(s);
            s.trail_points[tp] = {kNone32, static_cast<uint32_t>(hnd.index), k_dir, u, 0};
            if (prev_point == kNone32)
                first_point = tp;
            else
                s.trail_points[prev_point].next = tp;
            prev_point = tp;
        }
        part_init_life(s, d, hnd);
        float w = d.count * u;
        if (d.spawn_param[0] != 0) w /= d.spawn_param[0];
        const int64_t wt = trunc_i64(w);
        // Switches every four units of w: 5 has the bit set and shifts the colour by 8, while 9
        // does not.
        const bool bit2 = (wt & 4) != 0 || w >= 9.2233720368547758e18f;
        part_init_colour(s, lib.palette, d, hnd, (d.flags & kFlagCiTracer) && bit2 ? 8 : 0);
        if (d.atlas_frames != 1) {
            // Picks a random frame and wraps past the right edge to the next row. With atlas_step
            // 0.25, frame 5 moves st[0] from 0 to 1.25, which becomes 0.25 one row down. The loop
            // limit stops values that would not get below 1.
            auto kf = static_cast<float>(rand15(s) % static_cast<uint32_t>(std::max(d.atlas_frames, 1)));
            Particle& p = part_particle(s, hnd);
            p.st[0] += kf * d.atlas_step;
            p.st[2] += kf * d.atlas_step;
            for (int n = 0; n < 64 && p.st[0] >= 1; ++n) {
                p.st[0] -= 1;
                p.st[2] -= 1;
                p.st[1] += d.atlas_step;
                p.st[3] += d.atlas_step;
            }
        }
        // Particles outside the spread window keep these values: on the line, with only the
        // vel_add part against the travel.
        Vec3 org = point, vel = mul(k_dir, -va);
        const bool spread = window_start <= u && u < window_end;
        if (spread) {
            switch (d.spawn_mode) {
            case kSpawnCircle:
            case kSpawnSpiral: {
                float a = angle_step * u;
                if (d.spawn_mode == kSpawnSpiral) a += start_angle;
                const uint32_t ix = part_table_index(a);
                const float c = part_cos(ix), sn = part_sin(ix);
                const Vec3 ring = add(mul(across_r, c), mul(across_s, sn));
                org = add(point, mul(ring, h));
                if (d.spawn_mode == kSpawnCircle)
                    org = add(org, mul(Vec3{k_dir[0], k_dir[1], 50 * k_dir[2]}, a * step));
                vel = sub(mul(ring, vh), mul(k_dir, va));
                break;
            }
            case kSpawnBall: {
                float s1 = rand_signed(s), s2 = rand_signed(s), s3 = rand_signed(s);
                // The same direction and radius serve position and velocity, so with positive
                // settings particles fly away from the line.
                const Vec3 nn = normalize({s1, s2, s3});
                const float r = rand_unit(s);
                org = add(point, mul(Vec3{h * nn[0], h * nn[1], vv * nn[2]}, r));
                vel = sub(mul(Vec3{vh * nn[0], vh * nn[1], vz * nn[2]}, r), mul(k_dir, va));
                break;
            }
            case kSpawnTracer: {
                // Odd and even values of wt take opposite sides: with count 0.5 and no first
                // parameter, u = 10 gives 5 and one side, u = 12 gives 6 and the other.
                const float e = (wt & 1) ? 1.0f : -1.0f;
                const Vec3 side{k_dir[1], -k_dir[0], 0};
                org = add(point, mul(side, e * h));
                vel = sub(mul(side, e * vh), mul(k_dir, va));
                break;
            }
            case kSpawnDistBall: {
                const float sa = rand_signed(s), sb = rand_signed(s);
                float s1 = rand_signed(s), s2 = rand_signed(s), s3 = rand_signed(s);
                const Vec3 nn = normalize({s1, s2, s3});
                const float f = d.spawn_param[1] - (1 - sb * d.spawn_param[0]) * sa;
                org = add(point, mul(Vec3{h * nn[0], h * nn[1], vv * nn[2]}, f));
                vel = sub(mul(Vec3{vh * nn[0], vh * nn[1], vz * nn[2]}, f), mul(k_dir, va));
                break;
            }
            default: {
                float s1 = rand_signed(s), s2 = rand_signed(s), s3 = rand_signed(s);
                org = add(point, Vec3{h * s1, h * s2, vv * s3});
                vel = sub(Vec3{vh * s1, vh * s2, vz * s3}, mul(k_dir, va));
                break;
            }
            }
            if (d.org_add != 0) org = mad(org, k_dir, d.org_add);
        }
        {
            Particle& p = part_particle(s, hnd);
            p.org = org;
            p.vel = vel;
        }
        part_apply_world_random(s, d, hnd);
        Particle& p = part_particle(s, hnd);
        p.org = add(p.org, d.org_bias);
        point = mad(point, k_dir, step);
        // The random gap is also added to step, so u keeps pace with the real distance and later
        // gaps grow.
        if (d.count_rand != 0) {
            const float dd = rand_unit(s) / d.count_rand;
            point = mad(point, k_dir, dd);
            step += dd;
        }
        // Until here p.die is an amount to take off the lifetime; now it becomes an expiry time.
        // Clock 10, d.die 2 and p.die 0.5 give 11.5.
        p.die = s.clock + d.die - p.die;
        p.old_org = p.org;
    }
    start = point;

    // After a cut, the whole distance counts as covered, so the next call does not try to make up
    // the particles that found no room.
    if (use_slot) s.trail_slots[*slot].progress_a = float_slot(cut_short ? e_end : u);
    if (beam && first_point != kNone32) {
        const uint32_t head_before =
            bucket.trail_head < 0 ? kNone32 : static_cast<uint32_t>(bucket.trail_head);
        if (slot) {
            TrailSlot& ts = s.trail_slots[*slot];
            // The target is the last point of this trail's previous strip, if that can still be
            // extended.
            const bool open = ts.target != kNone32 && ts.target < s.trail_points.size();
            if (head_before == kNone32) {
                bucket.trail_head = static_cast<int32_t>(first_point);
            } else if (!open) {
                s.trail_points[prev_point].next = head_before;
                bucket.trail_head = static_cast<int32_t>(first_point);
            } else {
                // Splices the new points in behind the old end, which then stops being open. The
                // old end's next must be passed on first, or the rest of the list would be lost.
                TrailPoint& end_point = s.trail_points[ts.target];
                s.trail_points[prev_point].next = end_point.next;
                end_point.next = first_point;
                end_point.flags &= static_cast<uint8_t>(~kPointOpenEnd);
            }
            s.trail_points[prev_point].flags |= kPointOpenEnd;
            ts.target = prev_point;
            // With no room left, the strip is closed now and the slot forgets it, so a later call
            // starts a new strip.
            if (s.live_particles >= cap || trail_points_full(s)) {
                TrailPoint& last = s.trail_points[prev_point];
                last.flags = static_cast<uint8_t>((last.flags & ~kPointOpenEnd) | kPointStripEnd);
                ts.target = kNone32;
            }
        } else {
            TrailPoint& last = s.trail_points[prev_point];
            // Without a slot nothing can extend this strip, so it is closed at once and put at the
            // front of the bucket's list.
            last.flags |= kPointStripEnd;
            last.next = head_before;
            bucket.trail_head = static_cast<int32_t>(first_point);
        }
    }
    // The flag keeps an effect from being entered twice in active_effects.
    if (!bucket.active) {
        s.active_effects.insert(s.active_effects.begin(), effect);
        bucket.active = true;
    }
    return true;
}

} // namespace zpart
