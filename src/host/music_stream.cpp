/*
 * Lets libsndfile decode a music file held in memory. The stream owns the bytes, and a set of
 * callbacks shows them to the library as a file with one read position. The library keeps a
 * pointer into the stream, so the bytes are in place before the open call and must not change
 * while the handle lives. Reads move the shared position without a lock, so one stream must not be
 * read from two threads at once.
 */
#include "src/host/music_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zorva::host {

namespace {

// Music with more channels or a rate outside this range is damaged data, not a soundtrack.
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;

using Source = MusicStream::Source;

sf_count_t vio_length(void* user) {
    auto* s = static_cast<Source*>(user);
    return static_cast<sf_count_t>(s->bytes.size());
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<Source*>(user);
    const int64_t size = static_cast<int64_t>(s->bytes.size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = size;
    const int64_t target = base + offset;
    if (target < 0) return -1;
    // Clamping to the end keeps `size - pos` in vio_read from going negative: with 100 bytes,
    // position 90 and a step of 20, the position becomes 100.
    s->pos = std::min(target, size);
    return s->pos;
}

sf_count_t vio_read(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<Source*>(user);
    const int64_t size = static_cast<int64_t>(s->bytes.size());
    if (count <= 0 || s->pos >= size) return 0;
    const int64_t n = std::min<int64_t>(count, size - s->pos);
    std::memcpy(ptr, s->bytes.data() + s->pos, static_cast<size_t>(n));
    s->pos += n;
    return n;
}

sf_count_t vio_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t vio_tell(void* user) {
    return static_cast<Source*>(user)->pos;
}

// The initialiser is positional and must follow the member order of SF_VIRTUAL_IO: length, seek,
// read, write, tell.
SF_VIRTUAL_IO kVirtualIo = {vio_length, vio_seek, vio_read, vio_write, vio_tell};

} // namespace

MusicStream::~MusicStream() {
    // Closing in the destructor body means source_ still exists should the library call back into
    // it.
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

zcore::Result<std::unique_ptr<MusicStream>> music_stream_open(std::vector<uint8_t> bytes, bool loop) {
    auto stream = std::make_unique<MusicStream>(MusicStream::Key{});
    stream->source_.bytes = std::move(bytes);
    stream->loop_ = loop;
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&kVirtualIo, SFM_READ, &info, &stream->source_);
    if (!file) return zcore::Error{std::string("music: ") + sf_strerror(nullptr)};
    // Stored before the format checks, so that their early return closes the handle through the
    // destructor.
    stream->file_ = file;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 ||
        info.samplerate > kMaxRate)
        return zcore::Error{"music: unsupported channel count or sample rate"};
    stream->rate_ = static_cast<uint32_t>(info.samplerate);
    stream->channels_ = static_cast<uint32_t>(info.channels);
    stream->frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    return stream;
}

std::size_t MusicStream::read(std::span<int16_t> out) {
    if (!file_ || channels_ == 0) return 0;
    auto* file = static_cast<SNDFILE*>(file_);
    const sf_count_t want = static_cast<sf_count_t>(out.size() / channels_);
    sf_count_t got = 0;
    bool rewound = false;
    // A short looped track may wrap several times in one call: 300 frames fill a request for 1000
    // as 300, 300, 300 and 100.
    while (got < want) {
        const sf_count_t n = sf_readf_short(file, out.data() + got * channels_, want - got);
        if (n > 0) {
            got += n;
            rewound = false;
            continue;
        }
        // A second empty read right after a rewind means the stream holds no frames at all.
        if (!loop_ || rewound || sf_seek(file, 0, SEEK_SET) < 0) break;
        rewound = true;
    }
    return static_cast<std::size_t>(got);
}

} // namespace zorva::host
