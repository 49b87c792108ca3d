/*
 * Encodes what the server tells its clients: sounds go into the level's shared datagram, while
 * entity updates, baselines and the serverinfo go into a writer the caller passes. Optional fields
 * are announced by a bit mask written ahead of them, so the mask must be final before its first
 * byte goes out, and the fields must follow in the order the client reads them. Numbers are
 * narrowed by plain casts, which makes the mask bits for wide values the only guard against a
 * cut-off index. signon_buffer_with_room picks the buffer for messages that are replayed to
 * connecting clients.
 */
#include "zserver/messages.h"

#include "zserver/commands.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <fmt/format.h>

#include <algorithm>

namespace zserver {

using znet::MsgWriter;

// Keeps the low 16 bits, so -1 and 65535 both go out as 0xFFFF; the range is the caller's concern.
void sv_msg_write_short(MsgWriter& w, int32_t value) {
    znet::msg_write_short(w, static_cast<uint16_t>(value));
}

void sv_write_precache_msg(MsgWriter& w, int32_t index, std::string_view name) {
    znet::msg_write_byte(w, svc_precache);
    // Index 3 goes out as 0x4003. The index has to stay below 0x4000, or it would merge with the
    // marker bit.
    sv_msg_write_short(w, index | 0x4000);
    znet::msg_write_string(w, name);
}

void SV_StartSound(Server& sv, uint32_t entity, int32_t channel, std::string_view sample, int32_t volume,
                   float attenuation) {
    // Negated so that a NaN attenuation is refused as well.
    if (!(attenuation >= 0.0f && attenuation <= 4.0f)) {
        sv_print(sv, fmt::format("SV_StartSound: bad volume/attenuation/channel {} {} {}\n", volume,
                                 attenuation, channel));
        return;
    }
    ServerLevel& level = sv.level;
    // Tested before anything is written, so a sound that comes too late is left out whole and not
    // cut in the middle.
    if (level.datagram.data.size() >= 63980) return;
    const auto& names = level.sound_precache_names;
    // Entry 0 is no sound, so the search starts at 1 and 0 can stand for "not found". The first
    // match wins when a name is listed twice.
    size_t sound = 0;
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == sample) {
            sound = i;
            break;
        }
    }
    if (sound == 0) {
        sv_print(sv, fmt::format("SV_StartSound: {} not precached\n", sample));
        return;
    }
    if (!sv.loaded_map) return;
    const zpool::EdictStore& store = sv.loaded_map->vm->edicts;
    if (entity >= store.slot_count()) return;
    bool classic = level.protocol == 15;
    uint8_t mask = 0;
    if (volume != 255) mask |= SND_VOLUME;
    if (attenuation != 1.0f) mask |= SND_ATTENUATION;
    // Entity and channel share 16 bits, three of them for the channel: 8191 * 8 + 7 is 65535, the
    // highest value that fits. Protocol 15 has no wider form, so the sound is dropped there
    // instead of being played from a wrong entity.
    if (entity >= 8192) {
        if (classic) return;
        mask |= SND_LARGEENTITY;
    }
    // The same rule for the sound number: index 256 cut to a byte would name entry 0.
    if (sound > 255) {
        if (classic) return;
        mask |= SND_LARGESOUND;
    }
    const EntityFieldOffsets& f = level.fields;
    zcore::Vec3 o = edict_vec3(store, entity, f.origin);
    zcore::Vec3 lo = edict_vec3(store, entity, f.mins);
    zcore::Vec3 hi = edict_vec3(store, entity, f.maxs);

    MsgWriter& w = level.datagram;
    znet::msg_write_byte(w, svc_sound);
    znet::msg_write_byte(w, mask);
    // Volume 255 and attenuation 1 are the defaults the client assumes when their bits are clear.
    if (mask & SND_VOLUME) znet::msg_write_byte(w, static_cast<uint8_t>(volume));
    // Attenuation 4 is 256 sixty-fourths: its low byte, 0, would make the sound heard everywhere.
    if (mask & SND_ATTENUATION)
        znet::msg_write_byte(w, static_cast<uint8_t>(std::min(static_cast<int32_t>(attenuation * 64), 255)));
    if (mask & SND_LARGEENTITY) {
        sv_msg_write_short(w, static_cast<int32_t>(entity));
        znet::msg_write_byte(w, static_cast<uint8_t>(channel));
    } else {
        // Entity 5 on channel 3 gives 43. The channel has to be 0 to 7 here, since 8 would read as
        // the next entity.
        sv_msg_write_short(w, static_cast<int32_t>(entity * 8 + static_cast<uint32_t>(channel)));
    }
    if (mask & SND_LARGESOUND)
        sv_msg_write_short(w, static_cast<int32_t>(sound));
    else
        znet::msg_write_byte(w, static_cast<uint8_t>(sound));
    // The sound comes from the middle of the box, because brush models often have their origin at
    // 0 0 0: with mins 100 and maxs 200 on an axis, it is sent as 150.
    for (int i = 0; i < 3; ++i) znet::msg_write_coord(w, o[i] + (lo[i] + hi[i]) * 0.5f, level.protocol_flags);
}

// The caller's u.bits choose the fields; only the bits that shape the header are added here. The
// entity bit is settled before the size tests, because it may be the one that makes a second mask
// byte necessary: entity 300 with no other high bit still needs it.
void sv_write_classic_update(MsgWriter& w, const ClassicUpdate& u, znet::ProtocolFlags pf) {
    uint32_t bits = u.bits | U_SIGNAL;
    if (u.entity >= 256) bits |= U_LONGENTITY;
    if (bits > 0xFFFF) bits |= U_EXTEND1;
    if (bits > 0xFF) bits |= U_MOREBITS;
    znet::msg_write_byte(w, static_cast<uint8_t>(bits));
    if (bits & U_MOREBITS) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 8));
    if (bits & U_EXTEND1) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 16));
    if (bits & U_LONGENTITY)
        sv_msg_write_short(w, static_cast<int32_t>(u.entity));
    else
        znet::msg_write_byte(w, static_cast<uint8_t>(u.entity));
    if (bits & U_MODEL) znet::msg_write_byte(w, static_cast<uint8_t>(u.modelindex));
    if (bits & U_FRAME) znet::msg_write_byte(w, static_cast<uint8_t>(u.frame));
    if (bits & U_COLORMAP) znet::msg_write_byte(w, static_cast<uint8_t>(u.colormap));
    if (bits & U_SKIN) znet::msg_write_byte(w, static_cast<uint8_t>(u.skin));
    if (bits & U_EFFECTS) znet::msg_write_byte(w, static_cast<uint8_t>(u.effects));
    // Origin and angle alternate axis by axis; the client reads them in this order, whatever the
    // order of their bits.
    if (bits & U_ORIGIN1) znet::msg_write_coord(w, u.origin.x, pf);
    if (bits & U_ANGLE1) znet::msg_write_angle(w, u.angles.x, pf);
    if (bits & U_ORIGIN2) znet::msg_write_coord(w, u.origin.y, pf);
    if (bits & U_ANGLE2) znet::msg_write_angle(w, u.angles.y, pf);
    if (bits & U_ORIGIN3) znet::msg_write_coord(w, u.origin.z, pf);
    if (bits & U_ANGLE3) znet::msg_write_angle(w, u.angles.z, pf);
    if (bits & U_ALPHA) znet::msg_write_byte(w, u.alpha);
    if (bits & U_SCALE) znet::msg_write_byte(w, u.scale);
    // The high bytes come apart from the low ones: frame 300 is sent as 44 above and 1 here.
    // Without U_FRAME2 the client would show frame 44.
    if (bits & U_FRAME2) znet::msg_write_byte(w, static_cast<uint8_t>(u.frame >> 8));
    if (bits & U_MODEL2) znet::msg_write_byte(w, static_cast<uint8_t>(u.modelindex >> 8));
    if (bits & U_LERPFINISH) znet::msg_write_byte(w, u.lerp_finish);
}

// With `bits` zero the plain message is written, without a mask byte. The caller must set
// B_LARGEMODEL or B_LARGEFRAME for values above 255. Unlike in an update, the short then replaces
// the byte instead of adding a high part to it.
void sv_write_baseline(MsgWriter& w, uint32_t entity, const EntityBaseline& b, uint8_t bits,
                       znet::ProtocolFlags pf) {
    znet::msg_write_byte(w, bits ? svc_spawnbaseline2 : svc_spawnbaseline);
    sv_msg_write_short(w, static_cast<int32_t>(entity));
    if (bits) znet::msg_write_byte(w, bits);
    if (bits & B_LARGEMODEL)
        sv_msg_write_short(w, b.modelindex);
    else
        znet::msg_write_byte(w, static_cast<uint8_t>(b.modelindex));
    if (bits & B_LARGEFRAME)
        sv_msg_write_short(w, b.frame);
    else
        znet::msg_write_byte(w, static_cast<uint8_t>(b.frame));
    znet::msg_write_byte(w, static_cast<uint8_t>(b.colormap));
    znet::msg_write_byte(w, static_cast<uint8_t>(b.skin));
    for (int i = 0; i < 3; ++i) {
        znet::msg_write_coord(w, b.origin[i], pf);
        znet::msg_write_angle(w, b.angles[i], pf);
    }
    if (bits & B_ALPHA) znet::msg_write_byte(w, b.alpha);
    if (bits & B_SCALE) znet::msg_write_byte(w, b.scale);
}

namespace {

// The array type admits only four-letter literals, checked at compile time; the terminating zero
// is not sent.
void write_key(MsgWriter& w, const char (&key)[5]) {
    for (int i = 0; i < 4; ++i) znet::msg_write_byte(w, static_cast<uint8_t>(key[i]));
}

// A string field of the world entity looked up by name; empty when the program has no such field.
std::string_view world_string(const zvm::Vm& vm, std::string_view field) {
    const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, field);
    if (!d) return {};
    auto text = zvm::ed_get_string(vm, 0, d->offset);
    return text ? *text : std::string_view{};
}

} // namespace

// Writes nothing without a map or for a slot that does not exist. The first extension mask comes
// from the slot, the second from the caller.
void sv_write_serverinfo(Server& sv, size_t slot, uint32_t pxf2, MsgWriter& w) {
    if (!sv.loaded_map || slot >= sv.clients.size()) return;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const ServerLevel& level = sv.level;
    const Client& c = sv.clients[slot];

    znet::msg_write_byte(w, svc_print);
    znet::msg_write_string(w, fmt::format("\x02\nVERAROZOR 0.85 SERVER ({} CRC)\n", vm.progs.file_crc));
    znet::msg_write_byte(w, svc_serverinfo);
    // Each mask goes out behind its key and ahead of the protocol number. When both are zero, the
    // number follows svc_serverinfo directly, as a client without extensions expects.
    if (c.pext_x != 0) {
        write_key(w, "PXFX");
        znet::msg_write_long(w, c.pext_x);
    }
    if (pxf2 != 0) {
        write_key(w, "PXF2");
        znet::msg_write_long(w, pxf2);
    }
    znet::msg_write_long(w, level.protocol);
    // The client needs these flags to decode coordinates and angles, whose size on the wire
    // depends on them.
    if (level.protocol == 999) znet::msg_write_long(w, level.protocol_flags);
    if (pxf2 & znet::PXF2_PREDICTION_INFO)
        znet::msg_write_string(w, sv.fs.game_dirs.empty() ? std::string_view(zcore::kBaseGameDir)
                                                          : std::string_view(sv.fs.game_dirs.back()));
    znet::msg_write_byte(w, static_cast<uint8_t>(sv.clients.size()));
    float dm = zcore::cvar_value(sv.cvars, "deathmatch").value_or(0.0f);
    float coop = zcore::cvar_value(sv.cvars, "coop").value_or(0.0f);
    // Coop wins when both variables are set: the game type is then 0.
    znet::msg_write_byte(w, dm != 0.0f && coop == 0.0f ? 1 : 0);
    znet::msg_write_string(w, world_string(vm, "message"));
    // Protocol 15 sends these indexes as one byte, so names from 256 on could not be referred to.
    const size_t limit = level.protocol == 15 ? 256 : SIZE_MAX;
    for (const auto* list : {&level.model_precache, &level.sound_precache_names}) {
        // Entry 0 is not sent, and the client numbers the names from 1. The zero byte after the
        // loop is an empty string that ends the list.
        for (size_t i = 1; i < list->size() && i < limit; ++i) znet::msg_write_string(w, (*list)[i]);
        znet::msg_write_byte(w, 0);
    }
    if (zcore::cvar_value(sv.cvars, "sv_pxfparticles").value_or(0.0f) != 0.0f && sv.clients.size() == 1)
        for (size_t i = 1; i < level.particle_effect_names.size(); ++i)
            sv_write_precache_msg(w, static_cast<int32_t>(i), level.particle_effect_names[i]);
    // Track 0 is sent when the program has no "sounds" field. The message takes the track to play
    // and the one to loop, here the same.
    uint8_t track = 0;
    if (const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, "sounds"))
        track = static_cast<uint8_t>(edict_int(vm.edicts, 0, d->offset));
    znet::msg_write_byte(w, svc_cdtrack);
    znet::msg_write_byte(w, track);
    znet::msg_write_byte(w, track);
    znet::msg_write_byte(w, svc_setview);
    sv_msg_write_short(w, static_cast<int32_t>(slot + 1));
    // Goes last: the client answers this stage by asking for the next one, which relies on the
    // lists above.
    znet::msg_write_byte(w, svc_signonnum);
    znet::msg_write_byte(w, 1);
}

// `needed` must cover the whole message, as a message is not split over two buffers. Null means
// the message is to be left out, so callers have to test for it. The buffer still belongs to
// sv.level.signon.
MsgWriter* signon_buffer_with_room(Server& sv, size_t needed) {
    auto& signon = sv.level.signon;
    // More than a whole buffer can never be replayed: the write would only overflow a buffer.
    if (needed > kSignonBufferSize) {
        sv_print(sv, fmt::format("Sign-on message of {} bytes is larger than a sign-on buffer, dropped\n",
                                 needed));
        return nullptr;
    }
    if (!signon.empty()) {
        // Only the last buffer is considered: with 100 bytes free and 120 needed, a new one is
        // opened and the 100 stay unused. The fill is compared with max_size before the
        // subtraction, which could otherwise wrap round to a huge amount of room.
        MsgWriter& last = signon.back();
        // An overflowed buffer is never replayed: what follows goes into a new one.
        if (!last.overflowed && last.data.size() <= last.max_size &&
            needed <= last.max_size - last.data.size())
            return &last;
    }
    if (signon.size() < kMaxSignonBuffers) {
        signon.emplace_back(kSignonBufferSize);
        return &signon.back();
    }
    // A full last buffer would overflow and restart, corrupting what every connecting client is sent.
    if (!sv.level.signon_full_reported) {
        // The flag lives in the level, so the console gets this line once per level and not for
        // each dropped message.
        sv.level.signon_full_reported = true;
        sv_print(sv, fmt::format("Sign-on buffers full ({}), further sign-on messages dropped\n",
                                 kMaxSignonBuffers));
    }
    return nullptr;
}

} // namespace zserver
