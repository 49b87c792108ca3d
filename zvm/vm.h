// A running game program: the Vm, the host interface and the helpers builtins use.
//
//   VmHost                          what the VM asks of the server or the client-side program host
//   CallFrame                       caller's statement and function
//   Vm                              progs, live globals, strings, bindings, edicts, stacks, state
//   vm_new(progs, max_edicts, n)    a server program's Vm (n client slots)
//   vm_new_for_client(progs, max)   a client-side program's Vm (missing system defs read as offset 0)
//   global words                    vm_gfloat / vm_gint / vm_set_gfloat / vm_set_gint (index-checked)
//   parameters                      vm_parm_float(k) / vm_parm_int(k) / vm_parm_vector(k)
//   vm_global_string / vm_global_text / vm_var_string / vm_return_* / vm_format_count / vm_atof
//   PR_ExecuteProgram(vm, host, fn) run one function (zvm/interp.cpp); vm_stack_trace
//   level_running                   the host's switch that makes the world entity read-only to the program
#pragma once

#include "zcore/mathlib.h"
#include "zpool/edict_store.h"
#include "zvm/progs.h"
#include "zvm/strings.h"
#include "zvm/vm_error.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvm {

using zpool::EdictSlot;
using zpool::EdictStore;

struct Vm;

class VmHost {
public:
    virtual ~VmHost() = default;
    virtual VmResult<void> call_builtin_by_number(Vm& vm, uint16_t number, uint32_t function) = 0;
    virtual VmResult<void> call_builtin_by_name(Vm& vm, std::string_view name) = 0;
    virtual std::optional<uint32_t> particle_effect_num(std::string_view name) = 0;
    virtual bool has_extension(std::string_view name) = 0;
    virtual bool checkextension_enabled() = 0;
    virtual void developer_print(std::string_view text) = 0;
    virtual void print(std::string_view text) = 0;
    // Answers true to skip the damage function.
    virtual VmResult<bool> on_damage_enter(Vm& vm) = 0;
    virtual VmResult<void> on_damage_exit(Vm& vm) = 0;
};

using VmBuiltinFn = VmResult<void> (*)(Vm& vm, VmHost& host);

enum class BindingKind : uint8_t { Program = 0, VmBuiltin = 1, HostNumber = 2, HostName = 3, Missing = 4 };

struct BuiltinBinding {
    BindingKind kind = BindingKind::Missing;
    uint16_t host_number = 0;
    int32_t builtin_number = 0;
    VmBuiltinFn op = nullptr;
    std::shared_ptr<const std::string> name;
};

struct CallFrame {
    uint32_t statement = 0;
    uint32_t function = 0;
};

inline constexpr uint32_t kMaxCallDepth = 1023;
inline constexpr uint32_t kLocalStackWords = 16384;
inline constexpr uint32_t kStatementBudget = 16777216;

struct Vm {
    Progs progs;
    std::vector<uint32_t> globals; // max(program globals, 28) + 3 words
    StringTable strings;
    std::vector<BuiltinBinding> builtins;
    EdictStore edicts;
    std::vector<std::string> tokens;
    std::vector<CallFrame> frames;
    std::vector<uint32_t> local_stack;
    uint32_t local_top = 0;
    double vm_time = 0.0;
    uint32_t argc = 0;
    uint32_t ofs_self = 0, ofs_time = 0;
    uint32_t field_nextthink = 0, field_frame = 0, field_think = 0, field_classname = 0;
    uint32_t current_function = 0;
    uint32_t current_statement = 0;
    uint32_t damage_function = 0;
    uint32_t random_state = 1;
    uint8_t trace_flag = 0;
    // Set by the host once the level runs: from then on the program may no longer write the world's
    // fields ("assignment to world entity"); the spawn functions before it may.
    bool level_running = false;
};

VmResult<std::unique_ptr<Vm>> vm_new(Progs progs, uint32_t max_edicts, uint32_t client_slots);
// Fails only when max_edicts x entity fields x 4 reaches 2^31 (pointers would not fit a word).
VmResult<std::unique_ptr<Vm>> vm_new_for_client(Progs progs, uint32_t max_edicts);

// Global words. Indices past the live globals read as 0 and are not written, so a builtin of a program
// with a short globals lump cannot touch memory outside them.
inline uint32_t vm_gint(const Vm& vm, uint32_t index) {
    return index < vm.globals.size() ? vm.globals[index] : 0;
}
inline float vm_gfloat(const Vm& vm, uint32_t index) {
    uint32_t bits = vm_gint(vm, index);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void vm_set_gint(Vm& vm, uint32_t index, uint32_t bits) {
    if (index < vm.globals.size()) vm.globals[index] = bits;
}
inline void vm_set_gfloat(Vm& vm, uint32_t index, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    vm_set_gint(vm, index, bits);
}
inline uint32_t vm_parm_index(uint32_t k) {
    return kOfsParm0 + 3 * k;
}
inline float vm_parm_float(const Vm& vm, uint32_t k) {
    return vm_gfloat(vm, vm_parm_index(k));
}
inline int32_t vm_parm_int(const Vm& vm, uint32_t k) {
    return static_cast<int32_t>(vm_gint(vm, vm_parm_index(k)));
}
inline zcore::Vec3 vm_parm_vector(const Vm& vm, uint32_t k) {
    uint32_t i = vm_parm_index(k);
    return {vm_gfloat(vm, i), vm_gfloat(vm, i + 1), vm_gfloat(vm, i + 2)};
}
inline void vm_return_float(Vm& vm, float v) {
    vm_set_gfloat(vm, kOfsReturn, v);
}
inline void vm_return_int(Vm& vm, int32_t v) {
    vm_set_gint(vm, kOfsReturn, static_cast<uint32_t>(v));
}
void vm_return_vector(Vm& vm, float x, float y, float z);

// The string a global word names, borrowed until the string table changes.
VmResult<std::string_view> vm_global_string(const Vm& vm, uint32_t index);
VmResult<std::string> vm_global_text(const Vm& vm, uint32_t index);
// The string parameters from `first` up to argc - 1, joined, as an owned copy.
VmResult<std::string> vm_var_string(const Vm& vm, uint32_t first);
void vm_return_temp_string(Vm& vm, std::string_view s);

struct FormatCount {
    std::optional<uint64_t> count;
    size_t position;
    uint32_t next_arg;
};
FormatCount vm_format_count(const Vm& vm, std::string_view format, size_t position, uint32_t next_arg);

// The number reader of stof, stov, stoi and entity text.
float vm_atof(std::string_view bytes);

// A failure with the call-stack lines of the current position attached.
VmError vm_error_traced(const Vm& vm, std::string message);

VmResult<void> PR_ExecuteProgram(Vm& vm, VmHost& host, uint32_t function);
VmResult<void> vm_call_builtin(Vm& vm, VmHost& host, uint32_t function);
std::vector<std::string> vm_stack_trace(const Vm& vm);
VmResult<uint32_t> vm_enter_function(Vm& vm, uint32_t function);
VmResult<uint32_t> vm_leave_function(Vm& vm);

} // namespace zvm
