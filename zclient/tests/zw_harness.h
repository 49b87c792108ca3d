// A ZorvaWorld client under test: its state, a standard client fed every emitted block, and helpers that
// bring the state to a level in progress.
#pragma once

#include "tests/support/zw_packet_builder.h"
#include "zclient/client_state.h"
#include "zclient/parse.h"
#include "zclient/zw_emit.h"
#include "zclient/zw_parse.h"

#include <gtest/gtest.h>

namespace zclient::test {

using zsupport::ZwPacketBuilder;

struct ZwHarness {
    ZwClientState zw = zw_client_state_new();
    ClientState cl = client_state_new();
    std::vector<ZwEvent> events;

    // Parses one payload and every block it emits through the standard parser, which must accept them.
    zcore::Result<ZwParseResult> feed(const std::vector<uint8_t>& payload, int32_t ack = 0,
                                      double time = 1.0) {
        auto r = zw_parse_server_message(zw, payload, ack, time);
        if (!r) return r;
        for (const auto& m : r->messages) {
            auto p = CL_ParseServerMessage(cl, m);
            EXPECT_TRUE(p) << (p ? "" : p.error());
        }
        events.insert(events.end(), r->events.begin(), r->events.end());
        return r;
    }
    ZwParseResult ok(const ZwPacketBuilder& b, int32_t ack = 0, double time = 1.0) {
        auto r = feed(b.bytes(), ack, time);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : ZwParseResult{};
    }

    // Server data and precache lists, the standard server info, then "cmd spawn" and "skins".
    void join(std::vector<std::string> models = {"maps/e1m1.bsp", "progs/player.mdl", "progs/spike.mdl",
                                                 "*1"},
              bool to_active = true) {
        ZwPacketBuilder b;
        b.serverdata({}).soundlist(0, {"weapons/r_exp3.wav"}, 0).modellist(0, models, 0);
        ok(b);
        if (!zw.demo_playback) {
            auto block = zw_emit_serverinfo(zw, 1234);
            ASSERT_TRUE(block);
            auto p = CL_ParseServerMessage(cl, block->message);
            ASSERT_TRUE(p) << p.error();
        }
        if (!to_active) return;
        ZwPacketBuilder s;
        s.stufftext("cmd spawn 1 0\nskins\n");
        ok(s);
        ASSERT_EQ(zw.signon, 3);
    }

    template <class T> std::vector<T> of() const {
        std::vector<T> out;
        for (const auto& e : events)
            if (auto* v = std::get_if<T>(&e)) out.push_back(*v);
        return out;
    }
};

} // namespace zclient::test
