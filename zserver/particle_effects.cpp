// Named particle effects: the level's effect-name list and the effect messages of the extended protocol.
#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include <array>
#include <bit>

namespace zserver {

namespace {

using zvm::Vm;
using zvm::VmResult;

// Numbered in this order ahead of the names in effectinfo.txt. In a list that holds just its slot
// 0, TE_GUNSHOT becomes 1, SVC_PARTICLE 35 and the first new name of the file 36, so reordering or
// inserting entries shifts the numbers after them.
constexpr std::array<std::string_view, 35> kBuiltinEffects = {
    "TE_GUNSHOT",       "TE_GUNSHOTQUAD",
    "TE_SPIKE",         "TE_SPIKEQUAD",
    "TE_SUPERSPIKE",    "TE_SUPERSPIKEQUAD",
    "TE_WIZSPIKE",      "TE_KNIGHTSPIKE",
    "TE_EXPLOSION",     "TE_EXPLOSIONQUAD",
    "TE_TAREXPLOSION",  "TE_TELEPORT",
    "TE_LAVASPLASH",    "TE_SMALLFLASH",
    "TE_FLAMEJET",      "EF_FLAME",
    "TE_BLOOD",         "TE_SPARK",
    "TE_PLASMABURN",    "TE_NUV_G3",
    "TE_NUV_SMOKE",     "TE_NUV_BIGEXPLOSION",
    "TE_NUV_PLASMAHIT", "EF_STARDUST",
    "TR_ROCKET",        "TR_GRENADE",
    "TR_BLOOD",         "TR_WIZSPIKE",
    "TR_SLIGHTBLOOD",   "TR_KNIGHTSPIKE",
    "TR_VORESPIKE",     "TR_VELUNRASMOKE",
    "TR_ORVANEPLASMA",  "TR_GLOWTRAIL",
    "SVC_PARTICLE",
};

void write_vec(znet::MsgWriter& w, zcore::Vec3 v, znet::ProtocolFlags pf) {
    for (int i = 0; i < 3; ++i) znet::msg_write_coord(w, v[i], pf);
}

// Without the file nothing is numbered, not even the built-in names. A name listed twice, or one
// that repeats a built-in, keeps its first number because sv_particle_effect_index searches before
// it adds.
void number_effectinfo(Server& sv) {
    auto bytes = zcore::fs_load_file(sv.fs, "effectinfo.txt");
    if (!bytes) return;
    for (std::string_view name : kBuiltinEffects) sv_particle_effect_index(sv, name);
    const std::string text =
        text_from_bytes_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then lands one past the
        // size and the loop stops.
        if (lf == std::string::npos) lf = text.size();
        std::string_view line(text.data() + start, lf - start);
        start = lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto first = zcore::cmd_parse_token(line);
        // Lines that start with another token, and blank ones, are passed over; an "effect" with
        // no name after it adds nothing.
        if (!first || first->token != "effect") continue;
        auto second = zcore::cmd_parse_token(first->rest);
        if (second) sv_particle_effect_index(sv, second->token);
    }
}

} // namespace

// Holds for a server with exactly one client slot, and a missing cvar counts as off.
bool sv_particles_enabled(const Server& sv) {
    auto v = zcore::cvar_value(sv.cvars, "sv_pxfparticles");
    return v && *v != 0.0f && sv.clients.size() == 1;
}

// Finds the name's number or appends it. The search begins at index 1, so 0 is left free to mean
// that the list is full.
uint32_t sv_particle_effect_index(Server& sv, std::string_view name) {
    auto& list = sv.level.particle_effect_names;
    if (list.size() >= 2) {
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i] == name) return static_cast<uint32_t>(i);
        // Tested after the search, so names already in a full list still resolve.
        if (list.size() >= kMaxParticleEffects) return 0;
    }
    const uint32_t number = static_cast<uint32_t>(list.size());
    list.emplace_back(name);
    // A name first used after loading has to reach the client before effects refer to it by
    // number, hence the reliable datagram.
    if (!sv.level.loading)
        sv_write_precache_msg(sv.level.reliable_datagram, static_cast<int32_t>(number), name);
    return number;
}

// No value means that effects are off, while 0 means that they are on but the list is full.
std::optional<float> sv_particle_effect_num(Server& sv, std::string_view name) {
    if (!sv_particles_enabled(sv)) return std::nullopt;
    return static_cast<float>(sv_particle_effect_index(sv, name));
}

VmResult<void> pf_particleeffectnum(Server& sv, Vm& vm) {
    auto name = pf_arg_string(vm, 0);
    if (!name) return name.error();
    // Set first, so the early returns below leave the program a result of 0 instead of a stale
    // one.
    zvm::vm_return_float(vm, 0.0f);
    if (name->empty() || !sv_particles_enabled(sv)) return {};
    const std::string copy(*name); // numbering may add strings; keep the bytes of the argument
    // The first "effectinfo." name asked for while the list holds no names pulls in the built-in
    // and file names; the asked name itself is numbered after them unless the file already gave
    // it.
    if (sv.level.particle_effect_names.size() <= 1 && copy.size() >= 11 && copy.starts_with("effectinfo."))
        number_effectinfo(sv);
    uint32_t n = sv_particle_effect_index(sv, copy);
    if (n == 0) return zvm::vm_error_traced(vm, "PF_sv_particleeffectnum: overflow");
    zvm::vm_return_float(vm, static_cast<float>(n));
    return {};
}

// The count defaults to 1 when the program passes fewer than four arguments, but a passed count of
// 0 or less sends nothing.
VmResult<void> pf_pointparticles(Server& sv, Vm& vm) {
    const int32_t effect = zcore::float_to_int(zvm::vm_parm_float(vm, 0));
    const zcore::Vec3 origin = zvm::vm_parm_vector(vm, 1);
    zcore::Vec3 velocity;
    int32_t count = 1;
    if (vm.argc >= 3) velocity = zvm::vm_parm_vector(vm, 2);
    if (vm.argc >= 4) {
        count = zcore::float_to_int(zvm::vm_parm_float(vm, 3));
        if (count <= 0) return {};
    }
    if (effect <= 0 || !sv_particles_enabled(sv)) return {};
    znet::MsgWriter& w = sv.level.datagram;
    const znet::ProtocolFlags pf = sv.level.protocol_flags;
    // One particle without velocity uses the short message, which leaves out the velocity and the
    // count.
    if (count == 1 && velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) {
        znet::msg_write_byte(w, svc_pointparticles1);
        sv_msg_write_short(w, effect);
        write_vec(w, origin, pf);
        return {};
    }
    znet::msg_write_byte(w, svc_pointparticles);
    sv_msg_write_short(w, effect);
    write_vec(w, origin, pf);
    write_vec(w, velocity, pf);
    // The count travels in 16 bits, so 70000 goes out as 65535 instead of wrapping.
    sv_msg_write_short(w, std::min(count, 65535));
    return {};
}

// Accepts the entity and the effect in either order by looking at the raw words. The float 1.0 has
// the bits 0x3F800000, far above an edict count, so a second word below the slot count must be the
// entity.
VmResult<void> pf_trailparticles(Server& sv, Vm& vm) {
    const uint32_t word0 = zvm::vm_gint(vm, zvm::vm_parm_index(0));
    const uint32_t word1 = zvm::vm_gint(vm, zvm::vm_parm_index(1));
    uint32_t entity;
    float effect_f;
    if (word1 < vm.edicts.slot_count()) {
        entity = word1;
        effect_f = std::bit_cast<float>(word0);
    } else {
        entity = word0;
        effect_f = std::bit_cast<float>(word1);
    }
    const int32_t effect = zcore::float_to_int(effect_f);
    // An effect read from a small integer word is a tiny float that converts to 0, so such a call
    // ends here.
    if (effect < 1 || !sv_particles_enabled(sv)) return {};
    znet::MsgWriter& w = sv.level.datagram;
    const znet::ProtocolFlags pf = sv.level.protocol_flags;
    znet::msg_write_byte(w, svc_trailparticles);
    sv_msg_write_short(w, static_cast<int32_t>(entity));
    sv_msg_write_short(w, effect);
    write_vec(w, zvm::vm_parm_vector(vm, 2), pf);
    write_vec(w, zvm::vm_parm_vector(vm, 3), pf);
    return {};
}

VmResult<void> pf_te_particleweather(Server& sv, Vm& vm, bool snow) {
    const float count = zvm::vm_parm_float(vm, 3);
    if (count < 1.0f || !sv_particles_enabled(sv)) return {};
    znet::MsgWriter& w = sv.level.datagram;
    const znet::ProtocolFlags pf = sv.level.protocol_flags;
    znet::msg_write_byte(w, svc_temp_entity);
    znet::msg_write_byte(w, snow ? 56 : 55);
    write_vec(w, zvm::vm_parm_vector(vm, 0), pf);
    write_vec(w, zvm::vm_parm_vector(vm, 1), pf);
    write_vec(w, zvm::vm_parm_vector(vm, 2), pf);
    // Clamped while still a float, so a huge count is cut to 65535 before it becomes an integer.
    sv_msg_write_short(w, zcore::float_to_int(std::min(count, 65535.0f)));
    // Only the low byte is sent: 300 goes out as 44 and -1 as 255.
    znet::msg_write_byte(
        w,
        static_cast<uint8_t>(static_cast<uint32_t>(zcore::float_to_int(zvm::vm_parm_float(vm, 4))) & 0xff));
    return {};
}

} // namespace zserver
