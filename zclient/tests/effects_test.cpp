// Temporary entities, particle messages, lights, beams and the classic particles.
#include "tests/support/std_msg_builder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/effects.h"
#include "zclient/relink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace zclient;
using zsupport::connected_state;
using zsupport::events_of;
using zsupport::parse;
using zsupport::StdMsgBuilder;

// The classic C library rand sequence from seed 1.
TEST(EffectRandom, ClassicSequence) {
    // A new state starts from seed 1, and every draw moves the seed in the state on. Many tests
    // below depend on this exact sequence, so a changed generator or one extra draw shows up as a
    // different sound or particle.
    ClientState s = client_state_new();
    std::vector<int32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(effect_random(s));
    EXPECT_EQ(got, (std::vector<int32_t>{41, 18467, 6334, 26500}));
}

TEST(TempEntities, SpikeSoundFollowsTheSeed) {
    // Deferred, the spike draws nothing before its sound: seed 1 draws 41 first, not a multiple of 5.
    ClientState s = connected_state();
    // Without deferral the particles would take draws from the same sequence, and the sound could
    // no longer be predicted from the first draw.
    s.defer_temp_entities = true;
    ASSERT_TRUE(parse(s, StdMsgBuilder().temp_entity_point(0, {1, 2, 3})));
    auto snd = events_of<ev::EffectSound>(s);
    ASSERT_EQ(snd.size(), 1u);
    EXPECT_EQ(snd[0].name, "weapons/tink1.wav");
    EXPECT_EQ(snd[0].origin, (Vec3{1, 2, 3}));

    // A seed whose first draw is a multiple of 5: the next draw picks the ricochet.
    int checked = 0;
    // Tries seeds until three of them start with a multiple of 5. The probe repeats the draws that
    // the parser will make from the same seed. The count is checked after the loop, so the test
    // cannot pass without having compared anything.
    for (int32_t seed = 1; seed < 400 && checked < 3; ++seed) {
        ClientState probe = client_state_new();
        probe.effect_seed = seed;
        if (effect_random(probe) % 5 != 0) continue;
        // The mask gives 0 to 3; both 0 and 3 select the third ricochet, so it comes up twice as
        // often as the others.
        int32_t b = effect_random(probe) & 3;
        std::string_view expect =
            b == 1 ? "weapons/ric1.wav" : (b == 2 ? "weapons/ric2.wav" : "weapons/ric3.wav");
        ClientState t = connected_state();
        t.defer_temp_entities = true;
        t.effect_seed = seed;
        ASSERT_TRUE(parse(t, StdMsgBuilder().temp_entity_point(1, {0, 0, 0})));
        EXPECT_EQ(events_of<ev::EffectSound>(t)[0].name, expect);
        ++checked;
    }
    EXPECT_EQ(checked, 3);

    // The same messages from the same seed give the same sounds and particles.
    ClientState x = connected_state(), y = connected_state();
    StdMsgBuilder b;
    // Alternates the two spike kinds without deferral, so draws for sounds and for particles are
    // interleaved. If either state took a draw from anywhere but its own seed, the two would drift
    // apart.
    for (int i = 0; i < 20; ++i) b.temp_entity_point(static_cast<uint8_t>(i % 2), {float(i), 0, 0});
    ASSERT_TRUE(parse(x, b));
    ASSERT_TRUE(parse(y, b));
    EXPECT_EQ(x.events, y.events);
    EXPECT_EQ(x.particles, y.particles);
}

TEST(TempEntities, EveryKindAndItsRecords) {
    ClientState s = connected_state();
    // A time other than zero shows that the end times below are counted from the current time.
    s.time = 10.0;
    StdMsgBuilder b;
    b.temp_entity_point(2, {1, 0, 0}); // gunshot
    b.temp_entity_point(3, {2, 0, 0}); // explosion
    b.temp_entity_point(4, {3, 0, 0}); // tar explosion
    b.temp_entity_point(7, {4, 0, 0}).temp_entity_point(8, {5, 0, 0});
    b.temp_entity_point(10, {6, 0, 0}).temp_entity_point(11, {7, 0, 0});
    b.temp_entity_explosion2({8, 0, 0}, 10, 4);
    // Each beam gets its own entity, because a second beam from the same entity would replace the
    // first.
    b.temp_entity_beam(5, 1, {0, 0, 0}, {0, 0, 100}).temp_entity_beam(6, 2, {0, 0, 0}, {1, 0, 0});
    b.temp_entity_beam(9, 3, {0, 0, 0}, {1, 0, 0}).temp_entity_beam(13, 4, {0, 0, 0}, {1, 0, 0});
    // Spelled out byte by byte: the message number 23, the kind, three vectors, a 16-bit value and
    // a byte. The second request uses the largest values, which must arrive as 65535 and 255 and
    // not as negative numbers.
    b.u8(23).u8(55).vec3({1, 2, 3}).vec3({4, 5, 6}).vec3({7, 8, 9}).u16(500).u8(7);
    b.u8(23).u8(56).vec3({1, 2, 3}).vec3({4, 5, 6}).vec3({7, 8, 9}).u16(65535).u8(255);
    ASSERT_TRUE(parse(s, b));

    EXPECT_EQ(s.impacts,
              (std::vector<Impact>{{0, {1, 0, 0}}, {2, {2, 0, 0}}, {2, {3, 0, 0}}, {2, {8, 0, 0}}}));
    // Eight of the messages describe a single point, but only six leave a record here, so the
    // indices below do not match the order of the messages one to one.
    ASSERT_EQ(s.temp_entity_points.size(), 6u);
    EXPECT_TRUE(s.temp_entity_points[1].explosion);
    EXPECT_FALSE(s.temp_entity_points[3].explosion);
    std::vector<std::string_view> sounds;
    for (const auto& e : events_of<ev::EffectSound>(s)) sounds.push_back(e.name);
    // The gunshot, the kinds 10 and 11 and the beams make no sound, so the five entries are those
    // of the two explosions, the kinds 7 and 8, and the second explosion type, in message order.
    EXPECT_EQ(sounds,
              (std::vector<std::string_view>{"weapons/r_exp3.wav", "weapons/r_exp3.wav", "wizard/hit.wav",
                                             "hknight/hit.wav", "weapons/r_exp3.wav"}));
    ASSERT_EQ(s.dlights.size(), 2u); // explosion and explosion2, not the tar explosion
    EXPECT_EQ(s.dlights[0].radius, 350.0f);
    EXPECT_EQ(s.dlights[0].decay, 300.0f);
    EXPECT_EQ(s.dlights[0].die, 10.5);
    ASSERT_EQ(s.beams.size(), 4u);
    EXPECT_EQ(s.beams[0].model, "progs/bolt.mdl");
    EXPECT_EQ(s.beams[1].model, "progs/bolt2.mdl");
    EXPECT_EQ(s.beams[2].model, "progs/bolt3.mdl");
    EXPECT_EQ(s.beams[3].model, "progs/beam.mdl");
    // A beam starts a millisecond before the message's time and lasts until 0.2 seconds after it.
    // The subtraction is written out because the comparison is exact and a literal may round
    // differently.
    EXPECT_EQ(s.beams[0].start_time, 10.0 - 0.001);
    EXPECT_EQ(s.beams[0].end_time, 10.2);
    ASSERT_EQ(s.effect_requests.size(), 2u);
    EXPECT_EQ(std::get<fx::BeamRequest>(s.effect_requests[0]),
              (fx::BeamRequest{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 500.0f, 7, 55}));
    EXPECT_EQ(std::get<fx::BeamRequest>(s.effect_requests[1]),
              (fx::BeamRequest{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 65535.0f, 255, 56}));
    // Classic fallbacks: 20 + 1024 + 1024 + 30 + 20 + 1024 (lava) + 896 (teleport) + 512.
    EXPECT_EQ(s.particles.size(), 20u + 1024 + 1024 + 30 + 20 + 1024 + 896 + 512);
}

TEST(TempEntities, NamedEffectsWhenKnownAndDeferredQueue) {
    ClientState s = connected_state();
    // The known names are in lower case while the requests below carry upper case: the lookup
    // ignores case, but the request keeps the name as the parser spells it.
    s.effect_names = {"te_gunshot", "te_explosion2", "te_teleport"};
    StdMsgBuilder b;
    b.temp_entity_point(2, {1, 0, 0})
        .temp_entity_explosion2({2, 0, 0}, 3, 4)
        .temp_entity_point(11, {3, 0, 0});
    ASSERT_TRUE(parse(s, b));
    ASSERT_EQ(s.effect_requests.size(), 3u);
    auto g = std::get<fx::Named>(s.effect_requests[0]);
    EXPECT_EQ(g.name, "TE_GUNSHOT");
    // The same number of particles as the classic gunshot burst.
    EXPECT_EQ(g.count, 20.0f);
    EXPECT_EQ(g.values[0], 0.0f);
    auto e2 = std::get<fx::Named>(s.effect_requests[1]);
    // The two bytes of the message become part of the name, and "te_explosion2" alone is enough
    // for every such name to count as known.
    EXPECT_EQ(e2.name, "TE_EXPLOSION2_3_4");
    EXPECT_EQ(e2.values, (std::array<float, 3>{7, 3, 4}));
    EXPECT_EQ(std::get<fx::Named>(s.effect_requests[2]).name, "TE_TELEPORT");
    // A known effect takes the place of the classic particles; they are never both made.
    EXPECT_EQ(s.particles.size(), 0u);

    ClientState d = connected_state();
    d.defer_temp_entities = true;
    ASSERT_TRUE(parse(d, StdMsgBuilder().temp_entity_point(3, {1, 1, 1}).temp_entity_point(0, {2, 2, 2})));
    // The queue keeps kind and position in the order of arrival, so that the visible part can be
    // made later. Nothing else may be left behind by then except the sounds.
    EXPECT_EQ(d.temp_entity_queue,
              (std::vector<TempEntity>{{kTeExplosion, 0, 0, {1, 1, 1}}, {kTeSpike, 0, 0, {2, 2, 2}}}));
    EXPECT_EQ(d.particles.size(), 0u);
    EXPECT_TRUE(d.impacts.empty());
    EXPECT_EQ(events_of<ev::EffectSound>(d).size(), 2u); // sounds come at once
}

TEST(TempEntities, BeamRequestCutShortReadsAllOnes) {
    ClientState s = connected_state();
    // The message stops after the third vector, before the 16-bit value and the byte. Reads past
    // the end yield all bits set, so the request is still stored with 65535 and 255, and the error
    // is reported afterwards.
    auto r = parse(s, StdMsgBuilder().u8(23).u8(56).vec3({1, 2, 3}).vec3({4, 5, 6}).vec3({7, 8, 9}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParseServerMessage: Bad server message (after svc 23)");
    ASSERT_EQ(s.effect_requests.size(), 1u);
    EXPECT_EQ(std::get<fx::BeamRequest>(s.effect_requests[0]).value, 65535.0f);
    EXPECT_EQ(std::get<fx::BeamRequest>(s.effect_requests[0]).byte, 255);
}

TEST(Beams, SameEntityReplacesAndTheThirtyThirdIsDropped) {
    ClientState s = connected_state();
    StdMsgBuilder b;
    b.temp_entity_beam(5, 1, {0, 0, 0}, {10, 0, 0}).temp_entity_beam(5, 1, {0, 0, 0}, {20, 0, 0});
    ASSERT_TRUE(parse(s, b));
    ASSERT_EQ(s.beams.size(), 1u);
    // The entity is the key: the second message overwrote the beam in place, and its end moved
    // from 10 to 20.
    EXPECT_EQ(s.beams[0].end, (Vec3{20, 0, 0}));
    StdMsgBuilder many;
    // Entity 1 still has its beam, so 32 more make 33. The list holds 32, which means entity 33
    // finds no room and entity 32 is the last one stored.
    for (int16_t e = 2; e <= 33; ++e) many.temp_entity_beam(5, e, {0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(parse(s, many));
    EXPECT_EQ(s.beams.size(), 32u);
    EXPECT_EQ(s.beams.back().entity, 32);
    // Once a beam's time has passed, its slot is reused.
    s.time = 1.0;
    // All the earlier beams have run out, so the new one takes the first slot and the list does
    // not grow.
    ASSERT_TRUE(parse(s, StdMsgBuilder().temp_entity_beam(5, 99, {0, 0, 0}, {1, 0, 0})));
    EXPECT_EQ(s.beams.size(), 32u);
    EXPECT_EQ(s.beams[0].entity, 99);
}

TEST(ParticleMessages, BurstsBloodAndNamedRequests) {
    ClientState s = connected_state();
    // A count of 255 in the message does not mean 255 particles; it asks for the full explosion of
    // 1024.
    ASSERT_TRUE(parse(s, StdMsgBuilder().particle({1, 2, 3}, {16, 0, -16}, 255, 73)));
    EXPECT_EQ(s.blood_points, (std::vector<Vec3>{{1, 2, 3}}));
    EXPECT_EQ(s.particles.size(), 1024u); // classic explosion burst
    EXPECT_EQ(s.particles.type[0], kPtExplode2);
    EXPECT_EQ(s.particles.type[1], kPtExplode);

    ClientState t = connected_state();
    t.effect_names = {"pe_default"};
    ASSERT_TRUE(parse(t, StdMsgBuilder().particle({1, 2, 3}, {16, 32, -16}, 10, 12)));
    ASSERT_EQ(t.effect_requests.size(), 1u);
    // The direction arrives in sixteenths, so 16, 32, -16 becomes 1, 2, -1. Note the order: the
    // message has the count before the colour, the request has the colour first.
    EXPECT_EQ(std::get<fx::ColorBurst>(t.effect_requests[0]),
              (fx::ColorBurst{{1, 2, 3}, {1, 2, -1}, 12, 10}));

    ClientState u = connected_state();
    ASSERT_TRUE(parse(u, StdMsgBuilder().particle({0, 0, 0}, {16, 0, 0}, 10, 12)));
    ASSERT_EQ(u.particles.size(), 10u);
    // The direction 16/16 = 1 is multiplied by 15.
    EXPECT_EQ(u.particles.vx[0], 15.0f);
    // Only the upper five bits of the colour are fixed: 12 gives 8, and the low three bits are
    // drawn, so the result lies between 8 and 15.
    EXPECT_EQ(u.particles.color[0] & 0xF8, 8);

    ClientState v = connected_state();
    StdMsgBuilder b;
    // Indices from 0x4000 up name particle effects, so 0x4001 defines effect 1 and 0x4002 effect
    // 2.
    b.precache(0x4001, "TE_BLOOD_big").precache(0x4002, "smoke");
    b.trailparticles(5, 2, {0, 0, 0}, {1, 1, 1}).trailparticles(5, 3, {0, 0, 0}, {1, 1, 1});
    b.pointparticles(1, {4, 5, 6}, {1, 0, 0}, 7).pointparticles1(2, {9, 9, 9}).pointparticles1(-1, {0, 0, 0});
    ASSERT_TRUE(parse(v, b));
    // Five messages give three requests: trail effect 3 was never named and effect -1 does not
    // exist, and both are passed over without an error.
    ASSERT_EQ(v.effect_requests.size(), 3u);
    EXPECT_EQ(std::get<fx::Trail>(v.effect_requests[0]),
              (fx::Trail{"smoke", 1, 1.0f, {0, 0, 0}, {1, 1, 1}, 5}));
    auto n = std::get<fx::Named>(v.effect_requests[1]);
    EXPECT_EQ(n.name, "TE_BLOOD_big");
    EXPECT_EQ(n.source, 1u);
    EXPECT_EQ(n.values, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(n.count, 7.0f);
    // The short form of the message carries neither velocity nor count; the count is taken as 1.
    EXPECT_EQ(std::get<fx::Named>(v.effect_requests[2]).count, 1.0f);
    // "smoke" at 9, 9, 9 leaves no blood point; only the effect whose name starts with TE_BLOOD
    // does.
    EXPECT_EQ(v.blood_points, (std::vector<Vec3>{{4, 5, 6}}));
}

TEST(FindEffect, LowerCaseAndExplosion2Family) {
    ClientState s = client_state_new();
    // With no names loaded even the explosion family is unknown. It takes the plain
    // "te_explosion2" entry to make longer names with that start match.
    EXPECT_FALSE(cl_find_effect(s, "TE_EXPLOSION2_1_2"));
    s.effect_names = {"te_explosion2", "tr_rocket"};
    EXPECT_TRUE(cl_find_effect(s, "TR_ROCKET"));
    EXPECT_TRUE(cl_find_effect(s, "Te_Explosion2_anything"));
    EXPECT_FALSE(cl_find_effect(s, "te_explosion3"));
}

TEST(Particles, FullStoreAddsNothing) {
    ClientState s = client_state_new();
    Particle p;
    p.die = 100;
    // Adding reports false once the store is full, which ends the loop.
    while (particle_add(s.particles, p)) {
    }
    ASSERT_EQ(s.particles.size(), kMaxParticles);
    ParticleStore before = s.particles;
    cl_particle_effect(s, {}, {}, 0, 1024);
    cl_particle_effect(s, {}, {}, 0, 5);
    cl_blob_explosion(s, {});
    cl_explosion2(s, {}, 0, 0);
    cl_lava_splash(s, {});
    cl_teleport_splash(s, {});
    cl_emit_trail(s, {}, {100, 0, 0}, 0);
    // Compares the whole store, so an emitter that overwrote an old particle would be caught just
    // like one that grew the store.
    EXPECT_EQ(s.particles, before);
}

TEST(Particles, RunMovesRecoloursAndExpires) {
    ClientState s = client_state_new();
    s.time = 1.0;
    // The frame length is the difference of the two times, 0.1 seconds; the expected movements
    // below are worked out from it.
    s.old_time = 0.9;
    Particle fire;
    fire.type = kPtFire;
    fire.ramp = 5.6f; // reaches 6 this frame
    fire.die = 10;
    Particle grav;
    grav.type = kPtGrav;
    grav.velocity = {10, 0, 0};
    grav.die = 10;
    Particle old;
    old.die = 0.5f;
    Particle expl;
    expl.type = kPtExplode;
    expl.die = 10;
    expl.ramp = 1.0f;
    for (const Particle& p : {fire, grav, old, expl}) ASSERT_TRUE(particle_add(s.particles, p));
    cl_run_particles(s);
    // Two are gone: the fire particle because its ramp ran out, although its die time is far off,
    // and the old one because 0.5 lies before the current time.
    ASSERT_EQ(s.particles.size(), 2u);
    std::vector<uint8_t> types(s.particles.type.begin(), s.particles.type.end());
    // Sorted first, so that the test does not depend on the order in which the survivors are
    // stored.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<uint8_t>{kPtGrav, kPtExplode}));
    for (size_t i = 0; i < s.particles.size(); ++i) {
        Particle p = particle_at(s.particles, i);
        if (p.type == kPtGrav) {
            // One frame at speed 10 moves it 10 * 0.1 = 1 unit, while gravity changes its vertical
            // speed by 800 * 0.1 * 0.05 = 4 downwards.
            EXPECT_FLOAT_EQ(p.origin.x, 1.0f);
            EXPECT_FLOAT_EQ(p.velocity.z, -800.0f * 0.1f * 0.05f);
        } else {
            // The ramp rises by 10 per second, so 1 becomes 2 in this frame, and the colour is the
            // one for that step.
            EXPECT_FLOAT_EQ(p.ramp, 2.0f);
            EXPECT_EQ(p.color, 107);
        }
    }
}

TEST(Particles, TrailSpacingAndTracers) {
    ClientState s = client_state_new();
    cl_emit_trail(s, {0, 0, 0}, {10, 0, 0}, 0);
    // A plain trail places a particle every 3 units: at 0, 3, 6 and 9.
    EXPECT_EQ(s.particles.size(), 4u);
    particle_clear(s.particles);
    cl_emit_trail(s, {0, 0, 0}, {10, 0, 0}, 128);
    // Adding 128 to the type shortens the step to 1 unit, hence ten particles over the same
    // distance.
    EXPECT_EQ(s.particles.size(), 10u);
    particle_clear(s.particles);
    cl_emit_trail(s, {0, 0, 0}, {12, 0, 0}, 4); // slight blood steps 6
    EXPECT_EQ(s.particles.size(), 2u);
    particle_clear(s.particles);
    int32_t seed = s.effect_seed;
    cl_emit_trail(s, {0, 0, 0}, {0, 9, 0}, 3);
    EXPECT_EQ(s.effect_seed, seed); // tracers draw nothing
    ASSERT_EQ(s.particles.size(), 3u);
    EXPECT_EQ(s.particles.color[0], 52);
    // The trail runs along y, so the sideways speed is along x, and it changes sign from one
    // particle to the next.
    EXPECT_FLOAT_EQ(s.particles.vx[0], 30.0f);
    EXPECT_FLOAT_EQ(s.particles.vx[1], -30.0f);
    particle_clear(s.particles);
    // A trail without length and one of an unknown type must both end without adding particles.
    cl_emit_trail(s, {0, 0, 0}, {0, 0, 0}, 0);
    cl_emit_trail(s, {0, 0, 0}, {5, 0, 0}, 7);
    EXPECT_EQ(s.particles.size(), 0u);
}

TEST(Particles, ExplosionAlwaysAtCount1024AndDeterministic) {
    ClientState a = client_state_new(), b = client_state_new();
    cl_particle_effect(a, {0, 0, 0}, {1, 2, 3}, 77, 1024);
    cl_particle_effect(b, {0, 0, 0}, {0, 0, 0}, 0, 1024);
    // Direction and colour differ between the two calls, yet the stores are equal: at count 1024
    // both arguments are ignored.
    EXPECT_EQ(a.particles, b.particles);
    EXPECT_EQ(a.particles.color[5], 111);
    EXPECT_EQ(a.particles.die[5], 5.0f);
}

TEST(Particles, BrightFieldDrawsItsVelocitiesOnce) {
    ClientState s = client_state_new();
    // One particle is made for each normal. All of them point straight up, so the 64-unit offset
    // falls on z alone and the position can be checked by hand below.
    s.vertex_normals.assign(162, Vec3{0, 0, 1});
    s.time = 2.0;
    cl_entity_particles(s, {10, 0, 0});
    ASSERT_EQ(s.entity_particle_velocities.size(), 162u);
    ASSERT_EQ(s.particles.size(), 162u);
    const int32_t seed = s.effect_seed;
    const std::vector<Vec3> velocities = s.entity_particle_velocities;
    // The velocities are drawn when the list is still empty and then kept, so later calls leave
    // the seed alone. The particles themselves are added again each time: 162 + 162 = 324.
    cl_entity_particles(s, {10, 0, 0});
    EXPECT_EQ(s.effect_seed, seed); // no further draws
    EXPECT_EQ(s.entity_particle_velocities, velocities);
    EXPECT_EQ(s.particles.size(), 324u);
    const Particle p = particle_at(s.particles, 0);
    EXPECT_EQ(p.color, 111);
    EXPECT_EQ(p.type, kPtExplode);
    EXPECT_FLOAT_EQ(p.die, 2.01f);
    // 64 units out along the normal, 16 along the spinning forward vector.
    const float a = 2.0f * velocities[0].x, b = 2.0f * velocities[0].y;
    // The angles are the time, 2.0, multiplied by the stored velocities. The x position has the
    // entity's 10 plus the forward part; z has the 64 of the normal, minus because a positive
    // pitch points down.
    EXPECT_NEAR(p.origin.x, 10.0f + 16.0f * std::cos(b) * std::cos(a), 1e-4);
    EXPECT_NEAR(p.origin.z, 64.0f - 16.0f * std::sin(b), 1e-4);
}

TEST(Dlights, AllocationDecayAndExpiry) {
    ClientState s = client_state_new();
    s.time = 1.0;
    Dlight& a = cl_alloc_dlight(s, 5);
    a.radius = 100;
    a.die = 2.0;
    // The same key gets its light back instead of a second one, and with all values reset, so the
    // caller has to set radius and die time again.
    Dlight& again = cl_alloc_dlight(s, 5);
    EXPECT_EQ(s.dlights.size(), 1u);
    EXPECT_EQ(again.radius, 0.0f); // reset for the caller
    again.radius = 100;
    again.die = 2.0;
    Dlight& zero = cl_alloc_dlight(s, 0);
    zero.radius = 0; // gone after the next frame
    zero.die = 5.0;
    // With the two lights above this makes 64, the most the list holds. They live until 3.0, so
    // none of them drops out in the checks below.
    for (int i = 0; i < 62; ++i) {
        Dlight& d = cl_alloc_dlight(s, 100 + i);
        d.radius = 10;
        d.die = 3.0;
    }
    EXPECT_EQ(s.dlights.size(), 64u);
    Dlight& full = cl_alloc_dlight(s, 500); // none expired, no room: light 0
    EXPECT_EQ(&full, &s.dlights[0]);
    full.radius = 100;
    full.die = 2.0;
    s.old_time = 1.0;
    s.time = 1.5;
    cl_decay_lights(s);
    // Only the light with radius 0 is removed, although its die time of 5.0 has not come.
    EXPECT_EQ(s.dlights.size(), 63u);
    s.old_time = 1.5;
    s.time = 2.5; // past the die time of the first light
    cl_decay_lights(s);
    // At 2.5 the reused light 0, which was to die at 2.0, goes; the 62 others last until 3.0.
    EXPECT_EQ(s.dlights.size(), 62u);
}

TEST(BeamSegments, AnglesSegmentsAndLimit) {
    ClientState s = client_state_new();
    s.time = 1.0;
    // Segments are placed every 30 units from the start, so a length of 100 gives four, at 0, 30,
    // 60 and 90. The third beam is about 14 units long and still gets one.
    s.beams.push_back(Beam{"progs/bolt.mdl", 0.5, 1.5, 7, {0, 0, 0}, {0, 0, 100}});
    s.beams.push_back(Beam{"progs/bolt.mdl", 0.5, 1.5, 8, {0, 0, 100}, {0, 0, 0}});
    s.beams.push_back(Beam{"progs/bolt.mdl", 0.5, 1.5, 9, {0, 0, 0}, {-10, -10, 0}});
    cl_update_beams(s);
    ClientState probe = client_state_new();
    probe.effect_seed = 1000; // reseeded from the time every frame
    // The time 1.0 gives the seed 1000, so the roll of the first segment is the first draw from
    // that seed. The rolls therefore repeat for the same time and do not depend on the state's
    // earlier draws.
    EXPECT_EQ(s.beam_segments[0].roll, static_cast<float>(effect_random(probe) % 360));
    ASSERT_EQ(s.beam_segments.size(), 4u + 4 + 1);
    EXPECT_EQ(s.beam_segments[0].pitch, 90.0f);
    EXPECT_EQ(s.beam_segments[4].pitch, 270.0f);
    // Angles are kept from 0 to 360: the direction -10, -10 is -135 degrees and becomes 225, just
    // as straight down is 270 and not -90.
    EXPECT_EQ(s.beam_segments[8].yaw, 225.0f);
    EXPECT_EQ(s.beam_segments[1].origin, (Vec3{0, 0, 30}));

    s.beams = {Beam{"progs/bolt.mdl", 0.5, 1.5, 7, {0, 0, 0}, {100000, 0, 0}}};
    cl_update_beams(s);
    // At 30 units each this beam would need over 3000 segments, but the list ends at 256.
    EXPECT_EQ(s.beam_segments.size(), 256u);
}

} // namespace
