/*
 * Reads audio held in memory through libsndfile, either as a stream decoded while it plays or as a
 * whole clip reduced to mono. Both ways hand libsndfile callbacks that treat a byte vector and a
 * cursor as a file. Mixing pulls packets into a short window of stereo frames, interpolates
 * between neighbours at a fractional position and drops the frames it has passed. When the bytes
 * run out, a looped stream opens its decoder again and a plain one finishes and closes it.
 */
#include "zsound/music.h"

#include "zsound/sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zsound {

namespace {

// Frames asked of the decoder at a time: one "packet" of the stream.
constexpr sf_count_t kPacketFrames = 1024;

using Source = MusicStream::Source;

sf_count_t vio_length(void* user) {
    auto* s = static_cast<Source*>(user);
    return static_cast<sf_count_t>(s->bytes->size());
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<Source*>(user);
    const int64_t size = static_cast<int64_t>(s->bytes->size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = size;
    // The range is tested before the addition because signed overflow is undefined in C++.
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return -1;
    const int64_t target = base + offset;
    if (target < 0) return -1;
    // A target past the end is pulled back to the size, so pos stays within 0..size and vio_read
    // can subtract and copy without leaving the bytes.
    s->pos = std::min(target, size);
    return s->pos;
}

sf_count_t vio_read(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<Source*>(user);
    const int64_t size = static_cast<int64_t>(s->bytes->size());
    if (count <= 0 || s->pos >= size) return 0;
    const int64_t n = std::min<int64_t>(count, size - s->pos);
    std::memcpy(ptr, s->bytes->data() + s->pos, static_cast<size_t>(n));
    s->pos += n;
    return n;
}

sf_count_t vio_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t vio_tell(void* user) {
    return static_cast<Source*>(user)->pos;
}

SF_VIRTUAL_IO kVirtualIo = {vio_length, vio_seek, vio_read, vio_write, vio_tell};

} // namespace

MusicStream::~MusicStream() {
    close_decoder();
}

void MusicStream::close_decoder() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

// Serves both the first open and each loop. It rewinds the source but leaves decoded_ and
// position_ alone, so a loop still has its last frame to interpolate towards the first new one.
zcore::Result<void> MusicStream::open_decoder() {
    close_decoder();
    source_.pos = 0;
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&kVirtualIo, SFM_READ, &info, &source_);
    if (!file) return zcore::Error{std::string("music: ") + sf_strerror(nullptr)};
    // Stored before the format checks, so a file rejected below is still closed by close_decoder,
    // at the latest from the destructor.
    file_ = file;
    if (info.channels < 1 || static_cast<uint32_t>(info.channels) > kMusicMaxChannels)
        return zcore::Error{"music: unsupported channel count"};
    if (info.samplerate < static_cast<int>(kMusicMinRate) ||
        info.samplerate > static_cast<int>(kMusicMaxRate))
        return zcore::Error{"music: unsupported sample rate"};
    source_rate_ = static_cast<uint32_t>(info.samplerate);
    channels_ = static_cast<uint32_t>(info.channels);
    return {};
}

// Appends one packet to decoded_ as stereo: mono is doubled, and of more than two channels just
// the first two are kept. False covers the end of the stream and a decoding failure alike.
bool MusicStream::decode_next() {
    if (!file_ || channels_ == 0) return false;
    scratch_.resize(static_cast<size_t>(kPacketFrames) * channels_);
    const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(file_), scratch_.data(), kPacketFrames);
    if (n <= 0) return false;
    for (sf_count_t f = 0; f < n; ++f) {
        const float* s = scratch_.data() + static_cast<size_t>(f) * channels_;
        decoded_.push_back(channels_ < 2 ? std::array<float, 2>{s[0], s[0]}
                                         : std::array<float, 2>{s[0], s[1]});
    }
    return true;
}

zcore::Result<std::unique_ptr<MusicStream>>
music_stream_open(std::vector<uint8_t> bytes, std::string_view extension, bool loop, uint32_t output_rate) {
    auto stream = std::make_unique<MusicStream>(MusicStream::Key{});
    stream->source_.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    stream->extension_ = std::string(extension);
    stream->loop_ = loop;
    stream->output_rate_ = output_rate;
    // The output rate is a divisor in music_stream_mix.
    if (output_rate == 0) return zcore::Error{"music: no output rate"};
    if (auto r = stream->open_decoder(); !r) return zcore::Error{r.error()};
    return stream;
}

std::optional<DecodedAudio> audio_decode_mono(std::span<const uint8_t> bytes) {
    MusicStream::Source source;
    // libsndfile keeps the address of `source`, so it has to outlive `file`, which is closed
    // before the return.
    source.bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&kVirtualIo, SFM_READ, &info, &source);
    if (!file) return std::nullopt;
    DecodedAudio out;
    if (info.channels >= 1 && static_cast<uint32_t>(info.channels) <= kMusicMaxChannels) {
        out.rate = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
        const auto c = static_cast<size_t>(info.channels);
        std::vector<float> block(static_cast<size_t>(kPacketFrames) * c);
        for (;;) {
            const sf_count_t n = sf_readf_float(file, block.data(), kPacketFrames);
            if (n <= 0) break;
            for (sf_count_t f = 0; f < n; ++f) {
                float sum = 0;
                for (size_t k = 0; k < c; ++k) sum += block[static_cast<size_t>(f) * c + k];
                out.samples.push_back(sum * (1.0f / static_cast<float>(c)));
            }
            // Tested once per packet, so the clip can pass the cap by less than one packet.
            if (out.samples.size() >= kSfxMaxSamples) break;
        }
    }
    sf_close(file);
    if (info.channels < 1 || static_cast<uint32_t>(info.channels) > kMusicMaxChannels) return std::nullopt;
    return out;
}

void music_stream_mix(MusicStream& s, std::span<std::array<int32_t, 2>> mix, float gain) {
    if (s.finished_ || mix.empty()) return;
    // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5, so each pair of source
    // frames serves two output frames.
    const double step = static_cast<double>(s.source_rate_) / static_cast<double>(s.output_rate_);
    const double g = static_cast<double>(gain) * 32767.0;
    // A reopen that yields no frame before the next one ends the stream: a looped file with no frames
    // must not spin on the audio thread.
    bool reopened_empty = false;
    for (auto& out : mix) {
        auto i = static_cast<size_t>(s.position_);
        // Interpolation needs frames i and i + 1, so this repeats until both are decoded or the
        // stream ends.
        while (i + 1 >= s.decoded_.size()) {
            if (!s.decoded_.empty()) {
                // At least one frame is kept as the left neighbour. With 1024 frames and position
                // 1023.25, 1023 are dropped, the position becomes 0.25 and the next packet follows
                // the kept frame. This also keeps the window short and the position small.
                const size_t drop = std::min(s.decoded_.size() - 1, i);
                s.decoded_.erase(s.decoded_.begin(), s.decoded_.begin() + static_cast<std::ptrdiff_t>(drop));
                s.position_ -= static_cast<double>(drop);
                i -= drop;
            }
            if (s.decode_next()) {
                reopened_empty = false;
                continue;
            }
            if (!s.loop_ || reopened_empty || !s.open_decoder()) {
                s.finished_ = true;
                s.close_decoder();
                return;
            }
            reopened_empty = true;
        }
        const double f = s.position_ - static_cast<double>(i);
        const auto& a = s.decoded_[i];
        const auto& b = s.decoded_[i + 1];
        out[0] = sat_add(out[0], sat_i32(g * (a[0] + (b[0] - a[0]) * f)));
        out[1] = sat_add(out[1], sat_i32(g * (a[1] + (b[1] - a[1]) * f)));
        s.position_ += step;
    }
}

} // namespace zsound
