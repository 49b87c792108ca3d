// servers.txt as any bytes: read, written, read again and written again gives the same text the second
// time. The first round may change texts as the file format has it (a control character written as a
// blank, the blanks the reader trims at a line's end, an empty name read back as the address); the second
// may not. Every written line has its seven fields and no carriage return.
#include "src/program/favourites.h"

#include "tests/support/fuzz.h"
#include "zcore/game_text.h"

#include <string>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::string_view a =
        "# c\r\nfav\tzw://10.0.0.5:27500\r\n  rec\t1.2.3.4:26000\tZw\tg\tcoop\tN\xff\tm\textra\n";
    return zsupport::FuzzInputs{std::vector<uint8_t>(a.begin(), a.end())};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::program;
    const std::string text = zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const FavouriteServers first = favourites_parse(text);
    const std::string saved = favourites_text(first);
    const FavouriteServers again = favourites_parse(saved);
    const std::string saved_again = favourites_text(again);
    ZORVA_FUZZ_CHECK(favourites_text(favourites_parse(saved_again)) == saved_again);
    size_t fields = 1;
    for (char c : saved) {
        if (c == '\t') ++fields;
        if (c == '\r') zsupport::fuzz_fail("carriage return written");
        if (c == '\n') {
            ZORVA_FUZZ_CHECK(fields == 7);
            fields = 1;
        }
    }
    return 0;
}
