// The add-on effect lines as the server sends them, through the client's own line filter, into the
// effect tables; and the bounds that keep a hostile server or demo from growing them without end.
#include "src/program/addon_fx.h"

#include "zclient/stufftext.h"
#include "zsound/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zorva::program {
namespace {

struct Started {
    AddonSound family;
    uint32_t variant;
    int32_t entity, channel;
    zcore::Vec3 origin;
    float volume, attenuation;
};

class RecordingSounds final : public AddonSounds {
public:
    std::vector<Started> started;
    std::vector<std::pair<int32_t, int32_t>> stopped;
    void start(AddonSound family, uint32_t variant, int32_t entity, int32_t channel,
               const zcore::Vec3& origin, float volume, float attenuation) override {
        started.push_back({family, variant, entity, channel, origin, volume, attenuation});
    }
    void stop(int32_t entity, int32_t channel) override { stopped.emplace_back(entity, channel); }
};

struct FxRig {
    zclient::ClientState client = zclient::client_state_new();
    AddonFxState fx;
    RecordingSounds sounds;
    AddonFxContext ctx{5.0, &client, 0, &sounds};
    void line(const std::string& text) {
        zclient::cl_filter_stufftext(client, text + "\n");
        for (const auto& e : std::exchange(client.events, {})) addon_fx_apply(fx, e, ctx);
    }
};

TEST(AddonFx, APortalPassageSoundsOnceUpTo128UnitsApart) {
    FxRig r;
    r.line("//vem_portalfx 3 1 2 0 0 0 128 0 0");
    ASSERT_EQ(r.sounds.started.size(), 1u);
    EXPECT_EQ(r.sounds.started[0].origin, (zcore::Vec3{128, 0, 0}));
    EXPECT_FALSE(r.fx.portal_shots[3]);
    r.line("//vem_portalfx 3 1 2 0 0 0 129 0 0");
    EXPECT_EQ(r.sounds.started.size(), 3u);
    r.line("//vem_portalfx 3 1 0 0 0 0 0 0 0"); // a shot
    ASSERT_TRUE(r.fx.portal_shots[3]);
    EXPECT_EQ(r.fx.portal_shots[3]->first, 1);
    EXPECT_EQ(r.fx.portal_fx_records.size(), 3u);
    for (int i = 0; i < 70; ++i) r.line("//vem_portalfx 3 1 0 0 0 0 0 0 0");
    EXPECT_EQ(r.fx.portal_fx_records.size(), kPortalRecords);
}

// Each event's sound: the portal gun's of the shot's side (its variant is kind x 2 + side), the hookshot's
// and the boomerang's, each at its family's volume and attenuation.
TEST(AddonFx, EventSoundsTakeTheirVariantSideAndLoudness) {
    struct Case {
        const char* line;
        AddonSound family;
        uint32_t variant;
        float volume, attenuation;
    };
    const Case cases[] = {
        {"//vem_portalfx 3 0 0 0 0 0 9 0 0", AddonSound::portal, 0, 0.8f, 0.7f}, // a shot, side 0
        {"//vem_portalfx 3 1 1 0 0 0 9 0 0", AddonSound::portal, 1, 0.8f, 0.7f}, // a shot, side 1
        {"//vem_portalfx 3 0 2 0 0 0 9 0 0", AddonSound::portal, 6, 0.8f, 0.7f}, // a passage, side 0
        {"//vem_portalfx 3 1 2 0 0 0 9 0 0", AddonSound::portal, 7, 0.8f, 0.7f}, // a passage, side 1
        {"//vem_hook 2 1 0 0 0", AddonSound::hookshot, 0, 0.9f, 0.8f},
        {"//vem_boom t 1 0 0 0", AddonSound::boomerang, 0, 0.9f, 0.8f},
    };
    for (const Case& c : cases) {
        FxRig r;
        r.line(c.line);
        ASSERT_EQ(r.sounds.started.size(), 1u) << c.line;
        const Started& s = r.sounds.started[0];
        EXPECT_EQ(s.family, c.family) << c.line;
        EXPECT_EQ(s.variant, c.variant) << c.line;
        EXPECT_FLOAT_EQ(s.volume, c.volume) << c.line;
        EXPECT_FLOAT_EQ(s.attenuation, c.attenuation) << c.line;
    }
    // A side past the pair sounds nothing rather than another kind's variant.
    FxRig odd;
    odd.line("//vem_portalfx 3 2 0 0 0 0 9 0 0");
    EXPECT_TRUE(odd.sounds.started.empty());
}

TEST(AddonFx, RailColourRows) {
    struct Case {
        float setting;
        std::size_t row;
    };
    const std::array<std::array<uint8_t, 3>, 6> cores{{{200, 230, 255},
                                                       {210, 255, 210},
                                                       {255, 215, 200},
                                                       {255, 250, 200},
                                                       {245, 210, 255},
                                                       {255, 255, 255}}};
    for (const Case& c : {Case{0, 1}, Case{2.9f, 3}, Case{-4, 1}}) {
        FxRig r;
        r.ctx.rail_color = c.setting;
        r.line("//vem_rail 7 1 0 0 0 100 0 0 0 0 1");
        ASSERT_EQ(r.fx.rail_beams.size(), 1u) << c.setting;
        EXPECT_EQ(r.fx.rail_beams[0].core, cores[c.row]) << c.setting;
        EXPECT_EQ(r.fx.rail_fire_times[7], 5.0);
        ASSERT_EQ(r.sounds.started.size(), 2u); // the shot and its impact
    }
    FxRig dry;
    dry.line("//vem_rail 7 0 0 0 0 100 0 0 0 0 1");
    EXPECT_TRUE(dry.fx.rail_beams.empty());
    ASSERT_EQ(dry.sounds.started.size(), 1u);
    EXPECT_EQ(dry.sounds.started[0].variant, 2u);
}

TEST(AddonFx, LinesTheTablesRefuse) {
    FxRig r;
    r.line("//vem_boom m 300 1 2");
    r.line("//vem_gel a 1 0 0 0 0 0 1 8");      // 8 numbers
    r.line("//vem_gel a 1 0 0 0 0 0 0 1 8 9");  // 10 numbers
    r.line("//vem_gel ab 1 0 0 0 0 0 0 1 8 9"); // two letters
    r.line("//vem_gel b 4e9 0 0 0 0 0 0 0");    // an entity number no game has
    r.line("//vem_boom s 70000 5 1");
    r.line("//vem_water 64 1 0 0 0");
    EXPECT_TRUE(r.fx.boom_marks.empty());
    EXPECT_TRUE(r.fx.boom_flights.empty());
    EXPECT_TRUE(r.fx.gel_blobs.empty());
    EXPECT_TRUE(r.fx.gel_drops.empty());
    EXPECT_TRUE(r.fx.gel_fire_times.empty());
    EXPECT_TRUE(r.fx.boom_stuns.empty());
    EXPECT_TRUE(r.fx.water_jets.empty());
    EXPECT_TRUE(r.sounds.started.empty());
    r.line("//vem_boom m -2 1 2");
    ASSERT_EQ(r.fx.boom_marks.size(), 1u);
    EXPECT_EQ(r.fx.boom_marks[0].size(), 1u);
}

TEST(AddonFx, TheGelListsKeepTheirNewest) {
    FxRig r;
    for (uint32_t i = 0; i < kGelBlobs + 10; ++i)
        r.line("//vem_gel a " + std::to_string(i) + " 0 0 0 0 0 0 1 8");
    EXPECT_EQ(r.fx.gel_blobs.size(), kGelBlobs);
    EXPECT_EQ(r.fx.gel_blobs.back().number, kGelBlobs + 9);
    for (uint32_t i = 0; i < kGelDrops + 10; ++i) r.line("//vem_gel t 1 0 0 0 0 0 0");
    EXPECT_EQ(r.fx.gel_drops.size(), kGelDrops);
    for (uint32_t i = 0; i < kBoomStuns + 10; ++i) r.line("//vem_boom s " + std::to_string(i) + " 5 1");
    EXPECT_EQ(r.fx.boom_stuns.size(), kBoomStuns);
    // A stream of shots closer than 0.2 s sounds once.
    r.sounds.started.clear();
    r.line("//vem_gel b 3 0 0 0 0 0 0 0");
    r.ctx.now += 0.1;
    r.line("//vem_gel b 3 0 0 0 0 0 0 0");
    EXPECT_EQ(r.sounds.started.size(), 1u);
    EXPECT_EQ(r.fx.gel_fire_times.size(), 4u);
}

// A new level starts its clock again: the gel and washer sounds' throttles and the gel shot times of the
// old level go with its effects, or the new level's first shots, landings and jets would stay silent (and
// the sprayer in hand would shake) until its clock caught up with the old one's.
TEST(AddonFx, ANewLevelsClockSoundsItsFirstGelAndWasherEvents) {
    FxRig r;
    r.ctx.now = 300;
    r.line("//vem_gel b 3 0 0 0 0 0 0 0");   // a shot
    r.line("//vem_gel t 0 0 0 0 0 0 0");     // a blob in flight
    r.line("//vem_gel a 1 0 0 0 0 0 0 1 8"); // lands by it
    r.line("//vem_water 2 0 10 0 0");        // a jet's hit
    ASSERT_EQ(r.sounds.started.size(), 3u);
    cl_effects_reset(r.fx);
    EXPECT_TRUE(r.fx.gel_fire_times.empty()) << "the view model reads no shot of the old level";
    r.sounds.started.clear();
    r.ctx.now = 2;
    r.line("//vem_gel b 3 0 0 0 0 0 0 0");
    r.line("//vem_gel t 0 0 0 0 0 0 0");
    r.line("//vem_gel a 1 0 0 0 0 0 0 1 8");
    r.line("//vem_water 2 0 10 0 0");
    std::vector<uint32_t> variants;
    for (const Started& s : r.sounds.started) variants.push_back(s.variant);
    EXPECT_EQ(variants, (std::vector<uint32_t>{0, 1, 9}));
}

TEST(AddonFx, TheWasherLoopStartsOnceAndStops) {
    FxRig r;
    r.line("//vem_water 2 1 10 0 0");
    r.line("//vem_water 2 1 10 0 0");
    r.ctx.now += 1;
    r.line("//vem_water 2 0");
    std::size_t loops = 0;
    for (const auto& s : r.sounds.started) loops += s.variant == 7;
    EXPECT_EQ(loops, 1u);
    ASSERT_EQ(r.sounds.stopped.size(), 1u);
    EXPECT_EQ(r.sounds.stopped[0], (std::pair<int32_t, int32_t>{3, 7}));
    EXPECT_EQ(r.fx.water_droplets.size(), 2u);
    cl_effects_reset(r.fx);
    EXPECT_TRUE(r.fx.water_jets.empty());
    EXPECT_TRUE(r.fx.water_droplets.empty());
}

// The cable's tones, through the real sound players into the mixer's queue: out once however often it is
// reported out, then its taking back; a one-shot sounds its own tone and drops its rope as well.
TEST(AddonFx, TheCableTonesReachTheMixer) {
    FxRig r;
    zsound::SoundHandle mixer([](std::string_view) { return std::nullopt; }, 44100);
    auto synth = addon_sounds_synth(mixer, {});
    r.ctx.sounds = synth.get();
    auto tones = [&] {
        std::vector<std::string> names;
        std::lock_guard lock(mixer.queue()->mutex);
        for (const auto& e : std::exchange(mixer.queue()->events, {})) {
            const auto& start = std::get<zsound::Start>(std::get<zsound::ChannelOp>(e).op);
            EXPECT_EQ(start.entity, -1);
            EXPECT_EQ(start.origin, (zsound::Vec3{1, 2, 3}));
            EXPECT_FALSE(start.sound->samples.empty());
            names.push_back(start.sound->name);
        }
        return names;
    };
    const std::string out = "//vem_cable 4 1 0 1 2 3 4 5 6 7 8 9 100";
    r.line(out);
    r.fx.cable_ropes.push_back({4, {}});
    r.fx.cable_ropes.push_back({5, {}});
    r.line("//vem_cable 4 1 1 1 2 3 4 5 6 7 8 9 100"); // attached now: reported out again
    EXPECT_EQ(tones(), std::vector<std::string>{"cable/0"});
    r.line("//vem_cable 4 0 0 1 2 3 4 5 6 7 8 9 100");
    EXPECT_EQ(tones(), std::vector<std::string>{"cable/1"});
    r.line(out);
    r.fx.cable_ropes.push_back({4, {}});
    r.line("//vem_cable 4 2 1 1 2 3 4 5 6 7 8 9 100");
    EXPECT_EQ(tones(), (std::vector<std::string>{"cable/0", "cable/2"}));
    ASSERT_EQ(r.fx.cable_ropes.size(), 1u);
    EXPECT_EQ(r.fx.cable_ropes[0].slot, 5);
    EXPECT_EQ(r.fx.cable_active[4], 0);
}

} // namespace
} // namespace zorva::program
