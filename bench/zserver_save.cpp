// Saving and loading a busy level: N entities with 80 non-zero fields each (floats, vectors, strings,
// entity references and a think function), in the box room. A typical autosave holds about 1,000
// entities; it should be written well inside one 16 ms frame.
#include "tests/support/program_builder.h"
#include "tests/support/zserver/save_rig.h"
#include "zserver/binding.h"
#include "zserver/save_game.h"
#include "zvm/edict.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>

namespace {

// Upper limit per entity. The fill loop counts only fields it really wrote, so skipped definitions
// do not use it up.
constexpr size_t kFieldsPerEntity = 80;

// The rig's program with enough extra float fields that every entity can fill 80 saved fields.
std::unique_ptr<zsupport::SaveRig> busy_level(uint32_t entities) {
    auto rig = std::make_unique<zsupport::SaveRig>(1, [](zsupport::ProgramBuilder& b) {
        for (int i = 0; i < 24; ++i) b.field("bench_" + std::to_string(i), zsupport::kFloat);
    });
    zvm::Vm& vm = rig->vm();
    // One interned string serves every string field of every entity, so filling the level does not
    // grow the string table further.
    int32_t name = zvm::vm_intern_string(vm.strings, "monster_army");
    // Any function of the program would do for the function fields. The lookup is dereferenced
    // unchecked, so the rig's program must keep this one.
    uint32_t think = *zvm::progs_find_function(vm.progs, "info_player_start");
    for (uint32_t n = 0; n < entities; ++n) {
        auto made = zvm::ED_Alloc(vm);
        // When the edicts run out, the level simply stays smaller than asked for.
        if (!made) break;
        uint32_t e = *made;
        size_t filled = 0;
        for (const zvm::ProgsDef& def : vm.progs.field_defs) {
            std::string_view field = zvm::progs_string_bytes(vm.progs, def.name);
            // Skips names whose second last character is an underscore, such as origin_x: a
            // vector's components share its words, and the vector definition already fills them.
            // Once the limit is reached, the remaining definitions fall through here too.
            if (filled == kFieldsPerEntity || (field.size() >= 2 && field[field.size() - 2] == '_')) continue;
            uint32_t width = def.width();
            // Varies by entity and by field, with a fraction: entity 10 at its third filled field
            // gets 3.7 + 2 = 5.7. This keeps the numbers from being all zero or all whole.
            float v = static_cast<float>(e) * 0.37f + static_cast<float>(filled);
            switch (def.type_bits()) {
            case zsupport::kString:
                vm.edicts.word(e, def.offset) = static_cast<uint32_t>(name);
                break;
            case zsupport::kEntity:
                // A reference to itself is non-zero and sure to name an existing entity.
                vm.edicts.word(e, def.offset) = e;
                break;
            case zsupport::kFunction:
                vm.edicts.word(e, def.offset) = think;
                break;
            case zsupport::kFloat:
            case zsupport::kVector:
                // A float takes one word and a vector three, which receive v, v + 1 and v + 2.
                for (uint32_t k = 0; k < width; ++k)
                    vm.edicts.word(e, def.offset + k) = std::bit_cast<uint32_t>(v + static_cast<float>(k));
                break;
            default:
                // Goes on with the next definition of the enclosing loop, passing over the
                // increment below, so other types are not counted as filled.
                continue;
            }
            ++filled;
        }
    }
    return rig;
}

void BM_SaveWrite(benchmark::State& state) {
    auto rig = busy_level(static_cast<uint32_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = zserver::save_game_write(rig->sv);
        // The level does not change between iterations, so the last size stands for all of them.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveWrite)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_SaveLoad(benchmark::State& state) {
    auto rig = busy_level(static_cast<uint32_t>(state.range(0)));
    // The text is written once, outside the timing, and loaded back into the rig it came from, so
    // each load meets a level of the same size and program.
    const std::string text = zserver::save_game_write(rig->sv);
    for (auto _ : state) {
        auto loaded = zserver::save_game_load(rig->sv, text);
        if (!loaded) state.SkipWithError(loaded.error().c_str());
    }
}
BENCHMARK(BM_SaveLoad)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
