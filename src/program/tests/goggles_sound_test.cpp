/*
 * Drives the goggles commands and the add-on sound port, then reads what they left in the sound
 * handle's event queue, so no audio needs to be played. The handles get a loader that finds
 * nothing, so the expected names do not depend on game files. The goggles test empties the queue
 * between checks, which ties each result to the commands run since the last one. A table of words
 * covers the parsing of goggles modes.
 */
#include "src/program/addon_fx.h"
#include "src/program/tests/fixtures.h"
#include "src/program/view_commands.h"

#include "zserver/spawn.h"
#include "zsound/sound.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;
using testing::playable_files;

// The goggles' switch sounds that reached the mixer, by name.
std::vector<std::string> goggles_starts(zsound::SoundHandle& h) {
    // Held until the return, since the queue is shared and the events are taken out under its
    // mutex.
    std::lock_guard lock(h.queue()->mutex);
    std::vector<std::string> out;
    // Taking the events leaves the queue empty, so a second call reports only newer sounds. Events
    // of other kinds are dropped with them.
    for (const auto& e : std::exchange(h.queue()->events, {})) {
        const auto* op = std::get_if<zsound::ChannelOp>(&e);
        const auto* start = op ? std::get_if<zsound::Start>(&op->op) : nullptr;
        if (!start || !start->sound || !start->sound->name.starts_with("goggles/")) continue;
        EXPECT_FLOAT_EQ(start->volume, 0.7f);
        // Attenuation 0 means the sound does not fade with distance.
        EXPECT_FLOAT_EQ(start->attenuation, 0);
        EXPECT_EQ(start->entity, -1);
        out.push_back(start->sound->name);
    }
    return out;
}

TEST(GogglesSound, SwitchingTheGogglesPlaysTheirSounds) {
    GameFolder folder{768, playable_files()};
    ConsoleRun run{make_host(folder)};
    Host& h = *run.host;
    h.sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    run.lines("addon_goggles 1\n");
    ASSERT_TRUE(zserver::sv_spawn_server(*h.server, "start").ok());
    run.lines("");
    // Throws away whatever the start of the level queued, so that the first check sees its own
    // command alone.
    goggles_starts(*h.sound);

    // The commands themselves, between frames (the frame takes the goggles off outside a customized game).
    auto command = [&](std::string_view line) {
        zui::console_execute_line(h, line, zcore::CmdOrigin::console);
    };
    command("goggles nv");
    EXPECT_EQ(goggles_starts(*h.sound), std::vector<std::string>{"goggles/on"});
    command("goggles nv"); // already on: nothing switches
    EXPECT_TRUE(goggles_starts(*h.sound).empty());
    command("goggles cycle"); // night vision to thermal
    EXPECT_EQ(goggles_starts(*h.sound), std::vector<std::string>{"goggles/on"});
    command("goggles off");
    EXPECT_EQ(goggles_starts(*h.sound), std::vector<std::string>{"goggles/off"});
    command("goggles off");
    EXPECT_TRUE(goggles_starts(*h.sound).empty());
    // Equipping the mode already worn takes it off. Both commands run before the queue is read, so
    // the check also covers their order.
    command("equip thermal");
    command("equip thermal");
    EXPECT_EQ(goggles_starts(*h.sound), (std::vector<std::string>{"goggles/on", "goggles/off"}));
}

TEST(GogglesSound, ModeWordsInAnyCase) {
    // An empty optional marks a word that is no mode: a shortened one such as "nightvis" is
    // refused, not matched by its beginning.
    const std::pair<std::string_view, std::optional<uint8_t>> cases[] = {
        {"nv", 0},   {"NV", 0},      {"NightVision", 0}, {"night", 0},    {"IR", 1},
        {"Heat", 1}, {"thermal", 1}, {"nightvis", {}},   {"goggles", {}}, {"", {}},
    };
    for (const auto& [word, mode] : cases) EXPECT_EQ(goggles_mode_parse(word), mode) << word;
}

TEST(AddonSounds, EffectSoundsReachTheMixerAsTheirVariants) {
    zsound::SoundHandle h([](std::string_view) { return std::nullopt; }, 44100);
    std::vector<std::pair<int32_t, int32_t>> stopped;
    auto sounds = addon_sounds_synth(h, [&](int32_t e, int32_t c) { stopped.emplace_back(e, c); });
    sounds->start(AddonSound::rail, 0, 2, 7, {1, 2, 3}, 1, 0.5f);
    // Variant 5 splits into kind and side as 2 * 2 + 1, hence the name "portal/2_1".
    sounds->start(AddonSound::portal, 5, -1, 0, {}, 0.8f, 0.7f); // kind 2, second side
    sounds->start(AddonSound::washer, 9, -1, 0, {}, 0.5f, 1.2f);
    // A stop goes to the callback given above and not into the queue.
    sounds->stop(2, 6);
    std::lock_guard lock(h.queue()->mutex);
    std::vector<std::string> names;
    for (const auto& e : h.queue()->events) {
        // std::get throws on another alternative, so this also demands that the queue holds
        // nothing but starts.
        const auto& start = std::get<zsound::Start>(std::get<zsound::ChannelOp>(e).op);
        names.push_back(start.sound->name);
        // True just after the first name is added, so these checks are for the rail sound, the one
        // given an entity, a channel and a place.
        if (names.size() == 1) {
            EXPECT_EQ(start.entity, 2);
            EXPECT_EQ(start.entity_channel, 7);
            EXPECT_EQ(start.origin, (zsound::Vec3{1, 2, 3}));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"rail/0", "portal/2_1", "gel/9"}));
    EXPECT_EQ(stopped, (std::vector<std::pair<int32_t, int32_t>>{{2, 6}}));
}

} // namespace
} // namespace zorva::program
