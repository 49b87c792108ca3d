// A host with a map running on its own server, for the split-screen, camera and input-step tests.
//
//   playable_files()     progs.dat and the box room as "start", as pack entries
//   PlayHost p(slots)         a host over such a folder with `slots` client slots and "start" running,
//                             player 1 in slot 0 and signed on
//   SplitFrame s              such a host with a second local player, both clients set up by hand
//                             (monsters 2 and 3 for both, entity 3 player 2's body, 5 player 2's alone),
//                             and its frames through the host on the recording renderer
#pragma once

#include "src/program/host.h"
#include "src/program/split.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zorva_view/frame_doubles.h"

#include "tests/support/map_builder.h"
#include "tests/support/program_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zserver/spawn.h"
#include "zui/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorva::program::testing {

struct PlayHost {
    GameFolder folder{768, playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    RecordingSink out;

    explicit PlayHost(uint64_t slots) {
        host->console.error_sink = &out;
        zserver::sv_set_max_clients(*host->server, slots);
        EXPECT_TRUE(zserver::sv_spawn_server(*host->server, "start"));
        auto [ok, slot] = zserver::sv_connect_client(*host->server, "one", 0);
        EXPECT_TRUE(ok);
        host->client.local_slot = slot;
        host->client.state.signon = 4;
        host->client.state.map_name = "start";
    }
    ~PlayHost() { host->console.error_sink = &zui::stderr_sink(); }
    void set(std::string_view name, std::string_view value) {
        if (!zcore::cvar_get(host->cvars, name)) zcore::cvar_register(host->cvars, name, value, 0);
        zcore::cvar_set(host->cvars, name, value);
    }
    // Everything the console printed, its lines joined by line breaks.
    std::string text() const {
        std::string t;
        for (const auto& l : host->console.classic_lines) t += l + "\n";
        return t + host->console.classic_current;
    }
};

// The frame through the host with a second local player: one view each, the shared instance list
// marked by who may see what.
struct SplitFrame {
    PlayHost p{4};
    zorva::view::testing::FakeRenderer* renderer = nullptr;

    SplitFrame() {
        p.set("cl_splitscreen", "2");
        split_players_sync(*p.host);
        auto port = std::make_unique<zorva::view::testing::FakeRenderer>();
        renderer = port.get();
        p.host->frame_assembly.render_port = std::move(port);
        p.host->frame_assembly.model_table = zorva::view::testing::frame_model_table();
        // Both know monsters 2 and 3; entity 3 is player 2's own body; only player 2 knows 5.
        zclient::ClientState one = zorva::view::testing::frame_client(2);
        one.map_name = "start";
        one.max_clients = 4;
        zclient::ClientState two = one;
        two.view_entity = 3;
        two.entities.resize(6);
        two.entities[5] = two.entities[2];
        two.entities[5].origin = {0, 300, 0};
        two.visible_entities.push_back(5);
        p.host->client.state = one;
        if (!p.host->split_players.empty()) p.host->split_players[0].client = two;
    }
    const zframe::FrameDesc& frame() {
        EXPECT_TRUE(p.host->subsystems->render_frame(*p.host, 0.01));
        return renderer->frames.back();
    }
};

} // namespace zorva::program::testing
