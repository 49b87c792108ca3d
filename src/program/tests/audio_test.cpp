// Sound start-up on SDL's dummy audio driver: the device pulls mixed samples at real-time pace, and game
// threads, the audio thread and the capture path share the mixer without deadlocks.
#include "src/program/audio.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zinput/input_rig.h"
#include "tests/support/zsound/sound_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zorva::program {
namespace {

using namespace std::chrono_literals;

// A game folder with one pack, a headless platform and the sound system started on them. Either
// start may fail and leave its optional empty, so tests assert `sound` before using it and print
// `log` as the reason. `sound` is declared after `platform`, so it is torn down while the platform
// still exists.
struct Started {
    zsupport::TempDir base;
    zcore::SearchPath sp;
    std::optional<zinput::PlatformContext> platform;
    std::optional<SoundStart> sound;
    std::string log;

    Started() : sp(base.path()) {
        zsupport::PackWriter pak;
        // 2205 samples at 11025 Hz last 0.2 seconds, which becomes 9600 samples at the 48000 Hz
        // output rate.
        std::vector<int16_t> water(2205, 3000);
        pak.file("sound/ambience/water1.wav", zsupport::build_wav_pcm(1, 11025, 16, zsupport::pcm16(water)));
        base.write("kx1/pak0.pak", pak.build());
        EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
        auto p = zinput::platform_init(zsupport::headless_hints());
        EXPECT_TRUE(p) << (p ? "" : p.error());
        if (p) platform = std::move(*p);
        auto started =
            sound_start(sp, platform ? &*platform : nullptr, [this](std::string_view t) { log += t; });
        if (started) sound.emplace(std::move(*started));
    }
};

TEST(SoundStart, WithoutAPlatformThereIsNoSoundSystem) {
    zsupport::TempDir base;
    zcore::SearchPath sp(base.path());
    std::string log;
    // A null platform is a normal way to run without sound: the result is empty and the log gets
    // exactly one line.
    EXPECT_FALSE(sound_start(sp, nullptr, [&](std::string_view t) { log += t; }));
    EXPECT_EQ(log, "sound: none (headless)\n");
}

// An output device that does not open is reported in the program's one line for it, and the program goes
// on without a sound system.
TEST(SoundStart, AnOutputThatDoesNotOpenIsReportedAndLeavesNoSound) {
    if (zsupport::under_wine()) GTEST_SKIP() << "SDL platform restarts crash Wine's joystick thread";
    zsupport::TempDir base;
    zcore::SearchPath sp(base.path());
    auto hints = zsupport::headless_hints();
    hints.emplace_back("SDL_AUDIO_DRIVER", "disk");
    // The disk driver writes its output to a file, and the folder named here is never created, so
    // opening the device has to fail although the platform itself starts.
    hints.emplace_back("SDL_AUDIO_DISK_OUTPUT_FILE", (base.path() / "no such folder" / "out.raw").string());
    auto p = zinput::platform_init(hints);
    ASSERT_TRUE(p) << p.error();
    std::string log;
    EXPECT_FALSE(sound_start(sp, &*p, [&](std::string_view t) { log += t; }));
    EXPECT_TRUE(log.starts_with("audio: ")) << log;
    // The prefix "audio: " takes seven characters and the newline one, so anything above eight
    // means some reason text stands between them.
    EXPECT_GT(log.size(), 8u) << "the platform's reason follows";
    EXPECT_TRUE(log.ends_with("\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(SoundStart, APlayingSoundAdvancesAtRealTimePace) {
    Started s;
    ASSERT_TRUE(s.sound) << s.log;
    ASSERT_TRUE(s.sound->output);
    EXPECT_EQ(s.sound->handle->output_rate(), 48000u);
    {
        // The device is already pulling samples on its own thread, so the mixer is looked at only
        // under its mutex. The scope ends the lock before the calls below, which may need the
        // mixer themselves.
        std::lock_guard lock(s.sound->shared->mixer_mutex);
        ASSERT_TRUE(s.sound->shared->mixer.ambient[0]) << "the ambient water sound loaded at start-up";
        EXPECT_EQ(s.sound->shared->mixer.ambient[0]->samples.size(), 9600u);
        // The pack holds only the water sound, so the second ambient entry stays empty.
        EXPECT_FALSE(s.sound->shared->mixer.ambient[1]);
    }
    // The loader reads nothing until it is attached to the host's search path.
    EXPECT_FALSE(zsound::sound_precache(*s.sound->handle, "ambience/wind2.wav"));
    sound_files_attach(*s.sound, s.sp);
    EXPECT_FALSE(zsound::sound_precache(*s.sound->handle, "ambience/missing.wav"));

    // Ten seconds of samples, far longer than the two seconds measured below, so the sound cannot
    // run out during the measurement.
    auto long_sound = zsupport::make_sfx("misc/long.wav", std::vector<int16_t>(48000 * 10, 100));
    // Takes the lock for a single read and releases it on return, so the audio thread can go on
    // mixing while the test sleeps.
    auto position = [&] {
        std::lock_guard lock(s.sound->shared->mixer_mutex);
        return s.sound->shared->mixer.slots[4].position;
    };
    zsound::mixer_send(*s.sound->handle, zsound::ChannelOp{zsound::Local{long_sound}});
    // Waits at most about two seconds (400 times 5 ms) for the first samples to be pulled, which
    // keeps the device's start-up time out of the pace.
    for (int i = 0; i < 400 && position() == 0; ++i) std::this_thread::sleep_for(5ms);
    const uint64_t p0 = position();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_GT(p0, 0u) << "the device never asked for samples";
    std::this_thread::sleep_for(2s);
    const uint64_t p1 = position();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The position counts output samples: 96000 of them in exactly two seconds give a pace of 1.0.
    // Dividing by the measured time rather than the nominal two seconds keeps an overlong sleep
    // from skewing the result.
    const double pace = static_cast<double>(p1 - p0) / (seconds * 48000.0);
    EXPECT_NEAR(pace, 1.0, 0.1);
}

// Two sender threads, the device's audio thread and this thread as the capturer all work on one
// mixer for eight seconds. A deadlock shows up as a test that never ends, not as a failed
// expectation.
TEST(SoundStart, SendersTheAudioThreadAndCaptureNeverDeadlock) {
    // Under Wine this stress run does not end within minutes (not yet understood; the locks never nest).
    if (zsupport::under_wine()) GTEST_SKIP() << "the audio stress run does not finish under Wine";
    Started s;
    ASSERT_TRUE(s.sound) << s.log;
    auto& handle = *s.sound->handle;
    auto& shared = *s.sound->shared;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    auto a = zsupport::make_sfx("weapons/a.wav", std::vector<int16_t>(3000, 2000));
    auto b = zsupport::make_sfx("ambience/b.wav", std::vector<int16_t>(700, -2000));
    std::thread game([&] {
        for (int i = 0; !stop; ++i) {
            // The first two numbers cycle through 200 and 3 values, so the same pair returns every
            // 600 rounds and restarts a sound that may still be playing.
            zsound::mixer_send(
                handle, zsound::ChannelOp{zsound::Start{i % 200, i % 3, {float(i % 500), 0, 0}, 1, 1, a}});
            // The stop sometimes hits the sound just started and sometimes not: round 7 starts and
            // stops the pair 7, 1, while round 0 starts 0, 0 and stops 0, 1.
            if (i % 7 == 0) zsound::mixer_send(handle, zsound::ChannelOp{zsound::Stop{i % 200, 1}});
            zsound::mixer_send(handle, zsound::Listener{zsupport::listener_at_origin()});
            ++sent;
            std::this_thread::sleep_for(100us);
        }
    });
    std::thread client([&] {
        for (int i = 0; !stop; ++i) {
            zsound::mixer_send(handle, zsound::ChannelOp{zsound::Static{{10, 0, 0}, 0.5f, 1, b}});
            // Statics are added every round, so they are cleared every 50 rounds to keep them from
            // piling up for the whole run.
            if (i % 50 == 0) zsound::mixer_send(handle, zsound::ChannelOp{zsound::ClearStatics{}});
            // Since 97 is odd, successive calls alternate between even and odd rounds, and the
            // third value switches between 0 and 0.5.
            if (i % 97 == 0) zsound::sound_set_reverb(handle, {0.8f, 0.3f, i % 2 ? 0.5f : 0.0f, true});
            ++sent;
            std::this_thread::sleep_for(150us);
        }
    });
    const auto end = std::chrono::steady_clock::now() + 8s;
    uint64_t captured = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Each pass starts a capture, paints 30 blocks and stops again, so the handover between
        // capture and device is exercised many times; with the sleeps alone a pass takes about 110
        // ms.
        zsound::sound_capture_start(shared, captured % 2 == 0);
        for (int f = 0; f < 30; ++f) {
            captured += zsound::sound_capture_paint(shared, 1600).size();
            std::this_thread::sleep_for(2ms);
        }
        zsound::sound_capture_stop(shared);
        std::this_thread::sleep_for(50ms); // the callback mixes again meanwhile
    }
    // Both threads use locals of this test by reference, so they are stopped and joined before
    // anything is checked or goes out of scope.
    stop = true;
    game.join();
    client.join();
    // A deliberately low bar: it shows that the senders kept running, without depending on how
    // precisely the machine sleeps.
    EXPECT_GT(sent.load(), 1000u);
    EXPECT_GT(captured, 0u);
    // The audio callback may still run here, so the ring is read under its own mutex. Stopping the
    // last capture must leave no samples behind in it.
    std::lock_guard lock(shared.ring_mutex);
    EXPECT_TRUE(shared.ring.empty());
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// `play` and `playvol` reach the mixer as one Start each, loaded once; a missing sound plays nothing.
TEST(PlayCommands, StartSoundsThroughTheMixer) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    auto wav = zsupport::build_wav_pcm(1, 11025, 16, std::vector<uint8_t>(200, 0));
    // A sound handle with a loader made here replaces the real start-up. No device drains it, so
    // the events the commands send stay in its queue to be inspected.
    run.host->sound = std::make_unique<zsound::SoundHandle>(
        [&](std::string_view path) -> std::optional<std::vector<uint8_t>> {
            // The commands name sounds without folder or extension; by the time the loader is
            // asked, "misc/talk" has become this full path.
            if (path == "sound/misc/talk.wav") return wav;
            return std::nullopt;
        },
        48000);
    EXPECT_EQ(run.lines("play misc/talk\nplayvol misc/talk 0.5 misc/none 1\n"), "");
    auto& events = run.host->sound->queue()->events;
    std::vector<float> volumes;
    // Only starts are collected, in the order sent: `play` gives volume 1, `playvol` the 0.5
    // written after the name, and the missing sound adds nothing.
    for (const auto& e : events)
        if (const auto* op = std::get_if<zsound::ChannelOp>(&e))
            if (const auto* start = std::get_if<zsound::Start>(&op->op)) volumes.push_back(start->volume);
    EXPECT_EQ(volumes, (std::vector<float>{1.0f, 0.5f}));
    // Two loads for three requests: talk once, although it is played twice, and one attempt at the
    // missing sound.
    EXPECT_EQ(run.host->sound->loads(), 2u);
}

} // namespace
} // namespace zorva::program
