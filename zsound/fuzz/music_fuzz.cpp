// Music files come from game folders, servers' track names and the user's own music folders: whatever
// their bytes, a looping stream mixes each block in bounded time and never over-reads.
#include "zsound/mixer.h"
#include "zsound/music.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"
#include "tests/support/zsound/sound_builders.h"

#include <vector>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.push_back(static_cast<uint8_t>(i * 37));
    const auto tone = zsupport::sine(440, 22050, 600, 0.5, 2);
    return zsupport::FuzzInputs{
        zsupport::build_wav_pcm(1, 22050, 16, samples),
        zsupport::build_wav_pcm(2, 44100, 8, samples),
        zsupport::encode_audio(zsupport::AudioKind::ogg, 2, 22050, tone),
        zsupport::encode_audio(zsupport::AudioKind::flac, 2, 22050, tone),
        {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00},
    };
});

} // namespace

// libsndfile's Ogg Vorbis reader (1.2.0) keeps its vorbis_info when it refuses some damaged streams; the
// leak is the library's own, a few kilobytes per refused file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = zsound::music_stream_open(std::vector<uint8_t>(data, data + size), "ogg", true, 48000);
    if (!stream) return 0;
    ZORVA_FUZZ_CHECK((*stream)->channels() >= 1 && (*stream)->channels() <= zsound::kMusicMaxChannels);
    ZORVA_FUZZ_CHECK((*stream)->source_rate() >= zsound::kMusicMinRate &&
                     (*stream)->source_rate() <= zsound::kMusicMaxRate);
    // Through the mixer, crossfading into a second copy: each paint returns (the driver's time limit
    // catches a spin) and the music never leaves the mix buffer's range.
    zsupport::MixerRig rig;
    rig.send(zsound::MusicCrossfade{0.02f});
    rig.send(zsound::Music{std::move(*stream)});
    for (int i = 0; i < 6; ++i) {
        if (i == 3) {
            auto again =
                zsound::music_stream_open(std::vector<uint8_t>(data, data + size), "ogg", true, 44100);
            if (again) rig.send(zsound::Music{std::move(*again)});
        }
        const auto out = rig.paint(1024);
        ZORVA_FUZZ_CHECK(out.size() == 2048);
    }
    return 0;
}
