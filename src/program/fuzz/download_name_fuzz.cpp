// The names a ZorvaWorld server gives for its game folder and its files, as the program joins them onto
// the user's folder: an allowed file name is relative, has no "..", and stays inside the folder; the
// game folder is one plain component or "zw", and its folder lies below the user's folder of downloads,
// never in a game folder of the user's (where the user's configuration is read as the user's) or in the
// root of mods.
#include "src/host/user_dir.h"

#include "tests/support/fuzz.h"
#include "zclient/zw_connection.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{text("../x\nmaps/start.bsp"), text("kx1\n../../../../x/pwn.bsp"),
                                text("C:\nsound/a/b.wav"),    text("...\nprogs/..\\x.mdl"),
                                text("KX1\nmaps/x.lit"),      text("mods\nprogs/a.mdl")};
});

bool inside(const std::filesystem::path& root, const std::filesystem::path& p) {
    auto rel = p.lexically_normal().lexically_relative(root.lexically_normal());
    return !rel.empty() && rel.begin()->string() != ".." && !rel.is_absolute();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t nl = text.find('\n');
    const std::string_view folder_name = text.substr(0, nl);
    const std::string_view file = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);

    const std::string folder = zclient::zw_game_folder(folder_name);
    ZORVA_FUZZ_CHECK(!folder.empty());
    ZORVA_FUZZ_CHECK(folder.find('/') == std::string::npos && folder.find('\\') == std::string::npos);
    ZORVA_FUZZ_CHECK(folder != "." && folder != "..");
    const std::filesystem::path root = "/fuzz-user";
    auto game = zorva::host::download_folder_path(root, folder);
    if (game) {
        // Strictly below root/downloads: the first part is that folder, and a folder of its own follows.
        auto rel = game->lexically_normal().lexically_relative(root);
        auto part = rel.begin();
        ZORVA_FUZZ_CHECK(part != rel.end() && part->string() == zorva::host::kDownloadsFolder);
        ZORVA_FUZZ_CHECK(++part != rel.end() && !part->empty() && part->string() != "." &&
                         part->string() != "..");
        ZORVA_FUZZ_CHECK(++part == rel.end());
        ZORVA_FUZZ_CHECK(inside(root / std::string(zorva::host::kDownloadsFolder), *game));
    }

    if (zclient::zw_download_name_allowed(file)) {
        ZORVA_FUZZ_CHECK(file.find("..") == std::string_view::npos);
        ZORVA_FUZZ_CHECK(!file.empty() && file.front() != '/');
        ZORVA_FUZZ_CHECK(file.find('\\') == std::string_view::npos &&
                         file.find(':') == std::string_view::npos);
        if (game) ZORVA_FUZZ_CHECK(inside(*game, *game / std::filesystem::path(std::string(file))));
    }
    return 0;
}
