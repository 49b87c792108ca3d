/*
 * Turns the words of one console command into changes of debug state and a text reply. Hidden
 * faces are kept in the loaded world, while hidden entity keys, isolation and the camera override
 * are kept in the renderer's VisibilityDebug, so a full reset has to clear both. Texture matching
 * lowers only the texture names, so the command lowers the typed substring before passing it on.
 * Isolation stores just a window index, which is checked again against the current world each time
 * the window is asked for.
 */
#include "zrender/visibility.h"

#include "zrender/renderer_state.h"
#include "zrender/text_numbers.h"

#include <fmt/format.h>

#include <cmath>

namespace zrender {

namespace {

constexpr std::string_view kUsage =
    "r_visibility list [texture substring] | hide/show face <id> | hide/show texture <substring> | "
    "hide/show entity <render key> | isolate <portal index> [camera distance] | reset\n";

// Only ASCII letters change, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// NaN and infinities get fixed spellings before formatting. 64 prints as "64.0", while 24.5 and
// exponent forms stay as formatted.
std::string float_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string s = fmt::format("{}", v);
    // Whole numbers keep a decimal point, so every coordinate reads as a float.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// A face whose texture index has no name never matches, not even an empty substring, which matches
// every named face.
bool matches(const WorldSurface& f, std::span<const std::string> names, std::string_view lower_substring) {
    if (f.texture >= names.size()) return false;
    return lower(names[f.texture]).find(lower_substring) != std::string::npos;
}

// Unlike matches(), a face without a texture name is treated as having an empty one, so an
// unfiltered list still shows it and any non-empty filter drops it.
std::string list_faces(const RenderWorld& w, const VisibilityDebug& d, std::string_view filter) {
    std::string out;
    for (uint32_t i = 0; i < w.surfaces.size(); ++i) {
        const WorldSurface& f = w.surfaces[i];
        std::string_view name = f.texture < w.texture_names.size()
                                    ? std::string_view(w.texture_names[f.texture])
                                    : std::string_view();
        if (lower(name).find(filter) == std::string::npos) continue;
        out += fmt::format("face {} texture {} bounds {} {} {}\n", i, name, visibility_vec_text(f.mins),
                           visibility_vec_text(f.maxs), w.hidden_surfaces.count(i) ? "hidden" : "visible");
    }
    std::string keys;
    for (uint32_t k : d.hidden_entities) keys += (keys.empty() ? "" : ", ") + std::to_string(k);
    out += fmt::format("Hidden entity keys: [{}]\n", keys);
    return out;
}

} // namespace

std::string visibility_vec_text(const std::array<float, 3>& v) {
    return fmt::format("[{}, {}, {}]", float_text(v[0]), float_text(v[1]), float_text(v[2]));
}

// Each search resumes one past the last hit, so the indices come out ascending and without
// duplicates.
std::vector<uint32_t> faces_matching_texture(std::span<const WorldSurface> faces,
                                             std::span<const std::string> names,
                                             std::string_view lower_substring) {
    std::vector<uint32_t> out;
    uint32_t from = 0;
    while (auto next = faces_matching_texture_next(faces, names, lower_substring, from)) {
        out.push_back(*next);
        from = *next + 1;
    }
    return out;
}

std::optional<uint32_t> faces_matching_texture_next(std::span<const WorldSurface> faces,
                                                    std::span<const std::string> names,
                                                    std::string_view lower_substring, uint32_t from) {
    // The 64-bit counter cannot wrap before reaching the size, and a start past the end simply
    // finds nothing.
    for (uint64_t i = from; i < faces.size(); ++i)
        if (matches(faces[i], names, lower_substring)) return static_cast<uint32_t>(i);
    return std::nullopt;
}

bool hidden_key_set_contains(const VisibilityDebug& d, uint32_t key) {
    return d.hidden_entities.count(key) != 0;
}

// Removing a key that is not in the set does nothing.
void hidden_key_set_remove(VisibilityDebug& d, uint32_t key) {
    d.hidden_entities.erase(key);
}

// The stored window index and camera distance keep their old values, which mean nothing once the
// flags are off. Hidden faces belong to the world and are not touched here.
void visibility_debug_clear(VisibilityDebug& d) {
    d.hidden_entities.clear();
    d.isolate = false;
    d.camera_override = false;
}

// The loaded-world check comes first, so without a level even an empty command gets that reply
// instead of the usage text. Unknown verbs and wrong word counts fall through to the usage text at
// the end.
std::string cmd_r_visibility(Renderer& r, std::span<const std::string> words) {
    if (!r.world) return "No level loaded.\n";
    RenderWorld& w = *r.world;
    VisibilityDebug& d = r.visibility;
    const size_t n = words.size();
    if (n == 0) return std::string(kUsage);
    const std::string& verb = words[0];
    if (verb == "reset") {
        visibility_debug_clear(d);
        w.hidden_surfaces.clear();
        return "All debug-hidden elements restored.\n";
    }
    if (verb == "isolate" && (n == 2 || n == 3)) {
        auto index = read_unsigned_decimal(words[1], UINT64_MAX);
        if (!index) return std::string(kUsage);
        if (*index >= w.destinations.size()) return "Invalid portal index.\n";
        std::optional<float> distance;
        if (n == 3) {
            // Index and distance are both checked before any state is written, so a refused
            // command leaves an earlier isolation as it was.
            distance = read_f32(words[2]);
            if (!distance || !std::isfinite(*distance) || *distance < 4.0f || *distance > 4096.0f)
                return "Camera distance must be finite and between 4 and 4096.\n";
        }
        // Isolating without a distance switches off a camera override left by an earlier isolate.
        d.camera_override = distance.has_value();
        d.camera_distance = distance.value_or(0.0f);
        d.isolate = true;
        d.isolated_window = *index;
        const DestinationRecord& win = w.destinations[*index];
        return fmt::format(
            "Isolated portal {}: source obstacles hidden; destination retained. center {}, normal {}, "
            "bounds {} {}\n",
            *index, visibility_vec_text(win.point), visibility_vec_text(win.normal),
            visibility_vec_text(win.box_min), visibility_vec_text(win.box_max));
    }
    // Without a filter word the substring is empty, which lists every face; words after the filter
    // are ignored.
    if (verb == "list") return list_faces(w, d, n >= 2 ? lower(words[1]) : std::string());
    if ((verb == "hide" || verb == "show") && n == 3) {
        bool hide = verb == "hide";
        const std::string& what = words[1];
        if (what == "face" || what == "texture") {
            std::vector<uint32_t> faces;
            if (what == "face") {
                auto face = read_u32_decimal(words[2]);
                if (!face || *face >= w.surfaces.size()) return "Invalid BSP face index.\n";
                faces.push_back(*face);
            } else {
                // A substring that matches nothing is not an error; the reply then reports 0
                // faces.
                faces = faces_matching_texture(w.surfaces, w.texture_names, lower(words[2]));
            }
            for (uint32_t f : faces) {
                if (hide)
                    w.hidden_surfaces.insert(f);
                else
                    w.hidden_surfaces.erase(f);
            }
            // The count is of faces selected, not changed: hiding an already hidden face still
            // counts as 1.
            return fmt::format("{} faces {}.\n", faces.size(), hide ? "hidden" : "restored");
        }
        if (what == "entity") {
            auto key = read_u32_decimal(words[2]);
            if (!key) return std::string(kUsage);
            // Rejected for show as well as hide, before the set is touched, which keeps key 0 out
            // of it.
            if (*key == 0) return "Entity key 0 is shared; choose a nonzero render key.\n";
            if (hide)
                d.hidden_entities.insert(*key);
            else
                hidden_key_set_remove(d, *key);
            return fmt::format("Entity {}: {}\n", *key, hide ? "hidden" : "visible");
        }
    }
    return std::string(kUsage);
}

const DestinationRecord* visibility_isolated_window(const Renderer& r, const zframe::FrameDesc& desc) {
    const VisibilityDebug& d = r.visibility;
    // A frame with no views passes this test too; only two or more switch isolation off.
    if (!d.isolate || !r.world || desc.views.size() > 1) return nullptr;
    // The index was valid when the command stored it, but the world held now may have fewer
    // windows.
    if (d.isolated_window >= r.world->destinations.size()) return nullptr;
    // Points into the world's own list, so it must not be kept past a change of that list or of
    // the world.
    return &r.world->destinations[d.isolated_window];
}

// Compares both box corners and the facing normal, each component within 0.0001. All matches are
// returned in ascending order, and none gives an empty list.
std::vector<uint32_t> isolation_window_faces(const RenderWorld& w, const DestinationRecord& window) {
    auto same = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        // Written as a negated "within tolerance" test, so a NaN component counts as a difference
        // rather than a match.
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(a[i] - b[i]) <= 1e-4f)) return false;
        return true;
    };
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < w.surfaces.size(); ++i) {
        const WorldSurface& s = w.surfaces[i];
        // A back-side face looks against its stored plane, so the normal is flipped first: plane
        // (0, 0, 1) becomes (0, 0, -1). This tells apart two faces that share a box but face
        // opposite ways.
        const float sign = s.back_side ? -1.0f : 1.0f;
        const std::array<float, 3> n{s.plane[0] * sign, s.plane[1] * sign, s.plane[2] * sign};
        if (same(s.mins, window.box_min) && same(s.maxs, window.box_max) && same(n, window.normal))
            out.push_back(i);
    }
    return out;
}

} // namespace zrender
