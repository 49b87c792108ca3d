// Sounds, light styles, classic particles, static entities and ambient sounds.
#include "zcore/cvar.h"
#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <fmt/format.h>

#include <algorithm>

namespace zserver {

namespace {

using zvm::Vm;
using zvm::VmResult;

// Checks and packs the program's requests for sounds, light styles, particles and static entities
// into network messages. The target depends on how long the effect matters: particles go into the
// level's datagram, static entities and ambient sounds into the signon buffer, and light styles
// and local sounds into client messages. Room is checked before the first byte of a particle,
// static entity, ambient sound or local sound, and without it the message is dropped whole.
// Protocol 15 has one-byte indexes here, so what does not fit is left out, while other protocols
// use wider forms.
uint8_t low_byte(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xff);
}

} // namespace

VmResult<void> pf_sound(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return e.error();
    int32_t channel = zcore::float_to_int(zvm::vm_parm_float(vm, 1));
    auto sample = pf_arg_string(vm, 2);
    if (!sample) return sample.error();
    // The program's volume of 0 to 1 becomes 0 to 255, so 0.5 is sent on as 127 or so and anything
    // clearly above 1 is refused below.
    int32_t volume = zcore::float_to_int(zvm::vm_parm_float(vm, 3) * 255.0f);
    float attenuation = zvm::vm_parm_float(vm, 4);
    // The attenuation test is written as "not inside the range", so that NaN is refused too.
    // Channels run from 0 to 7.
    if (volume < 0 || volume > 255 || channel < 0 || channel > 7 ||
        !(attenuation >= 0.0f && attenuation <= 4.0f))
        return zvm::vm_error_traced(vm,
                                    fmt::format("SV_StartSound: bad volume {} / attenuation {} / channel {}",
                                                volume, zcore::cvar_format_value(attenuation), channel));
    SV_StartSound(h.server, *e, channel, *sample, volume, attenuation);
    return {};
}

VmResult<void> pf_lightstyle(ServerVmHost& h, Vm& vm) {
    int32_t style = zcore::float_to_int(zvm::vm_parm_float(vm, 0));
    auto pattern = pf_arg_string(vm, 1);
    if (!pattern) return pattern.error();
    // A style outside the 64 slots is ignored without an error, but the pattern has been read by
    // then, so a bad string still fails.
    if (style < 0 || style > 63) return {};
    ServerLevel& lv = h.server.level;
    lv.light_styles[static_cast<size_t>(style)] = std::string(*pattern);
    // The pattern is stored either way. Before the level is active that is all that happens;
    // afterwards the change is also sent to clients.
    if (!lv.active) return {};
    for (Client& c : h.server.clients) {
        if (!c.active && !c.spawned) continue;
        znet::msg_write_byte(c.message, svc_lightstyle);
        znet::msg_write_byte(c.message, static_cast<uint8_t>(style));
        znet::msg_write_string(c.message, *pattern);
    }
    return {};
}

VmResult<void> pf_particle(ServerVmHost& h, Vm& vm) {
    ServerLevel& lv = h.server.level;
    // Room for the largest form: 1 command byte, three coordinates of up to 4 bytes, 3 direction
    // bytes, count and colour make 18. The effect is dropped when the datagram is too full, so no
    // half-written message goes out.
    if (lv.datagram.data.size() > znet::kMaxMessage - 18) return {};
    const zcore::Vec3 org = zvm::vm_parm_vector(vm, 0);
    const zcore::Vec3 dir = zvm::vm_parm_vector(vm, 1);
    const int32_t color = zcore::float_to_int(zvm::vm_parm_float(vm, 2));
    const int32_t count = zcore::float_to_int(zvm::vm_parm_float(vm, 3));
    znet::MsgWriter& w = lv.datagram;
    znet::msg_write_byte(w, svc_particle);
    for (int i = 0; i < 3; ++i) znet::msg_write_coord(w, org[i], lv.protocol_flags);
    for (int i = 0; i < 3; ++i) {
        // Direction is sent in sixteenths as a signed byte: 1.0 becomes 16, and 10.0 would be 160,
        // so it is held at 127. Without the clamp it would wrap to a negative direction.
        int32_t d = std::clamp(zcore::float_to_int(dir[i] * 16.0f), -128, 127);
        znet::msg_write_byte(w, low_byte(d));
    }
    // Count goes before colour on the wire, the reverse of the parameter order.
    znet::msg_write_byte(w, low_byte(count));
    znet::msg_write_byte(w, low_byte(color));
    return {};
}

// Turns an entity into a message in the signon buffer and frees it. The slot is given up on each
// path past the argument check, even when nothing was written, so the program must not use the
// entity afterwards.
VmResult<void> pf_makestatic(ServerVmHost& h, Vm& vm) {
    auto ent = pf_arg_entity(vm);
    if (!ent) return ent.error();
    const uint32_t e = *ent;
    Server& sv = h.server;
    ServerLevel& lv = sv.level;
    const EntityFieldOffsets& f = lv.fields;
    const zpool::EdictStore& s = vm.edicts;

    uint8_t alpha = f.alpha.present ? alpha_byte(edict_float(s, e, f.alpha.offset))
                                    : sv_edict_leafs_entry(sv, e).alpha_sent;
    // Alpha byte 1 drops the entity without writing a message.
    if (alpha == 1) {
        sv_free_edict(vm, sv, h.world, e);
        return {};
    }
    std::string model =
        zvm::strings_text_or_empty(vm.strings, static_cast<int32_t>(edict_word(s, e, f.model)));
    // The index is looked up from the model name, not taken from the modelindex field. An empty or
    // unlisted name leaves it at 0.
    uint32_t model_index = 0;
    if (!model.empty()) {
        for (size_t i = 0; i < lv.model_precache.size(); ++i) {
            if (lv.model_precache[i] == model) {
                model_index = static_cast<uint32_t>(i);
                break;
            }
        }
    }
    const float frame_f = edict_float(s, e, f.frame);
    const int32_t frame = zcore::float_to_int(frame_f);
    // Tells whether the frame can go out as one byte: 255 can, 256 sets a bit in the high byte and
    // cannot. NaN counts as fitting, and a value above the int range does not.
    const bool frame_fits = frame_f != frame_f || (!(frame_f > 2147483648.0f) && (frame & 0xFF00) == 0);

    uint8_t bits = 0;
    // This protocol gets only the short form: bits stays 0, so alpha and scale are not sent, and a
    // model or frame needing two bytes drops the entity.
    if (lv.protocol == 15) {
        if (model_index >= 256 || !frame_fits) {
            sv_free_edict(vm, sv, h.world, e);
            return {};
        }
    } else {
        if (model_index >= 256) bits |= B_LARGEMODEL;
        if (!frame_fits) bits |= B_LARGEFRAME;
        if (alpha != 0) bits |= B_ALPHA;
        if (lv.protocol == 999 && f.scale.present) {
            float scale = edict_float(s, e, f.scale.offset);
            if (scale != 0.0f) {
                uint8_t sb = low_byte(zcore::float_to_int(scale * 16.0f));
                // Scale is sent in sixteenths, and 16 means normal size. A scale of 1.0 therefore
                // costs no extra byte, while 2.0 sets the bit and is sent as 32.
                if (sb != 16) bits |= B_SCALE;
            }
        }
    }
    // 34 is the largest form: command, bits, two shorts, colormap, skin, six coordinates and
    // angles of up to 4 bytes, alpha and scale.
    if (znet::MsgWriter* w = signon_buffer_with_room(sv, 34)) {
        const znet::ProtocolFlags pf = lv.protocol_flags;
        if (bits == 0) {
            znet::msg_write_byte(*w, svc_spawnstatic);
        } else {
            znet::msg_write_byte(*w, svc_spawnstatic2);
            // The reader learns the field widths and the optional fields from this byte, so the
            // writes below must test the same bits in the same order.
            znet::msg_write_byte(*w, bits);
        }
        if (bits & B_LARGEMODEL)
            sv_msg_write_short(*w, static_cast<int32_t>(model_index));
        else
            znet::msg_write_byte(*w, static_cast<uint8_t>(model_index));
        if (bits & B_LARGEFRAME)
            sv_msg_write_short(*w, frame);
        else
            znet::msg_write_byte(*w, low_byte(frame));
        znet::msg_write_byte(*w, low_byte(edict_int(s, e, f.colormap)));
        znet::msg_write_byte(*w, low_byte(edict_int(s, e, f.skin)));
        const zcore::Vec3 o = edict_vec3(s, e, f.origin), a = edict_vec3(s, e, f.angles);
        for (int i = 0; i < 3; ++i) {
            znet::msg_write_coord(*w, o[i], pf);
            znet::msg_write_angle(*w, a[i], pf);
        }
        if (bits & B_ALPHA) znet::msg_write_byte(*w, alpha);
        if (bits & B_SCALE)
            znet::msg_write_byte(*w,
                                 low_byte(zcore::float_to_int(edict_float(s, e, f.scale.offset) * 16.0f)));
    }
    // Comes last, since the message above reads the entity's fields.
    sv_free_edict(vm, sv, h.world, e);
    return {};
}

VmResult<void> pf_ambientsound(ServerVmHost& h, Vm& vm) {
    Server& sv = h.server;
    const zcore::Vec3 org = zvm::vm_parm_vector(vm, 0);
    auto sample = pf_arg_string(vm, 1);
    if (!sample) return sample.error();
    const float volume = zvm::vm_parm_float(vm, 2);
    const float attenuation = zvm::vm_parm_float(vm, 3);
    const auto& names = sv.level.sound_precache_names;
    auto it = std::find(names.begin(), names.end(), *sample);
    // A sound that was not precached is reported and skipped; it is not a VM error.
    if (it == names.end()) {
        sv_print(sv, fmt::format("no precache: {}\n", text_from_bytes_lossy(*sample)));
        return {};
    }
    const size_t k = static_cast<size_t>(it - names.begin());
    if (k >= 256 && sv.level.protocol == 15) return {};
    // Up to 17 bytes: command, three coordinates of up to 4 bytes, a two-byte index, volume and
    // attenuation.
    znet::MsgWriter* w = signon_buffer_with_room(sv, 17);
    if (!w) return {};
    const znet::ProtocolFlags pf = sv.level.protocol_flags;
    znet::msg_write_byte(*w, k >= 256 ? svc_spawnstaticsound2 : svc_spawnstaticsound);
    for (int i = 0; i < 3; ++i) znet::msg_write_coord(*w, org[i], pf);
    if (k >= 256)
        sv_msg_write_short(*w, static_cast<int32_t>(k));
    else
        znet::msg_write_byte(*w, static_cast<uint8_t>(k));
    znet::msg_write_byte(*w, low_byte(zcore::float_to_int(volume * 255.0f)));
    // Clamped, not cut to its low byte: attenuation 4 would otherwise go out as 0, heard everywhere.
    znet::msg_write_byte(*w,
                         static_cast<uint8_t>(std::clamp(zcore::float_to_int(attenuation * 64.0f), 0, 255)));
    return {};
}

VmResult<void> pf_localsound(ServerVmHost& h, Vm& vm) {
    Server& sv = h.server;
    const int32_t client = zvm::vm_parm_int(vm, 0);
    auto sample = pf_arg_string(vm, 1);
    if (!sample) return sample.error();
    if (client < 1 || static_cast<uint64_t>(client) > sv.clients.size()) {
        sv_print(sv, "tried to localsound to a non-client\n");
        return {};
    }
    const auto& names = sv.level.sound_precache_names;
    size_t n = 0;
    // The search starts at 1 so that n can use 0 for "not found". A name held only at index 0 is
    // reported as not precached.
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == *sample) {
            n = i;
            break;
        }
    }
    if (n == 0) {
        sv_print(sv, fmt::format("SV_LocalSound: {} not precached\n", text_from_bytes_lossy(*sample)));
        return {};
    }
    if (n > 255 && sv.level.protocol == 15) return {};
    znet::MsgWriter& w = sv.clients[static_cast<size_t>(client - 1)].message;
    // The size is tested before the subtraction, which would wrap round for a buffer under 4
    // bytes. 4 is the long form: command, flag byte and a two-byte index.
    if (w.max_size < 4 || w.data.size() > w.max_size - 4) return {};
    znet::msg_write_byte(w, svc_localsound);
    if (n > 255) {
        znet::msg_write_byte(w, SND_LARGESOUND);
        sv_msg_write_short(w, static_cast<int32_t>(n));
    } else {
        // The flag byte is written in the short form too, as 0, so the reader can tell from it
        // whether one or two index bytes follow.
        znet::msg_write_byte(w, 0);
        znet::msg_write_byte(w, static_cast<uint8_t>(n));
    }
    return {};
}

} // namespace zserver
