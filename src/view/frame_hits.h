// Hit effects and their sparks: every bullet, pellet or nail that strikes something throws a small burst
// whose look depends on the surface struck. The sparks themselves (records, emitters by surface class,
// motion) are the hit-spark library's; the frame finds each hit's surface, calls the recipes, moves and
// caps the sparks and draws them with one atlas made in code.
//
//   spark_atlas_pixels()                 the 96 x 32 atlas of three frames (glow, soft square, blob)
//   sparks_draw(sparks, view, atlas, lines)   the three passes into the line batch
//   HitEffectsState                      the spark system, the surface colours, the palette and the atlas
//   HitFrameIo, hit_effects_frame(...)   the whole stage: the client's hits, then the sparks
#pragma once

#include "src/view/frame_assembly.h"

#include "src/hitfx/hit_sparks.h"
#include "src/impacts/hit_sources.h"
#include "src/impacts/impact_marks.h"
#include "src/impacts/surfaces.h"

#include "zclient/client_state.h"
#include "zpart/file_source.h"

#include <cstdint>
#include <vector>

namespace zorva::view {

std::vector<uint8_t> spark_atlas_pixels();
void sparks_draw(const std::vector<hitfx::HitSpark>& sparks, const ViewBlock& view, zframe::TextureId atlas,
                 zframe::LineBatch& lines);

struct HitEffectsState {
    hitfx::HitSparkSystem system;
    impacts::HitFxSurfaceCache surfaces; // its palette is read once, on the first frame with hit effects
    bool palette_read = false;
    bool atlas_built = false;
    zframe::TextureId atlas = 0;
};

struct HitFrameIo {
    impacts::EffectWorld* world = nullptr; // none before a level loads
    const impacts::HitSources& sources;
    impacts::ImpactSettings settings;
    float gravity = 800;
    ViewBlock view;
    zpart::FileSource* files = nullptr; // the game's files, for "gfx/palette.lmp"
    FrameRenderPort* port = nullptr;
};

// Takes the client's hits of this frame, whatever the level.
void hit_effects_frame(HitEffectsState& state, zclient::ClientState& client, HitFrameIo& io,
                       zframe::LineBatch& lines);

} // namespace zorva::view
