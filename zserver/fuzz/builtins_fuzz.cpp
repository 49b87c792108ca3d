// Every builtin of the script host called with parameter words, entity numbers, field offsets, string
// handles and destinations taken from the input: each call succeeds or fails with a VM error, and the
// entity store and message buffers keep their shapes.
#include "zserver/script_host.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/script_rig.h"

#include <array>
#include <bit>
#include <memory>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 31> kNames = {
    "fopen",
    "fclose",
    "fgets",
    "fputs",
    "fseek",
    "print",
    "clientstat",
    "globalstat",
    "cvar_string",
    "registercvar",
    "checkcommand",
    "setmodelindex",
    "modelnameforindex",
    "clientcommand",
    "particleeffectnum",
    "trailparticles",
    "pointparticles",
    "te_particlerain",
    "te_particlesnow",
    "getsurfacenumpoints",
    "getsurfacepoint",
    "getsurfacenormal",
    "getsurfacetexture",
    "getsurfacenearpoint",
    "getsurfaceclippedpoint",
    "getsurfacepointattribute",
    "getsurfacenumtriangles",
    "getsurfacetriangle",
    "ex_walkpathtogoal",
    "ex_CheckPlayerEXFlags",
    "drawpic",
};

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() { return u8() | (u8() << 8) | (u8() << 16) | (static_cast<uint32_t>(u8()) << 24); }
};

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    for (uint8_t n = 1; n <= 80; ++n) in.push_back({0, n, 3, 1, 0, 2, 5, 0, 3, 2});
    for (uint8_t n = 0; n < kNames.size(); ++n) in.push_back({1, n, 4, 1, 0, 2, 5, 3, 1, 4, 7, 0});
    return in;
});

// The folder the file builtins write into, made once for the run.
const zsupport::TempDir& scratch() {
    static const auto dir = std::make_unique<zsupport::TempDir>();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::ServerOptions options;
    options.max_edicts = 64;
    options.slots = 1 + (size > 0 ? data[0] % 2 : 0);
    zsupport::ScriptRig r(options);
    r.sv().fs = zcore::SearchPath(scratch().path());
    uint32_t e1 = r.f.spawn();
    r.f.set_string(e1, "classname", "vem_shotgun_pellet");
    r.f.set_string(e1, "model", "maps/test.bsp");
    r.f.set(e1, "modelindex", 1);
    r.f.connect(0);
    const int32_t handles[] = {0,
                               zvm::vm_intern_string(r.vm().strings, "progs/a.mdl"),
                               zvm::vm_intern_string(r.vm().strings, "$k {0} {9}"),
                               zvm::vm_intern_string(r.vm().strings, "effectinfo.txt"),
                               zvm::vm_intern_string(r.vm().strings, "data/x.txt"),
                               -5,
                               1 << 30};
    const uint32_t fields = r.vm().edicts.entity_fields;

    Bytes in{data, size};
    in.u8();
    for (int call = 0; call < 32 && in.n > 0; ++call) {
        const bool by_name = in.u8() & 1;
        const uint8_t which = in.u8();
        r.args(in.u8() % 9);
        r.loading(in.u8() & 1);
        for (uint32_t k = 0; k < 8; ++k) {
            for (uint32_t w = 0; w < 3; ++w) {
                uint32_t word;
                switch (in.u8() % 7) {
                case 0:
                    word = in.u32();
                    break; // any bits
                case 1:
                    word = std::bit_cast<uint32_t>(static_cast<float>(int8_t(in.u8())));
                    break; // small float
                case 2:
                    word = in.u8() % (r.vm().edicts.slot_count() + 2);
                    break; // entity number
                case 3:
                    word = fields - 3 + in.u8() % 6;
                    break; // field offsets at the end
                case 4:
                    word = static_cast<uint32_t>(handles[in.u8() % std::size(handles)]);
                    break;
                case 5:
                    word = std::bit_cast<uint32_t>(static_cast<float>(in.u8() % 6) - 1.0f);
                    break; // destinations
                default:
                    word = 0;
                    break;
                }
                zvm::vm_set_gint(r.vm(), zvm::vm_parm_index(k) + w, word);
            }
        }
        zvm::vm_set_gint(r.vm(), static_cast<uint32_t>(r.sv().level.globals.msg_entity), in.u8() % 4);
        zvm::vm_set_gint(r.vm(), r.vm().ofs_self, in.u8() % 4);
        auto res =
            by_name ? r.call(kNames[which % kNames.size()]) : r.call(static_cast<uint16_t>(which % 82));
        (void)res;
        r.sv().level.pending_error.reset();

        const zpool::EdictStore& s = r.vm().edicts;
        ZORVA_FUZZ_CHECK(s.field_words.size() == static_cast<size_t>(s.slot_count()) * s.entity_fields);
        ZORVA_FUZZ_CHECK(r.sv().level.datagram.data.size() <= r.sv().level.datagram.max_size);
        ZORVA_FUZZ_CHECK(r.sv().level.reliable_datagram.data.size() <=
                         r.sv().level.reliable_datagram.max_size);
        for (const auto& c : r.sv().clients) ZORVA_FUZZ_CHECK(c.message.data.size() <= c.message.max_size);
        for (const auto& b : r.sv().level.signon) ZORVA_FUZZ_CHECK(b.data.size() <= b.max_size);
        ZORVA_FUZZ_CHECK(r.sv().level.signon.size() <= zserver::kMaxSignonBuffers);
        ZORVA_FUZZ_CHECK(r.sv().level.files.slots.size() <= zserver::kMaxOpenFiles);
    }
    return 0;
}
