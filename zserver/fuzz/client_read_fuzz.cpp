// A network player's side of a session, driven by the input: client messages of any bytes through the
// server's reader, frames built and taken (or left to fill the ring), and the host's hand-over of any
// sequence, in any order. Nothing may crash or grow without bound; every datagram must read back; and
// after each frame and hand-over the delta state numbers its next frame as the next datagram goes out.
#include "tests/support/fuzz.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/client_read.h"
#include "zserver/delta.h"
#include "zserver/entity_send.h"

#include <algorithm>
#include <memory>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        // pext2 0x28; a sequenced move with an acknowledgement, a frame, a hand-over, a frame
        {0x28, 0, 22, 3, 5, 0,  0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 10, 0, 0,
         0,    0, 0,  1, 0, 50, 0, 0, 0,    0,    1, 9, 2, 7, 0, 0, 0,  1, 2},
        // classic frames, a string command, frames left in the ring
        {0x00, 0, 6, 4, 's', 'a', 'y', 0, 1, 3, 3, 3, 1, 1},
        // delta frames, acknowledgement of -1, a backward hand-over
        {0x08, 1, 1, 0, 6, 50, 0xff, 0xff, 0xff, 0xff, 1, 2, 0, 0, 0, 0, 1},
    };
});

zsupport::ServerOptions two_slots() {
    zsupport::ServerOptions o;
    o.slots = 2;
    return o;
}

struct Scene {
    zsupport::ServerFixture f{two_slots()};
    std::vector<uint32_t> things;
    Scene() {
        int32_t model = f.precache_model("progs/thing.mdl");
        f.place(2, {0, 0, 24});
        for (int i = 0; i < 6; ++i) {
            uint32_t e = f.spawn();
            f.set_string(e, "model", "progs/thing.mdl");
            f.set(e, "modelindex", static_cast<float>(model));
            f.place(e, {static_cast<float>(i * 20), 30, 40}, {-8, -8, -8}, {8, 8, 8});
            things.push_back(e);
        }
    }
};

Scene& scene() {
    static auto s = std::make_unique<Scene>();
    return *s;
}

void check_numbering(const zserver::Client& c) {
    if (c.delta) ZORVA_FUZZ_CHECK(static_cast<uint32_t>(c.delta->next_sequence) == c.next_datagram_sequence);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    zsupport::FuzzBytes in{data, size};
    Scene& s = scene();
    zserver::Server& sv = s.f.sv;
    const uint32_t pext2 = in.byte() & 0x28;
    sv.clients[1] = zserver::Client{};
    zserver::Client& c = s.f.connect(1, pext2);
    const zsupport::DecoderContext ctx{sv.level.protocol, sv.level.protocol_flags, pext2, 0};
    uint64_t largest_max = c.datagram_max; // datagrams left in the ring were built under earlier limits

    for (int op = 0; op < 48 && !in.done(); ++op) {
        switch (in.byte() % 4) {
        case 0: { // client messages of any bytes
            std::vector<uint8_t> bytes(in.byte());
            for (auto& b : bytes) b = in.byte();
            auto r = zserver::sv_read_client_message(sv, 1, bytes);
            ZORVA_FUZZ_CHECK(r.ok() == c.active);
            ZORVA_FUZZ_CHECK(c.incoming.size() <= zserver::kMaxQueuedClientCommands);
            if (!c.active) return 0; // dropped: the session is over
            break;
        }
        case 1: { // a frame, taken and given back as the host does
            for (uint32_t e : s.things) {
                zcore::Vec3 o = s.f.get_vec(e, "origin");
                o.x += static_cast<float>(static_cast<int8_t>(in.byte()));
                s.f.set_vec(e, "origin", o);
            }
            c.datagram_max = 64 + in.byte() * 8u;
            largest_max = std::max(largest_max, c.datagram_max);
            zserver::sv_build_frame_datagram(sv, 1);
            check_numbering(c);
            while (auto d = zserver::sv_client_take_datagram(sv, 1)) {
                ZORVA_FUZZ_CHECK(d->size() <= largest_max);
                ZORVA_FUZZ_CHECK(!zsupport::decode_server_messages(*d, ctx).error);
                zserver::sv_client_recycle(sv, 1, std::move(*d));
            }
            break;
        }
        case 2: // the host's hand-over, of any number
            zserver::sv_client_datagram_sequence(sv, 1, in.word());
            check_numbering(c);
            break;
        case 3: // a frame the host does not take (the ring drops its oldest once full)
            zserver::sv_build_frame_datagram(sv, 1);
            check_numbering(c);
            ZORVA_FUZZ_CHECK(c.outgoing.size() <= zserver::kMaxOutgoing);
            ZORVA_FUZZ_CHECK(c.spare_buffers.size() <= zserver::kMaxOutgoing);
            break;
        }
    }
    return 0;
}
