#include "src/capture/names.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{text("my:clip?.mp4"), text("..."), text("a/../b\\c"), text("\xff\xfe.."),
                                text(" \x01name\x7f.webm ")};
});

// Both cleaners give one file name of the folder: no separator, no control character, no leading or
// trailing dot (so never "." or ".."), and the export name none of the characters a file system refuses.
void check_one_name(std::string_view name) {
    if (name.empty()) return;
    ZORVA_FUZZ_CHECK(name.front() != '.' && name.back() != '.');
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        ZORVA_FUZZ_CHECK(c != '/' && c != '\\' && u >= 0x20 && u != 0x7F);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string video = zorva::capture::video_file_name_sanitize(input);
    check_one_name(video);
    for (char c : video)
        ZORVA_FUZZ_CHECK(c != ':' && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' && c != '|');
    for (std::string_view ext : {".mp4", ".webm"}) {
        const std::string name = zorva::capture::export_file_name_clean(input, ext);
        check_one_name(name);
        for (char c : name)
            ZORVA_FUZZ_CHECK(c != ':' && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' &&
                             c != '|');
    }
    return 0;
}
