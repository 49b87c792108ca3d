// Reads of every kind and entity deltas over fuzzed bytes: the first byte picks the protocol flags, the
// second the extension flags, the rest is read as a mix of items chosen by its own bytes.
#include "tests/support/fuzz.h"
#include "znet/entity_delta.h"
#include "znet/zw_usercmd.h"

#include <span>

// The state differs from neutral in ways that reach the wider encodings: frame 300 needs 16 bits,
// effects 0x12345 a long, and trail and emit together a second word.
static zsupport::FuzzSeeds seeds([] {
    using namespace znet;
    zsupport::FuzzInputs out;
    EntityState a = entity_state_neutral(), b = a;
    b.origin = {1, 2, 3};
    b.frame = 300;
    b.effects = 0x12345;
    b.velocity = {4, 0, -4};
    b.trail_effect = 5;
    b.emit_effect = 6;
    for (uint8_t pf : {0x00, 0x0A, 0x94}) {
        MsgWriter w(1024);
        sv_write_entity_delta(entity_delta_bits(a, b) | DELTA_RESET, b, w, pf, 0);
        // Three leading bytes: protocol flags, both extension bits (0x08 and 0x20), and a zero
        // whose clear low bit selects the mixed reads.
        std::vector<uint8_t> in{pf, 0x28, 0};
        in.insert(in.end(), w.data.begin(), w.data.end());
        out.push_back(in);
    }
    // Selects the delta run. After a two-byte index, 0x84 and 0x01 join into 0x184: origin z, a
    // second bits byte and reset.
    out.push_back({0, 0, 1, 0x80, 0x80, 0x84, 0x01, 0xC0, 0x02});
    return out;
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace znet;
    if (size < 3) return 0;
    ProtocolFlags pf = data[0];
    Pxf2Flags px = data[1];
    // The third byte's low bit chooses between a run of deltas on one state and a mix of single
    // reads.
    bool deltas = data[2] & 1;
    std::span<const uint8_t> body(data + 3, size - 3);
    MsgReader r(body);
    if (deltas) {
        EntityState cur = entity_state_neutral();
        const EntityState base = entity_state_neutral();
        // `cur` carries over, so each delta builds on the one before it.
        for (int i = 0; i < 64 && !r.bad_read; ++i) {
            size_t before = r.read_pos;
            (void)msg_read_index(r, px);
            auto res = msg_read_entity_delta(r, cur, base, pf, px);
            ZORVA_FUZZ_CHECK(r.read_pos <= body.size());
            // Holds after a refused delta too: the state starts at zero, the baseline is zero, and
            // the reader stores nothing from 2048 up.
            ZORVA_FUZZ_CHECK(cur.trail_effect < 2048 && cur.emit_effect < 2048);
            // A refusal that consumed nothing would only repeat itself.
            if (!res.ok && r.read_pos == before) break;
        }
        return 0;
    }
    bool was_bad = false;
    // Each pass spends at least the selector byte, so short inputs end before the cap.
    for (int i = 0; i < 4096 && r.remaining() > 0; ++i) {
        int op = msg_read_byte(r);
        // Selector byte 27 leaves 13, which falls to the delta read in the default case.
        switch (op % 14) {
        case 0:
            (void)msg_read_byte(r);
            break;
        case 1:
            (void)msg_read_char(r);
            break;
        case 2:
            (void)msg_read_short(r);
            break;
        case 3:
            (void)msg_read_long(r);
            break;
        case 4:
            (void)msg_read_float(r);
            break;
        case 5:
            (void)msg_read_string(r);
            break;
        case 6:
            (void)msg_read_coord(r, pf);
            break;
        case 7:
            (void)msg_read_angle(r, pf);
            break;
        case 8:
            (void)msg_read_angle16(r, pf);
            break;
        case 9:
            (void)msg_read_vec3(r, pf);
            break;
        case 10:
            (void)msg_read_zw_coord(r);
            break;
        case 11:
            (void)zw_read_delta_usercmd(r, ZwUsercmd{});
            break;
        case 12:
            (void)msg_read_index(r, px);
            break;
        default: {
            EntityState s{};
            (void)msg_read_entity_delta(r, s, entity_state_neutral(), pf, px);
        }
        }
        ZORVA_FUZZ_CHECK(r.read_pos <= body.size());
        // Once set, bad_read must stay set through later reads.
        ZORVA_FUZZ_CHECK(!was_bad || r.bad_read);
        // A failed read must also leave the position at the very end of the body.
        ZORVA_FUZZ_CHECK(!r.bad_read || r.read_pos == body.size());
        was_bad = r.bad_read;
    }
    return 0;
}
