// Split-screen players grown and trimmed on a running local server, and the screen's rectangles.
#include "src/program/local_server.h"
#include "src/program/split.h"
#include "src/program/tests/split_rig.h"
#include "src/program/view_step.h"
#include "src/view/frame_assembly.h"

#include "tests/support/zorva_view/frame_doubles.h"
#include "zinput/bindings.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorva::program {

using namespace zorva::view;
namespace {

using testing::PlayHost;
using testing::SplitFrame;

// An unregistered setting comes back as "<missing>", so the comparison fails with a readable value
// instead of dereferencing null.
std::string cvar_text(const Host& host, std::string_view name) {
    const auto* c = zcore::cvar_get(host.cvars, name);
    return c ? c->text : std::string("<missing>");
}

TEST(SplitPlayers, SyncFollowsTheWantedCount) {
    struct Case {
        // `extra` counts only the players beyond player 1, so a wanted count of 4 expects 3
        // entries in `split_players`.
        uint64_t slots;
        const char* wanted;
        std::size_t extra;
        const char* cvar_after;
        bool prints_full;
    };
    // Two limits apply. Asking for 9 on 8 slots stops at 5 extras, six local players in all, and
    // leaves the setting's text alone. Asking for 4 on 3 slots runs out of slots first, so the
    // setting is rewritten to "3" and the message is printed. "nan" and "1e30" must be handled
    // before any conversion to an integer, which C++ leaves undefined for such values.
    const Case cases[] = {
        {8, "4", 3, "4", false},     {8, "9", 5, "9", false},       {8, "0", 0, "0", false},
        {8, "1", 0, "1", false},     {1, "3", 0, "1", false},       {3, "4", 2, "3", true},
        {8, "nan", 0, "nan", false}, {8, "1e30", 5, "1e30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("slots ") + std::to_string(c.slots) + " cl_splitscreen " + c.wanted);
        PlayHost p(c.slots);
        p.set("cl_splitscreen", c.wanted);
        split_players_sync(*p.host);
        EXPECT_EQ(p.host->split_players.size(), c.extra);
        EXPECT_EQ(cvar_text(*p.host, "cl_splitscreen"), c.cvar_after);
        // Only the exact wording for 3 slots is searched for, so false does not mean the console
        // stayed silent. The single-slot case also rewrites its setting, but without this message.
        const bool printed =
            p.text().find("splitscreen: maxplayers 3 leaves room for 3 local players\n") != std::string::npos;
        EXPECT_EQ(printed, c.prints_full) << p.text();
    }
}

TEST(SplitPlayers, NewPlayersAreNamedAndColouredByNumber) {
    PlayHost p(8);
    p.set("cl_splitscreen", "4");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 3u);
    // The colours rise by 34 for each player: 68, 102 and 136 are 0x44, 0x66 and 0x88, the same
    // four bits in both halves of the byte.
    const uint32_t colours[] = {68, 102, 136};
    for (std::size_t i = 0; i < 3; ++i) {
        const SplitPlayer& sp = p.host->split_players[i];
        auto slot = zserver::sv_slot_player(*p.host->server, sp.slot);
        // The lookup yields an optional, so the test has to stop here before the name and colour
        // are read through it.
        ASSERT_TRUE(slot);
        // Index 0 is player 2, because player 1 lives in `host->client` and has no entry in this
        // list.
        EXPECT_EQ(slot->name, "player" + std::to_string(i + 2));
        EXPECT_EQ(slot->color, colours[i]);
        EXPECT_EQ(sp.device, SplitDeviceKind::none);
    }
}

TEST(SplitPlayers, TrimmingDropsTheLastSlotsAndEmptyBindingsAreCopied) {
    PlayHost p(8);
    // The key is bound before the sync because the new players take their bindings from player 1's
    // input during that call.
    zinput::key_bind(p.host->input, 'w', "+forward", zcore::CmdOrigin::console);
    p.set("cl_splitscreen", "3");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 2u);
    for (const auto& sp : p.host->split_players) {
        EXPECT_TRUE(sp.bindings_copied);
        ASSERT_TRUE(sp.input.bindings['w']);
        EXPECT_EQ(sp.input.bindings['w']->text, "+forward");
    }
    // The slot number is saved now, since the next sync removes the entry that holds it.
    const uint64_t last = p.host->split_players.back().slot;
    p.set("cl_splitscreen", "2");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 1u);
    // Trimming has to free the server's slot as well as shorten the list; otherwise a player
    // without a view would go on occupying it.
    EXPECT_FALSE(zserver::sv_slot_active(*p.host->server, last));
    EXPECT_TRUE(zserver::sv_slot_active(*p.host->server, p.host->split_players[0].slot));
}

TEST(SplitPlayers, NothingHappensWithoutPlayerOnesSlot) {
    PlayHost p(8);
    // PlayHost has already connected player 1, so the slot is cleared by hand. The server still
    // has seven free slots, which leaves the missing local slot as the only reason for adding
    // nobody.
    p.host->client.local_slot.reset();
    p.set("cl_splitscreen", "4");
    split_players_sync(*p.host);
    EXPECT_TRUE(p.host->split_players.empty());
}

TEST(SplitViewports, CellsShareTheirEdges) {
    using V = SplitViewport;
    struct Case {
        std::size_t n;
        int32_t w, h;
        bool side_by_side;
        std::vector<V> want;
    };
    // Neighbouring cells meet at one rounded-down edge, so no pixel is lost or drawn twice. A
    // width of 1000 in three columns has edges 0, 333, 666 and 1000, which gives widths 333, 333
    // and 334. Three players use a two by two grid with the last cell empty, and five use three
    // columns by two rows.
    const Case cases[] = {
        {0, 640, 480, false, {}},
        {1, 640, 480, false, {{0, 0, 640, 480}}},
        {3, 1920, 1080, false, {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}}},
        {2, 1921, 1081, false, {{0, 0, 1921, 540}, {0, 540, 1921, 541}}},
        {2, 1921, 1081, true, {{0, 0, 960, 1081}, {960, 0, 961, 1081}}},
        {5,
         1000,
         600,
         false,
         {{0, 0, 333, 300},
          {333, 0, 333, 300},
          {666, 0, 334, 300},
          {0, 300, 333, 300},
          {333, 300, 333, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(split_viewports(c.n, c.w, c.h, c.side_by_side), c.want);
    }
    // A count above six is cut to six cells rather than refused.
    EXPECT_EQ(split_viewports(7, 1000, 600, true).size(), 6u);
    // Large drawables never overflow the edge arithmetic.
    auto big = split_viewports(6, INT32_MAX, INT32_MAX, false);
    ASSERT_EQ(big.size(), 6u);
    // Cell 2 closes the top row of three, so its right edge must be exactly the full width.
    // Multiplying that width by a column number in 32 bits would already overflow.
    EXPECT_EQ(big[2].x + big[2].width, INT32_MAX);
}

TEST(SplitViews, TwoPlayersGiveTwoRowsOrTwoColumns) {
    SplitFrame s;
    ASSERT_EQ(s.p.host->split_players.size(), 1u);
    struct Case {
        const char* layout;
        // The second view's x, y, width and height, in that order.
        std::array<int32_t, 4> second;
    };
    // Both layouts run on the same host, so a changed setting has to show in the very next frame
    // without another sync.
    for (const Case& c : {Case{"0", {0, 240, 640, 240}}, Case{"1", {320, 0, 320, 480}}}) {
        SCOPED_TRACE(std::string("r_splitscreen_layout ") + c.layout);
        s.p.set("r_splitscreen_layout", c.layout);
        const auto& f = s.frame();
        ASSERT_EQ(f.views.size(), 2u);
        EXPECT_EQ(f.views[0].x, 0);
        EXPECT_EQ(f.views[0].y, 0);
        EXPECT_EQ(f.views[1].x, c.second[0]);
        EXPECT_EQ(f.views[1].y, c.second[1]);
        EXPECT_EQ(static_cast<int32_t>(f.views[1].width), c.second[2]);
        EXPECT_EQ(static_cast<int32_t>(f.views[1].height), c.second[3]);
        // Side by side, the two widths add up to 320 + 320 = 640; stacked, the first view alone
        // spans 640.
        EXPECT_EQ(static_cast<int32_t>(f.views[0].width + (c.layout[0] == '1' ? f.views[1].width : 0)), 640);
    }
}

TEST(SplitViews, SharedMonstersOnceAndAnExtraPlayersBodyHiddenInItsViewOnly) {
    SplitFrame s;
    const auto& f = s.frame();
    ASSERT_EQ(f.views.size(), 2u);
    // A mask of 0 means every view draws the entity; otherwise bit 0 admits the first view and bit
    // 1 the second. Collecting the masks in a vector also catches duplicates: an entity listed
    // once per client would give two elements and fail the comparison.
    std::map<uint32_t, std::vector<uint8_t>> masks;
    for (const auto& e : f.entities) masks[e.key].push_back(e.view_mask);
    EXPECT_EQ(masks[2], std::vector<uint8_t>{0});
    EXPECT_EQ(masks[3], std::vector<uint8_t>{1}); // player 2's body: drawn in player 1's view only
    EXPECT_EQ(masks[5], std::vector<uint8_t>{2}); // only player 2's client knows it
}

TEST(SplitViews, APlayerNotYetInTheGameGetsNoView) {
    SplitFrame s;
    // Signon 4 is the first value that counts as in the game, so 3 tests the step just below it.
    // The list then stays empty altogether, without even an entry for player 1.
    s.p.host->split_players[0].client.signon = 3;
    EXPECT_TRUE(s.frame().views.empty());
}

TEST(SplitViews, AnExtraPlayersDamageKickDecaysOncePerFrame) {
    // The kick starts at `v_kicktime` and loses one frame time per frame, however many views there are.
    SplitFrame s;
    s.p.set("v_kicktime", "0.5");
    auto& events = s.p.host->split_players[0].client.events;
    // The event goes to player 2's client only, so whatever it changes must appear in that
    // player's view state.
    events.push_back(zclient::ev::Damage{0, 4, {100, 0, 0}});
    s.frame();
    EXPECT_TRUE(events.empty());
    const ViewState& vs = s.p.host->frame_assembly.split_views[0];
    // The frame that consumes the event starts the kick at its full 0.5 and takes nothing off yet.
    EXPECT_FLOAT_EQ(vs.damage_time, 0.5f);
    s.frame();
    // One frame of 0.01 leaves 0.49. Decaying once per view would leave 0.48 with two views.
    EXPECT_FLOAT_EQ(vs.damage_time, 0.49f);
    EXPECT_FLOAT_EQ(s.p.host->frame_assembly.main_view.damage_time, 0);
}

TEST(SplitViews, TheLocalServerSignsOnEveryExtraPlayersClient) {
    PlayHost p(4);
    p.set("cl_splitscreen", "4");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 3u);
    // A single server step has to carry all three new clients through the whole signon.
    local_server_step(*p.host, 0.05);
    for (const auto& player : p.host->split_players) {
        EXPECT_EQ(player.client.signon, 4) << player.name;
        EXPECT_EQ(player.client.map_name, "start") << player.name;
    }
    EXPECT_EQ(split_players_in_game(*p.host), 4u);
    auto port = std::make_unique<zorva::view::testing::FakeRenderer>();
    // The host takes ownership of the renderer on the next line, so a plain pointer is kept for
    // reading the recorded frames.
    auto* renderer = port.get();
    p.host->frame_assembly.render_port = std::move(port);
    // This replaces player 1's whole client state, map name included, so the name is set again
    // before rendering.
    p.host->client.state = zorva::view::testing::frame_client(0);
    p.host->client.state.map_name = "start";
    ASSERT_TRUE(p.host->subsystems->render_frame(*p.host, 0.01));
    ASSERT_EQ(renderer->frames.back().views.size(), 4u);
    // The fourth view is the lower right cell of the two by two grid, starting at half of 640 and
    // half of 480.
    EXPECT_EQ(renderer->frames.back().views[3].x, 320);
    EXPECT_EQ(renderer->frames.back().views[3].y, 240);
}

TEST(SplitViews, EachPlayersCameraIsTheViewStepsPlacement) {
    // With the chase camera preset, player 1 looks from the view step's camera.
    SplitFrame s;
    s.p.set("cl_camera", "1");
    // The view step must run before the frame, because it fills `main_view`, the camera that
    // player 1's view is then drawn from.
    view_step(*s.p.host, 0.01);
    ASSERT_TRUE(s.p.host->main_view.present);
    const auto& f = s.frame();
    ASSERT_EQ(f.views.size(), 2u);
    const Camera& one = s.p.host->main_view.camera;
    EXPECT_EQ(f.views[0].origin, (std::array<float, 3>{one.origin.x, one.origin.y, one.origin.z}));
    EXPECT_EQ(f.default_view.origin, f.views[0].origin);
    // A third-person player sees their own body.
    std::map<uint32_t, std::vector<uint8_t>> masks;
    for (const auto& e : f.entities) masks[e.key].push_back(e.view_mask);
    // With the normal camera this mask is 1, which keeps the body out of player 2's own view. Here
    // it is 0, so the chase camera applies to the extra player too.
    EXPECT_EQ(masks[3], std::vector<uint8_t>{0});
}

} // namespace
} // namespace zorva::program
