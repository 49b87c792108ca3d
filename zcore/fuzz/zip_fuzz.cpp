// ZIP archives from arbitrary bytes: directory walking, zip64 values and inflating every entry.
#include "zcore/zip.h"

#include "tests/support/byte_writer.h"
#include "tests/support/fuzz.h"
#include "tests/support/zip_writer.h"

static zsupport::FuzzSeeds seeds([] {
    zsupport::ZipWriter with64;
    with64.deflated("big.txt", std::string(3000, 'z')).last().zip64 = true;
    with64.stored("maps/", "").comment("a comment");
    return zsupport::FuzzInputs{
        zsupport::ZipWriter()
            .stored("a.txt", "stored")
            .deflated("B.TXT", "deflated text deflated text")
            .build(),
        with64.build(),
        zsupport::ZipWriter().build(),
        zsupport::ZipWriter().stored("z64/a.txt", "aaa").deflated("z64/b.txt", "bbbb").zip64_end().build(),
    };
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zcore::MemorySource src({data, size});
    auto archive = zcore::zip_open_from(src, "fuzz.pk3");
    if (!archive) return 0;
    ZORVA_FUZZ_CHECK(archive->names.size() == archive->by_name.size());
    ZORVA_FUZZ_CHECK(archive->spellings.size() == archive->names.size());
    for (const std::string& name : archive->names) {
        const zcore::PackEntry* e = zcore::pack_find_key(*archive, name);
        ZORVA_FUZZ_CHECK(e != nullptr);
        ZORVA_FUZZ_CHECK(e->method & zcore::kPackMethodZip);
        auto bytes = zcore::pack_read_entry_from(src, *e);
        if (!bytes) {
            ZORVA_FUZZ_CHECK(!bytes.error().empty());
            continue;
        }
        ZORVA_FUZZ_CHECK(!e->encrypted);
        if ((e->method & 0x7FFF) == zcore::kPackMethodDeflate)
            ZORVA_FUZZ_CHECK(bytes->size() == e->size);
        else
            ZORVA_FUZZ_CHECK(bytes->size() == e->stored_size);
    }
    return 0;
}
