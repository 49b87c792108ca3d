// Screenshots and save thumbnails from a frame read back from the renderer.
//
//   png_encode_rgb(rgba, w, h)        a PNG of the frame's colours (alpha dropped)
//   screenshot_path(request, dir)     the requested path (".png" added when it has no extension), or
//                                     the first free kraskNNNN.png in the game's folder
//   thumbnail_block(rgba, w, h)       the 57,608-byte "ZTHB" block: the centred 16:9 part at 160 x 90
//   screenshot_write / thumbnail_write   the files, with the console line each prints
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::program {

inline constexpr uint32_t kThumbWidth = 160;
inline constexpr uint32_t kThumbHeight = 90;
inline constexpr std::size_t kThumbBlockSize = 8 + kThumbWidth * kThumbHeight * 4;

zcore::Result<std::vector<uint8_t>> png_encode_rgb(std::span<const uint8_t> rgba, uint32_t width,
                                                   uint32_t height);

std::filesystem::path screenshot_path(const std::optional<std::string>& requested,
                                      const std::filesystem::path& game_folder);

std::vector<uint8_t> thumbnail_block(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// The line to print: "Wrote {}\n" or "screenshot: {}\n".
std::string screenshot_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                             const std::optional<std::string>& requested,
                             const std::filesystem::path& game_folder);
// Empty on success, else "couldn't write {}: {}\n".
std::string thumbnail_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                            const std::filesystem::path& path);

} // namespace zorva::program
