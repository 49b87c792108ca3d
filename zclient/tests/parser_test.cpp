// The command loop and the plain messages: state changes, events and every error text.
#include "tests/support/std_msg_builder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace zclient;
using zsupport::connected_state;
using zsupport::events_of;
using zsupport::parse;
using zsupport::StdMsgBuilder;

// The whole state is compared with a copy taken before the call, so a stray event, a changed time
// or a changed counter fails the test as much as a wrong return value.
TEST(Parser, EmptyMessageChangesNothing) {
    ClientState s = connected_state();
    ClientState before = s;
    ASSERT_TRUE(CL_ParseServerMessage(s, {}));
    EXPECT_EQ(s, before);
}

// One row of the error table. The protocol and pxf2 values go into the starting state, build
// appends the message to an empty builder, and error is the full text, compared exactly. The name
// serves both the failure output and the generated test name.
struct ErrorCase {
    const char* name;
    int32_t protocol;
    uint32_t pxf2;
    std::function<void(StdMsgBuilder&)> build;
    const char* error;
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each row gets a fresh state and a fresh builder, so the "previous was" number depends only on
// the bytes of that row: 0 when the bad command comes first, 1 when a nop precedes it.
TEST_P(ParserErrors, GiveTheListedText) {
    const ErrorCase& c = GetParam();
    ClientState s = connected_state(c.protocol, c.pxf2);
    StdMsgBuilder b;
    c.build(b);
    auto r = parse(s, b);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
}

// Limits are tested with the first refused value, such as light style 64 or sound 2048. A number
// read past the end of a message comes out as -1 and then fails the ordinary range check:
// "serverinfo cut" reports version -1, and "stat byte missing" prints the same -1 as unsigned,
// 4294967295. "truncated time" fails in the command loop instead, which names the command it had
// just handled. In the "pxf2 bits" row the text shows the whole value 0x29, although 0x28 alone is
// accepted by the serverinfo test further down.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserErrors,
    ::testing::Values(
        ErrorCase{"zero", 15, 0, [](StdMsgBuilder& b) { b.nop().u8(0); },
                  "Illegible server message 0 (previous was 1)"},
        ErrorCase{"unknown35", 15, 0, [](StdMsgBuilder& b) { b.u8(35); },
                  "Illegible server message 35 (previous was 0)"},
        ErrorCase{"frame without ext", 15, 0, [](StdMsgBuilder& b) { b.nop().u8(86); },
                  "Illegible server message 86 (previous was 1)"},
        ErrorCase{"program message without ext", 15, 0, [](StdMsgBuilder& b) { b.u8(83).u8(1); },
                  "Illegible server message 83 (previous was 0)"},
        ErrorCase{"byte stat without ext", 15, 0, [](StdMsgBuilder& b) { b.updatestat_byte(1, 2); },
                  "Illegible server message 51 (previous was 0)"},
        ErrorCase{"truncated time", 15, 0, [](StdMsgBuilder& b) { b.nop().u8(7).u8(0); },
                  "CL_ParseServerMessage: Bad server message (after svc 7)"},
        ErrorCase{"stat byte missing", 15, 0, [](StdMsgBuilder& b) { b.u8(3); },
                  "svc_updatestat: 4294967295 is invalid"},
        ErrorCase{"version", 15, 0, [](StdMsgBuilder& b) { b.version(16); },
                  "Server returned version 16, not 15 or 666 or 999"},
        ErrorCase{"lightstyle", 15, 0, [](StdMsgBuilder& b) { b.lightstyle(64, "a"); },
                  "svc_lightstyle > MAX_LIGHTSTYLES"},
        ErrorCase{"scoreboard slot", 15, 0, [](StdMsgBuilder& b) { b.updatename(4, "x"); },
                  "CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD"},
        ErrorCase{"scoreboard slot missing", 15, 0, [](StdMsgBuilder& b) { b.u8(14); },
                  "CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD"},
        ErrorCase{"signon not raised", 15, 0, [](StdMsgBuilder& b) { b.signonnum(1).signonnum(1); },
                  "Received signon 1 when at 1"},
        ErrorCase{"signon past the last", 15, 0, [](StdMsgBuilder& b) { b.signonnum(5); },
                  "Received signon 5 when at 0"},
        ErrorCase{"sound number", 15, 0,
                  [](StdMsgBuilder& b) { b.sound({.entity = 1, .sound = 2048, .long_sound = true}, 0); },
                  "CL_ParseStartSoundPacket: 2048 > MAX_SOUNDS"},
        ErrorCase{"sound entity", 15, 0,
                  [](StdMsgBuilder& b) { b.sound({.entity = 32001, .sound = 1, .long_entity = true}, 0); },
                  "CL_ParseStartSoundPacket: ent = 32001"},
        ErrorCase{"local sound", 15, 0, [](StdMsgBuilder& b) { b.localsound(2048); },
                  "CL_ParseLocalSound: 2048 > MAX_SOUNDS"},
        ErrorCase{"temp entity", 15, 0, [](StdMsgBuilder& b) { b.u8(23).u8(14); },
                  "CL_ParseTEnt: bad type 14"},
        ErrorCase{"temp entity 57", 15, 0, [](StdMsgBuilder& b) { b.u8(23).u8(57); },
                  "CL_ParseTEnt: bad type 57"},
        ErrorCase{"maxclients", 15, 0,
                  [](StdMsgBuilder& b) { b.serverinfo({.protocol = 15, .max_clients = 33}); },
                  "Bad maxclients (33) from server"},
        ErrorCase{"pxf2 bits", 15, 0, [](StdMsgBuilder& b) { b.serverinfo({.pxf2 = 0x29, .protocol = 999}); },
                  "Server returned PXF2 protocol extensions that are not supported (0x29)"},
        ErrorCase{"pxf1 bits", 15, 0, [](StdMsgBuilder& b) { b.serverinfo({.pxfx = 0x1, .protocol = 15}); },
                  "Server returned PXF1 protocol extensions that are not supported (0x1)"},
        ErrorCase{"serverinfo protocol", 15, 0, [](StdMsgBuilder& b) { b.serverinfo({.protocol = 14}); },
                  "Server returned version 14, not 15 or 666 or 999"},
        ErrorCase{"serverinfo cut", 15, 0, [](StdMsgBuilder& b) { b.u8(11); },
                  "Server returned version -1, not 15 or 666 or 999"},
        ErrorCase{"serverinfo inside list", 15, 0,
                  [](StdMsgBuilder& b) { b.serverinfo({.models = {"maps/a.bsp"}, .end_lists = false}); },
                  "bad serverinfo"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the row names contain
        // spaces. Two rows must not become equal after the replacement, because duplicate test
        // names are rejected when the suite is registered.
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// One message carries nearly every plain command, so a handler that reads too few or too many
// bytes also upsets the commands after it. State fields are checked first, then the events that
// the same commands queued.
TEST(Parser, PlainMessagesSetStateAndEvents) {
    ClientState s = connected_state(666, 0, 0, 8);
    // A nonzero client time makes the stamps visible: the centerprint and intermission times below
    // must both equal 3.0.
    s.time = 3.0;
    StdMsgBuilder b;
    b.time(1.0f).time(1.25f).updatestat(6, 42).setview(-3).print("hi\x80").centerprint("mid");
    // Slot 7 needs a scoreboard of at least eight entries. The name, frags and colors arrive as
    // three commands and are checked together as one ScoreEntry.
    b.updatename(7, "bob").updatefrags(7, -2).updatecolors(7, 0x4C).stopsound(-9).damage(0, 3, {1, 2, 3});
    b.setpause(1).killedmonster().foundsecret().foundsecret().intermission().cdtrack(3, 1).skybox("sky1");
    b.bonusflash().sellscreen().fog(255, 0, 51, 102, -5).servertext("srv").lightstyle(3, "abc");
    b.spawnstaticsound({8, 16, 24}, 2, 200, 64).spawnstaticsound2({0, 0, 0}, 300, 10, 128);
    b.setangle({45, 90, 0});
    ASSERT_TRUE(parse(s, b));
    // Each time message pushes the former value down, so after 1.0 and 1.25 the newest is in
    // mtime[0] and the one before it in mtime[1].
    EXPECT_EQ(s.mtime[0], 1.25);
    EXPECT_EQ(s.mtime[1], 1.0);
    EXPECT_EQ(s.stats[6], 42);
    // updatestat writes the integer stat and its float mirror together, unlike the kill and secret
    // counters checked below.
    EXPECT_EQ(s.stat_floats[6], 42.0f);
    // The message gave -3; a negative view entity is stored as 0.
    EXPECT_EQ(s.view_entity, 0u);
    EXPECT_EQ(s.centerprint, "mid");
    EXPECT_EQ(s.centerprint_time, 3.0);
    EXPECT_EQ(s.scoreboard[7], (ScoreEntry{"bob", -2, 0x4C}));
    EXPECT_TRUE(s.damage_taken);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.stats[14], 1);
    // foundsecret was sent twice, and each one adds 1 to the stat.
    EXPECT_EQ(s.stats[13], 2);
    EXPECT_EQ(s.stat_floats[14], 0.0f); // the counters leave the float mirror alone
    EXPECT_EQ(s.intermission, 1);
    EXPECT_EQ(s.intermission_time, 3.0);
    EXPECT_EQ(s.cd_track, 3);
    EXPECT_EQ(s.skybox, "sky1");
    // Fog bytes are scaled by 255: 255 becomes 1.0 and the third byte, 51, becomes 0.2. The time
    // of -5 is raised to 0, both in the state and in the Fog event.
    EXPECT_EQ(s.fog[0], 1.0f);
    EXPECT_EQ(s.fog[2], 0.2f);
    EXPECT_EQ(s.fog_time, 0.0f);
    EXPECT_EQ(s.light_styles[3], "abc");
    ASSERT_EQ(s.static_sounds.size(), 2u);
    // Sound 300 does not fit in one byte, which is why this entry was sent with spawnstaticsound2.
    // Both forms end up in the same list, in message order.
    EXPECT_EQ(s.static_sounds[1], (StaticSound{300, {0, 0, 0}, 10, 128}));
    EXPECT_EQ(s.view_angles, (Vec3{45, 90, 0}));
    EXPECT_TRUE(s.fix_angle);

    ASSERT_EQ(events_of<ev::Print>(s).size(), 1u);
    // Text bytes above 0x7F become the code point of the same number in UTF-8, so the single byte
    // 0x80 turns into two bytes.
    EXPECT_EQ(events_of<ev::Print>(s)[0].text, "hi\u0080");
    // The entity and channel are packed into one signed number with the channel in the low three
    // bits. For -9 the arithmetic shift by 3 gives entity -2, and -9 & 7 gives channel 7, since -2
    // * 8 + 7 = -9.
    EXPECT_EQ(events_of<ev::StopSound>(s)[0], (ev::StopSound{-2, 7}));
    EXPECT_EQ(events_of<ev::Damage>(s)[0], (ev::Damage{0, 3, {1, 2, 3}}));
    EXPECT_EQ(events_of<ev::Fog>(s)[0].time, 0.0f);
    EXPECT_EQ(events_of<ev::LightStyle>(s)[0].style, 3u);
    EXPECT_EQ(events_of<ev::SpawnStaticSound>(s)[0], (ev::SpawnStaticSound{2, {8, 16, 24}, 200, 64}));
    EXPECT_EQ(events_of<ev::ServerText>(s)[0].text, "srv");
    EXPECT_EQ(events_of<ev::CdTrack>(s)[0], (ev::CdTrack{3, 1}));
    EXPECT_EQ(events_of<ev::BonusFlash>(s).size(), 1u);
    EXPECT_EQ(events_of<ev::SellScreen>(s).size(), 1u);
    EXPECT_EQ(events_of<ev::Pause>(s)[0].paused, true);
}

// The damage event is queued even when both amounts are 0; only the damage_taken mark depends on
// something having been taken.
TEST(Parser, DamageWithNothingTakenDoesNotMark) {
    ClientState s = connected_state();
    ASSERT_TRUE(parse(s, StdMsgBuilder().damage(0, 0, {0, 0, 0})));
    EXPECT_FALSE(s.damage_taken);
    EXPECT_EQ(events_of<ev::Damage>(s).size(), 1u);
}

// Both commands set their own intermission number, 2 or 3, and also queue a center print. Parsing
// does not clear the event list, so the text of the second call is found at index 1.
TEST(Parser, FinaleAndCutsceneCenterPrint) {
    ClientState s = connected_state();
    ASSERT_TRUE(parse(s, StdMsgBuilder().finale("end")));
    EXPECT_EQ(s.intermission, 2);
    ASSERT_TRUE(parse(s, StdMsgBuilder().cutscene("cut")));
    EXPECT_EQ(s.intermission, 3);
    auto cp = events_of<ev::CenterPrint>(s);
    ASSERT_EQ(cp.size(), 2u);
    EXPECT_EQ(cp[1].text, "cut");
}

// The two bytes after disconnect could not be parsed, since command 0 is illegible. Success
// therefore shows that the loop stops at disconnect, with signon back at 0 and no further event.
TEST(Parser, DisconnectIgnoresTheRest) {
    ClientState s = connected_state();
    s.signon = 3;
    ASSERT_TRUE(parse(s, StdMsgBuilder().disconnect().u8(0).u8(0xFF)));
    EXPECT_EQ(s.signon, 0);
    EXPECT_EQ(s.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ev::Disconnect>(s.events[0]));
}

// A failed parse is not rolled back: the print event and the stat that came before the bad command
// 99 stay. The error names 3 as the previous command, which is updatestat.
TEST(Parser, FailureKeepsWhatWasApplied) {
    ClientState s = connected_state();
    auto r = parse(s, StdMsgBuilder().print("a").updatestat(1, 5).u8(99));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Illegible server message 99 (previous was 3)");
    EXPECT_EQ(s.stats[1], 5);
    EXPECT_EQ(events_of<ev::Print>(s).size(), 1u);
}

// The three signon stages are answered with five string commands, whose order and exact text are
// checked, including the newlines after name and color and the space after spawn. A fresh client
// sends "player" and colors 0 0.
TEST(Parser, SignonRepliesGoIntoReliable) {
    ClientState s = connected_state();
    ASSERT_TRUE(parse(s, StdMsgBuilder().signonnum(1).signonnum(2).signonnum(3)));
    std::string expect;
    // Builds one queued command as it appears in the buffer: the byte 4, the text and a closing
    // zero. The zero is added by hand because append takes only the characters of the view.
    auto cmd = [&](std::string_view t) {
        expect.push_back(4);
        expect.append(t);
        expect.push_back(0);
    };
    cmd("prespawn");
    cmd("name \"player\"\n");
    cmd("color 0 0\n");
    cmd("spawn ");
    cmd("begin");
    // Building the string from iterators keeps the zero bytes inside it, so the full buffer is
    // compared and not just the first command.
    EXPECT_EQ(std::string(s.reliable.data.begin(), s.reliable.data.end()), expect);
    auto stages = events_of<ev::SignonStage>(s);
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[2].stage, 3);
}

// Queued text costs two extra bytes, so the long command fills 63992 bytes and still fits. The
// "prespawn" reply needs 10 more, which would make 64002 and sets the overflow flag. The parser
// has to turn that into an error, because the signon cannot go on without its reply.
TEST(Parser, SignonReplyThatOverflowsEndsTheConnection) {
    ClientState s = connected_state();
    std::string big(63990, 'x');
    cl_queue_string_cmd(s, big);
    ASSERT_FALSE(s.reliable.overflowed);
    auto r = parse(s, StdMsgBuilder().signonnum(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_SignonReply: reliable client message overflowed");
    EXPECT_TRUE(s.reliable.overflowed);
}

// The first sound sets volume and attenuation: 128 becomes 128/255, and 32 becomes 0.5, as
// attenuation is sent in steps of 1/64. The second omits both, which gives 1.0 for each, and uses
// the long entity and sound forms with 2047, the highest sound number accepted.
TEST(Parser, SoundFieldsAndExtensionSkips) {
    ClientState s = connected_state(999, 0x08, 0x10);
    // The builder gets the same 0x10 flags as the state, since writer and reader must agree on how
    // values are encoded.
    StdMsgBuilder b(0x10);
    b.sound({.volume = 128, .attenuation = 32, .entity = 9, .channel = 3, .sound = 1, .origin = {1, 2, 3}},
            0x08);
    // The ext fields do not appear in the expected event, but the parser must still consume their
    // exact size, or the bytes left over would be read as something else.
    b.sound({.entity = 20000,
             .channel = 9,
             .sound = 2047,
             .origin = {0, 0, 0},
             .long_entity = true,
             .long_sound = true,
             .ext80 = 1,
             .ext40 = 2,
             .ext20 = 3,
             .ext100 = std::array<int16_t, 3>{4, 5, 6}},
            0x08);
    ASSERT_TRUE(parse(s, b));
    auto snd = events_of<ev::StartSound>(s);
    ASSERT_EQ(snd.size(), 2u);
    EXPECT_EQ(snd[0], (ev::StartSound{1, 9, 3, {1, 2, 3}, 128.0f / 255.0f, 0.5f}));
    EXPECT_EQ(snd[1], (ev::StartSound{2047, 20000, 9, {0, 0, 0}, 1.0f, 1.0f}));
}

// Serverinfo clears the level state, here stat 3, but what belongs to the connection must survive:
// events not yet handled, reliable text not yet sent and the player's name.
TEST(Parser, ServerinfoResetsButKeepsEventsAndReliableText) {
    ClientState s = client_state_new();
    s.events.push_back(ev::Print{"before"});
    cl_queue_string_cmd(s, "say hi");
    s.player_name = "me";
    s.stats[3] = 9;
    zsupport::ServerInfoMsg si;
    si.pxf2 = 0x28;
    si.protocol = 999;
    si.protocol_flags = 0x10;
    si.game_dir = "mymod";
    si.max_clients = 4;
    si.game_type = 1;
    si.level_name = "The \x81Slipgate";
    si.models = {"maps/e1m2.bsp", "progs/a.mdl"};
    si.sounds = {"a.wav"};
    ASSERT_TRUE(parse(s, StdMsgBuilder().serverinfo(si)));
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(std::get<ev::Print>(s.events[0]).text, "before");
    // NewLevel is appended after the older event, so whoever handles the list still sees things in
    // the order they happened.
    EXPECT_TRUE(std::holds_alternative<ev::NewLevel>(s.events[1]));
    // "say hi" is 6 characters plus the leading command byte and the closing zero.
    EXPECT_EQ(s.reliable.data.size(), 8u);
    EXPECT_EQ(s.player_name, "me");
    EXPECT_EQ(s.stats[3], 0);
    EXPECT_EQ(s.protocol, 999);
    EXPECT_EQ(s.protocol_flags, 0x10u);
    EXPECT_EQ(s.pext2, 0x28u);
    EXPECT_EQ(s.server_game_dir, "mymod");
    EXPECT_EQ(s.max_clients, 4u);
    EXPECT_EQ(s.scoreboard.size(), 4u);
    EXPECT_EQ(s.game_type, 1);
    EXPECT_EQ(s.level_name, "The \u0081Slipgate");
    // Index 0 is kept for "no model", so the first name sent gets index 1 and two names make three
    // entries. The sound list and the model flags follow the same numbering.
    EXPECT_EQ(s.model_precache, (std::vector<std::string>{"", "maps/e1m2.bsp", "progs/a.mdl"}));
    EXPECT_EQ(s.sound_precache, (std::vector<std::string>{"", "a.wav"}));
    EXPECT_EQ(s.model_flags, (std::vector<uint32_t>{0, 0, 0}));
    // The map name is taken from the first model path, without its directory and extension.
    EXPECT_EQ(s.map_name, "e1m2");
    // Entity 0 is the world and gets the first listed model, the map itself.
    EXPECT_EQ(s.entities[0].model, 1u);
    EXPECT_EQ(s.frame_acks, (std::vector<uint32_t>{UINT32_MAX}));
}

// The reserved empty entry counts against the limit: 4095 models make a full list of 4096, and one
// more is an error. For sounds, 2048 names already fail, in line with 2048 being the first sound
// number that the sound commands refuse.
TEST(Parser, PrecacheListLimits) {
    for (size_t count : {4095u, 4096u}) {
        ClientState s = client_state_new();
        zsupport::ServerInfoMsg si;
        for (size_t i = 0; i < count; ++i) si.models.push_back("m" + std::to_string(i));
        auto r = parse(s, StdMsgBuilder().serverinfo(si));
        if (count == 4095) {
            ASSERT_TRUE(r);
            EXPECT_EQ(s.model_precache.size(), 4096u);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Server sent too many model precaches");
        }
    }
    ClientState s = client_state_new();
    zsupport::ServerInfoMsg si;
    for (size_t i = 0; i < 2048; ++i) si.sounds.push_back("s" + std::to_string(i));
    auto r = parse(s, StdMsgBuilder().serverinfo(si));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Server sent too many sound precaches");
}

// Each optional field is first sent with a telling value, then left out. Several values are above
// 255, so they only come through if the high byte is read too: 300 is 1 * 256 + 44.
TEST(Parser, ClientDataDefaultsAndHighBytes) {
    ClientState s = connected_state();
    s.time = 2.0;
    zsupport::ClientDataMsg m;
    m.view_height = -5;
    m.punch = {int8_t{3}, std::nullopt, int8_t{-1}};
    m.velocity = {int8_t{2}, std::nullopt, int8_t{-3}};
    m.on_ground = true;
    m.items = 0x11;
    m.weapon_frame = 300;
    m.armor = 256;
    m.weapon = 2;
    m.health = -20;
    m.ammo = 1000;
    m.cells = 511;
    m.active_weapon = 4;
    m.weapon_alpha = 77;
    ASSERT_TRUE(parse(s, StdMsgBuilder().clientdata(m)));
    EXPECT_EQ(s.view_height, -5.0f);
    EXPECT_EQ(s.ideal_pitch, 0.0f);
    EXPECT_EQ(s.punch[0], (Vec3{3, 0, -1}));
    EXPECT_EQ(s.punch_time, 2.0);
    // Velocity is sent in units of 16, so 2 becomes 32 and -3 becomes -48. The component left out
    // is 0.
    EXPECT_EQ(s.mvelocity[0], (Vec3{32, 0, -48}));
    EXPECT_TRUE(s.on_ground);
    EXPECT_FALSE(s.in_water);
    EXPECT_EQ(s.items, 0x11u);
    // Items 0x11 has bits 0 and 4 set, so just those two get the current time; bit 1 keeps 0.
    EXPECT_EQ(s.item_times[0], 2.0);
    EXPECT_EQ(s.item_times[4], 2.0);
    EXPECT_EQ(s.item_times[1], 0.0);
    EXPECT_EQ(s.stats[15], 0x11);
    EXPECT_EQ(s.stats[5], 300);
    EXPECT_EQ(s.stats[4], 256);
    EXPECT_EQ(s.stats[2], 2);
    EXPECT_EQ(s.stats[0], -20);
    EXPECT_EQ(s.stats[3], 1000);
    EXPECT_EQ(s.stats[9], 511);
    EXPECT_EQ(s.stats[10], 4);
    EXPECT_EQ(s.view_model.alpha, 77);
    EXPECT_EQ(s.view_model.model, 2u);
    EXPECT_TRUE(s.view_model.flags & kEntLerpReset);
    EXPECT_EQ(s.view_model.frame, 300);
    EXPECT_EQ(s.stat_floats[3], 1000.0f);
    // The float mirror also receives view height at 16 and the punch angles from 26 to 28.
    EXPECT_EQ(s.stat_floats[16], -5.0f);
    EXPECT_EQ(s.stat_floats[26], 3.0f);
    EXPECT_EQ(s.stat_floats[28], -1.0f);

    // A second message with no optional fields returns every one to its default.
    s.standard_weapon_numbers = false;
    zsupport::ClientDataMsg plain;
    plain.items = 0x11;
    plain.active_weapon = 33;
    ASSERT_TRUE(parse(s, StdMsgBuilder().clientdata(plain)));
    EXPECT_EQ(s.view_height, 22.0f);
    EXPECT_EQ(s.punch[0], (Vec3{0, 0, 0}));
    // The earlier punch moves to slot 1 when a new message arrives, and so does the earlier
    // velocity, which leaves two values to blend between.
    EXPECT_EQ(s.punch[1], (Vec3{3, 0, -1}));
    EXPECT_EQ(s.mvelocity[1], (Vec3{32, 0, -48}));
    EXPECT_EQ(s.stats[5], 0);
    EXPECT_EQ(s.stats[10], 2); // 1 << (33 & 31)
    EXPECT_EQ(s.view_model.alpha, 0);
}

// Stats come as integer, byte, float and string, and some also feed another field: 2 the weapon
// model, 15 the items with their times and 16 the view height. The 0x08 extension is needed here,
// as the error table shows command 51 refused without it.
TEST(Parser, StatsThroughEveryForm) {
    ClientState s = connected_state(15, 0x08);
    s.time = 7.0;
    StdMsgBuilder b;
    b.float_stat(40, 3.9e9f).float_stat(41, -1e20f).float_stat(42, std::nanf("")).updatestat_byte(2, 9);
    b.string_stat(5, "hello").float_stat(16, 30.5f).updatestat(15, 0x6).u8(79);
    // The missing stat byte changes nothing; the loop then reports the short read.
    auto r = parse(s, b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParseServerMessage: Bad server message (after svc 79)");
    // A float outside the int range is clamped before it is stored as an integer, and NaN becomes
    // 0, because converting such values directly is undefined. The float mirror keeps the value as
    // sent.
    EXPECT_EQ(s.stats[40], 2147483647);
    EXPECT_EQ(s.stat_floats[40], 3.9e9f);
    EXPECT_EQ(s.stats[41], INT32_MIN);
    EXPECT_EQ(s.stats[42], 0);
    EXPECT_EQ(s.view_model.model, 9u);
    EXPECT_EQ(s.string_stats[5], "hello");
    EXPECT_EQ(s.view_height, 30.5f);
    EXPECT_EQ(s.items, 6u);
    // 0x6 sets bits 1 and 2, which are stamped with the client time of 7.0.
    EXPECT_EQ(s.item_times[1], 7.0);
    EXPECT_EQ(s.item_times[2], 7.0);
}

// The 0x4000 bit selects the particle list and the low bits are the index. 0x4005 therefore grows
// the list to six entries, with empty names below index 5, while a plain 5 leaves it alone. Index
// 2048 is out of range: the message is dropped without an error and the list stays as it was.
TEST(Parser, ParticlePrecacheByIndex) {
    ClientState s = connected_state();
    ASSERT_TRUE(parse(s, StdMsgBuilder().precache(0x4005, "te_blood").precache(5, "ignored")));
    ASSERT_EQ(s.particle_precache.size(), 6u);
    EXPECT_EQ(s.particle_precache[5], "te_blood");
    EXPECT_EQ(s.particle_precache[0], "");
    ASSERT_TRUE(parse(s, StdMsgBuilder().precache(0x4000 + 2048, "too far")));
    EXPECT_EQ(s.particle_precache.size(), 6u);
}

// The serverinfo must come first, since it turns on the extension without which command 83 is
// illegible. The body has no length or terminator of its own: the 0 does not end it, and the 99 is
// not taken as a command.
TEST(Parser, ProgramMessageTakesTheRest) {
    ClientState s = client_state_new();
    ASSERT_TRUE(parse(s, StdMsgBuilder().serverinfo({.pxfx = 0x40000000, .protocol = 15})));
    ASSERT_TRUE(parse(s, StdMsgBuilder().program_message({1, 2, 0, 99})));
    auto pm = events_of<ev::ProgramMessage>(s);
    ASSERT_EQ(pm.size(), 1u);
    EXPECT_EQ(pm[0].bytes, (std::vector<uint8_t>{1, 2, 0, 99}));
}

// Tests both sides of the 512-byte boundary. A shorter message completes a pending line with a
// newline; a message of 512 bytes leaves it pending, so that a later message can bring the rest.
TEST(Parser, StufftextFinishedByShortMessagesOnly) {
    for (size_t size : {511u, 512u}) {
        ClientState s = connected_state();
        // A short message with an unfinished line finishes it.
        ASSERT_TRUE(parse(s, StdMsgBuilder().stufftext("echo a")));
        ASSERT_EQ(events_of<ev::StuffText>(s).size(), 1u);
        // Removes the event of the first part, so the checks below see only what the padded
        // message produced.
        s.events.clear();
        s.stufftext_pending = "echo hi";
        StdMsgBuilder b;
        while (b.size() < size) b.nop();
        ASSERT_TRUE(parse(s, b));
        if (size == 511) {
            auto st = events_of<ev::StuffText>(s);
            ASSERT_EQ(st.size(), 1u);
            EXPECT_EQ(st[0].text, "echo hi\n");
            EXPECT_TRUE(s.stufftext_pending.empty());
        } else {
            EXPECT_TRUE(events_of<ev::StuffText>(s).empty());
            EXPECT_EQ(s.stufftext_pending, "echo hi");
        }
    }
}

// Each record holds the start offset, the command number and the offset just past its end, which
// equals the start of the next. The nop takes 1 byte, time takes 1 + 4 and ends at 6, and print
// takes 1 + 2 + 1 and ends at 10.
TEST(Parser, IndexRecordsEveryCommand) {
    ClientState s = connected_state();
    std::vector<CommandRecord> index;
    StdMsgBuilder b;
    b.nop().time(1.0f).print("ab");
    ASSERT_TRUE(CL_ParseServerMessage(s, b.bytes(), &index));
    EXPECT_EQ(index, (std::vector<CommandRecord>{{0, 1, 1}, {1, 7, 6}, {6, 8, 10}}));
}

} // namespace
