// Saved-game test rigs: a running server whose program has saved globals and a level title, and a
// builder of save texts written by hand (not by the writer under test).
//
//   SaveRig r(slots, extras)          the box room "start" spawned from a game folder, player "one" in slot
//   0;
//                                     the world is titled "Hall of Echoes"
//     r.vm() r.field(name) r.global(name)
//     r.set(e, "health", 5) r.set_string(e, "netname", bytes) r.set_global(name, v) r.get(e, name)
//     r.string(e, name) r.global_string(name)  the bytes a string field or global names
//     r.link_all()                    links every entity in use, as a load leaves them
//   save_rig_folder(folder, extras)   writes the rig's program and map into a game folder
//   save_rig_server(folder, slots)    a fresh server with "start" spawned and player "one" signed on
//   The program adds the saved globals saved_float, saved_text, saved_ent, the unsaved unsaved_float and
//   the world's field "message".
//   RunningGameSnapshot, running_game_snapshot(sv)   what a player would see change if a load went
//                                     wrong: the save text, every cvar, the slots, the level's state
//   HandSave                          header values and blocks of a classic save text, made by hand
//     .text()                         the text: version, game line (version 6), comment, 16 parameters,
//                                     skill, map, time, 64 styles, then the blocks
//     .block({{"k", "v"}})            appends a brace block
#pragma once

#include "tests/support/zserver/game_folder.h"
#include "zserver/server.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zsupport {

void save_rig_folder(GameFolder& folder, const GameFolder::ProgramExtras& extras = {});
zserver::Server save_rig_server(const GameFolder& folder, uint64_t slots);

class SaveRig {
public:
    explicit SaveRig(uint64_t slots = 1, const GameFolder::ProgramExtras& extras = {});

    GameFolder folder;
    zserver::Server sv;

    zvm::Vm& vm() { return *sv.loaded_map->vm; }
    uint32_t field(std::string_view name) const;
    uint32_t global(std::string_view name) const;
    void set(uint32_t e, std::string_view name, float v);
    void set_string(uint32_t e, std::string_view name, std::string_view bytes);
    void set_global(std::string_view name, float v);
    void set_global_string(std::string_view name, std::string_view bytes);
    float get(uint32_t e, std::string_view name) const;
    float get_global(std::string_view name) const;
    std::string string(uint32_t e, std::string_view name) const;
    std::string global_string(std::string_view name) const;
    void link_all();
};

struct RunningGameSnapshot {
    std::string save_text;
    std::vector<std::pair<std::string, std::string>> cvars;
    std::vector<std::pair<bool, std::string>> clients; // active, name
    uint64_t spawn_count = 0;
    std::string map_name;
    bool level_active = false;
    bool pending_error = false;
    bool operator==(const RunningGameSnapshot&) const = default;
};
RunningGameSnapshot running_game_snapshot(const zserver::Server& sv);

struct HandSave {
    std::string version = "5";
    std::optional<std::string> game; // the game line of a version-6 save
    std::string comment = "Hand_made_____________kills:__0/__0";
    std::array<std::string, 16> parms{"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                      "9", "10", "11", "12", "13", "14", "15", "16"};
    std::string skill = "2";
    std::string map = "start";
    std::string time = "12.5";
    std::vector<std::string> styles = std::vector<std::string>(64, "m");
    std::string blocks;
    std::string eol = "\n";

    HandSave& block(const std::vector<std::pair<std::string, std::string>>& pairs);
    std::string text() const;
};

} // namespace zsupport
