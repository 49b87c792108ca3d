/*
 * Reads one frame of a packed preview clip: a name's frame part becomes a number, and that number
 * picks a length-prefixed zlib stream to expand to RGBA. Both functions answer bad input with
 * nullopt and share no state.
 */
#include "src/draw/preview_clip.h"

#include "zcore/le_bytes.h"
#include "zcore/zlib_stream.h"

#include <limits>

namespace zorva::draw {

std::optional<uint64_t> preview_clip_frame_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so n cannot wrap: 1844674407370955161 followed by 5 is the
        // largest value accepted, and followed by 6 it is refused.
        if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<ClipFrame> preview_clip_frame(std::span<const uint8_t> clip, uint64_t frame) {
    if (clip.size() < kPreviewClipHeader || frame >= kPreviewClipFrames) return std::nullopt;
    if (clip[0] != 'Z' || clip[1] != 'A' || clip[2] != 'V' || clip[3] != '1') return std::nullopt;
    const uint16_t w = zcore::le_u16(clip.data() + 4), h = zcore::le_u16(clip.data() + 6);
    if (w < 1 || w > kPreviewClipMaxSide || h < 1 || h > kPreviewClipMaxSide) return std::nullopt;
    if (zcore::le_u16(clip.data() + 8) != kPreviewClipFrames ||
        zcore::le_u16(clip.data() + 10) != kPreviewClipHeader)
        return std::nullopt;
    // The frames before the wanted one are stepped over by their lengths, never inflated.
    std::size_t at = kPreviewClipHeader;
    std::span<const uint8_t> stream;
    for (uint64_t i = 0; i <= frame; ++i) {
        // at never passes clip.size(), so this unsigned subtraction cannot wrap. Testing the space
        // left, rather than at + len, also keeps a huge len from overflowing.
        if (clip.size() - at < 4) return std::nullopt;
        const uint32_t len = zcore::le_u32(clip.data() + at);
        at += 4;
        if (clip.size() - at < len) return std::nullopt;
        stream = clip.subspan(at, len);
        at += len;
    }
    // At most 512 x 512 x 3 = 786432. The copy loop indexes up to this size without a check of its
    // own, so a result of another length must not get past here.
    const uint32_t rgb_size = static_cast<uint32_t>(w) * h * 3;
    auto rgb = zcore::inflate_zlib(stream, rgb_size);
    if (!rgb) return std::nullopt;
    ClipFrame out{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t p = 0, n = static_cast<std::size_t>(w) * h; p < n; ++p) {
        out.rgba[p * 4 + 0] = (*rgb)[p * 3 + 0];
        out.rgba[p * 4 + 1] = (*rgb)[p * 3 + 1];
        out.rgba[p * 4 + 2] = (*rgb)[p * 3 + 2];
        out.rgba[p * 4 + 3] = 255;
    }
    return out;
}

} // namespace zorva::draw
