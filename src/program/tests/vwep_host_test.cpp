// Visible weapons through the program: the frame's port on the host's own renderer and model table.
#include "src/program/asset_ports.h"
#include "src/program/client_map.h"
#include "src/program/host.h"

#include "tests/support/format_builders.h"
#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zrender/render_support.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// The map names each generated model by the path it is loaded under. "progs/g_shot.mdl" is
// supplied here but never precached by the test, which precaches only the player and
// "progs/v_shot2.mdl".
std::vector<std::pair<std::string, std::vector<uint8_t>>> vwep_files() {
    return {{"progs/player.mdl", zsupport::build_mdl(zsupport::mdl_vwep_player_spec())},
            {"progs/v_shot2.mdl", zsupport::build_mdl(zsupport::mdl_small_spec(4, 1))},
            {"progs/g_shot.mdl", zsupport::build_mdl(zsupport::mdl_strip_weapon_spec(6, 1))}};
}

// Gives the index of the appended name. Nothing looks for duplicates, so the same name twice gets
// two indices.
size_t precache(zclient::ClientState& cl, const std::string& name) {
    cl.model_precache.push_back(name);
    return cl.model_precache.size() - 1;
}

TEST(VwepHost, ThePlayerIsDrawnGunlessWithTheWeaponItHolds) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        // The game lives in an inner scope so that it is torn down before validation.errors() is
        // read below; messages raised during teardown count too.
        testing::BoxRoomGame g(std::pair<uint32_t, uint32_t>{64, 48}, vwep_files());
        ASSERT_TRUE(g.ok) << g.printed;
        Host& host = *g.host;
        auto& cl = host.client.state;
        const size_t player = precache(cl, "progs/player.mdl");
        const size_t shot2 = precache(cl, "progs/v_shot2.mdl");
        cl.model_flags.resize(cl.model_precache.size());
        cl_load_map(host);
        ASSERT_NE(host.map_assets.model_results[player].state, view::kModelFailed);
        zcore::cvar_set(host.cvars, "cl_vwep", "1");
        if (cl.entities.size() < 2) cl.entities.resize(2);
        cl.entities[1].model = player;
        // The held weapon is given as a precache index, not as a name or a model handle.
        cl.stats[2] = static_cast<int32_t>(shot2);

        ProgramVwep& vwep = program_vwep(host);
        view::VwepPort& port = vwep;
        port.frame_begin(true, std::nullopt);
        std::vector<view::EntityInstance> out(1);
        out[0].model = host.map_assets.model_results[player].handle;
        out[0].frame = 1;
        port.update(cl.view_entity, cl, out);
        // One instance went in, so the second is the weapon that update appended. The size must be
        // asserted before out[1] is read.
        ASSERT_EQ(out.size(), 2u);
        const auto& rig = vwep.rigs.rigs.at(0);
        EXPECT_EQ(out[0].model, rig.body_model);
        EXPECT_NE(out[1].model, out[0].model);
        EXPECT_EQ(out[1].skin, 0);

        // A new level starts without rigs or remembered weapons.
        cl_load_map(host);
        // The object is asked for again instead of reusing `vwep`, so the check holds whether the
        // reload empties it or replaces it.
        EXPECT_TRUE(program_vwep(host).rigs.rigs.empty());
        EXPECT_TRUE(program_vwep(host).rigs.weapon_models.empty());
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
} // namespace zorva::program
