// PNG through libpng's simplified reader, JPEG through libjpeg; both to RGBA8 within the size cap.
#include "zpart/textures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace zpart {

namespace {

// Zero sides are refused along with oversized ones. Both decoders call this before sizing a pixel
// buffer, so the width and height they multiply are already capped.
bool side_ok(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxParticleImageSide && h <= kMaxParticleImageSide;
}

} // namespace

std::optional<zformats::RgbaImage> part_decode_png(std::span<const uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This step reads only the header, so the size can be checked before pixel memory is
    // allocated.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if (!side_ok(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // The format is set between the two libpng calls: it makes the finishing read convert grey,
    // palette or 16-bit sources to four 8-bit channels, so the buffer size depends on width and
    // height alone.
    image.format = PNG_FORMAT_RGBA;
    zformats::RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(uint64_t{image.width} * image.height * 4);
    // A row stride of 0 means tightly packed rows, matching the buffer of width * 4 bytes a row.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    png_image_free(&image);
    return out;
}

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpeg_error_exit casts
// that pointer to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that this handler never returns, and its default one ends the process. The jump
// lands in jpeg_decode_rgb, which releases the decoder and reports failure.
extern "C" void jpeg_error_exit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
extern "C" void jpeg_quiet(j_common_ptr, int) {}
extern "C" void jpeg_quiet_output(j_common_ptr) {}

// Decodes into `rgb` (3 bytes a pixel); no object with a destructor lives between setjmp and the decoder
// calls, so the jump back on an error skips nothing.
bool jpeg_decode_rgb(const uint8_t* data, std::size_t size, std::vector<uint8_t>& rgb, uint32_t& w,
                     uint32_t& h) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The error manager and the jump target are both in place before the decompressor is created,
    // because creation can itself report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit;
    err.mgr.emit_message = jpeg_quiet;
    err.mgr.output_message = jpeg_quiet_output;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!side_ok(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The output colour space counts only if set after the header is read and before decompression
    // starts. A source libjpeg cannot convert to RGB goes through the error jump and yields false.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || !side_ok(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    w = cinfo.output_width;
    h = cinfo.output_height;
    rgb.resize(std::size_t{w} * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg advances output_scanline itself, so it doubles as the row index: with w = 4, row
        // 2 starts at byte 24.
        JSAMPROW row = rgb.data() + std::size_t{cinfo.output_scanline} * w * 3;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    // Finishing before all rows are read is an error in libjpeg, so a partial image skips it and
    // is only destroyed.
    bool complete = cinfo.output_scanline == cinfo.output_height;
    if (complete) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return complete;
}

} // namespace

std::optional<zformats::RgbaImage> part_decode_jpeg(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!jpeg_decode_rgb(bytes.data(), bytes.size(), rgb, w, h)) return std::nullopt;
    if (rgb.size() != uint64_t{w} * h * 3) return std::nullopt;
    zformats::RgbaImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(uint64_t{w} * h * 4);
    // Widens 3-byte pixels to 4 with opaque alpha: pixel 2 moves from bytes 6..8 to 8..10, and
    // byte 11 becomes 255.
    for (std::size_t i = 0, n = std::size_t{w} * h; i < n; ++i) {
        out.pixels[i * 4] = rgb[i * 3];
        out.pixels[i * 4 + 1] = rgb[i * 3 + 1];
        out.pixels[i * 4 + 2] = rgb[i * 3 + 2];
        out.pixels[i * 4 + 3] = 255;
    }
    return out;
}

} // namespace zpart
