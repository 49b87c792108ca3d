// Program files from the mutator: load, build a Vm and run the first functions that have code. Any
// outcome is fine as long as nothing crashes, every run ends within its budget and an error leaves
// the call stacks empty.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zvm/edict.h"
#include "zvm/vm.h"

namespace {

namespace op = zsupport::op;

// Counts a global up in a backward loop: with i starting at 0 it makes 50 passes and returns 50,
// since 50 < 50 ends it. This gives the mutator a valid negative jump to work from.
std::vector<uint8_t> loop_program() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    uint16_t i = b.temp(), cond = b.temp(), limit = b.constant(50), one = b.constant(1);
    b.begin_function("loop");
    auto top = b.label();
    b.place(top);
    b.op(op::add_float, i, one, i);
    b.op(op::lt_float, i, limit, cond);
    b.if_true(cond, top);
    b.ret(i);
    b.end_function();
    return b.build();
}

// Covers what the loop seed lacks: builtins, a program call with a parameter and a local, field
// load and store, and the state opcode.
std::vector<uint8_t> call_program() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    b.field("health", zsupport::kFloat);
    b.builtin("random", 7);
    b.builtin("findfloat", 98, 3);
    b.builtin("print", 339, 1);
    uint16_t ent = b.temp(), fld = b.constant_int(b.field_offset("health")), out = b.temp(3), ptr = b.temp();
    auto sq = b.begin_function("square", {1}, 1);
    b.op(op::mul_float, sq.parm(0), sq.parm(0), sq.local(0));
    b.ret(sq.local(0));
    b.end_function();
    uint16_t sq_fn = b.function_global("square"), rnd = b.function_global("random");
    b.begin_function("main", {}, 0);
    b.call(rnd, 0);
    // Word 1 holds the last call's result and word 4 is the first parameter, so the random number
    // becomes square's argument.
    b.op(op::store_float, 1, 4);
    b.call(sq_fn, 1);
    b.op(op::load_float, ent, fld, out);
    // The pointer has to be formed by address before storep can use it; both work on the entity
    // number in ent.
    b.op(op::address, ent, fld, ptr);
    b.op(op::storep_float, out, ptr);
    b.op(op::state, out, sq_fn);
    b.ret(1);
    b.end_function();
    return b.build();
}

zsupport::FuzzSeeds seeds([] { return zsupport::FuzzInputs{loop_program(), call_program()}; });

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto progs = zvm::progs_load({data, size}, false);
    if (!progs) {
        // rfind with position 0 is a prefix test: a load error must start with this text.
        ZORVA_FUZZ_CHECK(progs.error().message.rfind("progs.dat: ", 0) == 0);
        return 0;
    }
    auto made = zvm::vm_new(std::move(*progs), 16, 1);
    if (!made) return 0;
    zvm::Vm& vm = **made;
    zsupport::RecordingHost host;
    uint32_t ran = 0;
    // Starts at 1 because PR_ExecuteProgram refuses function 0. The runs share one Vm, so a later
    // function sees the globals and entities an earlier one left.
    for (uint32_t f = 1; f < vm.progs.functions.size() && ran < 3; ++f) {
        ++ran;
        auto r = zvm::PR_ExecuteProgram(vm, host, f);
        ZORVA_FUZZ_CHECK(vm.frames.empty());
        ZORVA_FUZZ_CHECK(vm.local_top == 0);
        if (!r) ZORVA_FUZZ_CHECK(vm.current_function == 0);
        (void)zvm::ed_print(vm, 0);
    }
    return 0;
}
