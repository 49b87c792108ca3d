// The network tick's first half: each player's command and string commands to its server, the local
// server's hold decision, and the split players' sounds and centre prints.
#include "src/program/connect.h"
#include "src/program/host.h"
#include "src/program/local_server.h"
#include "src/program/net_dispatch.h"
#include "src/program/net_tick.h"
#include "src/program/tests/split_rig.h"
#include "src/view/frame_models.h"

#include "tests/support/zorva_program/recording_menus.h"
#include "tests/support/zserver/server_probe.h"
#include "zclient/client_state.h"
#include "zserver/connect.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace zorva::program {
namespace {

using testing::PlayHost;

// Checks how a player's input and string commands reach the server, when the local server is held,
// and what split players hear and see. The table tests call helpers directly; the others run a
// PlayHost, change its pending input or client state, call one step of the network tick and look
// at the server's slot or the client. Split players exist only after cl_splitscreen is set and
// split_players_sync has run, and local_server_step then carries their sign-on. Small recording
// classes stand in for the subsystems and the sound port where a test needs to see the calls.
TEST(NetDispatch, ButtonWordOfALocalPlayer) {
    struct Case {
        std::array<uint8_t, 4> pending; // attack, second attack, jump, dodge
        uint8_t wheel;
        uint16_t word;
    };
    // Without a wheel pick, attack is 1 and jump 2. A pick w adds 16 + 16 * w and moves attack to
    // 4 and the second attack to 8, while jump and dodge keep their bits. Pick 2 with both attacks
    // and jump gives 48 + 4 + 8 + 2 = 62.
    const Case cases[] = {
        {{1, 0, 0, 0}, kNoWheelSelection, 1},
        {{0, 0, 1, 0}, kNoWheelSelection, 2},
        // Without a wheel pick the second attack has no bit; the dodge press always has bit 8.
        {{1, 1, 1, 1}, kNoWheelSelection, 0x103},
        {{1, 0, 0, 0}, 0, 16 + 4},
        {{1, 1, 1, 0}, 2, 16 + 32 + 4 + 8 + 2},
        {{0, 0, 0, 1}, 3, 16 + 48 + 0x100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local_button_word(c.pending, c.wheel), c.word)
            << int(c.pending[0]) << int(c.pending[1]) << int(c.pending[2]) << int(c.pending[3]) << " wheel "
            << int(c.wheel);
}

TEST(NetDispatch, WhichStringCommandsEachServerIsNotSent) {
    struct Case {
        std::string text;
        bool local, zw, split;
    };
    // true means the text is dropped. The local check goes by how the text begins, so "colors" and
    // "names" are dropped too, while the zw check wants the whole word. Only the split check looks
    // past leading spaces, and it drops sign-on words but lets a name or colour through. Case does
    // not matter: "PreSpawn" is dropped by all three.
    const Case cases[] = {
        {"name Big Bad", true, true, false},
        {"color 4", true, true, false},
        {"colors 4", true, false, false},
        {"say hello", false, false, false},
        {"PreSpawn 1 0", true, true, true},
        {"begin", true, true, true},
        {"  spawn", false, false, true},
        // A first word ended by an ideographic space is still the word.
        {"name\xe3\x80\x80x", true, true, false},
        {"names", true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local_text_dropped(c.text), c.local) << c.text;
        EXPECT_EQ(zw_text_dropped(c.text), c.zw) << c.text;
        EXPECT_EQ(split_text_dropped(c.text), c.split) << c.text;
    }
}

// Puts the float together from little-endian bytes, so the result does not depend on the byte
// order of the machine. at + 3 must lie inside the record.
float f32_at(const std::array<uint8_t, kZwDemoMoveRecord>& r, size_t at) {
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(r[at + i]) << (8 * i);
    return std::bit_cast<float>(u);
}

TEST(NetDispatch, ZorvaWorldDemoMoveRecordLayout) {
    zclient::ZwUserCmd cmd;
    cmd.angles = {10.5f, -90, 2};
    cmd.forwardmove = -400;
    cmd.sidemove = 350;
    cmd.upmove = 1;
    cmd.msec = 14;
    cmd.buttons = 3;
    cmd.impulse = 7;
    // Layout checked below: time at 0, msec at 5, angles at 9, the three moves at 21, buttons at
    // 27, impulse at 28, and the same angles again at 29. Bytes 4 and 6 to 8 stay zero.
    const auto r = zw_demo_move_record(12.25f, cmd);
    EXPECT_EQ(f32_at(r, 0), 12.25f);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[5], 14);
    EXPECT_EQ(r[6] | r[7] | r[8], 0);
    for (size_t a = 0; a < 3; ++a) {
        EXPECT_EQ(f32_at(r, 9 + 4 * a), cmd.angles[a]);
        EXPECT_EQ(f32_at(r, 29 + 4 * a), cmd.angles[a]);
    }
    // Moves are signed 16-bit little-endian: -400 is stored as 0x70, 0xFE, and the cast brings the
    // sign back.
    EXPECT_EQ(static_cast<int16_t>(r[21] | r[22] << 8), -400);
    EXPECT_EQ(static_cast<int16_t>(r[23] | r[24] << 8), 350);
    EXPECT_EQ(static_cast<int16_t>(r[25] | r[26] << 8), 1);
    EXPECT_EQ(r[27], 3);
    EXPECT_EQ(r[28], 7);
}

TEST(NetDispatch, TheMainPlayersMoveReachesItsSlotOnceSignedOn) {
    PlayHost p(1);
    Host& h = *p.host;
    const uint64_t slot = *h.client.local_slot;
    h.pending_move.forward_move = 200;
    h.pending_move.angles = {5, 90, 0};
    // The order is attack, second attack, jump, dodge.
    h.pending_buttons = {1, 0, 1, 1};
    h.pending_impulse = 5;

    // Before the sign-on ends nothing goes and what was pressed waits.
    h.client.state.signon = 3;
    network_tick_dispatch(h, 0.05);
    EXPECT_FALSE(zsupport::probe_slot(*h.server, slot).new_move);
    // Input that was not sent has to survive the tick, or a key pressed while loading would be
    // lost.
    EXPECT_EQ(h.pending_impulse, 5);

    // A new map's first frame sends nothing either.
    h.client.state.signon = 4;
    h.new_map_frame = true;
    network_tick_dispatch(h, 0.05);
    EXPECT_FALSE(zsupport::probe_slot(*h.server, slot).new_move);
    h.new_map_frame = false;

    // The client's first two commands only start its clock.
    network_tick_dispatch(h, 0.05);
    network_tick_dispatch(h, 0.05);
    EXPECT_FALSE(zsupport::probe_slot(*h.server, slot).new_move);
    // The impulse is still waiting after two commands, so the third tick can carry it.
    EXPECT_EQ(h.pending_impulse, 5);
    network_tick_dispatch(h, 0.05);
    const auto& c = zsupport::probe_slot(*h.server, slot);
    EXPECT_TRUE(c.new_move);
    EXPECT_EQ(c.cmd.forward, 200);
    EXPECT_EQ(c.cmd.angles[1], 90);
    // Attack 1, jump 2 and dodge 0x100; the second attack was not pressed.
    EXPECT_EQ(c.cmd.buttons, 1 | 2 | 0x100);
    EXPECT_EQ(c.cmd.impulse, 5);
    // Once sent, impulse and buttons are cleared, so the next command does not repeat them.
    EXPECT_EQ(h.pending_impulse, 0);
    EXPECT_EQ(h.pending_buttons, (std::array<uint8_t, 4>{}));
}

TEST(NetDispatch, AMainPlayersNameStaysLocalButASplitPlayersIsSent) {
    PlayHost p(2);
    Host& h = *p.host;
    p.set("cl_splitscreen", "2");
    split_players_sync(h);
    // Player 1 is not in this list: entry 0 is the second player.
    ASSERT_EQ(h.split_players.size(), 1u);
    local_server_step(h, 0.05);
    SplitPlayer& two = h.split_players[0];
    ASSERT_EQ(two.client.signon, 4);

    ASSERT_TRUE(zclient::cl_queue_string_cmd(h.client.state, "name Big Bad"));
    ASSERT_TRUE(zclient::cl_queue_string_cmd(two.client, "name Second"));
    ASSERT_TRUE(zclient::cl_queue_string_cmd(two.client, "prespawn"));
    // A split player's buttons are already a finished word, unlike the four flags of the main
    // player, and arrive unchanged.
    two.pending_buttons = 0x104;
    two.pending_move.side_move = -350;
    // Three ticks, because the first two commands only start a client's clock.
    for (int i = 0; i < 3; ++i) network_tick_dispatch(h, 0.05);

    // The main player's name was taken off the queue without being sent: the server still knows
    // the player as "one" below.
    EXPECT_TRUE(h.client.state.reliable.data.empty());
    EXPECT_TRUE(two.client.reliable.data.empty());
    EXPECT_EQ(zserver::sv_slot_player(*h.server, *h.client.local_slot)->name, "one");
    EXPECT_EQ(zserver::sv_slot_player(*h.server, two.slot)->name, "Second");
    const auto& c = zsupport::probe_slot(*h.server, two.slot);
    EXPECT_TRUE(c.new_move);
    EXPECT_EQ(c.cmd.side, -350);
    EXPECT_EQ(c.cmd.buttons, 0x104);
    EXPECT_EQ(two.pending_buttons, 0u);
}

// Records the time step of each network tick and does nothing else, so net_tick's own arithmetic
// can be checked.
class SlowFrames final : public Subsystems {
public:
    std::vector<double> ticks;
    void network_tick(Host&, double t) override { ticks.push_back(t); }
};

TEST(NetDispatch, ALongFrameInBulletTimeTicksATenthTimesTheGameSpeed) {
    PlayHost p(1);
    Host& h = *p.host;
    auto rec = std::make_unique<SlowFrames>();
    // The pointer is taken before ownership moves to the host and is good only while h.subsystems
    // keeps this object.
    auto* ticks = rec.get();
    h.subsystems = std::move(rec);
    h.game_speed = 0.5;
    h.spawn_count_at_frame_start = zserver::sv_spawn_count(*h.server);
    net_tick(h, 0.25);
    ASSERT_EQ(ticks->ticks.size(), 1u);
    // The 0.25 s frame is cut to 0.1 s before the game speed is applied: 0.1 * 0.5 = 0.05, not
    // 0.125.
    EXPECT_DOUBLE_EQ(ticks->ticks[0], 0.1 * 0.5);
}

TEST(LocalServerHold, SinglePlayerMenusAndHitStops) {
    PlayHost p(1);
    Host& h = *p.host;
    p.set("addon_hitstop", "1");
    EXPECT_FALSE(local_server_hold(h));
    h.menus = std::make_unique<testing::DrawingMenus>(); // a page holds only when the menus draw it
    h.menu_page = 54;
    EXPECT_TRUE(local_server_hold(h));
    h.menu_page = 53;
    // Page 53 does not hold the server, as the check after the automap closes shows, so the hold
    // seen here comes from the automap alone.
    h.automap_open = true;
    EXPECT_TRUE(local_server_hold(h));
    h.automap_open = false;

    // A hit-stop set on another map is forgotten first.
    h.hit_stop_hold = {"e1m1", h.realtime + 1};
    // Asking has a side effect: the record names e1m1 while the map is "start", so the call
    // rewrites it to the current map with an end of 0.
    EXPECT_FALSE(local_server_hold(h));
    EXPECT_EQ(h.hit_stop_hold.map, "start");
    EXPECT_EQ(h.hit_stop_hold.end, 0);
    // The record now belongs to the current map and ends a second ahead, so it is not forgotten
    // this time.
    h.hit_stop_hold.end = h.realtime + 1;
    // Add-ons belong to a customized game only.
    EXPECT_EQ(local_server_hold(h), zserver::addons_allowed(*h.server));
    // The hit-stop still has its second to run, but it does not hold the server during an
    // intermission.
    h.client.state.intermission = 1;
    EXPECT_FALSE(local_server_hold(h));
}

TEST(LocalServerHold, TwoSplitPlayersAreNeverHeldByAHitStop) {
    PlayHost p(2);
    Host& h = *p.host;
    p.set("addon_hitstop", "1");
    p.set("cl_splitscreen", "2");
    split_players_sync(h);
    // It names the current map and ends five seconds ahead, so neither a map change nor an expired
    // time explains the false below.
    h.hit_stop_hold = {"start", h.realtime + 5};
    EXPECT_FALSE(local_server_hold(h));
    // Nor by a menu: the world goes on for the others.
    h.menu_page = 54;
    EXPECT_FALSE(local_server_hold(h));
}

struct Played {
    std::string name;
    uint32_t entity;
};
// Writes to a list borrowed from the test, which must live as long as sounds can be started.
// Precaching always succeeds, so no sound is refused for want of a file.
class RecordingSound final : public SoundPort {
public:
    std::vector<Played>* out;
    explicit RecordingSound(std::vector<Played>* o) : out(o) {}
    bool precache(std::string_view) override { return true; }
    void start(std::string_view name, uint32_t entity, uint32_t, Vec3, float, float) override {
        out->push_back({std::string(name), entity});
    }
};

TEST(SplitPlayers, SoundsFarFromPlayerOneArePlayedAgain) {
    PlayHost p(2);
    Host& h = *p.host;
    std::vector<Played> played;
    h.frame_assembly.sound = std::make_unique<RecordingSound>(&played);
    auto& st = h.client.state;
    // Index 0 is an empty name, so events use 1 and 2.
    st.sound_precache = {"", "weapons/near.wav", "weapons/far.wav"};
    st.entities.resize(2);
    st.view_entity = 1;
    st.entities[1].origin = {100, 0, 0};
    // Entity 9 is not among the state's two entities, so the event's own origin has to give the
    // place of the sound.
    auto start = [](uint64_t sound, Vec3 at, float attenuation) {
        zclient::ev::StartSound s;
        s.sound = sound;
        s.entity = 9;
        s.origin = at;
        s.volume = 1;
        s.attenuation = attenuation;
        return zclient::ClientEvent{s};
    };
    std::vector<zclient::ClientEvent> events = {
        start(1, {900, 0, 0}, 1),  // 800 units away: player 1 hears it already
        start(2, {1300, 0, 0}, 1), // 1,200 units away
        start(2, {5000, 0, 0}, 0), // heard everywhere: player 1's client plays it
    };
    // Player 1 stands at x = 100, so the distances are 800, 1200 and 4900. Only the second is both
    // attenuated and out of reach, and the whole list is emptied, including the sounds not played.
    split_player_sounds(h, events);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "weapons/far.wav");
    EXPECT_EQ(played[0].entity, 9u);
    EXPECT_TRUE(events.empty());
}

// A split player whose own connection ends starts its next game with a fresh view: no damage tilt, face
// or screen flash of the game it left.
TEST(SplitPlayers, AnExtraPlayersDisconnectResetsItsView) {
    PlayHost p(3);
    Host& h = *p.host;
    p.set("cl_splitscreen", "2");
    split_players_sync(h);
    ASSERT_EQ(h.split_players.size(), 1u);
    // Player 1's level arrives first (its new level resets every view); then the extra player's view
    // holds a damage tilt and a pained face.
    local_server_step(h, 1.0 / 72);
    // Views are kept in the order of split_players, so view 0 belongs to the first extra player.
    auto& views = h.frame_assembly.split_views;
    if (views.empty()) views.resize(1);
    views[0].face_time = 123;
    views[0].damage_dir = {1, 0, 0, 0};
    // A step with both players still connected must leave the marks alone; otherwise the zeros at
    // the end would prove nothing about the disconnect.
    local_server_step(h, 1.0 / 72);
    ASSERT_EQ(views[0].face_time, 123) << "only the extra player's own connection resets its view";
    // Only the server drops the slot here. The client learns of it in the next step, where its
    // signon falls to 0 and its view is cleared.
    zserver::sv_drop_client(*h.server, h.split_players[0].slot, false);
    local_server_step(h, 1.0 / 72);
    ASSERT_EQ(h.split_players[0].client.signon, 0) << "the extra player's connection ended";
    EXPECT_EQ(views[0].face_time, 0);
    EXPECT_EQ(views[0].damage_dir[0], 0);
}

TEST(SplitPlayers, CentrePrintsWrapAtTheKFontWidth) {
    EXPECT_EQ(split_centre_columns(1920, 1080, true), 45u);
    EXPECT_EQ(split_centre_columns(1920, 1080, false), 0u);
    // The column count depends on the screen size: 40 here against 45 at 1920 by 1080. Without the
    // K font it is 0.
    EXPECT_EQ(split_centre_columns(640, 480, true), 40u);
    PlayHost p(2);
    Host& h = *p.host;
    p.set("cl_splitscreen", "2");
    p.set("scr_usekfont", "1");
    split_players_sync(h);
    ASSERT_EQ(h.split_players.size(), 1u);
    // A time other than zero, so that centre_start can be seen to take it.
    h.realtime = 7;
    std::vector<std::string> texts = {
        "the quick brown fox jumps over the lazy dog and then runs far away into the woods"};
    split_player_centre_prints(h, h.split_players[0], texts, {1920, 1080});
    const auto& con = h.split_players[0].console;
    // The text has 81 characters, so at 45 columns it needs at least two lines.
    ASSERT_GE(con.centre_lines.size(), 2u);
    for (const auto& l : con.centre_lines) EXPECT_LE(l.size(), 45u) << l;
    EXPECT_EQ(con.centre_start, 7);
    EXPECT_TRUE(texts.empty());
    // Player 1's own centre print is untouched.
    EXPECT_TRUE(h.console.centre_lines.empty());
}

} // namespace
} // namespace zorva::program
