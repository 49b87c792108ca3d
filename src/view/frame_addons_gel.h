// The gel sprayer: the spray sound stopped when a player stops spraying, the flying blobs moved through
// the effect world and drawn, and the gel coat rebuilt at most every 0.1 s (0.2 s at low quality) and drawn.
//
//   GelCoat                  the coat: resolution, quality, coverage image, texture, polygons, dirty flag
//   GelState                 the stage's clock, the coat and the stroke texture
//   GelInputs                what it reads of the frame and asks of the program
//   gel_effects_frame(...)   the stage
#pragma once

#include "src/view/frame_addons_beams.h"
#include "src/view/frame_addons_records.h"

#include "zpart/runtime.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zorva::view {

struct GelCoat {
    uint32_t resolution = 0;
    std::optional<bool> quality; // the gel quality the coat was made for; none yet
    std::unordered_map<uint64_t, std::vector<uint8_t>> surfaces; // the coat update's own records
    std::vector<uint8_t> coverage;                               // resolution x resolution RGBA8
    std::optional<zframe::TextureId> texture;
    std::vector<std::vector<zframe::LineVertex>> polygons;
    bool dirty = false;
    double last_update = 0;
};

struct GelState {
    double last_time = 0;
    GelCoat coat;
    std::optional<zframe::TextureId> stroke;
};

struct GelInputs {
    double now = 0;
    float gravity = 800;
    bool high_quality = true;
    bool hits_pending = false;
    bool coat_reset = false; // a new level, a disconnect or a demo seek: the coat made so far goes
    BeamView view;
    zpart::FxWorld* world = nullptr; // none: the client has no world model
    FrameRenderPort* port = nullptr;
    std::function<std::optional<std::vector<uint8_t>>()> stroke_pixels;
    std::function<void(int32_t entity, int32_t channel)> sound_stop;
    std::function<void(GelCoat&)> coat_update;
    std::function<void(zframe::TextureId, uint32_t size)> set_texture_size;
};

void gel_effects_frame(GelState& state, std::vector<GelBlob>& blobs, std::vector<double>& spray_times,
                       const GelInputs& in, zframe::LineBatch& lines);

} // namespace zorva::view
