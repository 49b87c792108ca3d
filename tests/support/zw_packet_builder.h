// ZwPacketBuilder: ZorvaWorld (protocol 28) server-message payloads as bytes, written from the message
// tables for tests of the ZorvaWorld client. Bytes only: no engine writer is used, so the two sides check
// each other.
//
//   ZwPacketBuilder b; b.serverdata({...}).soundlist(0, {"a.wav"}, 0).modellist(0, {...}, 0);
//   b.stufftext("cmd spawn 1 0\n").print(2, "hi").stat(11, 5).userinfo(0, 7, "\\name\\bob");
//   b.packet_entities({ZwDeltaMsg{...}}) / b.delta_packet_entities(base, {...}) / b.player_info({...})
//   b.nails({{b0..b5}}) / b.muzzle_flash(n) / b.temp_entity_point(type, p) / b.sound({...})
//   b.bytes() -> the payload so far
#pragma once

#include "tests/support/byte_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

using ZwV3 = std::array<float, 3>;

struct ZwServerDataMsg {
    std::vector<std::pair<std::string, int32_t>> extensions{}; // ("PXF2", value) ... before the protocol
    int32_t protocol = 28;
    int32_t server_count = 1;
    std::string game_dir = "kx1";
    uint8_t player_byte = 0;          // spectator bit 0x80 and slot (live and single-player demos)
    std::optional<float> demo_time{}; // multi-view demos write this in place of the player byte
    std::string level_name = "A Level";
    std::array<float, 10> move_vars{800, 100, 320, 500, 10, 0.7f, 10, 4, 1, 1};
};

// One entity of a packet-entities list: the word's number and flags and the fields they select.
struct ZwDeltaMsg {
    uint32_t number = 0;
    bool remove = false;
    std::optional<ZwV3> origin{}; // all three coordinates
    std::optional<float> yaw{}, pitch{}, roll{};
    std::optional<uint8_t> model{}, frame{}, colormap{}, skin{}, effects{};
};

struct ZwCmdMsg {
    std::optional<float> pitch{}, yaw{}, roll{};
    std::optional<int16_t> forward{}, side{}, up{};
    std::optional<uint8_t> buttons{}, impulse{};
    uint8_t msec = 0;
};

struct ZwPlayerInfoMsg {
    uint8_t slot = 0;
    uint16_t extra_flags = 0; // dead 0x0200, gibbed 0x0400
    ZwV3 origin{};
    uint8_t frame = 0;
    std::optional<uint8_t> msec{};
    std::optional<ZwCmdMsg> command{};
    std::optional<std::array<int16_t, 3>> velocity{}; // all three
    std::optional<uint8_t> model{}, skin{}, effects{}, weapon_frame{};
};

struct ZwSoundMsg {
    uint16_t channel_word = 0; // entity << 3 | channel
    std::optional<uint8_t> volume{}, attenuation{};
    uint8_t sound = 0;
    ZwV3 origin{};
};

class ZwPacketBuilder {
public:
    ZwPacketBuilder& serverdata(const ZwServerDataMsg& m);
    ZwPacketBuilder& soundlist(uint8_t start, const std::vector<std::string>& names, uint8_t next);
    ZwPacketBuilder& modellist(uint8_t start, const std::vector<std::string>& names, uint8_t next);
    ZwPacketBuilder& stufftext(std::string_view text);
    ZwPacketBuilder& print(uint8_t level, std::string_view text);
    ZwPacketBuilder& centerprint(std::string_view text);
    ZwPacketBuilder& stat(uint8_t index, uint8_t value);
    ZwPacketBuilder& long_stat(uint8_t index, int32_t value);
    ZwPacketBuilder& lightstyle(uint8_t style, std::string_view pattern);
    ZwPacketBuilder& update_frags(uint8_t slot, int16_t frags);
    ZwPacketBuilder& userinfo(uint8_t slot, int32_t userid, std::string_view info);
    ZwPacketBuilder& setinfo(uint8_t slot, std::string_view key, std::string_view value);
    ZwPacketBuilder& baseline(int16_t entity, uint8_t model, uint8_t frame, uint8_t colormap, uint8_t skin,
                              ZwV3 origin, ZwV3 angles);
    ZwPacketBuilder& packet_entities(const std::vector<ZwDeltaMsg>& list);
    ZwPacketBuilder& delta_packet_entities(uint8_t base, const std::vector<ZwDeltaMsg>& list);
    ZwPacketBuilder& player_info(const ZwPlayerInfoMsg& m);
    ZwPacketBuilder& nails(const std::vector<std::array<uint8_t, 6>>& nails);
    ZwPacketBuilder& muzzle_flash(int16_t entity);
    ZwPacketBuilder& temp_entity_point(uint8_t type, ZwV3 p);
    ZwPacketBuilder& temp_entity_count(uint8_t type, uint8_t count, ZwV3 p);
    ZwPacketBuilder& sound(const ZwSoundMsg& m);
    ZwPacketBuilder& intermission(ZwV3 origin, ZwV3 angles);
    ZwPacketBuilder& small_kick();
    ZwPacketBuilder& disconnect();
    // A download answer: size (negative: the server lacks the file), percent, then the chunk's bytes.
    ZwPacketBuilder& download(int16_t size, uint8_t percent, const std::vector<uint8_t>& chunk);
    ZwPacketBuilder& u8(uint8_t v); // a raw byte, for malformed input

    const std::vector<uint8_t>& bytes() const { return w_.data(); }

    // Field encodings of the protocol.
    static int16_t coord(float v) { return static_cast<int16_t>(v * 8.0f); }
    static int8_t angle8(float v) { return static_cast<int8_t>(static_cast<int32_t>(v * 256.0f / 360.0f)); }
    static int16_t angle16(float v) {
        return static_cast<int16_t>(static_cast<int32_t>(v * 65536.0f / 360.0f));
    }

private:
    ZwPacketBuilder& precache(uint8_t msg, uint8_t start, const std::vector<std::string>& names,
                              uint8_t next);
    void entity_list(const std::vector<ZwDeltaMsg>& list);
    ByteWriter w_;
};

// Bytes of one delta-coded movement command as the move message carries it.
std::vector<uint8_t> zw_cmd_bytes(const ZwCmdMsg& c);

} // namespace zsupport
