// Every VM builtin on fuzzed parameter words and argument counts, on a Vm with a few live and freed
// entities: no crash, no failure other than a clear error, results and the store stay bounded.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zvm/builtins.h"
#include "zvm/edict.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<zvm::Vm> make_vm() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    b.global_vector("v_forward");
    b.global_vector("v_right");
    b.global_vector("v_up");
    b.field("health", zsupport::kFloat);
    b.field("origin", zsupport::kVector);
    b.builtin("strlen", 114, 1);
    auto bytes = b.build();
    auto progs = zvm::progs_load(bytes, false);
    ZORVA_FUZZ_CHECK(progs.ok());
    auto vm = zvm::vm_new(std::move(*progs), 12, 1);
    ZORVA_FUZZ_CHECK(vm.ok());
    return std::move(*vm);
}

// Input: the builtin's table index, argc, a byte whose bits turn parameters into string handles, the
// 24 parameter words, then the text those handles name.
constexpr size_t kHead = 3 + 24 * 4;

zsupport::FuzzSeeds seeds([] {
    auto input = [](uint8_t target, uint8_t argc, uint8_t strings, std::string text) {
        std::vector<uint8_t> v{target, argc, strings};
        for (int i = 0; i < 24; ++i) {
            float f = static_cast<float>(i * 1.5 - 3);
            uint8_t w[4];
            std::memcpy(w, &f, 4);
            v.insert(v.end(), w, w + 4);
        }
        v.insert(v.end(), text.begin(), text.end());
        return v;
    };
    zsupport::FuzzInputs out;
    const auto table = zvm::vm_builtin_table();
    for (size_t i = 0; i < table.size(); ++i)
        out.push_back(input(static_cast<uint8_t>(i), static_cast<uint8_t>(1 + i % 8),
                            static_cast<uint8_t>(i * 37), "\\a\\1 2 3\\b\\x"));
    return out;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    zsupport::RecordingHost host;
    // The program is loaded once; each input runs on a copy of that Vm.
    static const std::unique_ptr<zvm::Vm> fresh = [] {
        std::unique_ptr<zvm::Vm> vm = make_vm();
        // Entities 2..5 exist; 3 is freed so searches and copies meet a free slot.
        for (int k = 0; k < 4; ++k) ZORVA_FUZZ_CHECK(zvm::ED_Alloc(*vm).ok());
        zvm::ed_free(*vm, 3);
        return vm;
    }();
    auto vm = std::make_unique<zvm::Vm>(*fresh);

    const auto table = zvm::vm_builtin_table();
    const zvm::BuiltinEntry& entry = table[data[0] % table.size()];
    std::string text(reinterpret_cast<const char*>(data + kHead), size - kHead);
    const auto handle = static_cast<uint32_t>(zvm::strings_zone(vm->strings, text));
    for (uint32_t w = 0; w < 24; ++w) {
        uint32_t bits;
        std::memcpy(&bits, data + 3 + 4 * w, 4);
        const bool as_string = w % 3 == 0 && ((data[2] >> (w / 3)) & 1) != 0;
        zvm::vm_set_gint(*vm, zvm::kOfsParm0 + w, as_string ? handle : bits);
    }
    vm->argc = data[1] % 9;
    const uint32_t slots_before = vm->edicts.slot_count();

    auto r = entry.op(*vm, host);
    if (!r) {
        ZORVA_FUZZ_CHECK(!r.error().message.empty());
        return 0;
    }
    ZORVA_FUZZ_CHECK(vm->tokens.size() <= 80);
    ZORVA_FUZZ_CHECK(vm->edicts.slot_count() <= vm->edicts.max_edicts);
    ZORVA_FUZZ_CHECK(vm->edicts.slot_count() <= slots_before + 1);
    ZORVA_FUZZ_CHECK(vm->edicts.field_words.size() ==
                     size_t{vm->edicts.slot_count()} * vm->edicts.entity_fields);
    // A string result in a temporary slot never holds more than 1023 bytes.
    const auto result = static_cast<int32_t>(zvm::vm_gint(*vm, zvm::kOfsReturn));
    if (result < 0 && static_cast<uint32_t>(~result) < zvm::kTempStrings) {
        auto s = zvm::PR_GetString(vm->strings, result);
        ZORVA_FUZZ_CHECK(s.ok() && s->size() <= zvm::kTempStringMax);
    }
    return 0;
}
