// Drives the delta state with operations read from the input (entity lists, rooms, acknowledgements and
// losses with any client-chosen values) and checks every frame written against the independent decoder.
#include "zserver/client_data.h"
#include "zserver/delta.h"

#include "tests/support/fuzz.h"
#include "tests/support/server_msg_decoder.h"

#include <cstring>

namespace {

// Each seed is a run of operation bytes: the leading 0 picks the entity list and the byte after it
// is the entity count.
zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {0, 5, 1, 2, 3, 4, 5, 1, 0x40, 2, 0, 0, 0, 0, 0, 3, 1, 1, 0, 0, 0},
        {0, 3, 9, 8, 7, 1, 0x10, 2, 0xff, 0xff, 0xff, 0xff, 3, 0x80, 0, 0, 0, 1, 0xff},
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zserver::ClientDelta d = zserver::sv_delta_new();
    std::vector<zserver::EdictLeafs> baselines(40);
    zserver::ClientStats stats;
    // The writer in case 1 is given the same 0x82 and 0x28 (0x08 | 0x20), so change both places
    // together.
    const zsupport::DecoderContext ctx{999, 0x82, 0x08 | 0x20, 0};
    // d and stats carry over from one operation to the next, so an acknowledgement or loss meets
    // whatever the earlier operations left behind.
    for (int op = 0; op < 64 && !in.done(); ++op) {
        switch (in.byte() % 5) {
        case 0: { // a frame's visible entities, sorted and unique
            std::vector<zserver::DeltaEntity> states;
            uint32_t count = in.byte() % 24;
            uint32_t number = 0;
            for (uint32_t i = 0; i < count; ++i) {
                // The step is at least 1, which keeps the numbers rising and unique. Bytes 20 and
                // 30 give entities 21 and 52, the second already past the 40 baselines.
                number += 1 + in.byte() % 300;
                zserver::DeltaEntity e{number, znet::entity_state_neutral()};
                e.state.origin = {static_cast<float>(in.byte()), 0,
                                  static_cast<float>(static_cast<int32_t>(in.word()) % 4096)};
                // The shift is at most 23, so even 255 stays within bit 30 of the 32-bit value.
                e.state.effects = static_cast<uint32_t>(in.byte()) << (in.byte() % 24);
                e.state.modelindex = in.byte() * 3u;
                e.state.velocity = {static_cast<int16_t>(in.byte()), 0, 0};
                states.push_back(e);
            }
            zserver::sv_delta_grow_entities(d, states, 300);
            break;
        }
        case 1: { // write one frame
            size_t room = 8 + in.byte() * 4u;
            znet::MsgWriter w(64000);
            zserver::sv_delta_write_entities(d, w, room, 1.5f, 0x82, 0x28, 7, baselines);
            // The smallest room is 8, where a 9-byte frame still passes; from the next size, 12,
            // the room itself is the limit.
            ZORVA_FUZZ_CHECK(w.data.size() <= std::max<size_t>(room, 9));
            auto r = zsupport::decode_server_messages(w.data, ctx);
            ZORVA_FUZZ_CHECK(!r.error);
            break;
        }
        case 2:
            zserver::sv_delta_ack(d, static_cast<int32_t>(in.word()));
            break;
        case 3:
            zserver::sv_delta_frame_lost(d, static_cast<int32_t>(in.word()));
            break;
        case 4: {
            // The right side is evaluated first, so the value's word comes before the index byte
            // in the input. The index is a raw byte, so ints and floats both need 256 entries.
            stats.ints[in.byte()] = static_cast<int32_t>(in.word());
            uint8_t f = in.byte();
            float v;
            int32_t bits = static_cast<int32_t>(in.word());
            std::memcpy(&v, &bits, 4);
            stats.floats[f] = v;
            znet::MsgWriter w(64000);
            zserver::sv_delta_stats(d, w, stats);
            ZORVA_FUZZ_CHECK(!zsupport::decode_server_messages(w.data, ctx).error);
            break;
        }
        }
    }
    return 0;
}
