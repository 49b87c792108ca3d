/*
 * Writes samples through a small buffer into a file whose header starts with zero sizes. append
 * adds to the buffer, flush empties it into the stream, and data_bytes_ counts what was accepted
 * so that wav_finish can patch the header at the end. Errors combine the path with errno's text,
 * so errno is cleared before stream work. capture_audio_frames stands apart and keeps its state in
 * the caller's remainder.
 */
#include "src/capture/wav.h"

#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace zorva::capture {

namespace {

// Shifting gives the low byte first on any host: 48000 in 4 bytes becomes 0x80, 0xBB, 0, 0.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Streams need not set errno when they fail. Since callers zero it first, a 0 here means no cause
// is known, and the general text is used.
std::string system_error_text() {
    return errno ? std::strerror(errno) : std::string("write failed");
}

} // namespace

zcore::Result<CaptureWavWriter> CaptureWavWriter::create(const std::filesystem::path& path, uint32_t rate) {
    CaptureWavWriter w;
    w.path_ = path;
    errno = 0;
    w.file_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*w.file_) return zcore::Error{fmt::format("{}: {}", zcore::path_text(path), system_error_text())};
    w.buffer_.reserve(kWavBufferSize);
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // This size at offset 4 and the one at offset 40 stay 0 until wav_finish patches them.
    put_le(header, 0, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The length of the format fields that follow, up to the data tag.
    put_le(header, 16, 4);
    put_le(header, 1, 2); // PCM
    put_le(header, 2, 2); // stereo
    put_le(header, rate, 4);
    // Bytes per second: 2 channels of 2 bytes make 4 per sample frame, which is also the next
    // field.
    put_le(header, static_cast<uint32_t>(uint64_t{rate} * 4), 4);
    put_le(header, 4, 2);
    put_le(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    put_le(header, 0, 4);
    // The header bypasses buffer_, so data_bytes_ counts samples alone.
    w.file_->write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (!*w.file_) return zcore::Error{fmt::format("{}: {}", zcore::path_text(path), system_error_text())};
    return w;
}

zcore::Result<void> CaptureWavWriter::flush() {
    if (buffer_.empty()) return zcore::ok();
    errno = 0;
    file_->write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    // Cleared before the check, so the bytes of a failed write are dropped and not tried again.
    buffer_.clear();
    if (!*file_) return zcore::Error{fmt::format("{}: {}", zcore::path_text(path_), system_error_text())};
    return zcore::ok();
}

zcore::Result<void> CaptureWavWriter::append(std::span<const int16_t> samples) {
    // A writer that has been moved from no longer owns a file.
    if (!file_) return zcore::Error{"the sound track is closed"};
    const std::size_t bytes = samples.size() * 2;
    // On a little-endian host the samples already have the file's byte order and can be copied as
    // they are.
    if constexpr (std::endian::native == std::endian::little) {
        // With 8000 bytes held and 400 more to come, the 8000 are written first and the 400 start
        // a new buffer. Flushing first also keeps a large direct write in order.
        if (buffer_.size() + bytes > kWavBufferSize) {
            // More than the buffer holds goes straight to the file.
            if (auto f = flush(); !f) return f;
            if (bytes >= kWavBufferSize) {
                errno = 0;
                file_->write(reinterpret_cast<const char*>(samples.data()),
                             static_cast<std::streamsize>(bytes));
                if (!*file_)
                    return zcore::Error{fmt::format("{}: {}", zcore::path_text(path_), system_error_text())};
            }
        }
        if (bytes < kWavBufferSize) {
            const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
            buffer_.insert(buffer_.end(), p, p + bytes);
        }
    } else {
        for (int16_t s : samples) {
            const auto u = static_cast<uint16_t>(s);
            buffer_.push_back(static_cast<uint8_t>(u & 0xFF));
            buffer_.push_back(static_cast<uint8_t>(u >> 8));
            if (buffer_.size() >= kWavBufferSize)
                if (auto f = flush(); !f) return f;
        }
    }
    // Added in 64 bits, so the sum cannot wrap before it is capped.
    const uint64_t grown = uint64_t{data_bytes_} + uint64_t{bytes};
    data_bytes_ = static_cast<uint32_t>(std::min<uint64_t>(grown, std::numeric_limits<uint32_t>::max()));
    return zcore::ok();
}

zcore::Result<std::filesystem::path> wav_finish(CaptureWavWriter w) {
    if (!w.file_) return zcore::Error{"the sound track is closed"};
    auto fail = [&] {
        return zcore::Error{fmt::format("{}: {}", zcore::path_text(w.path_), system_error_text())};
    };
    // Must come before the patches: they move the write position, and samples flushed later would
    // land inside the header.
    if (auto f = w.flush(); !f) return std::move(f).take_error();
    auto patch = [&](std::streamoff at, uint32_t v) {
        std::vector<uint8_t> bytes;
        put_le(bytes, v, 4);
        w.file_->seekp(at);
        w.file_->write(reinterpret_cast<const char*>(bytes.data()), 4);
        return static_cast<bool>(*w.file_);
    };
    // 36 header bytes follow the RIFF size field; the sum is capped like the data size.
    const uint64_t riff =
        std::min<uint64_t>(uint64_t{w.data_bytes_} + 36, std::numeric_limits<uint32_t>::max());
    errno = 0;
    if (!patch(4, static_cast<uint32_t>(riff)) || !patch(40, w.data_bytes_)) return fail();
    // Closing writes out what the stream still holds, so a full disk may show only here.
    w.file_->close();
    if (w.file_->fail()) return fail();
    return w.path_;
}

uint32_t capture_audio_frames(double rate, double fps, double& remainder) {
    // Written as !(x > 0) so that NaN is caught as well. The remainder is left as it was.
    if (!(fps > 0) || !(rate > 0) || !std::isfinite(rate) || !std::isfinite(fps)) return 0;
    const double n = rate / fps + remainder;
    // A fraction that adds up to a whole sample frame only within rounding (3 x 1/3) counts as whole,
    // so 48000 Hz at 144 fps runs 333, 333, 334 and never drifts by a frame.
    const double count = std::max(std::floor(n + 1e-7), 0.0);
    // Can be slightly below zero after such a rounding up, which the next call evens out.
    remainder = n - count;
    // The cap keeps the conversion within uint32_t when the rate is huge or fps tiny.
    return static_cast<uint32_t>(std::min(count, 1e7));
}

} // namespace zorva::capture
