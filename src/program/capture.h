// Screenshots and save thumbnails from a frame read back from the renderer.
//
//   ScreenshotRequest                 what the screenshot command leaves for the frame's read-back
//   screenshot_request(name, origin)  the request for `screenshot NAME`: a name inside the game's
//                                     user-data folder; text from elsewhere than the user only one new
//                                     PNG file there
//   screenshot_path(request, dir)     the requested name in the game's folder (".png" added when it has
//                                     no extension), or the first free kraskNNNN.png there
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

// A request without a path asks for the next numbered file. The path is always relative to the game's
// user-data folder: any text can run `screenshot`, so no name reaches outside the user's own pictures.
// With `outside` the path is one checked file name, and the shot never replaces a file that is already
// there: text from a server, a demo, the game program or a mod can then add pictures but never
// overwrite a config or a save.
struct ScreenshotRequest {
    std::optional<std::string> path;
    bool outside = false;
    // The folder the name is joined onto in place of the game's user folder (a bug report's own folder,
    // which the user may have put anywhere); the name is checked against it the same way.
    std::optional<std::filesystem::path> folder = std::nullopt;
};

inline constexpr std::string_view kScreenshotExtension = "png";

// `screenshot NAME` from text of `origin`. An absolute name, or one that leaves the folder ("..", a
// drive, a leading backslash), is refused from every origin. The user's own text may name sub-folders
// and any extension; from anywhere else the name must be one file name, and its extension becomes
// "png". An empty name asks for the next numbered file.
zcore::Result<ScreenshotRequest> screenshot_request(std::string_view name, zcore::CmdOrigin origin);

inline constexpr uint32_t kThumbWidth = 160;
inline constexpr uint32_t kThumbHeight = 90;
inline constexpr std::size_t kThumbBlockSize = 8 + kThumbWidth * kThumbHeight * 4;

// Refuses a request whose name would leave the folder, and an outside request whose name is not one
// plain file name (for requests not made by screenshot_request).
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
