// Demo recording, playback and the start-up loop, as the commands, the receive path and the frame reach
// them; the files, the index and the conversion are src/demo's.
//
//   demo_game_folder(host)                 the current game's folder in the user-data directory
//   demo_user_path(host, name)             a demo name joined onto it, refused when it would leave it
//   demo_game_running(host)                a local game, or a standard or ZorvaWorld connection
//   demo_record_start / demo_record_open / demo_stop_recording     the manual recording
//   demo_local_join(host)                  the local player joins: ends playback, the loop and the recording,
//                                          opens a pending one
//   demo_client_disconnect(host)           the client's game ends: recordings, automatic demo, playback
//   demo_play_start(host, name)            finds, opens and starts a demo; false when none was found
//   demo_startdemos_next(host), timedemo_report(host)
//   demo_index_total(host)                 the playing demo's length, once its index exists
//   demo_position / demo_seek_absolute / demo_seek_relative / demo_mark_set   seeking and marks
//   demo_pov_select(host, arg)             the point of view of a multi-view demo, or the free camera
//   demo_convert_spawn(host, path)         the conversion worker; its line reaches the console
//   autodemo_finish(host, demo), autodemo_keep(host, path, name)   automatic demos
//   ghosts_on_personal_best(...)           a ghost copy of the level's automatic demo
#pragma once

#include "zclient/receive.h"
#include "zcore/result.h"
#include "zui/commands.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;

std::filesystem::path demo_game_folder(const Host& host);
zcore::Result<std::filesystem::path> demo_user_path(const Host& host, std::string_view name);
bool demo_game_running(const Host& host);

void demo_record_start(Host& host, const std::filesystem::path& path, int32_t cd_track, bool running);
bool demo_record_open(Host& host, const std::filesystem::path& path, int32_t cd_track);
void demo_stop_recording(Host& host);
void demo_local_join(Host& host);
void demo_client_disconnect(Host& host);

bool demo_play_start(Host& host, std::string_view name);
void demo_startdemos_next(Host& host);
void timedemo_report(Host& host);

std::optional<double> demo_position(Host& host);
// The playing demo's whole length once its index is built.
std::optional<double> demo_index_total(Host& host);
void demo_seek_absolute(Host& host, double target);
void demo_seek_relative(Host& host, double delta);
void demo_mark_set(Host& host, int which);
void demo_show_bar(Host& host);
// The start of the next level, or the end from the last one; nothing until the position is known.
void demo_next_level(Host& host);
// Where every level after the first begins on the whole timeline, once the index exists.
std::optional<std::vector<double>> demo_level_offsets(Host& host);
// The watched player's name of a multi-view demo; none for other demos.
std::optional<std::string> demo_pov_name(Host& host);

void demo_pov_select(Host& host, std::string_view arg);

void demo_convert_spawn(Host& host, const std::filesystem::path& path);

// The demo commands (demo_commands.cpp).
std::span<const zui::CommandBinding> demo_command_bindings();

void autodemo_finish(Host& host, zclient::AutoDemo& demo);
// The receive path's demo calls (ProgramReceiveHost).
zclient::DemoSink* demo_manual_sink(Host& host);
void demo_manual_drop(Host& host);
bool demo_autodemo_allowed(const Host& host);
std::vector<std::filesystem::path> demo_folder_files(const std::filesystem::path& folder);
void demo_file_remove(const std::filesystem::path& path);
zcore::Result<std::unique_ptr<zclient::DemoSink>> demo_sink_create(const std::filesystem::path& path);
zcore::Result<std::filesystem::path> autodemo_keep(Host& host, const std::filesystem::path& path,
                                                   std::string_view name);

} // namespace zorva::program
