// Split-screen players grown and trimmed on a running local server, and the screen's rectangles.
#include "src/program/split.h"
#include "src/program/tests/split_rig.h"

#include "zinput/bindings.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva::program {
namespace {

using testing::PlayHost;

std::string cvar_text(const Host& host, std::string_view name) {
    const auto* c = zcore::cvar_get(host.cvars, name);
    return c ? c->text : std::string("<missing>");
}

TEST(SplitPlayers, SyncFollowsTheWantedCount) {
    struct Case {
        uint64_t slots;
        const char* wanted;
        std::size_t extra;
        const char* cvar_after;
        bool prints_full;
    };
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
    const uint32_t colours[] = {68, 102, 136};
    for (std::size_t i = 0; i < 3; ++i) {
        const SplitPlayer& sp = p.host->split_players[i];
        auto slot = zserver::sv_slot_player(*p.host->server, sp.slot);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->name, "player" + std::to_string(i + 2));
        EXPECT_EQ(slot->color, colours[i]);
        EXPECT_EQ(sp.device, SplitDeviceKind::none);
    }
}

TEST(SplitPlayers, TrimmingDropsTheLastSlotsAndEmptyBindingsAreCopied) {
    PlayHost p(8);
    zinput::key_bind(p.host->input, 'w', "+forward", zcore::CmdOrigin::console);
    p.set("cl_splitscreen", "3");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 2u);
    for (const auto& sp : p.host->split_players) {
        EXPECT_TRUE(sp.bindings_copied);
        ASSERT_TRUE(sp.input.bindings['w']);
        EXPECT_EQ(sp.input.bindings['w']->text, "+forward");
    }
    const uint64_t last = p.host->split_players.back().slot;
    p.set("cl_splitscreen", "2");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 1u);
    EXPECT_FALSE(zserver::sv_slot_active(*p.host->server, last));
    EXPECT_TRUE(zserver::sv_slot_active(*p.host->server, p.host->split_players[0].slot));
}

TEST(SplitPlayers, NothingHappensWithoutPlayerOnesSlot) {
    PlayHost p(8);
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
    EXPECT_EQ(split_viewports(7, 1000, 600, true).size(), 6u);
    // Large drawables never overflow the edge arithmetic.
    auto big = split_viewports(6, INT32_MAX, INT32_MAX, false);
    ASSERT_EQ(big.size(), 6u);
    EXPECT_EQ(big[2].x + big[2].width, INT32_MAX);
}

} // namespace
} // namespace zorva::program
