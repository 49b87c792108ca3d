// The server's writers against the client's parser: the same bytes go through CL_ParseServerMessage and
// through the independent decoder, and both must give back what the server was asked to write.
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zclient/client_state.h"
#include "zclient/parse.h"
#include "zserver/baselines.h"
#include "zserver/client_data.h"
#include "zserver/delta.h"
#include "zserver/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zserver;
using zsupport::decode_server_messages;
using zsupport::DecoderContext;
using zsupport::ServerFixture;

namespace {

// Serverinfo of the fixture's level, parsed by both readers; the client then holds the level.
struct Connected {
    // A server fixture and a client that has already read its serverinfo. The constructor fills
    // the precache lists before writing, because the message carries them; tests then pass later
    // messages through feed().
    ServerFixture f;
    zclient::ClientState cl = zclient::client_state_new();
    DecoderContext ctx;

    explicit Connected(zsupport::ServerOptions o = {}, uint32_t pxf2 = 0) : f(o) {
        // Entry 0 is left empty, so real sounds count from 1: r_exp3.wav is sound 1, the number
        // the sound test expects.
        f.sv.level.sound_precache_names = {"", "weapons/r_exp3.wav", "misc/null.wav"};
        f.precache_model("progs/player.mdl");
        f.precache_model("progs/spike.mdl");
        znet::MsgWriter w(64000);
        sv_write_serverinfo(f.sv, 0, pxf2, w);
        EXPECT_FALSE(w.overflowed);
        // The decoder starts out knowing just the protocol. The context it returns is kept for
        // feed(), since later messages are decoded according to what serverinfo announced.
        auto d = decode_server_messages(w.data, DecoderContext{f.sv.level.protocol, 0, 0, 0});
        EXPECT_FALSE(d.error) << d.error.value_or("");
        ctx = d.context;
        auto r = zclient::CL_ParseServerMessage(cl, w.data);
        EXPECT_TRUE(r) << (r ? "" : r.error());
    }

    // One message through both readers.
    zsupport::DecodeResult feed(const std::vector<uint8_t>& bytes) {
        // ctx stays as serverinfo left it, while cl gathers state from message to message. A parse
        // failure in either reader fails the test, and the decoded messages go back to the caller
        // for field checks.
        auto d = decode_server_messages(bytes, ctx);
        EXPECT_FALSE(d.error) << d.error.value_or("");
        auto r = zclient::CL_ParseServerMessage(cl, bytes);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return d;
    }
};

TEST(WireServerToClient, ServerInfoFillsTheClientsLevel) {
    // The same checks run for both protocols, each with a new server and client, so nothing
    // carries over from the first pass.
    for (uint32_t protocol : {15u, 999u}) {
        zsupport::ServerOptions o;
        o.protocol = protocol;
        o.slots = 4;
        Connected c(o);
        const auto& level = c.f.sv.level;
        EXPECT_EQ(c.cl.protocol, static_cast<int32_t>(protocol));
        EXPECT_EQ(c.cl.max_clients, 4u);
        ASSERT_EQ(c.cl.model_precache.size(), level.model_precache.size());
        // Names are compared from index 1, as slot 0 holds no real model.
        for (size_t i = 1; i < level.model_precache.size(); ++i)
            EXPECT_EQ(c.cl.model_precache[i], level.model_precache[i]);
        ASSERT_EQ(c.cl.sound_precache.size(), level.sound_precache_names.size());
        EXPECT_EQ(c.cl.sound_precache[1], "weapons/r_exp3.wav");
        EXPECT_EQ(c.cl.signon, 1);
    }
}

TEST(WireServerToClient, BaselinesAndClassicUpdates) {
    struct Case {
        uint32_t entity;
        EntityBaseline b;
        uint8_t bits;
    };
    // The third case has model 300 and frame 400, which do not fit in a byte, so its bits ask for
    // the wide form of both. The first two cases fit and use no bits.
    const Case cases[] = {
        {1, {{16, -32, 48.5f}, {0, 90, 0}, 2, 3, 1, 0, 0}, 0},
        {200, {{-1000, 2000, -3000}, {10, 20, 30}, 3, 0, 0, 1, 0}, 0},
        {300, {{0.25f, 0, 0}, {0, 0, 0}, 300, 400, 0, 0, 0}, B_LARGEMODEL | B_LARGEFRAME},
    };
    Connected c;
    const uint32_t pf = c.f.sv.level.protocol_flags;
    for (const Case& k : cases) {
        znet::MsgWriter w(1024);
        sv_write_baseline(w, k.entity, k.b, k.bits, pf);
        auto d = c.feed(w.data);
        ASSERT_EQ(d.messages.size(), 1u);
        const auto& e = c.cl.entities.at(k.entity).baseline;
        EXPECT_EQ(e.modelindex, static_cast<uint32_t>(k.b.modelindex)) << k.entity;
        EXPECT_EQ(e.frame, static_cast<uint32_t>(k.b.frame)) << k.entity;
        // The tolerance of 0.125 is one step of a coordinate sent in eighths of a unit; 48.5, for
        // example, is 388 eighths. The client's copy is checked on x and z, the decoder's on y.
        EXPECT_NEAR(e.origin[0], k.b.origin.x, 0.125f) << k.entity;
        EXPECT_NEAR(e.origin[2], k.b.origin.z, 0.125f) << k.entity;
        EXPECT_NEAR(d.messages[0].real("origin_y"), k.b.origin.y, 0.125f) << k.entity;
    }
    // This pass relies on the baselines the client stored in the first one. Each update sends
    // values that differ from them, so an entity left at its baseline would fail.
    for (const Case& k : cases) {
        ClassicUpdate u;
        u.bits = U_ORIGIN1 | U_ORIGIN2 | U_ORIGIN3 | U_ANGLE2 | U_FRAME | U_MODEL;
        u.entity = k.entity;
        // U_MODEL alone carries a one-byte index, so a model of 256 or more is replaced: the third
        // case sends 2 instead of 300.
        u.modelindex = k.b.modelindex < 256 ? k.b.modelindex : 2;
        u.frame = 7;
        u.origin = {k.b.origin.x + 1, k.b.origin.y + 2, k.b.origin.z + 3};
        u.angles = k.b.angles;
        znet::MsgWriter w(1024);
        // The time message comes first, so the decoder returns two messages and the entity update
        // is messages[1].
        znet::msg_write_byte(w, svc_time);
        znet::msg_write_float(w, 1.5f);
        sv_write_classic_update(w, u, pf);
        auto d = c.feed(w.data);
        ASSERT_EQ(d.messages.size(), 2u);
        EXPECT_EQ(d.messages[1].num("entity"), k.entity);
        const auto& e = c.cl.entities.at(k.entity);
        EXPECT_EQ(e.model, static_cast<uint64_t>(u.modelindex)) << k.entity;
        EXPECT_EQ(e.frame, 7) << k.entity;
        EXPECT_NEAR(e.msg_origins[0].x, u.origin.x, 0.125f) << k.entity;
        EXPECT_NEAR(e.msg_origins[0].z, u.origin.z, 0.125f) << k.entity;
    }
}

TEST(WireServerToClient, ClientDataCarriesThePlayersStats) {
    struct Case {
        float health, weapon, shells, items;
    };
    // The second case goes past one byte with weapon 4096, shells 300 and an item bit above the
    // low eight. The third has negative health, which must keep its sign on the way.
    const Case cases[] = {{100, 1, 25, 1}, {5, 4096, 300, 0x1001}, {-20, 0, 0, 0}};
    for (const Case& k : cases) {
        // A new client per case keeps stats of the previous one from satisfying the checks.
        Connected c;
        c.f.place(1, {0, 0, 24});
        c.f.set_vec(1, "view_ofs", {0, 0, 22});
        // Flag 0x200 is the on-ground bit, read back below as on_ground.
        c.f.set(1, "flags", 0x200);
        c.f.set(1, "health", k.health);
        c.f.set(1, "weapon", k.weapon);
        c.f.set(1, "ammo_shells", k.shells);
        c.f.set(1, "items", k.items);
        znet::MsgWriter w(1024);
        sv_write_client_data(c.f.sv, 1, w);
        auto d = c.feed(w.data);
        ASSERT_FALSE(d.messages.empty());
        EXPECT_EQ(c.cl.stats[0], static_cast<int32_t>(k.health)) << k.health; // health
        EXPECT_EQ(c.cl.stats[6], static_cast<int32_t>(k.shells)) << k.health; // shells
        EXPECT_EQ(c.cl.items, static_cast<uint32_t>(k.items)) << k.health;
        EXPECT_TRUE(c.cl.on_ground);
    }
}

TEST(WireServerToClient, SoundsReachTheClientAsEvents) {
    Connected c;
    c.f.set_vec(1, "origin", {10, 20, 30});
    // The sound is written to the level's datagram rather than to a writer of the test, so that
    // buffer is what gets fed.
    SV_StartSound(c.f.sv, 1, 3, "weapons/r_exp3.wav", 200, 0.5f);
    auto d = c.feed(c.f.sv.level.datagram.data);
    ASSERT_EQ(d.messages.size(), 1u);
    // This points into cl.events, so nothing may be fed to the client while it is in use.
    const zclient::ev::StartSound* found = nullptr;
    for (const auto& e : c.cl.events)
        if (auto* s = std::get_if<zclient::ev::StartSound>(&e)) found = s;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sound, 1u);
    EXPECT_EQ(found->entity, 1u);
    EXPECT_EQ(found->channel, 3u);
    // The client holds volume as a fraction: 200 becomes about 0.784, and multiplying by 255
    // brings it back. Attenuation may be off by one step of 1/64.
    EXPECT_NEAR(found->volume * 255.0f, 200.0f, 1.0f);
    EXPECT_NEAR(found->attenuation, 0.5f, 1.0f / 64);
    EXPECT_EQ(d.messages[0].num("sound"), 1);
}

TEST(WireServerToClient, DeltaEntityFrames) {
    zsupport::ServerOptions o;
    Connected c(o, 0x08);
    // The extension bit given to serverinfo has to reach the client first, because the delta
    // frames below are written with the same bit.
    ASSERT_EQ(c.cl.pext2 & 0x08, 0x08u);
    // One delta state serves both frames, so the second is written against what the first one
    // sent.
    ClientDelta delta = sv_delta_new();
    static const std::vector<EdictLeafs> none;
    auto frame = [&](std::vector<DeltaEntity> states) {
        // The tracked entities are grown to cover the new states before the writer runs.
        sv_delta_grow_entities(delta, states, 64);
        znet::MsgWriter w(64000);
        sv_delta_write_entities(delta, w, 64000, 2.0f, c.cl.protocol_flags, 0x08, 0, none);
        return c.feed(w.data);
    };
    auto at = [](uint32_t n, float x, uint32_t model) {
        // Starting from the neutral state leaves all fields but origin and model at their
        // defaults.
        DeltaEntity d{n, znet::entity_state_neutral()};
        d.state.origin = {x, 8, -8};
        d.state.modelindex = model;
        return d;
    };
    frame({at(3, 10, 1), at(40, -20, 2)});
    EXPECT_EQ(c.cl.entities.at(3).state.modelindex, 1u);
    EXPECT_FLOAT_EQ(c.cl.entities.at(40).state.origin[0], -20);
    // Only entity 3 moves, from x 10 to 12. Its y must still be 8 afterwards, whether or not the
    // frame repeats it.
    frame({at(3, 12, 1), at(40, -20, 2)});
    EXPECT_FLOAT_EQ(c.cl.entities.at(3).state.origin[0], 12);
    EXPECT_FLOAT_EQ(c.cl.entities.at(3).state.origin[1], 8);
}

TEST(WireServerToClient, PrintsAndTempEntitiesFromTheServersNumbers) {
    Connected c;
    znet::MsgWriter w(1024);
    znet::msg_write_byte(w, svc_print);
    znet::msg_write_string(w, "hello\n");
    znet::msg_write_byte(w, svc_centerprint);
    znet::msg_write_string(w, "centre");
    // Both strings travel in one buffer, so each reader must stop at the end of the first to find
    // the second message.
    auto d = c.feed(w.data);
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_EQ(d.messages[0].text("text"), "hello\n");
    EXPECT_EQ(c.cl.centerprint, "centre");
}

} // namespace
