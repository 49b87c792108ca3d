// PACK archives from arbitrary bytes: opening and reading every entry must never crash or over-read.
#include "zcore/pack.h"

#include "tests/support/fuzz.h"
#include "tests/support/pack_writer.h"

static zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        zsupport::pack_bytes({{"maps/e1m1.bsp", "map"}, {"gfx/palette.lmp", "palette"}}),
        zsupport::PackWriter().file("A.TXT", "a").file("a.txt", "b").record("x", 12, 3).build(),
        zsupport::PackWriter().build(),
    };
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zcore::MemorySource src({data, size});
    auto archive = zcore::pack_open_from(src, "fuzz.pak");
    if (!archive) return 0;
    ZORVA_FUZZ_CHECK(archive->names.size() == archive->by_name.size());
    for (const std::string& name : archive->names) {
        const zcore::PackEntry* e = zcore::pack_find_key(*archive, name);
        ZORVA_FUZZ_CHECK(e != nullptr);
        ZORVA_FUZZ_CHECK(zcore::pack_key(name) == name);
        auto bytes = zcore::pack_read_entry_from(src, *e);
        if (bytes) ZORVA_FUZZ_CHECK(bytes->size() == e->stored_size);
    }
    return 0;
}
