// Effect bits across the three widths of a delta update: the server's writer, the client's parser and the
// independent decoder must agree on every byte at each edge.
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/entities.h"
#include "znet/entity_delta.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPxf2 = znet::PXF2_REPLACEMENT_DELTAS;
constexpr uint32_t kEntity = 5;

// Starts from the neutral state and flags just the effects as changed, so the output is the bits
// word followed by the effects value.
Bytes delta_bytes(uint32_t effects) {
    znet::EntityState s = znet::entity_state_neutral();
    s.effects = effects;
    znet::MsgWriter w(znet::kMaxMessage);
    znet::sv_write_entity_delta(znet::DELTA_EFFECTS, s, w, 0, kPxf2);
    return w.data;
}

// Message 86 at time 1 with one update of kEntity, or message 66 (a delta baseline) of kEntity.
Bytes wrap(uint8_t id, const Bytes& delta) {
    Bytes out{id};
    // These four bytes are 1.0 as a little-endian float.
    if (id == 86) out.insert(out.end(), {0x00, 0x00, 0x80, 0x3F});
    out.insert(out.end(), {static_cast<uint8_t>(kEntity), 0x00});
    out.insert(out.end(), delta.begin(), delta.end());
    // Entity number 0 ends the list in a frame. A baseline holds a single entity and has no end
    // mark.
    if (id == 86) out.insert(out.end(), {0x00, 0x00});
    return out;
}

TEST(EntityDeltaEffects, EdgeWidthsAgreeOnTheWire) {
    struct Case {
        uint32_t effects;
        Bytes bytes; // bits word, then the effects value
    };
    // The value uses the smallest of three widths, and 255/256 and 65535/65536 are the edges. 0x80
    // in a bits byte says that another follows. One byte is marked by 0x20 in the first bits byte,
    // two bytes by 0x20 in the fourth, and four bytes by both. 70000 is 0x11170, hence 70 11 01
    // 00.
    const Case cases[] = {
        {255, {0x20, 0xFF}},
        {256, {0x80, 0x80, 0x80, 0x20, 0x00, 0x01}},
        {65535, {0x80, 0x80, 0x80, 0x20, 0xFF, 0xFF}},
        {65536, {0xA0, 0x80, 0x80, 0x20, 0x00, 0x00, 0x01, 0x00}},
        {70000, {0xA0, 0x80, 0x80, 0x20, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effects);
        const Bytes delta = delta_bytes(c.effects);
        EXPECT_EQ(delta, c.bytes);

        for (uint8_t id : {uint8_t{86}, uint8_t{66}}) {
            SCOPED_TRACE(int{id});
            const Bytes msg = wrap(id, delta);
            auto d = zsupport::decode_server_messages(msg, {999, 0, kPxf2, 0});
            ASSERT_FALSE(d.error) << *d.error;
            ASSERT_EQ(d.messages.size(), 1u);
            // A frame nests its updates as records, while a baseline is the message itself.
            const zsupport::DecodedMessage& rec = id == 86 ? d.messages[0].records.at(0) : d.messages[0];
            EXPECT_EQ(rec.num("entity"), kEntity);
            EXPECT_EQ(rec.num("effects"), c.effects);

            zclient::ClientState s = zsupport::connected_state(999, kPxf2);
            s.signon = 3;
            ASSERT_TRUE(zsupport::parse(s, msg));
            // Checked first because the index below is valid only if parsing has grown the list.
            ASSERT_GT(s.entities.size(), kEntity);
            const zclient::ClientEntity& e = s.entities[kEntity];
            if (id == 86) {
                // A frame sets both the stored network state and the signed copy in the entity. A
                // baseline message is checked in the baseline alone.
                EXPECT_EQ(e.state.effects, c.effects);
                EXPECT_EQ(e.effects, static_cast<int32_t>(c.effects));
            } else {
                EXPECT_EQ(e.baseline.effects, c.effects);
            }
        }
    }
}

} // namespace
