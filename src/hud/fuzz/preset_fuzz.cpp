// Preset folders of any names and bytes: every listed name is clean, unique ignoring letter case and
// never a reserved name, and every layout is a trimmed non-empty line.
#include "src/hud/presets.h"

#include "zcore/ascii.h"
#include "zcore/path.h"

#include "tests/support/fuzz.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("Speed.HUD\n# comment\n\nspeed@bc\x01"
             "a.hud\nhealth@bl\x01"
             "A.hud\narmor@bl\x01"
             "classic.hud\nfps@tr"),
        text(" My:HUD?v2. .hud\nclock@tr\x01..hud\nx\x01.hud\ny\x01\xc3\xa9t\xc3\xa9.Hud\n  // c\n kills@tr "
             "\x01z.txt\nq"),
        text("\xff\xfe.hud\nbad name\x01"
             "CUSTOM .hud\nfps@tr\x01"
             "0123456789012345678901234567890.hud\nh@bl"),
    };
});

std::filesystem::path scratch() {
    static const std::filesystem::path p = [] {
        std::error_code ec;
        // A name of its own per run, so two runs at once never share the folder.
        std::random_device rd;
        return std::filesystem::temp_directory_path(ec) / ("zorva_hud_preset_fuzz_" + std::to_string(rd()));
    }();
    return p;
}

// The folder goes when the run ends.
struct Cleanup {
    std::filesystem::path folder = scratch();
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
} cleanup;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::hud;
    const std::filesystem::path folder = scratch();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    // Records separated by 0x01: a file name, a line feed, then the file's bytes.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0, files = 0;
    while (pos <= input.size() && files < 16) {
        std::size_t end = input.find('\x01', pos);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view record = input.substr(pos, end - pos);
        const std::size_t nl = record.find('\n');
        const std::string name(record.substr(0, nl));
        const std::string bytes(nl == std::string_view::npos ? std::string_view() : record.substr(nl + 1));
        pos = end + 1;
        ++files;
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name.find('\0') != std::string::npos || name == "." || name == "..")
            continue;
        std::ofstream(folder / zcore::path_from_text(name), std::ios::binary) << bytes;
    }
    std::vector<HudPreset> list = hud_preset_list_load(folder);
    for (std::size_t i = 0; i < list.size(); ++i) {
        ZORVA_FUZZ_CHECK(!list[i].name.empty() && hud_preset_name_clean(list[i].name) == list[i].name);
        ZORVA_FUZZ_CHECK(!hud_preset_is_builtin(list[i].name));
        ZORVA_FUZZ_CHECK(!list[i].layout.empty() && list[i].layout.front() != '#');
        for (std::size_t j = i + 1; j < list.size(); ++j)
            ZORVA_FUZZ_CHECK(!zcore::ascii_iequals(list[i].name, list[j].name));
    }
    // A save of each listed preset under its name, and one of the raw input as a name, never leaves the
    // folder and keeps the list unique.
    for (const HudPreset& p : list) (void)hud_preset_write(folder, p);
    (void)hud_preset_write(folder, {std::string(input.substr(0, 64)), "health@bl"});
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        ZORVA_FUZZ_CHECK(e.path().parent_path() == folder);
    std::vector<HudPreset> after = hud_preset_list_load(folder);
    for (std::size_t i = 0; i < after.size(); ++i)
        for (std::size_t j = i + 1; j < after.size(); ++j)
            ZORVA_FUZZ_CHECK(!zcore::ascii_iequals(after[i].name, after[j].name));
    return 0;
}
