/*
 * Recognises two recorded demo layouts by walking at most four records in search of a serverdata
 * message, then replays the recording through the client's message parser to write standard
 * blocks. demo_playback_open tries the record test first and the multi-view test second; bytes
 * that neither accepts, or whose conversion gives no blocks, are opened as they came. Each
 * converter carries one client state through the whole stream, so records must be fed in file
 * order. A multi-view demo keeps its source bytes beside the converted ones, because another point
 * of view means converting again from the start.
 */
#include "src/demo/zw.h"

#include "src/demo/file.h"
#include "zclient/zw_parse.h"
#include "zclient/zw_state.h"

#include <cmath>
#include <cstring>

namespace zorva::demo {

namespace {

// Builds the value low byte first, whatever the host's byte order or the alignment of the data.
// There is no bounds check: callers make sure that four bytes from at exist.
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

float get_f32(std::span<const uint8_t> b, size_t at) {
    const uint32_t v = get_u32(b, at);
    float f = 0;
    // Copies the bit pattern, as a pointer cast would break the aliasing rules. Any pattern can
    // come out, NaN and infinity included, so callers that do arithmetic on the result test it
    // first.
    std::memcpy(&f, &v, 4);
    return f;
}

// Packs four letters in the order get_u32 reads them, so the two can be compared directly: "MVD1"
// gives 0x3144564D, with the M in the lowest byte. The array size of 5 is four letters and the
// terminator.
constexpr uint32_t word(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// svc_serverdata, up to three extension words with their flags, then protocol 28; leading nops skipped.
bool recognition_word(std::span<const uint8_t> m) {
    size_t i = 0;
    while (i < m.size() && m[i] == 0x01) ++i;
    if (i >= m.size() || m[i] != 11) return false;
    ++i;
    // Looks for 28 after zero, one, two and three extension pairs. Each pair is 8 bytes, so with
    // two of them the protocol stands 16 bytes after the command byte. i never passes m.size(),
    // which keeps the subtractions from wrapping.
    for (int ext = 0; ext <= 3; ++ext) {
        if (m.size() - i < 4) return false;
        const uint32_t w = get_u32(m, i);
        if (w == 28) return true;
        if (ext == 3 || (w != word("MVD1") && w != word("PXF2") && w != word("PXFX"))) return false;
        if (m.size() - i < 8) return false;
        i += 8;
    }
    return false;
}

// These three bytes are what the size checks against 3 elsewhere mean: output no longer than this
// has no block in it. Changing the start means changing those checks.
std::vector<uint8_t> standard_start() {
    return {'-', '1', '\n'};
}

// Blocks made from one parse result share the same view angles.
void emit(std::vector<uint8_t>& out, const zclient::ZwParseResult& r, const Angles& angles) {
    for (const auto& m : r.messages) demo_block_append(out, angles, m);
}

} // namespace

bool zw_record_demo_test(std::span<const uint8_t> b) {
    // A message record has 9 bytes of head and 8 of sequences, so 17 bytes cannot hold any
    // payload.
    if (b.size() <= 17) return false;
    size_t at = 0;
    for (int n = 0; n < 4; ++n) {
        if (b.size() - at < 5) return false;
        const float t = get_f32(b, at);
        // Arbitrary bytes seldom make a plausible time, so this range turns away many other files
        // early.
        if (!std::isfinite(t) || t < -1000 || t > 1000000) return false;
        const uint8_t kind = b[at + 4];
        const size_t left = b.size() - at;
        if (kind == 0) {
            if (left < 41) return false;
            at += 41;
        } else if (kind == 2) {
            if (left < 13) return false;
            at += 13;
        } else if (kind == 1) {
            if (left < 9) return false;
            const uint32_t len = get_u32(b, at + 5);
            // At least 9 means the two sequence words and one payload byte. The bound is compared
            // by subtraction, already known not to wrap, instead of by adding a length taken from
            // the file.
            if (len < 9 || len > 96000 || left - 9 < len) return false;
            if (recognition_word(b.subspan(at + 9 + 8, len - 8))) return true;
            at += 9 + len;
        } else {
            return false;
        }
    }
    return false;
}

bool zw_mvd_test(std::span<const uint8_t> b) {
    if (b.size() <= 10) return false;
    size_t at = 0;
    for (int n = 0; n < 4; ++n) {
        if (b.size() - at < 2) return false;
        const uint8_t cmd = b[at + 1] & 7;
        const size_t left = b.size() - at;
        // Command 0 rules a file out here, though zw_mvd_convert steps over it once a file has
        // been accepted.
        if (cmd == 0 || cmd == 7) return false;
        if (cmd == 2) {
            if (left < 10) return false;
            at += 10;
            continue;
        }
        size_t head = 2;
        bool skip = false;
        if (cmd == 3) {
            if (left < 6) return false;
            // A record addressed to nobody is not searched, but its length is still checked and it
            // uses up one of the four steps.
            skip = get_u32(b, at + 2) == 0;
            head = 6;
        }
        if (left < head + 4) return false;
        const auto len = static_cast<int32_t>(get_u32(b, at + head));
        if (len < 0 || len > 96000 || left - head - 4 < static_cast<size_t>(len)) return false;
        if (!skip && recognition_word(b.subspan(at + head + 4, static_cast<size_t>(len)))) return true;
        at += head + 4 + static_cast<size_t>(len);
    }
    return false;
}

std::vector<uint8_t> zw_record_convert(std::span<const uint8_t> b) {
    std::vector<uint8_t> out = standard_start();
    zclient::ZwClientState zs = zclient::zw_client_state_new();
    zs.demo_playback = true;
    Angles angles{};
    double demo_time = 0.01;
    std::optional<float> base;
    size_t at = 0;
    while (b.size() - at >= 5) {
        const float t = get_f32(b, at);
        if (!base) base = t;
        // Times count from the first record. A difference that is negative or not finite becomes
        // 0.
        const double rel = std::isfinite(t - *base) ? std::max<double>(t - *base, 0) : 0;
        // Taking the larger value keeps the clock from running back: record times 5, 7, 6 give
        // 0.01, 2.01, 2.01.
        demo_time = std::max(demo_time, rel + 0.01);
        const uint8_t kind = b[at + 4];
        const size_t left = b.size() - at;
        if (kind == 1) {
            if (left < 9) break;
            const auto len = static_cast<int32_t>(get_u32(b, at + 5));
            if (len < 0 || left - 9 < static_cast<size_t>(len)) break;
            auto packet = b.subspan(at + 9, static_cast<size_t>(len));
            // Advance before looking into the packet, so that each continue below goes on to the
            // next record and cannot loop on this one.
            at += 9 + static_cast<size_t>(len);
            if (packet.size() >= 4 && get_u32(packet, 0) == 0xFFFFFFFFu) {
                // Out of band: the end record's disconnect ends the demo; a packet too short to say is
                // skipped.
                if (packet.size() >= 5 && packet[4] == 2) break;
                continue;
            }
            if (packet.size() < 8) continue;
            // Dropping the top bit leaves 31 bits, which fit a signed number without turning
            // negative.
            const auto ack = static_cast<int32_t>(get_u32(packet, 4) & 0x7FFFFFFFu);
            auto parsed = zclient::zw_parse_server_message(zs, packet.subspan(8), ack, demo_time);
            // A message that fails to parse ends the conversion, but the blocks written so far are
            // still returned.
            if (!parsed) break;
            emit(out, *parsed, angles);
        } else if (kind == 2) {
            if (left < 13) break;
            // The next move is stored under this number; the record's second word is not used.
            zs.outgoing_sequence = static_cast<int32_t>(get_u32(b, at + 5));
            at += 13;
        } else if (kind == 0) {
            if (left < 41) break;
            zclient::ZwUserCmd cmd;
            // Offsets within the 41 bytes: 4 the kind, 5 msec, 9 to 20 the command's angles, 21 to
            // 26 three signed 16-bit moves, 27 buttons, 28 impulse, 29 to 40 the view angles.
            cmd.msec = b[at + 5];
            for (int i = 0; i < 3; ++i)
                cmd.angles[static_cast<size_t>(i)] = get_f32(b, at + 9 + 4 * static_cast<size_t>(i));
            // The narrowing cast restores the sign: bytes 38 FF make 0xFF38, which becomes -200.
            auto s16 = [&](size_t o) { return static_cast<int16_t>(b[o] | b[o + 1] << 8); };
            cmd.forwardmove = s16(at + 21);
            cmd.sidemove = s16(at + 23);
            cmd.upmove = s16(at + 25);
            cmd.buttons = b[at + 27];
            cmd.impulse = b[at + 28];
            // The mask works as a remainder only while kZwFrameRing is a power of two; it also
            // keeps a negative sequence inside the ring.
            auto& frame = zs.frames[static_cast<size_t>(zs.outgoing_sequence) & (zclient::kZwFrameRing - 1)];
            frame.command = cmd;
            frame.sent_time = demo_time;
            // These angles, not the command's, go on the blocks of later messages until another
            // move replaces them. Before the first move they are zero.
            for (int i = 0; i < 3; ++i)
                angles[static_cast<size_t>(i)] = get_f32(b, at + 29 + 4 * static_cast<size_t>(i));
            ++zs.outgoing_sequence;
            at += 41;
        } else {
            break;
        }
    }
    return out;
}

std::optional<MvdConverted> zw_mvd_convert(std::span<const uint8_t> b, std::optional<uint32_t> pov) {
    zclient::ZwClientState zs = zclient::zw_client_state_new();
    zs.demo_playback = true;
    zs.mvd = true;
    if (pov) {
        // The number indexes per-player arrays further down, so it is limited before the parser
        // sees it.
        zs.player_num = std::min<uint32_t>(*pov, 31);
        zs.pov_locked = true;
    }
    std::vector<uint8_t> out = standard_start();
    double demo_time = 0.01;
    int32_t counter = 1;
    size_t at = 0;
    while (b.size() - at >= 2) {
        const uint8_t delta = b[at];
        const uint8_t cmd_byte = b[at + 1];
        const uint8_t cmd = cmd_byte & 7;
        // The delta is in milliseconds, so 250 adds a quarter of a second. It is added before the
        // command is examined, so the time of skipped records counts too.
        if (delta != 0) demo_time += delta * 0.001;
        const size_t left = b.size() - at;
        if (cmd == 7) break;
        if (cmd == 0) {
            if (left < 38) break;
            at += 38;
            continue;
        }
        if (cmd == 2) {
            if (left < 10) break;
            at += 10;
            continue;
        }
        size_t head = 2;
        uint32_t mask = 0xFFFFFFFFu;
        if (cmd == 3) {
            if (left < 6) break;
            mask = get_u32(b, at + 2);
            head = 6;
        } else if (cmd == 4 || cmd == 5) {
            // The upper five bits are a player number from 0 to 31, so the shift stays in range:
            // command byte 0x2C is command 4 for player 5, mask 0x20.
            mask = 1u << (cmd_byte >> 3);
        }
        if (left < head + 4) break;
        const auto len = static_cast<int32_t>(get_u32(b, at + head));
        if (len < 0 || left - head - 4 < static_cast<size_t>(len)) break;
        // Copied because records that follow may be appended to it below.
        std::vector<uint8_t> message(
            b.begin() + static_cast<std::ptrdiff_t>(at + head + 4),
            b.begin() + static_cast<std::ptrdiff_t>(at + head + 4 + static_cast<size_t>(len)));
        at += head + 4 + static_cast<size_t>(len);
        if (cmd == 3 && mask == 0) continue;
        // Back-to-back "all" records of one moment are one message, up to the next level's serverdata.
        if (cmd == 6 && zs.state == 3) {
            while (b.size() - at >= 6 && b[at] == 0 && (b[at + 1] & 7) == 6) {
                const auto l2 = static_cast<int32_t>(get_u32(b, at + 2));
                // Leaves only this inner loop. The message gathered so far is still parsed, and
                // the outer loop then meets the same broken record and stops there.
                if (l2 < 0 || b.size() - at - 6 < static_cast<size_t>(l2)) break;
                auto next = b.subspan(at + 6, static_cast<size_t>(l2));
                if (recognition_word(next)) break;
                message.insert(message.end(), next.begin(), next.end());
                at += 6 + static_cast<size_t>(l2);
            }
        }
        zs.mvd_targets = static_cast<int32_t>(mask);
        auto parsed = zclient::zw_parse_server_message(zs, message, counter, demo_time);
        if (!parsed) break;
        // Passed to the parser where a record demo passes its acknowledgement. It rises once per
        // parsed message, so merged records count as one.
        ++counter;
        const size_t tracked = std::min<size_t>(zs.player_num, 31);
        Angles angles{};
        const auto& ps = zs.player_states[tracked];
        const auto& fs = zs.frames[static_cast<size_t>(zs.parse_count) & (zclient::kZwFrameRing - 1)]
                             .player_states[tracked];
        // The tracked player's own state gives the view when it is valid; otherwise the state in
        // the current frame of the ring does.
        const auto& src = ps.valid ? ps.view_angles : fs.view_angles;
        angles = {src[0], src[1], src[2]};
        emit(out, *parsed, angles);
    }
    if (out.size() <= 3) return std::nullopt;
    MvdConverted r;
    r.bytes = std::move(out);
    // Read after the last message, so the list shows the players as the demo leaves them.
    for (auto& [slot, name] : zclient::zw_active_players(zs))
        r.players.push_back({static_cast<uint32_t>(slot), name});
    r.tracked = static_cast<uint32_t>(std::min<uint64_t>(zs.player_num, 31));
    return r;
}

DemoOpen demo_playback_open(std::vector<uint8_t> bytes) {
    DemoOpen open;
    if (zw_record_demo_test(bytes)) {
        auto converted = zw_record_convert(bytes);
        if (converted.size() > 3) bytes = std::move(converted);
    } else if (zw_mvd_test(bytes)) {
        if (auto converted = zw_mvd_convert(bytes, std::nullopt)) {
            MvdSource src;
            src.players = std::move(converted->players);
            src.tracked = converted->tracked;
            // The source is moved away before bytes receives the converted demo; the other order
            // would lose what a later change of view needs.
            src.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            open.mvd = std::move(src);
            bytes = std::move(converted->bytes);
        }
    }
    // The offset has to be taken before the next line moves the bytes out.
    open.first_block = demo_first_block_offset(bytes);
    open.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return open;
}

bool zw_demo_set_pov(DemoOpen& open, uint32_t player) {
    if (!open.mvd) return false;
    // The whole demo is converted again. open is not touched until that has succeeded, so a false
    // return leaves the current view playable.
    auto converted = zw_mvd_convert(*open.mvd->bytes, player);
    if (!converted) return false;
    open.mvd->players = std::move(converted->players);
    open.mvd->tracked = converted->tracked;
    open.first_block = demo_first_block_offset(converted->bytes);
    // Puts a new buffer in place instead of editing the old one, so whoever still shares the old
    // pointer keeps unchanged bytes.
    open.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(converted->bytes));
    return true;
}

std::optional<PovPlayer> pov_player_find(const PovPlayer* candidate, const std::vector<PovPlayer>& players,
                                         uint32_t number) {
    if (candidate) return *candidate;
    // Numbers start at 1 for slot 0, so number 0 matches none of the slots 0 to 31.
    for (const auto& p : players)
        if (p.slot + 1 == number) return p;
    return std::nullopt;
}

} // namespace zorva::demo
