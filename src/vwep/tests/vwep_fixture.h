// The game folders, weapons and two-player client state the visible-weapon tests share.
#pragma once

#include "src/vwep/vwep.h"

#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_view/recording_model_port.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zorva::vwep {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

struct Folder {
    zsupport::TempDir dir;
    zcore::SearchPath fs;
    explicit Folder(const Files& files) {
        zsupport::PackWriter w;
        for (const auto& [name, data] : files) w.file(name, data);
        dir.write("kx1/pak0.pak", w.build());
        fs = zcore::SearchPath(dir.path());
        EXPECT_TRUE(zcore::fs_add_game_dir(fs, "kx1"));
    }
};

inline std::vector<uint8_t> weapon(int verts = 6, int x0 = 1, uint32_t flags = 0) {
    return zsupport::build_mdl(zsupport::mdl_strip_weapon_spec(verts, x0, flags));
}

inline Files standard_files() {
    return {{"progs/player.mdl", zsupport::build_mdl(zsupport::mdl_vwep_player_spec())},
            {"progs/g_shot.mdl", weapon()},
            {"progs/v_shot.mdl", weapon()},
            {"progs/g_nail.mdl", weapon()},
            {"progs/g_bow.mdl", weapon()}};
}

// A game of two players: entity 1 is the local player, entity 2 a remote one; model 2 is the player.
struct Game {
    zclient::ClientState cl;
    std::vector<view::ModelLoadResult> models;
    VwepState state;
    VwepRigCache cache;
    zsupport::RecordingModelPort port;

    // Kind 0 plays the classic player model, kind 1 its replacement.
    explicit Game(uint8_t kind = 0) {
        cl.max_clients = 4;
        cl.view_entity = 1;
        cl.model_precache = {"",
                             "maps/start.bsp",
                             "progs/player.mdl",
                             "progs/v_shot2.mdl",
                             "progs/v_shot.mdl",
                             "progs/v_axe.mdl",
                             "PROGS/V_NAIL.MDL",
                             "progs/v_bow.mdl",
                             "progs/v_rock.mdl"};
        models.assign(cl.model_precache.size(), view::ModelLoadResult{7, 1, kind, 0});
        cl.entities.resize(3);
        cl.entities[1].model = 2;
        cl.entities[2].model = 2;
        state.enabled = true;
    }
    // The instances after the body of `entity` in frame `frame` went through the update.
    std::vector<view::EntityInstance> frame(const zcore::SearchPath& fs, uint64_t entity,
                                            int32_t frame_number) {
        std::vector<view::EntityInstance> out(1);
        out[0].model = 7;
        out[0].frame = frame_number;
        out[0].entity = entity == cl.view_entity ? 0 : static_cast<uint32_t>(entity);
        out[0].skin = 3;
        out[0].has_colours = 1;
        vwep_update(state, entity, cl, models, cache, fs, port, out);
        return out;
    }
};

} // namespace zorva::vwep
