/*
 * Turns numbers into sound data for tests: raw sample bytes, float tones, encoded files, shared
 * sounds and painted mixer output. Encoding goes through libsndfile's virtual I/O, whose five
 * callbacks work on one byte vector and a cursor, so the encoded bytes are collected in memory.
 * The file loader made here carries its own copy of the file table but shares the request log with
 * the table it came from, so reads can still be counted after the loader has been handed on.
 */
#include "tests/support/zsound/sound_builders.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zsupport {

namespace {

// pos may lie past the end of bytes: a read there gives nothing, and a write fills the gap with
// zeros.
struct Memory {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t m_length(void* u) {
    return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes.size());
}
// The result is clamped at 0 but not at the end. With 10 bytes, SEEK_END and -4 give 6; SEEK_SET
// and 12 give 12.
sf_count_t m_seek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m_length(u) : 0;
    m->pos = std::max<sf_count_t>(0, base + off);
    return m->pos;
}
sf_count_t m_read(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<Memory*>(u);
    // The inner max turns a cursor past the end into a read of 0 bytes rather than a negative
    // count. With 10 bytes and pos 8, a request for 4 gives 2.
    n = std::min(n, std::max<sf_count_t>(0, m_length(u) - m->pos));
    std::memcpy(p, m->bytes.data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t m_write(const void* p, sf_count_t n, void* u) {
    auto* m = static_cast<Memory*>(u);
    const auto end = static_cast<size_t>(m->pos + n);
    // The vector only grows, so going back to rewrite earlier bytes keeps what follows them.
    if (m->bytes.size() < end) m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->pos, p, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t m_tell(void* u) {
    return static_cast<Memory*>(u)->pos;
}

} // namespace

std::vector<uint8_t> pcm16(const std::vector<int16_t>& values) {
    std::vector<uint8_t> out;
    for (int16_t v : values) {
        // The unsigned copy makes the shift give the plain high byte: -2 becomes 0xFFFE and goes
        // out as FE FF.
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::vector<uint8_t> pcm8(const std::vector<uint8_t>& values) {
    return values;
}

// Every channel of a frame gets the same value. At 12000 Hz and a rate of 48000 each frame is a
// quarter turn, so the values run 0, amplitude, 0, -amplitude, up to rounding.
std::vector<float> sine(double hz, uint32_t rate, std::size_t frames, double amplitude, uint32_t channels) {
    std::vector<float> out;
    out.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            out.push_back(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return out;
}

std::vector<uint8_t> encode_audio(AudioKind kind, uint32_t channels, uint32_t rate,
                                  const std::vector<float>& data) {
    Memory mem;
    SF_VIRTUAL_IO io = {m_length, m_seek, m_read, m_write, m_tell};
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = kind == AudioKind::ogg    ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                  : kind == AudioKind::flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                            : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    if (!f) return {};
    // The count is in frames, not floats, so channels must not be 0; 960 floats in 2 channels are
    // 480 frames.
    sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size() / channels));
    // Closing flushes the encoder through the callbacks, so the bytes are complete only after this
    // call.
    sf_close(f);
    return mem.bytes;
}

zsound::SfxRef make_sfx(std::string name, std::vector<int16_t> samples, std::optional<uint64_t> loop) {
    auto s = std::make_shared<zsound::Sfx>();
    s->name = std::move(name);
    s->samples = std::move(samples);
    s->loop_start = loop;
    return s;
}

// queue is declared before mixer and so is built first; the mixer's initialiser reads it, and
// swapping the two members would hand over an empty pointer.
MixerRig::MixerRig(uint32_t rate, std::array<zsound::SfxRef, 4> ambient)
    : queue(std::make_shared<zsound::EventQueue>()),
      mixer(zsound::mixer_new(rate, queue, std::move(ambient))) {}

// The buffer holds two samples per frame and starts as silence.
std::vector<int16_t> MixerRig::paint(std::size_t frames) {
    std::vector<int16_t> out(frames * 2, 0);
    zsound::mixer_paint(mixer, out);
    return out;
}

zsound::ListenerState listener_at_origin() {
    zsound::ListenerState l;
    l.forward = {1, 0, 0};
    l.right = {0, -1, 0};
    l.up = {0, 0, 1};
    l.view_entity = 1;
    return l;
}

zsound::FileLoader FileTable::loader() {
    // files is copied, so a file added later is unknown to a loader already made. The path is
    // logged before the lookup, so requests for absent files count as reads too.
    return [files = files_, asked = asked_](std::string_view path) -> std::optional<std::vector<uint8_t>> {
        asked->emplace_back(path);
        auto it = files.find(std::string(path));
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

int FileTable::reads(const std::string& path) const {
    return static_cast<int>(std::count(asked_->begin(), asked_->end(), path));
}

} // namespace zsupport
