#include "src/mods/vaultrix/archive.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("{\"sha256\": \"abcDEF012\", \"urls\": [\"https://h/Big Map (Final).zip\"], \"bytes\": 1e30, "
             "\"tags\": [\"title=\", \"filename=.zip\", \"author=a\", \"startmap=E1M1\"], "
             "\"description\": \"<b>x</b>&amp;amp;<br/>y\", "
             "\"install\": {\"extract\": \"{base}{base}/maps\", \"extractmapping\": {\"/docs/\": null, "
             "\"/a\": \"..\"}}}"),
    };
});

} // namespace

// Whatever a record holds, an entry it gives has a hexadecimal sha256, a short name of [a-z0-9._-] (or
// the sha256's digits) that never starts or ends with a dot, and install rules whose targets never leave the
// mods folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto e = zorva::vaultrix::archive_record_parse(input);
    if (!e) return 0;
    ZORVA_FUZZ_CHECK(!e->sha256.empty());
    for (char c : e->sha256)
        ZORVA_FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    ZORVA_FUZZ_CHECK(!e->zip_stem.empty() && e->zip_stem.front() != '.' && e->zip_stem.back() != '.');
    // (A name that cleans to nothing takes the sha256's first twelve digits, capitals included.)
    for (char c : e->zip_stem)
        ZORVA_FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_');
    ZORVA_FUZZ_CHECK(!e->title.empty());
    for (const std::string_view name :
         {std::string_view("a/b.bsp"), std::string_view("../x"), input.substr(0, 64)}) {
        auto target = zorva::vaultrix::zip_find_entry(e->extract_mapping, e->extract_root, name);
        if (!target) continue;
        ZORVA_FUZZ_CHECK(!target->empty() && target->front() != '/');
        ZORVA_FUZZ_CHECK(target->find(':') == std::string::npos);
        ZORVA_FUZZ_CHECK(("/" + *target + "/").find("/../") == std::string::npos);
    }
    return 0;
}
