// Each player's view through the host's frame, with a second local player: the game's view weapon put
// away while an add-on weapon is in hand, player 1's own body behind a third-person camera, and the
// extra player's entities gathered as player 1's are, with weapon-frame flags of its own.
#include "src/program/tests/split_rig.h"
#include "src/view/frame_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zorva::program {

using namespace zorva::view;
namespace {

// The visible weapons' port, recording which entities the gatherings hand it.
class RecordingVwep final : public VwepPort {
public:
    void frame_begin(bool, const std::optional<std::vector<std::string>>&) override {}
    void update(uint64_t entity, const zclient::ClientState&, std::vector<EntityInstance>&) override {
        entities.push_back(entity);
    }
    std::vector<uint64_t> entities;
};

// The split frame's two players, each holding the game's weapon (model 1 of the frame's table, whose
// handle is 7).
struct TwoPlayers : testing::SplitFrame {
    TwoPlayers() {
        p.host->client.state.stats[2] = 1;
        if (!p.host->split_players.empty()) p.host->split_players[0].client.stats[2] = 1;
    }
    zclient::ClientState& second() { return p.host->split_players[0].client; }
    // The view masks of the game's view weapons in the frame: 1 player 1's, 2 player 2's.
    std::vector<uint8_t> view_weapons() {
        std::vector<uint8_t> masks;
        for (const auto& e : frame().entities)
            if (e.view_model && e.model == 7) masks.push_back(e.view_mask);
        std::sort(masks.begin(), masks.end());
        return masks;
    }
};

// An add-on weapon in hand puts the game's view weapon away, for player 1 and for an extra player alike,
// so that the add-on's own model is not drawn under it.
TEST(FrameViewsHost, AnAddOnInHandPutsTheGamesViewWeaponAway) {
    TwoPlayers t;
    ASSERT_EQ(t.p.host->split_players.size(), 1u);
    Host& h = *t.p.host;
    struct Case {
        uint8_t one, two;
        std::vector<uint8_t> weapons;
    };
    const Case cases[] = {{255, 255, {1, 2}}, {2, 255, {2}}, {255, 4, {1}}, {7, 0, {}}};
    for (const Case& c : cases) {
        h.weapon_slots.selected_addon = c.one;
        h.split_players[0].toy = c.two;
        EXPECT_EQ(t.view_weapons(), c.weapons) << int{c.one} << " " << int{c.two};
    }
}

// Player 1's open weapon wheel puts the game's view weapon down for as long as it is open; the extra
// player's stays.
TEST(FrameViewsHost, AnOpenWeaponWheelPutsPlayerOnesViewWeaponDown) {
    TwoPlayers t;
    ASSERT_EQ(t.p.host->split_players.size(), 1u);
    Host& h = *t.p.host;
    h.weapon_wheel.shown = true;
    EXPECT_EQ(t.view_weapons(), std::vector<uint8_t>{2});
    h.weapon_wheel.shown = false;
    EXPECT_EQ(t.view_weapons(), (std::vector<uint8_t>{1, 2}));
}

// Away from first person the camera is behind player 1, who sees its own body (its entity, 1).
TEST(FrameViewsHost, AThirdPersonCameraShowsPlayerOnesBody) {
    TwoPlayers t;
    auto body_shown = [&] {
        const auto& f = t.frame();
        return std::any_of(f.entities.begin(), f.entities.end(), [](const auto& e) { return e.key == 1; });
    };
    EXPECT_FALSE(body_shown());
    for (const char* preset : {"1", "2", "3"}) {
        t.p.set("cl_camera", preset);
        EXPECT_TRUE(body_shown()) << "cl_camera " << preset;
    }
    t.p.set("cl_camera", "0");
    t.p.set("chase_active", "1");
    EXPECT_TRUE(body_shown());
}

// Player 2's entities (5 is its own monster) go through the visible weapons and take the frame's
// interpolation switch: with `r_lerpmodels` 0 a new frame shows at once.
TEST(FrameViewsHost, AnExtraPlayersEntitiesAreGatheredAsPlayerOnes) {
    TwoPlayers t;
    auto vwep = std::make_unique<RecordingVwep>();
    RecordingVwep* rec = vwep.get();
    t.p.host->frame_assembly.vwep_port = std::move(vwep);
    t.p.set("r_lerpmodels", "0");
    t.frame();
    EXPECT_NE(std::find(rec->entities.begin(), rec->entities.end(), 5u), rec->entities.end())
        << "player 2's own monster did not reach the visible weapons";
    t.second().entities[5].frame = 3;
    const auto& f = t.frame();
    auto it = std::find_if(f.entities.begin(), f.entities.end(), [](const auto& e) { return e.key == 5; });
    ASSERT_NE(it, f.entities.end());
    EXPECT_EQ(it->frame, 3u);
    EXPECT_EQ(it->previous_frame, 3u);
    EXPECT_FLOAT_EQ(it->frame_blend, 1);
}

// A model whose particle effect binding replaces it (`r_effect <model> <effect> replace`) is not drawn, in
// player 1's view nor in player 2's; bound without the flag it still is.
TEST(FrameViewsHost, AModelItsEffectReplacesIsNotDrawn) {
    TwoPlayers t;
    auto& bindings = t.p.host->particles.library.model_bindings;
    auto monsters = [&] {
        std::vector<uint32_t> keys;
        for (const auto& e : t.frame().entities)
            if (e.key == 2 || e.key == 5) keys.push_back(e.key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    bindings = {{"progs/soldier.mdl", "TE_EMBERS", 0, 1}};
    EXPECT_EQ(monsters(), (std::vector<uint32_t>{2, 5}));
    bindings = {{"progs/soldier.mdl", "TE_EMBERS", zpart::kBindReplace, 1}};
    EXPECT_TRUE(monsters().empty());
    bindings = {{"progs/other.mdl", "TE_EMBERS", zpart::kBindReplace, 1}};
    EXPECT_EQ(monsters(), (std::vector<uint32_t>{2, 5}));
}

// Each player's weapon-frame flags are its own: player 2's weapon changing frame does not use up player
// 1's wish to show its next weapon frame without interpolation.
TEST(FrameViewsHost, EachPlayerKeepsItsOwnWeaponFrameFlags) {
    TwoPlayers t;
    Host& h = *t.p.host;
    h.frame_assembly.client_flags.bits = kViewNoLerpWeapon;
    t.frame();
    t.second().stats[5] = 4; // player 2's weapon frame
    t.frame();
    EXPECT_EQ(h.frame_assembly.client_flags.bits, kViewNoLerpWeapon);
}

} // namespace
} // namespace zorva::program
