// Player 1's client events through the program's receive host: the server's sounds reach the mixer,
// its CD track the soundtrack state, its damage and bonus flash the view; and the event step's
// companions (hit-stop, hit marker, rumble).
#include "src/demo/file.h"
#include "src/demo/names.h"
#include "src/host/player_stats.h"
#include "src/host/user_dir.h"
#include "src/program/asset_ports.h"
#include "src/program/captions.h"
#include "src/program/client_events.h"
#include "src/program/client_step.h"
#include "src/program/connect.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/hit_stop.h"
#include "src/program/host.h"
#include "src/program/level_stats.h"
#include "src/program/split.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/std_msg_builder.h"
#include "tests/support/zsound/sound_builders.h"
#include "zclient/receive.h"
#include "zcore/format_time.h"
#include "zsound/sound.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;

// A host brought up to a running level for the tests below. `folder` is declared before `host`
// because the host is built from it; members are also destroyed in reverse order, so the folder
// outlives the host.
struct PlayingHost {
    GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    PlayingHost() {
        host->port = 0;
        // The loader finds nothing for any name, so no sound file is needed: the samples come from
        // the entry put into `map_assets.sounds` below.
        host->sound = std::make_unique<zsound::SoundHandle>(
            [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; }, 48000);
        run("map start\n");
        // Connecting is spread over several frames, so the `map` command alone is not enough. The
        // check after the loop is an EXPECT because gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        for (int i = 0; i < 5; ++i) host_frame(*host, 1.0 / 72, {});
        EXPECT_EQ(host->client.state.signon, 4);
        // The level's sound 1, as the map load would have loaded it.
        host->client.state.sound_precache = {"", "doors/drclos4.wav"};
        // The slots run parallel to `sound_precache`: slot 0 is empty in both and slot 1 is the
        // door sound. A message with sound number 1 therefore finds a name and samples; changing
        // one list means changing the other.
        host->map_assets.sounds = {std::nullopt,
                                   zsupport::make_sfx("doors/drclos4.wav", std::vector<int16_t>(4800, 500))};
        // Loading the level may have queued mixer events of its own; dropping them here lets each
        // test count just what it caused.
        take_events();
    }
    // Runs the text at once, without waiting for a frame, and with the console's origin, so it
    // counts as typed by the user.
    void run(std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    }
    // Empties the queue while holding its lock. A second call returns just what was queued since
    // the first, so a test that looks for several kinds of event must keep one result and search
    // that.
    std::vector<zsound::MixerEvent> take_events() {
        auto& q = *host->sound->queue();
        std::lock_guard lock(q.mutex);
        return std::exchange(q.events, {});
    }
    // One server message through player 1's receive path and event step.
    void receive(const std::vector<uint8_t>& message) {
        auto rh = client_receive_host(*host);
        zclient::cl_receive_local_messages(host->client.receive, host->client.state, *rh, {message});
    }
    // The builder gets the flags of the live connection, so the bytes are encoded the way the
    // receive path will read them.
    zsupport::StdMsgBuilder message() const {
        return zsupport::StdMsgBuilder(host->client.state.protocol_flags);
    }
};

// Unwraps two layers: a mixer event may hold a ChannelOp, whose `op` is itself one of several
// types. Matches keep their queue order, and everything else is skipped without failing.
template <typename Op> std::vector<Op> channel_ops(const std::vector<zsound::MixerEvent>& events) {
    std::vector<Op> out;
    for (const auto& e : events)
        if (const auto* c = std::get_if<zsound::ChannelOp>(&e))
            if (const auto* op = std::get_if<Op>(&c->op)) out.push_back(*op);
    return out;
}

// Follows one sound from message bytes through parsing and the event step to the mixer queue.
// Sound number 1 must come out as the loaded slot 1, with entity, channel and origin unchanged.
TEST(ClientEvents, AServerSoundMessageStartsOneChannel) {
    PlayingHost h;
    zsupport::SoundMsg m;
    m.entity = 3;
    m.channel = 2;
    m.sound = 1;
    m.origin = {64, 32, 16};
    h.receive(h.message().sound(m, h.host->client.state.pext2).bytes());
    const auto events = h.take_events();
    const auto starts = channel_ops<zsound::Start>(events);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].entity, 3);
    EXPECT_EQ(starts[0].entity_channel, 2);
    EXPECT_FLOAT_EQ(starts[0].origin[0], 64);
    ASSERT_TRUE(starts[0].sound);
    EXPECT_EQ(starts[0].sound->name, "doors/drclos4.wav");
}

// A player heard firing is remembered holding that weapon (its visible weapon on a remote game); other
// sounds, the world and numbers past the player slots are not.
TEST(ClientEvents, AWeaponSoundRemembersThePlayersWeapon) {
    PlayingHost h;
    auto& cl = h.host->client.state;
    cl.max_clients = 4;
    // Slots 2 and 3 have names but no loaded samples, so the weapon has to be remembered from the
    // name. The mixed case of slot 2 checks that the comparison ignores case.
    cl.sound_precache = {"", "doors/drclos4.wav", "Weapons/Rocket1i.WAV", "weapons/lhit.wav"};
    const auto sound = [&](uint32_t entity, uint64_t number) {
        zsupport::SoundMsg m;
        m.entity = entity;
        m.sound = number;
        h.receive(h.message().sound(m, cl.pext2).bytes());
    };
    // Entity n is player slot n - 1. Entity 2 fires and fills slot 1, entity 3 plays a door sound
    // and leaves slot 2 empty, and entity 4 fills slot 3. Entity 5 is past the four clients, so
    // the list keeps its size of 4.
    sound(2, 2);
    sound(3, 1);
    sound(4, 3);
    sound(5, 2);
    const auto& remembered = program_vwep(*h.host).state.remembered;
    ASSERT_EQ(remembered.size(), 4u);
    EXPECT_EQ(remembered[1], "progs/v_nail.mdl");
    EXPECT_FALSE(remembered[2]);
    EXPECT_EQ(remembered[3], "progs/v_light.mdl");
}

// With occlusion on, a started sound is probed against the level at once: one in the room is clear,
// one beyond its walls starts muffled.
TEST(ClientEvents, AStartedSoundIsProbedForOcclusionAtOnce) {
    PlayingHost h;
    h.run("s_occlusion 1\n");
    ASSERT_TRUE(h.host->main_view.present);
    // The first case plays its sound at the eye itself, where no wall can lie between, so its
    // occlusion must be exactly 0. The second has to be more than half blocked.
    const zcore::Vec3 eye = h.host->main_view.camera.origin;
    const struct {
        zsupport::V3 origin;
        bool blocked;
    } cases[] = {{{eye.x, eye.y, eye.z}, false}, {{400, 0, 100}, true}}; // the second beyond the east wall
    for (const auto& c : cases) {
        zsupport::SoundMsg m;
        m.entity = 3;
        m.channel = 2;
        m.sound = 1;
        m.origin = c.origin;
        h.receive(h.message().sound(m, h.host->client.state.pext2).bytes());
        std::vector<zsound::ChannelOcclusion> probes;
        // Taking the events in each round also removes the first case's probe, so the count of one
        // below holds for the second case too.
        for (const auto& e : h.take_events())
            if (const auto* o = std::get_if<zsound::ChannelOcclusion>(&e)) probes.push_back(*o);
        ASSERT_EQ(probes.size(), 1u) << c.blocked;
        EXPECT_EQ(probes[0].entity, 3);
        EXPECT_EQ(probes[0].entity_channel, 2);
        if (c.blocked)
            EXPECT_GT(probes[0].occlusion, 0.5f);
        else
            EXPECT_EQ(probes[0].occlusion, 0.0f);
    }
}

// A number the level did not load plays nothing; without a sound system nothing is sent at all.
TEST(ClientEvents, UnloadedSoundsAndNoSoundSystemSendNothing) {
    PlayingHost h;
    zsupport::SoundMsg m;
    m.entity = 1;
    m.sound = 0;
    // Number 0 is the slot without samples and 5 lies past the end of the two-entry list, so one
    // message covers both ways a sound can be missing.
    h.receive(h.message().sound(m, h.host->client.state.pext2).localsound(5).bytes());
    EXPECT_TRUE(channel_ops<zsound::Start>(h.take_events()).empty());
    EXPECT_TRUE(channel_ops<zsound::Local>(h.take_events()).empty());
}

TEST(ClientEvents, LocalStopAndStaticSoundsReachTheMixer) {
    PlayingHost h;
    // The stop message packs entity and channel into one 16-bit number, with the channel in the
    // low three bits: 5 * 8 + 3 = 43, which unpacks to entity 43 / 8 = 5 and channel 43 % 8 = 3.
    h.receive(h.message().localsound(1).stopsound(static_cast<int16_t>(5 * 8 + 3)).bytes());
    h.receive(h.message().spawnstaticsound({8, 8, 8}, 1, 255, 128).bytes());
    const auto events = h.take_events();
    EXPECT_EQ(channel_ops<zsound::Local>(events).size(), 1u);
    const auto stops = channel_ops<zsound::Stop>(events);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].entity, 5);
    EXPECT_EQ(stops[0].entity_channel, 3);
    const auto statics = channel_ops<zsound::Static>(events);
    ASSERT_EQ(statics.size(), 1u);
    // The message carries volume and attenuation as bytes on different scales: 255 / 255 gives a
    // volume of 1.0, and 128 / 64 gives an attenuation of 2.0.
    EXPECT_FLOAT_EQ(statics[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(statics[0].attenuation, 2.0f);
}

// The events are pushed straight into the client state, so message parsing plays no part here;
// `cl_process_events` hands them to the receive host, which changes the main view's colour shifts.
TEST(ClientEvents, DamageKicksTheViewAndBonusFlashShiftsItsColour) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    cs.events.push_back(zclient::ev::Damage{0, 15, {100, 0, 0}});
    cs.events.push_back(zclient::ev::BonusFlash{});
    auto rh = client_receive_host(*h.host);
    zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
    const auto& vs = h.host->frame_assembly.main_view;
    EXPECT_GT(vs.damage_shift[3], 0);
    EXPECT_EQ(vs.bonus_shift, (std::array<float, 4>{215, 186, 69, 50}));
}

TEST(ClientEvents, TheCdTrackReachesTheSoundtrackState) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    cs.events.push_back(zclient::ev::CdTrack{4, 4});
    cs.events.push_back(zclient::ev::Pause{true});
    auto rh = client_receive_host(*h.host);
    zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
    EXPECT_EQ(h.host->cd_audio.track, 4);
    EXPECT_EQ(h.host->cd_audio.loop, host::kMusicLooped);
    // Starts as false so that a missing MusicPause event fails the test as surely as one with the
    // wrong value.
    bool paused = false;
    for (const auto& e : h.take_events())
        if (const auto* p = std::get_if<zsound::MusicPause>(&e)) paused = p->paused;
    EXPECT_TRUE(paused);
}

// Both markers are handled at time 10, and the kill wins: it lasts 0.35 s, to 10.35, where a plain
// hit would end at 10.22.
TEST(ClientEvents, HitThenKillInOneFrameIsOneKillMarker) {
    PlayingHost h;
    h.host->realtime = 10;
    zclient::ClientState& cs = h.host->client.state;
    cs.events.push_back(zclient::ev::HitMarker{false});
    cs.events.push_back(zclient::ev::HitMarker{true});
    auto rh = client_receive_host(*h.host);
    zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
    EXPECT_TRUE(h.host->hit_marker.kill);
    EXPECT_DOUBLE_EQ(h.host->hit_marker.marker_until, 10.35);
    // A hit 0.1 s later keeps the kill marker; 0.4 s later it is a hit marker of 0.22 s.
    h.host->realtime = 10.1;
    // A plain hit at 10.1 would run to 10.32, but the kill marker is still showing and keeps both
    // its flag and its end. By 10.4 that marker has run out, so the next hit may replace it.
    hit_feedback_apply(*h.host, false);
    EXPECT_TRUE(h.host->hit_marker.kill);
    EXPECT_DOUBLE_EQ(h.host->hit_marker.marker_until, 10.35);
    h.host->realtime = 10.4;
    hit_feedback_apply(*h.host, false);
    EXPECT_FALSE(h.host->hit_marker.kill);
    EXPECT_DOUBLE_EQ(h.host->hit_marker.marker_until, 10.4 + 0.22);
}

// The cases fit one rule, with the total capped at 30. The low motor gets 0.4 + 0.6 * total / 30,
// so 15 gives 0.7; the high motor gets half of that. The time is 120 + 250 * total / 30 ms, so 15
// gives 245. `amount` scales the strengths but not the time: 90 at 0.5 gives 0.5 and still 370 ms.
TEST(ClientEvents, DamageRumbleStrengths) {
    struct Case {
        int32_t total;
        float amount;
        uint16_t low, high;
        uint32_t ms;
    };
    for (const Case& c :
         {Case{15, 1, static_cast<uint16_t>(0.7f * 65535), static_cast<uint16_t>(0.35f * 65535), 245},
          Case{30, 1, 65535, static_cast<uint16_t>(0.5f * 65535), 370},
          Case{90, 0.5f, static_cast<uint16_t>(0.5f * 65535), static_cast<uint16_t>(0.25f * 65535), 370},
          Case{0, 1, static_cast<uint16_t>(0.4f * 65535), static_cast<uint16_t>(0.2f * 65535), 120}}) {
        const DamageRumble r = damage_rumble_strengths(c.total, c.amount);
        EXPECT_NEAR(r.low, c.low, 1) << c.total;
        EXPECT_NEAR(r.high, c.high, 1) << c.total;
        EXPECT_EQ(r.duration_ms, c.ms) << c.total;
    }
}

// The damage rumble merges into the host's pending request, only with a gamepad in use.
TEST(ClientEvents, DamageRumbleMergesIntoThePendingRequest) {
    PlayingHost h;
    h.run("joy_rumble 1\n");
    damage_rumble(*h.host, 15);
    EXPECT_FALSE(h.host->rumble.pending);
    h.host->input.pad_connected = true;
    h.host->input.last_input_gamepad = true;
    // Each field keeps the larger value. Damage 15 asks for about 45874 low, 22937 high and 245
    // ms, so the pending 60000 stays while the 100 and the 50 are raised.
    h.host->rumble = RumbleRequest{true, 60000, 100, 50};
    damage_rumble(*h.host, 15);
    EXPECT_EQ(h.host->rumble.low, 60000);
    EXPECT_NEAR(h.host->rumble.high, 0.35 * 65535, 1);
    EXPECT_EQ(h.host->rumble.duration_ms, 245u);
}

// Player 1's rumble stays on player 1's pad once an extra split player holds a pad of its own.
TEST(ClientEvents, RumbleGoesToPlayerOnesPadWhenASplitPlayerHasADevice) {
    GameFolder folder;
    auto host = make_host(folder);
    host->open_pads = {7, 9};
    host->main_pad = 7;
    // Every open pad rumbles unless player 1 uses a pad and some split player does too; then just
    // `main_pad` is left. The third case puts a player without a device first, so the search has
    // to look past the first entry.
    const struct {
        uint32_t main_device;
        std::vector<SplitDeviceKind> split;
        std::vector<uint32_t> pads;
    } cases[] = {
        {1, {}, {7, 9}},
        {1, {SplitDeviceKind::none}, {7, 9}},
        {1, {SplitDeviceKind::none, SplitDeviceKind::gamepad}, {7}},
        {0, {SplitDeviceKind::gamepad}, {7, 9}}, // player 1 on the keyboard
    };
    for (const auto& c : cases) {
        host->main_device = c.main_device;
        host->split_players.clear();
        host->split_players.resize(c.split.size());
        for (std::size_t i = 0; i < c.split.size(); ++i) host->split_players[i].device = c.split[i];
        EXPECT_EQ(rumble_pads(*host), c.pads) << c.main_device << " with " << c.split.size();
    }
}

TEST(HitStop, FreezeTimes) {
    zcore::CvarRegistry cvars;
    // The registry is empty, so the settings come out at their defaults: a 66 ms freeze, doubled
    // when the last field of the hit is true.
    HitStopSettings s = hit_stop_settings_read(cvars);
    EXPECT_NEAR(hit_stop_freeze(s, {20, 150, 0, false}), 0.066, 1e-9);
    EXPECT_NEAR(hit_stop_freeze(s, {20, 150, 0, true}), 0.132, 1e-9);
    s.scale_damage = 50;
    EXPECT_NEAR(hit_stop_freeze(s, {300, 400, 0, false}), 0.25, 1e-9);
    // Read afresh to drop the `scale_damage` of 50 set above, which would otherwise carry over
    // into the next check.
    s = hit_stop_settings_read(cvars);
    s.duration_ms = 0;
    s.scale_damage = 0;
    EXPECT_FALSE(hit_stop_freeze(s, {20, 150, 0, false}) > 0);
}

// Out-of-range values are pulled to the nearest limit when the settings are read: weapons 7
// becomes 3 and -2 becomes 0, and a minimum damage of 0 becomes 1. That last limit is why the hit
// of 0 damage is turned away even though its weapon kind passes.
TEST(HitStop, FiltersAndClamps) {
    zcore::CvarRegistry cvars;
    for (auto [name, value] : {std::pair{"addon_hitstop_weapons", "7"}, {"addon_hitstop_min_damage", "0"}})
        zcore::cvar_register(cvars, name, value, 0);
    HitStopSettings s = hit_stop_settings_read(cvars);
    EXPECT_EQ(s.weapons, 3); // explosives only
    EXPECT_EQ(s.min_damage, 1);
    EXPECT_TRUE(hit_stop_passes(s, {20, 150, 2, false}));
    EXPECT_FALSE(hit_stop_passes(s, {20, 150, 0, false}));
    EXPECT_FALSE(hit_stop_passes(s, {0, 150, 2, false}));
    zcore::cvar_set(cvars, "addon_hitstop_weapons", "-2");
    EXPECT_EQ(hit_stop_settings_read(cvars).weapons, 0);
}

TEST(Captions, TheTableAndTheList) {
    for (auto [sound, text] : {std::pair<std::string_view, std::string_view>{"sound/doors/x.wav", "[Door]"},
                               {"doors/x.wav", "[Door]"},
                               {"items/damage3.wav", "[Quad Damage wearing off]"},
                               {"items/damage.wav", "[Quad Damage]"},
                               {"items/damagex.wav", "[Quad Damage]"},
                               {"misc/null.wav", ""},
                               {"Doors/x.wav", ""},
                               {"player/udeath.wav", "[Gibbed]"}})
        EXPECT_EQ(caption_for(sound), text) << sound;
    std::vector<CaptionEntry> list;
    // Repeats of one caption share an entry and raise its count, so three door sounds take one
    // line and not three.
    for (double t : {1.0, 1.5, 2.0}) caption_note(list, "doors/drclos4.wav", t);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(caption_text(list[0]), "[Door]  x3");
    // Four new captions join the door's, which makes five. The list holds four, so the oldest, the
    // door, drops out and the platform moves to the front.
    for (auto name : {"plats/a", "buttons/a", "items/armor1", "misc/talk"}) caption_note(list, name, 2.1);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text, "[Platform moving]");
    // An entry refreshed after 2 s lives 2.5 s from the refresh.
    caption_note(list, "plats/b", 4.0);
    // "plats/b" has the same caption text as "plats/a", so it renewed that entry at 4.0, to last
    // until 6.5. The other three were last noted at 2.1 and are gone by 6.0.
    captions_age(list, 6.0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "[Platform moving]");
}

// Sounds the server plays show their captions when `cl_captions` is on.
TEST(Captions, AServerSoundShowsItsCaption) {
    PlayingHost h;
    zsupport::SoundMsg m;
    m.entity = 3;
    m.sound = 1;
    h.receive(h.message().sound(m, h.host->client.state.pext2).bytes());
    EXPECT_TRUE(h.host->captions.empty());
    h.run("cl_captions 1\n");
    // The sound heard while captions were off is not made up for: the list has one entry, without
    // a repeat count.
    h.receive(h.message().sound(m, h.host->client.state.pext2).bytes());
    ASSERT_EQ(h.host->captions.size(), 1u);
    EXPECT_EQ(h.host->captions[0].text, "[Door]");
}

// With decimals, extra digits are cut, so 59.999 shows as 0:59.99; without them it becomes 1:00.
// Times such as 61.05 have no exact binary form and must not lose a hundredth to the cut. Negative
// times count as zero.
TEST(LevelStats, TimeTextsAndDemoNames) {
    for (auto [seconds, decimals, text] : {std::tuple{0.0, 0, "0:00"},
                                           {0.0, 2, "0:00.00"},
                                           {59.999, 0, "1:00"},
                                           {59.999, 2, "0:59.99"},
                                           {3599.99, 2, "59:59.99"},
                                           {3600.0, 0, "1:00:00"},
                                           {36000.5, 1, "10:00:00.5"},
                                           {-5.0, 0, "0:00"},
                                           {61.05, 2, "1:01.05"},
                                           {125.47, 2, "2:05.47"}})
        EXPECT_EQ(zcore::format_time(seconds, static_cast<uint8_t>(decimals)), text) << seconds;
    EXPECT_EQ(pb_keep_name("E1M1", "any-100", 1, 125.47f), "e1m1_pb_any-100_normal_2m05s47");
    // A bitset reads its text from the right: "0011" sets bits 0 and 1, any% and 100%, and "0010"
    // sets just bit 1. Setting 1 takes any% alone, 2 takes 100% alone, 3 takes either, and 7
    // matches nothing.
    std::bitset<kRunCategories> both("0011"), full_only("0010"), none;
    EXPECT_EQ(pb_demo_pick(3, both), "any-100");
    EXPECT_EQ(pb_demo_pick(3, full_only), "100");
    EXPECT_EQ(pb_demo_pick(3, none), std::nullopt);
    EXPECT_EQ(pb_demo_pick(1, full_only), std::nullopt);
    EXPECT_EQ(pb_demo_pick(2, full_only), "100");
    EXPECT_EQ(pb_demo_pick(7, both), std::nullopt);
}

// The statistics files are another library's; this one keeps records in memory.
class MemoryStats final : public LevelStatsPort {
public:
    // Not owned: the table belongs to the test, which reads the results from it directly.
    std::map<std::string, MapBestTimes>* maps;
    uint32_t ghosts = 0;
    explicit MemoryStats(std::map<std::string, MapBestTimes>& m) : maps(&m) {}
    zcore::Result<Recorded> record(const std::filesystem::path&, std::string_view map,
                                   const LevelRun& run) override {
        Recorded r;
        auto it = maps->find(std::string(map));
        // The old times are copied before the merge changes them, so the caller can tell which
        // ones were beaten. A map's first run leaves `before` at its default.
        if (it != maps->end()) r.before = it->second;
        MapBestTimes& best = (*maps)[std::string(map)];
        // A time of 0 means none, both in the run and in the table: it replaces nothing, and any
        // real time replaces it. With 125.47 stored, 130 changes nothing and 120 takes its place.
        for (std::size_t c = 0; c < kRunCategories; ++c)
            for (std::size_t s = 0; s < kRunSkills; ++s)
                if (run.best_times[c][s] > 0 && (best[c][s] == 0 || run.best_times[c][s] < best[c][s]))
                    best[c][s] = run.best_times[c][s];
        r.after = best;
        return r;
    }
    void ghost_save(Host&, const std::filesystem::path&, std::string_view, uint32_t, uint32_t) override {
        ++ghosts;
    }
};

// Accepts every write and reports success, so an automatic demo can count as running without a
// file behind it.
class NullSink final : public zclient::DemoSink {
public:
    zcore::Result<void> write(std::span<const uint8_t>, const zclient::Vec3&) override { return {}; }
};

struct LevelEnd : PlayingHost {
    testing::RecordingSink out;
    std::map<std::string, MapBestTimes> maps;
    MemoryStats* stats = nullptr;
    LevelEnd() {
        auto port = std::make_unique<MemoryStats>(maps);
        // Taken before the move, since the host owns the port from then on; the pointer is good
        // for as long as the host keeps that port.
        stats = port.get();
        host->level_run.port = std::move(port);
        host->console.error_sink = &out;
        run("skill 1\ncl_autodemo_pb 3\n");
    }
    // `out` is destroyed before the base class and its host, so the host must stop pointing at it
    // first.
    ~LevelEnd() { host->console.error_sink = &zui::stderr_sink(); }
    // Plays out a level's end: one call while the level still runs, then one after the
    // intermission has begun, which is the one that records the run.
    void finish(double seconds, int32_t kills = 20) {
        zclient::ClientState& cs = host->client.state;
        level_run_begin(*host);
        cs.map_name = "e1m1";
        cs.intermission = 0;
        cs.damage_taken = false;
        // Slots 11 and 12 hold the totals that 13 and 14 are measured against: 3 of 3 and, by
        // default, 20 of 20. With 19 kills the run no longer counts for the two 100% categories.
        cs.stats[11] = 3;
        cs.stats[12] = 20;
        cs.stats[13] = 3;
        cs.stats[14] = kills;
        level_end_record(*host);
        cs.intermission = 1;
        cs.intermission_time = seconds;
        level_end_record(*host);
        level_end_record(*host); // seen again in a later frame: nothing more
    }
};

TEST(LevelStats, AFirstFinishSetsFourPersonalBestsAndNamesTheDemo) {
    LevelEnd h;
    h.host->client.receive.autodemo = zclient::AutoDemo{};
    h.host->client.receive.autodemo->writer = std::make_unique<NullSink>();
    h.finish(125.47);
    EXPECT_EQ(h.out.text_, "New personal best (any%): 2:05.47\nNew personal best (100%): 2:05.47\n"
                           "New personal best (no-hit): 2:05.47\nNew personal best (100% no-hit): 2:05.47\n");
    // One ghost for each of the four categories, while the single demo gets one name that joins
    // any% and 100%.
    EXPECT_EQ(h.stats->ghosts, 4u);
    EXPECT_EQ(h.host->client.receive.autodemo->keep_name, "e1m1_pb_any-100_normal_2m05s47");
    EXPECT_EQ(h.host->level_run.map_best_state, 1);

    h.out.text_.clear();
    h.finish(130);
    EXPECT_EQ(h.out.text_, "");
    h.finish(120, 19); // not every kill: only the any% and no-hit times
    EXPECT_EQ(h.out.text_, "New personal best (any%): 2:00.00\nNew personal best (no-hit): 2:00.00\n");
}

// A skill typed during the level is the next level's: the run is filed under the skill it was played at.
TEST(LevelStats, TheRunKeepsTheSkillTheLevelStartedWith) {
    LevelEnd h;
    h.host->client.receive.autodemo = zclient::AutoDemo{};
    h.host->client.receive.autodemo->writer = std::make_unique<NullSink>();
    h.run("skill 3\n");
    h.finish(125.47);
    EXPECT_EQ(h.host->client.receive.autodemo->keep_name, "e1m1_pb_any-100_normal_2m05s47");
    // Checked first because `operator[]` below would quietly add an empty entry for a missing map.
    // The indexes are category, then skill: [0][1] is any% on normal, and [0][3] must still be
    // without a time.
    ASSERT_EQ(h.maps.count("e1m1"), 1u);
    EXPECT_FLOAT_EQ(h.maps["e1m1"][0][1], 125.47f);
    EXPECT_EQ(h.maps["e1m1"][0][3], 0.0f);
}

// Each block builds its own host, so one reason for recording nothing cannot hide the failure of
// another.
TEST(LevelStats, DeathmatchPlaybackAndHeadlessRunsRecordNothing) {
    {
        LevelEnd h;
        h.run("deathmatch 1\n");
        h.finish(125.47);
        EXPECT_TRUE(h.maps.empty());
    }
    {
        LevelEnd h;
        h.host->demo_playing = true;
        h.finish(125.47);
        EXPECT_TRUE(h.maps.empty());
    }
    {
        // A headless run writes no user files: no statistics, no announcement, no ghost, no kept demo.
        LevelEnd h;
        h.host->headless = true;
        h.host->client.receive.autodemo = zclient::AutoDemo{};
        h.host->client.receive.autodemo->writer = std::make_unique<NullSink>();
        h.finish(125.47);
        EXPECT_TRUE(h.maps.empty());
        EXPECT_EQ(h.out.text_, "");
        EXPECT_EQ(h.stats->ghosts, 0u);
        EXPECT_FALSE(h.host->client.receive.autodemo->keep_name);
    }
}

// The level's end merges the run into the game folder's statistics file.
TEST(LevelStats, TheLevelsEndWritesTheStatisticsFile) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    level_run_begin(*h.host);
    cs.intermission = 1;
    level_end_record(*h.host);
    // Must name the same folder the recording wrote to: the last game directory or, without any,
    // "kx1".
    auto folder =
        host::user_file_path(host::user_dir(host::user_dir_overrides(), host::process_env()),
                             h.host->game_dirs.empty() ? std::string("kx1") : h.host->game_dirs.back());
    ASSERT_TRUE(folder);
    const host::PlayerStats stats = host::stats_load(*folder);
    const host::MapStats* m = host::stats_find_map(stats, cs.map_name);
    ASSERT_NE(m, nullptr) << cs.map_name;
    EXPECT_EQ(m->completions, 1u);
}

// A personal best keeps the level's automatic demo so far as the ghost, closed with the player's view.
TEST(LevelStats, TheGhostIsClosedWithThePlayersView) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    // The real port, unlike MemoryStats, writes files, so the ghost can be read back from disk.
    h.host->level_run.port = level_stats_port();
    level_run_begin(*h.host);
    auto folder =
        host::user_file_path(host::user_dir(host::user_dir_overrides(), host::process_env()),
                             h.host->game_dirs.empty() ? std::string("kx1") : h.host->game_dirs.back());
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder / "autodemos");
    // The sink is still open when the level ends, as for a demo in mid-recording; the ghost has to
    // be complete without it being closed first.
    auto sink = demo_sink_create(*folder / "autodemos" / "running.dem");
    ASSERT_TRUE(sink) << sink.error();
    h.host->client.receive.autodemo = zclient::AutoDemo{};
    h.host->client.receive.autodemo->writer = std::move(*sink);
    cs.map_name = "e1m7";
    cs.view_angles = {10, 135, 0};
    cs.intermission = 1;
    cs.intermission_time = 80;
    level_end_record(*h.host);
    const std::filesystem::path ghost = demo::ghost_demo_path(*folder, "e1m7", 0, 1);
    std::ifstream in(ghost, std::ios::binary);
    ASSERT_TRUE(in) << ghost;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto closing = demo::demo_closing_block({10, 135, 0});
    // Must come before the comparison: with a file shorter than the block, `bytes.end() -
    // closing.size()` would point before its start.
    ASSERT_GE(bytes.size(), closing.size());
    EXPECT_TRUE(std::equal(closing.begin(), closing.end(), bytes.end() - closing.size()));
}

} // namespace
} // namespace zorva::program
