// Entity text from the mutator spawned into a fixed program: no crash, and every block is either
// spawned, inhibited or dropped with a report.
#include "tests/support/fuzz.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zformats/entity_text.h"
#include "zvm/spawn.h"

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

std::vector<uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("{ \"classname\" \"worldspawn\" \"message\" \"a\\nb\" }\n"
             "{ \"classname\" \"light\" \"origin\" \"0 0 64\" \"angle\" \"90\" \"light\" \"200\" }\n"
             "{ \"classname\" \"monster_army\" \"spawnflags\" \"256\" \"use\" \"light\" }\n"
             "{ \"classname\" \"nosuch\" \"target_field\" \"origin\" \"owner\" \"1e9\" }\n{ }"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto progs = zvm::progs_load(program(), false);
    ZORVA_FUZZ_CHECK(progs.ok());
    auto vm = zvm::vm_new(std::move(*progs), 32, 1);
    ZORVA_FUZZ_CHECK(vm.ok());
    zsupport::RecordingHost host;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto counts = zvm::ed_load_from_file(**vm, host, input, {static_cast<int32_t>(size % 4), size % 3 == 0, size % 5 == 0});
    auto lump = zformats::entities_parse(input);
    if (counts) {
        ZORVA_FUZZ_CHECK(lump.ok());
        uint64_t total = uint64_t{counts->spawned} + counts->inhibited + counts->no_classname + counts->no_spawn_function;
        ZORVA_FUZZ_CHECK(total == lump->entities.size());
    }
    ZORVA_FUZZ_CHECK((*vm)->frames.empty());
    return 0;
}
