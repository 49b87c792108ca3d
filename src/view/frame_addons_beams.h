// The add-on shots drawn as glowing quads: portal-gun shots and bursts, rail beams, and hookshot chains
// with their heads. Each stage appends to the frame's line batch and closes its quads with draw ranges.
//
//   BeamTextures                              the glow and the hook's two textures, made on first use
//   addon_glow_pixels / hook_link_pixels / hook_head_pixels    their 16 x 16 RGBA pixels
//   BeamView, beam_view_of(view)              the view's eye and axes
//   batch_mark / batch_keep_finite            a record's quads taken back when a corner is no number
//   portal_effects_frame(...)                 expires the shots, starts their arrival sounds, draws them
//   rail_beams_frame(...)                     ages the beams and draws the live ones
//   hook_chains_frame(...)                    the client's hooks as link chains and heads
#pragma once

#include "src/view/frame_addons_records.h"
#include "src/view/frame_assembly.h"

#include "zclient/client_state.h"

#include <functional>
#include <optional>
#include <vector>

namespace zorva::view {

struct BeamTextures {
    std::optional<zframe::TextureId> glow;
    std::optional<zframe::TextureId> hook_link, hook_head;
};

std::vector<uint8_t> addon_glow_pixels();
std::vector<uint8_t> hook_link_pixels();
std::vector<uint8_t> hook_head_pixels();

struct BeamView {
    Vec3 eye, forward, right, up;
};
BeamView beam_view_of(const ViewBlock& view);

// A record's geometry from `mark` on: kept when every corner is a number, else taken back out, so that
// numbers too large to add up never reach the renderer as broken quads.
struct BatchMark {
    std::size_t vertices = 0, indices = 0;
};
BatchMark batch_mark(const zframe::LineBatch& lines);
void batch_keep_finite(zframe::LineBatch& lines, BatchMark mark);

// Makes a texture once; false while it cannot be made (tried again next frame).
bool addon_texture_ensure(std::optional<zframe::TextureId>& slot, FrameRenderPort* port, uint32_t size,
                          const std::function<std::vector<uint8_t>()>& pixels);

inline constexpr std::size_t kMaxRailBurstPoints = 256;

using PortalSoundFn = std::function<void(uint8_t kind, uint8_t portal, Vec3 at)>;
void portal_effects_frame(std::vector<PortalEvent>& events, double now, const BeamView& view,
                          BeamTextures& textures, FrameRenderPort* port, const PortalSoundFn& sound,
                          zframe::LineBatch& lines);
void rail_beams_frame(std::vector<RailBeam>& beams, double now, const BeamView& view, BeamTextures& textures,
                      FrameRenderPort* port, zframe::LineBatch& lines);
// `local_player`: the view entity - 1 (0 for view entity 0).
void hook_chains_frame(const zclient::ClientState& client, uint64_t local_player, const BeamView& view,
                       BeamTextures& textures, FrameRenderPort* port, zframe::LineBatch& lines);

} // namespace zorva::view
