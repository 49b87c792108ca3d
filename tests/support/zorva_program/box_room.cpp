/*
 * Assembles a playable game folder in code and drives a real host on it until the local player has
 * signed on. The constructor writes the pack, points the user folder at a temporary directory,
 * starts the host and then steps frames by hand. The user folder override is process-wide state,
 * set by the constructor and cleared by the destructor, so two of these games should not be alive
 * at once.
 */
#include "tests/support/zorva_program/box_room.h"

#include "src/host/user_dir.h"
#include "src/program/frame.h"
#include "src/program/host_init.h"
#include "tests/support/map_builder.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_builder.h"

#include "zcore/cmd.h"
#include "zui/console.h"

namespace zorva::program::testing {

namespace {

// Collects the console's output while the game starts.
class StartSink final : public zui::TextSink {
public:
    void write(std::string_view text) override { text_ += text; }
    std::string text_;
};

} // namespace

std::vector<uint8_t> box_room_program() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    b.add_server_defs();
    for (const char* name : {"main", "worldspawn", "info_player_start", "StartFrame", "PlayerPreThink",
                             "PlayerPostThink", "ClientKill", "ClientConnect", "PutClientInServer",
                             "ClientDisconnect", "SetNewParms", "SetChangeParms"}) {
        b.begin_function(name, {}, 0);
        b.done();
        b.end_function();
    }
    return b.build();
}

namespace {

std::array<uint8_t, 768> grey_palette() {
    std::array<uint8_t, 768> p{};
    // Three bytes share each level: entries run 0,0,0, 1,1,1 and so on up to 255,255,255.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i / 3);
    return p;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> box_room_pack_files() {
    const auto palette = grey_palette();
    return {{"gfx/palette.lmp", std::vector<uint8_t>(palette.begin(), palette.end())},
            {"progs.dat", box_room_program()},
            {"maps/start.bsp", zsupport::box_room_map().build()}};
}

// Each early return leaves ok false. The object is still fully constructed then, so the destructor
// runs and clears the override.
BoxRoomGame::BoxRoomGame(std::optional<std::pair<uint32_t, uint32_t>> renderer_size,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra) {
    zsupport::PackWriter pak;
    for (const auto& [name, bytes] : box_room_pack_files()) pak.file(name, bytes);
    for (const auto& [name, bytes] : extra) pak.file(name, bytes);
    base.write("kx1/pak0.pak", pak.build());
    // Has to come before user_dir is asked below, which reads these overrides.
    host::user_dir_overrides().set_command_line_root(user.path());

    HostInitInputs in;
    in.search_path = zcore::SearchPath(base.path());
    if (!zcore::fs_add_game_dir(in.search_path, "kx1")) return;
    in.user_game_folder = host::user_dir(host::user_dir_overrides(), host::process_env()) / "kx1";
    zcore::SearchPathEntry entry;
    entry.source = in.user_game_folder;
    in.search_path.entries.push_back(std::move(entry));
    if (renderer_size) {
        auto r = zrender::renderer_new_headless(renderer_size->first, renderer_size->second, grey_palette());
        if (!r) return;
        in.renderer = std::move(*r);
    }
    host = host_init(std::move(in));
    if (!host) return;
    StartSink sink;
    host->console.error_sink = &sink;
    // Drops whatever is still queued from the start, so that the map command below is not mixed
    // with it.
    host->command_buffer = {};
    host_frame(*host, 0.1, {});
    zcore::cbuf_add_text(host->command_buffer, "map start\n", zcore::CmdOrigin::console);
    // Signing on takes several frames. The loop stops at stage 4 or after 30 frames, 3 seconds of
    // game time, so a failed start can't hang the test.
    for (int i = 0; i < 30 && host->client.state.signon < 4; ++i) host_frame(*host, 0.1, {});
    // The sink is a local, so the console must let go of it before the constructor returns.
    host->console.error_sink = &zui::stderr_sink();
    printed = std::move(sink.text_);
    ok = host->client.state.signon == 4;
}

BoxRoomGame::~BoxRoomGame() {
    // The host goes first, while the override and both temporary folders still exist.
    host.reset();
    host::user_dir_overrides().set_command_line_root(std::nullopt);
}

} // namespace zorva::program::testing
