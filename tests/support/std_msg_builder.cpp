/*
 * Encodes server messages into a byte buffer, one method per message, for feeding known wire bytes
 * to a reader. Each message method writes its command byte first and then its fields through the
 * small typed writers at the top, which append to the shared writer w_ and return the builder so
 * that calls chain. Positions and angles take their width from pf_, so it has to match the flags
 * the reader has in force. Extension bits and the protocol number are not stored: they are passed
 * in per call and have to agree with the reader's context too. Optional fields set bits in a mask
 * that goes out ahead of them, so the order of the writes is the format itself.
 */
#include "tests/support/std_msg_builder.h"

#include "znet/protocol.h"

#include <cmath>

namespace zsupport {

using namespace znet::proto;

namespace {
// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A plain floor(v + 0.5)
// would turn -2.5 into -2, so mirrored coordinates would not encode as mirrored values. The result
// has to fit 32 bits before the cast.
int32_t round_half_away(double v) {
    return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}
} // namespace

StdMsgBuilder& StdMsgBuilder::u8(uint8_t v) {
    w_.u8(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::i16(int16_t v) {
    w_.i16(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::u16(uint16_t v) {
    w_.u16(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::i32(int32_t v) {
    w_.i32(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::u32(uint32_t v) {
    w_.u32(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::f32(float v) {
    w_.f32(v);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::text(std::string_view s) {
    w_.cstr(s);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::raw(std::string_view s) {
    w_.str(s);
    return *this;
}
StdMsgBuilder& StdMsgBuilder::raw(const std::vector<uint8_t>& b) {
    w_.bytes(b);
    return *this;
}

// Coordinates: f32 (0x10), 32-bit sixteenths (0x80), 24-bit whole plus 1/255 steps (0x08), else eighths.
StdMsgBuilder& StdMsgBuilder::coord(float v) {
    // The flags are tested in this order and the first match wins, so 0x10 overrides 0x80, which
    // overrides 0x08.
    if (pf_ & 0x10) return f32(v);
    if (pf_ & 0x80) return i32(round_half_away(double{v} * 16.0));
    if (pf_ & 0x08) {
        // Floor, not truncation, keeps the fraction non-negative, as its unsigned byte requires.
        // For -1.25 the whole part is -2 and the fraction 0.75, sent as 191 (191.25 rounded). A
        // fraction just under 1 rounds to 255, which still fits the byte.
        double whole = std::floor(v);
        i16(static_cast<int16_t>(whole));
        return u8(static_cast<uint8_t>(round_half_away((double{v} - whole) * 255.0)));
    }
    // Eighths in 16 bits reach from -4096 to 4095.875; a coordinate outside that range wraps in
    // the cast.
    return i16(static_cast<int16_t>(round_half_away(double{v} * 8.0)));
}

// Angles: f32 (0x04), 16-bit 65536ths of a turn (0x02), else 256ths.
StdMsgBuilder& StdMsgBuilder::angle(float v) {
    if (pf_ & 0x04) return f32(v);
    // The narrowing cast doubles as the wrap to one turn: 270 degrees scales to 49152 and is
    // stored as -16384, and 360 scales to 65536 and is stored as 0.
    if (pf_ & 0x02) return i16(static_cast<int16_t>(round_half_away(double{v} * 65536.0 / 360.0)));
    // Same wrap in one byte: 90 degrees gives 64, and -90 gives -64, stored as 192.
    return u8(static_cast<uint8_t>(round_half_away(double{v} * 256.0 / 360.0)));
}

// Never coarser than 16 bits: it differs from angle() only when pf_ has neither 0x04 nor 0x02,
// where angle() would drop to one byte. delta() uses it for entries that carry prediction data.
StdMsgBuilder& StdMsgBuilder::angle16(float v) {
    if (pf_ & 0x04) return f32(v);
    return i16(static_cast<int16_t>(round_half_away(double{v} * 65536.0 / 360.0)));
}

StdMsgBuilder& StdMsgBuilder::vec3(V3 v) {
    return coord(v[0]).coord(v[1]).coord(v[2]);
}

StdMsgBuilder& StdMsgBuilder::nop() {
    return u8(svc_nop);
}
StdMsgBuilder& StdMsgBuilder::disconnect() {
    return u8(svc_disconnect);
}
StdMsgBuilder& StdMsgBuilder::updatestat(uint8_t stat, int32_t value) {
    return u8(svc_updatestat).u8(stat).i32(value);
}
StdMsgBuilder& StdMsgBuilder::version(int32_t protocol) {
    return u8(svc_version).i32(protocol);
}
StdMsgBuilder& StdMsgBuilder::setview(int16_t entity) {
    return u8(svc_setview).i16(entity);
}

// The mask is complete before anything is written, since the reader uses it to size the rest. The
// ext fields need bit 0x08 in pxf2; without it they are left out of both mask and body, even when
// set.
StdMsgBuilder& StdMsgBuilder::sound(const SoundMsg& m, uint32_t pxf2) {
    uint32_t mask = 0;
    if (m.volume) mask |= 0x01;
    if (m.attenuation) mask |= 0x02;
    // The wide forms are the caller's choice and are not derived from the values. A sound number
    // above 255 needs long_sound and an entity above 8191 needs long_entity, or the upper bits are
    // lost.
    if (m.long_entity) mask |= 0x08;
    if (m.long_sound) mask |= 0x10;
    const bool ext = pxf2 & 0x08;
    if (ext) {
        if (m.ext80) mask |= 0x80;
        if (m.ext40) mask |= 0x40;
        if (m.ext20) mask |= 0x20;
        // Bit 0x100 lies outside the first mask byte, so 0x04 goes with it to announce a second
        // one, in which it appears as 0x01.
        if (m.ext100) mask |= 0x100 | 0x04;
    }
    u8(svc_sound).u8(static_cast<uint8_t>(mask));
    if (mask & 0x04) u8(static_cast<uint8_t>(mask >> 8));
    if (m.volume) u8(*m.volume);
    if (m.attenuation) u8(*m.attenuation);
    // Wire order is ext80, ext40, ext100, ext20, which is not the order of the mask bits; sorting
    // these lines by bit would shift the fields.
    if (ext) {
        if (m.ext80) u8(*m.ext80);
        if (m.ext40) i16(*m.ext40);
        if (m.ext100)
            for (int16_t v : *m.ext100) i16(v);
        if (m.ext20) i16(*m.ext20);
    }
    if (m.long_entity)
        u16(static_cast<uint16_t>(m.entity)).u8(static_cast<uint8_t>(m.channel));
    else
        u16(static_cast<uint16_t>((m.entity << 3) | (m.channel & 7)));
    if (m.long_sound)
        u16(static_cast<uint16_t>(m.sound));
    else
        u8(static_cast<uint8_t>(m.sound));
    return vec3(m.origin);
}

StdMsgBuilder& StdMsgBuilder::time(float t) {
    return u8(svc_time).f32(t);
}
StdMsgBuilder& StdMsgBuilder::print(std::string_view s) {
    return u8(svc_print).text(s);
}
StdMsgBuilder& StdMsgBuilder::stufftext(std::string_view s) {
    return u8(svc_stufftext).text(s);
}
StdMsgBuilder& StdMsgBuilder::setangle(V3 a) {
    return u8(svc_setangle).angle(a[0]).angle(a[1]).angle(a[2]);
}

// The flags in m go to the wire only. pf_ stays as it was, so later coordinates and angles keep
// the builder's own width whatever flags are announced here.
StdMsgBuilder& StdMsgBuilder::serverinfo(const ServerInfoMsg& m) {
    u8(svc_serverinfo);
    // The tagged extension words come before the protocol number, each as four characters and a
    // 32-bit value, and are absent altogether when unset.
    if (m.pxfx) raw("PXFX").u32(*m.pxfx);
    if (m.pxf2) raw("PXF2").u32(*m.pxf2);
    i32(m.protocol);
    if (m.protocol == 999) u32(m.protocol_flags);
    // The game directory appears only if the PXF2 word sent above has 0x20; the reader has no
    // other sign that the string is there.
    if (m.pxf2 && (*m.pxf2 & 0x20)) text(m.game_dir);
    u8(m.max_clients).u8(m.game_type).text(m.level_name);
    for (const std::string& s : m.models) text(s);
    // With end_lists off, the message stops after the last model name, with no closing zero byte
    // and no sound list. Bytes appended next would read as further model names.
    if (!m.end_lists) return *this;
    u8(0);
    for (const std::string& s : m.sounds) text(s);
    return u8(0);
}

StdMsgBuilder& StdMsgBuilder::lightstyle(uint8_t style, std::string_view p) {
    return u8(svc_lightstyle).u8(style).text(p);
}
StdMsgBuilder& StdMsgBuilder::updatename(uint8_t slot, std::string_view n) {
    return u8(svc_updatename).u8(slot).text(n);
}
StdMsgBuilder& StdMsgBuilder::updatefrags(uint8_t slot, int16_t f) {
    return u8(svc_updatefrags).u8(slot).i16(f);
}

// Item flags, health, ammo counts and the active weapon are always sent; the rest depends on the
// bits. There is no protocol argument: a count above 255 or a weapon alpha brings in the extended
// bit bytes by itself, so a message for a reader limited to 16 bits must avoid both.
StdMsgBuilder& StdMsgBuilder::clientdata(const ClientDataMsg& m) {
    uint32_t bits = 0;
    if (m.view_height) bits |= 0x1;
    if (m.ideal_pitch) bits |= 0x2;
    for (int i = 0; i < 3; ++i) {
        // Punch takes bits 0x4, 0x8, 0x10 and velocity 0x20, 0x40, 0x80, one per axis.
        if (m.punch[i]) bits |= 0x4u << i;
        if (m.velocity[i]) bits |= 0x20u << i;
    }
    if (m.on_ground) bits |= 0x400;
    if (m.in_water) bits |= 0x800;
    // A value above 255 is split: the low byte stays in its usual place and the high byte follows
    // near the end under a second bit. Frame 300 sets 0x1000 and 0x1000000, and is sent as 44 here
    // and 1 there.
    if (m.weapon_frame) bits |= 0x1000 | (*m.weapon_frame > 255 ? 0x1000000 : 0);
    if (m.armor) bits |= 0x2000 | (*m.armor > 255 ? 0x20000 : 0);
    if (m.weapon) bits |= 0x4000 | (*m.weapon > 255 ? 0x10000 : 0);
    if (m.ammo > 255) bits |= 0x40000;
    if (m.shells > 255) bits |= 0x80000;
    if (m.nails > 255) bits |= 0x100000;
    if (m.rockets > 255) bits |= 0x200000;
    if (m.cells > 255) bits |= 0x400000;
    if (m.weapon_alpha) bits |= 0x2000000;
    // The top byte has to be settled first. Setting 0x800000 for it makes the next test true as
    // well, so a fourth byte never goes out without the third.
    if (bits & 0xFF000000) bits |= 0x800000;
    if (bits & 0xFFFF0000) bits |= 0x8000;

    u8(svc_clientdata).u16(static_cast<uint16_t>(bits));
    if (bits & 0x8000) u8(static_cast<uint8_t>(bits >> 16));
    if (bits & 0x800000) u8(static_cast<uint8_t>(bits >> 24));
    if (m.view_height) u8(static_cast<uint8_t>(*m.view_height));
    if (m.ideal_pitch) u8(static_cast<uint8_t>(*m.ideal_pitch));
    // Punch and velocity alternate axis by axis, unlike two separate vectors.
    for (int i = 0; i < 3; ++i) {
        if (m.punch[i]) u8(static_cast<uint8_t>(*m.punch[i]));
        if (m.velocity[i]) u8(static_cast<uint8_t>(*m.velocity[i]));
    }
    i32(m.items);
    if (m.weapon_frame) u8(static_cast<uint8_t>(*m.weapon_frame));
    if (m.armor) u8(static_cast<uint8_t>(*m.armor));
    if (m.weapon) u8(static_cast<uint8_t>(*m.weapon));
    i16(m.health);
    u8(static_cast<uint8_t>(m.ammo));
    u8(static_cast<uint8_t>(m.shells)).u8(static_cast<uint8_t>(m.nails));
    u8(static_cast<uint8_t>(m.rockets)).u8(static_cast<uint8_t>(m.cells));
    u8(m.active_weapon);
    // High bytes follow in the order of their bits, weapon before armor, although the low bytes
    // above go armor first.
    if (bits & 0x10000) u8(static_cast<uint8_t>(*m.weapon >> 8));
    if (bits & 0x20000) u8(static_cast<uint8_t>(*m.armor >> 8));
    if (bits & 0x40000) u8(static_cast<uint8_t>(m.ammo >> 8));
    if (bits & 0x80000) u8(static_cast<uint8_t>(m.shells >> 8));
    if (bits & 0x100000) u8(static_cast<uint8_t>(m.nails >> 8));
    if (bits & 0x200000) u8(static_cast<uint8_t>(m.rockets >> 8));
    if (bits & 0x400000) u8(static_cast<uint8_t>(m.cells >> 8));
    if (bits & 0x1000000) u8(static_cast<uint8_t>(*m.weapon_frame >> 8));
    if (bits & 0x2000000) u8(*m.weapon_alpha);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::stopsound(int16_t v) {
    return u8(svc_stopsound).i16(v);
}
StdMsgBuilder& StdMsgBuilder::updatecolors(uint8_t slot, uint8_t c) {
    return u8(svc_updatecolors).u8(slot).u8(c);
}

StdMsgBuilder& StdMsgBuilder::particle(V3 o, std::array<int8_t, 3> dir, uint8_t count, uint8_t color) {
    u8(svc_particle).vec3(o);
    // Directions are signed and sent as two's complement bytes, so -1 goes out as 255.
    for (int8_t d : dir) u8(static_cast<uint8_t>(d));
    return u8(count).u8(color);
}

StdMsgBuilder& StdMsgBuilder::damage(uint8_t armor, uint8_t blood, V3 source) {
    return u8(svc_damage).u8(armor).u8(blood).vec3(source);
}

StdMsgBuilder& StdMsgBuilder::spawnstatic(uint8_t model, uint8_t frame, uint8_t colormap, uint8_t skin, V3 o,
                                          V3 a) {
    u8(svc_spawnstatic).u8(model).u8(frame).u8(colormap).u8(skin);
    // Position and angle alternate per axis (x, x angle, y, y angle, ...), so vec3() cannot be
    // used here.
    for (int i = 0; i < 3; ++i) coord(o[i]).angle(a[i]);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::spawnbaseline(int16_t entity, uint8_t model, uint8_t frame, uint8_t colormap,
                                            uint8_t skin, V3 o, V3 a) {
    u8(svc_spawnbaseline).i16(entity).u8(model).u8(frame).u8(colormap).u8(skin);
    for (int i = 0; i < 3; ++i) coord(o[i]).angle(a[i]);
    return *this;
}

// For kinds whose body is just a position. The kind is not checked, and one that has further
// fields would leave the reader out of step.
StdMsgBuilder& StdMsgBuilder::temp_entity_point(uint8_t kind, V3 origin) {
    return u8(svc_temp_entity).u8(kind).vec3(origin);
}
StdMsgBuilder& StdMsgBuilder::temp_entity_beam(uint8_t kind, int16_t entity, V3 start, V3 end) {
    return u8(svc_temp_entity).u8(kind).i16(entity).vec3(start).vec3(end);
}
StdMsgBuilder& StdMsgBuilder::temp_entity_explosion2(V3 origin, uint8_t start, uint8_t length) {
    return u8(svc_temp_entity).u8(te_explosion2).vec3(origin).u8(start).u8(length);
}

StdMsgBuilder& StdMsgBuilder::setpause(uint8_t p) {
    return u8(svc_setpause).u8(p);
}
StdMsgBuilder& StdMsgBuilder::signonnum(uint8_t stage) {
    return u8(svc_signonnum).u8(stage);
}
StdMsgBuilder& StdMsgBuilder::centerprint(std::string_view s) {
    return u8(svc_centerprint).text(s);
}
StdMsgBuilder& StdMsgBuilder::killedmonster() {
    return u8(svc_killedmonster);
}
StdMsgBuilder& StdMsgBuilder::foundsecret() {
    return u8(svc_foundsecret);
}
StdMsgBuilder& StdMsgBuilder::spawnstaticsound(V3 o, uint8_t sound, uint8_t volume, uint8_t att) {
    return u8(svc_spawnstaticsound).vec3(o).u8(sound).u8(volume).u8(att);
}
StdMsgBuilder& StdMsgBuilder::intermission() {
    return u8(svc_intermission);
}
StdMsgBuilder& StdMsgBuilder::finale(std::string_view s) {
    return u8(svc_finale).text(s);
}
StdMsgBuilder& StdMsgBuilder::cdtrack(uint8_t track, uint8_t loop) {
    return u8(svc_cdtrack).u8(track).u8(loop);
}
StdMsgBuilder& StdMsgBuilder::sellscreen() {
    return u8(svc_sellscreen);
}
StdMsgBuilder& StdMsgBuilder::cutscene(std::string_view s) {
    return u8(svc_cutscene).text(s);
}
StdMsgBuilder& StdMsgBuilder::skybox(std::string_view s) {
    return u8(svc_skybox).text(s);
}
StdMsgBuilder& StdMsgBuilder::bonusflash() {
    return u8(svc_bf);
}
StdMsgBuilder& StdMsgBuilder::fog(uint8_t density, uint8_t r, uint8_t g, uint8_t b, int16_t t) {
    return u8(svc_fog).u8(density).u8(r).u8(g).u8(b).i16(t);
}

namespace {
// Shared body of spawnbaseline2 and spawnstatic2, everything after the command byte and, for a
// baseline, the entity number. Model and frame widen independently: model 300 with frame 5 sets
// flag 0x01 and takes two bytes for the model, one for the frame.
void baseline2_body(StdMsgBuilder& b, uint16_t model, uint16_t frame, uint8_t colormap, uint8_t skin, V3 o,
                    V3 a, std::optional<uint8_t> alpha, std::optional<uint8_t> scale) {
    uint8_t flags = 0;
    if (model > 255) flags |= 0x01;
    if (frame > 255) flags |= 0x02;
    if (alpha) flags |= 0x04;
    if (scale) flags |= 0x08;
    b.u8(flags);
    if (flags & 0x01)
        b.u16(model);
    else
        b.u8(static_cast<uint8_t>(model));
    if (flags & 0x02)
        b.u16(frame);
    else
        b.u8(static_cast<uint8_t>(frame));
    b.u8(colormap).u8(skin);
    for (int i = 0; i < 3; ++i) b.coord(o[i]).angle(a[i]);
    if (alpha) b.u8(*alpha);
    if (scale) b.u8(*scale);
}
} // namespace

StdMsgBuilder& StdMsgBuilder::spawnbaseline2(int16_t entity, uint16_t model, uint16_t frame, uint8_t colormap,
                                             uint8_t skin, V3 o, V3 a, std::optional<uint8_t> alpha,
                                             std::optional<uint8_t> scale) {
    u8(svc_spawnbaseline2).i16(entity);
    baseline2_body(*this, model, frame, colormap, skin, o, a, alpha, scale);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::spawnstatic2(uint16_t model, uint16_t frame, uint8_t colormap, uint8_t skin,
                                           V3 o, V3 a, std::optional<uint8_t> alpha,
                                           std::optional<uint8_t> scale) {
    u8(svc_spawnstatic2);
    baseline2_body(*this, model, frame, colormap, skin, o, a, alpha, scale);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::spawnstaticsound2(V3 o, uint16_t sound, uint8_t volume, uint8_t att) {
    return u8(svc_spawnstaticsound2).vec3(o).u16(sound).u8(volume).u8(att);
}
StdMsgBuilder& StdMsgBuilder::updatestat_byte(uint8_t stat, uint8_t v) {
    return u8(svc_updatestatbyte).u8(stat).u8(v);
}
StdMsgBuilder& StdMsgBuilder::servertext(std::string_view s) {
    return u8(svc_stringevent).text(s);
}
StdMsgBuilder& StdMsgBuilder::precache(uint16_t index, std::string_view name) {
    return u8(svc_precache).u16(index).text(name);
}
StdMsgBuilder& StdMsgBuilder::localsound(uint32_t sound) {
    // An index above 255 does not fit the byte form, so the mask becomes 0x10, the bit sound()
    // also uses for a wide sound number, and 16 bits follow.
    if (sound > 255) return u8(56).u8(0x10).u16(static_cast<uint16_t>(sound));
    return u8(svc_localsound).u8(0).u8(static_cast<uint8_t>(sound));
}
StdMsgBuilder& StdMsgBuilder::trailparticles(int16_t entity, int16_t effect, V3 start, V3 end) {
    return u8(svc_trailparticles).i16(entity).i16(effect).vec3(start).vec3(end);
}
StdMsgBuilder& StdMsgBuilder::pointparticles(int16_t effect, V3 o, V3 v, int16_t count) {
    return u8(svc_pointparticles).i16(effect).vec3(o).vec3(v).i16(count);
}
StdMsgBuilder& StdMsgBuilder::pointparticles1(int16_t effect, V3 o) {
    return u8(svc_pointparticles1).i16(effect).vec3(o);
}
StdMsgBuilder& StdMsgBuilder::string_stat(uint8_t stat, std::string_view s) {
    return u8(svc_updatestringstat).u8(stat).text(s);
}
StdMsgBuilder& StdMsgBuilder::float_stat(uint8_t stat, float v) {
    return u8(svc_updatefloatstat).u8(stat).f32(v);
}
// No length is written: a reader finds the next message only by knowing how the body is laid out.
StdMsgBuilder& StdMsgBuilder::program_message(const std::vector<uint8_t>& body) {
    return u8(svc_cszcdata).raw(body);
}

// Classic entity update: bits 0..6 in the command byte (bit 7 marks it), then up to three more bit bytes.
StdMsgBuilder& StdMsgBuilder::entity_update(const EntityUpdateMsg& m, int32_t protocol) {
    uint32_t bits = 0;
    static constexpr uint32_t origin_bits[3] = {0x02, 0x04, 0x08};
    // The angle bits are not consecutive: the y angle is in the command byte, while x and z need
    // the second bit byte.
    static constexpr uint32_t angle_bits[3] = {0x100, 0x10, 0x200};
    for (int i = 0; i < 3; ++i) {
        if (m.origin[i]) bits |= origin_bits[i];
        if (m.angles[i]) bits |= angle_bits[i];
    }
    if (m.step) bits |= 0x20;
    if (m.frame) bits |= 0x40;
    if (m.model) bits |= 0x400;
    if (m.colormap) bits |= 0x800;
    if (m.skin) bits |= 0x1000;
    if (m.effects) bits |= 0x2000;
    if (m.long_number || m.number > 255) bits |= 0x4000;
    // Bit 0x8000 has two meanings: under protocol 15 it marks the alpha floats, elsewhere it
    // announces a third bit byte. Protocol 15 therefore has no high bytes for model or frame, and
    // values above 255 lose their upper part.
    if (protocol == 15) {
        if (m.alpha_floats) bits |= 0x8000;
    } else {
        if (m.alpha) bits |= 0x10000;
        if (m.frame && *m.frame > 255) bits |= 0x20000;
        if (m.model && *m.model > 255) bits |= 0x40000;
        if (m.lerp_finish) bits |= 0x80000;
        if (m.scale) bits |= 0x100000;
        if (m.extra_byte) bits |= 0x800000;
        // Must follow the bits above it and precede the test for 0x01, as each announcing bit is
        // derived from those higher up. Model 300 sets 0x400 and 0x40000, which add 0x8000 and
        // then 0x01, giving the bit bytes 0x81, 0x84, 0x04.
        if (bits & 0xFF0000) bits |= 0x8000;
    }
    if (bits & 0xFF80) bits |= 0x01;
    u8(static_cast<uint8_t>(0x80 | (bits & 0x7F)));
    if (bits & 0x01) u8(static_cast<uint8_t>(bits >> 8));
    if (protocol != 15 && (bits & 0x8000)) u8(static_cast<uint8_t>(bits >> 16));
    // The fourth bit byte is sent as zero, so it selects no fields.
    if (protocol != 15 && (bits & 0x800000)) u8(0);
    if (bits & 0x4000)
        u16(static_cast<uint16_t>(m.number));
    else
        u8(static_cast<uint8_t>(m.number));
    if (m.model) u8(static_cast<uint8_t>(*m.model));
    if (m.frame) u8(static_cast<uint8_t>(*m.frame));
    if (m.colormap) u8(*m.colormap);
    if (m.skin) u8(*m.skin);
    if (m.effects) u8(*m.effects);
    for (int i = 0; i < 3; ++i) {
        if (m.origin[i]) coord(*m.origin[i]);
        if (m.angles[i]) angle(*m.angles[i]);
    }
    if (protocol == 15) {
        if (m.alpha_floats) {
            f32((*m.alpha_floats)[0]).f32((*m.alpha_floats)[1]);
            // A first float of exactly 2 announces a third one, sent here as zero.
            if ((*m.alpha_floats)[0] == 2.0f) f32(0.0f);
        }
        return *this;
    }
    if (m.alpha) u8(*m.alpha);
    if (m.scale) u8(*m.scale);
    // The high bytes come after alpha and scale, well apart from their low bytes, and frame
    // precedes model although the low bytes go model first.
    if (bits & 0x20000) u8(static_cast<uint8_t>(*m.frame >> 8));
    if (bits & 0x40000) u8(static_cast<uint8_t>(*m.model >> 8));
    if (m.lerp_finish) u8(*m.lerp_finish);
    return *this;
}

// Extended delta: the bit word (one to four bytes, each announcing the next with its top bit), then the
// selected fields in table order.
StdMsgBuilder& StdMsgBuilder::delta(const DeltaMsg& d, uint32_t pxf2) {
    // Bits given in extra_bits are sent, and can bring in further bit bytes, but add no field of
    // their own. A delta with nothing set is a single zero byte.
    uint32_t bits = d.extra_bits;
    if (d.frame) bits |= 0x1;
    if (d.origin_xy) bits |= 0x2;
    if (d.origin_z) bits |= 0x4;
    if (d.angles_xz) bits |= 0x8;
    if (d.angle_y) bits |= 0x10;
    if (d.effects)
        bits |= (*d.effects > 0xFFFF) ? (0x20 | 0x20000000) : (*d.effects > 0xFF ? 0x20000000 : 0x20);
    if (d.pred) bits |= 0x40;
    if (d.reset) bits |= 0x100;
    if (d.wide) bits |= 0x200;
    if (d.model) bits |= 0x400;
    if (d.skin) bits |= 0x800;
    if (d.colormap) bits |= 0x1000;
    if (d.eflags) bits |= 0x4000;
    if (d.alpha_wire) bits |= 0x10000;
    if (d.scale) bits |= 0x20000;
    if (d.bones) bits |= 0x40000;
    if (d.trail) bits |= 0x400000;
    // Works from the top byte down so that each announcing bit is seen by the next test. A trail
    // alone (0x400000) adds 0x8000 and then 0x80, giving the bytes 0x80, 0x80, 0x40.
    if (bits & 0xFF000000) bits |= 0x800000;
    if (bits & 0xFFFF0000) bits |= 0x8000;
    if (bits & 0xFFFFFF00) bits |= 0x80;
    u8(static_cast<uint8_t>(bits));
    if (bits & 0x80) u8(static_cast<uint8_t>(bits >> 8));
    if (bits & 0x8000) u8(static_cast<uint8_t>(bits >> 16));
    if (bits & 0x800000) u8(static_cast<uint8_t>(bits >> 24));

    // One switch widens frame, model and skin together. It follows d.wide and not the values, so a
    // number above 255 without it loses its high byte.
    auto small = [&](uint32_t v) {
        if (d.wide)
            u16(static_cast<uint16_t>(v));
        else
            u8(static_cast<uint8_t>(v));
    };
    // Prediction data raises the angles to at least 16 bits unless pxf2 has 0x20, in which case
    // they follow pf_ as usual.
    const bool short_angles = d.pred && !(pxf2 & 0x20);
    auto ang = [&](float v) {
        if (short_angles)
            angle16(v);
        else
            angle(v);
    };
    if (d.frame) small(*d.frame);
    if (d.origin_xy) coord((*d.origin_xy)[0]).coord((*d.origin_xy)[1]);
    if (d.origin_z) coord(*d.origin_z);
    // The x and z angles go as a pair ahead of y, each group under its own bit.
    if (d.angles_xz) {
        ang((*d.angles_xz)[0]);
        ang((*d.angles_xz)[1]);
    }
    if (d.angle_y) ang(*d.angle_y);
    if (d.effects) {
        if ((bits & 0x20) && (bits & 0x20000000))
            u32(*d.effects);
        else if (bits & 0x20000000)
            u16(static_cast<uint16_t>(*d.effects));
        else
            u8(static_cast<uint8_t>(*d.effects));
    }
    if (d.pred) {
        // Prediction data has a mask byte of its own, sent even when none of its parts is present.
        uint8_t p = 0;
        if (d.pred->movetype) p |= 0x08;
        if (d.pred->velocity_xy) p |= 0x10;
        if (d.pred->velocity_z) p |= 0x20;
        u8(p);
        if (d.pred->movetype) u8(*d.pred->movetype);
        if (d.pred->velocity_xy) i16((*d.pred->velocity_xy)[0]).i16((*d.pred->velocity_xy)[1]);
        if (d.pred->velocity_z) i16(*d.pred->velocity_z);
    }
    if (d.model) small(*d.model);
    if (d.skin) small(*d.skin);
    if (d.colormap) u8(*d.colormap);
    if (d.eflags) u8(*d.eflags);
    if (d.alpha_wire) u8(*d.alpha_wire);
    if (d.scale) u8(*d.scale);
    if (d.bones) u8(*d.bones);
    if (d.trail) u16(*d.trail);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::entity_frame(const EntityFrameMsg& m, uint32_t pxf2) {
    u8(svcpxf_updateentities);
    // With this bit the ack field is part of the layout, so a missing ack is sent as 0 and not
    // left out.
    if (pxf2 & 0x20) u16(m.ack.value_or(0));
    f32(m.time);
    for (const EntityFrameEntry& e : m.entries) {
        // Bit 0x8000 marks a removal, which is just the number with no delta after it. A zero word
        // ends the list, so an update for entity 0 would be read as the end.
        uint16_t mark = e.remove ? 0x8000 : 0;
        if (e.number < 0x4000) {
            u16(static_cast<uint16_t>(e.number | mark));
        } else {
            // Larger numbers keep 14 bits in the word, flag it with 0x4000 and put the rest in a
            // third byte. 40000 gives 0x5C40 and then 2, since 2 * 16384 + 0x1C40 = 40000. The
            // scheme holds 22 bits.
            u16(static_cast<uint16_t>((e.number & 0x3FFF) | 0x4000 | mark));
            u8(static_cast<uint8_t>(e.number >> 14));
        }
        if (!e.remove) delta(e.delta, pxf2);
    }
    // Without the zero word the frame stays open, and whatever follows is read as another entry.
    if (m.terminate) u16(0);
    return *this;
}

StdMsgBuilder& StdMsgBuilder::spawnbaseline_delta(uint32_t entity, const DeltaMsg& d, uint32_t pxf2) {
    u8(svc_spawnbaselinedelta);
    // The long form differs from the one in entity_frame: here 0x8000 flags it, the word holds the
    // upper bits and the extra byte the lowest eight. 0x12345 gives 0x8123 and then 0x45.
    if (entity >= 0x8000) {
        u16(static_cast<uint16_t>(0x8000 | (entity >> 8))).u8(static_cast<uint8_t>(entity));
    } else {
        u16(static_cast<uint16_t>(entity));
    }
    return delta(d, pxf2);
}

// No entity number is sent, so the delta follows the command byte directly.
StdMsgBuilder& StdMsgBuilder::spawnstatic_delta(const DeltaMsg& d, uint32_t pxf2) {
    return u8(svc_spawnstaticdelta).delta(d, pxf2);
}

} // namespace zsupport
