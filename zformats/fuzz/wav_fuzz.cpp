/*
 * Checks that wav_read returns sample data whose size, rate and loop agree with each other, or a
 * "wav" error. The seeds mix plain files with ones that carry cue, mark and unrelated chunks.
 */
#include "zformats/wav.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    using namespace zsupport;
    // 40 bytes divide evenly in each seed: 40 frames of 8-bit mono, 10 of 16-bit stereo or 20 of
    // 16-bit mono.
    std::vector<uint8_t> samples(40, 0x80);
    return FuzzInputs{
        build_wav_pcm(1, 11025, 8, samples),
        build_riff({wav_fmt(1, 2, 22050, 16, 2), wav_cue(3), wav_mark_list(4), wav_data(samples)}),
        build_riff(
            {RiffChunk{"junk", {1}, std::nullopt}, wav_fmt(1, 1, 8000, 16), wav_cue(2), wav_data(samples)}),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::wav_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "wav");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("wav: "));
        return 0;
    }
    ZORVA_FUZZ_CHECK(r->bytes_per_sample == 1 || r->bytes_per_sample == 2);
    ZORVA_FUZZ_CHECK(r->channels >= 1);
    ZORVA_FUZZ_CHECK(r->sample_rate >= zformats::kWavMinRate && r->sample_rate <= zformats::kWavMaxRate);
    ZORVA_FUZZ_CHECK(r->data.size() == r->frame_count * r->bytes_per_sample * r->channels);
    ZORVA_FUZZ_CHECK(r->data.size() <= size);
    // The start must lie strictly before the end, so a sound with no frames cannot have a loop.
    ZORVA_FUZZ_CHECK(!r->has_loop || r->loop_start < r->frame_count);
    return 0;
}
