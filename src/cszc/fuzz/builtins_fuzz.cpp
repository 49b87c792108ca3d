// Every builtin of the client program with words from the mutator: the first byte picks the builtin (by
// name or by number), the second the argument count, then 24 parameter words, some of them turned into
// live string handles or entity numbers; the rest is the event message the read builtins see. Nothing
// may crash, the reader never passes the end of its message and the scene keeps its caps.
#include "src/cszc/host.h"

#include "tests/support/fuzz.h"
#include "tests/support/zorva_cszc/cszc_rig.h"
#include "zvm/strings.h"

#include <cstring>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs inputs;
    for (uint8_t pick : {0, 3, 26, 30, 35, 39, 200, 205}) {
        std::vector<uint8_t> in(2 + 24 * 4, 0);
        in[0] = pick;
        in[1] = 5;
        in.insert(in.end(), {'a', 0, 1, 2, 3, 4, 5, 6, 7});
        inputs.push_back(in);
    }
    return inputs;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zsupport::CszcRig* rig = [] {
        static zsupport::CszcRig r;
        r.client.model_precache = {"", "maps/x.bsp", "progs/a.mdl"};
        r.client.entities.resize(4);
        r.client.scoreboard.resize(3);
        r.client.scoreboard[1].name = "p";
        r.ports.models["progs/a.mdl"] = 3;
        return &r;
    }();
    if (size < 2) return 0;
    zvm::Vm& vm = rig->vm();
    const uint8_t pick = data[0];
    vm.argc = data[1] % 9;
    std::size_t at = 2;
    const char* texts[] = {"", "progs/a.mdl", "^1a^^b^x0f", "developer", "name", "gfx/x", "hostname"};
    for (uint32_t w = 0; w < 24; ++w) {
        uint32_t word = 0;
        if (at + 4 <= size) std::memcpy(&word, data + at, 4);
        at += 4;
        const uint32_t index = zvm::kOfsParm0 + w;
        // A word whose low bits say so becomes a live string; the rest stay as the mutator wrote them.
        if ((word & 0xFF) == 0xA5)
            word =
                static_cast<uint32_t>(zvm::strings_temp(vm.strings, texts[(word >> 8) % std::size(texts)]));
        zvm::vm_set_gint(vm, index, word);
    }
    rig->state.message.bytes.assign(data + std::min(at, size), data + size);
    rig->state.message.position = 0;
    rig->state.message.protocol_flags = pick;
    rig->draw.commands.clear();
    rig->commands = zcore::CommandBuffer{};
    zorva::cszc::CszcHost host(rig->state, rig->ctx);
    for (int repeat = 0; repeat < 3; ++repeat) {
        if (pick < zorva::cszc::kNameCount + 10) {
            // Past the table the name is one the client does not serve.
            if (pick >= zorva::cszc::kNameCount) (void)zorva::cszc::cszc_builtin_by_name(host, vm, "fopen");
            const auto id = static_cast<zorva::cszc::NameId>(pick % zorva::cszc::kNameCount);
            (void)zorva::cszc::cszc_builtin_by_name(host, vm, zorva::cszc::cszc_name_of(id));
        } else {
            (void)zorva::cszc::cszc_builtin_by_number(host, vm, static_cast<uint16_t>(pick % 90));
        }
        ZORVA_FUZZ_CHECK(rig->state.message.position <= rig->state.message.bytes.size());
    }
    ZORVA_FUZZ_CHECK(rig->state.scene.entities.size() <= zorva::cszc::kMaxSceneEntities);
    ZORVA_FUZZ_CHECK(rig->state.scene.lights.size() <= zorva::cszc::kMaxSceneLights);
    ZORVA_FUZZ_CHECK(rig->state.pictures.pictures.size() <= zorva::cszc::kMaxPictures);
    ZORVA_FUZZ_CHECK(rig->state.client_models.size() <= zorva::cszc::kMaxClientModels);
    return 0;
}
