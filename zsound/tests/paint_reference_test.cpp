// The float paths of the mix (occlusion filtering, head-related rendering) against a reference computed
// here from the mixing rules, on scenes of 1 to 132 channels in every direction around the listener.
#include "zsound/mixer.h"

#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace zsound;
using zsupport::make_sfx;

// Derives what the mixer should output for scenes of random sources and compares it with what it
// paints. reference_channel works out once, for a still listener and source, a channel's volumes,
// gains, delays and filter coefficients. reference_sample then runs that channel one sample at a
// time and adds it to a 64-bit stereo sum, keeping filter and delay state in the RefChannel, so
// frames must be taken in order and once each. The test clamps each sum to 16 bits and allows a
// difference of one step. Sources and reference channels are matched by index.
struct Source {
    Vec3 origin;
    float volume, attenuation, occlusion;
    std::vector<int16_t> samples; // long enough for the whole test
    bool is_static;
};

// One channel as the rules describe it, for the listener at the origin facing +x (right -y, up +z).
struct RefChannel {
    int32_t lv = 0, rv = 0;
    bool spatial = false;
    // A coefficient of 1 here and in the fields below means the filter passes its input through
    // unchanged.
    float occ = 0, coef = 1, occ_volume = 1;
    float gl = 0, gr = 0, dl = 0, dr = 0, shl = 1, shr = 1, rear = 1, elev = 0;
    // state
    float filter = 0, cur_dl = 0, cur_dr = 0, rear_s = 0, elev_s = 0, shl_s = 0, shr_s = 0;
    // The last 64 samples of the channel; w is the slot of the newest one.
    std::array<float, 64> ring{};
    uint32_t w = 0;
    bool init = false;
};

// Example: a source at (0, -500, 0) with volume 1 and attenuation 0.5 has r = 1 and scale = 0.75 x
// 255 = 191.25, so rv = 382 and lv = 0.
RefChannel reference_channel(const Source& s, bool hrtf, double R) {
    RefChannel c;
    const auto master = static_cast<int32_t>(s.volume * 255.0f);
    const float df = s.attenuation / 1000.0f;
    const float dist =
        std::sqrt(s.origin[0] * s.origin[0] + s.origin[1] * s.origin[1] + s.origin[2] * s.origin[2]);
    // Needs a distance above zero; scene() moves sources that are too close to the listener.
    const Vec3 n = {s.origin[0] / dist, s.origin[1] / dist, s.origin[2] / dist};
    const float r = -n[1];
    const float scale = std::max(0.0f, (1.0f - dist * df) * static_cast<float>(master));
    c.rv = static_cast<int32_t>((1.0f + r) * scale);
    c.lv = static_cast<int32_t>((1.0f - r) * scale);
    c.spatial = true;
    c.occ = s.is_static ? 0.0f : s.occlusion;
    // Full occlusion leaves 0.44 of the volume, on top of the low-pass, whose cutoff falls from
    // 14000 Hz towards 650 Hz as occlusion nears 1.
    c.occ_volume = 1.0f - 0.56f * c.occ;
    if (c.occ > 0.001f)
        c.coef = static_cast<float>(std::clamp(
            1.0 - std::exp(-2.0 * std::numbers::pi * 14000.0 * std::pow(0.046428572, c.occ) / R), 0.02, 1.0));
    if (!hrtf) return c;
    // forward (1,0,0), up (0,0,1)
    const float M = std::clamp(r, -1.0f, 1.0f), N = std::clamp(n[0], -1.0f, 1.0f),
                E = std::clamp(n[2], -1.0f, 1.0f);
    // The lower limit keeps the angle at 0 for a source straight above or below, where M and N are
    // both 0. A source exactly to the side has M = 1, N = 0, P = 1 and an angle of pi/4.
    const float P = std::clamp(std::sqrt(M * M + N * N), 0.0001f, 1.0f);
    const float angle = std::atan2(std::fabs(M), std::max(P, std::fabs(N)));
    // One-pole low-pass coefficient whose cutoff falls as x grows: for the ear shadow, x = 1 gives
    // 18000 / 12 = 1500 Hz. At or below the threshold it returns 1, which reference_sample treats
    // as no filter.
    auto coefficient = [R](double x, double threshold, double base, double cutoff) {
        if (x <= threshold) return 1.0f;
        return static_cast<float>(
            std::clamp(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff * std::pow(base, x) / R), 0.02, 1.0));
    };
    // A source on the right (M > 0) shadows the left ear, and one on the left shadows the right
    // ear.
    c.shl = coefficient(std::pow(std::max(M, 0.0f), 1.2f), 0.01, 1.0 / 12.0, 18000);
    c.shr = coefficient(std::pow(std::max(-M, 0.0f), 1.2f), 0.01, 1.0 / 12.0, 18000);
    c.rear = coefficient(std::max(-N, 0.0f), 0.05, 0.2625, 16000);
    // In samples: a source level with the listener and exactly to the side gets (0.785 + 0.707) x
    // 0.000255 x 48000, about 18.3. The cap of 62 leaves room for the extra sample that
    // interpolation reads from the 64-entry ring.
    const auto delay =
        static_cast<float>(std::min(62.0, std::sqrt(std::max(1.0 - static_cast<double>(E) * E, 0.0)) *
                                              (angle + std::sin(angle)) * 0.00025510203 * R));
    // Just the ear turned away from the source is delayed; the near ear stays at 0.
    c.dl = M >= 0 ? delay : 0.0f;
    c.dr = M >= 0 ? 0.0f : delay;
    c.gl = scale * std::max(0.8f - 0.45f * M, 0.0f) / 256.0f;
    c.gr = scale * std::max(0.8f + 0.45f * M, 0.0f) / 256.0f;
    c.elev = E * 0.28f;
    return c;
}

// Advances one channel by one sample. The caller's sums are 64-bit and unclamped, so loud channels
// can still cancel each other.
void reference_sample(RefChannel& c, bool hrtf, int16_t sample, std::array<int64_t, 2>& out) {
    const float x = sample;
    if (!hrtf) {
        if (c.occ <= 0.001f) { // the integer path
            // The shift rounds towards minus infinity, while the float paths below truncate
            // towards zero; each channel is rounded before it is added.
            out[0] += (int32_t{sample} * c.lv) >> 8;
            out[1] += (int32_t{sample} * c.rv) >> 8;
            return;
        }
        c.filter = c.filter * (1.0f - c.coef) + x * c.coef;
        const float gl = static_cast<float>(c.lv) / 256.0f * 1.0f * c.occ_volume;
        const float gr = static_cast<float>(c.rv) / 256.0f * 1.0f * c.occ_volume;
        out[0] += static_cast<int32_t>(gl * c.filter);
        out[1] += static_cast<int32_t>(gr * c.filter);
        return;
    }
    float y = x;
    if (c.occ > 0.001f) {
        c.filter += (x - c.filter) * c.coef;
        y = c.filter;
    }
    // The first sample starts at the target delay, and later ones close 1.5% of the remaining gap.
    // Without the jump a new sound would begin with its delay sliding up from 0.
    if (!c.init) {
        c.cur_dl = c.dl;
        c.cur_dr = c.dr;
        c.init = true;
    } else {
        c.cur_dl += (c.dl - c.cur_dl) * 0.015f;
        c.cur_dr += (c.dr - c.cur_dr) * 0.015f;
    }
    const float dl = std::clamp(c.cur_dl, 0.0f, 62.0f), dr = std::clamp(c.cur_dr, 0.0f, 62.0f);
    // A delay of 18.3 splits into 18 whole samples and a fraction of 0.3, used below to blend two
    // neighbouring samples.
    const int il = static_cast<int>(std::floor(dl)), ir = static_cast<int>(std::floor(dr));
    const float fl = dl - static_cast<float>(il), fr = dr - static_cast<float>(ir);
    float r = y;
    if (c.rear < 0.999f) r = c.rear_s + (y - c.rear_s) * c.rear;
    c.rear_s = r;
    // elev_s is a smoothed copy, so r - elev_s holds the fast changes; they are boosted for
    // sources above and reduced for those below.
    c.elev_s += (r - c.elev_s) * 0.3f;
    const float z = r + (r - c.elev_s) * c.elev;
    // The index moves before the write, so at(0) is the current sample.
    c.w = (c.w + 1) % 64;
    c.ring[c.w] = z;
    auto at = [&](int back) {
        // Adding 128 keeps the index from going negative: w = 0 and back = 63 give 65 % 64 = 1.
        return c.ring[static_cast<size_t>((static_cast<int>(c.w) - back + 128) % 64)];
    };
    float left = at(il) + (at(il + 1) - at(il)) * fl;
    float right = at(ir) + (at(ir + 1) - at(ir)) * fr;
    if (c.shl < 0.999f) left = c.shl_s + (left - c.shl_s) * c.shl;
    c.shl_s = left;
    if (c.shr < 0.999f) right = c.shr_s + (right - c.shr_s) * c.shr;
    c.shr_s = right;
    left *= c.gl * 1.0f * c.occ_volume;
    right *= c.gr * 1.0f * c.occ_volume;
    out[0] += static_cast<int32_t>(left);
    out[1] += static_cast<int32_t>(right);
}

// The seed makes a failing scene repeatable. The 4096 samples outlast the 1724 frames painted, so
// no sound ends or loops here.
std::vector<Source> scene(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-700, 700), vol(0.2f, 1), occ(0.05f, 1);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<Source> out;
    for (size_t i = 0; i < count; ++i) {
        std::vector<int16_t> v(4096);
        for (auto& x : v) x = static_cast<int16_t>(sample(rng));
        Vec3 o{pos(rng), pos(rng), pos(rng)};
        if (std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]) < 1) o[0] = 50;
        // Each fifth source has no occlusion, so the plain scenes mix integer and filtered
        // channels. Sources from index 128 on are static, which gives the 132-channel scene four
        // of them.
        out.push_back({o, vol(rng), 0.5f, i % 5 == 0 ? 0.0f : occ(rng), std::move(v), i >= 128});
    }
    return out;
}

TEST(MixerReference, OcclusionAndHeadRelatedPathsWithinOneStep) {
    const double R = 48000;
    for (bool hrtf : {false, true})
        for (size_t count : {size_t{1}, size_t{9}, size_t{64}, size_t{132}}) {
            SCOPED_TRACE(testing::Message() << (hrtf ? "head-related, " : "plain, ") << count << " channels");
            const auto sources = scene(count, static_cast<uint32_t>(count * 3 + hrtf));
            zsupport::MixerRig rig;
            rig.send(Listener{zsupport::listener_at_origin()});
            rig.send(Volume{1.0f});
            rig.send(WaterEffect{false});
            rig.send(Occlusion{true});
            rig.send(Hrtf{hrtf});
            std::vector<RefChannel> ref;
            for (size_t i = 0; i < sources.size(); ++i) {
                const Source& s = sources[i];
                auto sfx = make_sfx(s.is_static ? "ambience/s.wav" : "world/d.wav", s.samples);
                if (s.is_static) {
                    rig.send(ChannelOp{Static{s.origin, s.volume, s.attenuation, sfx}});
                } else {
                    rig.send(ChannelOp{
                        Start{static_cast<int32_t>(10 + i), 1, s.origin, s.volume, s.attenuation, sfx}});
                    // Names the same entity and channel as the start above; statics get no such
                    // message, matching the 0 in reference_channel.
                    rig.send(ChannelOcclusion{static_cast<int32_t>(10 + i), 1, s.occlusion});
                }
                ref.push_back(reference_channel(s, hrtf, R));
            }
            std::vector<int16_t> got;
            // Two blocks, so filter and delay state must carry over from one paint to the next.
            for (size_t n : {size_t{1024}, size_t{700}}) {
                auto part = rig.paint(n);
                got.insert(got.end(), part.begin(), part.end());
            }
            int worst = 0;
            for (size_t f = 0; f < got.size() / 2; ++f) {
                std::array<int64_t, 2> mix{0, 0};
                for (size_t i = 0; i < ref.size(); ++i) {
                    if (ref[i].lv == 0 && ref[i].rv == 0) continue;
                    reference_sample(ref[i], hrtf, sources[i].samples[f], mix);
                }
                for (size_t side = 0; side < 2; ++side) {
                    const auto want = static_cast<int>(std::clamp<int64_t>(mix[side], -32768, 32767));
                    worst = std::max(worst, std::abs(got[2 * f + side] - want));
                }
            }
            EXPECT_LE(worst, 1);
        }
}

} // namespace
