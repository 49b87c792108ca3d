// The blood system in the program's frame: the host's system run over the frame's instances, the effect
// world, the hit sources and this frame's impacts, drawn into the frame's line batch; and the services it
// asks for (game files only, the impact effects' geometry, poses of the frame's instances, the atlas).
//
//   blood_frame_run(host, ctx, world, sources, impacts)   one blood frame
//   blood_instances_of(instances)                          the frame's instances as blood reads them
#pragma once

#include "src/blood/blood.h"
#include "src/impacts/effect_world.h"
#include "src/impacts/hit_sources.h"
#include "src/view/frame_assembly.h"

#include <span>
#include <vector>

namespace zorva::program {

struct Host;

std::vector<blood::BloodInstance> blood_instances_of(std::span<const view::EntityInstance> instances);
void blood_frame_run(Host& host, view::FrameContext& ctx, impacts::EffectWorld* world,
                     const impacts::HitSources& sources, std::span<const zclient::Impact> impacts);

} // namespace zorva::program
