// The renderer's debugging command `r_visibility`: list the world's faces, hide and show faces, textures
// and entities, and isolate one teleporter window (optionally from a camera in front of it). The host's
// console command hands it the words after its name and prints the text it returns.
//
//   VisibilityDebug                the state the command changes and the frame reads
//   visibility_vec_text            a vector as the command prints it: "[0.0, 64.0, 24.5]"
//   faces_matching_texture(_next)  faces whose texture name contains a lower-cased substring
//   hidden_key_set_contains / hidden_key_set_remove
//   cmd_r_visibility               every outcome, errors included, is the text to print
//   visibility_isolated_window     the window the frame isolates, when it does
//   isolation_window_faces         the world faces that coincide with a window (same box and normal)
#pragma once

#include "zframe/render_types.h"
#include "zrender/teleport_windows.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zrender {

struct Renderer;

struct VisibilityDebug {
    std::set<uint32_t> hidden_entities; // render keys, ascending; key 0 never stored
    bool isolate = false;
    uint64_t isolated_window = 0;
    bool camera_override = false;
    float camera_distance = 0; // 4..4096 while the override is on
};

std::string visibility_vec_text(const std::array<float, 3>& v);

std::vector<uint32_t> faces_matching_texture(std::span<const WorldSurface> faces,
                                             std::span<const std::string> names,
                                             std::string_view lower_substring);
// The first matching face at or after `from`, or none.
std::optional<uint32_t> faces_matching_texture_next(std::span<const WorldSurface> faces,
                                                    std::span<const std::string> names,
                                                    std::string_view lower_substring, uint32_t from);

bool hidden_key_set_contains(const VisibilityDebug& d, uint32_t key);
void hidden_key_set_remove(VisibilityDebug& d, uint32_t key);

// The world unload's part: entities shown again, isolation and the camera override off.
void visibility_debug_clear(VisibilityDebug& d);

std::string cmd_r_visibility(Renderer& r, std::span<const std::string> words);

// Isolation holds only with a loaded world that has the window and a frame of a single view.
const DestinationRecord* visibility_isolated_window(const Renderer& r, const zframe::FrameDesc& desc);
std::vector<uint32_t> isolation_window_faces(const RenderWorld& w, const DestinationRecord& window);

} // namespace zrender
