// The receive path of player 1 and the split-screen loopback, over messages from the shared builder.
#include "tests/support/std_msg_builder.h"
#include "tests/support/zclient/recording_host.h"
#include "zclient/receive.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::RecordingReceiveHost;
using zsupport::StdMsgBuilder;

// Builds a message that starts a level: a serverinfo whose only model is the map, followed by
// signon 1. The map argument ends up as the map name, and so in the demo file name.
std::vector<uint8_t> serverinfo(std::string_view map) {
    zsupport::ServerInfoMsg si;
    si.max_clients = 1;
    si.level_name = "Level";
    si.models = {std::string("maps/") + std::string(map) + ".bsp"};
    return StdMsgBuilder().serverinfo(si).signonnum(1).take();
}

// A fixed clock makes the demo names predictable. tm_mon counts from 0, so 11 appears as 12 in a
// name, and the one-digit hour, minute and second show that zeros are filled in.
std::tm stamp() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 19;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// The full call list is compared, so with no messages the step makes exactly these two calls, in
// this order.
TEST(Receive, AnEmptyListStillRunsTheEventStep) {
    RecordingReceiveHost host;
    ReceivePath path;
    ClientState cs = client_state_new();
    cl_receive_messages(path, cs, host, {});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hit_feedback none", "level_end"}));
}

// Moving a vector keeps its heap buffer, so equal data pointers prove that the bytes were not
// copied. The pointers have to be taken before the list is moved away.
TEST(Receive, LoopbackBuffersAreMovedIntoTheSignonLog) {
    RecordingReceiveHost host;
    ReceivePath path;
    ClientState cs = client_state_new();
    std::vector<std::vector<uint8_t>> msgs{serverinfo("start"), StdMsgBuilder().print("hi\n").take()};
    const uint8_t* first = msgs[0].data();
    const uint8_t* second = msgs[1].data();
    cl_receive_local_messages(path, cs, host, std::move(msgs));
    ASSERT_EQ(path.signon.messages.size(), 2u);
    EXPECT_EQ(path.signon.messages[0].data(), first);
    EXPECT_EQ(path.signon.messages[1].data(), second);
    EXPECT_EQ(path.signon.stage, 1);
}

// Follows the automatic demo through several levels under a clock that stands still, so that names
// can collide.
TEST(Receive, AutodemoNamesAndOneDemoPerMessage) {
    RecordingReceiveHost host;
    host.cvars["cl_autodemo"] = 1;
    host.now = stamp();
    ReceivePath path;
    ClientState cs = client_state_new();
    // Two serverinfos in one message: one automatic demo.
    auto twice = serverinfo("start");
    auto again = serverinfo("start");
    twice.insert(twice.end(), again.begin(), again.end());
    cl_receive_local_messages(path, cs, host, {twice});
    // The bare word also matches the named call below, so a count of 1 means that the second
    // serverinfo created nothing.
    EXPECT_EQ(host.count("create"), 1u);
    EXPECT_EQ(host.count("create 20261219-070509_start.dem"), 1u);
    // The same map within the same second, then a name that needs cleaning.
    cl_receive_local_messages(path, cs, host, {serverinfo("start")});
    // The time and map are the same as before, so the name gets r02 after the time instead of
    // overwriting the first demo, which is finished when the new one starts.
    EXPECT_EQ(host.count("create 20261219-070509r02_start.dem"), 1u);
    EXPECT_EQ(host.count("autodemo_finish 20261219-070509_start.dem"), 1u);
    cl_receive_local_messages(path, cs, host, {serverinfo("start (final)")});
    EXPECT_EQ(host.count("create 20261219-070509_start__final_.dem"), 1u);
    // The message that started the level is the first of its demo.
    ASSERT_FALSE(host.auto_log.empty());
    EXPECT_TRUE(path.autodemo && !path.autodemo->temporary);
}

// The map part must work as a file name: separators and punctuation become underscores, while
// letters, digits, '-' and '_' stay, including letters outside ASCII. An empty name becomes "map".
TEST(Receive, MapPartOfTheFileName) {
    struct Case {
        std::string map, part;
    };
    // Replacement goes by character where the text is valid UTF-8, so the three-byte bullet gives
    // one underscore. Bytes that are not valid UTF-8 are replaced one by one, hence two for
    // \xff\xfe.
    for (const Case& c : {Case{"start (final)", "start__final_"}, Case{"", "map"},
                          Case{"e1m1-b_2", "e1m1-b_2"}, Case{"карта", "карта"}, Case{"a/b\\c:d", "a_b_c_d"},
                          Case{"\xff\xfe", "__"}, Case{"x\xe2\x80\xa2y", "x_y"}})
        EXPECT_EQ(autodemo_map_part(c.map), c.part) << c.map;
}

// The new demo takes one of the slots, so with 3 slots two of the four older automatic demos stay.
// Age is read from the name, as the files are listed out of order, and a name with r02 still
// counts as automatic.
TEST(Receive, TrimmingKeepsSlotsAndOnlyAutomaticNames) {
    RecordingReceiveHost host;
    host.cvars["cl_autodemo"] = 1;
    host.cvars["cl_autodemo_slots"] = 3;
    host.files = {"autodemos/20260101-000000_a.dem", "autodemos/20260103-000000_c.dem", "autodemos/mine.dem",
                  "autodemos/20260102-000000r02_b.dem", "autodemos/20260104-000000_d.dem"};
    ReceivePath path;
    autodemo_start(path, host, "e1m1");
    // Newest first: the 4th and 3rd stay beside the new demo; the player's own file is never touched.
    EXPECT_EQ(host.count("remove"), 2u);
    EXPECT_EQ(host.count("remove 20260102-000000r02_b.dem"), 1u);
    EXPECT_EQ(host.count("remove 20260101-000000_a.dem"), 1u);
    EXPECT_EQ(host.count("remove mine.dem"), 0u);

    // Only a personal-best demo: no trimming, and the demo is temporary.
    RecordingReceiveHost pb;
    pb.cvars["cl_autodemo_pb"] = 1;
    // Two slots against four older automatic demos would cause removals if trimming ran in this
    // mode.
    pb.cvars["cl_autodemo_slots"] = 2;
    pb.files = host.files;
    ReceivePath p2;
    autodemo_start(p2, pb, "e1m1");
    EXPECT_EQ(pb.count("remove"), 0u);
    ASSERT_TRUE(p2.autodemo);
    EXPECT_TRUE(p2.autodemo->temporary);
}

// The lowest useful setting: the new demo fills the only slot, so both older automatic demos go,
// while mine.dem lacks the time prefix and stays.
TEST(Receive, WithOneSlotEveryOlderAutomaticDemoGoes) {
    RecordingReceiveHost host;
    host.cvars["cl_autodemo"] = 1;
    host.cvars["cl_autodemo_slots"] = 1;
    host.files = {"autodemos/20260101-000000_a.dem", "autodemos/20260103-000000_c.dem", "autodemos/mine.dem"};
    ReceivePath path;
    autodemo_start(path, host, "e1m1");
    EXPECT_EQ(host.count("remove"), 2u);
    EXPECT_EQ(host.count("remove mine.dem"), 0u);
}

// A message is written to the demo before it is parsed, so the broken third one is recorded as
// well and the last two are never reached. Events wait until all messages are parsed, which is why
// the prints of the first two are lost.
TEST(Receive, AParseErrorInTheThirdOfFiveRecordsThreeAndSkipsTheEventStep) {
    RecordingReceiveHost host;
    host.manual = std::make_unique<zsupport::RecordingDemo>();
    // The log belongs to the host, so it can still be read after the demo has been stopped.
    host.manual->log = &host.manual_log;
    ReceivePath path;
    ClientState cs = client_state_new();
    std::vector<std::vector<uint8_t>> msgs{
        StdMsgBuilder().print("1\n").take(), StdMsgBuilder().print("2\n").take(), std::vector<uint8_t>{0xFE},
        StdMsgBuilder().print("4\n").take(), StdMsgBuilder().print("5\n").take()};
    cl_receive_local_messages(path, cs, host, std::move(msgs));
    EXPECT_EQ(host.manual_log.size(), 3u);
    ASSERT_FALSE(host.calls.empty());
    // The error text is the very first call, so nothing from the earlier messages reached the host
    // before it.
    EXPECT_TRUE(host.calls[0].starts_with("print Host_Error: ")) << host.calls[0];
    EXPECT_EQ(host.count("end_local_level"), 1u); // no remote connection: the local level ends too
    EXPECT_EQ(host.count("disconnect"), 1u);
    EXPECT_EQ(host.count("hit_feedback"), 0u);
    EXPECT_EQ(host.count("print 1"), 0u); // the events of the good messages never ran
}

// The failure is reported, the recording is stopped, and the same message is still parsed and its
// print shown. The fixed positions 0 and 1 check that this happens before the event step.
TEST(Receive, ADemoWriteErrorStopsOnlyThatRecording) {
    RecordingReceiveHost host;
    host.manual = std::make_unique<zsupport::RecordingDemo>();
    host.manual->fail = true;
    ReceivePath path;
    ClientState cs = client_state_new();
    cl_receive_local_messages(path, cs, host, {StdMsgBuilder().print("a\n").take()});
    EXPECT_EQ(host.calls[0], "print demo write failed: disk full\n");
    EXPECT_EQ(host.calls[1], "manual_demo_stop");
    EXPECT_EQ(host.count("print a\n"), 1u);
}

// 300 messages of 60002 bytes each come to about 18 million bytes, which is more than the log may
// hold. The log must stay within its limit and be marked incomplete, so that it is not taken for a
// full signon.
TEST(Receive, TheSignonLogIsCapped) {
    RecordingReceiveHost host;
    ReceivePath path;
    ClientState cs = client_state_new();
    std::vector<uint8_t> big = StdMsgBuilder().print(std::string(60000, 'x')).take();
    std::vector<std::vector<uint8_t>> msgs(300, big);
    cl_receive_local_messages(path, cs, host, std::move(msgs));
    EXPECT_TRUE(path.signon.incomplete);
    EXPECT_LE(path.signon.bytes, kSignonLogMax);
}

// The second player keeps only some events: center prints and view blends go to its own lists, and
// the plain print is dropped. Disconnect resets the state but not the center print already
// collected.
TEST(Receive, SplitScreenPlayerSortsItsEvents) {
    SplitClient split;
    std::vector<std::vector<uint8_t>> msgs{StdMsgBuilder().centerprint("go").bonusflash().take(),
                                           StdMsgBuilder().print("ignored").disconnect().take()};
    split.state.player_name = "second";
    host_loopback_deliver(split, std::move(msgs));
    EXPECT_EQ(split.centre_prints, (std::vector<std::string>{"go"}));
    EXPECT_EQ(split.view_blends.size(), 1u);
    EXPECT_EQ(split.view_resets, 1u);
    EXPECT_EQ(split.state.player_name, "player"); // a fresh state after the disconnect

    // After a parse error the center print from the good first message is discarded too, and the
    // state starts afresh, as the default name shows.
    SplitClient broken;
    broken.state.player_name = "x";
    host_loopback_deliver(broken, {StdMsgBuilder().centerprint("lost").take(), std::vector<uint8_t>{0xFE}});
    EXPECT_TRUE(broken.centre_prints.empty());
    EXPECT_EQ(broken.state.player_name, "player");
}

} // namespace
