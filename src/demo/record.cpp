/*
 * Writes a client's current state as standard server messages which a fresh client can parse to
 * get that state back. One writer collects the entries, and a size check between them cuts the
 * result into several messages. Their order matters to the caller, since the sign-on step, when
 * needed, ends the last one.
 */
#include "src/demo/record.h"

#include "znet/msg.h"
#include "znet/protocol.h"

#include <fmt/format.h>

namespace zorva::demo {

std::vector<std::vector<uint8_t>> demo_state_messages(const zclient::ClientState& cs, int32_t signon_stage) {
    std::vector<std::vector<uint8_t>> out;
    // A text may hold up to a whole message of its own: the buffer takes it, and the next check flushes.
    znet::MsgWriter w(1u << 20);
    // Runs before an entry, not after it, so no entry is split and a message passes the limit by
    // at most the last entry written. The writer is cleared because its buffer has been moved out.
    auto flush_if_full = [&] {
        if (w.data.size() <= kStateFlushBytes) return;
        out.push_back(std::move(w.data));
        w.clear();
    };
    // The player number is sent as one byte, so slots from 256 on can't be named.
    for (size_t i = 0; i < cs.scoreboard.size() && i < 256; ++i) {
        flush_if_full();
        const auto& p = cs.scoreboard[i];
        znet::msg_write_byte(w, znet::proto::svc_updatename);
        znet::msg_write_byte(w, static_cast<uint8_t>(i));
        znet::msg_write_string(w, p.name);
        znet::msg_write_byte(w, znet::proto::svc_updatefrags);
        znet::msg_write_byte(w, static_cast<uint8_t>(i));
        znet::msg_write_short(w, static_cast<uint16_t>(p.frags));
        znet::msg_write_byte(w, znet::proto::svc_updatecolors);
        znet::msg_write_byte(w, static_cast<uint8_t>(i));
        znet::msg_write_byte(w, static_cast<uint8_t>(p.colors));
    }
    for (size_t i = 0; i < cs.light_styles.size(); ++i) {
        flush_if_full();
        znet::msg_write_byte(w, znet::proto::svc_lightstyle);
        znet::msg_write_byte(w, static_cast<uint8_t>(i));
        znet::msg_write_string(w, cs.light_styles[i]);
    }
    for (size_t i = 0; i < cs.stats.size(); ++i) {
        // A stat of 0 is not sent, so these messages don't reset a value the reader already holds.
        if (cs.stats[i] == 0) continue;
        flush_if_full();
        // Higher stats travel as console text that starts with "//", which a console takes as a
        // comment: stat 40 at 7 becomes "//st 40 7".
        if (i > 31) {
            znet::msg_write_byte(w, znet::proto::svc_stufftext);
            znet::msg_write_string(w, fmt::format("//st {} {}\n", i, cs.stats[i]));
        } else {
            znet::msg_write_byte(w, znet::proto::svc_updatestat);
            znet::msg_write_byte(w, static_cast<uint8_t>(i));
            znet::msg_write_long(w, static_cast<uint32_t>(cs.stats[i]));
        }
    }
    flush_if_full();
    znet::msg_write_byte(w, znet::proto::svc_setview);
    znet::msg_write_short(w, static_cast<uint16_t>(cs.view_entity));
    // The kept sign-on ends at stage 2: a playback reaches stage 3 (and then 4) only through this.
    if (signon_stage <= 2) {
        znet::msg_write_byte(w, znet::proto::svc_signonnum);
        znet::msg_write_byte(w, 3);
    }
    // Needs no check for an empty buffer: the view entity was written after the last flush.
    out.push_back(std::move(w.data));
    return out;
}

} // namespace zorva::demo
