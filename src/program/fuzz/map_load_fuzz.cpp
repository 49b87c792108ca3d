// A level's files as a server or a download could leave them: any bytes as the world map, a map model and
// a model file through the client's new-map load (no renderer), and as a map for the menus' map list.
// The load never fails as a whole, keeps one model entry per precache name and writes no flag word
// beyond the list. The same bytes, cut in two, are a model and its replacement companions and skin file
// through the model loader on a recording port: a result is an alias or sprite model made by exactly one
// registration whose corners all name vertices; a failure registers nothing.
#include "src/mods/map_list.h"
#include "src/program/client_map.h"
#include "src/program/fuzz/fuzz_host.h"
#include "src/view/map_load.h"

#include "src/assets/model_load.h"
#include "tests/support/format_builders.h"
#include "tests/support/model_builders.h"
#include "tests/support/zorva_view/recording_model_port.h"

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
    // A model and its MD3 companion, cut after the model's bytes.
    auto classic = zsupport::build_mdl(zsupport::mdl_small_spec(4, 2));
    auto md3 = zsupport::build_md3(zsupport::md3_triangle_spec(2, 1)).bytes;
    std::vector<uint8_t> pair;
    pair.push_back(static_cast<uint8_t>(classic.size() * 256 / (classic.size() + md3.size() + 1)));
    pair.insert(pair.end(), classic.begin(), classic.end());
    pair.insert(pair.end(), md3.begin(), md3.end());
    return zsupport::FuzzInputs{room, header, std::vector<uint8_t>(mdl.begin(), mdl.end()), pair};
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

    // The model and its companions: the first byte says where the model's bytes end.
    if (size >= 2) {
        const size_t cut = 1 + (size - 1) * data[0] / 256;
        auto model = bytes.subspan(1, cut - 1);
        auto companion = bytes.subspan(cut);
        if (!zcore::fs_write_file(sp, host.user_game_folder / "progs/fz.mdl", model)) return 0;
        for (const char* name : {"progs/fz.izm", "progs/fz.md3", "progs/fz.md5mesh", "progs/fz_0.skin",
                                 "progs/fz.mdl_1.skin", "progs/surface_0.tga"})
            if (!zcore::fs_write_file(sp, host.user_game_folder / name, companion)) return 0;
        for (const char* name : {"progs/fz.mdl", "progs/fz.md3", "progs/fz.izm"}) {
            zsupport::RecordingModelPort port;
            const ModelLoadResult r = zorva::assets::model_load_by_magic(sp, &port, name, true);
            if (r.state == kModelFailed) {
                ZORVA_FUZZ_CHECK(port.calls.empty());
                continue;
            }
            ZORVA_FUZZ_CHECK(r.type == 1 || r.type == 2);
            ZORVA_FUZZ_CHECK(r.state <= 1);
            ZORVA_FUZZ_CHECK(port.calls.size() == 1);
            ZORVA_FUZZ_CHECK(port.calls[0].corners_in_range);
            ZORVA_FUZZ_CHECK((r.type == 2) ==
                             (port.calls[0].kind == zsupport::RecordingModelPort::Kind::sprite));
            for (const auto& set : port.calls[0].skins)
                for (const auto& group : set.groups)
                    ZORVA_FUZZ_CHECK(!group.skins.empty() && group.skins.size() <= 4);
        }
    }

    if (auto entry = zorva::mods::map_title_read(sp, "maps/fuzz.bsp")) {
        ZORVA_FUZZ_CHECK(entry->name == "fuzz");
        for (unsigned char c : entry->title) ZORVA_FUZZ_CHECK(c >= 32 && c <= 126);
        ZORVA_FUZZ_CHECK(!entry->title.starts_with(' ') && !entry->title.ends_with(' '));
    }
    play.out.text_.clear();
    host.console.classic_lines.clear();
    return 0;
}
