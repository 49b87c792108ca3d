#include "src/program/blood_commands.h"

#include "src/program/host.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace zorva::program {

namespace {

// The whole argument a decimal number ("inf" and "nan" too); anything else fails.
std::optional<float> strict_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string s(text);
    const char* first = s.c_str();
    if (*first == '+') ++first;
    float v = 0;
    auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too large a number is still a number: the clamp takes it to the end of the range.
        v = s.find('-') == 0 ? -INFINITY : INFINITY;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

void cmd_blood_test(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const auto& argv = args.argv;
    const float distance =
        blood_test_distance(argv.size() >= 2 ? std::optional<std::string_view>(argv[1]) : std::nullopt);
    const bool burst = argv.size() >= 3 && argv[2] == "burst";
    const zclient::ClientState& cl = host.client.state;
    zcore::Vec3 eye =
        cl.view_entity < cl.entities.size() ? cl.entities[cl.view_entity].origin : zcore::Vec3{};
    eye.z += cl.view_height;
    const double p = cl.view_angles.x * std::numbers::pi / 180, y = cl.view_angles.y * std::numbers::pi / 180;
    const zcore::Vec3 dir{static_cast<float>(std::cos(p) * std::cos(y)),
                          static_cast<float>(std::cos(p) * std::sin(y)), static_cast<float>(-std::sin(p))};
    blood::blood_test_queue(
        host.blood, {eye.x + distance * dir.x, eye.y + distance * dir.y, eye.z + distance * dir.z}, burst);
}

constexpr zui::CommandBinding kBloodBindings[] = {{"blood_test", cmd_blood_test}};

} // namespace

float blood_test_distance(std::optional<std::string_view> argument) {
    std::optional<float> v = argument ? strict_number(*argument) : std::nullopt;
    // NaN is a number to the parser but no distance: it counts as the lower end.
    if (!v) return 64;
    if (std::isnan(*v)) return 1;
    return std::clamp(*v, 1.0f, 1024.0f);
}

std::span<const zui::CommandBinding> blood_command_bindings() {
    return kBloodBindings;
}

} // namespace zorva::program
