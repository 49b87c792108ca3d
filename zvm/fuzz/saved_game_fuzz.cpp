// Saved-game text from the mutator, restored the way a save is: the first block's pairs into the
// globals, each later block into the entity numbered after it (entity 0 first). Any text restores, or
// stops with one of the parse errors; the entity store and the string table stay usable either way.
// The program is loaded once and each input starts from a copy of the fresh Vm.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zformats/entity_text.h"
#include "zvm/edict.h"
#include "zvm/spawn.h"

#include <memory>
#include <string>

namespace {

const zvm::Vm& fresh_vm() {
    static const std::unique_ptr<zvm::Vm> vm = [] {
        zsupport::ProgramBuilder b;
        b.add_system_defs();
        b.field("message", zsupport::kString);
        b.field("target_field", zsupport::kField);
        b.field("use", zsupport::kFunction);
        b.field("owner", zsupport::kEntity);
        b.global_float("skill");
        b.global_string("mapname", "");
        b.global_vector("spot");
        b.global_entity("hero");
        b.begin_function("think_once");
        b.ret();
        b.end_function();
        auto progs = zvm::progs_load(b.build(), false);
        ZORVA_FUZZ_CHECK(progs.ok());
        auto made = zvm::vm_new(std::move(*progs), 24, 2);
        ZORVA_FUZZ_CHECK(made.ok());
        return std::move(*made);
    }();
    return *vm;
}

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("{ \"skill\" \"2\" \"mapname\" \"e1m1\" \"spot\" \"1 2 3\" \"hero\" \"1\" \"nosuch\" \"x\" }\n"
             "{ \"classname\" \"worldspawn\" \"message\" \"line\\none\" }\n"
             "{ \"classname\" \"player\" \"origin\" \"0 0 24\" \"owner\" \"1e12\" \"use\" \"think_once\" }\n"
             "{ }\n{ \"target_field\" \"origin\" \"angle\" \"90\" \"_skip\" \"1\" }"),
        text("{ \"mapname\" \"\\\\\" }{ \"use\" \"missing\" }"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto lump = zformats::entities_parse(std::span<const uint8_t>(data, size));
    if (!lump) return 0;
    auto vm = std::make_unique<zvm::Vm>(fresh_vm());
    zsupport::RecordingHost host;
    const auto& blocks = lump->entities;
    if (blocks.empty()) return 0;
    if (auto g = zvm::ED_ParseGlobals(*vm, host, blocks[0].pairs); !g) {
        ZORVA_FUZZ_CHECK(g.error().message == "ED_ParseGlobals: parse error");
        return 0;
    }
    for (size_t i = 1; i < blocks.size(); ++i) {
        const uint32_t e = static_cast<uint32_t>(i - 1);
        if (e >= vm->edicts.max_edicts) break;
        if (e != 0) ZORVA_FUZZ_CHECK(zvm::ed_alloc_at(*vm, e).ok());
        auto r = zvm::ED_ParseEdict(*vm, host, e, blocks[i].pairs);
        if (!r) {
            ZORVA_FUZZ_CHECK(r.error().message == "ED_ParseEdict: parse error");
            break;
        }
        ZORVA_FUZZ_CHECK(r->had_keys == !blocks[i].pairs.empty());
    }
    // Whatever was restored can be shown and read back.
    for (uint32_t e = 0; e < vm->edicts.slot_count(); ++e) (void)zvm::ed_print(*vm, e);
    ZORVA_FUZZ_CHECK(vm->frames.empty());
    return 0;
}
