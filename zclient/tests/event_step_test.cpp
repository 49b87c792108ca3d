// The client event step over hand-made event lists and a recording host.
#include "tests/support/zclient/recording_host.h"
#include "zclient/event_step.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::RecordingReceiveHost;

// The number is an index into the sound precache. The entity defaults to 0, which is not a player.
ev::StartSound sound(uint64_t n, uint32_t entity = 0) {
    ev::StartSound s;
    s.sound = n;
    s.entity = entity;
    return s;
}

ev::SpawnStaticSound static_sound(uint64_t n) {
    ev::SpawnStaticSound s;
    s.sound = n;
    return s;
}

std::vector<std::string> run(std::vector<ClientEvent> events, RecordingReceiveHost& host,
                             EventStepState& step, ClientState& cs) {
    cs.events = std::move(events);
    cl_process_events(step, cs, host);
    // The queue must be empty even when the step stops early. The events after a disconnect are
    // dropped, not left for the next step.
    EXPECT_TRUE(cs.events.empty());
    // The host's list is not cleared here, so a second run on the same host would also return the
    // earlier calls.
    return host.calls;
}

TEST(EventStep, StuffTextKeepsItsOrigin) {
    // A server's or a demo's text runs with that origin's trust, so the executor can refuse what it must.
    for (auto origin : {zcore::CmdOrigin::server, zcore::CmdOrigin::demo}) {
        RecordingReceiveHost host;
        EventStepState step;
        ClientState cs = client_state_new();
        auto calls = run({ev::StuffText{"bind k \"quit\"\n", origin}}, host, step, cs);
        ASSERT_FALSE(calls.empty());
        // The text goes through unchanged, quotes and newline included, with the origin passed
        // beside it and not mixed into the command.
        EXPECT_EQ(calls[0], fmt::format("command {} bind k \"quit\"\n", zcore::cmd_origin_name(origin)));
    }
}

TEST(EventStep, CentrePrintWrapWidth) {
    struct Case {
        int w, h;
        bool kfont;
        int columns;
    };
    // The width depends on the shape of the window: 4:3 gives 40 columns, 16:9 gives 45, and an
    // extreme 8:1 still gives just 50. Zero columns is the answer without the font and for a
    // window that has no size yet.
    for (const Case& c : {Case{1920, 1080, true, 45}, Case{1920, 1080, false, 0}, Case{640, 480, true, 40},
                          Case{3840, 480, true, 50}, Case{0, 0, true, 0}})
        EXPECT_EQ(centerprint_wrap_columns(c.w, c.h, c.kfont), c.columns) << c.w << "x" << c.h;
    RecordingReceiveHost host;
    host.cvars["scr_usekfont"] = 1;
    host.cvars["scr_centertime"] = 2;
    host.window = {1920, 1080};
    EventStepState step;
    ClientState cs = client_state_new();
    auto calls = run({ev::CenterPrint{"hello"}}, host, step, cs);
    // After the text come the display time from scr_centertime and the column count for 1920x1080.
    EXPECT_EQ(calls[0], "centerprint hello 2 45");
}

TEST(EventStep, PingReplies) {
    struct Case {
        std::string text;
        bool expected; // a reply is awaited
        bool printed;
        int32_t ping; // of player "Ranger" afterwards
    };
    // While a reply is awaited, ping text is taken in silently and its numbers go to the
    // scoreboard. The header alone is enough to hide a print, even with an unreadable line after
    // it. A line without the header also counts, with spaces and the carriage return trimmed and a
    // negative number allowed. A bare sign without digits is ordinary text and gets printed.
    const Case cases[] = {
        {"Client ping times:\n  45 Ranger\n", true, false, 45},
        {"Client ping times:\n  45 Ranger\n", false, true, 0},
        {"Client ping times:\nnonsense\n", true, false, 0},
        {"hello there\n", true, true, 0},
        {"  -7   Ranger  \r\n", true, false, -7},
        {"+ Ranger\n", true, true, 0},
    };
    for (const auto& c : cases) {
        RecordingReceiveHost host;
        EventStepState step;
        // A set deadline is what marks a reply as awaited. Without it even a perfect ping list is
        // printed and the scores stay as they are.
        if (c.expected) step.ping_reply_deadline = 5.0;
        ClientState cs = client_state_new();
        // Ranger sits in the second slot, so the ping must be matched by name and not by the order
        // of the lines.
        cs.scoreboard = {ScoreEntry{"Other"}, ScoreEntry{"Ranger"}};
        auto calls = run({ev::Print{c.text}}, host, step, cs);
        EXPECT_EQ(host.count("print"), c.printed ? 1u : 0u) << c.text;
        EXPECT_EQ(cs.scoreboard[1].ping, c.ping) << c.text;
        // A recognised reply leaves the deadline in place, so more lines can follow in later
        // prints. The first unrelated print ends the wait.
        EXPECT_EQ(step.ping_reply_deadline.has_value(), c.expected && !c.printed) << c.text;
    }
}

// Sounds and prints passed over during a seek would come out in a burst, so they are dropped.
// Static loops and the music track still apply at the place where the seek ends, so they must go
// through.
TEST(EventStep, SeekingPlaysNoSoundButKeepsStaticLoops) {
    RecordingReceiveHost host;
    EventStepState step;
    step.demo_seeking = true;
    ClientState cs = client_state_new();
    auto calls = run({sound(3), ev::Print{"x"}, static_sound(4), ev::CdTrack{2, 2}}, host, step, cs);
    EXPECT_EQ(host.count("start_sound"), 0u);
    EXPECT_EQ(host.count("print"), 0u);
    EXPECT_EQ(host.count("static_sound 4"), 1u);
    EXPECT_EQ(host.count("track 2"), 1u);
}

TEST(EventStep, DisconnectAndNewLevelOrder) {
    struct Case {
        std::vector<ClientEvent> events;
        bool playing, recording;
        std::vector<std::string> calls;
    };
    // Whole call lists are compared, so both the order and the absence of a call matter. The
    // hit_feedback and level_end calls close a step that runs to its end, and the two cases that
    // stop early lack them. In the hit marker case a kill outranks the plain hits around it, even
    // the later one. Of the sign-on stages, 4 causes a call and 3 does not.
    const Case cases[] = {
        // During playback the demo ends and nothing after it runs, not even the follow-ups.
        {{ev::Disconnect{}, ev::Print{"late"}}, true, false, {"demo_at_end"}},
        // Recording: the disconnect finishes the recordings and ends the step.
        {{ev::Disconnect{}, ev::Print{"late"}}, false, true, {"print Server disconnected\n", "disconnect"}},
        // Otherwise the step goes on.
        {{ev::Disconnect{}, ev::Print{"late"}},
         false,
         false,
         {"print Server disconnected\n", "print late", "hit_feedback none", "level_end"}},
        // A NewLevel forgets the hit seen before it in the same call.
        {{ev::HitMarker{true}, ev::NewLevel{}},
         false,
         false,
         {"cl_load_map", "hit_feedback none", "level_end"}},
        {{ev::HitMarker{false}, ev::HitMarker{true}, ev::HitMarker{false}},
         false,
         false,
         {"hit_feedback kill", "level_end"}},
        {{ev::SignonStage{3}, ev::SignonStage{4}},
         false,
         false,
         {"signon_complete", "hit_feedback none", "level_end"}},
    };
    for (const auto& c : cases) {
        RecordingReceiveHost host;
        host.playing = c.playing;
        host.recording = c.recording;
        EventStepState step;
        ClientState cs = client_state_new();
        EXPECT_EQ(run(c.events, host, step, cs), c.calls);
    }
}

TEST(EventStep, WeaponSoundsTrackPlayerModelsAndCaptions) {
    RecordingReceiveHost host;
    host.cvars["cl_captions"] = 1;
    EventStepState step;
    ClientState cs = client_state_new();
    // With four clients, entities 1 to 4 are players, and entity n uses slot n - 1.
    cs.max_clients = 4;
    // The mixed case in the first sound name is deliberate input: the weapon lookup must still
    // recognise it.
    cs.sound_precache = {"", "Weapons/Guncock.wav", "misc/null.wav"};
    auto calls = run({sound(1, 3), sound(2, 2), sound(9, 1), sound(1, 5)}, host, step, cs);
    // Entity 3 extends the list to three slots. Entity 5 plays the same weapon sound but is no
    // player, so it must not extend the list further.
    ASSERT_EQ(step.player_weapon_models.size(), 3u);
    EXPECT_EQ(step.player_weapon_models[2], std::optional<std::string_view>("progs/v_shot.mdl"));
    // Entity 2 played a sound that belongs to no weapon, so its slot stays empty.
    EXPECT_FALSE(step.player_weapon_models[1]);
    EXPECT_EQ(host.count("caption"), 3u); // the out-of-range sound 9 has no caption
    // Even the sound with the invalid index 9 is handed to the host. Just its caption is left out.
    EXPECT_EQ(host.count("start_sound"), 4u);
}

TEST(EventStep, DemoLevelCounter) {
    RecordingReceiveHost host;
    host.playing = true;
    EventStepState step;
    ClientState cs = client_state_new();
    run({ev::NewLevel{}}, host, step, cs);
    // The first level of a demo is number 0, so the first NewLevel does not raise the counter. The
    // same step state is kept for the second run, where two more levels bring it to 2.
    EXPECT_EQ(step.demo_level, 0u);
    run({ev::NewLevel{}, ev::NewLevel{}}, host, step, cs);
    EXPECT_EQ(step.demo_level, 2u);
}

} // namespace
