/*
 * Builds demo records in memory as byte vectors; no file is touched here. A record opens with the
 * time and a kind byte, and message records add a length. The sign-on block turns the client state
 * into a run of numbered messages, from server data to stats, then adds one closing record of kind
 * 2. SignonWriter gathers each message, while the precache writer uses a SignonWriter of its own
 * on the same output and sequence counter, so the caller's message must be recorded before a list
 * is written. The first overflow is remembered and stops further records.
 */
#include "zclient/zw_demo.h"

#include "znet/protocol.h"

#include "zcore/mathlib.h"
#include "znet/msg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zclient {

using namespace znet::proto;

namespace {

// Shifting puts the low byte first whatever the host's byte order: 15 becomes 0F 00 00 00.
void append_le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append_float(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    append_le(out, bits);
}

struct SignonWriter {
    SignonWriter(std::vector<uint8_t>& out_, float time_, int32_t& sequence_, const char* part_ = "")
        : out(out_), time(time_), sequence(sequence_), part(part_) {}

    std::vector<uint8_t>& out;
    float time;
    int32_t& sequence;
    const char* part; // what the message being built holds, for the failure text
    znet::MsgWriter w{kZwDemoMessageMax};
    std::string failure; // the first message that overflowed; nothing is recorded after it

    // Turns the gathered bytes into one record and empties the buffer. After a failure it returns
    // at once, so callers may go on filling and test result() once at the end of a stretch.
    void record() {
        if (!failure.empty()) return;
        if (w.overflowed) {
            failure = fmt::format("the {} does not fit in a {}-byte demo message", part, kZwDemoMessageMax);
            return;
        }
        append_float(out, time);
        out.push_back(1);
        // The length covers the two sequence words as well as the message, so 100 gathered bytes
        // give 108.
        append_le(out, static_cast<uint32_t>(w.data.size() + 8));
        append_le(out, static_cast<uint32_t>(sequence));
        append_le(out, static_cast<uint32_t>(sequence));
        out.insert(out.end(), w.data.begin(), w.data.end());
        // The addition is unsigned because overflow of a signed counter is undefined.
        sequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) + 1);
        w.clear();
    }
    // Call this before adding an item. Unless a record has failed, at most 724 bytes are then
    // waiting, which leaves 726 of the 1450 for the item.
    void room() {
        if (w.data.size() >= kZwDemoRoom) record();
    }
    // An overflowed writer is recorded even if it holds no bytes, so that the failure text gets
    // set.
    void flush() {
        if (!w.data.empty() || w.overflowed) record();
    }
    zcore::Result<void> result() const {
        if (!failure.empty()) return zcore::Error{failure};
        return zcore::ok();
    }
};

void put_byte(znet::MsgWriter& w, int64_t v) {
    znet::msg_write_byte(w, static_cast<uint8_t>(v));
}
void put_short(znet::MsgWriter& w, int64_t v) {
    znet::msg_write_short(w, static_cast<uint16_t>(v));
}

// Takes 13 bytes. Coordinates go in eighths of a unit (100.5 becomes 804) and angles in 256ths of
// a turn (90 becomes 64; -90 becomes -64, stored as 192).
void put_entity_body(znet::MsgWriter& w, const ZwEntityState& e) {
    put_byte(w, static_cast<int64_t>(e.model_index));
    put_byte(w, e.frame);
    put_byte(w, e.colormap);
    put_byte(w, e.skin);
    for (int i = 0; i < 3; ++i) {
        put_short(w, zcore::float_to_int(e.origin[i] * 8.0f));
        put_byte(w, zcore::float_to_int(e.angles[i] * 256.0f / 360.0f));
    }
}

} // namespace

std::vector<uint8_t> zw_demo_message_record(float time, std::span<const uint8_t> packet) {
    std::vector<uint8_t> out;
    out.reserve(packet.size() + 9);
    append_float(out, time);
    out.push_back(1);
    append_le(out, static_cast<uint32_t>(packet.size()));
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

std::vector<uint8_t> zw_demo_end_record(float time) {
    std::vector<uint8_t> out;
    append_float(out, time);
    out.push_back(1);
    // The 15 counts what follows: four bytes of FF, the byte 2, nine letters and the closing zero.
    // Change it together with the text.
    append_le(out, 15);
    append_le(out, 0xFFFFFFFFu);
    out.push_back(2);
    for (char c : std::string_view("EndOfDemo")) out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
    return out;
}

zcore::Result<void> zw_demo_write_precache_list(std::vector<uint8_t>& out, float time, int32_t& sequence,
                                                uint8_t message, const std::vector<std::string>& names) {
    SignonWriter sw{out, time, sequence, message == zwsvc_modellist ? "model list" : "sound list"};
    put_byte(sw.w, message);
    put_byte(sw.w, 0);
    // Names start at index 1, and the cap of 256 keeps k at 255 or less, so it fits the one-byte
    // index.
    const size_t last = std::min<size_t>(names.size(), 256);
    for (size_t k = 1; k < last; ++k) {
        znet::msg_write_string(sw.w, names[k]);
        if (sw.w.data.size() >= kZwDemoRoom + 1) {
            put_byte(sw.w, 0);
            // The byte after the empty name is the index to go on from. It is at least 1 here,
            // while the last message ends with 0, which marks the list as complete.
            put_byte(sw.w, static_cast<int64_t>(k));
            sw.record();
            if (!sw.failure.empty()) return sw.result();
            put_byte(sw.w, message);
            // The start index is that of the last name already written: after names[40] the next
            // message starts at 40 and its first name is number 41, just as the first message
            // starts at 0 for name 1.
            put_byte(sw.w, static_cast<int64_t>(k));
        }
    }
    put_byte(sw.w, 0);
    put_byte(sw.w, 0);
    sw.record();
    return sw.result();
}

zcore::Result<std::vector<uint8_t>> zw_demo_write_signon(const ZwClientState& s, float time,
                                                         int32_t incoming_sequence) {
    std::vector<uint8_t> out;
    int32_t sequence = 1;
    SignonWriter sw{out, time, sequence};
    znet::MsgWriter& w = sw.w;

    sw.part = "server data";
    put_byte(w, zwsvc_serverdata);
    znet::msg_write_long(w, static_cast<uint32_t>(kZwProtocol));
    znet::msg_write_long(w, static_cast<uint32_t>(s.server_count));
    znet::msg_write_string(w, s.game_dir);
    // The top bit marks a spectator and the low seven hold the slot: a spectator in slot 5 gives
    // 133.
    put_byte(w, (s.spectator ? 128 : 0) + static_cast<int64_t>(s.player_num & 0x7F));
    znet::msg_write_string(w, s.level_name);
    const ZwMoveVars& m = s.move_vars;
    for (float f : {m.gravity, m.stop_speed, m.max_speed, m.spectator_max_speed, m.accelerate,
                    m.air_accelerate, m.water_accelerate, m.friction, m.water_friction, m.entity_gravity})
        znet::msg_write_float(w, f);
    put_byte(w, zwsvc_cdtrack);
    put_byte(w, s.cd_track);
    put_byte(w, zwsvc_stufftext);
    znet::msg_write_string(w, "fullserverinfo \"" + s.server_info + "\"\n");
    sw.record();
    // Checked before the lists, because they keep a failure text of their own and would not see
    // this one.
    ZCORE_CHECK(sw.result());

    ZCORE_CHECK(zw_demo_write_precache_list(out, time, sequence, zwsvc_soundlist, s.sound_names));
    ZCORE_CHECK(zw_demo_write_precache_list(out, time, sequence, zwsvc_modellist, s.model_names));

    // Entities have a fixed size, so only the first message of the run can hold anything else.
    sw.part = "entities";
    for (const ZwEntityState& e : s.static_entities) {
        sw.room();
        put_byte(w, zwsvc_spawnstatic);
        put_entity_body(w, e);
    }
    for (size_t n = 0; n < s.baselines.size(); ++n) {
        // Model 0 means no baseline; the index n is written out, so gaps are harmless to the
        // numbering.
        if (s.baselines[n].model_index == 0) continue;
        sw.room();
        put_byte(w, zwsvc_spawnbaseline);
        put_short(w, static_cast<int64_t>(n));
        put_entity_body(w, s.baselines[n]);
    }
    put_byte(w, zwsvc_stufftext);
    znet::msg_write_string(w, "cmd spawn\n");
    sw.record();

    sw.part = "player information";
    for (size_t slot = 0; slot < kZwMaxClients; ++slot) {
        const ZwPlayerInfo& p = s.players[slot];
        // The fixed fields of a slot take 23 bytes, which leaves the user info about 700.
        sw.room();
        put_byte(w, zwsvc_updatefrags);
        put_byte(w, static_cast<int64_t>(slot));
        put_short(w, p.frags);
        put_byte(w, zwsvc_updateping);
        put_byte(w, static_cast<int64_t>(slot));
        put_short(w, p.ping);
        put_byte(w, zwsvc_updatepl);
        put_byte(w, static_cast<int64_t>(slot));
        put_byte(w, p.packet_loss);
        put_byte(w, zwsvc_updateentertime);
        put_byte(w, static_cast<int64_t>(slot));
        znet::msg_write_float(w, 0.0f);
        put_byte(w, zwsvc_updateuserinfo);
        put_byte(w, static_cast<int64_t>(slot));
        znet::msg_write_long(w, static_cast<uint32_t>(p.userid));
        znet::msg_write_string(w, p.user_info);
    }
    // Sends what is left before the part name changes, so that a failure text names the right
    // part.
    sw.flush();
    sw.part = "light styles";
    for (size_t style = 0; style < kZwMaxLightStyles; ++style) {
        sw.room();
        put_byte(w, zwsvc_lightstyle);
        put_byte(w, static_cast<int64_t>(style));
        znet::msg_write_string(w, s.light_styles[style]);
    }
    sw.flush();
    sw.part = "stats";
    // Needs no room() call: 32 stats of 6 bytes and the 8-byte command make 200 bytes.
    for (size_t stat = 0; stat < 32; ++stat) {
        put_byte(w, zwsvc_updatestatlong);
        put_byte(w, static_cast<int64_t>(stat));
        znet::msg_write_long(w, static_cast<uint32_t>(s.stats[stat]));
    }
    put_byte(w, zwsvc_stufftext);
    znet::msg_write_string(w, "skins\n");
    sw.record();
    ZCORE_CHECK(sw.result());

    // This record has no length field: time, kind and two sequence words, 13 bytes in all.
    append_float(out, time);
    out.push_back(2);
    append_le(out, static_cast<uint32_t>(s.outgoing_sequence));
    append_le(out, static_cast<uint32_t>(incoming_sequence));
    return out;
}

} // namespace zclient
