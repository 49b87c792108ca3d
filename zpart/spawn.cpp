/*
 * Fires an effect: walks its assoc chain and lets each member add particles, a beam strip or a
 * decal to the system. A member passes a contents gate and works out a count; each particle then
 * gets an offset and a spread from the spawn shape, both turned from a local frame built on the
 * direction into world space. Trail slots carry the leftover count and the next allowed firing
 * time between calls, with a separate slot for each chain member. A decal that is placed replaces
 * the direction, so the members after it are aimed along its normal.
 */
#include "zpart/effects.h"
#include "zpart/particles.h"
#include "zpart/runtime.h"
#include "zpart/vec_ops.h"

#include "zformats/mdl.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace zpart {

using namespace vec;

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

struct Frame {
    // The frame for an effect without a direction: local z points down, so a positive vel_add or
    // org_add moves particles towards negative world z.
    Vec3 u{1, 0, 0}, v{0, 1, 0}, d{0, 0, -1};
};

// Needs a direction that is not zero. The world axis with the smallest component in d is the one
// furthest from parallel to it, so removing its part along d leaves a usable u. For (0, 0, 5), d
// is (0, 0, 1), the axis is x, and u and v come out as (1, 0, 0) and (0, 1, 0).
Frame frame_of(const Vec3& dir) {
    Frame f;
    const Vec3 d = normalize(dir);
    const float ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
    Vec3 a;
    if (az < ax && az < ay)
        a = {0, 0, 1};
    else if (ax <= ay)
        a = {1, 0, 0};
    else
        a = {0, 1, 0};
    f.d = d;
    f.u = normalize(sub(a, mul(d, dot(a, d))));
    f.v = normalize(cross(d, f.u));
    return f;
}

// The lattice of the telebox and lava-splash shapes; 64-bit so no script value overflows it.
struct Lattice {
    int64_t j = 0, k = 0, l = 0, step = 8;
    int64_t start_h = 0, start_v = 0;
    float h = 0, vv = 0;
    bool layers = false;
    // j runs fastest, then k, then l if layers is set; each wraps to its start, so a count larger
    // than the lattice begins again. With h = 32 and step 4, j takes the 16 values from -32 to 28.
    void advance() {
        j = sat_add(j, step);
        if (static_cast<double>(j) >= h) {
            j = start_h;
            k = sat_add(k, step);
            if (static_cast<double>(k) >= h) {
                k = start_h;
                if (layers) {
                    l = sat_add(l, step);
                    if (static_cast<double>(l) >= vv) l = start_v;
                }
            }
        }
    }
    static int64_t sat_add(int64_t a, int64_t b) {
        int64_t r;
        if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
        return r;
    }
};

// The slot's progress fields are 32-bit integers that hold a float's bits; they must be read and
// written through this pair, not converted by value.
float slot_float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
uint32_t float_slot(float v) {
    return std::bit_cast<uint32_t>(v);
}

// The next slot of a chain, reached through the current slot's link.
uint32_t chained_slot(ParticleSystem& s, uint32_t current) {
    // Bit 0 of link_flags says whether the link was ever filled in. The current slot is indexed
    // afresh after the acquire, so no reference is held across that call.
    TrailSlot& cur = s.trail_slots[current];
    TrailHandle h{(cur.link_flags & 1u) != 0, cur.next_generation, cur.next_slot};
    uint32_t next = part_trail_slot_acquire(s, h);
    TrailSlot& again = s.trail_slots[current];
    again.link_flags |= 1u;
    again.next_slot = h.slot;
    again.next_generation = h.generation;
    return next;
}

// Returns an index, since the vector may move when it grows. A reused point still has its old
// contents, so the caller must overwrite it whole.
uint32_t take_trail_point(ParticleSystem& s) {
    if (!s.free_trail_points.empty()) {
        uint32_t i = s.free_trail_points.back();
        s.free_trail_points.pop_back();
        return i;
    }
    s.trail_points.emplace_back();
    return static_cast<uint32_t>(s.trail_points.size() - 1);
}

// Passes when the setting is off, when neither flag is set or when there is no world to ask. With
// a water_contents of 6 (water 2 and slime 4), a point in lava (8) counts as not underwater. With
// both flags set, a ready world always fails the gate.
bool contents_gate_passes(ParticleSystem& s, const EffectDef& m, FxWorld& world, const Vec3& at) {
    if (!s.settings.content_switch || (m.flags & (kFlagNotUnderwater | kFlagUnderwater)) == 0) return true;
    if (!world.fx_world_ready()) return true;
    const uint32_t c = world.fx_point_contents(at);
    if ((m.flags & kFlagNotUnderwater) && (c & m.water_contents)) return false;
    if ((m.flags & kFlagUnderwater) && !(c & m.water_contents)) return false;
    return true;
}

// One decal of a decal member; false when the whole call stops.
bool spawn_decal_member(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const Vec3& origin,
                        FxDir& dir, bool usable, EffectId id) {
    const EffectDef& m = lib.effects[id];
    if (s.free_decals.empty() && s.decals.size() >= particle_cap(s.settings.max_decals)) return false;
    Vec3 pos = origin, normal{0, 0.7071068f, 0.7071068f};
    int32_t entity = 0;
    if (usable) {
        // The trace runs from one direction length before the origin to one beyond it, so the
        // vector's length decides how far a surface may be. The decal's normal is the given
        // direction, not the one the trace found.
        FxTrace t = world.fx_trace_line(sub(origin, dir.vector), add(origin, dir.vector));
        pos = t.end;
        normal = dir.vector;
        entity = t.entity;
    } else {
        // Without a direction, six 32-unit traces through the origin, both ways along each axis,
        // look for the nearest surface. If none hits, the decal keeps the origin, the slanted
        // default normal and the world as its entity.
        std::optional<FxTrace> best;
        for (int sign : {1, -1})
            for (int axis = 0; axis < 3; ++axis) {
                Vec3 a = origin, b = origin;
                a[axis] += 16.0f * static_cast<float>(sign);
                b[axis] -= 16.0f * static_cast<float>(sign);
                FxTrace t = world.fx_trace_line(a, b);
                if (t.fraction < 1 && (!best || t.fraction < best->fraction)) best = t;
            }
        if (best) {
            pos = best->end;
            normal = best->normal;
            entity = best->entity;
        }
    }
    // Moves the position into the brush entity's own space, relative to its origin.
    if (entity != 0)
        if (std::optional<Vec3> o = world.fx_brush_model_origin(entity)) pos = sub(pos, *o);
    if (!world.fx_world_ready()) return false;

    const Vec3 n = mul(normalize(normal), -1);
    const float theta = rand_unit(s) * kTau;
    // The cross product gives a tangent perpendicular to n, and the next line turns it about n by
    // the random angle theta.
    const Vec3 t0 = cross(n, Vec3{0.57735026f, 0.57735026f, 0.57735026f});
    const Vec3 t1 = add(mul(t0, std::cos(theta)), mul(cross(n, t0), std::sin(theta)));
    DecalInfo info;
    info.effect = id;
    info.entity = entity;
    info.origin = pos;
    info.normal = n;
    info.tangent_t = normalize(t1);
    info.tangent_s = normalize(cross(n, t1));
    const float size = m.scale + rand_unit(s) * m.scale_rand;
    const Vec4& tc = m.texcoords;
    info.s_centre = (tc[0] + tc[2]) / 2;
    // Shifting the centre by whole atlas steps is enough, as the scales below depend only on the
    // cell's width. The max keeps the modulo from dividing by zero.
    if (m.atlas_frames != 1)
        info.s_centre +=
            m.atlas_step * static_cast<float>(rand15(s) % static_cast<uint32_t>(std::max(m.atlas_frames, 1)));
    info.t_centre = (tc[1] + tc[3]) / 2;
    // Texture units per world unit: a cell from 0 to 0.25 with size 32 has its centre at 0.125 and
    // a scale of 0.25 / 32, so 16 units either side reach exactly 0 and 0.25.
    info.s_scale = (tc[2] - tc[0]) / size;
    info.t_scale = (tc[3] - tc[1]) / size;
    info.inv_half_size = 2 / size;
    part_spawn_decal(s, lib, world, info, size);
    dir = {true, normal};
    return true;
}

} // namespace

// Answers false only for an id that is out of range or undefined. A firing that adds nothing
// because of a gate, timer, chance or cap still answers true.
bool part_spawn_effect(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const Vec3& origin,
                       FxDir& dir, float count_scale, EffectId effect, TrailHandle* trail) {
    if (effect >= lib.effects.size() || lib.effects[effect].state == kUndefined) return false;
    ++s.effect_requests;
    part_ensure_buckets(s, lib);
    {
        // The swap happens once, before the slot is taken; the replacement's own inwater_effect is
        // not looked at, and its flags decide whether state is kept.
        const EffectDef& first = lib.effects[effect];
        if (s.settings.content_switch && first.inwater_effect && *first.inwater_effect < lib.effects.size() &&
            world.fx_world_ready() && (world.fx_point_contents(origin) & kAnyLiquidOrSky))
            effect = *first.inwater_effect;
    }
    std::optional<uint32_t> slot;
    if (trail && !(lib.effects[effect].flags & kFlagNoState)) slot = part_trail_slot_acquire(s, *trail);

    const uint64_t cap = particle_cap(s.settings.max_particles);
    EffectId cur = effect;
    // The bound ends a chain that loops back on itself, since a chain without repeats cannot have
    // more members than there are effects.
    for (std::size_t member = 0; member <= lib.effects.size(); ++member) {
        const EffectDef& m = lib.effects[cur];
        ParticleBucket& bucket = s.buckets[cur];
        // A gated member is only skipped; the rest of the chain still runs. The braces that follow
        // keep the variables inside out of scope at the label, as C++ forbids a goto past their
        // initialisation.
        if (!contents_gate_passes(s, m, world, origin)) goto chain;
        {
            const bool present = member > 0 || dir.present;
            const bool usable = present && dot(dir.vector, dir.vector) != 0;
            const Frame f = usable ? frame_of(dir.vector) : Frame{};
            const float dir_len = usable ? length(dir.vector) : 1.0f;
            part_effect_side_requests(s, m, origin, 0);
            if (m.type == kTypeDecal) {
                if (!spawn_decal_member(s, lib, world, origin, dir, usable, cur)) return true;
                goto chain;
            }

            // count_extra is added after scaling, so neither density nor count_scale reduces it. A
            // count of 4 with density 0.5 and count_extra 1 gives 3.
            float n =
                (m.count + rand_unit(s) * m.count_rand) * s.settings.density * count_scale + m.count_extra;
            if (m.flags & kFlagPerFrame) n /= std::max(s.frametime, 0.000001f);
            // Adds what the last call left over. At 2.3 per call the loop makes 3 and leaves -0.7,
            // then 1.6 makes 2 and leaves -0.4, so the average holds.
            if (slot) n += slot_float(s.trail_slots[*slot].progress_b);
            // A count that is not finite makes no particles (and carries nothing).
            if (!std::isfinite(n)) n = 0;

            const float h = m.spawn_org[0], vv = m.spawn_org[1];
            Lattice lat;
            lat.h = h;
            lat.vv = vv;
            lat.layers = m.spawn_mode == kSpawnTelebox;
            lat.step = m.spawn_mode == kSpawnTelebox ? 4 : 8;
            // A step from the script is held to at least 1; otherwise the lattice would stand
            // still and the modulo in stepmod would have no valid divisor.
            if (m.spawn_param[1] != 0) lat.step = std::max<int64_t>(trunc_i64(m.spawn_param[1]), 1);
            lat.start_h = trunc_i64(-h);
            lat.start_v = trunc_i64(-vv);
            lat.j = lat.k = lat.start_h;
            lat.l = lat.start_v;
            const float p = m.spawn_param[0] != 0 ? m.spawn_param[0] : 0.55752f;
            float step_angle = 0;
            {
                // A beam divides the turn by one less than its count so that its last point meets
                // the first: 5 points are a quarter turn apart and end at a full turn. Separate
                // particles need no closing point, so 4 of them also sit a quarter turn apart.
                const float circle = m.type == kTypeBeam ? n - 1 : n;
                if (circle >= 1) step_angle = kTau / circle;
                if (m.spawn_param[0] != 0) step_angle *= m.spawn_param[0];
            }
            // Filled once and kept in the system, so each of the 162 places keeps its pair of
            // turning rates, from 0 to 2.55, in every later call.
            if (m.spawn_mode == kSpawnSyncField && s.syncfield_table.empty()) {
                s.syncfield_table.reserve(162);
                for (int i = 0; i < 162; ++i) {
                    uint32_t a = rand15(s), b = rand15(s);
                    s.syncfield_table.push_back(
                        {static_cast<float>(a % 256) * 0.01f, static_cast<float>(b % 256) * 0.01f});
                }
            }

            if (slot && m.spawn_time != 0) {
                TrailSlot& ts = s.trail_slots[*slot];
                // progress_a is the clock time before which this slot may not fire again: a firing
                // at 10 with spawn_time 0.1 blocks until 10.1. It is set before the chance roll,
                // so a failed roll uses up the interval. Both tests end the whole chain, not just
                // this member.
                if (slot_float(ts.progress_a) > s.clock) return true;
                ts.progress_a = float_slot(s.clock + m.spawn_time);
            }
            if (rand_unit(s) > m.spawn_chance) return true;

            // Lets a single particle with no lifetime appear even when the carried count has
            // brought n to 0 or below, where the ordinary loop test would make none.
            const bool one_frame_single = m.die == 0 && m.count == 1 && m.count_rand == 0 && n < 1;
            const auto ustep = static_cast<uint64_t>(std::max<int64_t>(lat.step, 1));
            const auto stepmod = [&](void) { return static_cast<int64_t>(rand15(s) % ustep); };
            uint64_t made = 0;
            uint32_t first_point = kNone32, prev_point = kNone32;
            float last_angle = 0;
            const bool beam = m.type == kTypeBeam;
            float phase = 0;
            for (float i = 0; one_frame_single ? made < 1 : i < n; i += 1) {
                if (s.live_particles >= cap) break;
                if (beam && s.free_trail_points.empty() && s.trail_points.size() >= 2048) break;
                // A beam's trail point stores this handle's index, which is later used to index
                // s.particles.
                ParticleHandle hnd = part_alloc_particle(s, cur, beam);
                if (beam) {
                    uint32_t tp = take_trail_point(s);
                    s.trail_points[tp] = {kNone32, static_cast<uint32_t>(hnd.index), {0, 0, 0}, i, 0};
                    if (prev_point == kNone32)
                        first_point = tp;
                    else
                        s.trail_points[prev_point].next = tp;
                    prev_point = tp;
                }
                part_init_life(s, m, hnd);
                if (m.atlas_frames != 1) {
                    auto k =
                        static_cast<float>(rand15(s) % static_cast<uint32_t>(std::max(m.atlas_frames, 1)));
                    Particle& q = part_particle(s, hnd);
                    q.st[0] += k * m.atlas_step;
                    q.st[2] += k * m.atlas_step;
                }
                part_init_colour(s, lib.palette, m, hnd, 0);

                Vec3 spread{}, off{};
                switch (m.spawn_mode) {
                case kSpawnCircle:
                case kSpawnBall:
                case kSpawnSpiral:
                case kSpawnTracer: {
                    // The circle shape stays on the shell of the ellipsoid; the other three scale
                    // the direction by a random factor and fill the inside. With vv at 0 the third
                    // component is not drawn at all and the shape is flat.
                    float c1 = rand_centred(s), c2 = rand_centred(s), c3 = vv != 0 ? rand_centred(s) : 0;
                    Vec3 nn = normalize({c1, c2, c3});
                    if (m.spawn_mode != kSpawnCircle) nn = mul(nn, rand_unit(s));
                    spread = nn;
                    off = {h * nn[0], h * nn[1], vv * nn[2]};
                    break;
                }
                case kSpawnTelebox: {
                    const float r = rand_unit(s);
                    // Varies the speed: with the default p, fk lies between 0.44248 and 1.
                    const float fk = 1 - r * p;
                    const double ox = static_cast<double>(lat.j) + static_cast<double>(stepmod());
                    const double oy = static_cast<double>(lat.k) + static_cast<double>(stepmod());
                    const double oz = static_cast<double>(lat.l) + static_cast<double>(stepmod());
                    spread = mul(normalize({static_cast<float>(lat.k), static_cast<float>(lat.j),
                                            static_cast<float>(lat.l) + 4}),
                                 fk);
                    off = {static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(oz)};
                    lat.advance();
                    break;
                }
                case kSpawnLavaSplash: {
                    const auto x =
                        static_cast<float>(static_cast<double>(lat.k) + static_cast<double>(stepmod()));
                    const auto y =
                        static_cast<float>(static_cast<double>(lat.j) + static_cast<double>(stepmod()));
                    const float r = rand_unit(s);
                    // 65536 is 256 squared, so g is one over the length of (x, y, 256) and the
                    // spread is that direction scaled by fk. Only the height is fully random; the
                    // lattice's l is not used.
                    const float g = 1 / std::sqrt(x * x + y * y + 65536);
                    const float fk = 1 - r * p;
                    spread = {x * g * fk, y * g * fk, 256 * g * fk};
                    off = {x, y, r * vv};
                    lat.advance();
                    break;
                }
                case kSpawnUniformCircle: {
                    const float a = i * step_angle;
                    last_angle = a;
                    const uint32_t k = part_table_index(a);
                    spread = {part_cos(k), part_sin(k), 0};
                    off = {h * spread[0], h * spread[1], 0};
                    break;
                }
                case kSpawnSyncField: {
                    const auto j = static_cast<std::size_t>(made % 162);
                    // Particle 163 starts the normals again; the added phase keeps this lap from
                    // lying on top of the first. Places depend on s.time and not on chance, so
                    // repeated firings trace smooth motion.
                    if (made > 0 && j == 0) phase += 0.1762891f;
                    const auto t = static_cast<float>(s.time);
                    const Vec2& pair = s.syncfield_table[j];
                    const float a = pair[1] * t + phase, b = pair[0] * t + phase;
                    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
                    spread = normalize({ca * cb, ca * sb, -sa});
                    const zcore::Vec3 nn = zformats::mdl_vertex_normals()[j];
                    const float w = m.spawn_param[1] * std::sin(static_cast<float>(j) + t + phase);
                    off = {nn.x * (h + w) + ca * cb * m.spawn_param[0],
                           nn.y * (h + w) + ca * sb * m.spawn_param[0],
                           nn.z * (vv + w) - sa * m.spawn_param[0]};
                    break;
                }
                case kSpawnDistBall: {
                    const float sa = rand_signed(s), sb = rand_signed(s);
                    float c1 = rand_centred(s), c2 = rand_centred(s), c3 = vv != 0 ? rand_centred(s) : 0;
                    spread =
                        mul(normalize({c1, c2, c3}), m.spawn_param[1] - (1 - sb * m.spawn_param[0]) * sa);
                    off = {h * spread[0], h * spread[1], vv * spread[2]};
                    break;
                }
                default: {
                    float s1 = rand_signed(s), s2 = rand_signed(s), s3 = rand_signed(s);
                    spread = {s1, s2, s3};
                    off = {h * s1, h * s2, vv * s3};
                    break;
                }
                }

                const float ra = rand_unit(s), rb = rand_unit(s);
                float vz = m.vel_add + rb * m.vel_add_rand;
                // A longer direction gives a faster effect: vel_add 50 with a vector of length 2
                // becomes 100 along d. The offset org_add is not scaled.
                if (usable) vz *= dir_len;
                const Vec3 lv{spread[0] * m.spawn_vel[0], spread[1] * m.spawn_vel[0],
                              vz + spread[2] * m.spawn_vel[1]};
                const Vec3 lo{off[0], off[1], off[2] + m.org_add + ra * m.org_add_rand};
                {
                    Particle& q = part_particle(s, hnd);
                    q.vel = add(add(mul(f.u, lv[0]), mul(f.v, lv[1])), mul(f.d, lv[2]));
                    q.org = add(origin, add(add(mul(f.u, lo[0]), mul(f.v, lo[1])), mul(f.d, lo[2])));
                }
                part_apply_world_random(s, m, hnd);
                Particle& q = part_particle(s, hnd);
                // Added after the frame's rotation, so the bias is along world axes whatever the
                // direction.
                q.org = add(q.org, m.org_bias);
                // Until here q.die holds the amount by which part_init_life shortens the life.
                // With the clock at 10, m.die 2 and 0.5 in q.die, the particle ends at 11.5.
                q.die = s.clock + m.die - q.die;
                q.old_org = q.org;
                ++made;
            }

            if (beam && first_point != kNone32) {
                if (m.spawn_mode == kSpawnUniformCircle && made >= 1) {
                    const float a = (static_cast<float>(made) - 2) * step_angle;
                    const uint32_t k = part_table_index(a);
                    const Vec3 last_org = s.particles[s.trail_points[prev_point].particle].org;
                    s.trail_points[first_point].dir =
                        normalize(sub(last_org, Vec3{part_cos(k), part_sin(k), 0}));
                }
                (void)last_angle;
                // The new strip goes in front of the bucket's older ones in a single list, and the
                // flag on its last point marks where it stops.
                TrailPoint& last = s.trail_points[prev_point];
                last.flags |= kPointStripEnd;
                last.next = bucket.trail_head < 0 ? kNone32 : static_cast<uint32_t>(bucket.trail_head);
                bucket.trail_head = static_cast<int32_t>(first_point);
            }
            // If the particle or trail point cap stopped the loop early, the missing particles are
            // left here as a positive count for the next call.
            if (slot) s.trail_slots[*slot].progress_b = float_slot(n - static_cast<float>(made));
            if ((!bucket.particles.empty() || bucket.global_head >= 0 || bucket.decal_head != kNone32) &&
                !bucket.active) {
                // The new entry goes behind the first one, so [a, b] becomes [a, cur, b]. The
                // active flag keeps an effect from being listed twice.
                auto at = s.active_effects.empty() ? s.active_effects.begin() : s.active_effects.begin() + 1;
                s.active_effects.insert(at, cur);
                bucket.active = true;
            }
        }
    chain:
        const EffectDef& again = lib.effects[cur];
        if (!again.assoc || *again.assoc >= lib.effects.size()) return true;
        cur = *again.assoc;
        // Skipped members and decals also move on to the next slot, so a member finds the same
        // slot on each call whether or not those before it fired.
        if (slot) slot = chained_slot(s, *slot);
    }
    return true;
}

} // namespace zpart
