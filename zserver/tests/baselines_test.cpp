/*
 * Runs sv_create_baselines on small servers and checks both results: the baselines kept in
 * level.edict_leafs and the messages added to the signon buffers, decoded again with the level's
 * own protocol. Models are precached in a chosen order, since an entity's modelindex is its
 * model's place in that list. Fields, precaches and buffer sizes must be set up before the
 * baselines are made.
 */
#include "zserver/baselines.h"
#include "zserver/messages.h"

#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"

#include <gtest/gtest.h>

using namespace zserver;
using zsupport::decode_server_messages;
using zsupport::ServerFixture;
using zsupport::ServerOptions;

namespace {

ServerOptions with_protocol(uint32_t protocol, uint64_t slots = 1) {
    ServerOptions o;
    o.protocol = protocol;
    o.slots = slots;
    return o;
}

// Each buffer is decoded on its own, so a message must lie whole in one buffer or the decoder
// reports an error. The result keeps the buffers' order, which lets tests take back() as the last
// entity written.
std::vector<zsupport::DecodedMessage> signon_messages(const ServerFixture& f) {
    std::vector<zsupport::DecodedMessage> out;
    zsupport::DecoderContext ctx{f.sv.level.protocol, f.sv.level.protocol_flags, 0, 0};
    for (const auto& buf : f.sv.level.signon) {
        auto d = decode_server_messages(buf.data, ctx);
        EXPECT_FALSE(d.error) << d.error.value_or("");
        out.insert(out.end(), d.messages.begin(), d.messages.end());
    }
    return out;
}

uint32_t model_entity(ServerFixture& f, std::string_view model) {
    uint32_t e = f.spawn();
    int32_t index = f.precache_model(model);
    f.set_string(e, "model", model);
    f.set(e, "modelindex", static_cast<float>(index));
    return e;
}

} // namespace

TEST(Baselines, BrushModelAtRestAndPlayers) {
    ServerFixture f(with_protocol(999, 2));
    f.precache_model("progs/player.mdl"); // 2
    f.precache_model("*1");
    f.precache_model("*2");
    uint32_t door = model_entity(f, "*3"); // index 5: "", map, player, *1, *2, *3
    f.set_vec(door, "origin", {64, -32, 8});
    uint32_t nomodel = f.spawn();
    // The fraction is cut off, not rounded: 3.9 is sent as 3.
    f.set(1, "frame", 3.9f);
    sv_create_baselines(f.sv);

    auto msgs = signon_messages(f);
    // World, both players and the door; the entity without a model gets nothing.
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].num("entity"), 0);
    EXPECT_EQ(msgs[1].id, svc_spawnbaseline);
    EXPECT_EQ(msgs[1].num("entity"), 1);
    EXPECT_EQ(msgs[1].num("model"), 2);
    EXPECT_EQ(msgs[1].num("colormap"), 1);
    EXPECT_EQ(msgs[1].num("frame"), 3);
    EXPECT_EQ(msgs[2].num("colormap"), 2);
    EXPECT_EQ(msgs[3].id, svc_spawnbaseline);
    EXPECT_EQ(msgs[3].num("entity"), door);
    EXPECT_EQ(msgs[3].num("model"), 5);
    EXPECT_EQ(msgs[3].real("origin_x"), 64);
    EXPECT_EQ(msgs[3].real("origin_y"), -32);
    EXPECT_EQ(f.sv.level.edict_leafs[door].baseline.modelindex, 5);
    // The scale of 0 shows that this entity was passed over. Had a baseline been made, an unset
    // scale would be stored as 16, as in AlphaAndScaleBytes.
    EXPECT_EQ(sv_edict_leafs_entry(f.sv, nomodel).baseline.modelindex, 0);
    EXPECT_EQ(sv_edict_leafs_entry(f.sv, nomodel).baseline.scale, 0);
}

TEST(Baselines, LargeModelIndexByProtocol) {
    for (uint32_t protocol : {15u, 666u}) {
        ServerFixture f(with_protocol(protocol));
        // The empty name and the map hold 0 and 1 and this loop fills 2 to 299, so "big" gets
        // index 300, too large for one byte.
        for (int i = 2; i < 300; ++i) f.precache_model("m" + std::to_string(i));
        uint32_t e = model_entity(f, "big");
        ASSERT_EQ(f.sv.level.model_precache.size(), 301u);
        sv_create_baselines(f.sv);
        auto msgs = signon_messages(f);
        const auto& m = msgs.back();
        ASSERT_EQ(m.num("entity"), e);
        // Protocol 15 sends model 0 for an index it cannot carry, not the low byte of 300, which
        // would be 44 and name another model. Protocol 666 changes to the second message type,
        // with a flag for the wider index.
        if (protocol == 15) {
            EXPECT_EQ(m.id, svc_spawnbaseline);
            EXPECT_EQ(m.num("model"), 0);
        } else {
            EXPECT_EQ(m.id, svc_spawnbaseline2);
            EXPECT_EQ(m.num("bits"), B_LARGEMODEL);
            EXPECT_EQ(m.num("model"), 300);
        }
    }
}

TEST(Baselines, AlphaAndScaleBytes) {
    struct Case {
        float alpha, scale;
        uint8_t alpha_byte, scale_byte, bits;
    };
    // The alpha bytes fit alpha * 254 + 1 held to 1..255, with 0 kept for an unset alpha: 0.5
    // gives 128 and -1 gives 1. Scale is in sixteenths, and 0 means the normal 16. A scale of 16
    // makes 256, which wraps to 0 in a byte and is still sent because it differs from 16.
    const Case cases[] = {
        {0.5f, 0, 128, 16, B_ALPHA}, {1, 0, 255, 16, B_ALPHA}, {-1, 0, 1, 16, B_ALPHA},
        {0, 2, 0, 32, B_SCALE},      {0, 0, 0, 16, 0},         {0, 16, 0, 0, B_SCALE},
    };
    for (const Case& c : cases) {
        ServerFixture f;
        uint32_t e = model_entity(f, "progs/thing.mdl");
        f.set(e, "alpha", c.alpha);
        f.set(e, "scale", c.scale);
        f.set(1, "alpha", 0.5f); // a player's baseline alpha is always 0
        sv_create_baselines(f.sv);
        const EntityBaseline& b = f.sv.level.edict_leafs[e].baseline;
        EXPECT_EQ(b.alpha, c.alpha_byte) << c.alpha;
        EXPECT_EQ(b.scale, c.scale_byte) << c.scale;
        EXPECT_EQ(f.sv.level.edict_leafs[1].baseline.alpha, 0);
        auto msgs = signon_messages(f);
        EXPECT_EQ(msgs.back().num("bits"), c.bits);
        // The value is in the message only when its bit is set, so it is looked up only then.
        if (c.bits & B_ALPHA) {
            EXPECT_EQ(msgs.back().num("alpha"), c.alpha_byte);
        }
        if (c.bits & B_SCALE) {
            EXPECT_EQ(msgs.back().num("scale"), c.scale_byte);
        }
    }
}

TEST(Baselines, WithoutAnAlphaFieldTheLastSentAlphaIsKept) {
    ServerOptions o;
    o.optional_fields = false;
    ServerFixture f(o);
    // The loader adds alpha for the VM, but the binding must still see a program without it: the word the
    // VM holds is not read, the alpha last sent is kept.
    ASSERT_NE(zvm::progs_find_field(f.vm().progs, "alpha"), nullptr);
    ASSERT_EQ(f.sv.level.fields.alpha.present, 0u);
    uint32_t e = model_entity(f, "progs/thing.mdl");
    f.set(e, "alpha", 0.5f);
    // A value that the 0.5 above cannot produce, as that would be encoded as 128. Finding 77 in
    // the baseline proves the field was not read.
    sv_edict_leafs_entry(f.sv, e).alpha_sent = 77;
    sv_create_baselines(f.sv);
    EXPECT_EQ(f.sv.level.edict_leafs[e].baseline.alpha, 77);
}

TEST(Baselines, NewSignonBufferWhenFewerThan35BytesAreFree) {
    for (size_t free_bytes : {34u, 35u}) {
        ServerFixture f;
        f.sv.level.signon.emplace_back(kSignonBufferSize);
        // Leaves exactly 34 or 35 bytes free in the last buffer. With 34 a new buffer must be
        // opened before the baseline is written; 35 is just enough to stay.
        f.sv.level.signon.back().data.resize(kSignonBufferSize - free_bytes);
        // Only the world gets a baseline besides the one player.
        f.vm().edicts.slots[1].in_use = 0;
        sv_create_baselines(f.sv);
        EXPECT_EQ(f.sv.level.signon.size(), free_bytes == 34 ? 2u : 1u) << free_bytes;
    }
}
