// Impact marks: bullet holes, scorches and nails that stay on the world for a while after the shot. The
// frame turns the impact events into marks (through the impact effects), ages them, holds their number
// under the limit and draws them with a small atlas made in code.
//
//   ImpactSwitches, impact_switches_read(cvars)   bullets, nails, scorches (each needs the enhanced set)
//   MarkVertex, WorldMark, LooseMark, ImpactStore  the marks and what the host keeps of them
//   impact_marks_upkeep(store, switches, now, lifetime, limit)   switches, ageing and the limit
//   impact_atlas_pixels()                          96 x 32: bullet hole, soft blot, solid white
//   impact_mark_alpha(lifetime, age)               fades out over the last 5 seconds
//   impact_marks_draw(store, now, lifetime, view, lines)   world marks and loose nails into the batch
//   impact_marks_frame(...)                        the stage
#pragma once

#include "src/view/effect_world_standins.h"
#include "src/view/frame_assembly.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace zorva::view {

struct ImpactSwitches {
    bool bullets = false, nails = false, scorches = false;
    bool any() const { return bullets || nails || scorches; }
};
ImpactSwitches impact_switches_read(const zcore::CvarRegistry& cvars);

struct MarkVertex {
    float u = 0, v = 0;
    zcore::Vec3 position;
};

struct WorldMark {
    std::vector<MarkVertex> vertices;
    double created = 0;
    uint32_t entity = 0; // 0: the world
    zcore::Vec3 normal, centre;
    float radius = 0;
    uint8_t kind = 0; // 0 bullet, 1 nail, 2 scorch
};

struct LooseMark {
    double created = 0;
    uint32_t anchor = 2; // 0 on a brush entity or the world, 1 on a model triangle, 2 free
    uint32_t entity = 0;
    zcore::Vec3 position, axis{1, 0, 0};
};

struct ImpactStore {
    std::deque<WorldMark> world_marks;
    std::deque<LooseMark> loose_marks;
    double last_time = 0;
    bool atlas_ready = false;
    zframe::TextureId atlas = 0;
};

void impact_marks_upkeep(ImpactStore& store, const ImpactSwitches& on, double now, double lifetime,
                         std::size_t limit);
std::vector<uint8_t> impact_atlas_pixels();
uint8_t impact_mark_alpha(double lifetime, double age);
void impact_marks_draw(const ImpactStore& store, double now, double lifetime, zframe::LineBatch& lines);

// The stage: the frame's impact events become marks (through `impact_mark_trace`), then upkeep, the atlas
// on first need, and the drawing.
void impact_marks_frame(ImpactStore& store, const std::vector<zclient::Impact>& events,
                        const zcore::CvarRegistry& cvars, double now, zpart::FxWorld& world,
                        const zcore::Vec3& view_origin, FrameRenderPort* port, zframe::LineBatch& lines,
                        StandInNotes& notes);

} // namespace zorva::view
