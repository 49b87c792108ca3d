/*
 * Checks the state that sv_init leaves behind: cvars with their order, values and flags, the
 * command table, the client slots and the leaf records that grow on demand. The helper builds a
 * separate server for each use from a slot count, a cvar registry and a list of game directories,
 * so the cases share no state. No map is loaded in them.
 */
#include "zserver/commands.h"
#include "zserver/server.h"

#include <gtest/gtest.h>

using namespace zserver;

namespace {

// The registry is moved into the server, so a caller that hands one over has to read its cvars
// through sv.cvars from then on.
Server make(uint64_t slots = 1, zcore::CvarRegistry reg = {}, std::vector<std::string> dirs = {}) {
    zcore::SearchPath fs;
    fs.game_dirs = std::move(dirs);
    return sv_init(std::move(fs), std::move(reg), slots);
}

} // namespace

TEST(ServerInit, RegistersCvarsInTableOrderWithTheirFlags) {
    Server sv = make();
    const auto& c = sv.cvars.cvars;
    // Groups of 36, 13 and 57 cvars follow one another, so they start at 0, 36 and 49 and the
    // third ends at 49 + 56 = 105. This has to be an ASSERT, because the indexes below are valid
    // only if it holds.
    ASSERT_GE(c.size(), 36u + 13u + 57u + 2u);
    EXPECT_EQ(c.front().name, "skill");
    EXPECT_EQ(c[1].name, "deathmatch");
    EXPECT_EQ(c[35].name, "sv_protocol_pext2");
    EXPECT_EQ(c[36].name, "modifier_damagetaken");
    EXPECT_EQ(c[48].name, "modifier_nosaves");
    EXPECT_EQ(c[49].name, "custom_enable");
    EXPECT_EQ(c[49 + 56].name, "addon_cable_damage");
    EXPECT_EQ(c.back().name, "cl_weaponpriority");
    EXPECT_EQ(c.back().text, "8 7 5 6 3 4 2 1");

    // Rule-info lists the rule cvars in registration order.
    std::vector<std::string> rules;
    for (const auto& v : c)
        if (v.flags & zcore::CVAR_RULE) rules.push_back(v.name);
    EXPECT_EQ(rules, (std::vector<std::string>{"deathmatch", "coop", "teamplay", "fraglimit", "timelimit",
                                               "noexit", "sv_gravity", "sv_friction", "sv_maxspeed"}));
    const zcore::Cvar* active = zcore::cvar_get(sv.cvars, "custom_active");
    ASSERT_NE(active, nullptr);
    // Compared for equality, so the cvar must carry this flag and no other.
    EXPECT_EQ(active->flags, zcore::CVAR_READONLY);
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "sv_altnoclip")->flags, zcore::CVAR_ARCHIVE);
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "cl_rollangle")->text, "2.0");
}

TEST(ServerInit, ExistingCvarKeepsValueTakesDefaultAndFlagsLosesUserFlag) {
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "campaign", "0", 0);
    zcore::cvar_set_or_create(reg, "sv_gravity", "600", 0x02); // made by `set` before the server existed
    Server sv = make(1, std::move(reg));
    const zcore::Cvar* g = zcore::cvar_get(sv.cvars, "sv_gravity");
    EXPECT_EQ(g->text, "600");
    // Registration replaces the default but not the value, so the cvar now reads 600 with a
    // default of 800.
    EXPECT_EQ(g->default_text, "800");
    // The server adds the rule flag and 0x02 survives from before. Equality also shows that no
    // other flag is left, such as one marking a cvar made by the user.
    EXPECT_EQ(g->flags, zcore::CVAR_RULE | 0x02u);
    const zcore::Cvar* c = zcore::cvar_get(sv.cvars, "campaign");
    EXPECT_EQ(c->text, "0");
    EXPECT_EQ(c->flags, 0u);
    EXPECT_EQ(sv.cvars.cvars.front().name, "campaign"); // its index never changes
}

TEST(ServerInit, StandardGameIsClearOnlyForTheMissionPacks) {
    struct Case {
        std::vector<std::string> dirs;
        bool standard;
    };
    // Only the last directory decides, compared as a whole name without regard to case. "VESKO" in
    // last place clears the flag, "veskox" and "vorpal" do not match, and "vesko" followed by
    // "mymod" counts as standard again.
    const Case cases[] = {
        {{}, true},
        {{"kx1"}, true},
        {{"kx1", "VESKO"}, false},
        {{"kx1", "Talvik"}, false},
        {{"vorpalix"}, false},
        {{"veskox"}, true},
        {{"vorpal"}, true},
        {{"vesko", "mymod"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(make(1, {}, c.dirs).standard_game, c.standard) << c.dirs.size();
}

TEST(ServerInit, CommandsAndGameCommandNames) {
    Server sv = make();
    EXPECT_EQ(sv.commands.by_key.size(), 34u);
    ASSERT_EQ(sv.game_command_names.size(), 27u);
    EXPECT_EQ(sv.game_command_names.front(), "god");
    EXPECT_EQ(sv.game_command_names.back(), "pause");
    // These seven are in the command table but not in the game's name list, which accounts for the
    // difference: 27 + 7 = 34.
    for (const char* core : {"wait", "echo", "alias", "unalias", "set", "seta", "toggle"}) {
        EXPECT_TRUE(sv_is_command(sv, core));
        EXPECT_EQ(std::count(sv.game_command_names.begin(), sv.game_command_names.end(), core), 0);
    }
    EXPECT_EQ(sv.clients.size(), 1u);
    EXPECT_FALSE(sv.loaded_map);
    // A server has at least one client slot, even when asked for none.
    EXPECT_EQ(make(0).clients.size(), 1u);
}

TEST(ServerInit, MaxClientsClampsAndMakesFreshSlots) {
    Server sv = make(3);
    // Slot 0 is given a name and made active so that the first round, which asks for 0 and gets 1,
    // has something to wipe.
    sv.clients[0].name = "player";
    sv.clients[0].active = true;
    // Pairs of requested and resulting counts: the request is held between 1 and 16, so 0 becomes
    // 1 and 17 becomes 16.
    for (auto [asked, got] : {std::pair<uint64_t, size_t>{0, 1}, {3, 3}, {16, 16}, {17, 16}, {1000, 16}}) {
        sv_set_max_clients(sv, asked);
        ASSERT_EQ(sv.clients.size(), got);
        EXPECT_TRUE(sv.clients[0].name.empty());
        EXPECT_FALSE(sv.clients[0].active);
        EXPECT_EQ(sv.clients[0].message.max_size, 64000u);
        EXPECT_EQ(sv.clients[0].datagram_max, 64000u);
        EXPECT_FALSE(sv.clients[0].delta);
    }
}

TEST(ServerInit, EdictLeafsEntryGrowsWithEmptyRecords) {
    Server sv = make();
    // Asking for index 1000 makes 1001 records, and the ones before it are filled in empty.
    EdictLeafs& r = sv_edict_leafs_entry(sv, 1000);
    r.alpha_sent = 7;
    EXPECT_EQ(sv.level.edict_leafs.size(), 1001u);
    EXPECT_TRUE(sv.level.edict_leafs[500].leafs.empty());
    EXPECT_EQ(sv.level.edict_leafs[500].alpha_sent, 0);
    // A second request returns the record already there, with its value kept, and does not grow
    // the list.
    EXPECT_EQ(sv_edict_leafs_entry(sv, 1000).alpha_sent, 7);
    EXPECT_EQ(sv.level.edict_leafs.size(), 1001u);
}
