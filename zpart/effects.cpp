/*
 * Keeps the tables the particle system runs on: effect definitions found by name, buckets indexed
 * by effect id, the particle store and the trail slots. A definition gets its defaults from
 * part_effect_reset and is later completed by part_finalize_effect, which relies on the flags
 * having started clear. Definitions are appended, so an id is a stable position, and the name
 * index catches up at the next lookup. Slots and handles carry generations, which is how a reused
 * slot is told from the one a handle was given.
 */
#include "zpart/effects.h"

#include "zpart/resolve.h"

#include "zcore/ascii.h"

#include <cmath>
#include <fmt/format.h>
#include <numbers>

namespace zpart {

ParticleSystem part_system_new(const ParticleSettings& settings) {
    ParticleSystem s;
    s.trail_slots.assign(kTrailSlotCount, TrailSlot{});
    s.settings = settings;
    return s;
}

void part_system_reset(ParticleSystem& system, double now) {
    auto defaults = system.default_effects;
    auto emitters = std::move(system.surface_emitters);
    // Building a new state drops every particle, decal and trail along with any field not copied
    // back below. Both times are set to now so the next frame measures its step from the reset and
    // not from zero.
    ParticleSystem fresh = part_system_new(system.settings);
    system = std::move(fresh);
    system.default_effects = defaults;
    system.surface_emitters = std::move(emitters);
    system.prev_time = now;
    system.time = now;
    system.clock = static_cast<float>(now);
}

void part_set_palette(EffectLibrary& library, std::span<const uint8_t> bytes) {
    std::array<uint8_t, 768> p{};
    for (std::size_t i = 0; i < p.size() && i < bytes.size(); ++i) p[i] = bytes[i];
    library.palette = p;
}

// "a.b.c" gives "a" and "b.c"; a name without a dot gives an empty namespace, the same result as
// ".name".
std::pair<std::string_view, std::string_view> part_split_qualified(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {std::string_view{}, name};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

namespace {

std::string qualified_key(std::string_view ns, std::string_view name) {
    // The namespace's length first keeps "a" + "bc" apart from "ab" + "c" whatever bytes the names hold.
    std::string key;
    key.reserve(sizeof(uint32_t) + ns.size() + name.size());
    const auto n = static_cast<uint32_t>(ns.size());
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    for (char c : ns) key += zcore::ascii_lower_char(c);
    for (char c : name) key += zcore::ascii_lower_char(c);
    return key;
}

// The indexed count marks how far the index has read. Entries below it are not read again, so
// renaming a definition after its first lookup leaves the old key in place. On duplicates emplace
// keeps the earlier id, while by_name lists all of them in ascending order.
void index_update(EffectLibrary& lib) {
    EffectNameIndex& ix = lib.name_index;
    for (; ix.indexed < lib.effects.size(); ++ix.indexed) {
        const EffectDef& d = lib.effects[ix.indexed];
        ix.by_qualified.emplace(qualified_key(d.namespace_, d.name), ix.indexed);
        ix.by_name[zcore::ascii_lower(d.name)].push_back(ix.indexed);
    }
}

} // namespace

std::optional<EffectId> part_index_find(EffectLibrary& lib, std::string_view ns, std::string_view name) {
    index_update(lib);
    auto it = lib.name_index.by_qualified.find(qualified_key(ns, name));
    if (it == lib.name_index.by_qualified.end()) return std::nullopt;
    return it->second;
}

// The result refers to the index's own list or to a shared empty one, so a later lookup may
// lengthen it once definitions have been added.
const std::vector<EffectId>& part_index_named(EffectLibrary& lib, std::string_view name) {
    index_update(lib);
    static const std::vector<EffectId> kNone;
    auto it = lib.name_index.by_name.find(zcore::ascii_lower(name));
    return it == lib.name_index.by_name.end() ? kNone : it->second;
}

// A dotted name overrides the default namespace, and the legacy mapping sees the bare name alone.
// The placeholder is stored under the mapped name, so asking again for the same name finds it and
// adds no second one.
EffectId part_lookup_or_add_effect(EffectLibrary& library, std::string_view default_namespace,
                                   std::string_view name) {
    std::string_view ns = default_namespace;
    std::string_view bare = name;
    if (name.find('.') != std::string_view::npos) std::tie(ns, bare) = part_split_qualified(name);
    std::string_view mapped = part_legacy_effect_name(bare);
    if (auto found = part_index_find(library, ns, mapped)) return *found;
    EffectDef placeholder;
    placeholder.name = std::string(mapped);
    placeholder.namespace_ = std::string(ns);
    library.effects.push_back(std::move(placeholder));
    library.changed = true;
    return library.effects.size() - 1;
}

// Name, namespace and state survive; flags, ramp, sounds and the rest start over, so nothing from
// an earlier block leaks into the next.
void part_effect_reset(EffectDef& def) {
    EffectDef d;
    d.name = std::move(def.name);
    d.namespace_ = std::move(def.namespace_);
    d.state = def.state;
    d.stretch_factor = {0.05f, 0.0f};
    d.alpha = 1.0f;
    d.alpha_delta = 1.0f;
    d.color_index = -1;
    d.texcoords = {0, 0, 1, 1};
    d.atlas_frames = 1;
    d.spawn_chance = 1.0f;
    // The start and its random span together cover one full turn, from -pi to pi.
    d.rotation_start = -std::numbers::pi_v<float>;
    d.rotation_start_rand = 2.0f * std::numbers::pi_v<float>;
    d.rain_frequency = 1.0f;
    d.clip_count = 1.0f;
    d.clip_bounce = 0.8f;
    d.light_rgb = {1, 1, 1};
    d.water_contents = kAnyLiquidOrSky;
    def = std::move(d);
}

namespace {

float sq(const Vec3& v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

} // namespace

// NaN and both infinities become 0. The reach is that of part_visit_floats, so a new float field
// has to be added there to be covered.
void part_sanitize_floats(EffectDef& d) {
    part_visit_floats(d, [](float& f) {
        if (!std::isfinite(f)) f = 0;
    });
}

void part_finalize_effect(EffectDef& d, const RenderOptions& options, std::vector<std::string>& messages) {
    // Without this flag the motion code skips position, gravity and friction altogether, so
    // friction by itself does nothing.
    if (!(d.gravity == 0 && d.vel_add == 0 && d.spawn_vel[0] == 0 && d.spawn_vel[1] == 0 &&
          sq(d.vel_wrand) == 0 && sq(d.vel_bias) == 0 && d.flurry == 0))
        d.flags |= kFlagMoves;
    if (sq(d.vel_bias) != 0 || sq(d.vel_wrand) != 0 || sq(d.org_wrand) != 0) d.flags |= kFlagRandomVectors;
    if (d.friction[0] != 0 || d.friction[1] != 0 || d.friction[2] != 0) d.flags |= kFlagFriction;

    // A radius of 200 fading by 400 a second gives a light time of 0.5.
    if (d.light_radius_fade != 0 && d.light_time == 0) d.light_time = d.light_radius / d.light_radius_fade;

    // Growth without a falloff is folded into the size: scale 3 with factor 2 becomes scale 6 with
    // factor 1. This test has to come before the falloff is overwritten below.
    if (d.scale_factor > 1 && d.scale_falloff == 0) {
        d.scale *= d.scale_factor;
        d.scale_rand *= d.scale_factor;
        d.scale_factor = 1;
    }
    d.scale_falloff = 1 - d.scale_factor;

    if (d.type == kTypeTexturedSpark && d.stretch_factor[0] == 0) d.stretch_factor[0] = 0.05f;
    // The order decides the outcome. A negative sparks option hides plain sparks here, before
    // textured sparks and fans fall back to plain ones; those are then hidden by an option of
    // exactly 0.
    if (d.type == kTypeSpark && options.sparks < 0) {
        d.type = kTypeHidden;
    } else {
        if ((d.type == kTypeTexturedSpark && !options.sparks_textured) ||
            (d.type == kTypeSparkfan && !options.sparks_trifan))
            d.type = kTypeSpark;
        if ((d.type == kTypeSpark && options.sparks == 0) || (d.type == kTypeBeam && options.beams <= 0))
            d.type = kTypeHidden;
    }

    if (d.ramp_mode != kRampNone && d.ramp.empty()) {
        messages.push_back(fmt::format("{}.{}: Particle has a ramp mode but no ramp", d.namespace_, d.name));
        d.ramp_mode = kRampNone;
    } else if (d.ramp_mode == kRampNone && !d.ramp.empty()) {
        messages.push_back(fmt::format("{}.{}: Particle has a ramp but no ramp mode", d.namespace_, d.name));
    }
    // A zero step, spacing or life makes infinities here and later; a definition carries none.
    part_sanitize_floats(d);
}

// A handle whose generation still matches keeps its slot. Otherwise the slot at the cursor is
// taken in turn, even from a live trail: that trail's point is closed as a strip end, and the
// raised generation makes its old handle stale.
uint32_t part_trail_slot_acquire(ParticleSystem& s, TrailHandle& handle) {
    if (handle.valid && handle.slot < s.trail_slots.size() &&
        s.trail_slots[handle.slot].generation == handle.generation)
        return handle.slot;
    uint32_t n = s.slot_cursor >= kTrailSlotCount ? 0 : static_cast<uint32_t>(s.slot_cursor);
    TrailSlot& slot = s.trail_slots[n];
    if (slot.target != kNone32 && slot.target < s.trail_points.size()) {
        TrailPoint& p = s.trail_points[slot.target];
        p.flags = static_cast<uint8_t>((p.flags & ~kPointOpenEnd) | kPointStripEnd);
    }
    uint32_t generation = slot.generation + 1;
    slot = TrailSlot{};
    slot.generation = generation;
    s.slot_cursor = n + 1;
    handle = {true, generation, static_cast<uint16_t>(n)};
    return n;
}

// Follows the chain of linked slots, closing each one's point and raising its generation. A
// generation that differs means the slot has since gone to another trail, so the walk stops there.
void part_trail_slot_release(ParticleSystem& s, TrailHandle& handle) {
    handle.valid = false;
    if (handle.slot >= s.trail_slots.size()) return;
    uint32_t index = handle.slot;
    uint32_t generation = handle.generation;
    // A chain that loops back on itself ends after one lap of the table.
    for (uint32_t steps = 0; steps < kTrailSlotCount; ++steps) {
        TrailSlot& slot = s.trail_slots[index];
        if (slot.generation != generation) return;
        if (slot.target != kNone32 && slot.target < s.trail_points.size()) {
            TrailPoint& p = s.trail_points[slot.target];
            p.flags = static_cast<uint8_t>((p.flags & ~kPointOpenEnd) | kPointStripEnd);
        }
        // The link is read before the slot is cleared, since clearing wipes it.
        bool follows = (slot.link_flags & 1u) != 0;
        uint32_t next = slot.next_slot;
        uint32_t next_generation = slot.next_generation;
        uint32_t g = slot.generation + 1;
        slot = TrailSlot{};
        slot.generation = g;
        if (!follows || next >= s.trail_slots.size()) return;
        index = next;
        generation = next_generation;
    }
}

void part_ensure_buckets(ParticleSystem& s, const EffectLibrary& library) {
    if (s.buckets.size() < library.effects.size()) s.buckets.resize(library.effects.size());
}

ParticleHandle part_alloc_particle(ParticleSystem& s, uint64_t bucket, bool global) {
    if (s.buckets.size() <= bucket) s.buckets.resize(bucket + 1);
    ++s.live_particles;
    ParticleBucket& b = s.buckets[bucket];
    if (global) {
        uint32_t index;
        if (!s.free_particles.empty()) {
            index = s.free_particles.back();
            s.free_particles.pop_back();
        } else {
            index = static_cast<uint32_t>(s.particles.size());
            s.particles.emplace_back();
        }
        Particle p;
        // The head of an empty list, -1, turns into 0xFFFFFFFF here, which lies beyond the store
        // and ends a list walk.
        p.next = static_cast<uint32_t>(b.global_head);
        s.particles[index] = p;
        b.global_head = static_cast<int32_t>(index);
        return {true, bucket, index};
    }
    // This handle is a position in the bucket, good until a sweep closes the gaps left by dead
    // particles.
    b.particles.emplace_back();
    b.particles.back().next = 0;
    return {false, bucket, b.particles.size() - 1};
}

// No range check is made, so a handle kept across other work must be checked first, as the
// deferred trails do. The reference lasts until its container grows.
Particle& part_particle(ParticleSystem& s, const ParticleHandle& h) {
    return h.global ? s.particles[h.index] : s.buckets[h.bucket].particles[h.index];
}

void part_entity_state(ParticleSystem& s, uint64_t key, std::vector<SurfaceTriangle> triangles) {
    SurfaceEmitter& e = s.surface_emitters[key];
    // New triangles start at the emitter's current time, so they owe no emissions for the time
    // before they arrived.
    for (SurfaceTriangle& t : triangles) t.next_emit = e.time;
    e.triangles = std::move(triangles);
}

} // namespace zpart
