#include "src/program/capture.h"

#include "src/capture/png.h"

#include "src/host/atomic_file.h"
#include "src/host/path_text.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/lang.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::program {

zcore::Result<ScreenshotRequest> screenshot_request(std::string_view name, zcore::CmdOrigin origin) {
    ScreenshotRequest request;
    request.outside = !zcore::cmd_origin_is_user(origin);
    if (name.empty()) return request;
    if (!request.outside) {
        // Checked now, so a refusal shows when the command runs rather than a frame later; the write
        // joins the name onto the game's folder with the same rule.
        auto checked = zcore::user_path_join({}, name);
        if (!checked) return std::move(checked).take_error();
        request.path = std::string(name);
        return request;
    }
    // Outside text names a picture, nothing else: a config or a save keeps its name only as the stem.
    // Swapping the extension for "png" never makes a name the check would refuse, so it checks once.
    auto one = zcore::file_name_check(name);
    if (!one) return std::move(one).take_error();
    std::string file(name);
    const std::size_t dot = file.rfind('.');
    const bool has_extension = dot != std::string::npos && dot != 0;
    if (!has_extension ||
        !zcore::ascii_iequals(std::string_view(file).substr(dot + 1), kScreenshotExtension)) {
        if (has_extension) file.resize(dot);
        file = fmt::format("{}.{}", file, kScreenshotExtension);
    }
    request.path = std::move(file);
    return request;
}

zcore::Result<std::filesystem::path> screenshot_path(const ScreenshotRequest& request,
                                                     const std::filesystem::path& user_game_folder) {
    const std::filesystem::path& game_folder = request.folder ? *request.folder : user_game_folder;
    if (request.path && request.outside) {
        auto one = zcore::file_name_check(*request.path);
        if (!one) return std::move(one).take_error();
        return game_folder / host::path_from_text(*request.path);
    }
    if (request.path) {
        auto p = zcore::user_path_join(game_folder, *request.path);
        if (!p) return p;
        if (!p->has_extension()) *p += ".png";
        return p;
    }
    for (int i = 0; i < 10000; ++i) {
        auto p = game_folder / fmt::format("krask{:04}.png", i);
        if (!zcore::disk_path_exists(p)) return p;
    }
    return game_folder / "krask.png";
}

std::vector<uint8_t> thumbnail_block(std::span<const uint8_t> rgba, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out{
        'Z', 'T', 'H', 'B', kThumbWidth & 0xFF, kThumbWidth >> 8, kThumbHeight & 0xFF, kThumbHeight >> 8};
    out.reserve(kThumbBlockSize);
    uint64_t rows = 0, cols = 0;
    if (uint64_t{h} * 16 >= uint64_t{w} * 9) {
        cols = w;
        rows = uint64_t{w} * 9 / 16;
    } else {
        rows = h;
        cols = uint64_t{h} * 16 / 9;
    }
    uint64_t xoff = (w - cols) / 2, yoff = (h - rows) / 2;
    uint64_t pixels = std::min<uint64_t>(uint64_t{w} * h, rgba.size() / 4);
    for (uint64_t y = 0; y < kThumbHeight; ++y) {
        uint64_t y0 = yoff + y * rows / kThumbHeight;
        uint64_t y1 = std::min<uint64_t>(
            yoff + std::max((y + 1) * rows / kThumbHeight, y * rows / kThumbHeight + 1), h);
        if (y0 >= y1 || rows == 0) {
            for (uint32_t x = 0; x < kThumbWidth; ++x) out.insert(out.end(), {0, 0, 0, 255});
            continue;
        }
        for (uint64_t x = 0; x < kThumbWidth; ++x) {
            uint64_t x0 = xoff + x * cols / kThumbWidth;
            uint64_t x1 = std::min<uint64_t>(
                xoff + std::max((x + 1) * cols / kThumbWidth, x * cols / kThumbWidth + 1), w);
            uint64_t sum[3] = {0, 0, 0}, count = 0;
            for (uint64_t sy = y0; sy < y1; ++sy)
                for (uint64_t sx = x0; sx < x1; ++sx) {
                    uint64_t i = sy * w + sx;
                    if (i >= pixels) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += rgba[i * 4 + c];
                    ++count;
                }
            count = std::max<uint64_t>(count, 1);
            for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(sum[c] / count));
            out.push_back(255);
        }
    }
    return out;
}

namespace {

// Written whole or not at all: the bytes go to a temporary file beside the name and are moved over it,
// so a crash or a full disk never leaves half a picture, and (with `keep_existing`) a file that is there
// is never replaced.
zcore::Result<void> write_whole(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                bool keep_existing) {
    if (auto dirs = host::make_dirs(path.parent_path()); !dirs) return dirs;
    return keep_existing ? host::write_file_new(path, bytes) : host::write_file_replace(path, bytes);
}

} // namespace

std::string screenshot_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                             const ScreenshotRequest& request, const std::filesystem::path& game_folder) {
    auto png = capture::png_encode_rgb(rgba, width, height);
    if (!png) return zcore::tr("screenshot: {}\n", {png.error()});
    auto path = screenshot_path(request, game_folder);
    if (!path) return zcore::tr("screenshot: {}\n", {path.error()});
    auto written = write_whole(*path, *png, request.outside);
    if (!written) return zcore::tr("screenshot: {}\n", {written.error()});
    return zcore::tr("Wrote {}\n", {host::path_text(*path)});
}

std::string thumbnail_write(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                            const std::filesystem::path& path) {
    auto block = thumbnail_block(rgba, width, height);
    auto written = write_whole(path, block, false);
    if (written) return {};
    // The writer names the file it failed on; the line names the thumbnail once.
    const std::string shown = host::path_text(path);
    std::string_view why = written.error();
    if (why.starts_with(shown + ": ")) why.remove_prefix(shown.size() + 2);
    return zcore::tr("couldn't write {}: {}\n", {shown, why});
}

} // namespace zorva::program
