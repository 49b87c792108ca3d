// A music file decoded from its bytes: Ogg Vorbis, FLAC, MP3 and WAV through libsndfile.
//
//   music_stream_open(bytes, loop)   the stream, or why no decoder accepts the bytes
//   MusicStream::read(out)           interleaved 16-bit frames; a looped stream starts again at its end
#pragma once

#include "zcore/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zorva::host {

class MusicStream {
    struct Key {
        explicit Key() = default;
    };

public:
    // Streams come from music_stream_open only; the key keeps others from making empty ones.
    explicit MusicStream(Key) {}
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    uint32_t rate() const { return rate_; }
    uint32_t channels() const { return channels_; }
    bool looped() const { return loop_; }
    // Frames in the file; 0 when the decoder cannot tell.
    uint64_t frames() const { return frames_; }

    // Fills whole frames of `out` (its size is rounded down to a multiple of the channel count) and
    // returns the number of frames written; 0 at the end of a stream that does not loop.
    std::size_t read(std::span<int16_t> out);

private:
    friend zcore::Result<std::unique_ptr<MusicStream>> music_stream_open(std::vector<uint8_t> bytes,
                                                                         bool loop);

public:
    // What the decoder reads from; it keeps a pointer to it, which stays valid as the stream never moves.
    struct Source {
        std::vector<uint8_t> bytes;
        int64_t pos = 0;
    };

private:
    Source source_;
    void* file_ = nullptr; // SNDFILE*
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    uint64_t frames_ = 0;
    bool loop_ = false;
};

zcore::Result<std::unique_ptr<MusicStream>> music_stream_open(std::vector<uint8_t> bytes, bool loop);

} // namespace zorva::host
