/*
 * Decodes three picture formats from a byte span into width, height and a tightly packed pixel
 * vector. The LMP and PCX readers keep palette indices, while the TGA reader expands its pixels to
 * RGBA. For TGA, tga_read checks the header and picks a converter, decode walks the raw or
 * run-length stream with it, and RowSink places the results so that the top row comes first. Sizes
 * from PCX and TGA headers are checked before pixel memory is requested.
 */
#include "zformats/picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zformats {

namespace {

// Works on a copy of the reader moved to the given position, so the error names the place where
// the data ran out. The decoders below advance plain pointers, and the caller's reader still
// stands where the pixel data began.
FormatError truncated_at(const FormatReader& r, uint64_t position, uint64_t width) {
    FormatReader at = r;
    at.position = position;
    return reader_error(at, fmt::format("unexpected end of data reading {} bytes", width));
}

} // namespace

// ---- LMP ----

FormatResult<IndexedImage> lmp_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, "lmp");
    IndexedImage img;
    ZCORE_TRY(img.width, reader_u32_le(r));
    ZCORE_TRY(img.height, reader_u32_le(r));
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass as an
    // empty picture.
    ZCORE_TRY(auto px, reader_take(r, static_cast<uint64_t>(img.width) * img.height));
    img.pixels.assign(px.begin(), px.end());
    return img;
}

// ---- PCX ----

FormatResult<PcxImage> pcx_read(std::span<const uint8_t> bytes) {
    constexpr size_t kHeader = 128, kPalette = 768;
    FormatReader r(bytes, "pcx");
    ZCORE_TRY(auto header, reader_take(r, kHeader));
    if (header[0] != 10 || header[2] != 1 || header[3] != 8)
        return reader_error(r, "unsupported pcx (need 8-bit RLE)");
    // Only one plane of palette indices is decoded; three planes are a 24-bit picture whose lines
    // interleave red, green and blue, which would come out as wrong pixels.
    if (header[65] != 1)
        return reader_error(r, fmt::format("unsupported pcx ({} colour planes, need 1)", header[65]));
    const uint16_t xmin = load_u16_le(&header[4]), ymin = load_u16_le(&header[6]);
    const uint16_t xmax = load_u16_le(&header[8]), ymax = load_u16_le(&header[10]);
    const uint16_t bytes_per_line = load_u16_le(&header[66]);
    if (xmax < xmin || ymax < ymin) return reader_error(r, "bad dimensions");

    PcxImage img;
    // Both corners are inclusive, so xmin 0 and xmax 319 make 320 columns. The full range 0 to
    // 65535 gives 65536, which no longer fits 16 bits.
    img.width = static_cast<uint32_t>(xmax - xmin) + 1;
    img.height = static_cast<uint32_t>(ymax - ymin) + 1;
    if (static_cast<uint64_t>(img.width) * img.height > kMaxPicturePixels)
        return reader_error(r, "image too large");
    // The palette is the last 768 bytes of the file, and at least one stream byte must lie between
    // header and palette.
    if (bytes.size() <= kHeader + kPalette) return reader_error(r, "missing palette");
    std::memcpy(img.palette.data(), bytes.data() + bytes.size() - kPalette, kPalette);

    // The run-length stream runs through the rest of the file, palette area included; runs stop at the
    // end of a line.
    const size_t line = std::max<size_t>(bytes_per_line, img.width);
    // Stored lines may be padded: with 322 bytes per line and a width of 321, 322 bytes are
    // decoded and 321 kept. Taking the larger of the two also keeps the copy of img.width bytes
    // inside row when the header gives a shorter line.
    std::vector<uint8_t> row(line);
    const uint8_t* p = bytes.data() + kHeader;
    const uint8_t* const end = bytes.data() + bytes.size();
    // A pair of stream bytes yields at most 63 pixels: reserve no more than the stream can make.
    const uint64_t total = static_cast<uint64_t>(img.width) * img.height;
    img.pixels.reserve(static_cast<size_t>(std::min<uint64_t>(total, static_cast<uint64_t>(end - p) * 32)));
    for (uint32_t y = 0; y < img.height; ++y) {
        size_t filled = 0;
        while (filled < line) {
            if (p == end) return truncated_at(r, bytes.size(), 1);
            const uint8_t b = *p++;
            // A byte below 0xC0 is a pixel itself; otherwise its low six bits are a run length for
            // the next byte. The pair 0xC5 0x07 gives five pixels of 7, and a pixel of value 0xC8
            // has to be stored as a run of one, 0xC1 0xC8.
            if (b < 0xC0) {
                row[filled++] = b;
                continue;
            }
            if (p == end) return truncated_at(r, bytes.size(), 1);
            // The part of a run that passes the end of the line is dropped. A run of length 0 adds
            // nothing but still consumes its two bytes, so the loop moves on.
            const size_t n = std::min<size_t>(b & 0x3F, line - filled);
            std::memset(row.data() + filled, *p++, n);
            filled += n;
        }
        img.pixels.insert(img.pixels.end(), row.begin(), row.begin() + img.width);
    }
    return img;
}

// ---- TGA ----

namespace {

// Writes decoded pixels in output order (top row first), whichever way the file stores its rows.
class RowSink {
public:
    RowSink(uint8_t* out, uint32_t width, uint32_t height, bool top_down)
        : width_(width), step_(top_down ? ptrdiff_t{4} * width : -ptrdiff_t{4} * width) {
        // A bottom-up file starts at the last output row and steps backwards: 2 x 3 pixels begin
        // at byte 4 * 2 * 2 = 16. The height test keeps height - 1 from wrapping for an empty
        // picture.
        row_ = top_down || height == 0 ? out : out + size_t{4} * width * (height - 1);
        cur_ = row_;
        left_ = width;
    }
    // Returns room for one RGBA pixel. The step to the next row waits until another pixel is asked
    // for, so the pointers stay inside the buffer after the last one. Callers must not request
    // more than width x height pixels in total.
    uint8_t* next() {
        if (left_ == 0) {
            row_ += step_;
            cur_ = row_;
            left_ = width_;
        }
        --left_;
        uint8_t* p = cur_;
        cur_ += 4;
        return p;
    }
    // Writes one RGBA value count times.
    void fill(const uint8_t* rgba, uint64_t count) {
        while (count > 0) {
            if (left_ == 0) {
                row_ += step_;
                cur_ = row_;
                left_ = width_;
            }
            // A run may cross rows, so it is cut at the row end: with 3 pixels left, a run of 8
            // writes 3 here and 5 in the next row.
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, left_));
            for (uint32_t i = 0; i < n; ++i) std::memcpy(cur_ + 4 * static_cast<size_t>(i), rgba, 4);
            cur_ += 4 * static_cast<size_t>(n);
            left_ -= n;
            count -= n;
        }
    }

private:
    uint32_t width_;
    ptrdiff_t step_;
    uint8_t* row_;
    uint8_t* cur_;
    uint32_t left_;
};

// The four converters share one contract for decode: size is the number of stored bytes per pixel,
// and the call writes four RGBA bytes or returns false when the pixel has no colour.
struct Grey {
    static constexpr size_t size = 1;
    bool operator()(const uint8_t* s, uint8_t* d) const {
        d[0] = d[1] = d[2] = s[0];
        d[3] = 255;
        return true;
    }
};
struct Bgr {
    static constexpr size_t size = 3;
    bool operator()(const uint8_t* s, uint8_t* d) const {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
        return true;
    }
};
struct Bgra {
    static constexpr size_t size = 4;
    bool operator()(const uint8_t* s, uint8_t* d) const {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
        return true;
    }
};
struct Mapped {
    static constexpr size_t size = 1;
    const std::vector<uint8_t>* map; // RGBA entries
    bool operator()(const uint8_t* s, uint8_t* d) const {
        // The index is scaled to a byte offset first: with two entries the map holds 8 bytes, so
        // index 2 gives 8 and is refused.
        const size_t at = size_t{4} * s[0];
        if (at >= map->size()) return false;
        std::memcpy(d, map->data() + at, 4);
        return true;
    }
};

FormatError index_error() {
    return format_error("tga", "colormap index out of range");
}

// Decodes count pixels from the reader's position into the sink. Both packet kinds and the
// uncompressed case go through the same converter, and the reader itself is not advanced.
template <typename Convert>
FormatResult<bool> decode(const FormatReader& r, Convert convert, bool rle, uint64_t count, RowSink& sink) {
    const uint8_t* const base = r.input.data();
    const uint8_t* p = base + r.position;
    const uint8_t* const end = base + r.input.size();
    constexpr size_t size = Convert::size;

    // Converts up to n stored pixels one by one; a shortfall names the first pixel that is missing.
    auto raw = [&](uint64_t n) -> FormatResult<bool> {
        // Only whole pixels count: 7 bytes left at 3 bytes each yield two pixels, and the error
        // then points at the start of the third.
        const uint64_t have = std::min<uint64_t>(n, static_cast<uint64_t>(end - p) / size);
        for (uint64_t i = 0; i < have; ++i, p += size)
            if (!convert(p, sink.next())) return index_error();
        if (have < n) return truncated_at(r, static_cast<uint64_t>(p - base), size);
        return true;
    };

    if (!rle) return raw(count);
    while (count > 0) {
        if (p == end) return truncated_at(r, static_cast<uint64_t>(p - base), 1);
        const uint8_t packet = *p++;
        // The low seven bits hold the length minus one: 0x83 repeats one pixel four times, 0x02 is
        // followed by three stored pixels. Clipping to count keeps an overlong last packet from
        // writing past the picture.
        const uint64_t n = std::min<uint64_t>((packet & 0x7Fu) + 1, count);
        if (packet & 0x80) {
            if (static_cast<size_t>(end - p) < size)
                return truncated_at(r, static_cast<uint64_t>(p - base), size);
            uint8_t rgba[4];
            if (!convert(p, rgba)) return index_error();
            p += size;
            sink.fill(rgba, n);
        } else {
            ZCORE_TRY(bool done, raw(n));
            (void)done;
        }
        count -= n;
    }
    return true;
}

} // namespace

FormatResult<RgbaImage> tga_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, "tga");
    ZCORE_TRY(uint8_t id_length, reader_u8(r));
    ZCORE_TRY(uint8_t map_type, reader_u8(r));
    ZCORE_TRY(uint8_t image_type, reader_u8(r));
    ZCORE_TRY(uint16_t map_first, reader_u16_le(r));
    (void)map_first;
    ZCORE_TRY(uint16_t map_length, reader_u16_le(r));
    ZCORE_TRY(uint8_t map_entry_bits, reader_u8(r));
    ZCORE_TRY(uint16_t x_origin, reader_u16_le(r));
    ZCORE_TRY(uint16_t y_origin, reader_u16_le(r));
    (void)x_origin;
    (void)y_origin;
    ZCORE_TRY(uint16_t width, reader_u16_le(r));
    ZCORE_TRY(uint16_t height, reader_u16_le(r));
    ZCORE_TRY(uint8_t depth, reader_u8(r));
    ZCORE_TRY(uint8_t descriptor, reader_u8(r));
    // The id field sits between header and colormap, so it must be consumed even though its
    // content is not used.
    ZCORE_TRY(auto id_field, reader_take(r, id_length));
    (void)id_field;

    std::vector<uint8_t> map; // RGBA per entry
    // The colormap is read whenever it is announced, even for true-colour pictures, because the
    // pixels start behind it.
    if (map_type == 1) {
        if (map_entry_bits != 24 && map_entry_bits != 32)
            return reader_error(r, fmt::format("unsupported colormap depth {}", map_entry_bits));
        map.resize(size_t{4} * map_length);
        for (size_t i = 0; i < map_length; ++i) {
            uint8_t* d = map.data() + 4 * i;
            if (map_entry_bits == 24) {
                ZCORE_TRY(auto e, reader_bytes3(r));
                Bgr{}(e.data(), d);
            } else {
                ZCORE_TRY(uint32_t e, reader_u32_le(r));
                // Splitting the word lowest byte first restores the stored order blue, green, red,
                // alpha, so the pixel converter serves here too.
                const uint8_t s[4] = {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8),
                                      static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 24)};
                Bgra{}(s, d);
            }
        }
    }

    // Bit 8 marks run-length data and the rest is the picture kind: type 10 is kind 2 with runs,
    // type 9 is kind 1 with runs.
    const int kind = image_type & ~8;
    const bool rle = (image_type & 8) != 0;
    const bool kind_ok =
        (kind == 1 && depth == 8) || (kind == 2 && (depth == 24 || depth == 32)) || (kind == 3 && depth == 8);
    if (!kind_ok) return reader_error(r, fmt::format("unsupported tga type {} / {} bits", image_type, depth));
    if (kind == 1 && map.empty()) return reader_error(r, "colormapped tga without colormap");

    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (count > kMaxPicturePixels) return reader_error(r, "image too large");
    // A run-length packet of two bytes or more makes at most 128 pixels.
    if (r.remaining() * (rle ? 128 : 1) < count) return reader_error(r, "image larger than data");

    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(count * 4);
    // Descriptor bit 0x20 says the top row is stored first; without it the rows run from the
    // bottom up.
    RowSink sink(img.pixels.data(), width, height, (descriptor & 0x20) != 0);
    FormatResult<bool> done = true;
    if (kind == 1)
        done = decode(r, Mapped{&map}, rle, count, sink);
    else if (kind == 3)
        done = decode(r, Grey{}, rle, count, sink);
    else if (depth == 24)
        done = decode(r, Bgr{}, rle, count, sink);
    else
        done = decode(r, Bgra{}, rle, count, sink);
    if (!done) return std::move(done).take_error();
    return img;
}

} // namespace zformats
