/*
 * Rebuilds a demo block by block: each message runs through the client parser, and the commands it
 * reports are then copied, rewritten or dropped. The parser supplies the byte span of each
 * command, and it also keeps the client state from which entity updates and client data are
 * written afresh. That state carries over from block to block, so blocks must be parsed in file
 * order and none may be skipped. demo_convert_bytes works in memory, while demo_convert_file swaps
 * the result in on disk, so a parse or size error comes before the demo file is touched.
 */
#include "src/demo/convert.h"

#include "src/demo/file.h"
#include "src/demo/zw.h"
#include "zclient/parse.h"
#include "zclient/snapshot.h"
#include "zcore/fs.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "znet/entity_delta.h"
#include "znet/msg.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zorva::demo {

namespace fs = std::filesystem;
namespace proto = znet::proto;

namespace {

constexpr uint32_t kPxf2 = 0x32465850; // "PXF2"
constexpr uint32_t kPxfx = 0x58465850; // "PXFX"

// Low byte first, with no bounds check: the caller must know that at + 4 bytes are there.
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put(std::vector<uint8_t>& out, std::span<const uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Cuts a float stat down to the integer that svc_updatestat carries: 12.9 gives 12 and -2.7 gives
// -2. NaN and values outside the int32 range are handled first because casting them would be
// undefined; 3e9 becomes the int32 maximum.
int32_t float_stat(float f) {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// The server info without its leading extension words (and, with prediction info, the game folder).
void rewrite_serverinfo(std::span<const uint8_t> cmd, std::vector<uint8_t>& out, bool& changed) {
    // cmd starts at the command byte and must not be empty.
    out.push_back(cmd[0]);
    size_t i = 1;
    uint32_t pxf2 = 0;
    bool removed = false;
    // Each extension is a pair of words, a key and its value, so the loop moves 8 bytes at a time
    // and stops at the first word that is neither key; that word is the protocol number. i never
    // passes cmd.size(), which keeps the unsigned subtraction from wrapping.
    while (cmd.size() - i >= 8) {
        const uint32_t w = get_u32(cmd, i);
        if (w != kPxf2 && w != kPxfx) break;
        if (w == kPxf2) pxf2 = get_u32(cmd, i + 4);
        i += 8;
        removed = true;
    }
    if (removed) changed = true;
    if ((pxf2 & znet::PXF2_PREDICTION_INFO) && cmd.size() - i >= 4) {
        const uint32_t protocol = get_u32(cmd, i);
        size_t keep = 4;
        // Protocol 999 keeps a second word after its number. The text that follows is then skipped
        // up to and including its zero byte; without a zero byte, i ends at cmd.size() and nothing
        // more is copied.
        if (protocol == 999 && cmd.size() - i >= 8) keep = 8;
        put(out, cmd.subspan(i, keep));
        i += keep;
        while (i < cmd.size() && cmd[i] != 0) ++i;
        if (i < cmd.size()) ++i;
        changed = true;
    }
    put(out, cmd.subspan(i));
}

// Writes each active entity from number 1 up as a difference from its baseline, not from the
// previous frame, so an update can be decoded without any earlier one. Trail and emitter effects
// have no field here; trails only records that they were met.
void entity_updates(const zclient::ClientState& cs, znet::MsgWriter& w, bool& trails) {
    const auto flags = static_cast<znet::ProtocolFlags>(cs.protocol_flags);
    const bool p15 = cs.protocol == 15;
    for (size_t n = 1; n < cs.entities.size(); ++n) {
        const zclient::ClientEntity& e = cs.entities[n];
        if (!e.active) continue;
        const znet::EntityState& s = e.state;
        const znet::EntityState& b = e.baseline;
        if (s.trail_effect != 0 || s.emit_effect != 0) trails = true;
        uint32_t bits = 0;
        // An axis that moved 0.1 or less is left at its baseline value. As the comparison is with
        // the baseline each time, these small errors can't add up over frames.
        for (int a = 0; a < 3; ++a)
            if (std::fabs(s.origin[static_cast<size_t>(a)] - b.origin[static_cast<size_t>(a)]) > 0.1f)
                bits |= 0x0002u << a;
        if (s.angles[0] != b.angles[0]) bits |= 0x0100;
        if (s.angles[1] != b.angles[1]) bits |= 0x0010;
        if (s.angles[2] != b.angles[2]) bits |= 0x0200;
        if (e.flags & zclient::kStateFlagNoLerp) bits |= 0x0020;
        if (s.frame != b.frame) bits |= 0x0040;
        if (s.modelindex != b.modelindex) bits |= 0x0400;
        if (s.colormap != b.colormap) bits |= 0x0800;
        if (s.skin != b.skin) bits |= 0x1000;
        // A single byte of effects is written, so a difference in the higher bits alone must not
        // set the flag.
        if ((s.effects & 0xFF) != (b.effects & 0xFF)) bits |= 0x2000;
        if (n > 255) bits |= 0x4000;
        if (!p15) {
            if (s.alpha != b.alpha) bits |= 0x10000;
            if (s.scale != b.scale) bits |= 0x100000;
            // Frame and model index send their low byte in the usual place and the high byte near
            // the end. Frame 300 (0x12C) goes out as 0x2C, then 0x01 under bit 0x20000. Both need
            // the base bit too, otherwise the reader would get half a number.
            if ((bits & 0x0040) && s.frame > 255) bits |= 0x20000;
            if ((bits & 0x0400) && s.modelindex > 255) bits |= 0x40000;
        }
        // These two bits announce a third and a second flag byte. If only alpha differs, bits goes
        // from 0x10000 to 0x18001 and the flag bytes are 0x81, 0x80, 0x01.
        if (bits >= 0x10000) bits |= 0x8000;
        if (bits >= 0x100) bits |= 0x0001;
        // The 0x80 bit tells an entity update from a numbered command. An entity equal to its
        // baseline is still written, as 0x80 and its number, so that it counts as present in this
        // frame.
        znet::msg_write_byte(w, static_cast<uint8_t>((bits & 0xFF) | 0x80));
        if (bits & 0x0001) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 8));
        if (bits & 0x8000) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 16));
        if (bits & 0x4000)
            znet::msg_write_short(w, static_cast<uint16_t>(n));
        else
            znet::msg_write_byte(w, static_cast<uint8_t>(n));
        // The reader takes fields in this fixed order, which is not the order of the bits: model
        // comes before frame, and origin and angles alternate.
        if (bits & 0x0400) znet::msg_write_byte(w, static_cast<uint8_t>(s.modelindex));
        if (bits & 0x0040) znet::msg_write_byte(w, static_cast<uint8_t>(s.frame));
        if (bits & 0x0800) znet::msg_write_byte(w, s.colormap);
        if (bits & 0x1000) znet::msg_write_byte(w, static_cast<uint8_t>(s.skin));
        if (bits & 0x2000) znet::msg_write_byte(w, static_cast<uint8_t>(s.effects));
        if (bits & 0x0002) znet::msg_write_coord(w, s.origin[0], flags);
        if (bits & 0x0100) znet::msg_write_angle(w, s.angles[0], flags);
        if (bits & 0x0004) znet::msg_write_coord(w, s.origin[1], flags);
        if (bits & 0x0010) znet::msg_write_angle(w, s.angles[1], flags);
        if (bits & 0x0008) znet::msg_write_coord(w, s.origin[2], flags);
        if (bits & 0x0200) znet::msg_write_angle(w, s.angles[2], flags);
        if (bits & 0x10000) znet::msg_write_byte(w, s.alpha);
        if (bits & 0x100000) znet::msg_write_byte(w, s.scale);
        if (bits & 0x20000) znet::msg_write_byte(w, static_cast<uint8_t>(s.frame >> 8));
        if (bits & 0x40000) znet::msg_write_byte(w, static_cast<uint8_t>(s.modelindex >> 8));
    }
}

// Builds a complete client data message from the parsed state, for blocks whose recording relied
// on prediction info and carries none. Flags are gathered first, then the fields follow in the
// order the reader expects.
void synth_clientdata(const zclient::ClientState& cs, std::vector<uint8_t>& out) {
    const auto& st = cs.stats;
    auto stat = [&](size_t i) { return st[i]; };
    const bool p15 = cs.protocol == 15;
    // The items long and the stat 2 byte are written below without a test, so their bits are set
    // from the start.
    uint32_t bits = 0x0200 | 0x4000;
    // 22 is the height a reader assumes when the field is absent.
    if (cs.view_height != 22) bits |= 0x0001;
    if (cs.ideal_pitch != 0) bits |= 0x0002;
    const zclient::Vec3& punch = cs.punch_received;
    const zclient::Vec3& vel = cs.mvelocity[0];
    for (int a = 0; a < 3; ++a) {
        if (punch[a] != 0) bits |= 0x0004u << a;
        if (vel[a] != 0) bits |= 0x0020u << a;
    }
    if (cs.on_ground) bits |= 0x0400;
    if (cs.in_water) bits |= 0x0800;
    if (stat(5) != 0) bits |= 0x1000;
    if (stat(4) != 0) bits |= 0x2000;
    if (!p15) {
        if (stat(2) > 255) bits |= 0x10000;
        if (stat(4) > 255) bits |= 0x20000;
        // k runs over stats 3, 6, 7, 8 and 9. For k = 2 that is stat 7 with bit 0x100000; the high
        // bytes further down use the same mapping and must stay in step with it.
        for (int k = 0; k < 5; ++k)
            if (stat(static_cast<size_t>(k == 0 ? 3 : 5 + k)) > 255) bits |= 0x40000u << k;
        if (stat(5) > 255) bits |= 0x1000000;
        if (cs.view_model.alpha != 0) bits |= 0x2000000;
        // As with entities, high flags need a marker for each further flag byte: 0x8000 for the
        // third, 0x800000 for the fourth.
        if (bits >= 0x10000) bits |= 0x8000;
        if (bits >= 0x1000000) bits |= 0x800000;
    }
    znet::MsgWriter w(256);
    znet::msg_write_byte(w, proto::svc_clientdata);
    znet::msg_write_short(w, static_cast<uint16_t>(bits));
    if (bits & 0x8000) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 16));
    if (bits & 0x800000) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 24));
    // Clamping comes before the cast so that large values saturate instead of wrapping. Velocity
    // is sent in units of 16: 320 becomes 20, while 3000 becomes 187 and is held at 127, which
    // reads back as 2032.
    auto sbyte = [](float v) {
        return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::trunc(v), -128.0f, 127.0f)));
    };
    if (bits & 0x0001) znet::msg_write_byte(w, sbyte(cs.view_height));
    if (bits & 0x0002) znet::msg_write_byte(w, sbyte(cs.ideal_pitch));
    for (int a = 0; a < 3; ++a) {
        if (bits & (0x0004u << a)) znet::msg_write_byte(w, sbyte(punch[a]));
        if (bits & (0x0020u << a)) znet::msg_write_byte(w, sbyte(vel[a] / 16));
    }
    znet::msg_write_long(w, cs.items);
    if (bits & 0x1000) znet::msg_write_byte(w, static_cast<uint8_t>(stat(5)));
    if (bits & 0x2000) znet::msg_write_byte(w, static_cast<uint8_t>(stat(4)));
    znet::msg_write_byte(w, static_cast<uint8_t>(stat(2)));
    znet::msg_write_short(w, static_cast<uint16_t>(stat(0)));
    for (size_t i : {size_t{3}, size_t{6}, size_t{7}, size_t{8}, size_t{9}})
        znet::msg_write_byte(w, static_cast<uint8_t>(stat(i)));
    uint32_t active = static_cast<uint32_t>(stat(10));
    // Here stat 10 holds a weapon bit and the byte must hold the bit's index: 8 becomes 3. With no
    // bit set the search ends at 32 and 0 is sent.
    if (!cs.standard_weapon_numbers) {
        uint32_t lowest = 0;
        while (lowest < 32 && !(active & (1u << lowest))) ++lowest;
        active = lowest < 32 ? lowest : 0;
    }
    znet::msg_write_byte(w, static_cast<uint8_t>(active));
    if (bits & 0x10000) znet::msg_write_byte(w, static_cast<uint8_t>(stat(2) >> 8));
    if (bits & 0x20000) znet::msg_write_byte(w, static_cast<uint8_t>(stat(4) >> 8));
    for (int k = 0; k < 5; ++k)
        if (bits & (0x40000u << k))
            znet::msg_write_byte(w, static_cast<uint8_t>(stat(static_cast<size_t>(k == 0 ? 3 : 5 + k)) >> 8));
    if (bits & 0x1000000) znet::msg_write_byte(w, static_cast<uint8_t>(stat(5) >> 8));
    if (bits & 0x2000000) znet::msg_write_byte(w, cs.view_model.alpha);
    put(out, w.data);
}

} // namespace

// Gives one output block for each readable input block and stops where demo_read_block does, so
// trailing bytes after that point are not carried over. The bytes come back even if nothing had to
// change; the caller looks at changed.
zcore::Result<Converted> demo_convert_bytes(std::span<const uint8_t> file) {
    DemoOpen open = demo_playback_open(std::vector<uint8_t>(file.begin(), file.end()));
    const std::span<const uint8_t> bytes(*open.bytes);
    Converted c;
    const size_t first = demo_first_block_offset(bytes);
    c.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
    zclient::ClientState cs = zclient::client_state_new();
    cs.demo_playback = true;
    std::vector<zclient::CommandRecord> spans;
    size_t pos = first;
    while (auto block = demo_read_block(bytes, pos)) {
        pos = block->next;
        spans.clear();
        auto parsed = zclient::CL_ParseServerMessage(cs, block->message, &spans);
        // Nothing here consumes events or replies, so they are emptied after each block rather
        // than piling up over the whole demo.
        cs.events.clear();
        zclient::client_clear_transients(cs);
        cs.reliable.clear();
        if (!parsed) return zcore::Error{fmt::format("demo parse failed: {}", parsed.error())};
        // Read after parsing, so a block that holds the server info is already converted by the
        // extensions it announces.
        const bool frames = (cs.pext2 & znet::PXF2_REPLACEMENT_DELTAS) != 0;
        const auto msg = block->message;
        bool has86 = false, has15 = false;
        // Looked up before any command is emitted, because the time and client data have to stand
        // at the front of the block.
        for (const auto& s : spans) {
            has86 = has86 || s.command == proto::svcpxf_updateentities;
            has15 = has15 || s.command == proto::svc_clientdata;
        }
        std::vector<uint8_t> out;
        if (has86 && frames) {
            out.push_back(proto::svc_time);
            float t = static_cast<float>(cs.mtime[0]);
            uint32_t v = 0;
            std::memcpy(&v, &t, 4);
            put_u32(out, v);
            if ((cs.pext2 & znet::PXF2_PREDICTION_INFO) && !has15) synth_clientdata(cs, out);
        }
        for (const auto& s : spans) {
            if (s.end > msg.size() || s.start > s.end) continue;
            const auto cmd = msg.subspan(s.start, s.end - s.start);
            // In this switch, continue goes on to the next command and so drops or replaces the
            // current one, while break leads to the verbatim copy below.
            switch (s.command) {
            case proto::svc_serverinfo:
                rewrite_serverinfo(cmd, out, c.changed);
                continue;
            case proto::svc_temp_entity:
                // Only these two temp entity kinds are dropped; the others are copied.
                if (cmd.size() >= 2 && (cmd[1] == 55 || cmd[1] == 56)) {
                    ++c.particles;
                    c.changed = true;
                    continue;
                }
                break;
            case proto::svc_precache:
            case proto::svc_trailparticles:
            case proto::svc_pointparticles:
            case proto::svc_pointparticles1:
                ++c.particles;
                c.changed = true;
                continue;
            case proto::svc_updatestatbyte:
                if (!frames) break;
                c.changed = true;
                // The one-byte value is widened to four: 200 becomes C8 00 00 00. A command too
                // short to hold it vanishes.
                if (cmd.size() > 2) {
                    out.push_back(proto::svc_updatestat);
                    out.push_back(cmd[1]);
                    put_u32(out, cmd[2]);
                }
                continue;
            case proto::svc_updatefloatstat:
                if (!frames) break;
                c.changed = true;
                if (cmd.size() > 5) {
                    float f = 0;
                    const uint32_t v = get_u32(cmd, 2);
                    std::memcpy(&f, &v, 4);
                    out.push_back(proto::svc_updatestat);
                    out.push_back(cmd[1]);
                    put_u32(out, static_cast<uint32_t>(float_stat(f)));
                }
                continue;
            case proto::svc_updatestringstat:
                if (!frames) break;
                c.changed = true;
                // Text stats are dropped with no replacement and are not counted as effects.
                continue;
            case proto::svc_spawnstaticdelta:
            case proto::svc_spawnbaselinedelta:
                if (!frames) break;
                return zcore::Error{
                    std::string("PXF baselines (recorded from another server) can't be converted")};
            case proto::svcpxf_updateentities: {
                if (!frames) break;
                c.changed = true;
                // cs already reflects the whole block, so the update is written from the final
                // state and the bytes of cmd are not needed.
                znet::MsgWriter w(kConvertedMessageMax);
                entity_updates(cs, w, c.trails);
                put(out, w.data);
                continue;
            }
            default:
                break;
            }
            put(out, cmd);
        }
        // Differences from the baseline can take more room than the recorded ones, so a block that
        // was readable before may now be too large. Exactly 64000 bytes still passes.
        if (out.size() > kConvertedMessageMax)
            return zcore::Error{
                fmt::format("a converted demo message is {} bytes, over the {} other ports accept",
                            out.size(), kConvertedMessageMax)};
        // A block whose commands were all dropped is still written, with length 0, so its view
        // angles and its place in the sequence remain.
        demo_block_append(c.bytes, block->angles, out);
    }
    return c;
}

// Returns an empty string when the demo needs no change, in which case no file is written.
std::string demo_convert_file(const fs::path& path) {
    const std::string name = zcore::path_text(path.filename());
    auto file = zcore::read_whole_file(path);
    if (!file) return fmt::format("demo convert: couldn't read {}: {}\n", name, file.error());
    auto converted = demo_convert_bytes(*file);
    if (!converted) return fmt::format("{} plays only in this port: {}\n", name, converted.error());
    if (!converted->changed) return {};
    fs::path tmp = path, keep = path;
    // For run.dem these are run.dem.tmp and run.zsd, in the same folder, so the renames stay
    // within one file system.
    tmp.replace_extension("dem.tmp");
    keep.replace_extension("zsd");
    auto fail = [&](const std::string& error) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return fmt::format("demo convert: couldn't write {}: {}\n", name, error);
    };
    // The new bytes are complete on disk before the demo's own name is touched; a failed write
    // leaves the demo as it was.
    if (auto w = zcore::write_file_mkdirs(tmp, converted->bytes); !w) return fail(w.error());
    std::error_code ec;
    const bool keeps = converted->particles > 0 || converted->trails;
    if (keeps) {
        // Must come before the second rename, which would otherwise replace the only file that
        // still has the effects.
        fs::rename(path, keep, ec);
        if (ec) return fail(ec.message());
    }
    fs::rename(tmp, path, ec);
    if (ec) return fail(ec.message());
    if (!keeps) return fmt::format("{} plays in other source ports too.\n", name);
    const std::string_view kind = converted->particles > 0 && converted->trails ? "particle and trail effects"
                                  : converted->particles > 0                    ? "particle effects"
                                                                                : "trail effects";
    return fmt::format(
        "{} plays in other source ports without this mod's {}; {} keeps them (this port only).\n", name, kind,
        zcore::path_text(keep.filename()));
}

} // namespace zorva::demo
