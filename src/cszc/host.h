// The client program's side of the VM's host interface, and what its builtins share.
//
//   CszcHost                        the VmHost of one entry call: the state and the call's context
//   cszc_has_extension(name)        the ten extensions the client reports, any letter case
//   cszc_builtin_by_number(...)     the classic numbered builtins (builtins_number.cpp)
//   cszc_builtin_by_name(...)       the builtins by name (builtins_name.cpp), with the drawing
//                                   (draw.cpp) and scene (scene.cpp) groups
//   to_u32_sat / to_i32_sat         the float-to-integer rule of every builtin
//   cszc_text(vm, k) / cszc_bytes   a string parameter, or the VM's string error
//   cszc_entity_valid(vm, e)        below the entity count and in use
//   cszc_map_trace(...)             the hull-0 trace of traceline and tracebox, into the trace globals
//   cszc_cvar_hidden(cvars, name)   user-only and password settings, which the program may not read
#pragma once

#include "src/cszc/cszc.h"

#include <cmath>
#include <limits>

namespace zorva::cszc {

class CszcHost final : public zvm::VmHost {
public:
    CszcHost(CszcState& state, const CszcCallContext& context) : state(state), context(context) {}
    zvm::VmResult<void> call_builtin_by_number(zvm::Vm& vm, uint16_t number, uint32_t function) override;
    zvm::VmResult<void> call_builtin_by_name(zvm::Vm& vm, std::string_view name) override;
    std::optional<uint32_t> particle_effect_num(std::string_view) override { return std::nullopt; }
    bool has_extension(std::string_view name) override;
    bool checkextension_enabled() override;
    void developer_print(std::string_view text) override;
    void print(std::string_view text) override;
    zvm::VmResult<bool> on_damage_enter(zvm::Vm&) override { return false; }
    zvm::VmResult<void> on_damage_exit(zvm::Vm&) override { return zvm::vm_ok(); }

    CszcState& state;
    const CszcCallContext& context;
};

bool cszc_has_extension(std::string_view name);

zvm::VmResult<void> cszc_builtin_by_number(CszcHost& host, zvm::Vm& vm, uint16_t number);
zvm::VmResult<void> cszc_builtin_by_name(CszcHost& host, zvm::Vm& vm, std::string_view name);
// The builtins served by name, in the dispatcher's table order (builtins_name.cpp).
enum class NameId : uint8_t {
    drawpic,
    drawsubpic,
    drawcharacter,
    drawstring,
    drawcolorcodedstring,
    drawrawstring,
    stringwidth,
    drawfill,
    drawline,
    drawsetcliparea,
    drawresetcliparea,
    drawgetimagesize,
    precache_pic,
    iscachedpic,
    freepic, // the drawing group ends here
    clearscene,
    addentities,
    addentity,
    setproperty,
    setviewprop,
    getproperty,
    getviewprop,
    renderscene,
    dynamiclight_add,
    project,
    unproject, // the scene group ends here
    readbyte,
    readchar,
    readshort,
    readlong,
    readcoord,
    readangle,
    readstring,
    readfloat,
    readentitynum,
    getstati,
    getstatbits,
    getstatf,
    getstats,
    getentity,
    modelnameforindex,
    setmodelindex,
    tracebox,
    pointsound,
    cl_localsound,
    print,
    cvar_string,
    cvar_defstring,
    registercvar,
    checkcommand,
    registercommand,
    serverkey,
    serverkeyfloat,
    getplayerkeyvalue,
    getplayerkeyfloat,
    gettime,
    isdemo,
    setcursormode,
    frametoname,
    frameforname,
    frameduration,
    getinputstate,
    pointparticles,
    trailparticles,
    particleeffectnum,
};
inline constexpr std::size_t kNameCount = static_cast<std::size_t>(NameId::particleeffectnum) + 1;
std::optional<NameId> cszc_name_id(std::string_view name);
std::string_view cszc_name_of(NameId id);
zvm::VmResult<void> cszc_draw_builtin(CszcHost& host, zvm::Vm& vm, NameId id);
zvm::VmResult<void> cszc_scene_builtin(CszcHost& host, zvm::Vm& vm, NameId id);

inline uint32_t to_u32_sat(float f) {
    if (!(f > 0)) return 0;
    if (f >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(f);
}
inline int32_t to_i32_sat(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

inline zvm::VmResult<std::string> cszc_text(const zvm::Vm& vm, uint32_t k) {
    return zvm::vm_global_text(vm, zvm::vm_parm_index(k));
}
inline zvm::VmResult<std::string_view> cszc_bytes(const zvm::Vm& vm, uint32_t k) {
    return zvm::vm_global_string(vm, zvm::vm_parm_index(k));
}
inline uint32_t cszc_parm_entity(const zvm::Vm& vm, uint32_t k) {
    return zvm::vm_gint(vm, zvm::vm_parm_index(k));
}
inline bool cszc_entity_valid(const zvm::Vm& vm, uint32_t e) {
    return vm.edicts.in_use(e);
}
// Field words of a valid entity; the offsets were checked against the entity size at load.
inline float field_float(const zvm::Vm& vm, uint32_t e, uint32_t ofs) {
    return vm.edicts.word_float(e, ofs);
}
inline Vec3 field_vector(const zvm::Vm& vm, uint32_t e, uint32_t ofs) {
    return {vm.edicts.word_float(e, ofs), vm.edicts.word_float(e, ofs + 1), vm.edicts.word_float(e, ofs + 2)};
}
inline void set_field_vector(zvm::Vm& vm, uint32_t e, uint32_t ofs, Vec3 v) {
    vm.edicts.set_word_float(e, ofs, v.x);
    vm.edicts.set_word_float(e, ofs + 1, v.y);
    vm.edicts.set_word_float(e, ofs + 2, v.z);
}
inline void set_global_vector(zvm::Vm& vm, uint32_t ofs, Vec3 v) {
    zvm::vm_set_gfloat(vm, ofs, v.x);
    zvm::vm_set_gfloat(vm, ofs + 1, v.y);
    zvm::vm_set_gfloat(vm, ofs + 2, v.z);
}

void cszc_map_trace(CszcHost& host, zvm::Vm& vm, Vec3 start, Vec3 end);
float cszc_point_contents(const zworld::HullModel* hulls, Vec3 p);

bool cszc_cvar_hidden(const zcore::CvarRegistry& cvars, std::string_view name);
// The sound a builtin plays, when the call has a sound output and the sample loads.
std::optional<zsound::SfxRef> cszc_sound(const CszcCallContext& ctx, std::string_view name);
// The mixer category of every sound the client-side program starts, so its volume is the program's own.
inline constexpr uint8_t kCszcSoundCategory = 2;
// The name of a model index: precache names above 0, the program's own models below.
std::string cszc_model_name(const CszcState& state, const CszcCallContext& ctx, int32_t index);

} // namespace zorva::cszc
