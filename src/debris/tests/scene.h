// A client over a compiled test map for the debris tests: the world's hulls, a model table, entities
// that came with the latest message, and services that read files from a table and record what the
// system asks.
#pragma once

#include "src/debris/debris.h"
#include "src/debris/math/vec.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorva::debris::testing {

inline std::shared_ptr<const zworld::HullModel> hulls_of(const zsupport::MapBuilder& b) {
    auto map = zformats::bsp_read(b.build());
    if (!map) return nullptr;
    return std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*map));
}

class TableServices final : public DebrisServices {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> loads;
    uint32_t registered = 0;
    bool refuse_registration = false;
    std::optional<Vec3> source; // the estimate of every hit; the fallback when unset
    uint32_t refreshes = 0;

    std::optional<std::vector<uint8_t>> load_file(std::string_view name) override {
        loads.emplace_back(name);
        auto it = files.find(std::string(name));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    zcore::Result<uint32_t> register_alias_model(const zformats::AliasModel&) override {
        if (refuse_registration) return zcore::Error{"no renderer"};
        return 100 + registered++;
    }
    Vec3 hit_source_estimate(const Vec3& fallback, const Vec3&) override { return source.value_or(fallback); }
    void hit_sources_refresh(const zclient::ClientState&, double) override { ++refreshes; }
    // Models by name (gibs and heads), and every name asked for.
    std::map<std::string, DebrisModelResult> named;
    std::vector<std::string> named_asked;
    std::optional<DebrisModelResult> model_for_name(std::string_view name) override {
        named_asked.emplace_back(name);
        auto it = named.find(std::string(name));
        if (it == named.end()) return DebrisModelResult{};
        return it->second;
    }
};

struct Scene {
    DebrisSystem system;
    zclient::ClientState client;
    TableServices services;
    std::vector<DebrisModelResult> models;
    std::vector<zclient::Impact> impacts;
    DebrisFrameInput input;

    explicit Scene(const zsupport::MapBuilder& map = zsupport::box_room_map()) {
        input.world = hulls_of(map);
        client.mtime = {1.0, 0.9};
        client.time = 1.0;
        client.max_clients = 1;
        client.model_precache = {"", "maps/room.bsp"};
        models = {DebrisModelResult{}, DebrisModelResult{1, 0, 0, 0}};
        input.gravity = 800;
    }
    // A model row of this name and kind (alias 1, brush 0), its file, if any, in the table.
    uint64_t add_model(std::string name, uint8_t kind = 1, std::optional<std::vector<uint8_t>> file = {}) {
        if (file) services.files[name] = *file;
        client.model_precache.push_back(std::move(name));
        models.push_back({static_cast<uint32_t>(10 + models.size()), kind, 0, 0});
        return models.size() - 1;
    }
    // An entity shown this frame, updated by the latest message.
    uint64_t add_entity(uint64_t model, Vec3 origin, int32_t frame = 0, Vec3 moved = {}) {
        zclient::ClientEntity e;
        e.model = model;
        e.origin = origin;
        e.frame = frame;
        e.msg_time = client.mtime[0];
        e.msg_origins = {origin, origin - moved};
        client.entities.push_back(e);
        client.visible_entities.push_back(client.entities.size() - 1);
        return client.entities.size() - 1;
    }
    zclient::ClientEntity& entity(uint64_t e) { return client.entities[static_cast<std::size_t>(e)]; }
    // The next frame: time moves on, every shown entity keeps coming with the messages.
    void advance(double dt) {
        client.time += dt;
        client.mtime = {client.mtime[0] + dt, client.mtime[0]};
        for (auto& e : client.entities)
            if (e.msg_time != 0) e.msg_time = client.mtime[0];
    }
    void update(bool enabled = true) {
        input.client = &client;
        input.models = models;
        input.impacts = impacts;
        input.services = &services;
        debris_update(system, enabled, input);
    }
    DebrisPiece& spawn(Vec3 at, uint8_t bleeds = 1, float life = 5) {
        DebrisPiece p;
        p.position = at;
        p.last_trail = at;
        p.radius = 3;
        p.bleeds = bleeds;
        p.life = life;
        system.pieces.push_back(p);
        return system.pieces.back();
    }
};

} // namespace zorva::debris::testing
