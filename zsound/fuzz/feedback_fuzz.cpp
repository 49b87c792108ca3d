// The feedback settings are cvars the player (or a config) sets to anything: whatever the numbers,
// including NaN and infinities, the sound is made in bounded size and peaks at 0.9 x volume or below.
#include "zsound/feedback.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{std::vector<uint8_t>(44, 0), std::vector<uint8_t>(44, 0x7F),
                                std::vector<uint8_t>(44, 0xFF)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zsound::FeedbackParams p;
    p.kind = static_cast<zsound::FeedbackKind>(in.byte() % zsound::kFeedbackKinds);
    float* fields[] = {&p.volume, &p.length, &p.speed, &p.pitch, &p.bass,
                       &p.treble, &p.drive,  &p.echo,  &p.reverb};
    for (float* f : fields) *f = std::bit_cast<float>(in.word());
    // Long recipes cost time: keep most runs short, as the engine's own values would be.
    if (in.byte() % 4) p.length = std::fmin(std::fabs(p.length), 0.5f);
    const uint32_t rate = in.word() % 400000;
    const zsound::FeedbackParams s = zsound::feedback_params_sanitize(p);
    const zsound::Sfx sfx = zsound::feedback_synth(p, rate);
    ZORVA_FUZZ_CHECK(sfx.samples.size() < 192000 * 12);
    const double limit = 0.9 * s.volume * 32767 + 1;
    for (int16_t v : sfx.samples) ZORVA_FUZZ_CHECK(std::abs(int{v}) <= limit);
    return 0;
}
