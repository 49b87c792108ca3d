/*
 * Feeds arbitrary bytes to the entity parser and checks the shape of its errors and the size of
 * its result. Text that parses is then walked again token by token, to show that the tokenizer
 * always advances and stops exactly at the end.
 */
#include "zformats/entity_text.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n{ classname light origin \"0 0 "
             "8\" }"),
        text("// c\n/* block */ { \"a\"\"b\" } { }"),
        text("{ \"k\" \"v }"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto r = zformats::entities_parse(bytes);
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "entities");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("entities: "));
        return 0;
    }
    uint64_t pairs = 0;
    for (const auto& e : r->entities) pairs += e.pairs.size();
    // Every pair takes at least two tokens and every entity two braces, each at least one byte.
    ZORVA_FUZZ_CHECK(2 * (pairs + r->entities.size()) <= size);
    uint64_t pos = 0;
    uint64_t last = 0;
    while (zformats::entity_token_next(bytes, pos)) {
        ZORVA_FUZZ_CHECK(pos > last || pos == 0);
        last = pos;
    }
    // The final call, which finds no token, must also consume trailing blanks and comments.
    ZORVA_FUZZ_CHECK(pos == size);
    return 0;
}
