/*
 * Reads a sprite file front to back with a single reader: the header first, then the frame
 * entries. An entry is either one picture or a timed group, and both end up as a SpriteFrameGroup
 * filled through read_picture. The version found in the header fixes the bytes per pixel for all
 * pictures of the file. The first failed read or check ends the whole load with an error.
 */
#include "zformats/spr.h"

#include <fmt/format.h>

#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "spr";
constexpr uint32_t kMaxSide = 8192;

FormatResult<SpriteFrame> read_picture(FormatReader& r, uint32_t bytes_per_pixel) {
    SpriteFrame f;
    ZCORE_TRY(f.origin_x, reader_i32_le(r));
    ZCORE_TRY(f.origin_y, reader_i32_le(r));
    ZCORE_TRY(f.width, reader_u32_le(r));
    ZCORE_TRY(f.height, reader_u32_le(r));
    // The limit comes before the size product, so the largest request is 8192 * 8192 * 4 bytes, or
    // 256 MiB. The message shows the sides as signed numbers: 0xFFFFFFFF reads as -1.
    if (f.width > kMaxSide || f.height > kMaxSide)
        return reader_error(r, fmt::format("bad frame size {}x{}", static_cast<int32_t>(f.width),
                                           static_cast<int32_t>(f.height)));
    ZCORE_TRY(auto px, reader_take(r, static_cast<uint64_t>(f.width) * f.height * bytes_per_pixel));
    f.pixels.assign(px.begin(), px.end());
    return f;
}

} // namespace

FormatResult<SpriteModel> spr_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, kFormat);
    SpriteModel s;

    ZCORE_TRY(auto magic, reader_take(r, 4));
    if (std::memcmp(magic.data(), "KXSP", 4) != 0) return reader_error(r, "bad magic");
    ZCORE_TRY(s.version, reader_i32_le(r));
    if (s.version != 1 && s.version != 32)
        return reader_error(r, fmt::format("unsupported version {}", s.version));
    const uint32_t bytes_per_pixel = s.version == 1 ? 1 : 4;

    ZCORE_TRY(s.sprite_type, reader_u32_le(r));
    ZCORE_TRY(s.bounding_radius, reader_f32_le(r));
    ZCORE_TRY(s.width, reader_i32_le(r));
    ZCORE_TRY(s.height, reader_i32_le(r));
    ZCORE_TRY(uint32_t num_frames, reader_count(r, "frame", 4));
    ZCORE_TRY(s.beam_length, reader_f32_le(r));
    ZCORE_TRY(s.sync_type, reader_u32_le(r));

    s.frames.reserve(num_frames);
    for (uint32_t i = 0; i < num_frames; ++i) {
        SpriteFrameGroup g;
        ZCORE_TRY(uint32_t type, reader_u32_le(r));
        // Type 0 is a single picture and leaves the intervals empty; every other value is read as
        // a group.
        if (type == 0) {
            ZCORE_TRY(SpriteFrame f, read_picture(r, bytes_per_pixel));
            g.frames.push_back(std::move(f));
        } else {
            ZCORE_TRY(uint32_t raw, reader_u32_le(r));
            // The 20 is the least a group member takes: 4 bytes of interval plus the 16-byte
            // picture header of origin and size.
            ZCORE_TRY(uint32_t count, reader_check_count(r, static_cast<int32_t>(raw), "frame group", 20));
            g.intervals.reserve(count);
            // All intervals are stored ahead of the first picture, so they need a loop of their
            // own.
            for (uint32_t k = 0; k < count; ++k) {
                ZCORE_TRY(float interval, reader_f32_le(r));
                g.intervals.push_back(interval);
            }
            g.frames.reserve(count);
            for (uint32_t k = 0; k < count; ++k) {
                ZCORE_TRY(SpriteFrame f, read_picture(r, bytes_per_pixel));
                g.frames.push_back(std::move(f));
            }
        }
        s.frames.push_back(std::move(g));
    }
    return s;
}

} // namespace zformats
