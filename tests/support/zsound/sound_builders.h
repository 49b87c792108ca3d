// Builders for the sound system's tests: sounds, generated tones, files written through libsndfile's
// encoders, and a mixer wired to its own queue.
//
//   pcm16(values), pcm8(values)           little-endian sample bytes for build_wav_pcm
//   sine(hz, rate, frames, amplitude)     a generated float tone
//   encode_audio(kind, channels, rate, interleaved)   Ogg Vorbis, FLAC or WAV bytes
//   make_sfx(name, samples, loop)         a shared Sfx
//   MixerRig                              a mixer at a rate with its queue; paint(frames) gives i16 out
//   FileTable                             a loader over in-memory game files that counts its reads
#pragma once

#include "zsound/mixer.h"
#include "zsound/sound.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zsupport {

std::vector<uint8_t> pcm16(const std::vector<int16_t>& values);
std::vector<uint8_t> pcm8(const std::vector<uint8_t>& values);

std::vector<float> sine(double hz, uint32_t rate, std::size_t frames, double amplitude = 0.5,
                        uint32_t channels = 1);

enum class AudioKind { ogg, flac, wav };
std::vector<uint8_t> encode_audio(AudioKind kind, uint32_t channels, uint32_t rate,
                                  const std::vector<float>& interleaved);

zsound::SfxRef make_sfx(std::string name, std::vector<int16_t> samples,
                        std::optional<uint64_t> loop = std::nullopt);

struct MixerRig {
    explicit MixerRig(uint32_t rate = 48000, std::array<zsound::SfxRef, 4> ambient = {});
    void send(zsound::MixerEvent e) { zsound::mixer_send(*queue, std::move(e)); }
    std::vector<int16_t> paint(std::size_t frames);
    std::shared_ptr<zsound::EventQueue> queue;
    zsound::Mixer mixer;
};

// A listener at the origin facing +x (right is -y, up +z), view entity 1.
zsound::ListenerState listener_at_origin();

class FileTable {
public:
    void add(std::string path, std::vector<uint8_t> bytes) { files_[std::move(path)] = std::move(bytes); }
    zsound::FileLoader loader();
    int reads(const std::string& path) const;
    std::vector<std::string> asked() const { return *asked_; }

private:
    std::map<std::string, std::vector<uint8_t>> files_;
    std::shared_ptr<std::vector<std::string>> asked_ = std::make_shared<std::vector<std::string>>();
};

} // namespace zsupport
