/*
 * Writes server messages byte by byte, so tests can feed a parser exact input. Each message method
 * appends its code and fields to one shared writer and returns the builder, so chained calls
 * become consecutive messages in one packet. Where fields are optional, flag bits written ahead of
 * them say which ones follow, and the write order must match what the reader expects. Command
 * encoding is shared between the standalone byte helper and the player messages.
 */
#include "tests/support/zw_packet_builder.h"

#include "znet/protocol.h"

namespace zsupport {

using namespace znet::proto;

namespace {
// Writes a mask, the fields that are present, then msec, which has no bit. Presence counts, not
// value: a pitch of 0 is still sent. With pitch and forward set the mask is 0x05 and the whole
// takes 1 + 2 + 2 + 1 = 6 bytes.
void cmd_into(ByteWriter& w, const ZwCmdMsg& c) {
    uint8_t bits = 0;
    if (c.pitch) bits |= 0x01;
    if (c.yaw) bits |= 0x80;
    if (c.roll) bits |= 0x02;
    if (c.forward) bits |= 0x04;
    if (c.side) bits |= 0x08;
    if (c.up) bits |= 0x10;
    if (c.buttons) bits |= 0x20;
    if (c.impulse) bits |= 0x40;
    w.u8(bits);
    if (c.pitch) w.i16(ZwPacketBuilder::angle16(*c.pitch));
    // Yaw is written between pitch and roll although its bit is the highest, so the field order
    // can't be read off the mask.
    if (c.yaw) w.i16(ZwPacketBuilder::angle16(*c.yaw));
    if (c.roll) w.i16(ZwPacketBuilder::angle16(*c.roll));
    if (c.forward) w.i16(*c.forward);
    if (c.side) w.i16(*c.side);
    if (c.up) w.i16(*c.up);
    if (c.buttons) w.u8(*c.buttons);
    if (c.impulse) w.u8(*c.impulse);
    w.u8(c.msec);
}
} // namespace

std::vector<uint8_t> zw_cmd_bytes(const ZwCmdMsg& c) {
    ByteWriter w;
    cmd_into(w, c);
    return w.data();
}

ZwPacketBuilder& ZwPacketBuilder::serverdata(const ZwServerDataMsg& m) {
    w_.u8(zwsvc_serverdata);
    // Extension pairs come before the protocol number. A tag longer than four characters is cut to
    // four.
    for (const auto& [tag, value] : m.extensions) w_.str(tag.substr(0, 4)).i32(value);
    w_.i32(m.protocol).i32(m.server_count).cstr(m.game_dir);
    // A demo time takes the place of the player byte, so this field is four bytes wide in one form
    // and one in the other, and the strings after it move accordingly.
    if (m.demo_time)
        w_.f32(*m.demo_time);
    else
        w_.u8(m.player_byte);
    w_.cstr(m.level_name);
    for (float f : m.move_vars) w_.f32(f);
    return *this;
}

// Shared by the sound and model lists. The zero byte after the names reads as an empty name and
// ends the list, so an empty string among names would end it early. next follows that end mark.
ZwPacketBuilder& ZwPacketBuilder::precache(uint8_t msg, uint8_t start, const std::vector<std::string>& names,
                                           uint8_t next) {
    w_.u8(msg).u8(start);
    for (const auto& n : names) w_.cstr(n);
    w_.u8(0).u8(next);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::soundlist(uint8_t start, const std::vector<std::string>& names,
                                            uint8_t next) {
    return precache(zwsvc_soundlist, start, names, next);
}
ZwPacketBuilder& ZwPacketBuilder::modellist(uint8_t start, const std::vector<std::string>& names,
                                            uint8_t next) {
    return precache(zwsvc_modellist, start, names, next);
}
// size is written as given and not taken from chunk, so a test can announce a length that differs
// from the bytes sent, or a negative one.
ZwPacketBuilder& ZwPacketBuilder::download(int16_t size, uint8_t percent, const std::vector<uint8_t>& chunk) {
    w_.u8(zwsvc_download).i16(size).u8(percent);
    for (uint8_t b : chunk) w_.u8(b);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::stufftext(std::string_view text) {
    w_.u8(zwsvc_stufftext).cstr(text);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::print(uint8_t level, std::string_view text) {
    w_.u8(zwsvc_print).u8(level).cstr(text);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::centerprint(std::string_view text) {
    w_.u8(zwsvc_centerprint).cstr(text);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::stat(uint8_t index, uint8_t value) {
    w_.u8(zwsvc_updatestat).u8(index).u8(value);
    return *this;
}
// Carries the value in four bytes, for numbers that don't fit the single byte of stat.
ZwPacketBuilder& ZwPacketBuilder::long_stat(uint8_t index, int32_t value) {
    w_.u8(zwsvc_updatestatlong).u8(index).i32(value);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::lightstyle(uint8_t style, std::string_view pattern) {
    w_.u8(zwsvc_lightstyle).u8(style).cstr(pattern);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::update_frags(uint8_t slot, int16_t frags) {
    w_.u8(zwsvc_updatefrags).u8(slot).i16(frags);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::userinfo(uint8_t slot, int32_t userid, std::string_view info) {
    w_.u8(zwsvc_updateuserinfo).u8(slot).i32(userid).cstr(info);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::setinfo(uint8_t slot, std::string_view key, std::string_view value) {
    w_.u8(zwsvc_setinfo).u8(slot).cstr(key).cstr(value);
    return *this;
}
// Origin and angles alternate axis by axis: first coordinate, first angle, second coordinate and
// so on.
ZwPacketBuilder& ZwPacketBuilder::baseline(int16_t entity, uint8_t model, uint8_t frame, uint8_t colormap,
                                           uint8_t skin, ZwV3 origin, ZwV3 angles) {
    w_.u8(zwsvc_spawnbaseline).i16(entity).u8(model).u8(frame).u8(colormap).u8(skin);
    for (int i = 0; i < 3; ++i) w_.i16(coord(origin[i])).i8(angle8(angles[i]));
    return *this;
}

// Writes one flag word per entity, then its fields, and a zero word as the end mark. The number
// takes the low nine bits, 0 to 511, so entity 0 with no fields would look like the end. Entity 5
// with only an origin gives 0x0E05, followed by three coordinates.
void ZwPacketBuilder::entity_list(const std::vector<ZwDeltaMsg>& list) {
    for (const ZwDeltaMsg& e : list) {
        uint32_t word = e.number & 0x1FF;
        uint32_t more = 0;
        // The remove bit doesn't hold back other fields; those that are set are still written.
        if (e.remove) word |= 0x4000;
        // The three axes have separate bits but are set together, since an origin here is whole or
        // absent.
        if (e.origin) word |= 0x0200 | 0x0400 | 0x0800;
        if (e.yaw) word |= 0x1000;
        if (e.frame) word |= 0x2000;
        if (e.pitch) more |= 0x01;
        if (e.roll) more |= 0x02;
        if (e.model) more |= 0x04;
        if (e.colormap) more |= 0x08;
        if (e.skin) more |= 0x10;
        if (e.effects) more |= 0x20;
        // The second flag byte is sent only when it has a bit set, and 0x8000 announces it. Entity
        // 5 with only a skin gives 0x8005, then 0x10, then the skin.
        if (more) word |= 0x8000;
        w_.u16(static_cast<uint16_t>(word));
        if (more) w_.u8(static_cast<uint8_t>(more));
        if (e.model) w_.u8(*e.model);
        if (e.frame) w_.u8(*e.frame);
        if (e.colormap) w_.u8(*e.colormap);
        if (e.skin) w_.u8(*e.skin);
        if (e.effects) w_.u8(*e.effects);
        // From here coordinates and angles alternate, which is why origin is tested three times;
        // grouping its parts would change the byte order.
        if (e.origin) w_.i16(coord((*e.origin)[0]));
        if (e.pitch) w_.i8(angle8(*e.pitch));
        if (e.origin) w_.i16(coord((*e.origin)[1]));
        if (e.yaw) w_.i8(angle8(*e.yaw));
        if (e.origin) w_.i16(coord((*e.origin)[2]));
        if (e.roll) w_.i8(angle8(*e.roll));
    }
    w_.u16(0);
}

ZwPacketBuilder& ZwPacketBuilder::packet_entities(const std::vector<ZwDeltaMsg>& list) {
    w_.u8(zwsvc_packetentities);
    entity_list(list);
    return *this;
}
// base goes in ahead of the same list format that the full message uses.
ZwPacketBuilder& ZwPacketBuilder::delta_packet_entities(uint8_t base, const std::vector<ZwDeltaMsg>& list) {
    w_.u8(zwsvc_deltapacketentities).u8(base);
    entity_list(list);
    return *this;
}

ZwPacketBuilder& ZwPacketBuilder::player_info(const ZwPlayerInfoMsg& m) {
    // extra_flags is merged as it is. A field bit set only there announces a field that this
    // method doesn't write.
    uint16_t flags = m.extra_flags;
    if (m.msec) flags |= 0x0001;
    if (m.command) flags |= 0x0002;
    // One velocity sets three bits, one for each component written below.
    if (m.velocity) flags |= 0x0004 | 0x0008 | 0x0010;
    if (m.model) flags |= 0x0020;
    if (m.skin) flags |= 0x0040;
    if (m.effects) flags |= 0x0080;
    if (m.weapon_frame) flags |= 0x0100;
    w_.u8(zwsvc_playerinfo).u8(m.slot).u16(flags);
    // Origin and frame have no flag bit and are sent every time, ahead of the optional fields.
    for (float v : m.origin) w_.i16(coord(v));
    w_.u8(m.frame);
    if (m.msec) w_.u8(*m.msec);
    if (m.command) cmd_into(w_, *m.command);
    if (m.velocity)
        for (int16_t v : *m.velocity) w_.i16(v);
    if (m.model) w_.u8(*m.model);
    if (m.skin) w_.u8(*m.skin);
    if (m.effects) w_.u8(*m.effects);
    if (m.weapon_frame) w_.u8(*m.weapon_frame);
    return *this;
}

// The count is one byte, so the list must have at most 255 entries. Each nail is six bytes, passed
// through already packed.
ZwPacketBuilder& ZwPacketBuilder::nails(const std::vector<std::array<uint8_t, 6>>& nails) {
    w_.u8(zwsvc_nails).u8(static_cast<uint8_t>(nails.size()));
    for (const auto& n : nails)
        for (uint8_t b : n) w_.u8(b);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::muzzle_flash(int16_t entity) {
    w_.u8(zwsvc_muzzleflash).i16(entity);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::temp_entity_point(uint8_t type, ZwV3 p) {
    w_.u8(zwsvc_temp_entity).u8(type);
    for (float v : p) w_.i16(coord(v));
    return *this;
}
// Like temp_entity_point, with a count between the type and the position.
ZwPacketBuilder& ZwPacketBuilder::temp_entity_count(uint8_t type, uint8_t count, ZwV3 p) {
    w_.u8(zwsvc_temp_entity).u8(type).u8(count);
    for (float v : p) w_.i16(coord(v));
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::sound(const ZwSoundMsg& m) {
    // The top two bits are cleared and then set from the optional fields, so they match what
    // follows. A channel word of 0x0008 with a volume becomes 0x8008.
    uint16_t word = m.channel_word & 0x3FFF;
    if (m.volume) word |= 0x8000;
    if (m.attenuation) word |= 0x4000;
    w_.u8(zwsvc_sound).u16(word);
    if (m.volume) w_.u8(*m.volume);
    if (m.attenuation) w_.u8(*m.attenuation);
    w_.u8(m.sound);
    for (float v : m.origin) w_.i16(coord(v));
    return *this;
}
// All three coordinates come before the three angles, unlike baseline, where they alternate.
ZwPacketBuilder& ZwPacketBuilder::intermission(ZwV3 origin, ZwV3 angles) {
    w_.u8(zwsvc_intermission);
    for (float v : origin) w_.i16(coord(v));
    for (float v : angles) w_.i8(angle8(v));
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::small_kick() {
    w_.u8(zwsvc_smallkick);
    return *this;
}
ZwPacketBuilder& ZwPacketBuilder::disconnect() {
    w_.u8(zwsvc_disconnect);
    return *this;
}
// Appends a bare byte with no message code, which lets a test add unknown codes or cut-off
// messages.
ZwPacketBuilder& ZwPacketBuilder::u8(uint8_t v) {
    w_.u8(v);
    return *this;
}

} // namespace zsupport
