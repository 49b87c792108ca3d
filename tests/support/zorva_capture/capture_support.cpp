/*
 * Lets capture tests check their output without a real ffmpeg: one part decodes PNG bytes through
 * libpng, the other writes a shell script that stands in for the encoder and reads back the log of
 * its runs.
 */
#include "tests/support/zorva_capture/capture_support.h"

#include <png.h>

#include <fstream>
#include <sstream>

namespace zsupport {

std::optional<DecodedPng> png_decode_rgb(std::span<const uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The format must be set between the two read calls: libpng converts to it, and PNG_IMAGE_SIZE
    // depends on it. A 4 x 2 image needs 24 bytes.
    image.format = PNG_FORMAT_RGB;
    DecodedPng out;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

FakeFfmpeg::FakeFfmpeg(const std::filesystem::path& dir, bool probes_pass) : dir_(dir) {
    std::filesystem::create_directories(dir);
    const auto log = (dir / "runs.log").string();
    std::ofstream s(dir / "ffmpeg", std::ios::trunc);
    // Logging comes first in the script, so runs that fail or just ask for the version are
    // recorded too. The first -i names the input and the last argument the output.
    s << "#!/bin/sh\n"
      << "{ echo '>>>'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" << log << "'\n"
      << "[ \"$1\" = -version ] && exit 0\n"
      << "last=; input=; prev=; raw=0; probe=0\n"
      << "for a in \"$@\"; do\n"
      << "  [ \"$a\" = rawvideo ] && raw=1; [ \"$a\" = lavfi ] && probe=1\n"
      << "  [ \"$prev\" = -i ] && [ -z \"$input\" ] && input=$a\n"
      << "  [ \"$prev\" = -c:v ] && case $a in no_such*) echo \"Unknown encoder '$a'\" >&2; exit 1;; esac\n"
      << "  prev=$a; last=$a\n"
      << "done\n"
      << "if [ $probe = 1 ]; then " << (probes_pass ? "exit 0" : "echo 'no such device' >&2; exit 1")
      << "; fi\n"
      << "if [ $raw = 1 ]; then cat > \"$last\"; exit 0; fi\n"
      << "cp \"$input\" \"$last\"\n";
    // The script is closed before use so that its text is flushed and the system does not refuse
    // to execute a file still open for writing.
    s.close();
    std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
}

std::string FakeFfmpeg::program() const {
    return (dir_ / "ffmpeg").string();
}

std::vector<std::vector<std::string>> FakeFfmpeg::runs() const {
    std::ifstream in(dir_ / "runs.log");
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        // A >>> line opens a new run and each further line is one argument. With no log yet the
        // result is empty.
        if (line == ">>>")
            out.emplace_back();
        else if (!out.empty())
            out.back().push_back(line);
    }
    return out;
}

} // namespace zsupport
