// The boomerang's marks and stuns: a pulsing ring with its order number over every marked target, and
// five stars circling every stunned one, all tiles of one glyph atlas.
//
//   GlyphAtlas, glyph_atlas_pixels()      the 64 x 64 atlas: digits 0-9, the ring (10), the star (11)
//   boomerang_marks_frame(...)            drops the stuns that ended, draws marks and stars
#pragma once

#include "src/view/frame_addons_beams.h"
#include "src/view/frame_addons_records.h"

#include "zclient/client_state.h"

#include <optional>
#include <vector>

namespace zorva::view {

struct GlyphAtlas {
    std::optional<zframe::TextureId> texture;
};

std::vector<uint8_t> glyph_atlas_pixels();

void boomerang_marks_frame(const std::vector<std::vector<MarkItem>>& marks, std::vector<StunRecord>& stuns,
                           const zclient::ClientState& client, double now, const BeamView& view,
                           GlyphAtlas& atlas, FrameRenderPort* port, zframe::LineBatch& lines);

} // namespace zorva::view
