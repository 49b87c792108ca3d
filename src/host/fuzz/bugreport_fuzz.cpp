/*
 * Feeds arbitrary bytes to the report writer and the folder maker and checks what must hold for
 * any of them. An input is split at its first NUL into a description and a map name, and each half
 * goes into several fields of the state, so the same bytes are written in more than one place of
 * the report.
 */
#include "src/host/bugreport.h"

#include "tests/support/fuzz.h"
#include "tests/support/temp_dir.h"
#include "zcore/json.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text(std::string("it \"broke\" \\ here\t\n\x01", 21) + std::string(1, '\0') + "e1m1"),
        text(std::string("x") + std::string(1, '\0') + "../../x y\xff"),
        text(std::string("\xc3\x28 bad utf-8") + std::string(1, '\0') + "..\\..\\C:\\evil"),
    };
});

} // namespace

// Whatever the description and the server's map name hold, report.json reads back as one JSON object
// with the description in it, and the report folder is made directly inside its base.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zsupport::TempDir dir;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL, `cut` is npos: the whole input becomes the description and the map name stays
    // empty.
    const std::size_t cut = input.find('\0');
    const std::string_view description = input.substr(0, cut);
    const std::string_view map = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    zorva::host::BugReportState state;
    state.map = std::string(map);
    state.level_name = std::string(description);
    state.console_lines = {std::string(description), std::string(map)};
    state.cmdline = {"-password", std::string(map), "+map", std::string(map)};
    state.key_cvars = {{"hud_layout", std::string(description)}};
    const std::string report =
        zorva::host::bugreport_write(state, description, "t", {std::string(map), true, true, true});
    auto json = zcore::json_parse(report);
    ZORVA_FUZZ_CHECK(json.has_value());
    ZORVA_FUZZ_CHECK(json->kind() == zcore::JsonKind::object);
    ZORVA_FUZZ_CHECK(zcore::json_object_get(*json, "text") != nullptr);

    auto folder = zorva::host::bugreport_folder_create(dir.path(), "20240131-235959", map);
    ZORVA_FUZZ_CHECK(static_cast<bool>(folder));
    ZORVA_FUZZ_CHECK(folder->parent_path() == dir.path());
    std::error_code ec;
    // The directory is shared by all runs of the process, so the folder has to go again. Left in
    // place, repeated map names would use up the numbers to 999 and creation would start to fail.
    std::filesystem::remove_all(*folder, ec);
    return 0;
}
