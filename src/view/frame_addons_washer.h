// The power washer: every spraying player's wobbling jets from the nozzle to where the water reaches, the
// spray along them and the loose droplets, all on the add-on's stroke texture; the water washes away the
// blood marks near each jet's end.
//
//   WasherState                   the stage's clock and its stroke texture
//   WasherInputs                  what it reads of the frame
//   washer_hash(x)                the spray's stateless 16-bit hash
//   power_washer_frame(...)       ages streams and droplets, draws them, washes blood
#pragma once

#include "src/view/frame_addons_beams.h"
#include "src/view/frame_addons_records.h"

#include "zclient/client_state.h"

#include <functional>
#include <optional>
#include <vector>

namespace zorva::view {

struct WasherState {
    double last_time = 0;
    std::optional<zframe::TextureId> stroke;
};

struct WasherInputs {
    double now = 0;
    float gravity = 800;
    bool low_quality = false;
    uint64_t local_player = 0;
    BeamView view;
    const zclient::ClientState* client = nullptr;
    FrameRenderPort* port = nullptr;
    std::function<std::optional<std::vector<uint8_t>>()> stroke_pixels;
    std::function<void(Vec3, float)> wash; // removes the blood marks within a radius of a point
};

uint32_t washer_hash(uint32_t x);

void power_washer_frame(WasherState& state, std::vector<WasherStream>& streams,
                        std::vector<WaterDroplet>& droplets, const WasherInputs& in,
                        zframe::LineBatch& lines);

} // namespace zorva::view
