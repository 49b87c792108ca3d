// sprintf and the string builtins on fuzzed formats, strings and numbers: no crash, results bounded.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "zvm/builtins.h"
#include "zvm/builtins_text.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Answers each host call with success, false or nothing, so an outcome depends on the builtin and
// its input alone.
struct NullHost : zvm::VmHost {
    zvm::VmResult<void> call_builtin_by_number(zvm::Vm&, uint16_t, uint32_t) override { return zvm::vm_ok(); }
    zvm::VmResult<void> call_builtin_by_name(zvm::Vm&, std::string_view) override { return zvm::vm_ok(); }
    std::optional<uint32_t> particle_effect_num(std::string_view) override { return std::nullopt; }
    bool has_extension(std::string_view) override { return false; }
    bool checkextension_enabled() override { return false; }
    void developer_print(std::string_view) override {}
    void print(std::string_view) override {}
    zvm::VmResult<bool> on_damage_enter(zvm::Vm&) override { return false; }
    zvm::VmResult<void> on_damage_exit(zvm::Vm&) override { return zvm::vm_ok(); }
};

std::unique_ptr<zvm::Vm> make_vm() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    auto bytes = b.build();
    auto progs = zvm::progs_load(bytes, false);
    ZORVA_FUZZ_CHECK(progs.ok());
    auto vm = zvm::vm_new(std::move(*progs), 32, 1);
    ZORVA_FUZZ_CHECK(vm.ok());
    return std::move(*vm);
}

// The first input byte picks from this list by remainder, so adding, removing or moving a name
// changes what existing inputs, including the seeds below, select.
const char* const kTargets[] = {"sprintf", "substring", "strpad",    "strconv", "strreplace", "infoadd",
                                "infoget", "tokenize",  "strstrofs", "str2chr", "strncmp",    "stov",
                                "stoi",    "stoh",      "chr2str",   "ftos",    "vtos"};

zsupport::FuzzSeeds seeds([] {
    // Same layout as the entry point reads: one selector byte, seven 4-byte floats (-4, -0.5, 3
    // and so on up to 17), then the text from byte 29.
    auto input = [](uint8_t target, std::string text) {
        std::vector<uint8_t> v{target};
        for (int i = 0; i < 7; ++i) {
            float f = static_cast<float>(i * 3.5 - 4);
            uint8_t b[4];
            std::memcpy(b, &f, 4);
            v.insert(v.end(), b, b + 4);
        }
        v.insert(v.end(), text.begin(), text.end());
        return v;
    };
    return zsupport::FuzzInputs{input(0, "%5.2f|%-6s|%x %v %*d %e %g %c%%"), input(1, "hello world"),
                                input(5, "\\a\\1\\b\\2"), input(7, "say \"hi there\" // x")};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullHost host;
    // Built on the first input and kept, so loading is paid for once; what one input leaves in the
    // Vm is still there for the next.
    static std::unique_ptr<zvm::Vm> vm = make_vm();
    // One selector byte and seven 4-byte words have to be present; the text may be empty, which is
    // the case at exactly 29 bytes.
    if (size < 1 + 28) return 0;
    const char* target = kTargets[data[0] % std::size(kTargets)];
    // Parameter 0 is the text, parameters 1..7 numbers (for %s they name the text again).
    std::string text(reinterpret_cast<const char*>(data + 29), size - 29);
    const int32_t handle = zvm::strings_temp(vm->strings, text);
    zvm::vm_set_gint(*vm, zvm::vm_parm_index(0), static_cast<uint32_t>(handle));
    // Parameter k takes the four bytes at 1 + 4 * (k - 1), so parameter 3 starts at byte 9. A word
    // whose top byte is 0xAB is replaced by the text's handle, which lets the mutator put a valid
    // string in a numeric slot.
    for (uint32_t k = 1; k < 8; ++k) {
        uint32_t bits;
        std::memcpy(&bits, data + 1 + 4 * (k - 1), 4);
        zvm::vm_set_gint(*vm, zvm::vm_parm_index(k),
                         (bits & 0xFF000000u) == 0xAB000000u ? static_cast<uint32_t>(handle) : bits);
    }
    // The quotient left over from picking the target sets the count, from 1 to 8. With 17 targets,
    // a first byte of 40 picks index 6 (infoget) and gives 1 + 2 % 8 = 3 arguments.
    vm->argc = 1 + data[0] / std::size(kTargets) % 8;
    for (const auto& entry : zvm::vm_builtin_table()) {
        if (entry.name != target) continue;
        auto r = entry.op(*vm, host);
        if (r) {
            // Word 1 is read as a string handle whatever the target returned; when the lookup
            // fails there is no length to check.
            auto out = zvm::PR_GetString(vm->strings, static_cast<int32_t>(zvm::vm_gint(*vm, 1)));
            if (out) ZORVA_FUZZ_CHECK(out->size() <= 1023 || std::string_view(target) == "stov");
        }
    }
    // Zoned strings made by a run are not kept around between inputs.
    return 0;
}
