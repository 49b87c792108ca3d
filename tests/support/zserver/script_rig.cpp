/*
 * Calls script builtins without running any script: a test writes the argument count and parameter
 * words into the VM, calls by number or name, and reads the answer from the return words. The
 * setters return the rig, so they chain up to call(). None of the parameter setters touches the
 * argument count, so args() has to be called for it.
 */
#include "tests/support/zserver/script_rig.h"

#include "zcore/fs.h"
#include "zvm/strings.h"

#include <bit>
#include <stdexcept>

namespace zsupport {

ScriptRig::ScriptRig(ServerOptions options, const ServerFixture::ProgramExtras& extras)
    : f(std::move(options), extras), host(f.sv, f.world()) {}

ScriptRig& ScriptRig::args(uint32_t n) {
    vm().argc = n;
    return *this;
}

ScriptRig& ScriptRig::f32(uint32_t k, float v) {
    zvm::vm_set_gfloat(vm(), zvm::vm_parm_index(k), v);
    return *this;
}

ScriptRig& ScriptRig::i32(uint32_t k, int32_t v) {
    zvm::vm_set_gint(vm(), zvm::vm_parm_index(k), static_cast<uint32_t>(v));
    return *this;
}

// A vector fills all three words of its parameter: parameter 1 starts at word 7 and takes 7, 8 and
// 9. The scalar setters write only the first word.
ScriptRig& ScriptRig::vec(uint32_t k, zcore::Vec3 v) {
    uint32_t i = zvm::vm_parm_index(k);
    zvm::vm_set_gfloat(vm(), i, v.x);
    zvm::vm_set_gfloat(vm(), i + 1, v.y);
    zvm::vm_set_gfloat(vm(), i + 2, v.z);
    return *this;
}

ScriptRig& ScriptRig::str(uint32_t k, std::string_view text) {
    return i32(k, zvm::vm_intern_string(vm().strings, text));
}

zvm::VmResult<void> ScriptRig::call(uint16_t number) {
    return zserver::sv_builtin_by_number(host, vm(), number);
}

zvm::VmResult<void> ScriptRig::call(std::string_view name) {
    return zserver::sv_builtin_by_name(host, vm(), name);
}

float ScriptRig::result_f32() const {
    return zvm::vm_gfloat(*f.sv.loaded_map->vm, zvm::kOfsReturn);
}

int32_t ScriptRig::result_i32() const {
    return static_cast<int32_t>(zvm::vm_gint(*f.sv.loaded_map->vm, zvm::kOfsReturn));
}

zcore::Vec3 ScriptRig::result_vec() const {
    const zvm::Vm& v = *f.sv.loaded_map->vm;
    return {zvm::vm_gfloat(v, 1), zvm::vm_gfloat(v, 2), zvm::vm_gfloat(v, 3)};
}

// Unlike a silent empty string, a handle that does not resolve fails the test here.
std::string ScriptRig::result_str() const {
    auto s = zvm::PR_GetString(f.sv.loaded_map->vm->strings, result_i32());
    if (!s) throw std::runtime_error("script rig: result is no string");
    return std::string(*s);
}

void ScriptRig::use_game_dir(const TempDir& dir) {
    // The whole search path is replaced, so folders added earlier are no longer searched.
    f.sv.fs = zcore::SearchPath(dir.path());
    if (!zcore::fs_add_game_dir(f.sv.fs, zcore::kBaseGameDir))
        throw std::runtime_error("script rig: the game folder does not add");
}

std::string error_text(const zvm::VmResult<void>& r) {
    return r.ok() ? std::string("<ok>") : r.error().message;
}

} // namespace zsupport
