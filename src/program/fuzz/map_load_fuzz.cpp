// A level's files as a server or a download could leave them: any bytes as the world map, a map model and
// a model file through the client's new-map load (no renderer), and as a map for the menus' map list.
// The load never fails as a whole, keeps one model entry per precache name and writes no flag word
// beyond the list.
#include "src/program/client_map.h"
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/map_list.h"
#include "src/view/map_load.h"

#include "tests/support/map_builder.h"

#include "zcore/fs.h"
#include "zserver/local_game.h"

#include <string>
#include <vector>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto room = zsupport::box_room_map().build();
    std::vector<uint8_t> header(room.begin(), room.begin() + std::min<std::size_t>(room.size(), 40));
    std::string mdl = "KXPO\x06";
    return zsupport::FuzzInputs{room, header, std::vector<uint8_t>(mdl.begin(), mdl.end())};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::program;
    using namespace zorva::view;
    auto& play = fuzzing::fuzz_host();
    Host& host = *play.host;
    auto& sp = zserver::sv_search_path_edit(*host.server);
    std::span<const uint8_t> bytes(data, size);
    for (const char* name : {"maps/fuzz.bsp", "progs/fuzz.mdl"})
        if (!zcore::fs_write_file(sp, host.user_game_folder / name, bytes)) return 0;

    auto& cl = host.client.state;
    cl.model_precache = {"", "maps/fuzz.bsp", "*1", "maps/fuzz.bsp", "progs/fuzz.mdl", "*", "*+2"};
    cl.model_flags.assign(3, 0); // shorter than the list: the load sizes it, never writes past it
    cl_load_map(host);
    const auto& assets = host.map_assets;
    ZORVA_FUZZ_CHECK(assets.model_results.size() == cl.model_precache.size());
    ZORVA_FUZZ_CHECK(cl.model_flags.size() >= cl.model_precache.size());
    // Without a renderer nothing is registered.
    for (const auto& r : assets.model_results) ZORVA_FUZZ_CHECK(r.state == kModelFailed);
    ZORVA_FUZZ_CHECK(host.frame_assembly.model_table.size() == cl.model_precache.size());

    if (auto entry = map_title_read(sp, "maps/fuzz.bsp")) {
        ZORVA_FUZZ_CHECK(entry->name == "fuzz");
        for (unsigned char c : entry->title) ZORVA_FUZZ_CHECK(c >= 32 && c <= 126);
        ZORVA_FUZZ_CHECK(!entry->title.starts_with(' ') && !entry->title.ends_with(' '));
    }
    play.out.text_.clear();
    host.console.classic_lines.clear();
    return 0;
}
