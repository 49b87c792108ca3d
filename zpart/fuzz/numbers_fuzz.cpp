// The lenient number readers against the standard conversions on the prefix their grammar accepts.
#include "zpart/numbers.h"

#include "tests/support/fuzz.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{text("  1.5abc"),    text("-.25"),   text("1e3x"),
                                text("0x1F"),        text("010"),    text("-2147483648"),
                                text("99999999999"), text("+.5e-3"), text(" -x")};
});

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal prefix the float grammar takes (sign, digits with an optional point, an exponent only
// when digits follow it), or empty when it has no digit.
std::string float_prefix(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return {};
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t e = j;
        while (j < s.size() && digit(s[j])) ++j;
        if (j > e) end = j;
    }
    return s.substr(0, end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    // Whatever the bytes, the readers answer.
    (void)zpart::part_parse_float(all);
    (void)zpart::part_parse_int(all);
    for (uint32_t radix : {0u, 2u, 8u, 10u, 16u, 36u, 37u}) {
        auto r = zpart::part_parse_int_prefix(all, radix);
        ZORVA_FUZZ_CHECK(r.rest.size() <= all.size());
    }
    // Against the C library on text that starts with no Unicode-only white space.
    std::string s = all.substr(0, all.find('\0'));
    std::size_t lead = s.find_first_not_of(" \t\n\v\f\r");
    std::string body = lead == std::string::npos ? std::string() : s.substr(lead);
    if (!body.empty() && static_cast<uint8_t>(body[0]) >= 0x80) return 0;

    std::string prefix = float_prefix(body);
    float mine = zpart::part_parse_float(s);
    if (prefix.empty()) {
        ZORVA_FUZZ_CHECK(mine == 0.0f);
    } else {
        errno = 0;
        float want = std::strtof(prefix.c_str(), nullptr);
        if (errno == 0 && std::isfinite(want) && want != 0.0f) ZORVA_FUZZ_CHECK(mine == want);
        if (errno == ERANGE) ZORVA_FUZZ_CHECK(mine == 0.0f || std::isfinite(mine));
    }

    for (int radix : {0, 8, 10, 16}) {
        char* end = nullptr;
        errno = 0;
        long long want = std::strtoll(s.c_str(), &end, radix);
        auto r = zpart::part_parse_int_prefix(s, static_cast<uint32_t>(radix));
        std::size_t want_rest = s.size() - static_cast<std::size_t>(end - s.c_str());
        ZORVA_FUZZ_CHECK(r.rest.size() == want_rest);
        if (errno == 0 && want >= -4294967295LL && want <= 4294967295LL) {
            uint32_t magnitude = static_cast<uint32_t>(want < 0 ? -want : want);
            int32_t expect = static_cast<int32_t>(want < 0 ? 0u - magnitude : magnitude);
            ZORVA_FUZZ_CHECK(r.value == expect);
        }
    }
    return 0;
}
