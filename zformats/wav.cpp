#include "zformats/wav.h"

#include <fmt/format.h>

#include <cstring>

namespace zformats {

namespace {

constexpr const char* kFormat = "wav";
constexpr uint16_t kTagExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM as stored: 00000001-0000-0010-8000-00AA00389B71.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

FormatError fail(std::string message) {
    return format_error(kFormat, std::move(message));
}

// Start of the chunk after the one at `at` with data size `size` (odd sizes carry a pad byte).
uint64_t after_chunk(uint64_t at, uint32_t size) {
    return at + 8 + size + (size & 1u);
}

} // namespace

std::optional<std::pair<uint64_t, uint32_t>> riff_find_chunk(std::span<const uint8_t> bytes, uint64_t start,
                                                             std::string_view name) {
    const uint64_t n = bytes.size();
    uint64_t p = start;
    // p never exceeds n + 9 here and sizes are 32-bit, so nothing overflows.
    while (p <= n && n - p >= 8) {
        const uint32_t size = load_u32_le(bytes.data() + p + 4);
        if (size > n - p - 8) return std::nullopt;
        if (name.size() == 4 && std::memcmp(bytes.data() + p, name.data(), 4) == 0) return std::pair{p, size};
        p = after_chunk(p, size);
    }
    return std::nullopt;
}

FormatResult<WavSound> wav_read(std::span<const uint8_t> bytes) {
    const uint8_t* b = bytes.data();
    const uint64_t n = bytes.size();
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail("missing RIFF/WAVE chunks");

    auto fmt_chunk = riff_find_chunk(bytes, 12, "fmt ");
    if (!fmt_chunk) return fail("missing fmt chunk");
    const auto [fmt_at, fmt_size] = *fmt_chunk;
    if (fmt_size < 16) return fail("fmt chunk too short");
    const uint8_t* f = b + fmt_at + 8;
    const uint16_t tag = load_u16_le(f);
    const uint16_t channels = load_u16_le(f + 2);
    const uint32_t rate = load_u32_le(f + 4);
    const uint16_t bits = load_u16_le(f + 14);
    if (tag == kTagExtensible) {
        // Other tools write 16-bit and multichannel PCM in the extensible layout; its sub-format GUID
        // says what the samples are.
        if (fmt_size < 40) return fail("extensible fmt chunk too short");
        if (std::memcmp(f + 24, kPcmSubFormat, sizeof kPcmSubFormat) != 0)
            return fail(fmt::format("not PCM format (extensible sub-format {})", load_u16_le(f + 24)));
    } else if (tag != 1) {
        return fail("not PCM format");
    }
    if (bits != 8 && bits != 16) return fail("unsupported bit depth");
    if (channels == 0) return fail("zero channels");
    // The mixer resamples from this rate; zero or absurd rates would divide by zero or blow up there.
    if (rate < kWavMinRate || rate > kWavMaxRate)
        return fail(fmt::format("unsupported sample rate {}", rate));

    WavSound s;
    s.sample_rate = rate;
    s.channels = channels;
    s.bytes_per_sample = static_cast<uint16_t>(bits / 8);

    bool cue = false;
    std::optional<uint64_t> loop_end;
    if (auto c = riff_find_chunk(bytes, 12, "cue "); c && n - c->first >= 36) {
        cue = true;
        s.loop_start = load_u32_le(b + c->first + 32);
        auto list = riff_find_chunk(bytes, after_chunk(c->first, c->second), "LIST");
        if (list && n - list->first >= 32 && std::memcmp(b + list->first + 28, "mark", 4) == 0)
            loop_end = s.loop_start + load_u32_le(b + list->first + 24);
    }

    auto data = riff_find_chunk(bytes, 12, "data");
    if (!data) return fail("missing data chunk");
    const uint64_t frame_size = uint64_t{s.bytes_per_sample} * channels;
    const uint64_t total = data->second / frame_size;
    if (loop_end && *loop_end > total) return fail("bad loop length");
    const uint64_t end = loop_end ? *loop_end : total;
    s.has_loop = cue && s.loop_start < end;
    s.frame_count = s.has_loop ? end : total;
    const uint8_t* samples = b + data->first + 8;
    s.data.assign(samples, samples + s.frame_count * frame_size);
    return s;
}

} // namespace zformats
