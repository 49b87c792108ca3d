/*
 * Reads the automap cvars into settings, builds wireframe boxes and decides what the explored
 * flags let through. The flags hold one byte per area, indexed by area number, and area 0 means no
 * area.
 */
#include "src/automap/automap.h"

#include <algorithm>
#include <cmath>

namespace zorva::automap {

namespace {

float number(const zcore::CvarRegistry& cvars, std::string_view name) {
    const float v = zcore::cvar_value(cvars, name).value_or(0);
    // NaN has to go here: std::clamp would pass it on, and a test against 0 would take it as on.
    return std::isnan(v) ? 0 : v;
}

// A view or display switch is on when the value rounds to 1 (0.6 and 1.4 both count, 2 does not).
bool rounds_to_one(float v) {
    return std::round(v) == 1;
}

bool flag_set(std::span<const uint8_t> explored, uint32_t area) {
    // The bound is checked before the read, so an area past the end counts as unexplored.
    return area != 0 && area < explored.size() && explored[area] != 0;
}

} // namespace

AutomapSettings automap_cvars(const zcore::CvarRegistry& cvars) {
    AutomapSettings s;
    s.zoom = std::clamp(number(cvars, "cl_automap_zoom"), 0.5f, 3.0f);
    s.alpha = std::clamp(number(cvars, "cl_automap_alpha"), 0.2f, 1.0f);
    s.enabled = number(cvars, "cl_automap") != 0;
    s.top_down = rounds_to_one(number(cvars, "cl_automap_view"));
    s.large = rounds_to_one(number(cvars, "cl_automap_display"));
    s.rotate = number(cvars, "cl_automap_rotate") != 0;
    s.reveal = number(cvars, "cl_automap_reveal") != 0;
    s.markers = number(cvars, "cl_automap_markers") != 0;
    return s;
}

void automap_add_box(std::vector<AutomapLine>& lines, float x0, float y0, float x1, float y1, float z0,
                     float z1, uint8_t kind) {
    const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
    // Bits 0, 1 and 2 of the index pick x, y and z: corner 5 is (x1, y0, z1).
    auto corner = [&](int i) { return Vec3{xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1]}; };
    // The twelve edges join the corners that differ in one axis.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1) {
            // Taking only clear bits yields each edge once, from its lower corner.
            if (a & bit) continue;
            const Vec3 p = corner(a), q = corner(a | bit);
            lines.push_back(AutomapLine{p, q, (p.z + q.z) * 0.5f, 0, 0, kind});
        }
}

bool automap_line_visible(const AutomapLine& line, std::span<const uint8_t> explored, bool reveal) {
    if (reveal || (line.area_a == 0 && line.area_b == 0)) return true;
    return flag_set(explored, line.area_a) || flag_set(explored, line.area_b);
}

bool automap_marker_visible(const AutomapMarker& marker, std::span<const uint8_t> explored, bool reveal) {
    return reveal || marker.area == 0 || flag_set(explored, marker.area);
}

int automap_explored_percent(std::span<const uint8_t> explored, bool reveal) {
    // Entry 0 is left out. Flags {1, 1, 0, 0} give one of three areas, cut down to 33, so 100
    // needs every area explored.
    const std::size_t areas = explored.size() > 1 ? explored.size() - 1 : 0;
    if (reveal || areas == 0) return 100;
    const auto set = static_cast<std::size_t>(
        std::count_if(explored.begin() + 1, explored.end(), [](uint8_t f) { return f != 0; }));
    return static_cast<int>(std::min<std::size_t>(set * 100 / areas, 100));
}

} // namespace zorva::automap
