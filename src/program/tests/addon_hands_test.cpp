// The add-on weapon in each local player's hands: the slot keys, the wheel and `toy` choose it, the tick
// sends it in the button word, and the local server's add-on step fires it back to the client.
#include "src/program/input_step.h"
#include "src/program/net_dispatch.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zserver/server_probe.h"
#include "zcore/cmd.h"
#include "zinput/records.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace zorva::program {
namespace {

// The box room with a program whose players enter alive, holding the thunderbolt with cells and rockets
// in the pack: enough for the railgun and the sticky launcher.
std::vector<std::pair<std::string, std::string>> armed_files() {
    zsupport::ProgramBuilder b;
    b.add_server_defs({"PutClientInServer"});
    for (const char* name : {"worldspawn", "info_player_start"}) {
        b.begin_function(name);
        b.done();
        b.end_function();
    }
    const uint16_t self = b.global_index("self"), ptr = b.temp();
    b.begin_function("PutClientInServer", {}, 0);
    const std::pair<const char*, float> fields[] = {
        {"health", 100}, {"ammo_cells", 50}, {"ammo_rockets", 20}, {"items", 64}, {"takedamage", 0}};
    for (const auto& [field, value] : fields) {
        b.op(zsupport::op::address, self, b.constant_int(b.field_offset(field)), ptr);
        b.op(zsupport::op::storep_float, b.constant(value), ptr);
    }
    b.done();
    b.end_function();
    b.global_function("PutClientInServer", b.function_number("PutClientInServer"));
    const auto progs = b.build();
    auto map = zsupport::box_room_map();
    map.entities(zsupport::entity_block({{"classname", "worldspawn"}}) +
                 zsupport::entity_block({{"classname", "info_player_start"}, {"origin", "0 0 24"}}));
    const auto bsp = map.build();
    return {{"progs.dat", std::string(progs.begin(), progs.end())},
            {"maps/start.bsp", std::string(bsp.begin(), bsp.end())}};
}

// A customized game with the railgun and the sticky launcher on, `players` local players in it.
struct AddonGame {
    testing::GameFolder folder{768, armed_files()};
    std::unique_ptr<Host> host = testing::make_host(folder);
    testing::RecordingSink out;

    explicit AddonGame(int players = 1) {
        host->console.error_sink = &out;
        host->port = 0;
        for (const char* name : {"custom_enable", "addon_railgun", "addon_sticky"}) set(name, "1");
        // More than one player makes a deathmatch unless the game says otherwise.
        run(fmt::format("maxplayers {}\n", players));
        set("deathmatch", "0");
        run("map start\n");
        frames(20);
        if (players > 1) {
            run(fmt::format("cl_splitscreen {}\n", players));
            frames(20);
        }
    }
    ~AddonGame() { host->console.error_sink = &zui::stderr_sink(); }
    void set(std::string_view name, std::string_view value) {
        if (!zcore::cvar_get(host->cvars, name)) zcore::cvar_register(host->cvars, name, value, 0);
        zcore::cvar_set(host->cvars, name, value);
    }
    void run(std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    }
    void frames(int n, std::vector<zinput::InputRecord> records = {}) {
        for (int i = 0; i < n; ++i)
            host_frame(*host, 1.0 / 72, i == 0 ? records : std::vector<zinput::InputRecord>{});
    }
    void tap(zinput::KeyNum k) {
        frames(2, {testing::key_record(k, true)});
        frames(2, {testing::key_record(k, false)});
    }
};

TEST(AddonHands, TheSlotKeysPutTheRailgunInHandAndItsBeamReachesTheClient) {
    AddonGame g;
    Host& h = *g.host;
    ASSERT_EQ(h.client.state.signon, 4) << g.out.text_;
    ASSERT_TRUE(zsupport::probe_slot(*h.server, 0).spawned);
    g.run("bind k \"weapon_slot 8\"\nbind j +attack\n");
    // The first press takes the thunderbolt, the second the railgun that shares its slot.
    g.tap('k');
    EXPECT_EQ(h.weapon_slots.selected_addon, hud::kNoAddon);
    g.tap('k');
    ASSERT_EQ(h.weapon_slots.selected_addon, 4);
    EXPECT_EQ(h.wheel_selection, 4);
    EXPECT_EQ(h.selected_toy, 4);
    h.addon_fx.rail_beams.clear();
    g.frames(5, {testing::key_record('j', true)});
    // The server saw the railgun's code with attack, not the base weapon's attack bit.
    EXPECT_EQ(zsupport::probe_slot(*h.server, 0).cmd.buttons & 0xF4u, 16u + 16u * 4u + 4u);
    ASSERT_FALSE(h.addon_fx.rail_beams.empty()) << g.out.text_;
    EXPECT_EQ(h.addon_fx.rail_beams.back().shot.key, 0);
    EXPECT_EQ(h.addon_fx.rail_beams.back().shot.flag, 1);
    g.frames(1, {testing::key_record('j', false)});

    // A third press goes back to the thunderbolt: the add-on is put away.
    g.tap('k');
    EXPECT_EQ(h.wheel_selection, kNoWheelSelection);
    EXPECT_EQ(zsupport::probe_slot(*h.server, 0).cmd.buttons & 0xF0u, 0u);
}

TEST(AddonHands, TheToyCommandChoosesWhatTheTickSends) {
    AddonGame g;
    Host& h = *g.host;
    ASSERT_EQ(h.client.state.signon, 4) << g.out.text_;
    g.run("toy 4\n+attack\n");
    g.frames(5);
    EXPECT_EQ(h.weapon_slots.selected_addon, 4);
    EXPECT_EQ(zsupport::probe_slot(*h.server, 0).cmd.buttons & 0xF4u, 16u + 16u * 4u + 4u);
    EXPECT_FALSE(h.addon_fx.rail_beams.empty());
    g.run("-attack\ntoy 3\n"); // the hookshot is off: nothing in hand
    g.frames(2);
    EXPECT_EQ(h.wheel_selection, kNoWheelSelection);
    EXPECT_EQ(zsupport::probe_slot(*h.server, 0).cmd.buttons & 0xF0u, 0u);
}

TEST(AddonHands, ASplitPlayersToyGoesWithItsOwnMoves) {
    AddonGame g(2);
    Host& h = *g.host;
    ASSERT_EQ(h.split_players.size(), 1u);
    ASSERT_EQ(h.split_players[0].client.signon, 4) << g.out.text_;
    const uint64_t slot = h.split_players[0].slot;
    g.run("splittoy 2 2\nsplitbtn 2 +attack\n");
    g.frames(3);
    EXPECT_EQ(zsupport::probe_slot(*h.server, slot).cmd.buttons & 0xF4u, 16u + 16u * 2u + 4u);
    // Player 1 holds nothing: its word keeps the plain layout.
    EXPECT_EQ(zsupport::probe_slot(*h.server, 0).cmd.buttons & 0xF0u, 0u);
    // Released, the launcher throws its bomb, which sticks to the far wall and is told to both players.
    g.run("splitbtn 2 -attack\n");
    g.frames(60);
    EXPECT_FALSE(h.client.state.sticky_bombs.empty()) << g.out.text_;
    EXPECT_FALSE(h.split_players[0].client.sticky_bombs.empty());

    // Player 2's weapon impulse takes its base weapon back.
    g.run("splitbtn 2 impulse 8\n");
    g.frames(3);
    EXPECT_EQ(h.split_players[0].toy, 255);
    EXPECT_EQ(zsupport::probe_slot(*h.server, slot).cmd.buttons & 0xF0u, 0u);
}

} // namespace
} // namespace zorva::program
