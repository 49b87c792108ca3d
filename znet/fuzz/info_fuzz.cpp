// info_set_value with any key and value on any info text: the input is split at its first two zero
// bytes into the text, the key and the value. The result never passes the limit, a refused change
// leaves the text as it was, and an accepted one can be read back.
#include "tests/support/fuzz.h"
#include "znet/info_string.h"

#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> parts(std::string_view info, std::string_view key, std::string_view value) {
    std::vector<uint8_t> out(info.begin(), info.end());
    out.push_back(0);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        parts("\\name\\player\\team\\red", "name", "new\\name\"x"),
        parts("\\a\\1\\b", "b", ""),
        parts("", "\\\\", "v"),
        parts("\\k\\" + std::string(500, 'x'), "other", "long value"),
    };
});

std::string strip(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\\' && c != '"') out.push_back(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t z1 = in.find('\0');
    const size_t z2 = z1 == std::string_view::npos ? z1 : in.find('\0', z1 + 1);
    std::string info(in.substr(0, z1));
    std::string_view key = z1 == std::string_view::npos ? std::string_view() : in.substr(z1 + 1, z2 - z1 - 1);
    std::string_view value = z2 == std::string_view::npos ? std::string_view() : in.substr(z2 + 1);
    const size_t limit = 64 + size % 512;
    const std::string before = info;
    const bool ok = znet::info_set_value(info, key, value, limit);
    if (!ok) {
        ZORVA_FUZZ_CHECK(info == before);
        return 0;
    }
    ZORVA_FUZZ_CHECK(info.size() <= limit);
    const std::string k = strip(key), v = strip(value);
    // The key cannot smuggle pairs in: what was set reads back whole.
    if (!k.empty() && !v.empty()) ZORVA_FUZZ_CHECK(znet::info_value_for_key(info, k) == v);
    if (!k.empty() && v.empty()) ZORVA_FUZZ_CHECK(znet::info_value_for_key(info, k).empty());
    return 0;
}
