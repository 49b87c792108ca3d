// A client-side program under test: the real state and host interface over recording ports.
//
//   RecordingCszcPorts              textures and pictures made (ids from 1), models by name and by
//                                   precache index, the map's hulls, centre prints, engine commands
//   CszcRig rig(builder)            loads the built program through cszc_start with a full context
//       .files({{"gfx/x.lmp", bytes}})     the game files the context's search path serves (one pack)
//       .args(n).flt(k, v).vec(k, x, y, z).str(k, text).ent(k, e)   a builtin call's parameter words
//       .name("drawfill") / .number(8)     run one builtin through CszcHost; the VM's result
//       .result() .result_vec() .result_text() .printed() .draws()
#pragma once

#include "src/cszc/cszc.h"
#include "src/cszc/host.h"
#include "tests/support/cszc_programs.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zsupport {

class RecordingCszcPorts final : public zorva::cszc::CszcPorts {
public:
    const zworld::HullModel* hulls() override { return hull_model; }
    std::optional<zframe::ModelId> model_for_name(std::string_view name) override;
    std::optional<zframe::ModelId> precache_model(uint32_t index) override;
    std::optional<zframe::TextureId> create_texture(uint32_t w, uint32_t h, std::span<const uint8_t>,
                                                    zframe::SamplerIndex sampler) override;
    std::optional<zframe::TextureId> create_picture(uint32_t w, uint32_t h,
                                                    std::span<const uint8_t>) override;
    void centerprint(std::string_view text, double seconds) override { centre.emplace_back(text, seconds); }
    bool engine_command(std::string_view name) override { return engine.count(std::string(name)) != 0; }

    const zworld::HullModel* hull_model = nullptr;
    std::map<std::string, zframe::ModelId, std::less<>> models; // what model_for_name finds
    std::vector<std::string> model_asks;
    std::map<uint32_t, zframe::ModelId> precached;
    struct Made {
        uint32_t width = 0, height = 0;
        zframe::SamplerIndex sampler = 0; // 255 for an indexed picture
    };
    std::vector<Made> textures;
    std::vector<std::pair<std::string, double>> centre;
    std::set<std::string> engine;
};

class CszcRig {
public:
    explicit CszcRig(ProgramBuilder b = client_program_builder());
    CszcRig(const CszcRig&) = delete;
    CszcRig& operator=(const CszcRig&) = delete;

    void files(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
    zvm::Vm& vm() { return *state.program; }

    CszcRig& args(uint32_t n);
    CszcRig& flt(uint32_t k, float v);
    CszcRig& vec(uint32_t k, float x, float y, float z);
    CszcRig& str(uint32_t k, std::string_view text);
    CszcRig& ent(uint32_t k, uint32_t e);
    zvm::VmResult<void> name(std::string_view builtin);
    zvm::VmResult<void> number(uint16_t builtin);

    float result() const;
    zcore::Vec3 result_vec() const;
    std::string result_text() const;
    std::string printed() const;
    const std::vector<zframe::DrawCmd>& draws() const { return draw.commands; }

    zclient::ClientState client;
    zcore::CvarRegistry cvars;
    zui::Console console;
    zcore::CommandBuffer commands;
    zcore::SearchPath fs;
    RecordingCszcPorts ports;
    zui::DrawContext draw;
    zorva::cszc::CszcTextures textures;
    zorva::cszc::CszcCallContext ctx;
    zorva::cszc::CszcState state;
};

} // namespace zsupport
