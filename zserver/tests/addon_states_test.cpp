// The lasting add-on states: their lines, their sends (whole to a client just signed on, changes after)
// and their save lines.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/zserver/addon_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// Fields not set here keep their defaults, so the bomb is free-flying and not yet announced. Cases
// about riding an entity set the attach fields themselves afterwards.
StickyRecord bomb(uint64_t owner, Vec3 position, Vec3 velocity = {}, uint32_t serial = 0) {
    StickyRecord s;
    s.owner = owner;
    s.position = position;
    s.velocity = velocity;
    s.serial = serial;
    return s;
}

// The end looks along -x with its up along +z. The last axis is up x normal: (0, 0, 1) x (-1, 0,
// 0) = (0, -1, 0). Client and save lines carry origin, normal and up but not this third axis, so
// it must equal what a load works out, or the comparison after loading fails.
PortalEnd wall_end(Vec3 origin) {
    return PortalEnd{1, origin, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
}

// A field takes as few digits as still name the same float: 1/3 needs eight digits, 0.1 needs one.
// Large values are written out in full, so 1e10 gives eleven digits and no exponent.
TEST(AddonLines, FloatFieldsAreShortestWithoutExponent) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.5f, "0.5"},          {2.0f, "2"},     {-0.25f, "-0.25"}, {0.1f, "0.1"},
                 {1e10f, "10000000000"}, {100.0f, "100"}, {-3.0f, "-3"},     {1.0f / 3.0f, "0.33333334"}};
    for (const Case& c : cases) EXPECT_EQ(addon_float_text(c.v), c.text);
    // Every text reads back as its float.
    for (float v : {1e-30f, 123.456f, 3.4e38f, -7.0e-7f})
        EXPECT_EQ(std::strtof(addon_float_text(v).c_str(), nullptr), v) << addon_float_text(v);
}

// Unlike the shortest form, these fields have a set number of decimals. The list mixes exact
// halves such as 0.125 and 2.5, negative zero, values that round to zero and values near the float
// limit, because those are the places where a hand-written formatter drifts from printf.
TEST(AddonLines, FixedFieldsAreTheNearestValueAsPrintfWritesThem) {
    std::vector<float> values = {0,       -0.0f, 12.345f, -3,          0.125f, 0.375f,
                                 -0.001f, 1e-7f, 99.995f, 123456.789f, -8e9f,  3e20f,
                                 3.4e38f, 0.5f,  1.5f,    2.5f,        -2.5f};
    // The base is a whole number from -500 to 499, scaled by a power of two from 2^-20 to 2^19, so
    // no value is rounded on the way in. For i = 1 it is 919 - 500 = 419, times 2^-19.
    for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(float(i * 7919 % 1000) - 500.0f, i % 40 - 20));
    for (float v : values)
        for (int n : {0, 1, 2, 3, 4}) {
            // The longest text comes from 3.4e38 with four decimals: 39 digits, a point and 4 more
            // digits, 44 characters and the terminator, well inside the buffer.
            char want[128];
            std::snprintf(want, sizeof want, "%.*f", n, double{v});
            EXPECT_EQ(addon_fixed_text(v, n), want) << v << " " << n;
        }
}

TEST(AddonLines, GoldenLinesOfEveryStateKind) {
    GelState gel;
    // The first number after "a" is the splat's id, counted from 1, and the second its kind.
    // Position gets two decimals, normal four and radius one. The float nearest 12.345 lies
    // slightly above it, at about 12.3450003, so two decimals give 12.35 and not 12.34.
    gel_add_splat(gel, 1, {12.345f, 0, -3}, {0, 0, 1}, 30);
    ASSERT_EQ(gel.pending_lines.size(), 1u);
    EXPECT_EQ(gel.pending_lines[0], "//vem_gel a 1 1 12.35 0.00 -3.00 0.0000 0.0000 1.0000 30.0\n");
    // A null end gives the short form, which tells the client that this end is gone. With an end
    // the line goes on with origin, normal and up.
    EXPECT_EQ(*portal_line(3, 1, nullptr), "//vem_portal 3 1\n");
    PortalEnd e = wall_end({0.5f, 2, -0.25f});
    EXPECT_EQ(*portal_line(3, 0, &e), "//vem_portal 3 0 0.5 2 -0.25 -1 0 0 0 0 1\n");
    EXPECT_EQ(*AddonLine("//vem_boom m").integer(2).done(), "//vem_boom m 2\n");
    EXPECT_EQ(
        *AddonLine("//vem_portalfx").integer(0).integer(1).integer(2).vec({1, 2, 3}).vec({4, 5, 6}).done(),
        "//vem_portalfx 0 1 2 1 2 3 4 5 6\n");
}

// One bad number spoils the whole line: done() then returns an empty optional, even when the
// fields before it were good. Callers must check the result before they dereference it.
TEST(AddonLines, ALineWithANumberThatIsNotFiniteIsNotMade) {
    float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(AddonLine("//vem_boom f").integer(0).vec({1, inf, 0}).done());
    EXPECT_FALSE(AddonLine("//vem_gel a").fixed(std::nanf(""), 2).done());
    PortalState portals;
    // The same rule carries through the portal state. An end at a NaN origin queues nothing for
    // the clients and gives no save text, so it can reach neither a client nor a save.
    portal_place(portals, 0, 0, wall_end({std::nanf(""), 0, 0}));
    EXPECT_TRUE(portals.pending_lines.empty());
    EXPECT_FALSE(portal_save_state(portals));
}

// NaN compares false with everything, so a clamp built from plain comparisons may let it through,
// depending on their order. The reader must settle on the lower bound, here 0.5. A name that has
// no cvar also reads as its lower bound, 25, and not as 0.
TEST(AddonLines, ClampedCvarThatIsNotANumberReadsAsItsLowerClamp) {
    zcore::CvarRegistry cvars;
    zcore::cvar_set_or_create(cvars, "addon_boomerang_stun", "nan", 0);
    EXPECT_EQ(addon_cvar_clamped(cvars, "addon_boomerang_stun", 0.5f, 30.0f), 0.5f);
    zcore::cvar_set_or_create(cvars, "addon_boomerang_stun", "100", 0);
    EXPECT_EQ(addon_cvar_clamped(cvars, "addon_boomerang_stun", 0.5f, 30.0f), 30.0f);
    EXPECT_EQ(addon_cvar_clamped(cvars, "missing", 25.0f, 300.0f), 25.0f);
}

// The adds below queue change lines as well, yet the client must receive each item once. A client
// that is not synced gets the whole state and not the queued lines on top of it. Stickies and gel
// open with a clear line, and an end that is not placed is left out.
TEST(AddonStates, FirstSpawnedClientGetsTheWholeStateThenOnlyChanges) {
    AddonRig r(zsupport::rig_options(2));
    r.player(0, {0, 0, 24});
    AddonStates& a = r.sv().loaded_map->addons;
    portal_place(a.portals, 0, 1, wall_end({240, 0, 64}));
    a.sticky.stickies.push_back(bomb(0, {1, 2, 3}, {}, 7));
    gel_add_splat(a.gel, 0, {0, 0, 0}, {0, 0, 1}, 20);
    gel_add_splat(a.gel, 1, {100, 0, 0}, {0, 0, 1}, 20);

    portal_send_updates(a.portals, r.sv().clients);
    sticky_send_updates(a.sticky, r.sv().clients);
    gel_send_updates(a.gel, r.sv().clients);
    std::vector<std::string> want = {
        "//vem_portal 0 1 240 0 64 -1 0 0 0 0 1\n",
        "//vem_sticky clear\n",
        "//vem_sticky 7 1 2 3\n",
        "//vem_gel c\n",
        "//vem_gel a 1 0 0.00 0.00 0.00 0.0000 0.0000 1.0000 20.0\n",
        "//vem_gel a 2 1 100.00 0.00 0.00 0.0000 0.0000 1.0000 20.0\n",
    };
    EXPECT_EQ(r.lines(0), want);
    EXPECT_TRUE(r.lines(1).empty()); // not spawned

    // Placing an empty end is how an end is taken away. It queues the short line, here even though
    // end 0 was never placed. The client is synced by now, so this is the one line expected: the
    // bomb moved 0.05, below the limit for a new position line, and the gel did not change.
    portal_place(a.portals, 0, 0, PortalEnd{});
    a.sticky.stickies[0].position = {1, 2, 3.05f}; // moved less than 0.1
    portal_send_updates(a.portals, r.sv().clients);
    sticky_send_updates(a.sticky, r.sv().clients);
    gel_send_updates(a.gel, r.sv().clients);
    EXPECT_EQ(r.lines(0), std::vector<std::string>{"//vem_portal 0 0\n"});
}

// The synced byte of a slot says whether its client already has the whole state. If it stayed 1
// after the client stopped being spawned, the next client in that slot would get changes to a
// state it never received.
TEST(AddonStates, SendWithNoSpawnedClientClearsEverySyncedByte) {
    AddonRig r(zsupport::rig_options(2));
    r.player(0, {0, 0, 24});
    AddonStates& a = r.sv().loaded_map->addons;
    portal_send_updates(a.portals, r.sv().clients);
    sticky_send_updates(a.sticky, r.sv().clients);
    gel_send_updates(a.gel, r.sv().clients);
    EXPECT_EQ(a.portals.synced[0], 1);
    r.sv().clients[0].spawned = false;
    // Reading the lines also takes them off the client, so this throws away the first sync and the
    // later check sees new lines alone.
    r.lines(0);
    portal_place(a.portals, 1, 0, wall_end({0, 0, 0}));
    gel_add_splat(a.gel, 0, {0, 0, 0}, {0, 0, 1}, 20);
    portal_send_updates(a.portals, r.sv().clients);
    sticky_send_updates(a.sticky, r.sv().clients);
    gel_send_updates(a.gel, r.sv().clients);
    EXPECT_TRUE(r.lines(0).empty());
    // Lines queued while nobody is spawned are dropped and not kept for later. Nothing is lost by
    // it, since a client that spawns afterwards gets the whole state.
    EXPECT_TRUE(a.portals.pending_lines.empty());
    EXPECT_TRUE(a.gel.pending_lines.empty());
    EXPECT_EQ(a.portals.synced, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(a.sticky.synced, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(a.gel.synced, (std::vector<uint8_t>{0, 0}));
}

// A place must work before the list has been sized to the server, so pair 5 grows it to 6 entries.
// The send then trims it to the server's two slots, and pair 5 is gone with the rest.
TEST(AddonStates, PortalPairListGrowsForAPlaceAndTheSendCutsItBack) {
    AddonRig r(zsupport::rig_options(2));
    PortalState& p = r.sv().loaded_map->addons.portals;
    portal_resize(p, 2);
    portal_place(p, 5, 1, wall_end({0, 0, 0}));
    EXPECT_EQ(p.pairs.size(), 6u);
    portal_send_updates(p, r.sv().clients);
    EXPECT_EQ(p.pairs.size(), 2u);
    EXPECT_EQ(p.synced.size(), 2u);
}

// Pairs run from 0 to 15 and ends from 0 to 1. The check has to come before the list grows, or
// pair 1000000000 would ask for a billion entries. Save text is held to the same limit as a direct
// place.
TEST(AddonStates, PortalPairAtOrPastTheSlotLimitIsRefused) {
    PortalState p;
    portal_place(p, 16, 0, wall_end({0, 0, 0}));
    portal_place(p, 1000000000, 0, wall_end({0, 0, 0}));
    portal_place(p, 0, 2, wall_end({0, 0, 0}));
    EXPECT_TRUE(p.pairs.empty());
    EXPECT_TRUE(p.pending_lines.empty());
    portal_load_state(p, "1000000000 0 0 0 0 1 0 0 0 0 1\n16 1 0 0 0 1 0 0 0 0 1\n");
    EXPECT_TRUE(p.pairs.empty());
}

// A saved end whose axes are finite but so long that their cross product is not is no end at all.
TEST(AddonStates, APortalEndWhoseAxesCrossToInfinityIsRefused) {
    // 1e30 x 1e30 is 1e60, far past the largest float of about 3.4e38, so the third axis would be
    // infinite. The loop allows both an empty list and a pair whose ends are not placed.
    PortalState p;
    portal_load_state(p, "0 0 1 2 3 1e30 0 0 0 1e30 0\n");
    for (const PortalPair& pair : p.pairs)
        for (const PortalEnd& e : pair.ends) EXPECT_FALSE(e.placed);
    // The same line with unit axes is accepted, which shows that the length of the axes was the
    // reason for the refusal.
    portal_load_state(p, "0 0 1 2 3 1 0 0 0 1 0\n");
    ASSERT_EQ(p.pairs.size(), 1u);
    EXPECT_TRUE(p.pairs[0].ends[0].placed);
}

// Both splats have radius 30. An old splat of the other kind gives way at a greater distance than
// one of the same kind: at 14 units the other kind is replaced and the same kind stays, while at
// 25 even the other kind stays.
TEST(AddonStates, SplatsMergeInOnePlaneByDistanceAndKind) {
    struct Case {
        float distance;
        uint8_t old_kind;
        bool replaced;
    } cases[] = {{10, 0, true}, {10, 1, true}, {14, 0, false}, {14, 1, true}, {25, 1, false}};
    for (const Case& c : cases) {
        GelState gel;
        gel_add_splat(gel, c.old_kind, {c.distance, 0, 0}, {0, 0, 1}, 30);
        gel.pending_lines.clear();
        gel_add_splat(gel, 0, {0, 0, 0}, {0, 0, 1}, 30);
        EXPECT_EQ(gel.splats.size(), c.replaced ? 1u : 2u) << c.distance << " " << int{c.old_kind};
        // The removal of the old splat must come before the line that adds the new one. The queue
        // was emptied after the first add, so its front belongs to the second.
        if (c.replaced) {
            EXPECT_EQ(gel.pending_lines.front(), "//vem_gel d 1\n");
        }
    }
    // Another plane: a wall splat beside a floor splat stays.
    GelState gel;
    // The two are 10 units apart and of one kind, which was close enough to merge in the first
    // case above. The different normals alone keep them apart.
    gel_add_splat(gel, 0, {0, 0, 10}, {1, 0, 0}, 30);
    gel_add_splat(gel, 0, {0, 0, 0}, {0, 0, 1}, 30);
    EXPECT_EQ(gel.splats.size(), 2u);
}

// The grid is 32 by 32 with 100 units between splats of radius 10, so none merge and the list is
// exactly full. Ids keep counting up and are not reused: the new splat is 1025 although 1024 are
// held.
TEST(AddonStates, The1025thSplatPushesOutTheOldestFirst) {
    GelState gel;
    for (int i = 0; i < 1024; ++i)
        gel_add_splat(gel, 0, {float(i % 32) * 100, float(i / 32) * 100, 0}, {0, 0, 1}, 10);
    gel.pending_lines.clear();
    gel_add_splat(gel, 0, {-5000, 0, 0}, {0, 0, 1}, 10);
    ASSERT_EQ(gel.pending_lines.size(), 2u);
    EXPECT_EQ(gel.pending_lines[0], "//vem_gel d 1\n");
    EXPECT_TRUE(gel.pending_lines[1].starts_with("//vem_gel a 1025 "));
    EXPECT_EQ(gel.splats.size(), 1024u);
}

TEST(AddonStates, AThousandSplatsSyncOverFramesWithoutOverflow) {
    AddonRig r;
    r.player(0, {0, 0, 24});
    GelState& gel = r.sv().loaded_map->addons.gel;
    // The values are picked for long lines of about 70 characters, some 70,000 in all, which
    // forces the send to spread them over several frames.
    for (int i = 0; i < 1024; ++i)
        gel_add_splat(gel, uint8_t(i % 2),
                      {float(i % 32) * 300 + 0.123f, float(i / 32) * 300 - 0.456f, -1234.5f}, {0, 0.6f, 0.8f},
                      127.9f);
    // Emptying the queue leaves the stream as the one way for these splats to reach the client.
    // The synced list needs its entry before the loop condition reads it.
    gel.pending_lines.clear();
    gel_ensure_clients(gel, 1);
    std::vector<std::string> got;
    for (int frame = 0; frame < 20 && !gel.synced[0]; ++frame) {
        if (frame == 2) gel_add_splat(gel, 1, {-9000, 0, 0}, {0, 0, 1}, 10); // arrives by the stream
        // The first of these two adds gets id 1025 and pushes out splat 1. The second gets id 1026
        // and replaces 1025, which frees the place it needs, so nothing else is pushed out and
        // splat 2 is still the oldest at the end. The lines that add splats are therefore 1 to
        // 1024 and 1026, which makes 1025.
        if (frame == 3) gel_add_splat(gel, 1, {-9000, 0, 0}, {0, 0, 1}, 10); // replaces it: "d" goes now
        gel_send_updates(gel, r.sv().clients);
        // The flag is looked at before the lines are taken from the message.
        EXPECT_FALSE(r.sv().clients[0].message.overflowed) << frame;
        for (std::string& l : r.lines(0)) got.push_back(std::move(l));
    }
    ASSERT_EQ(gel.synced[0], 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "//vem_gel c\n");
    size_t a_lines = 0;
    for (const std::string& l : got) a_lines += l.starts_with("//vem_gel a ");
    // Every splat once; the one replaced before the stream reached it only as its removal.
    EXPECT_EQ(a_lines, 1025u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "//vem_gel d 1025\n"), 1);
    // Afterwards only changes: the oldest goes for the newest.
    gel_add_splat(gel, 0, {-7000, 0, 0}, {0, 0, 1}, 10);
    gel_send_updates(gel, r.sv().clients);
    std::vector<std::string> after = r.lines(0);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], "//vem_gel d 2\n"); // splat 1 made room for 1025
}

// Loading a save and saving again must give the same text, so numbers are written in the shortest
// form that reads back exactly: gel keeps 12.345 here, where the client line rounds to 12.35. Pair
// 1 and the ends that are not placed leave no line.
TEST(AddonSaveLines, SaveLoadSaveIsTheIdentity) {
    PortalState portals;
    portal_place(portals, 0, 0, wall_end({240.5f, -3, 64}));
    portal_place(portals, 2, 1, PortalEnd{1, {1, 2, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}});
    StickyState sticky;
    sticky.stickies.push_back(bomb(1, {1.5f, 2, 3}, {0, 0, -100}));
    sticky.stickies.push_back(bomb(0, {5, 6, 7}));
    // An attached bomb saves its entity number and its offset from that entity. The free bomb
    // before it saves -1 and a zero offset in the same places.
    sticky.stickies[1].attached = 1;
    sticky.stickies[1].attached_entity = 12;
    sticky.stickies[1].attach_offset = {0.25f, 0, 8};
    GelState gel;
    gel_add_splat(gel, 1, {12.345f, 0, -3}, {0, 0, 1}, 30);
    gel_add_splat(gel, 0, {400, 0, 0}, {0.6f, 0.8f, 0}, 4.5f);

    std::string p1 = *portal_save_state(portals), s1 = *sticky_save_state(sticky), g1 = *gel_save_state(gel);
    EXPECT_EQ(p1, "0 0 240.5 -3 64 -1 0 0 0 0 1\n2 1 1 2 0 0 0 1 1 0 0\n");
    EXPECT_EQ(s1, "sticky 1 1.5 2 3 0 0 -100 -1 0 0 0\nsticky 0 5 6 7 0 0 0 12 0.25 0 8\n");
    EXPECT_EQ(g1, "gel 1 12.345 0 -3 0 0 1 30\ngel 0 400 0 0 0.6 0.8 0 4.5\n");

    PortalState p2;
    portal_load_state(p2, p1);
    StickyState st2;
    // Serials are not part of the save text. Loaded bombs take new ones after the last given out,
    // so with 40 here they become 41 and 42 and cannot clash with a serial the clients already
    // know.
    st2.last_serial = 40;
    sticky_load_state(st2, s1);
    GelState g2;
    gel_load_state(g2, g1);
    EXPECT_EQ(*portal_save_state(p2), p1);
    EXPECT_EQ(*sticky_save_state(st2), s1);
    EXPECT_EQ(*gel_save_state(g2), g1);
    EXPECT_EQ(p2.pairs[0].ends[0].v, (Vec3{0, -1, 0})); // right recomputed
    EXPECT_EQ(st2.stickies[0].serial, 41u);
    EXPECT_EQ(st2.stickies[1].serial, 42u);
    EXPECT_EQ(st2.stickies[0].announced, 0u);
    EXPECT_TRUE(g2.pending_lines.empty()); // loading queues nothing
    EXPECT_FALSE(portal_save_state(PortalState{}));
    EXPECT_FALSE(gel_save_state(GelState{}));
}

TEST(AddonSaveLines, ReadersClampAndSkipBadLines) {
    GelState gel;
    // Fields out of range are pulled in: kind 7 becomes 1, kind 0.5 becomes 0, radius 200 becomes
    // 128 and radius 1 becomes 4. An infinite number, a missing number or a longer first word
    // drops the line. The bad lines lie at x = 900, far from the good ones, so a wrongly accepted
    // one would show as a third splat.
    gel_load_state(gel, "gel 7 0 0 0 0 0 1 200\n"
                        "gel 0.5 500 0 0 0 0 1 1\n"
                        "gel 1 900 0 0 0 0 1 inf\n"
                        "gel 1 900 0 0 0 0 1\n"
                        "gels 1 900 0 0 0 0 1 30\n");
    ASSERT_EQ(gel.splats.size(), 2u);
    EXPECT_EQ(gel.splats[0].kind, 1);
    EXPECT_EQ(gel.splats[0].surface.radius, 128.0f);
    EXPECT_EQ(gel.splats[1].kind, 0);
    EXPECT_EQ(gel.splats[1].surface.radius, 4.0f);

    StickyState sticky;
    std::string text = "sticky 0 1 2 3 4 5 6 -1 9 9 9\n"
                       "sticky 16 1 2 3 4 5 6 -1 0 0 0\n"   // owner past the slots
                       "sticky 0 nan 2 3 4 5 6 -1 0 0 0\n"  // not finite
                       "sticky 0 1 2 3 4 5 6 1e20 0 0 1\n"; // entity saturates
    // Entity -1 means not attached, whatever offset follows it. 1e20 does not fit the 32-bit
    // entity number and becomes the largest one, since a plain cast of such a value is undefined.
    sticky_load_state(sticky, text);
    ASSERT_EQ(sticky.stickies.size(), 2u);
    EXPECT_EQ(sticky.stickies[0].attached, 0u);
    EXPECT_EQ(sticky.stickies[1].attached_entity, UINT32_MAX);
    std::string many;
    // A save may list more bombs than the limit of 64. The reader stops taking them there, so 70
    // lines give 64 bombs.
    for (int i = 0; i < 70; ++i) many += "sticky 1 0 0 0 0 0 0 -1 0 0 0\n";
    StickyState full;
    sticky_load_state(full, many);
    EXPECT_EQ(full.stickies.size(), 64u);

    PortalState portals;
    portal_load_state(portals, "0 2 0 0 0 1 0 0 0 0 1\n"   // end 2
                               "0 0 0 0 0 0 0 0 0 0 1\n"   // zero normal
                               "0 0 0 0 0 1 0 0 0 0 0\n"   // zero up
                               "0 0 inf 0 0 1 0 0 0 0 1\n" // not finite
                               "0 0 0 0 0 1 0 0 0 0\n"     // ten numbers
                               "0 1 5 0 0 1 0 0 1 0 1\n"); // up not perpendicular: kept as it is
    // The bad lines named end 0 or end 2, so the single pair comes from the last line, which fills
    // end 1.
    ASSERT_EQ(portals.pairs.size(), 1u);
    EXPECT_FALSE(portals.pairs[0].ends[0].placed);
    const PortalEnd& e = portals.pairs[0].ends[1];
    EXPECT_TRUE(e.placed);
    EXPECT_EQ(e.u, (Vec3{1, 0, 1}));
    EXPECT_EQ(e.v, (Vec3{0, 1, 0})); // (1, 0, 1) x (1, 0, 0)
}

} // namespace
