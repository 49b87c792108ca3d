// Entity text from the mutator spawned into a fixed program: no crash, and every block is either
// spawned, inhibited or dropped with a report. The program is loaded once; each input starts from a
// copy of the fresh Vm, which costs far less than loading and binding it again.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zformats/entity_text.h"
#include "zvm/spawn.h"

#include <memory>
#include <string>

namespace {

namespace op = zsupport::op;

const std::vector<uint8_t>& program() {
    static const std::vector<uint8_t> bytes = [] {
        zsupport::ProgramBuilder b;
        b.add_system_defs();
        b.field("message", zsupport::kString);
        b.field("target_field", zsupport::kField);
        b.field("use", zsupport::kFunction);
        b.field("owner", zsupport::kEntity);
        b.field("light_lev", zsupport::kFloat);
        for (const char* name : {"worldspawn", "light", "monster_army", "info_player_start"}) {
            b.begin_function(name);
            b.ret();
            b.end_function();
        }
        return b.build();
    }();
    return bytes;
}

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("{ \"classname\" \"worldspawn\" \"message\" \"a\\nb\" }\n"
             "{ \"classname\" \"light\" \"origin\" \"0 0 64\" \"angle\" \"90\" \"light\" \"200\" }\n"
             "{ \"classname\" \"monster_army\" \"spawnflags\" \"256\" \"use\" \"light\" }\n"
             "{ \"classname\" \"nosuch\" \"target_field\" \"origin\" \"owner\" \"1e9\" }\n{ }"),
    };
});

} // namespace

const zvm::Vm& fresh_vm() {
    static const std::unique_ptr<zvm::Vm> vm = [] {
        auto progs = zvm::progs_load(program(), false);
        ZORVA_FUZZ_CHECK(progs.ok());
        auto made = zvm::vm_new(std::move(*progs), 32, 1);
        ZORVA_FUZZ_CHECK(made.ok());
        return std::move(*made);
    }();
    return *vm;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto vm = std::make_unique<zvm::Vm>(fresh_vm());
    zsupport::RecordingHost host;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto report = zvm::ed_load_entities(*vm, host, input,
                                        {static_cast<int32_t>(size % 4), size % 3 == 0, size % 5 == 0});
    auto lump = zformats::entities_parse(input);
    const zvm::EntityLoadCounts& c = report.counts;
    const uint64_t handled = uint64_t{c.spawned} + c.inhibited + c.no_classname + c.no_spawn_function;
    if (!report.error) {
        ZORVA_FUZZ_CHECK(lump.ok());
        ZORVA_FUZZ_CHECK(handled == lump->entities.size());
    }
    ZORVA_FUZZ_CHECK(vm->frames.empty());
    if (report.error && report.failed_line != 0) {
        // A stop names an entity of the text, and the counts cover exactly the entities before it.
        ZORVA_FUZZ_CHECK(lump.ok() && report.failed_entity < lump->entities.size());
        ZORVA_FUZZ_CHECK(handled == report.failed_entity);
    }
    return 0;
}
