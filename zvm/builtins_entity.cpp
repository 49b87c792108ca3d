// Entity searches, entity numbers and copies, developer printing and program control.
#include "zvm/builtin_ops.h"

#include "zcore/game_text.h"

#include "zvm/edict.h"

#include <algorithm>
#include <bit>

namespace zvm::ops {

namespace {

using zcore::float_to_int;

// The shared walk of the find builtins: entities after `start` that are in use, in number order.
template <typename Match> VmResult<void> find_from(Vm& vm, Match match) {
    // Entity 0 is never examined, so a result of 0 means no match. An out-of-range field offset
    // gives the same result rather than an error.
    const EdictStore& st = vm.edicts;
    int32_t field = vm_parm_int(vm, 1);
    if (field < 0 || static_cast<uint32_t>(field) >= st.entity_fields) {
        vm_return_int(vm, 0);
        return vm_ok();
    }
    // Widened to 64 bits so that adding 1 to the largest int32 cannot overflow. A negative start
    // counts as 0; a start of 5 looks at 6 first, so passing the last result back continues the
    // search.
    int64_t start = std::max<int64_t>(vm_parm_int(vm, 0), 0) + 1;
    for (int64_t e = start; e < st.slot_count(); ++e) {
        auto ue = static_cast<uint32_t>(e);
        if (!st.slots[ue].in_use) continue;
        if (match(st.word(ue, static_cast<uint32_t>(field)))) {
            vm_return_int(vm, static_cast<int32_t>(ue));
            return vm_ok();
        }
    }
    vm_return_int(vm, 0);
    return vm_ok();
}

} // namespace

VmResult<void> findfloat(Vm& vm, VmHost&) {
    // Compares raw 32-bit words, not float values: 0.0 and -0.0 do not match each other.
    uint32_t value = vm_gint(vm, vm_parm_index(2));
    return find_from(vm, [value](uint32_t w) { return w == value; });
}

VmResult<void> findflags(Vm& vm, VmHost&) {
    int32_t flags = float_to_int(vm_parm_float(vm, 2));
    // Any shared bit is enough: flags 8 match a field holding 24.0, since 24 & 8 is 8.
    return find_from(vm,
                     [flags](uint32_t w) { return (flags & float_to_int(std::bit_cast<float>(w))) != 0; });
}

VmResult<void> edict_num(Vm& vm, VmHost&) {
    int32_t k = float_to_int(vm_parm_float(vm, 0));
    // Only the range is checked, so the number of a freed slot is still returned.
    vm_return_int(vm, k >= 0 && static_cast<uint32_t>(k) < vm.edicts.slot_count() ? k : 0);
    return vm_ok();
}

VmResult<void> num_for_edict(Vm& vm, VmHost& host) {
    // An entity value is its slot number held as an integer, so the plain int-to-float conversion
    // suffices.
    return itof(vm, host);
}

VmResult<void> wasfreed(Vm& vm, VmHost&) {
    int32_t e = vm_parm_int(vm, 0);
    bool freed = e < 0 || !vm.edicts.in_use(static_cast<uint32_t>(e));
    vm_return_float(vm, freed ? 1.0f : 0.0f);
    return vm_ok();
}

VmResult<void> copyentity(Vm& vm, VmHost&) {
    int32_t s = vm_parm_int(vm, 0);
    int32_t d;
    if (vm.argc < 2) {
        auto e = ED_Alloc(vm);
        if (!e) return vm_error_traced(vm, e.error().message);
        d = static_cast<int32_t>(*e);
    } else {
        d = vm_parm_int(vm, 1);
    }
    // Read after ED_Alloc, so that a slot added by the allocation passes the range check below.
    const uint32_t n = vm.edicts.slot_count();
    // Equal numbers are skipped because std::copy must not write into its own source range.
    if (s >= 0 && d >= 0 && static_cast<uint32_t>(s) < n && static_cast<uint32_t>(d) < n && s != d) {
        auto src = vm.edicts.fields(static_cast<uint32_t>(s));
        auto dst = vm.edicts.fields(static_cast<uint32_t>(d));
        std::copy(src.begin(), src.end(), dst.begin());
    }
    vm_return_int(vm, d > 0 ? d : 0);
    return vm_ok();
}

VmResult<void> dprint(Vm& vm, VmHost& host) {
    // A failure here returns before the host prints anything.
    ZCORE_TRY(auto s, vm_var_string(vm, 0));
    host.developer_print(zcore::utf8_lossy(s));
    return vm_ok();
}

VmResult<void> break_(Vm& vm, VmHost&) {
    return vm_error_traced(vm, "break statement");
}

VmResult<void> traceon(Vm& vm, VmHost&) {
    vm.trace_flag = 1;
    return vm_ok();
}

VmResult<void> traceoff(Vm& vm, VmHost&) {
    vm.trace_flag = 0;
    return vm_ok();
}

} // namespace zvm::ops
