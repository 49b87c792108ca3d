// StdMsgBuilder: server messages of the standard protocol as bytes, written from the message tables for
// tests of the client parser. Bytes only: it shares no code with the engine's message writers, so the two
// sides check each other.
//
//   StdMsgBuilder b(protocol_flags);         coordinates and angles follow the flags given
//   b.time(1.5f).print("hi").stufftext("echo a\n");
//   b.serverinfo(ServerInfoMsg{...}); b.clientdata(ClientDataMsg{...}); b.sound(SoundMsg{...});
//   b.entity_update(EntityUpdateMsg{...}, protocol); b.entity_frame(EntityFrameMsg{...}, pext2);
//   b.temp_entity_point(kind, origin); b.temp_entity_beam(kind, entity, start, end);
//   b.bytes() -> the message so far
//
//   DeltaMsg / write_delta(...)              one extended entity delta (bit word and the fields it selects)
#pragma once

#include "tests/support/byte_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

using V3 = std::array<float, 3>;

struct ServerInfoMsg {
    std::optional<uint32_t> pxfx{}; // "PXFX" extension word value
    std::optional<uint32_t> pxf2{}; // "PXF2" extension word value
    int32_t protocol = 15;
    uint32_t protocol_flags = 0; // written for protocol 999 only
    std::string game_dir{};      // written when pxf2 has 0x20
    uint8_t max_clients = 1;
    uint8_t game_type = 0;
    std::string level_name{};
    std::vector<std::string> models{};
    std::vector<std::string> sounds{};
    bool end_lists = true; // false leaves the message inside the model list
};

struct ClientDataMsg {
    std::optional<int8_t> view_height{}, ideal_pitch{};
    std::array<std::optional<int8_t>, 3> punch{}, velocity{}; // velocity in units of 16
    bool on_ground = false, in_water = false;
    int32_t items = 0;
    std::optional<uint16_t> weapon_frame{}, armor{}, weapon{};
    int16_t health = 100;
    uint16_t ammo = 0, shells = 0, nails = 0, rockets = 0, cells = 0;
    uint8_t active_weapon = 0;
    std::optional<uint8_t> weapon_alpha{};
};

struct SoundMsg {
    std::optional<uint8_t> volume{};
    std::optional<uint8_t> attenuation{}; // times 64
    uint32_t entity = 0;
    uint32_t channel = 0;
    uint32_t sound = 0;
    V3 origin{};
    bool long_entity = false; // entity as u16 and channel byte
    bool long_sound = false;  // sound as u16
    // The extension fields (with pxf2 0x08), written and skipped by the reader.
    std::optional<uint8_t> ext80{};
    std::optional<int16_t> ext40{}, ext20{};
    std::optional<std::array<int16_t, 3>> ext100{};
};

struct EntityUpdateMsg {
    uint32_t number = 0;
    std::optional<uint32_t> model{}, frame{}; // values above 255 use the high-byte bits (not protocol 15)
    std::optional<uint8_t> colormap{}, skin{}, effects{};
    std::array<std::optional<float>, 3> origin{}, angles{};
    bool step = false;
    bool long_number = false;
    // Protocol 15: marker and alpha floats (and the third float when the marker is 2).
    std::optional<std::array<float, 2>> alpha_floats{};
    // Other protocols
    std::optional<uint8_t> alpha{}, scale{}, lerp_finish{};
    bool extra_byte = false; // bit 23: one ignored byte
};

struct DeltaMsg {
    bool reset = false;
    bool wide = false; // 16-bit frame, model and skin
    std::optional<uint32_t> frame{};
    std::optional<std::array<float, 2>> origin_xy{};
    std::optional<float> origin_z{};
    std::optional<std::array<float, 2>> angles_xz{}; // pitch, roll
    std::optional<float> angle_y{};
    std::optional<uint32_t> effects{}; // u8, u16 or u32 by value
    struct Pred {
        std::optional<uint8_t> movetype{};
        std::optional<std::array<int16_t, 2>> velocity_xy{};
        std::optional<int16_t> velocity_z{};
    };
    std::optional<Pred> pred{};
    std::optional<uint32_t> model{}, skin{};
    std::optional<uint8_t> colormap{}, eflags{};
    std::optional<uint8_t> alpha_wire{}, scale{};
    std::optional<uint16_t> trail{};
    std::optional<uint8_t> bones{}; // a bone byte (any of 0x3F makes the delta unsupported)
    uint32_t extra_bits = 0;        // ORed into the bit word as they are (e.g. bit 30)
};

struct EntityFrameEntry {
    uint32_t number = 0;
    bool remove = false;
    DeltaMsg delta;
};

struct EntityFrameMsg {
    std::optional<uint16_t> ack{}; // with pxf2 0x20
    float time = 0;
    std::vector<EntityFrameEntry> entries{};
    bool terminate = true;
};

class StdMsgBuilder {
public:
    explicit StdMsgBuilder(uint32_t protocol_flags = 0) : pf_(protocol_flags) {}
    StdMsgBuilder& flags(uint32_t protocol_flags) {
        pf_ = protocol_flags;
        return *this;
    }
    uint32_t protocol_flags() const { return pf_; }

    // Items
    StdMsgBuilder& u8(uint8_t v);
    StdMsgBuilder& i16(int16_t v);
    StdMsgBuilder& u16(uint16_t v);
    StdMsgBuilder& i32(int32_t v);
    StdMsgBuilder& u32(uint32_t v);
    StdMsgBuilder& f32(float v);
    StdMsgBuilder& text(std::string_view s); // with its 0 byte
    StdMsgBuilder& raw(std::string_view s);
    StdMsgBuilder& raw(const std::vector<uint8_t>& b);
    StdMsgBuilder& coord(float v);
    StdMsgBuilder& angle(float v);
    StdMsgBuilder& angle16(float v);
    StdMsgBuilder& vec3(V3 v);

    // Messages
    StdMsgBuilder& nop();
    StdMsgBuilder& disconnect();
    StdMsgBuilder& updatestat(uint8_t stat, int32_t value);
    StdMsgBuilder& version(int32_t protocol);
    StdMsgBuilder& setview(int16_t entity);
    StdMsgBuilder& sound(const SoundMsg& m, uint32_t pxf2);
    StdMsgBuilder& time(float t);
    StdMsgBuilder& print(std::string_view s);
    StdMsgBuilder& stufftext(std::string_view s);
    StdMsgBuilder& setangle(V3 a);
    StdMsgBuilder& serverinfo(const ServerInfoMsg& m);
    StdMsgBuilder& lightstyle(uint8_t style, std::string_view pattern);
    StdMsgBuilder& updatename(uint8_t slot, std::string_view name);
    StdMsgBuilder& updatefrags(uint8_t slot, int16_t frags);
    StdMsgBuilder& clientdata(const ClientDataMsg& m);
    StdMsgBuilder& stopsound(int16_t value);
    StdMsgBuilder& updatecolors(uint8_t slot, uint8_t colors);
    StdMsgBuilder& particle(V3 origin, std::array<int8_t, 3> dir, uint8_t count, uint8_t color);
    StdMsgBuilder& damage(uint8_t armor, uint8_t blood, V3 source);
    StdMsgBuilder& spawnstatic(uint8_t model, uint8_t frame, uint8_t colormap, uint8_t skin, V3 origin,
                               V3 angles);
    StdMsgBuilder& spawnbaseline(int16_t entity, uint8_t model, uint8_t frame, uint8_t colormap, uint8_t skin,
                                 V3 origin, V3 angles);
    StdMsgBuilder& temp_entity_point(uint8_t kind, V3 origin);
    StdMsgBuilder& temp_entity_beam(uint8_t kind, int16_t entity, V3 start, V3 end);
    StdMsgBuilder& temp_entity_explosion2(V3 origin, uint8_t color_start, uint8_t color_length);
    StdMsgBuilder& setpause(uint8_t paused);
    StdMsgBuilder& signonnum(uint8_t stage);
    StdMsgBuilder& centerprint(std::string_view s);
    StdMsgBuilder& killedmonster();
    StdMsgBuilder& foundsecret();
    StdMsgBuilder& spawnstaticsound(V3 origin, uint8_t sound, uint8_t volume, uint8_t attenuation);
    StdMsgBuilder& intermission();
    StdMsgBuilder& finale(std::string_view s);
    StdMsgBuilder& cdtrack(uint8_t track, uint8_t loop);
    StdMsgBuilder& sellscreen();
    StdMsgBuilder& cutscene(std::string_view s);
    StdMsgBuilder& skybox(std::string_view s);
    StdMsgBuilder& bonusflash();
    StdMsgBuilder& fog(uint8_t density, uint8_t r, uint8_t g, uint8_t b, int16_t time);
    // Flagged baseline form: model and frame above 255 use u16; alpha and scale when given.
    StdMsgBuilder& spawnbaseline2(int16_t entity, uint16_t model, uint16_t frame, uint8_t colormap,
                                  uint8_t skin, V3 origin, V3 angles, std::optional<uint8_t> alpha = {},
                                  std::optional<uint8_t> scale = {});
    StdMsgBuilder& spawnstatic2(uint16_t model, uint16_t frame, uint8_t colormap, uint8_t skin, V3 origin,
                                V3 angles, std::optional<uint8_t> alpha = {},
                                std::optional<uint8_t> scale = {});
    StdMsgBuilder& spawnstaticsound2(V3 origin, uint16_t sound, uint8_t volume, uint8_t attenuation);
    StdMsgBuilder& updatestat_byte(uint8_t stat, uint8_t value);
    StdMsgBuilder& servertext(std::string_view s);
    StdMsgBuilder& precache(uint16_t index, std::string_view name);
    StdMsgBuilder& localsound(uint32_t sound); // u16 form above 255
    StdMsgBuilder& trailparticles(int16_t entity, int16_t effect, V3 start, V3 end);
    StdMsgBuilder& pointparticles(int16_t effect, V3 origin, V3 velocity, int16_t count);
    StdMsgBuilder& pointparticles1(int16_t effect, V3 origin);
    StdMsgBuilder& string_stat(uint8_t stat, std::string_view s);
    StdMsgBuilder& float_stat(uint8_t stat, float v);
    StdMsgBuilder& program_message(const std::vector<uint8_t>& body);
    StdMsgBuilder& entity_update(const EntityUpdateMsg& m, int32_t protocol);
    StdMsgBuilder& entity_frame(const EntityFrameMsg& m, uint32_t pxf2);
    StdMsgBuilder& spawnbaseline_delta(uint32_t entity, const DeltaMsg& d, uint32_t pxf2); // command 66
    StdMsgBuilder& spawnstatic_delta(const DeltaMsg& d, uint32_t pxf2);                    // command 21
    StdMsgBuilder& delta(const DeltaMsg& d, uint32_t pxf2);

    size_t size() const { return w_.size(); }
    const std::vector<uint8_t>& bytes() const { return w_.data(); }
    std::vector<uint8_t> take() { return w_.take(); }

private:
    ByteWriter w_;
    uint32_t pf_ = 0;
};

} // namespace zsupport
