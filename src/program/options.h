// The command line as start-up reads it.
//
//   arg_index(args, name)           first argument equal to an option name, ASCII case folded
//   arg_value(args, name)           the argument after an option, when there is one
//   parse_unsigned_strict(text)     optional '+', digits only, no overflow of 32 bits
//   parse_port(text)                the same within 16 bits
//   StartOptions, start_options_read   what start-up takes from the arguments, or the refusal
//   StartRefusal                    the message and exit code of a refused command line
//   kMaxFrameSide                   the largest -width or -height start-up takes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::program {

std::optional<std::size_t> arg_index(const std::vector<std::string>& args, std::string_view name);
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name);
bool arg_present(const std::vector<std::string>& args, std::string_view name);

std::optional<uint32_t> parse_unsigned_strict(std::string_view text);
std::optional<uint16_t> parse_port(std::string_view text);
// The standard decimal floating-point syntax, the whole text; none otherwise.
std::optional<double> parse_double(std::string_view text);

// The renderer's targets are at most 16384 pixels a side (and so one frame's read-back at most 1 GiB,
// what every Vulkan device takes in one allocation); a larger window or headless size is refused before
// anything is made for it, instead of failing deep inside the renderer or the capture.
inline constexpr uint32_t kMaxFrameSide = 16384;

struct StartOptions {
    std::optional<double> fixed_step; // seconds
    std::optional<std::string> userdir;
    std::optional<std::string> basedir;
    bool dedicated = false;
    bool realtime = false;
    bool headless = false;
    uint32_t width = 1280;
    uint32_t height = 720;
    std::optional<double> autoquit;
    bool nosound = false;
    std::optional<uint16_t> port;
    // "maxplayers N" lines to run after host initialisation, -listen's first.
    std::vector<uint32_t> maxplayers;
};

struct StartRefusal {
    std::string message;
    int exit_code = 2;
};

std::variant<StartOptions, StartRefusal> start_options_read(const std::vector<std::string>& args);

} // namespace zorva::program
