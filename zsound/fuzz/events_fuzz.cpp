// Client-side programs, servers and demos decide what the mixer is sent: any sequence of events keeps
// the slot count within 132..1024, never touches a released sound, and keeps every state finite.
#include "zsound/mixer.h"

#include "tests/support/fuzz.h"
#include "tests/support/zsound/sound_builders.h"

#include <bit>
#include <cmath>

namespace {

using namespace zsound;

// The multiplier 73 is odd, so the first seed passes through all 256 byte values in its 400 bytes
// and reaches many kinds of event. The constant seeds repeat one kind: 0x01 gives a run of Stop
// events, 0x02 a run of Static bursts of three sounds whose floats are minus infinity.
zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    std::vector<uint8_t> a;
    for (int i = 0; i < 400; ++i) a.push_back(static_cast<uint8_t>(i * 73 + 11));
    in.push_back(a);
    in.push_back(std::vector<uint8_t>(300, 0x01));
    in.push_back(std::vector<uint8_t>(300, 0x02));
    return in;
});

// The low three bits choose the case, so half the pick values give NaN, an infinity or raw bits.
// The rest give a signed byte times 0..31, halved: pick 20 (20 & 7 = 4, 20 >> 3 = 2) and byte 10
// make 10 * 2 * 0.5 = 10. The magnitude stays within 1984.
float any_float(zsupport::FuzzBytes& in) {
    const uint8_t pick = in.byte();
    switch (pick & 7) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -std::numeric_limits<float>::infinity();
    case 3:
        return std::bit_cast<float>(in.word());
    default:
        return static_cast<float>(static_cast<int8_t>(in.byte())) * (pick >> 3) * 0.5f;
    }
}

// Braces evaluate left to right, so a saved input gives the same vector with every compiler; plain
// function arguments would not promise that order.
Vec3 any_vec(zsupport::FuzzBytes& in) {
    return {any_float(in), any_float(in), any_float(in)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zsupport::MixerRig rig;
    // Weak references watch the replaced sounds without keeping them alive, so the check at the
    // end can tell who still does.
    std::vector<std::weak_ptr<const Sfx>> released;
    std::vector<SfxRef> pool;
    // The lengths are 0, 300, 600 and 900 samples: the first sound is empty and the last loops
    // from sample 100.
    for (int i = 0; i < 4; ++i) {
        std::vector<int16_t> v(static_cast<size_t>(i * 300), static_cast<int16_t>(i * 9000 - 13000));
        pool.push_back(zsupport::make_sfx(i % 2 ? "weapons/x.wav" : "ogre/y.wav", std::move(v),
                                          i == 3 ? std::optional<uint64_t>(100) : std::nullopt));
    }
    auto sound = [&](zsupport::FuzzBytes& b) { return pool[b.byte() % pool.size()]; };
    int steps = 0;
    // One Static step can send 256 events, so the cap on steps bounds the run time.
    while (!in.done() && steps++ < 400) {
        const uint8_t kind = in.byte();
        // The remainder keeps its sign, so c lies in -8..8 and includes 0 and -1, which
        // mixer_pick_channel treats specially.
        const int32_t e = static_cast<int8_t>(in.byte()), c = static_cast<int8_t>(in.byte()) % 9;
        switch (kind % 17) {
        case 0:
            rig.send(ChannelOp{Start{e, c, any_vec(in), any_float(in), any_float(in), sound(in)}});
            break;
        case 1:
            rig.send(ChannelOp{Stop{e, c}});
            break;
        // Sends 1 to 256 sounds, so a few such steps fill the static slots and reach the point
        // where Static is dropped.
        case 2:
            for (int i = in.byte(); i >= 0; --i)
                rig.send(ChannelOp{Static{any_vec(in), any_float(in), any_float(in), sound(in)}});
            break;
        case 3:
            rig.send(ChannelOp{Local{sound(in)}});
            break;
        case 4:
            rig.send(ChannelOp{StopAll{}});
            break;
        case 5:
            rig.send(ChannelOp{ClearDynamic{}});
            break;
        case 6:
            rig.send(ChannelOp{ClearStatics{}});
            break;
        case 7: {
            ListenerState l;
            l.origin = any_vec(in);
            l.forward = any_vec(in);
            l.right = any_vec(in);
            l.up = any_vec(in);
            l.view_entity = e;
            l.frame_time = any_float(in);
            // Counts of 0..8 go past the five that mixer_spatialize reads, which exercises its
            // cap.
            l.extra_count = in.byte() % 9;
            for (auto& p : l.extra) p = {any_vec(in), static_cast<int8_t>(in.byte())};
            l.ambient_valid = in.byte() & 1;
            l.ambient_levels = {in.byte(), in.byte(), in.byte(), in.byte()};
            l.under_water = in.byte() & 1;
            rig.send(Listener{l});
            break;
        }
        case 8:
            rig.send(Volume{any_float(in)});
            break;
        case 9:
            rig.send(CategoryGains{
                sound_gains_clamp({any_float(in), any_float(in), any_float(in), any_float(in)})});
            break;
        case 10:
            rig.send(Reverb{
                sound_reverb_clamp({any_float(in), any_float(in), any_float(in), (in.byte() & 1) != 0})});
            break;
        case 11:
            rig.send(Hrtf{(in.byte() & 1) != 0});
            break;
        case 12:
            rig.send(Occlusion{(in.byte() & 1) != 0});
            break;
        case 13:
            rig.send(ChannelOcclusion{e, c, any_float(in)});
            break;
        case 14:
            // The static index is a whole word, so most values lie beyond the static slots and
            // must be ignored.
            rig.send(OcclusionBatch{{{e, c, any_float(in)}}, {{in.word(), any_float(in)}}});
            break;
        case 15:
            rig.send(WaterEffect{(in.byte() & 1) != 0});
            break;
        default: {
            // Replace the pool's sounds: the old ones may live on only inside the mixer.
            const size_t i = in.byte() % pool.size();
            released.push_back(pool[i]);
            pool[i] = zsupport::make_sfx("world/z.wav", std::vector<int16_t>(in.byte(), 1));
            break;
        }
        }
        // Painting after about one step in three lets several events pile up and be applied
        // together. The length is 1..1021 frames.
        if (in.byte() % 3 == 0) {
            const auto out = rig.paint(1 + in.byte() * 4);
            (void)out;
            const Mixer& m = rig.mixer;
            ZORVA_FUZZ_CHECK(m.in_use >= kFirstStatic && m.in_use <= kMaxChannels);
            for (const Channel& ch : m.slots) {
                // A filter state feeds its own next value, so a NaN that got in once would stay.
                ZORVA_FUZZ_CHECK(std::isfinite(ch.occlusion_state));
                if (ch.sound)
                    ZORVA_FUZZ_CHECK(ch.position <= ch.sound->samples.size() || ch.sound->samples.empty());
                if (ch.hrtf)
                    for (float v : ch.hrtf->ring) ZORVA_FUZZ_CHECK(std::isfinite(v));
            }
            ZORVA_FUZZ_CHECK(std::isfinite(m.water_level) && std::isfinite(m.tail) && std::isfinite(m.wet));
            for (const auto& side : m.reverb)
                for (const auto& comb : side.combs) ZORVA_FUZZ_CHECK(std::isfinite(comb.state));
        }
    }
    // Handles what was sent since the last paint; a sound still waiting in the queue would be
    // alive with no slot to account for it.
    rig.paint(64);
    // Every sound dropped by the pool is either gone or still held by a slot that plays it.
    for (const auto& w : released) {
        auto s = w.lock();
        if (!s) continue;
        bool held = false;
        for (const Channel& ch : rig.mixer.slots) held = held || ch.sound == s;
        for (const SfxRef& p : rig.mixer.ambient) held = held || p == s;
        for (const SfxRef& p : pool) held = held || p == s;
        ZORVA_FUZZ_CHECK(held);
    }
    return 0;
}
