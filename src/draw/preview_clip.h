// The built-in preview clips of six add-ons: 48 frames each, every frame one zlib stream of RGB bytes.
//
//   kPreviewClipKeys                  the add-on keys that have a clip
//   preview_clip_builtin(key)         a clip's bytes (generated at build time), empty for other keys
//   preview_clip_frame_number(text)   the frame of a name's frame part ("007", "7", "+7"), or none
//   preview_clip_frame(clip, frame)   one frame's RGBA pixels from the clip's bytes, or none
//
// Container "ZAV1": magic, u16 width 1..512, u16 height 1..512, u16 frame count 48, u16 header size 12
// (little-endian), then each frame as a u32 length and that many bytes of one zlib stream holding exactly
// width x height x 3 bytes. The frames fill the clip exactly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::draw {

inline constexpr std::array<std::string_view, 6> kPreviewClipKeys = {"sticky",   "goggles",   "railgun",
                                                                     "hookshot", "boomerang", "portalgun"};
inline constexpr uint16_t kPreviewClipFrames = 48, kPreviewClipHeader = 12, kPreviewClipMaxSide = 512;

std::span<const uint8_t> preview_clip_builtin(std::string_view key);

std::optional<uint64_t> preview_clip_frame_number(std::string_view text);

struct ClipFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
std::optional<ClipFrame> preview_clip_frame(std::span<const uint8_t> clip, uint64_t frame);

} // namespace zorva::draw
