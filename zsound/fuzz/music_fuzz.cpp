// Music files come from game folders and the user's own music folders: whatever their bytes, opening
// and reading them ends with frames or an error.
#include "src/host/music_stream.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <vector>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.push_back(static_cast<uint8_t>(i * 37));
    return zsupport::FuzzInputs{
        zsupport::build_wav_pcm(1, 22050, 16, samples),
        zsupport::build_wav_pcm(2, 44100, 8, samples),
        {'f', 'L', 'a', 'C', 0, 0, 0, 34},
        {'O', 'g', 'g', 'S', 0, 2, 0, 0},
        {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00},
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = zorva::host::music_stream_open(std::vector<uint8_t>(data, data + size), true);
    if (!stream) return 0;
    ZORVA_FUZZ_CHECK((*stream)->channels() >= 1 && (*stream)->channels() <= 8);
    std::vector<int16_t> buf(1024 * (*stream)->channels());
    // A looped stream never ends by itself; a few reads show it neither hangs nor over-reads.
    for (int i = 0; i < 4; ++i) ZORVA_FUZZ_CHECK((*stream)->read(buf) <= 1024);
    return 0;
}
