/*
 * Traces effects against the world's point hull and answers the impact calls with fixed results,
 * reporting each unavailable call once. fx_world_build picks the full effect world when both map
 * and hulls exist and HullFxWorld otherwise. The functions report through a StandInNotes, whose
 * set of names keeps repeated calls, frame after frame, from printing again.
 */
#include "src/view/effect_world_standins.h"

#include "src/impacts/effect_world.h"

#include <fmt/format.h>

namespace zorva::view {

void StandInNotes::say(std::string_view name) {
    // The name is recorded even when no printer is set, so a printer attached later will not hear
    // of it.
    if (said.contains(name)) return;
    said.emplace(name);
    if (print) print(fmt::format("{} is not available yet\n", name));
}

namespace {

zcore::Vec3 v3(const zpart::Vec3& v) {
    return {v[0], v[1], v[2]};
}

class HullFxWorld final : public zpart::FxWorld {
public:
    HullFxWorld(const zworld::HullModel* hulls, StandInNotes& notes) : hulls_(hulls), notes_(notes) {}

    bool fx_world_ready() override { return hulls_ != nullptr; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) override {
        zpart::FxTrace out;
        out.end = end;
        out.normal = {0, 0, 1};
        // Without hulls the trace returns the full line: end as given, normal straight up,
        // fraction left at its default.
        if (!hulls_) return out;
        // Submodel 0 and hull 0 are the world's point hull, so doors and lifts don't stop this
        // trace.
        const zworld::Trace t =
            zworld::hull_trace_line(zworld::model_hull(*hulls_, 0, 0), v3(start), v3(end));
        // The end point and plane are taken only when something was hit; otherwise the values set
        // above stand.
        if (t.fraction < 1) {
            out.fraction = t.fraction;
            out.end = {t.endpos.x, t.endpos.y, t.endpos.z};
            out.normal = {t.plane_normal.x, t.plane_normal.y, t.plane_normal.z};
        }
        return out;
    }
    uint32_t fx_point_contents(const zpart::Vec3& p) override {
        if (!hulls_) return 0;
        const zworld::Hull hull = zworld::model_hull(*hulls_, 0, 0);
        switch (zworld::hull_point_contents(hull, hull.first_clip_node, v3(p))) {
        case zformats::kContentsSolid:
            return zpart::kContentsSolid;
        case zformats::kContentsWater:
            return zpart::kContentsWater;
        case zformats::kContentsSlime:
            return zpart::kContentsSlime;
        case zformats::kContentsLava:
            return zpart::kContentsLava;
        case zformats::kContentsSky:
            return zpart::kContentsSky;
        // Empty space and any contents without a case above read as 0, the same answer as with no
        // hulls.
        default:
            return 0;
        }
    }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {
        notes_.say("decal_project");
    }

private:
    const zworld::HullModel* hulls_;
    StandInNotes& notes_;
};

} // namespace

std::unique_ptr<zpart::FxWorld> fx_world_build(const zformats::BspFile* map, const zworld::HullModel* hulls,
                                               StandInNotes& notes) {
    // The effect world over the client's map; brush entities are not handed to it yet.
    if (map && hulls)
        return std::make_unique<impacts::EffectWorld>(*map, *hulls,
                                                      std::span<const impacts::BrushEntityBox>{});
    // Reached when either pointer is null. With null hulls the object still exists but its
    // fx_world_ready is false. It keeps the raw pointer and the reference, so hulls and notes must
    // outlive it.
    return std::make_unique<HullFxWorld>(hulls, notes);
}

bool teleporter_impacts_update(TeleporterImpactContext& context, bool, uint8_t, const zpart::Vec3&) {
    // The notes pointer may be null here; the call is then silent but still returns false.
    if (context.notes) context.notes->say("teleporter_impacts_update");
    return false;
}

zpart::Vec3 hit_source_estimate(StandInNotes& notes, const zpart::Vec3& fallback, const zpart::Vec3&) {
    notes.say("hit_source_estimate");
    return fallback;
}

uint32_t hitfx_surface_info(StandInNotes& notes, zpart::FxWorld&, const zpart::FxTrace&) {
    notes.say("hitfx_surface_info");
    // Only the low byte is set: class 7, with red, green and blue all 0.
    return 7;
}

void hitspark_emit_debris(StandInNotes& notes, std::vector<Spark>&, const HitEmitter&, float, float,
                          std::array<uint8_t, 3>, float, float, uint8_t) {
    notes.say("hitspark_emit_debris");
}

void hitspark_emit_dust(StandInNotes& notes, std::vector<Spark>&, const HitEmitter&, float,
                        std::array<uint8_t, 3>, float, float, float) {
    notes.say("hitspark_emit_dust");
}

void hitspark_emit_hot(StandInNotes& notes, std::vector<Spark>&, const HitEmitter&, float, float,
                       std::array<uint8_t, 3>) {
    notes.say("hitspark_emit_hot");
}

void impact_mark_trace(StandInNotes& notes, ImpactStore&, zpart::FxWorld&, const zpart::Vec3&,
                       const zpart::Vec3&, uint8_t, double) {
    notes.say("impact_mark_trace");
}

void debris_update(StandInNotes& notes, bool enabled, const DebrisSettings&) {
    if (enabled) notes.say("debris_update");
}

} // namespace zorva::view
