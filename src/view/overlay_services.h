// The program's 2D services: the console on screen, the cut-scene centre print and the pause picture,
// drawn through zui into the frame's draw list, with their pictures from the program's one picture cache
// (the menus', src/draw); the UI font's textures.
//
//   OverlayFrame          what the services read of one frame: console, font atlas, window size, scale
//   PortAtlasTextures     the font atlas's texture calls over the frame's render port
//   PortPicTextures       the picture cache's texture call over the same port
//   ui_font_atlas_make    the program's UI font atlas from its faces, or none with one line saying why
//   ProgramOverlay        the overlay services of the program: the HUD's update and its elements
//                         (src/hud), the frame's own screens, the demo bar and the open menu
//                         (src/menu), each split-screen view's own HUD and centre print, the
//                         automap's layers (src/automap)
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_state.h"
#include "src/view/frame_overlay.h"
#include "src/view/screens.h"

#include "zframe/render_types.h"
#include "zui/console.h"
#include "zui/draw2d.h"
#include "zui/font_atlas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::view {

class FrameRenderPort;

struct OverlayFrame {
    zui::Console* console = nullptr; // null: nothing of the console is drawn
    std::shared_ptr<zui::FontAtlas> font;
    uint32_t width = 0, height = 0, scale = 1;
    FrameRenderPort* port = nullptr;
    // The HUD: its state between frames and what its update reads of the host (null: no HUD), and the
    // real time of the frame.
    hud::HudState* hud_state = nullptr;
    hud::HudHost* hud_host = nullptr;
    // The menu layer's inputs: the open menu, its pictures and settings, and the real time.
    menu::MenuState* menu = nullptr;
    draw::PicCache* pic_cache = nullptr;
    const zcore::SearchPath* search_path = nullptr;
    const zcore::CvarRegistry* cvars = nullptr;
    double time = 0;
    ScreenInputs* screens = nullptr;
};

// The picture cache's texture call over the frame's render port.
class PortPicTextures final : public draw::PicTextures {
public:
    explicit PortPicTextures(FrameRenderPort& port) : port_(port) {}
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex sampler) override;

private:
    FrameRenderPort& port_;
};

class PortAtlasTextures final : public zui::AtlasTextures {
public:
    explicit PortAtlasTextures(FrameRenderPort& port) : port_(port) {}
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba) override;
    zcore::Result<void> update_texture(zframe::TextureId id, std::span<const uint8_t> rgba) override;

private:
    FrameRenderPort& port_;
};

// Faces that did not read leave the program without a UI font: the console then draws with the game's
// character set.
std::shared_ptr<zui::FontAtlas> ui_font_atlas_make(zcore::Result<zui::FontFaces> faces, zui::Console& con);

class ProgramOverlay final : public OverlayServices {
public:
    void frame_begin(const OverlayFrame& frame) override;
    void draw(Layer layer, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) override;
    // The HUD's update and change records of this frame (src/hud), run after frame_begin.
    HudUpdateResult hud_update() override;
    // Traced in the local server the state names: a remote game aims at nothing.
    bool aim_trace(const OverlayState& state, uint32_t view) override;
    HudUpdateResult view_layout(uint32_t w, uint32_t h, uint32_t scale) override;
    bool demobar_visible() override;

private:
    // The frame's context, or a split-screen view's own when the arguments name one.
    zui::DrawContext context(std::vector<zframe::DrawCmd>& cmds, const LayerArgs* view = nullptr) const;
    // The client a layer draws: player 1's, or a split-screen view's own.
    const zclient::ClientState* view_client(const LayerArgs& args) const;
    // `preview`: the HUD editor's preview, in which no add-on weapon counts as in hand.
    void draw_hud_element(std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args, bool preview = false);
    void split_centre_print(std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args);
    // The frame's own screens (screens.h); true when the layer is one of them.
    bool draw_screen(Layer layer, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args);
    OverlayFrame frame_;
    std::optional<zui::Pic> conback_;
    hud::HudFrame hud_frame_;
};

} // namespace zorva::view
