// The path guards from arbitrary names: whatever a name holds, an accepted one stays inside its folder
// and names nothing Windows would open as something else.
#include "zcore/path.h"
#include "zcore/platform.h"

#include "tests/support/fuzz.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("maps/e1m1.bsp"), text("..\\..\\x"), text("saves/s0.sav"), text("C:/Windows/win.ini"),
        text("sound/con.wav"), text("a/./b//c"),  text("x.bsp:stream"), text("lpt9.txt "),
        text("\\\\server\\s"), text("kx1"),       text("mod./x"),       text("caf\xc3\xa9/\x7f"),
        text("shot?.png"),     text("/tmp/a|b"),  text("config.cfg"),   text("C:x"),
    };
});

// A component Windows would not take as the plain name it reads as.
bool windows_trouble(std::string_view part) {
    if (part.empty() || part == ".") return false;
    if (part == ".." || part.find(':') != std::string_view::npos) return true;
    if (part.back() == '.' || part.back() == ' ') return true;
    std::string stem(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = zcore::ascii_lower_char(c);
    if (stem == "con" || stem == "nul" || stem == "aux" || stem == "prn") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

void check_parts(std::string_view path) {
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = path.size();
        ZORVA_FUZZ_CHECK(!windows_trouble(path.substr(at, end - at)));
        at = end + 1;
    }
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        ZORVA_FUZZ_CHECK(u >= 0x20 && u != 0x7F);
    }
}

// `inner` is `base` itself or below it, part by part.
bool under(const fs::path& base, const fs::path& inner) {
    auto b = base.begin();
    auto i = inner.begin();
    for (; b != base.end(); ++b, ++i) {
        if (i == inner.end() || *b != *i) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const fs::path base("/base/kx1");

    if (auto checked = zcore::game_path_check(name)) {
        ZORVA_FUZZ_CHECK(zcore::game_path_ok(name));
        ZORVA_FUZZ_CHECK(checked->find('\\') == std::string::npos);
        ZORVA_FUZZ_CHECK(checked->find("..") == std::string::npos);
        ZORVA_FUZZ_CHECK(!checked->empty() && checked->front() != '/');
        check_parts(*checked);
        const fs::path joined = (base / *checked).lexically_normal();
        ZORVA_FUZZ_CHECK(under(base, joined));
    } else {
        ZORVA_FUZZ_CHECK(!zcore::game_path_ok(name));
    }

    if (zcore::game_dir_name_ok(name)) {
        ZORVA_FUZZ_CHECK(name.find_first_of("/\\") == std::string_view::npos);
        ZORVA_FUZZ_CHECK(name != "." && name != "..");
        check_parts(name);
        const fs::path joined = (fs::path("/base") / std::string(name)).lexically_normal();
        ZORVA_FUZZ_CHECK(joined.parent_path() == fs::path("/base"));
    }

    // Text through the wide-character form of the platform's calls: UTF-8 comes back as it went in,
    // anything else as its lossy form, and any wide text (lone surrogates too) gives valid UTF-8.
    ZORVA_FUZZ_CHECK(zcore::utf8_from_wide(zcore::wide_from_utf8(name)) == zcore::utf8_lossy(name));
    if (zcore::is_valid_utf8(name)) ZORVA_FUZZ_CHECK(zcore::path_text(zcore::path_from_text(name)) == name);
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    ZORVA_FUZZ_CHECK(zcore::is_valid_utf8(zcore::utf8_from_wide(wide)));

    auto joined = zcore::user_path_join(base, name);
    if (joined) {
        ZORVA_FUZZ_CHECK(under(base, *joined));
        ZORVA_FUZZ_CHECK(*joined != base);
        check_parts(name);
        ZORVA_FUZZ_CHECK(zcore::created_name_chars_ok(name));
    } else {
        ZORVA_FUZZ_CHECK(!joined.error().empty());
    }

    // One file name: a single part that every system creates as the name it reads.
    if (auto one = zcore::file_name_check(name); one) {
        ZORVA_FUZZ_CHECK(name.find_first_of("/\\") == std::string_view::npos);
        ZORVA_FUZZ_CHECK(name != "." && name != ".." && !name.empty());
        ZORVA_FUZZ_CHECK(zcore::created_name_chars_ok(name));
        check_parts(name);
        ZORVA_FUZZ_CHECK(joined && joined->parent_path() == base);
    } else {
        for (char c : one.error()) ZORVA_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }

    // A command's file argument: outside text is held to user_path_join; the user's own text may also
    // name an absolute path, but never one with a byte no system takes.
    auto outside = zcore::command_file_path(base, name, false);
    ZORVA_FUZZ_CHECK(outside.ok() == joined.ok());
    if (outside) ZORVA_FUZZ_CHECK(*outside == *joined);
    if (auto own = zcore::command_file_path(base, name, true)) {
        if (zcore::path_from_text(name).is_absolute()) {
            for (char c : name) ZORVA_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
            ZORVA_FUZZ_CHECK(own->has_filename());
        } else {
            ZORVA_FUZZ_CHECK(joined && *own == *joined);
        }
    }
    return 0;
}
