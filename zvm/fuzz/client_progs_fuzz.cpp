// Program files from the mutator as the client loads them: with the system CRC checked, into a
// client-side Vm whose missing system definitions read as offset 0. A load that passes the check also
// passes without it, and the first functions with code run within their budget or fail cleanly.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zvm/vm.h"

namespace {

namespace op = zsupport::op;

std::vector<uint8_t> client_program(bool system_defs, int32_t crc) {
    zsupport::ProgramBuilder b;
    if (system_defs) b.add_system_defs();
    b.set_system_crc(crc);
    b.field("alpha", zsupport::kFloat);
    uint16_t x = b.global_float("x", 2), y = b.temp();
    b.begin_function("CSQC_Init");
    b.op(op::mul_float, x, x, y);
    b.op(op::store_float, y, 1);
    b.ret(y);
    b.end_function();
    return b.build();
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{client_program(true, zvm::kProgsSystemCrc),
                                client_program(false, zvm::kProgsSystemCrc), client_program(true, 1234)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto checked = zvm::progs_load({data, size}, true);
    auto unchecked = zvm::progs_load({data, size}, false);
    if (!checked) {
        ZORVA_FUZZ_CHECK(checked.error().message.rfind("progs.dat: ", 0) == 0);
        return 0;
    }
    ZORVA_FUZZ_CHECK(unchecked.ok());
    ZORVA_FUZZ_CHECK(checked->system_crc == zvm::kProgsSystemCrc);
    auto made = zvm::vm_new_for_client(std::move(*checked), 1 + static_cast<uint32_t>(size % 64));
    if (!made) return 0;
    zvm::Vm& vm = **made;
    zsupport::RecordingHost host;
    for (uint32_t f = 1; f < vm.progs.functions.size() && f <= 3; ++f) {
        auto r = zvm::PR_ExecuteProgram(vm, host, f);
        ZORVA_FUZZ_CHECK(vm.frames.empty());
        ZORVA_FUZZ_CHECK(vm.local_top == 0);
        if (!r) ZORVA_FUZZ_CHECK(vm.current_function == 0);
    }
    return 0;
}
