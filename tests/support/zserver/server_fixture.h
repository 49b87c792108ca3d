// A running server for tests: a program with every field and global the server binds, a loaded map with
// its collision world and visibility data, and helpers to make and place entities by field name.
//
//   ServerOptions                 slots, protocol, program names to leave out, the map to load
//   ServerFixture f(options, add)    `add` puts the test's own functions into the program after the server's
//   ServerFixture f(options)      sv with a LoadedMap; level.fields and level.globals bound
//     f.vm() f.spawn() f.player(slot)
//     f.set(e, "health", 100) f.set_vec(e, "origin", {..}) f.set_string(e, "model", "x") f.get(e, "name")
//     f.precache_model("progs/x.mdl")   index in the model list
//     f.place(e, origin, mins, maxs)    origin, bounds and solid box, then linked into the world
//     f.connect(slot, pext2)             an active, spawned client slot
//   LevelLinkHost                 the WorldHost that stores touched leafs in the level's edict records
#pragma once

#include "tests/support/map_builder.h"
#include "tests/support/program_builder.h"
#include "zserver/server.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

struct ServerOptions {
    uint64_t slots = 1;
    uint32_t protocol = 999;
    std::vector<std::string> skip_defs;
    bool optional_fields = true;
    uint32_t max_edicts = 8192;
    std::optional<MapBuilder> map; // the box room when absent
};

class LevelLinkHost : public zworld::WorldHost {
public:
    explicit LevelLinkHost(zserver::Server& sv) : sv_(sv) {}
    void set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) override;
    void run_touch(zworld::World&, uint32_t, uint32_t) override {}

private:
    zserver::Server& sv_;
};

class ServerFixture {
public:
    using ProgramExtras = std::function<void(ProgramBuilder&)>;
    explicit ServerFixture(ServerOptions options = {}, const ProgramExtras& extras = {});

    zserver::Server sv;

    zvm::Vm& vm() { return *sv.loaded_map->vm; }
    zworld::World& world() { return sv.loaded_map->world; }
    uint32_t spawn();
    static uint32_t player(uint64_t slot) { return static_cast<uint32_t>(slot + 1); }
    uint32_t field(std::string_view name) const;
    void set(uint32_t e, std::string_view name, float v);
    void set_word(uint32_t e, std::string_view name, uint32_t w);
    void set_vec(uint32_t e, std::string_view name, zcore::Vec3 v);
    void set_string(uint32_t e, std::string_view name, std::string_view text);
    float get(uint32_t e, std::string_view name) const;
    zcore::Vec3 get_vec(uint32_t e, std::string_view name) const;
    int32_t precache_model(std::string_view name);
    void place(uint32_t e, zcore::Vec3 origin, zcore::Vec3 mins = {-16, -16, -24},
               zcore::Vec3 maxs = {16, 16, 32});
    zserver::Client& connect(uint64_t slot, uint32_t pext2 = 0, bool local = false);
    void set_global(std::string_view name, float v);

private:
    std::unique_ptr<LevelLinkHost> host_;
    zworld::ServerFieldOffsets world_fields_;
};

} // namespace zsupport
