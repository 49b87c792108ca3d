// sprintf: printf-like formatting with the game's own number texts and %v for vectors. The output is cut
// to 1023 bytes, and filling stops there, so an absurd width or precision costs nothing.
#include "zvm/builtin_ops.h"

#include "zcore/game_text.h"
#include "zvm/builtins_text_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zvm {
namespace {

using namespace text_builtins_impl;

// Past this many digits after the point a float's exact decimal expansion is only zeros (the smallest
// subnormal needs 149), so a larger precision only appends zeros, which the 1023-byte cut bounds.
constexpr uint64_t kMaxPrintedPrecision = 1100;

std::string non_finite(float v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "inf" : "-inf";
}

std::string fixed_text(float v, uint64_t precision) {
    if (!std::isfinite(v)) return non_finite(v);
    const int p = static_cast<int>(std::min(precision, kMaxPrintedPrecision));
    std::vector<char> buf(static_cast<size_t>(p) + 64);
    // to_chars is exact and ignores the C locale, which could make the point a comma.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(v),
                             std::chars_format::fixed, p);
    return std::string(buf.data(), res.ptr);
}

std::string scientific_text(float v, uint64_t precision) {
    if (!std::isfinite(v)) return non_finite(v);
    const int p = static_cast<int>(std::min(precision, kMaxPrintedPrecision));
    std::vector<char> buf(static_cast<size_t>(p) + 64);
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(v),
                             std::chars_format::scientific, p);
    // The library writes e+03; game text writes e3 and e-4.
    std::string s(buf.data(), res.ptr);
    const size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string_view exp = std::string_view(s).substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        negative = exp[0] == '-';
        exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(exp);
}

struct Spec {
    bool plus = false, left = false, zero = false;
    std::optional<uint64_t> width, precision;
};

VmResult<void> pf_sprintf(Vm& vm, VmHost&) {
    ZCORE_TRY(auto format_arg, parm_bytes(vm, 0));
    const std::string format = std::move(format_arg);
    const uint32_t argc = vm.argc;
    std::string out;
    uint32_t k = 1;
    auto has_arg = [&](uint32_t i) { return i < argc && i <= 7; };
    auto arg_float = [&](uint32_t i) { return has_arg(i) ? vm_parm_float(vm, i) : 0.0f; };

    size_t i = 0;
    while (i < format.size() && out.size() < kTempStringMax) {
        const char ch = format[i];
        if (ch != '%') {
            out.push_back(ch);
            ++i;
            continue;
        }
        if (i + 1 >= format.size()) break; // a lone '%' at the end
        if (format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        ++i;
        Spec spec;
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '+')
                spec.plus = true;
            else if (f == '-')
                spec.left = true;
            else if (f == '0')
                spec.zero = true;
            else if (f != ' ' && f != '#')
                break;
        }
        // vm_format_count reads '*' from argument k (which it checks against argc itself) or digits.
        FormatCount width = vm_format_count(vm, format, i, k);
        spec.width = width.count;
        i = width.position;
        k = width.next_arg;
        if (i < format.size() && format[i] == '.') {
            FormatCount prec = vm_format_count(vm, format, i + 1, k);
            spec.precision = prec.count ? prec.count : std::optional<uint64_t>(0);
            i = prec.position;
            k = prec.next_arg;
        }
        while (i < format.size() && std::string_view("Lhjltz").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) break; // an unfinished last conversion is dropped
        const char c = format[i++];
        const uint32_t arg = k++;
        const float v = arg_float(arg);
        const uint64_t p = spec.precision.value_or(6);
        std::string text;
        bool numeric_sign = false; // conversions that take the plus flag
        switch (c) {
        case 'd':
        case 'i':
            text = vm_integer_text(zcore::float_to_int(v));
            numeric_sign = true;
            break;
        case 'u':
            text = std::to_string(static_cast<uint32_t>(zcore::float_to_int(v)));
            break;
        case 'x':
        case 'X': {
            char buf[16];
            std::snprintf(buf, sizeof buf, c == 'x' ? "%x" : "%X",
                          static_cast<unsigned>(zcore::float_to_int(v)));
            text = buf;
            break;
        }
        case 'c':
            text.assign(1, static_cast<char>(zcore::float_to_int(v) & 0xFF));
            break;
        case 'e':
        case 'E':
            text = scientific_text(v, p);
            numeric_sign = true;
            break;
        case 'f':
        case 'F':
            text = fixed_text(v, p);
            numeric_sign = true;
            break;
        case 'g':
        case 'G':
            text = vm_general_text(v);
            numeric_sign = true;
            break;
        case 's':
        case 'S': {
            if (has_arg(arg)) {
                ZCORE_TRY(auto s, parm_bytes(vm, arg));
                text = std::move(s);
            }
            if (spec.precision && text.size() > *spec.precision)
                text.resize(static_cast<size_t>(*spec.precision));
            break;
        }
        case 'v':
        case 'V': {
            const zcore::Vec3 vec = has_arg(arg) ? vm_parm_vector(vm, arg) : zcore::Vec3{};
            for (int n = 0; n < 3; ++n) {
                if (n) text.push_back(' ');
                text += spec.precision ? fixed_text(vec[n], *spec.precision) : vm_general_text(vec[n]);
            }
            break;
        }
        default:
            text = std::string("%") + c;
            break;
        }
        // -0.0 passes the v >= 0 test but its fixed and scientific texts already start with '-'.
        if (numeric_sign && spec.plus && !std::isnan(v) && v >= 0 && (text.empty() || text[0] != '-'))
            text.insert(text.begin(), '+');
        text = zcore::utf8_lossy(text);

        const uint64_t width_wanted = spec.width.value_or(0);
        if (width_wanted > text.size()) {
            // Never fill past the output's limit.
            const size_t room = kTempStringMax > out.size() ? kTempStringMax - out.size() : 0;
            const size_t fill = static_cast<size_t>(std::min<uint64_t>(width_wanted - text.size(), room));
            if (spec.left) {
                text.append(fill, ' ');
            } else if (spec.zero && c != 's' && c != 'S') {
                const size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
                text.insert(at, fill, '0');
            } else {
                text.insert(0, fill, ' ');
            }
        }
        out += text;
    }
    vm_return_temp_string(vm, cut(std::move(out), kTempStringMax));
    return vm_ok();
}

} // namespace

VmResult<void> ops::sprintf(Vm& vm, VmHost& host) {
    return pf_sprintf(vm, host);
}

} // namespace zvm
