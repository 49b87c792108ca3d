// A host with a map running on its own server, for the split-screen, camera and input-step tests.
//
//   playable_files()     progs.dat and the box room as "start", as pack entries
//   PlayHost p(slots)         a host over such a folder with `slots` client slots and "start" running,
//                             player 1 in slot 0 and signed on
#pragma once

#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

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

} // namespace zorva::program::testing
