// Doubles of the frame assembly's neighbours, for tests, fuzz harnesses and benchmarks.
//
//   FakeRenderer        the render seam: keeps a deep copy of every frame, makes textures, settable
//                       size, counts, wireframe support, brush submodels and failures
//   RecordingOverlay    the 2D services: each call logs its layer and pushes one marker fill
//   RecordingStages     the later 3D stages: each call logs its stage
//   RecordingSound      the sound port: known names and every start
//   TableModelLoader    model loads by name from a table; unknown names fail
//   frame_client(n)     a signed-on client state with n alias entities visible and a model table
#pragma once

#include "src/view/frame_assembly.h"

#include <map>
#include <string>
#include <vector>

namespace zorva::view::testing {

class FakeRenderer final : public FrameRenderPort {
public:
    zcore::Result<void> render(const zframe::FrameDesc& desc) override;
    std::pair<uint32_t, uint32_t> size() const override { return {width, height}; }
    RendererCounts counts() const override { return count_values; }
    bool wireframe_supported() const override { return wireframe; }
    const std::set<uint64_t>& brush_submodels() const override { return submodels; }
    zcore::Result<zframe::TextureId> create_texture(uint32_t w, uint32_t h, std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex sampler) override;
    // Replaces the recorded pixels of a texture made here; counts the calls.
    zcore::Result<void> update_texture(zframe::TextureId id, std::span<const uint8_t> rgba,
                                       uint32_t rows) override;

    uint32_t width = 640, height = 480;
    uint64_t updates = 0;
    bool wireframe = false;
    RendererCounts count_values;
    std::set<uint64_t> submodels;
    uint32_t fail_frames = 0; // the next this many frames fail with "device lost"
    bool keep_frames = true;  // benchmarks keep none

    std::vector<zframe::FrameDesc> frames;
    uint64_t calls = 0;
    struct Texture {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        zframe::SamplerIndex sampler = 0;
    };
    std::vector<Texture> textures;
};

class RecordingOverlay final : public OverlayServices {
public:
    void draw(Layer l, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) override;
    HudUpdateResult hud_update() override { return hud; }
    // Every view is placed as the frame is.
    HudUpdateResult view_layout(uint32_t, uint32_t, uint32_t) override { return hud; }
    bool aim_trace(const OverlayState&, uint32_t view) override {
        return view < aiming.size() && aiming[view];
    }
    bool demobar_visible() override { return demobar; }

    std::vector<std::string> log;
    std::vector<LayerArgs> args;
    HudUpdateResult hud;
    std::vector<bool> aiming;
    bool demobar = false;
};

class RecordingStages final : public FrameStages {
public:
    void run(Stage s, FrameContext&) override { log.emplace_back(stage_name(s)); }
    std::vector<std::string> log;
};

class RecordingSound final : public SoundPort {
public:
    bool precache(std::string_view name) override;
    void start(std::string_view name, uint32_t entity, uint32_t channel, Vec3 origin, float volume,
               float attenuation) override;

    std::set<std::string> known; // every name is known when empty
    std::vector<std::string> asked;
    struct Start {
        std::string name;
        uint32_t entity = 0, channel = 0;
        Vec3 origin;
        float volume = 0, attenuation = 0;
    };
    std::vector<Start> starts;
};

class TableModelLoader final : public ModelLoader {
public:
    ModelLoadResult load(std::string_view name) override;
    std::map<std::string, ModelLoadResult> table;
    std::vector<std::string> loads;
};

// A client signed on to a level: `entities` alias entities 2.. visible in a row along x, the player as
// entity 1 (the view entity), model 1 an alias model and model 2 a failed one.
zclient::ClientState frame_client(uint32_t entities);
std::vector<ModelLoadResult> frame_model_table();

} // namespace zorva::view::testing
