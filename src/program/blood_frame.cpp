/*
 * Runs one blood frame by turning the host's and the view's data into the blood system's own types
 * and handing them over in a single input. The conversion keeps the order of models and instances,
 * since both are referred to by position. While it runs, the blood system calls back through a
 * services object that passes its requests on to the file search, the impact geometry and the
 * renderer. The resulting lines go into the frame's line batch.
 */
#include "src/program/blood_frame.h"

#include "src/program/host.h"

#include "src/impacts/pose_models.h"

#include "zcore/fs.h"
#include "zserver/local_game.h"

namespace zorva::program {

namespace {

// Holds references to the host, the frame context and the hit sources, so an object must not
// outlive the blood_frame_run call that creates it.
class HostBloodServices final : public blood::BloodServices {
public:
    HostBloodServices(Host& host, view::FrameContext& ctx, const impacts::HitSources& sources)
        : host_(host), ctx_(ctx), sources_(sources) {}

    // Models named by a server's precache list come only from the game's search path.
    std::optional<std::vector<uint8_t>> load_file(std::string_view name) override {
        // A file that can't be loaded is reported as absent, and the reason is dropped.
        auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host_.server), name);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    blood::BloodModel death_frames(std::shared_ptr<const zformats::AliasModel> model, bool is_head) override {
        // The result below is filled by position, so a change in the field order of
        // blood::BloodModel must be matched there.
        const impacts::PoseModel p = impacts::model_death_frames(std::move(model), is_head ? 1 : 0);
        return {p.model,       p.death_groups, p.radius, p.gib_or_death, p.has_death_frames,
                p.caller_flag, p.gib_flag};
    }
    zcore::Vec3 hit_source_estimate(const zcore::Vec3& fallback, const zcore::Vec3& point) override {
        return impacts::hit_source_estimate(sources_, fallback, point);
    }
    std::vector<zcore::Vec3> pose_vertices(const zformats::AliasModel& model, std::size_t index,
                                           double time) override {
        // The index counts in the frame's full instance list, which blood_instances_of mirrors
        // entry for entry.
        return impacts::entity_pose_vertices(model, view::to_render_entity(ctx_.instances[index]),
                                             ctx_.desc.extra_words, time);
    }
    std::vector<blood::DecalVertex> clip_polygon(std::span<const zcore::Vec3> corners, zcore::Vec3 centre,
                                                 zcore::Vec3 normal, float size, float angle,
                                                 float aspect) override {
        std::vector<blood::DecalVertex> out;
        for (const impacts::DecalVertex& v :
             impacts::decal_clip_polygon(corners, centre, normal, size, angle, aspect))
            out.push_back({v.u, v.v, v.position, v.weights});
        return out;
    }
    blood::SegmentHit segment_triangle_hit(zcore::Vec3 start, zcore::Vec3 end,
                                           const std::array<zcore::Vec3, 3>& triangle) override {
        const impacts::SegmentHit h = impacts::segment_triangle_hit(start, end, triangle);
        return {h.hit, h.fraction, h.normal};
    }
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba) override {
        // Without a render port the caller gets an error instead of a call through a null pointer.
        if (!ctx_.state.render_port) return zcore::Error{"no renderer"};
        return ctx_.state.render_port->create_texture(width, height, rgba, 3);
    }

private:
    Host& host_;
    view::FrameContext& ctx_;
    const impacts::HitSources& sources_;
};

} // namespace

// Gives one entry per instance in the same order. An instance that must not bleed is flagged, not
// left out, because leaving it out would shift the later indexes and pose_vertices would then pose
// the wrong model.
std::vector<blood::BloodInstance> blood_instances_of(std::span<const view::EntityInstance> instances) {
    std::vector<blood::BloodInstance> out;
    out.reserve(instances.size());
    for (const view::EntityInstance& e : instances) {
        blood::BloodInstance b;
        b.kind = e.kind;
        b.model = e.model;
        b.entity = e.entity;
        b.origin = e.origin;
        b.radius = e.radius;
        b.frame = e.frame;
        b.alpha = e.alpha;
        // The first-person weapon is no body to bleed.
        b.skip = e.is_view_model;
        out.push_back(b);
    }
    return out;
}

void blood_frame_run(Host& host, view::FrameContext& ctx, impacts::EffectWorld* world,
                     const impacts::HitSources& sources, std::span<const zclient::Impact> impacts) {
    const blood::BloodSettings settings = blood::blood_settings_read(*ctx.in.cvars);
    HostBloodServices services(host, ctx, sources);
    std::vector<std::optional<uint32_t>> models;
    // A failed model keeps an empty place: results of loaded, failed, loaded give handle, none,
    // handle, so a model number still finds its own entry.
    for (const view::ModelLoadResult& r : host.map_assets.model_results)
        models.push_back(r.state == view::kModelFailed ? std::nullopt : std::optional<uint32_t>(r.handle));
    // Without an effect world the list stays empty.
    std::vector<blood::BloodBrushEntity> brushes;
    if (world)
        for (const impacts::BrushEntityBox& b : world->entities())
            brushes.push_back({b.entity, static_cast<uint8_t>(b.rotated != 0), b.origin});
    std::vector<blood::BloodPiece> pieces;
    pieces.reserve(host.debris.pieces.size());
    for (const debris::DebrisPiece& p : host.debris.pieces)
        pieces.push_back({p.position, p.bleeds, p.at_rest});
    const std::vector<blood::BloodInstance> instances = blood_instances_of(ctx.instances);
    // The lists above and the services must stay alive until blood_damage_events returns, since
    // the input refers to the services by pointer.
    blood::BloodFrameInput in;
    in.client = ctx.in.client;
    in.world = world;
    in.models = models;
    in.brush_entities = brushes;
    in.instances = instances;
    in.impacts = impacts;
    in.view_origin = ctx.in.main_view.origin;
    in.pieces = pieces;
    in.burst_points = host.debris.burst_points;
    in.services = &services;
    blood::blood_damage_events(host.blood, settings, in, ctx.desc.lines);
}

} // namespace zorva::program
