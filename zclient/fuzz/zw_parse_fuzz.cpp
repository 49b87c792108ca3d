// Fuzzed ZorvaWorld payloads in live, demo and multi-view modes, on a state that has joined a level: the
// first byte picks the mode and the sign-on stage, the rest is cut into packets at 0xFE 0xFE pairs. Every
// result is success or one of the parser's texts, the lists keep their bounds, and every emitted block
// parses with the standard parser.
#include "tests/support/fuzz.h"
#include "tests/support/zw_packet_builder.h"
#include "zclient/parse.h"
#include "zclient/zw_emit.h"
#include "zclient/zw_parse.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace zclient;

// Feeds packets to the ZorvaWorld parser and hands each message it produces to the standard
// parser, so the two client states advance side by side. A fixed join packet comes first and must
// succeed, because later packets and emitted blocks build on its names and baselines. Each fuzzed
// packet then changes the first state, has its limits checked and passes its messages on. The
// first refused packet ends the input, while a refused emitted block is a failure.
constexpr std::string_view kErrorPrefixes[] = {
    "CL_ParseServerMessage: ",        "CL_SetStat: ",
    "Server returned version ",       "bad playernum ",
    "Server sent too many precaches", "CL_ParseTEnt: bad type ",
    "msg_badread in packetentities",  "CL_ParsePacketEntities: too many entities",
    "CL_ParsePlayerinfo: bad num",
};

bool listed(const std::string& e) {
    for (std::string_view p : kErrorPrefixes)
        if (std::string_view(e).starts_with(p)) return true;
    return false;
}

// Entity numbers must rise strictly within a frame, which also rules out duplicates: 5, 300
// passes, 5, 5 does not. This holds for all stored frames, not just the newest.
void check_bounds(const ZwClientState& s) {
    for (const ZwFrame& f : s.frames) {
        ZORVA_FUZZ_CHECK(f.packet_entities.size() <= kZwMaxEntities);
        for (size_t i = 0; i < f.packet_entities.size(); ++i) {
            ZORVA_FUZZ_CHECK(f.packet_entities[i].number < kZwMaxEntities);
            if (i > 0) ZORVA_FUZZ_CHECK(f.packet_entities[i - 1].number < f.packet_entities[i].number);
        }
    }
    ZORVA_FUZZ_CHECK(s.projectiles.size() <= kZwMaxProjectiles);
    ZORVA_FUZZ_CHECK(s.muzzle_flashes.size() <= kZwMaxClients);
    for (uint64_t m : s.muzzle_flashes) ZORVA_FUZZ_CHECK(m < kZwMaxClients);
    ZORVA_FUZZ_CHECK(s.player_num < kZwMaxClients);
    ZORVA_FUZZ_CHECK(s.model_names.size() <= 256 && s.sound_names.size() <= 256);
    ZORVA_FUZZ_CHECK(s.stuff_buffer.size() <= kZwStuffPendingMax);
}

// Entity 5 gets a baseline here and appears again in the seed frame; the frame's entity 300 has
// none.
std::vector<uint8_t> join_packet(bool mvd) {
    zsupport::ZwPacketBuilder b;
    zsupport::ZwServerDataMsg sd;
    if (mvd) sd.demo_time = 1.0f;
    b.serverdata(sd)
        .soundlist(0, {"weapons/r_exp3.wav", "misc/null.wav"}, 0)
        .modellist(0, {"maps/e1m1.bsp", "progs/player.mdl", "progs/spike.mdl", "*1", "progs/a.mdl"}, 0)
        .userinfo(0, 1, "\\name\\ann\\topcolor\\3")
        .baseline(5, 4, 0, 0, 0, {8, 8, 8}, {0, 0, 0});
    return b.bytes();
}

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    zsupport::ZwPacketBuilder frame;
    frame.stufftext("cmd spawn 1\nskins\n")
        .player_info(
            {.slot = 0, .origin = {1, 2, 3}, .velocity = std::array<int16_t, 3>{10, 0, 0}, .model = 2})
        .packet_entities(
            {{.number = 5, .origin = zsupport::ZwV3{1, 2, 3}, .model = 4}, {.number = 300, .frame = 2}})
        .nails({{1, 2, 3, 4, 5, 6}})
        .muzzle_flash(1)
        .stat(11, 3)
        .print(3, "hi\xe9")
        .lightstyle(2, "az");
    // Mode 3 is left out because it sets the same playback flags as mode 1. Modes 4 to 6 repeat 0
    // to 2 with mvd_targets set.
    for (uint8_t mode : {0, 1, 2, 4, 5, 6}) {
        std::vector<uint8_t> in{mode};
        in.insert(in.end(), frame.bytes().begin(), frame.bytes().end());
        // The leading 0xFE pair splits off the eight bytes after it as a packet of their own.
        in.insert(in.end(), {0xFE, 0xFE, 48, 0, 0x05, 0x02, 0x10, 0x00, 0x00, 0x00});
        out.push_back(in);
    }
    return out;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ZwClientState s = zw_client_state_new();
    ClientState cl = client_state_new();
    // The low two bits give live play for 0, multi-view playback for 2 and plain demo playback for
    // 1 and 3. Both flags must be set before the join packet is parsed.
    s.demo_playback = (mode & 3) != 0;
    s.mvd = (mode & 3) == 2;
    s.server_address = "127.0.0.1:27500";
    auto joined = zw_parse_server_message(s, join_packet(s.mvd), 0, 0.5);
    ZORVA_FUZZ_CHECK(static_cast<bool>(joined));
    // In live mode the serverinfo block is made here, after the join has filled the state it is
    // built from, and goes last in the list.
    if (!s.demo_playback) {
        auto block = zw_emit_serverinfo(s, 0);
        ZORVA_FUZZ_CHECK(static_cast<bool>(block));
        joined->messages.push_back(std::move(block->message));
    }
    for (const auto& m : joined->messages) ZORVA_FUZZ_CHECK(static_cast<bool>(CL_ParseServerMessage(cl, m)));
    if (mode & 4) s.mvd_targets = static_cast<int32_t>(mode) << 24 | 1;

    std::span<const uint8_t> rest(data + 1, size - 1);
    int32_t ack = 1;
    while (!rest.empty()) {
        size_t cut = rest.size();
        // Stops at the first pair: 5, 2, 0xFE, 0xFE, 16 gives the packet 5, 2 and leaves 16. A
        // pair at the very start gives an empty packet.
        for (size_t i = 0; i + 1 < rest.size(); ++i)
            if (rest[i] == 0xFE && rest[i + 1] == 0xFE) {
                cut = i;
                break;
            }
        auto packet = rest.subspan(0, cut);
        // Without a pair, cut + 2 would pass the end, which subspan does not allow.
        rest = rest.subspan(std::min(rest.size(), cut + 2));
        auto r = zw_parse_server_message(s, packet, ack, ack * 0.1);
        ++ack;
        // Comes before the result is looked at, so a refused packet must keep the limits too.
        check_bounds(s);
        if (!r) {
            if (!listed(r.error())) zsupport::fuzz_fail(r.error().c_str());
            return 0;
        }
        for (const auto& m : r->messages) {
            auto p = CL_ParseServerMessage(cl, m);
            if (!p) zsupport::fuzz_fail(("emitted block refused: " + p.error()).c_str());
        }
        // Nothing here handles the events, so they would pile up from packet to packet.
        cl.events.clear();
    }
    return 0;
}
