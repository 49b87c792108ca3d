// Stufftext line assembly, the add-on effect lines and their lists.
#include "tests/support/zclient/client_doubles.h"
#include "zclient/stufftext.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::events_of;

// Collects the command texts in the order they were queued and ignores other kinds of event.
// Nothing is removed from the state, so a second call returns the earlier texts again.
std::vector<std::string> stuff_texts(const ClientState& s) {
    std::vector<std::string> out;
    for (const auto& e : events_of<ev::StuffText>(s)) out.push_back(e.text);
    return out;
}

TEST(Stufftext, LinesAcrossMessages) {
    ClientState s = client_state_new();
    // The tail "ec" has no line end and waits in stufftext_pending until the next message
    // completes it as "echo b". Each finished line is passed on with its newline.
    cl_filter_stufftext(s, "echo a\nec");
    cl_filter_stufftext(s, "ho b\n");
    EXPECT_EQ(stuff_texts(s), (std::vector<std::string>{"echo a\n", "echo b\n"}));
    EXPECT_TRUE(s.stufftext_pending.empty());

    // An effect line also waits for its newline: the first hit marker appears only when the next
    // text begins with one. The number then sets killed, true for 1 and false for 0.
    cl_filter_stufftext(s, "//zhit 1");
    EXPECT_TRUE(events_of<ev::HitMarker>(s).empty());
    cl_filter_stufftext(s, "\n//zhit 0\n");
    auto hits = events_of<ev::HitMarker>(s);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(hits[0].killed);
    EXPECT_FALSE(hits[1].killed);
}

// A "//" line is an extension message: an unknown one runs no command and prints nothing.
TEST(Stufftext, UnknownExtensionLinesRunNothing) {
    ClientState s = client_state_new();
    // Even "//quit" must not run as quit, and a known word without its numbers, like "//st", is
    // swallowed as well. Only the line without the slashes comes through.
    cl_filter_stufftext(s, "//foo bar\n//st\n//\n//quit\necho after\n");
    EXPECT_EQ(stuff_texts(s), (std::vector<std::string>{"echo after\n"}));
    EXPECT_TRUE(events_of<ev::Print>(s).empty());
}

// The stat lines a demo recorder writes restore the stat, for every number it writes and above 31.
TEST(Stufftext, StatLinesRestoreStats) {
    ClientState s = client_state_new();
    // 255 is the last stat number and 2147483647 the largest value that fits. A leading plus is
    // accepted, and the float copy of a stat is set along with the integer.
    cl_filter_stufftext(s, "//st 40 7\n//st 255 -3\n//st 3 +12\n//st 31 2147483647\n");
    EXPECT_EQ(s.stats[40], 7);
    EXPECT_EQ(s.stat_floats[40], 7.0f);
    EXPECT_EQ(s.stats[255], -3);
    EXPECT_EQ(s.stats[3], 12);
    EXPECT_EQ(s.stats[31], 2147483647);
    // Out of range, unreadable or with a word too many: consumed, no stat changes.
    const auto before = s.stats;
    // 256 is one past the last stat and 2147483648 one past the largest value. Every text ends its
    // line, so none of them can leak into the next call.
    for (const char* bad : {"//st 256 1\n", "//st -1 1\n", "//st 40 x\n", "//st 40 2147483648\n",
                            "//st 40 1 2\n", "//st 40\n", "//st  \n"})
        cl_filter_stufftext(s, bad);
    EXPECT_EQ(s.stats, before);
    // The rejected lines must not fall through as console commands either.
    EXPECT_TRUE(stuff_texts(s).empty());
}

TEST(Stufftext, CommandTextCarriesItsOrigin) {
    ClientState s = client_state_new();
    cl_filter_stufftext(s, "quit\n");
    // The origin is decided when the line is filtered, so the event queued before the switch stays
    // marked as coming from the server.
    s.demo_playback = true;
    cl_filter_stufftext(s, "quit\n");
    auto st = events_of<ev::StuffText>(s);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].origin, zcore::CmdOrigin::server);
    EXPECT_EQ(st[1].origin, zcore::CmdOrigin::demo);
}

TEST(Stufftext, ControlByteLinesDroppedForProtocol15Only) {
    ClientState s = client_state_new();
    // A new state drops the whole line. After the protocol is changed to 666 the same kind of line
    // passes, with its control byte still in the text.
    cl_filter_stufftext(s, "\x01hidden\n");
    EXPECT_TRUE(s.events.empty());
    s.protocol = 666;
    cl_filter_stufftext(s, "\x01shown\n");
    EXPECT_EQ(stuff_texts(s), (std::vector<std::string>{"\x01shown\n"}));
}

TEST(Stufftext, PendingTextIsCapped) {
    ClientState s = client_state_new();
    std::string chunk(60000, 'a');
    // One chunk of 60000 stays below the limit, and two together go over it. The whole pending
    // text is then dropped with one printed notice, so the next line starts fresh instead of being
    // glued to the old characters.
    cl_filter_stufftext(s, chunk);
    EXPECT_EQ(s.stufftext_pending.size(), 60000u);
    cl_filter_stufftext(s, chunk);
    EXPECT_TRUE(s.stufftext_pending.empty());
    ASSERT_EQ(events_of<ev::Print>(s).size(), 1u);
    cl_filter_stufftext(s, "echo ok\n");
    EXPECT_EQ(stuff_texts(s), (std::vector<std::string>{"echo ok\n"}));
}

TEST(AddonLines, HitStopPortalEffectAndTexts) {
    ClientState s = client_state_new();
    // The event's fields are not in line order: "1 40 2 35" becomes 40, 35, 2 and the flag from
    // the leading 1. The other two lines are refused for the unreadable "x" and for 256, which
    // does not fit a byte.
    cl_filter_stufftext(s, "//vem_hitstop 1 40 2 35\n//vem_hitstop 1 x 2 35\n//vem_hitstop 256 1 1 1\n");
    auto hs = events_of<ev::HitStop>(s);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0], (ev::HitStop{40, 35, 2, true}));

    // A line holds three small numbers and then six floats. The later ones have a tenth number, a
    // 2 in second place and an infinite value, and each of these discards its whole line.
    cl_filter_stufftext(s, "//vem_portalfx 1 0 2 0 0 0 0 0 1\n");
    cl_filter_stufftext(s, "//vem_portalfx 1 0 2 0 0 0 0 0 1 9\n");
    cl_filter_stufftext(s, "//vem_portalfx 1 2 2 0 0 0 0 0 1\n");
    cl_filter_stufftext(s, "//vem_portalfx 1 0 2 0 0 0 0 0 inf\n");
    auto pf = events_of<ev::PortalEffect>(s);
    ASSERT_EQ(pf.size(), 1u);
    EXPECT_EQ(pf[0].bytes, (std::array<uint8_t, 3>{1, 0, 2}));
    EXPECT_EQ(pf[0].values[5], 1.0f);

    // Here the rest of the line is kept as text: trailing blanks are cut, but "+3 x" is not read
    // as a number.
    cl_filter_stufftext(s, "//vem_gel a b  \n//vem_water w\n//vem_boom +3 x\n");
    EXPECT_EQ(events_of<ev::Gel>(s)[0].text, "a b");
    EXPECT_EQ(events_of<ev::Water>(s)[0].text, "w");
    EXPECT_EQ(events_of<ev::Boomerang>(s)[0].text, "+3 x");
    EXPECT_TRUE(events_of<ev::StuffText>(s).empty()); // every add-on line is swallowed
}

TEST(AddonLines, HookStates) {
    ClientState s = client_state_new();
    // The numbers are key, state and position. Repeating a line that changes nothing queues no
    // second event.
    cl_filter_stufftext(s, "//vem_hook 3 1 10 20 30\n//vem_hook 3 1 10 20 30\n");
    EXPECT_EQ(events_of<ev::HookState>(s).size(), 1u);
    ASSERT_EQ(s.hooks.size(), 1u);
    // State 0 removes the hook but still queues an event with the position, so the listener learns
    // about the release.
    cl_filter_stufftext(s, "//vem_hook 3 0 10 20 30\n");
    auto hs = events_of<ev::HookState>(s);
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[1], (ev::HookState{{10, 20, 30}, 3, 0}));
    EXPECT_TRUE(s.hooks.empty());
    // A state of 4, a negative key and a coordinate of 3e7 each make their line invalid, so the
    // count stays at 2.
    cl_filter_stufftext(s, "//vem_hook 3 4 1 2 3\n//vem_hook -3 1 1 2 3\n//vem_hook 3 1 1 2 3e7\n");
    EXPECT_EQ(events_of<ev::HookState>(s).size(), 2u);
}

TEST(AddonLines, StickyBombs) {
    ClientState s = client_state_new();
    cl_filter_stufftext(s, "//vem_sticky 7 1 2 3\n//vem_sticky 8 4 5 6\n");
    ASSERT_EQ(s.sticky_bombs.size(), 2u);
    // A number without a position removes that bomb and leaves the others.
    cl_filter_stufftext(s, "//vem_sticky 7\n");
    ASSERT_EQ(s.sticky_bombs.size(), 1u);
    EXPECT_EQ(s.sticky_bombs[0], (StickyBomb{8, {4, 5, 6}}));
    // The number -5 becomes 0, and the position is still read as 1 2 3 with the stray word passed
    // over.
    cl_filter_stufftext(s, "//vem_sticky -5 x 1 2 3\n");
    EXPECT_EQ(s.sticky_bombs.back(), (StickyBomb{0, {1, 2, 3}}));
    cl_filter_stufftext(s, "//vem_sticky clear\n");
    EXPECT_TRUE(s.sticky_bombs.empty());
}

TEST(AddonLines, RailLines) {
    ClientState s = client_state_new();
    // Nine numbers make the three fixed points of a shot. Further numbers are extra points and
    // must come in groups of three.
    const std::string nine = "1 2 3 4 5 6 7 8 9";
    cl_filter_stufftext(s, "//vem_rail 5 1 " + nine + "\n");
    cl_filter_stufftext(s, "//vem_rail 5 1 " + nine + " 10 11 12\n");
    cl_filter_stufftext(s, "//vem_rail 5 1 " + nine + " 10\n"); // 12 tokens
    cl_filter_stufftext(s, "//vem_rail 256 1 " + nine + "\n");  // key too large
    cl_filter_stufftext(s, "//vem_rail 0005 1 " + nine + "\n"); // four digits
    cl_filter_stufftext(s, "//vem_rail 5 2 " + nine + "\n");    // flag too large
    // One coordinate that is not a number discards the whole line.
    cl_filter_stufftext(s, "//vem_rail 5 0 1 2 nan 4 5 6 7 8 9\n");
    auto rails = events_of<ev::Rail>(s);
    // Only the first two lines are well formed, with 11 and 14 values after the command word.
    ASSERT_EQ(rails.size(), 2u);
    EXPECT_EQ(rails[0].shot.first, (Vec3{1, 2, 3}));
    EXPECT_EQ(rails[0].shot.third, (Vec3{7, 8, 9}));
    EXPECT_TRUE(rails[0].shot.points.empty());
    EXPECT_EQ(rails[1].shot.points, (std::vector<Vec3>{{10, 11, 12}}));
    EXPECT_EQ(rails[1].shot.key, 5);
    EXPECT_EQ(rails[1].shot.flag, 1);
}

// Builds a line with a key, a state, an attached flag, nine coordinates and a length of 100. The
// extra text is appended as it stands, so it has to begin with its own blank.
std::string cable(int key, int state, int attached, std::string extra = "") {
    return "//vem_cable " + std::to_string(key) + " " + std::to_string(state) + " " +
           std::to_string(attached) + " 1 2 3 4 5 6 7 8 9 100" + extra + "\n";
}

TEST(AddonLines, CableStates) {
    ClientState s = client_state_new();
    cl_filter_stufftext(s, cable(1, 0, 0)); // nothing to remove: nothing happens
    EXPECT_TRUE(s.events.empty());
    // A new key adds an entry and queues an event, attached or not. The three numbers after the
    // length become one extra point.
    cl_filter_stufftext(s, cable(1, 1, 0, " 10 11 12"));
    ASSERT_EQ(s.cables.size(), 1u);
    EXPECT_EQ(s.cables[0].length, 100.0f);
    EXPECT_EQ(s.cables[0].points, (std::vector<Vec3>{{10, 11, 12}}));
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 1u);
    cl_filter_stufftext(s, cable(1, 1, 0)); // replaced, not attached either way: no event
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 1u);
    cl_filter_stufftext(s, cable(1, 1, 1)); // now attached: event
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 2u);
    EXPECT_TRUE(s.cables[0].attached);
    cl_filter_stufftext(s, cable(1, 1, 1)); // was attached: no event
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 2u);
    ASSERT_EQ(s.cables.size(), 1u);
    cl_filter_stufftext(s, cable(1, 2, 0)); // one-shot: event, no entry
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 3u);
    EXPECT_TRUE(s.cables.empty());
    // Adding and removing key 2 queue one event each, which takes the count from 3 to 5.
    cl_filter_stufftext(s, cable(2, 1, 0));
    cl_filter_stufftext(s, cable(2, 0, 0));
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 5u);
    EXPECT_TRUE(s.cables.empty());
    // State 3 is out of range, and a single extra number is not a full point, so neither line
    // queues an event.
    cl_filter_stufftext(s, cable(2, 3, 0));
    cl_filter_stufftext(s, cable(2, 1, 0, " 1"));
    EXPECT_EQ(events_of<ev::Cable>(s).size(), 5u);
}

TEST(AddonLines, PortalEnds) {
    ClientState s = client_state_new();
    const std::string vectors = " 1 2 3 0 0 1 0 1 0\n";
    cl_filter_stufftext(s, "//vem_portal 3 0" + vectors);
    cl_filter_stufftext(s, "//vem_portal 3 1" + vectors);
    // The same pair and end replace the earlier entry by removing it and appending the new one, so
    // end 1 moves to the front.
    cl_filter_stufftext(s, "//vem_portal 3 0 9 9 9 0 0 1 0 1 0\n");
    ASSERT_EQ(s.portal_ends.size(), 2u);
    EXPECT_EQ(s.portal_ends[0].end, 1);
    EXPECT_EQ(s.portal_ends[1].vectors[0], 9.0f); // replaced and now last
    // A pair number above 255 is held at 255 instead of the line being refused.
    cl_filter_stufftext(s, "//vem_portal 300 1" + vectors);
    EXPECT_EQ(s.portal_ends.back().pair, 255);
    // Without a full set of vectors the line only removes. The end is taken from the last word, so
    // this clears end 1 of pair 3 and leaves end 0 in front.
    cl_filter_stufftext(s, "//vem_portal 3 word 1\n");
    ASSERT_EQ(s.portal_ends.size(), 2u);
    EXPECT_EQ(s.portal_ends[0].end, 0);
    // Numbers that are not finite or too large only remove.
    cl_filter_stufftext(s, "//vem_portal 3 0 inf 2 3 0 0 1 0 1 0\n");
    cl_filter_stufftext(s, "//vem_portal 4 0 2e6 2 3 0 0 1 0 1 0\n");
    // The infinite value removed end 0 of pair 3, and pair 4 was never added. Only the entry held
    // at 255 is left.
    EXPECT_EQ(s.portal_ends.size(), 1u);
    EXPECT_EQ(s.portal_ends[0].pair, 255);
}

} // namespace

namespace {

// All these bombs share one position, so a test can tell them apart by number alone.
std::string sticky_line(uint32_t number) {
    return "//vem_sticky " + std::to_string(number) + " 1 2 3\n";
}

} // namespace

// A server that names ever new bombs keeps only the newest ones; an update of a kept bomb moves it to
// the end without pushing another out.
TEST(AddonLines, StickyBombListKeepsTheNewest) {
    ClientState s = client_state_new();
    // With 44 more bombs than fit, numbers 1 to 44 are pushed out and 45 becomes the oldest.
    const uint32_t total = kMaxStickyBombs + 44;
    std::string flood;
    for (uint32_t n = 1; n <= total; ++n) flood += sticky_line(n);
    cl_filter_stufftext(s, flood);
    ASSERT_EQ(s.sticky_bombs.size(), kMaxStickyBombs);
    EXPECT_EQ(s.sticky_bombs.front().number, 45u);
    EXPECT_EQ(s.sticky_bombs.back().number, total);

    // Updating the oldest bomb moves it to the back, which makes 46 the oldest while the size
    // stays the same.
    cl_filter_stufftext(s, "//vem_sticky 45 7 8 9\n");
    ASSERT_EQ(s.sticky_bombs.size(), kMaxStickyBombs);
    EXPECT_EQ(s.sticky_bombs.front().number, 46u);
    EXPECT_EQ(s.sticky_bombs.back(), (StickyBomb{45, {7, 8, 9}}));
    // Removing 45 again takes the last entry, so the highest number is back at the end.
    cl_filter_stufftext(s, "//vem_sticky 45\n");
    EXPECT_EQ(s.sticky_bombs.size(), kMaxStickyBombs - 1);
    EXPECT_EQ(s.sticky_bombs.back().number, total);
}

TEST(AddonLines, PortalEndListKeepsTheNewest) {
    ClientState s = client_state_new();
    const std::string vectors = " 1 2 3 0 0 1 0 1 0\n";
    std::string flood;
    // 256 pairs with ends 0, 1 and 2: 768 ends, of which the last 512 stay.
    for (int end = 0; end < 3; ++end)
        for (int pair = 0; pair < 256; ++pair)
            flood += "//vem_portal " + std::to_string(pair) + " " + std::to_string(end) + vectors;
    cl_filter_stufftext(s, flood);
    // The 256 entries pushed out are exactly those with end 0, so the list now starts at pair 0,
    // end 1.
    ASSERT_EQ(s.portal_ends.size(), kMaxPortalEnds);
    EXPECT_EQ(s.portal_ends.front().end, 1);
    EXPECT_EQ(s.portal_ends.front().pair, 0);
    EXPECT_EQ(s.portal_ends.back().end, 2);
    EXPECT_EQ(s.portal_ends.back().pair, 255);
    // Replacing a kept end pushes nothing out; a two-number line clears one.
    cl_filter_stufftext(s, "//vem_portal 0 1 9 9 9 0 0 1 0 1 0\n//vem_portal 1 1\n");
    // Pair 0, end 1 moved to the back when it was replaced, and pair 1, end 1 was then cleared, so
    // pair 2 is in front.
    EXPECT_EQ(s.portal_ends.size(), kMaxPortalEnds - 1);
    EXPECT_EQ(s.portal_ends.front().pair, 2);
    EXPECT_EQ(s.portal_ends.back().vectors[0], 9.0f);
}

// Megabytes of effect lines of every kind, cut into messages as the parser hands them over: every list
// stays within its bound and the lines after the flood are still handled.
TEST(AddonLines, FloodOfEveryKindStaysBounded) {
    ClientState s = client_state_new();
    std::string flood;
    for (uint32_t i = 0; i < 20000; ++i) {
        // Keys repeat after 256 values, so hooks and cables are bounded by the number of keys,
        // while the bomb numbers never repeat and rely on the list limit.
        const std::string key = std::to_string(i % 256);
        flood += sticky_line(100000 + i);
        flood +=
            "//vem_portal " + std::to_string(i % 300) + " " + std::to_string(i % 7) + " 1 2 3 0 0 1 0 1 0\n";
        flood += "//vem_hook " + key + " 1 10 20 30\n";
        flood += "//vem_cable " + key + " 1 0 1 2 3 4 5 6 7 8 9 100\n";
    }
    // Cuts at every 1000 bytes fall in the middle of lines, so the joining of split lines is
    // exercised through the whole flood. The text ends with a newline, so nothing may be left
    // pending.
    for (size_t at = 0; at < flood.size(); at += 1000) cl_filter_stufftext(s, flood.substr(at, 1000));
    EXPECT_EQ(s.sticky_bombs.size(), kMaxStickyBombs);
    // The last bomb number sent must be the last one kept, which shows that the oldest were
    // dropped and not the newcomers.
    EXPECT_EQ(s.sticky_bombs.back().number, 100000u + 19999u);
    // Just the upper bound is checked here, since pairs above 255 fold together and the exact
    // number of distinct ends is not the point.
    EXPECT_LE(s.portal_ends.size(), kMaxPortalEnds);
    EXPECT_EQ(s.hooks.size(), 256u);
    EXPECT_EQ(s.cables.size(), 256u);
    EXPECT_TRUE(s.stufftext_pending.empty());
    // Emptying the queue first limits the check to what the line after the flood produces.
    s.events.clear();
    cl_filter_stufftext(s, "echo after\n");
    EXPECT_EQ(stuff_texts(s), (std::vector<std::string>{"echo after\n"}));
}
