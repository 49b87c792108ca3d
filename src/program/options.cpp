/*
 * Turns the argument list into start-up options or a refusal with a message and exit code. Options
 * are looked up by name, so their order on the command line does not matter, and numbers go
 * through parsers that return none instead of a partial result. Only a bad -fixedstep or an
 * oversized frame side refuses the start; an unreadable number elsewhere leaves the default or an
 * unset value.
 */
#include "src/program/options.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace zorva::program {

std::optional<std::size_t> arg_index(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 0; i < args.size(); ++i)
        if (zcore::ascii_iequals(args[i], name)) return i;
    return std::nullopt;
}

// The next argument is taken as it stands, even when it is another option. "-width -nosound"
// yields "-nosound", which the number parser turns down, so the width stays 1280.
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name) {
    auto i = arg_index(args, name);
    if (!i || *i + 1 >= args.size()) return std::nullopt;
    return args[*i + 1];
}

bool arg_present(const std::vector<std::string>& args, std::string_view name) {
    return arg_index(args, name).has_value();
}

std::optional<uint32_t> parse_unsigned_strict(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // v is at most UINT32_MAX before this step, so the result fits 64 bits. Testing after each
        // digit refuses 4294967296 and stops early on longer input.
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

std::optional<uint16_t> parse_port(std::string_view text) {
    auto v = parse_unsigned_strict(text);
    if (!v || *v > UINT16_MAX) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

std::optional<double> parse_double(std::string_view text) {
    std::string_view t = text;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    // strtod takes inf and nan as the standard syntax does; from_chars is not in every library yet.
    std::string copy(t);
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    // The whole text must be consumed, so "60hz" is refused rather than read as 60.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return v;
}

std::variant<StartOptions, StartRefusal> start_options_read(const std::vector<std::string>& args) {
    StartOptions o;
    if (arg_present(args, "-fixedstep")) {
        if (arg_present(args, "-realtime") || arg_present(args, "-dedicated"))
            return StartRefusal{"-fixedstep cannot be combined with -realtime or -dedicated", 2};
        auto text = arg_value(args, "-fixedstep");
        auto hz = text ? parse_double(*text) : std::nullopt;
        // parse_double lets inf and nan through, so finiteness is tested here. A frequency of 50
        // gives a step of 0.02 seconds.
        if (!hz || !std::isfinite(*hz) || *hz < 1 || *hz > 1000)
            return StartRefusal{"-fixedstep needs a frequency from 1 to 1000 Hz", 2};
        o.fixed_step = 1.0 / *hz;
    }
    o.userdir = arg_value(args, "-userdir");
    o.basedir = arg_value(args, "-basedir");
    o.dedicated = arg_present(args, "-dedicated");
    // A dedicated server implies both real time and headless, whether or not those options are
    // given.
    o.realtime = o.dedicated || arg_present(args, "-realtime");
    o.headless = o.dedicated || arg_present(args, "-headless");
    if (auto w = arg_value(args, "-width"))
        if (auto v = parse_unsigned_strict(*w)) o.width = *v;
    if (auto h = arg_value(args, "-height"))
        if (auto v = parse_unsigned_strict(*h)) o.height = *v;
    for (auto [name, side] : {std::pair{"-width", o.width}, std::pair{"-height", o.height}})
        if (side > kMaxFrameSide)
            return StartRefusal{
                fmt::format("{} {} is too large: at most {} pixels", name, side, kMaxFrameSide), 2};
    if (auto a = arg_value(args, "-autoquit"))
        if (auto v = parse_double(*a); v && !std::isnan(*v)) o.autoquit = *v;
    o.nosound = arg_present(args, "-nosound");
    if (auto p = arg_value(args, "-port")) o.port = parse_port(*p);
    // A missing or unreadable count uses the fallback: "-listen -dedicated 4" gives 8 and then 4.
    auto count = [&](std::string_view name, uint32_t fallback) {
        auto v = arg_value(args, name);
        auto n = v ? parse_unsigned_strict(*v) : std::nullopt;
        return n ? *n : fallback;
    };
    if (arg_present(args, "-listen")) o.maxplayers.push_back(count("-listen", 8));
    if (o.dedicated) o.maxplayers.push_back(count("-dedicated", 16));
    return o;
}

} // namespace zorva::program
