/*
 * Checks the effect records and the particle system state: lookup, reset, trail slots, particle
 * storage, start values of new particles and the finalisation of definitions. Definitions are
 * prepared by a reset, changed field by field and, where derived fields matter, finalised.
 * Particles are allocated first and then initialised through their handle. Random draws come from
 * generators inside the system with a fixed start, so even the statistical checks repeat exactly.
 */
#include "fixtures.h"

#include "zpart/file_source.h"
#include "zpart/particles.h"

#include "tests/support/zpart/image_builders.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace zpart;
using zpart_test::def;

// Serves the built-in effects from memory under their usual path, so they take the same loading
// route as any other config.
EffectLibrary builtin_loaded() {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add(std::string(kBuiltinConfigPath), part_builtin_vem_enhanced());
    EXPECT_TRUE(part_load_config(lib, "vem_enhanced", false, true, files));
    return lib;
}

TEST(PartRecords, LookupIgnoresCaseAndSplitsTheNamespace) {
    EffectLibrary lib = builtin_loaded();
    std::size_t count = lib.effects.size();
    // The built-in name matches in any letter case, and a match must not grow the list.
    EffectId gunshot = part_lookup_or_add_effect(lib, "vem_enhanced", "TE_GUNSHOT");
    EXPECT_EQ(lib.effects[gunshot].state, kProtected);
    EXPECT_EQ(part_lookup_or_add_effect(lib, "vem_enhanced", "te_gunshot"), gunshot);
    EXPECT_EQ(lib.effects.size(), count);
    // Cleared here so that the check below sees only what the next lookup does.
    lib.changed = false;
    // A prefix before the dot overrides the namespace passed in, so this is a new record and not
    // the built-in one.
    EffectId other = part_lookup_or_add_effect(lib, "vem_enhanced", "other.TE_GUNSHOT");
    EXPECT_NE(other, gunshot);
    EXPECT_EQ(lib.effects[other].namespace_, "other");
    EXPECT_EQ(lib.effects[other].state, kUndefined);
    EXPECT_EQ(lib.effects[other].alpha, 0.0f); // a placeholder is all zero, not the block defaults
    EXPECT_TRUE(lib.changed);
    // The old name t_rocket is translated to TR_ROCKET before the search.
    EXPECT_EQ(lib.effects[part_lookup_or_add_effect(lib, "vem_enhanced", "t_rocket")].name, "TR_ROCKET");
}

TEST(PartRecords, ResetKeepsDefaultsAndEmittersAndRestartsTheGenerators) {
    ParticleSystem s = part_system_new({});
    s.default_effects = {1, 2, std::nullopt, 4};
    part_entity_state(s, 7, {SurfaceTriangle{}});
    // One global and one bucket-owned particle, so the reset has both kinds of storage to empty.
    part_alloc_particle(s, 0, true);
    part_alloc_particle(s, 3, false);
    // Moves both generators off their start; otherwise the fixed values below would match even if
    // the reset left the generators alone.
    rand15(s);
    rand2(s);
    part_system_reset(s, 12.5);
    EXPECT_EQ(s.default_effects[0], 1u);
    EXPECT_EQ(s.default_effects[3], 4u);
    EXPECT_FALSE(s.default_effects[2]);
    // Default effects and surface emitters survive because a reset clears what is in flight, not
    // what was set up.
    ASSERT_EQ(s.surface_emitters.count(7), 1u);
    EXPECT_EQ(s.surface_emitters[7].triangles.size(), 1u);
    EXPECT_TRUE(s.particles.empty());
    EXPECT_TRUE(s.buckets.empty());
    EXPECT_EQ(s.live_particles, 0u);
    EXPECT_EQ(s.trail_slots.size(), kTrailSlotCount);
    EXPECT_EQ(s.time, 12.5);
    EXPECT_EQ(s.prev_time, 12.5);
    EXPECT_EQ(s.clock, 12.5f);
    EXPECT_EQ(s.flicker_tick, -1);
    // Exact values pin the whole sequence: another seed, another step, or a draw made by the reset
    // after seeding would show here.
    for (uint32_t want : {19581u, 1126u, 14979u, 12086u, 10926u}) EXPECT_EQ(rand15(s), want);
    EXPECT_EQ(rand2(s), 0x510C4619u);
}

// A handle keeps its slot as long as the slot's generation matches the handle's. A new handle
// takes the next slot in the circle, even one still owned.
TEST(PartRecords, TrailSlotsAreReusedInCircularOrder) {
    ParticleSystem s = part_system_new({});
    TrailHandle first;
    EXPECT_EQ(part_trail_slot_acquire(s, first), 0u);
    EXPECT_EQ(part_trail_slot_acquire(s, first), 0u); // still its own
    for (uint32_t i = 1; i < kTrailSlotCount; ++i) {
        TrailHandle h;
        EXPECT_EQ(part_trail_slot_acquire(s, h), i);
    }
    TrailHandle late;
    EXPECT_EQ(part_trail_slot_acquire(s, late), 0u); // the 1025th takes slot 0 from its owner
    // The old owner's generation no longer matches, so it gets a fresh slot, the next one in the
    // circle, which is 1.
    EXPECT_NE(part_trail_slot_acquire(s, first), 0u);
    EXPECT_EQ(first.slot, 1u);
}

TEST(PartRecords, ReleaseDetachesTheTrailPointAndEndsLoopingChains) {
    ParticleSystem s = part_system_new({});
    s.trail_points.push_back(TrailPoint{});
    s.trail_points[0].flags = kPointOpenEnd;
    TrailHandle a, b;
    part_trail_slot_acquire(s, a);
    part_trail_slot_acquire(s, b);
    s.trail_slots[a.slot].target = 0;
    // a -> b -> a: a loop through the link fields.
    s.trail_slots[a.slot].link_flags = 1;
    s.trail_slots[a.slot].next_slot = b.slot;
    s.trail_slots[a.slot].next_generation = b.generation;
    s.trail_slots[b.slot].link_flags = 1;
    s.trail_slots[b.slot].next_slot = a.slot;
    // This link is one generation ahead of a's handle, which is what slot a holds once its release
    // has raised it. The link therefore looks valid when the walk returns to a, and the release
    // still has to stop.
    s.trail_slots[b.slot].next_generation = a.generation + 1;
    uint32_t gen_b = b.generation;
    part_trail_slot_release(s, a);
    EXPECT_FALSE(a.valid);
    // The trail point loses its open end and becomes the end of a strip, so nothing tries to
    // extend it through the released slot.
    EXPECT_EQ(s.trail_points[0].flags, kPointStripEnd);
    // Slot b was released through the chain, and exactly once: a second pass would have raised its
    // generation by 2.
    EXPECT_EQ(s.trail_slots[b.slot].generation, gen_b + 1);
    EXPECT_EQ(s.trail_slots[a.slot].target, kNone32);
}

// A palette is 256 colours of 3 bytes, 768 in all. Byte 9 is the last one copied here and byte 10
// the first one filled in.
TEST(PartRecords, PaletteCopyFillsMissingBytesWithZero) {
    EffectLibrary lib;
    std::vector<uint8_t> short_palette(10, 9);
    part_set_palette(lib, short_palette);
    ASSERT_TRUE(lib.palette);
    EXPECT_EQ((*lib.palette)[9], 9);
    EXPECT_EQ((*lib.palette)[10], 0);
    EXPECT_EQ((*lib.palette)[767], 0);
}

TEST(PartRecords, GlobalParticlesLinkIntoTheirBucketAndReuseFreedIndices) {
    ParticleSystem s = part_system_new({});
    auto a = part_alloc_particle(s, 2, true);
    auto b = part_alloc_particle(s, 2, true);
    // New global particles go to the head of their bucket's list, so the chain reads b, a, end.
    EXPECT_EQ(s.buckets[2].global_head, static_cast<int32_t>(b.index));
    EXPECT_EQ(s.particles[b.index].next, a.index);
    EXPECT_EQ(s.particles[a.index].next, kNone32);
    // The index is put on the free list by hand, without retiring the particle, so the live count
    // is not lowered and reaches 3 below.
    s.free_particles.push_back(static_cast<uint32_t>(a.index));
    auto c = part_alloc_particle(s, 2, true);
    EXPECT_EQ(c.index, a.index);
    EXPECT_EQ(s.live_particles, 3u);
    // A particle that isn't global lives in its bucket's own array instead of the shared one.
    auto d = part_alloc_particle(s, 5, false);
    EXPECT_FALSE(d.global);
    EXPECT_EQ(s.buckets[5].particles.size(), 1u);
}

TEST(PartParticles, PaletteIndicesWrapAndDimBeyondTheEnd) {
    std::vector<uint8_t> pal = zsupport::synthetic_palette();
    std::array<uint8_t, 768> palette{};
    std::copy(pal.begin(), pal.end(), palette.begin());
    EffectDef d;
    part_effect_reset(d);
    // Draws from 250 to 259. Entries past 255 wrap to 0 to 3 and get half the alpha, so 257
    // becomes entry 1 with alpha 0.5.
    d.color_index = 250;
    d.color_index_rand = 10;
    d.alpha = 1;
    ParticleSystem s = part_system_new({});
    std::set<int> seen;
    for (int n = 0; n < 400; ++n) {
        auto h = part_alloc_particle(s, 0, false);
        part_init_life(s, d, h);
        part_init_colour(s, palette, d, h, 0);
        const Particle& p = part_particle(s, h);
        // In the test palette red equals the entry number, so the colour tells which entry was
        // picked; green and blue then confirm it.
        int entry = static_cast<int>(std::lround(p.rgb[0] * 255));
        ASSERT_TRUE(entry >= 250 || entry <= 3) << entry;
        EXPECT_NEAR(p.rgb[1] * 255, 255 - entry, 1e-3);
        EXPECT_NEAR(p.rgb[2] * 255, (entry * 37) % 256, 1e-3);
        EXPECT_EQ(p.alpha, entry <= 3 ? 0.5f : 1.0f) << entry;
        seen.insert(entry);
    }
    // Six entries from 250 to 255 and four from 0 to 3, each hit at least once in 400 draws.
    EXPECT_EQ(seen.size(), 10u);
}

TEST(PartParticles, SyncedRandomColoursAreGrey) {
    EffectDef d;
    part_effect_reset(d);
    d.rgb_rand = {1, 1, 1};
    // Full sync makes the three channels share one random value, so the colour can vary in
    // brightness but not in hue.
    d.rgb_rand_sync = {1, 1, 1};
    ParticleSystem s = part_system_new({});
    for (int n = 0; n < 20; ++n) {
        auto h = part_alloc_particle(s, 0, false);
        part_init_life(s, d, h);
        part_init_colour(s, std::nullopt, d, h, 0);
        const Particle& p = part_particle(s, h);
        EXPECT_EQ(p.rgb[0], p.rgb[1]);
        EXPECT_EQ(p.rgb[1], p.rgb[2]);
    }
}

// Random life shortens a particle by ageing it at birth, which also moves its alpha along. That
// needs a base life: with die 0 the random part becomes the life itself and alpha stays at 1. With
// die 2 the same spread lowers alpha from the start.
TEST(PartParticles, LifeWithoutDieGetsNoPreAgeing) {
    EffectDef d;
    part_effect_reset(d);
    d.die = 0;
    d.die_rand = 5;
    d.alpha = 1;
    d.alpha_delta = -1;
    ParticleSystem s = part_system_new({});
    auto h = part_alloc_particle(s, 0, false);
    part_init_life(s, d, h);
    EXPECT_EQ(part_particle(s, h).alpha, 1.0f);
    EXPECT_GT(part_particle(s, h).die, 0.0f);
    d.die = 2;
    auto g = part_alloc_particle(s, 0, false);
    part_init_life(s, d, g);
    EXPECT_LT(part_particle(s, g).alpha, 1.0f);
}

TEST(PartParticles, WorldRandomStaysInsideTheUnitBall) {
    EffectDef d;
    part_effect_reset(d);
    d.org_wrand = {10, 10, 10};
    d.vel_bias = {0, 0, 5};
    std::vector<std::string> msgs;
    // The random vector flag is derived by finalisation, so it must run after the fields are set.
    part_finalize_effect(d, zpart_test::all_on(), msgs);
    ASSERT_TRUE(d.flags & kFlagRandomVectors);
    ParticleSystem s = part_system_new({});
    for (int n = 0; n < 200; ++n) {
        auto h = part_alloc_particle(s, 0, false);
        part_apply_world_random(s, d, h);
        const Particle& p = part_particle(s, h);
        // The offset is a point in the unit ball times 10, so its squared length is at most 100.
        // Picking each axis on its own would reach 300 in the corners of the cube.
        EXPECT_LE(p.org[0] * p.org[0] + p.org[1] * p.org[1] + p.org[2] * p.org[2], 100.0f + 1e-3f);
        // The velocity has a bias but no random part, so it comes out exact.
        EXPECT_EQ(p.vel[2], 5.0f);
    }
}

TEST(PartParticles, LightFlickerStaysInRangeForEveryKey) {
    EffectDef d;
    part_effect_reset(d);
    d.light_radius = 100;
    d.light_radius_rand = 50;
    d.light_time = 0.5f;
    // The negative and extreme keys matter: INT32_MIN has no positive counterpart, so a plain
    // negation or remainder could take the flicker fraction outside 0 to 1.
    for (int32_t key : {0, 1, -1, -40000, INT32_MIN, INT32_MAX, 123456}) {
        // A fresh system for each key keeps request 0 the one under test.
        ParticleSystem s = part_system_new({});
        s.time = 3.0;
        part_effect_side_requests(s, d, {1, 2, 3}, key);
        ASSERT_EQ(s.light_requests.size(), 1u);
        const auto& r = s.light_requests[0];
        EXPECT_GE(r.radius, 100.0f) << key;
        EXPECT_LE(r.radius, 150.0f) << key;
        // Time 3.0 plus the light time 0.5.
        EXPECT_EQ(r.die_time, 3.5);
        EXPECT_EQ(r.key, key);
    }
    ParticleSettings off;
    off.light_flicker = false;
    ParticleSystem s = part_system_new(off);
    part_effect_side_requests(s, d, {}, 9);
    // Without flicker the radius uses the middle of the random range: 100 + 50 / 2.
    EXPECT_EQ(s.light_requests[0].radius, 125.0f);
}

TEST(PartParticles, SoundWeightsPickInProportion) {
    EffectDef d;
    part_effect_reset(d);
    // The last number is the weight, so the second sound should win 3 of 4 draws. The standard
    // error over 10000 draws is about 0.0043, well inside the tolerance of 0.02.
    d.sounds = {{"a.wav", 1, 1, 1}, {"b.wav", 1, 1, 3}};
    ParticleSystem s = part_system_new({});
    for (int n = 0; n < 10000; ++n) part_effect_side_requests(s, d, {}, 0);
    ASSERT_EQ(s.sound_requests.size(), 10000u);
    auto second = std::count_if(s.sound_requests.begin(), s.sound_requests.end(),
                                [](const ParticleSoundRequest& r) { return r.name == "b.wav"; });
    EXPECT_NEAR(static_cast<double>(second) / 10000.0, 0.75, 0.02);
    // Neither of these entries may queue a request, however often it is picked.
    d.sounds = {{"", 1, 1, 1}, {"quiet.wav", 0, 1, 1}};
    ParticleSystem t = part_system_new({});
    for (int n = 0; n < 100; ++n) part_effect_side_requests(t, d, {}, 0);
    EXPECT_TRUE(t.sound_requests.empty());
}

// The rules act in steps: a textured spark or a spark fan whose own option is off first becomes a
// plain spark, and a plain spark is then hidden unless sparks is positive. So a textured spark
// with both options off ends up hidden, while at sparks -1 it survives if textures are on.
TEST(PartRecords, FinalizationFixesTypesByTheLoadOptions) {
    struct Case {
        uint8_t type;
        RenderOptions options;
        uint8_t want;
    } cases[] = {
        {kTypeSpark, {-1, true, true, 1}, kTypeHidden},
        {kTypeSpark, {0, true, true, 1}, kTypeHidden},
        {kTypeSpark, {1, true, true, 1}, kTypeSpark},
        {kTypeTexturedSpark, {1, false, true, 1}, kTypeSpark},
        {kTypeTexturedSpark, {0, false, true, 1}, kTypeHidden},
        {kTypeSparkfan, {1, true, false, 1}, kTypeSpark},
        {kTypeSparkfan, {1, true, true, 1}, kTypeSparkfan},
        {kTypeBeam, {1, true, true, 0}, kTypeHidden},
        {kTypeBeam, {-1, true, true, 1}, kTypeBeam},
        {kTypeTexturedSpark, {-1, true, true, 1}, kTypeTexturedSpark},
    };
    for (const auto& c : cases) {
        EffectDef d;
        part_effect_reset(d);
        d.type = c.type;
        std::vector<std::string> msgs;
        part_finalize_effect(d, c.options, msgs);
        EXPECT_EQ(d.type, c.want) << int(c.type) << " sparks " << c.options.sparks;
    }
}

TEST(PartRecords, FinalizationDerivesFlagsScalesAndLightTime) {
    EffectDef d;
    part_effect_reset(d);
    d.name = "x";
    d.namespace_ = "n";
    d.gravity = 1;
    d.friction = {0, 0, 1};
    d.scale = 2;
    d.scale_rand = 1;
    // A factor above 1 is folded into the sizes: scale 2 x 3 = 6 and its random part 1 x 3 = 3.
    // The factor then becomes 1 and the falloff 1 - 1 = 0.
    d.scale_factor = 3;
    d.light_radius = 100;
    d.light_radius_fade = 50;
    d.ramp_mode = kRampLerp;
    std::vector<std::string> msgs;
    part_finalize_effect(d, zpart_test::all_on(), msgs);
    EXPECT_EQ(d.flags, kFlagMoves | kFlagFriction);
    EXPECT_EQ(d.scale, 6.0f);
    EXPECT_EQ(d.scale_rand, 3.0f);
    EXPECT_EQ(d.scale_factor, 1.0f);
    EXPECT_EQ(d.scale_falloff, 0.0f);
    // No light time was set, so it follows from the fade: 100 / 50 = 2 seconds until the radius is
    // gone.
    EXPECT_EQ(d.light_time, 2.0f);
    // A ramp mode without a ramp would index an empty list, so it is switched off with a message.
    EXPECT_EQ(d.ramp_mode, kRampNone);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], "n.x: Particle has a ramp mode but no ramp");
    // The mode was cleared by the first pass, so adding a ramp now gives the opposite mismatch.
    d.ramp.push_back({});
    msgs.clear();
    part_finalize_effect(d, zpart_test::all_on(), msgs);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], "n.x: Particle has a ramp but no ramp mode");
}

// NaN and infinity become 0 in plain fields and in ramp entries alike, so later arithmetic can't
// spread them.
TEST(PartRecords, FinalizationLeavesNoNonFiniteFloat) {
    EffectDef d;
    part_effect_reset(d);
    d.count = INFINITY;
    d.rotation_start = NAN;
    d.alpha_delta = -INFINITY;
    d.ramp.push_back({NAN, 1, 1, INFINITY, 1});
    d.ramp_mode = kRampLerp;
    std::vector<std::string> msgs;
    part_finalize_effect(d, zpart_test::all_on(), msgs);
    EXPECT_EQ(d.count, 0.0f);
    EXPECT_EQ(d.rotation_start, 0.0f);
    EXPECT_EQ(d.alpha_delta, 0.0f);
    EXPECT_EQ(d.ramp[0].r, 0.0f);
    EXPECT_EQ(d.ramp[0].alpha, 0.0f);
    EXPECT_TRUE(msgs.empty());
}

} // namespace
