#include "src/mods/mods_list.h"

#include "zcore/ascii.h"

#include "tests/support/fuzz.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("title \"Aardvark\"\ndescription one\nbase talvik\n\x01readme\n=====\n*** Title ***\nrequires: "
             "Talvik 1.2 (x)\n"),
        text("base ../x\ntitle\ndescription \"\"\n\x02\xff\xfe garbage \t\t\n\x02needs: none\nmod needed: "
             "aard\n"),
    };
});

// One shared folder tree: the input's first part is the mod's modinfo.txt, the part after a byte 1 its
// readme, the part after a byte 2 its other text file.
const zsupport::TempDir& tree() {
    static const zsupport::TempDir t;
    return t;
}

} // namespace

// Whatever a mod's text files hold, the list ends, a named base is installed, a readme gives at most
// six lines of printable ASCII, and every name in the list may stand in command text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\x01');
    const std::string_view modinfo = input.substr(0, a);
    const std::string_view rest = a == std::string_view::npos ? std::string_view{} : input.substr(a + 1);
    const size_t b = rest.find('\x02');
    const std::string_view readme = rest.substr(0, b);
    const std::string_view other = b == std::string_view::npos ? std::string_view{} : rest.substr(b + 1);

    const zsupport::TempDir& t = tree();
    t.write("base/talvik/pak0.pak", "");
    t.write("base/aardvark/maps/x.bsp", "");
    t.write("base/mod/maps/x.bsp", "");
    t.write("base/mod/modinfo.txt", modinfo);
    t.write("base/mod/readme.txt", readme);
    t.write("base/mod/notes.txt", other);
    auto list = zorva::mods::mods_list_build(std::vector<std::filesystem::path>{t / "base"});
    ZORVA_FUZZ_CHECK(list.size() == 3);
    for (const auto& e : list) {
        ZORVA_FUZZ_CHECK(zorva::mods::mod_folder_name_usable(e.name));
        if (e.base.kind == zorva::mods::ModBase::Kind::dir) {
            bool installed = false;
            for (const auto& other : list)
                installed = installed || zcore::ascii_iequals(other.name, e.base.name);
            ZORVA_FUZZ_CHECK(installed);
        }
        for (const std::string& line : e.description) ZORVA_FUZZ_CHECK(!line.empty());
        if (zcore::ascii_lower(modinfo).find("description") == std::string::npos) {
            ZORVA_FUZZ_CHECK(e.description.size() <= 6);
            for (const std::string& line : e.description)
                for (char c : line) ZORVA_FUZZ_CHECK(c >= ' ' && c <= '~');
        }
    }
    return 0;
}
