/*
 * Builds test pictures in memory with the real libpng and libjpeg, so that decoders are fed
 * genuine files. build_png uses libpng's simplified writer for 8-bit and colour-mapped pictures
 * and hands 16-bit ones to the row-by-row writer. Failures of the PNG writers are reported to the
 * running gtest test, so these builders are meant to be called from inside one.
 */
#include "tests/support/zpart/image_builders.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace zsupport {

std::vector<uint8_t> synthetic_palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        // The first byte equals the index, so no two entries are alike. Entry 7 is (7, 248, 3), as
        // 7 x 37 = 259 wraps to 3.
        p[i * 3] = static_cast<uint8_t>(i);
        p[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        p[i * 3 + 2] = static_cast<uint8_t>((i * 37) % 256);
    }
    return p;
}

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that build_png16 gave to png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// 16 bits a channel through the plain writer (the simplified one writes only linear, premultiplied
// 16-bit data), marked sRGB so that readers take the values as they stand.
std::vector<uint8_t> build_png16(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must stand before the writing calls that
    // can fail.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "png write failed";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // Four channels of two bytes each make 8 bytes a pixel.
    std::vector<uint8_t> row(std::size_t{width} * 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < std::size_t{width} * 4; ++i) {
            uint8_t v = pixels[y * std::size_t{width} * 4 + i];
            row[i * 2] = v; // big-endian v x 257
            row[i * 2 + 1] = v;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

std::vector<uint8_t> build_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                               PngKind kind) {
    png_image image;
    // The simplified API needs the fields not set below to be zero, its opaque pointer above all.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    std::vector<uint8_t> source = pixels;
    std::vector<uint8_t> map, indices;
    const void* buffer = source.data();
    const void* colormap = nullptr;
    if (kind == PngKind::rgba8) {
        image.format = PNG_FORMAT_RGBA;
    } else if (kind == PngKind::rgba16) {
        return build_png16(width, height, pixels);
    } else {
        image.format = PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            // The count of entries so far means "not found"; the search below overwrites it on a
            // match. Pixels A, B, A give a map of A, B and indices 0, 1, 0.
            std::size_t found = map.size() / 4;
            for (std::size_t e = 0; e < map.size() / 4; ++e)
                if (std::memcmp(&map[e * 4], &pixels[i], 4) == 0) found = e;
            if (found == map.size() / 4) map.insert(map.end(), pixels.begin() + i, pixels.begin() + i + 4);
            // An index is one byte, hence the limit of 256 distinct colours.
            indices.push_back(static_cast<uint8_t>(found));
        }
        image.colormap_entries = static_cast<png_uint_32>(map.size() / 4);
        buffer = indices.data();
        colormap = map.data();
    }
    png_alloc_size_t size = 0;
    // With no memory given, this call only reports the size needed; the second call writes the
    // file.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, buffer, 0, colormap));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0, colormap));
    out.resize(size);
    return out;
}

std::vector<uint8_t> build_jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                                int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows its own. mem and size are final
    // only after jpeg_finish_compress, and the caller must free mem.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + std::size_t{cinfo.next_scanline} * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

} // namespace zsupport
