// Screenshots and save thumbnails from a frame read back from the renderer.
//
//   ScreenshotRequest                 what the screenshot command leaves for the frame's read-back
//   screenshot_request(name, origin)  the request for `screenshot NAME`: the user's own text names any
//                                     path; text from elsewhere one new PNG file in the game's folder
//   png_encode_rgb(rgba, w, h)        a PNG of the frame's colours (alpha dropped)
//   screenshot_path(request, dir)     the requested path (".png" added when it has no extension), or
//                                     the first free kraskNNNN.png in the game's folder
//   thumbnail_block(rgba, w, h)       the 57,608-byte "ZTHB" block: the centred 16:9 part at 160 x 90
//   screenshot_write / thumbnail_write   the files, written whole through a temporary file, with the
//                                     console line each prints
#pragma once

#include "zcore/cmd.h"
#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

// A request without a path asks for the next numbered file. With `outside` the path is one checked file
// name inside the game's folder, and the shot never replaces a file that is already there: text from a
// server, a demo, the game program or a mod can then add pictures but never overwrite a config or a save.
struct ScreenshotRequest {
    std::optional<std::string> path;
    bool outside = false;
};

inline constexpr std::string_view kScreenshotExtension = "png";

// `screenshot NAME` from text of `origin`. The user's own text keeps the name as a path (relative ones
// from the current directory; absolute ones allowed); from anywhere else the name must be one file name,
// and its extension becomes "png". An empty name asks for the next numbered file.
zcore::Result<ScreenshotRequest> screenshot_request(std::string_view name, zcore::CmdOrigin origin);

inline constexpr uint32_t kThumbWidth = 160;
inline constexpr uint32_t kThumbHeight = 90;
inline constexpr std::size_t kThumbBlockSize = 8 + kThumbWidth * kThumbHeight * 4;

zcore::Result<std::vector<uint8_t>> png_encode_rgb(std::span<const uint8_t> rgba, uint32_t width,
                                                   uint32_t height);

// Refuses an outside request whose name is not one plain file name (the request was not made by
// screenshot_request).
zcore::Result<std::filesystem::path> screenshot_path(const ScreenshotRequest& request,
                                                     const std::filesystem::path& game_folder);

std::vector<uint8_t> thumbnail_block(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// The line to print: "Wrote {}\n" or "screenshot: {}\n".
std::string screenshot_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                             const ScreenshotRequest& request, const std::filesystem::path& game_folder);
// Empty on success, else "couldn't write {}: {}\n".
std::string thumbnail_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                            const std::filesystem::path& path);

} // namespace zorva::program
