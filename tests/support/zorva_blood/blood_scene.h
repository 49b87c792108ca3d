// A blood scene for tests and benchmarks: a compiled test map with its effect world, a client whose
// entities came with the latest message, models built in code, and services that read files from a table,
// pose instances and clip decals with the impact effects' own geometry.
#pragma once

#include "src/blood/blood.h"
#include "src/impacts/effect_world.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorva::blood::testing {

class TableServices final : public BloodServices {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> loads;
    std::vector<zframe::RenderEntity> poses; // by instance
    std::vector<uint32_t> packed;
    std::optional<Vec3> source; // the estimate of every hit; the fallback when unset
    bool refuse_textures = false;
    uint32_t textures = 0;

    std::optional<std::vector<uint8_t>> load_file(std::string_view name) override;
    BloodModel death_frames(std::shared_ptr<const zformats::AliasModel> model, bool is_head) override;
    Vec3 hit_source_estimate(const Vec3& fallback, const Vec3& point) override;
    std::vector<Vec3> pose_vertices(const zformats::AliasModel& model, std::size_t index,
                                    double time) override;
    std::vector<DecalVertex> clip_polygon(std::span<const Vec3> corners, Vec3 centre, Vec3 normal, float size,
                                          float angle, float aspect) override;
    SegmentHit segment_triangle_hit(Vec3 start, Vec3 end, const std::array<Vec3, 3>& triangle) override;
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba) override;
};

// A body: a 32 x 48 square facing +x at x = 16 from its origin (two triangles), one frame per name.
zsupport::MdlSpec blood_body_spec(const std::vector<std::string>& frames, uint32_t flags = 0);

struct Scene {
    std::optional<zformats::BspFile> map;
    std::optional<zworld::HullModel> hulls;
    std::vector<impacts::BrushEntityBox> boxes;
    std::optional<impacts::EffectWorld> world;
    zclient::ClientState client;
    BloodSystem system;
    BloodSettings settings;
    TableServices services;
    std::vector<std::optional<uint32_t>> models{std::nullopt};
    std::vector<BloodBrushEntity> brushes;
    std::vector<BloodInstance> instances;
    std::vector<zclient::Impact> impacts;
    std::vector<BloodPiece> pieces;
    std::vector<Vec3> bursts;
    Vec3 view_origin{0, 0, 200};
    zpart::FxWorld* world_override = nullptr;
    zframe::LineBatch lines;

    explicit Scene(const zsupport::MapBuilder& builder = zsupport::box_room_map());
    // A model row with this file (absent: none in the table); its handle is 100 + the row.
    uint64_t add_model(std::string name, std::optional<std::vector<uint8_t>> file = {});
    // An entity of the latest message showing that row, and its instance in the frame.
    uint32_t add_entity(uint64_t row, Vec3 origin, int32_t frame = 0);
    // One blood frame at this client time (the latest message came at the same time).
    void frame(double time);
};

} // namespace zorva::blood::testing
