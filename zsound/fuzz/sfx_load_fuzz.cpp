// Sound files come from packs and downloads: whatever the WAV bytes, sfx_load makes a bounded sound whose
// loop start lies within it.
#include "zsound/sound.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"
#include "tests/support/zsound/sound_builders.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        zsupport::build_wav_pcm(1, 22050, 8, std::vector<uint8_t>(300, 100)),
        zsupport::build_wav_pcm(2, 1000, 16, zsupport::pcm16(std::vector<int16_t>(64, -5))),
        zsupport::build_riff({zsupport::wav_fmt(1, 1, 11025, 16), zsupport::wav_cue(10),
                              zsupport::wav_mark_list(20),
                              zsupport::wav_data(zsupport::pcm16(std::vector<int16_t>(40, 7)))}),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes pick the output rate, the rest is the file.
    const uint32_t rate = static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) % 400000;
    auto wav = zformats::wav_read({data + 4, size - 4});
    if (!wav) return 0;
    const zsound::Sfx s = zsound::sfx_load("fuzz.wav", *wav, rate);
    ZORVA_FUZZ_CHECK(s.samples.size() <= zsound::kSfxMaxSamples);
    if (s.loop_start) ZORVA_FUZZ_CHECK(*s.loop_start <= s.samples.size());
    const uint64_t frames = wav->channels && wav->bytes_per_sample
                                ? wav->data.size() / (uint64_t{wav->channels} * wav->bytes_per_sample)
                                : 0;
    if (frames == 0 || rate == 0) ZORVA_FUZZ_CHECK(s.samples.empty());
    return 0;
}
