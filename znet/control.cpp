/*
 * Turns connection-control messages into packets and packets back into messages, keeping no state
 * between calls. A builder writes the kind byte and then the fields into a bounded body, and
 * net_finish_control puts the header in front. A parser goes the other way: control_kind checks
 * the header, the kind selects a message type, and a FieldReader takes the fields in the order the
 * builder wrote them. That order is the wire format, so a change to one side needs the same change
 * on the other. Once an accept has been parsed, net_accept_peer combines it with the address that
 * was asked.
 */
#include "znet/control.h"

#include "zcore/le_bytes.h"
#include "zcore/path.h"

#include <cstring>

namespace znet {

namespace {

// Merges several lambdas into one callable for std::visit, which picks the one matching the
// variant's alternative. An alternative without a lambda does not compile.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

// A cursor that refuses the packet at the first missing field.
struct FieldReader {
    // Borrowed, not copied: the packet must outlive the reader.
    std::span<const uint8_t> p;
    // Skips the four header bytes and the kind byte, so a reader is made only after control_kind
    // has accepted the packet.
    size_t pos = 5;
    // Once false it stays false. Failed reads return zero or an empty string, which lets a parser
    // read all its fields and check once at the end.
    bool ok = true;

    bool at_end() const { return pos >= p.size(); }
    uint8_t byte() {
        if (pos + 1 > p.size()) {
            ok = false;
            return 0;
        }
        return p[pos++];
    }
    int32_t i32() {
        // The size is tested first because `p.size() - 4` would wrap round to a huge value for a
        // shorter packet.
        if (p.size() < 4 || pos > p.size() - 4) {
            ok = false;
            // Moving to the end makes later reads fail too, instead of picking up the leftover
            // bytes as another field.
            pos = p.size();
            return 0;
        }
        // Body integers are little-endian, unlike the big-endian header word.
        uint32_t v = zcore::le_u32(p.data() + pos);
        pos += 4;
        return static_cast<int32_t>(v);
    }
    std::string text() {
        if (pos >= p.size()) {
            ok = false;
            return {};
        }
        // The search stops at the packet's end, so a string without a terminator is refused and
        // never read past the buffer.
        const void* z = std::memchr(p.data() + pos, 0, p.size() - pos);
        if (!z) {
            ok = false;
            pos = p.size();
            return {};
        }
        size_t len = static_cast<size_t>(static_cast<const uint8_t*>(z) - (p.data() + pos));
        std::string s = zcore::utf8_lossy({reinterpret_cast<const char*>(p.data() + pos), len});
        // Advances by the length on the wire plus the terminator, not by the size of the converted
        // string. Text "ab" at position 5 has length 2 and leaves the cursor at 8.
        pos += len + 1;
        return s;
    }
};

// The common checks: header word and length, and the kind byte is returned for the family to check.
std::optional<uint8_t> control_kind(std::span<const uint8_t> p) {
    // Four header bytes and a kind byte are the least a control packet can hold.
    if (p.size() < 5) return std::nullopt;
    uint32_t word = zcore::be_u32(p.data());
    // The upper half must be exactly 0x8000, so any other flag refuses the packet, and the lower
    // half must be the whole packet's size. A 12-byte packet needs 0x8000000C.
    if ((word & 0xFFFF0000u) != 0x80000000u || (word & 0xFFFF) != p.size()) return std::nullopt;
    return p[4];
}

} // namespace

std::vector<uint8_t> net_finish_control(const MsgWriter& body) {
    // The length counts the header as well: a 10-byte body gives 0x8000000E. The mask keeps an
    // oversized length out of the flag bits.
    uint32_t word = 0x80000000u | static_cast<uint32_t>((body.data.size() + 4) & 0xFFFF);
    std::vector<uint8_t> out;
    out.resize(4);
    zcore::be_put_u32(out.data(), word);
    out.insert(out.end(), body.data.begin(), body.data.end());
    return out;
}

std::vector<uint8_t> net_build_control_request(const ControlRequest& req) {
    MsgWriter w(kControlBodyMax);
    std::visit(Overload{
                   [&](const CtrlConnect& r) {
                       // The kind goes first in every body, because control_kind expects it
                       // directly after the header.
                       msg_write_byte(w, CTRL_CONNECT);
                       msg_write_string(w, r.game_name);
                       msg_write_byte(w, r.protocol_version);
                   },
                   [&](const CtrlServerInfo& r) {
                       msg_write_byte(w, CTRL_SERVER_INFO);
                       msg_write_string(w, r.game_name);
                       msg_write_byte(w, r.protocol_version);
                   },
                   [&](const CtrlPlayerInfo& r) {
                       msg_write_byte(w, CTRL_PLAYER_INFO);
                       msg_write_byte(w, r.player);
                   },
                   [&](const CtrlRuleInfo& r) {
                       msg_write_byte(w, CTRL_RULE_INFO);
                       msg_write_string(w, r.after);
                   },
               },
               req);
    return net_finish_control(w);
}

std::vector<uint8_t> net_build_control_reply(const ControlReply& reply) {
    MsgWriter w(kControlBodyMax);
    std::visit(Overload{
                   [&](const CtrlAccept& r) {
                       msg_write_byte(w, CTRL_ACCEPT);
                       msg_write_long(w, r.port);
                   },
                   [&](const CtrlReject& r) {
                       msg_write_byte(w, CTRL_REJECT);
                       msg_write_string(w, r.reason);
                   },
                   [&](const CtrlServerInfoReply& r) {
                       msg_write_byte(w, CTRL_SERVER_INFO_REPLY);
                       msg_write_string(w, r.address);
                       msg_write_string(w, r.host_name);
                       msg_write_string(w, r.map_name);
                       msg_write_byte(w, r.players);
                       msg_write_byte(w, r.max_players);
                       msg_write_byte(w, r.protocol_version);
                   },
                   [&](const CtrlPlayerInfoReply& r) {
                       msg_write_byte(w, CTRL_PLAYER_INFO_REPLY);
                       msg_write_byte(w, r.player);
                       msg_write_string(w, r.name);
                       // The casts keep the bit pattern and the reader casts back, so -3 frags
                       // travels as 0xFFFFFFFD and returns as -3.
                       msg_write_long(w, static_cast<uint32_t>(r.colors));
                       msg_write_long(w, static_cast<uint32_t>(r.frags));
                       msg_write_long(w, static_cast<uint32_t>(r.connect_time));
                       msg_write_string(w, r.address);
                   },
                   [&](const CtrlRuleInfoReply& r) {
                       msg_write_byte(w, CTRL_RULE_INFO_REPLY);
                       // With an empty name only the kind byte is sent, and any value is left out.
                       // The parser recognises the end of the rules by that missing body.
                       if (!r.name.empty()) {
                           msg_write_string(w, r.name);
                           msg_write_string(w, r.value);
                       }
                   },
               },
               reply);
    return net_finish_control(w);
}

std::optional<ControlRequest> net_parse_control_request(std::span<const uint8_t> packet) {
    auto kind = control_kind(packet);
    if (!kind) return std::nullopt;
    FieldReader f{packet};
    ControlRequest out;
    switch (*kind) {
    case CTRL_CONNECT:
    case CTRL_SERVER_INFO: {
        // Both kinds carry the same fields. Neither the name nor the version is judged here; they
        // are handed on as received.
        std::string name = f.text();
        uint8_t version = f.byte();
        if (*kind == CTRL_CONNECT)
            out = CtrlConnect{std::move(name), version};
        else
            out = CtrlServerInfo{std::move(name), version};
        break;
    }
    case CTRL_PLAYER_INFO:
        out = CtrlPlayerInfo{f.byte()};
        break;
    case CTRL_RULE_INFO:
        // A packet that ends after the kind byte is accepted and means the same as an empty name.
        out = CtrlRuleInfo{f.at_end() ? std::string() : f.text()};
        break;
    // Reply kinds end up here too, so a reply is never taken for a request.
    default:
        return std::nullopt;
    }
    // One check covers every read above: a packet cut short in any field yields none, not a
    // half-filled request.
    if (!f.ok) return std::nullopt;
    return out;
}

std::optional<ControlReply> net_parse_control_reply(std::span<const uint8_t> packet) {
    auto kind = control_kind(packet);
    if (!kind) return std::nullopt;
    FieldReader f{packet};
    ControlReply out;
    switch (*kind) {
    case CTRL_ACCEPT: {
        // A missing field reads as 0 and a negative one becomes a very large unsigned number, so
        // the range test below refuses both.
        uint32_t port = static_cast<uint32_t>(f.i32());
        // A port the client could not use, or could be pointed at anything with, is no accept.
        if (port < 1 || port > 65535) return std::nullopt;
        out = CtrlAccept{port};
        break;
    }
    case CTRL_REJECT:
        out = CtrlReject{f.text()};
        break;
    case CTRL_SERVER_INFO_REPLY: {
        CtrlServerInfoReply r;
        r.address = f.text();
        r.host_name = f.text();
        r.map_name = f.text();
        r.players = f.byte();
        r.max_players = f.byte();
        r.protocol_version = f.byte();
        out = std::move(r);
        break;
    }
    case CTRL_PLAYER_INFO_REPLY: {
        CtrlPlayerInfoReply r;
        r.player = f.byte();
        r.name = f.text();
        r.colors = f.i32();
        r.frags = f.i32();
        r.connect_time = f.i32();
        r.address = f.text();
        out = std::move(r);
        break;
    }
    case CTRL_RULE_INFO_REPLY: {
        CtrlRuleInfoReply r;
        // No body leaves both strings empty, which marks the end of the rules. A name without a
        // value is refused through `ok`.
        if (!f.at_end()) {
            r.name = f.text();
            r.value = f.text();
        }
        out = std::move(r);
        break;
    }
    default:
        return std::nullopt;
    }
    if (!f.ok) return std::nullopt;
    return out;
}

std::optional<NetAddress> net_accept_peer(const NetAddress& asked, const NetAddress& from,
                                          const CtrlAccept& accept) {
    // The port is tested again because a CtrlAccept need not come from the parser, and the
    // narrowing below would turn 65536 into 0.
    if (!(from == asked) || accept.port < 1 || accept.port > 65535) return std::nullopt;
    // Only the port is taken from the accept. A server asked on port 26000 that accepts with 40123
    // keeps its address and is then reached on 40123.
    NetAddress peer = asked;
    peer.port = static_cast<uint16_t>(accept.port);
    return peer;
}

} // namespace znet
