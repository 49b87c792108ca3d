// Music streams: a whole file in memory, decoded block by block while it plays (Ogg Vorbis, FLAC, MP3 and
// WAV through libsndfile), resampled linearly to the output rate and added to the mix.
//
//   MusicOutput                        where the soundtrack player sends a file's bytes (SoundHandle)
//   MusicStream                        one open stream
//   music_stream_open(bytes, ext, loop, rate)   the stream, or why it does not open
//   music_stream_mix(stream, mix, gain)         adds frames into a mix buffer of i32 pairs
//   (music_play and music_play_stream take the handle: sound.h)
#pragma once

#include "zcore/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zsound {

// The sound system's side of the soundtrack player: makes a stream from a file's bytes and plays it in
// place of the current music. False when no decoder accepts the bytes.
class MusicOutput {
public:
    virtual ~MusicOutput() = default;
    virtual bool play_stream(std::vector<uint8_t> bytes, std::string_view name, bool loop) = 0;
    virtual void stop() = 0;
};

inline constexpr uint32_t kMusicMinRate = 1000;
inline constexpr uint32_t kMusicMaxRate = 384000;
inline constexpr uint32_t kMusicMaxChannels = 8;

class MusicStream {
    struct Key {
        explicit Key() = default;
    };

public:
    explicit MusicStream(Key) {}
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // What the decoder reads from; it keeps a pointer to it, which stays valid as the stream never moves.
    struct Source {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        int64_t pos = 0;
    };

    const std::string& extension() const { return extension_; }
    uint32_t source_rate() const { return source_rate_; }
    uint32_t output_rate() const { return output_rate_; }
    uint32_t channels() const { return channels_; }
    bool looped() const { return loop_; }
    bool finished() const { return finished_; }
    double position() const { return position_; }
    std::size_t decoded_frames() const { return decoded_.size(); }

private:
    friend zcore::Result<std::unique_ptr<MusicStream>> music_stream_open(std::vector<uint8_t> bytes,
                                                                         std::string_view extension,
                                                                         bool loop, uint32_t output_rate);
    friend void music_stream_mix(MusicStream& stream, std::span<std::array<int32_t, 2>> mix, float gain);
    zcore::Result<void> open_decoder();
    void close_decoder();
    bool decode_next();

    std::string extension_;
    Source source_;
    void* file_ = nullptr; // SNDFILE*
    std::vector<std::array<float, 2>> decoded_;
    std::vector<float> scratch_;
    double position_ = 0;
    uint32_t source_rate_ = 0;
    uint32_t output_rate_ = 0;
    uint32_t channels_ = 0;
    bool loop_ = false;
    bool finished_ = false;
};

zcore::Result<std::unique_ptr<MusicStream>>
music_stream_open(std::vector<uint8_t> bytes, std::string_view extension, bool loop, uint32_t output_rate);

// Adds mix.size() frames at `gain` (1 = full scale); nothing when the stream has finished. A looped
// stream reopens at its end; a reopen that yields no frame ends it, so a stream of no frames cannot spin.
void music_stream_mix(MusicStream& stream, std::span<std::array<int32_t, 2>> mix, float gain);

// A whole clip decoded and mixed down to mono (channels averaged), with its rate (0 when the stream gives
// none); nothing when no decoder accepts the bytes.
struct DecodedAudio {
    uint32_t rate = 0;
    std::vector<float> samples;
};
std::optional<DecodedAudio> audio_decode_mono(std::span<const uint8_t> bytes);

} // namespace zsound
