// The program's 2D services: the console on screen, the cut-scene centre print and the pause picture,
// drawn through zui into the frame's draw list; the palette pictures they show; the UI font's textures.
//
//   OverlayFrame          what the services read of one frame: console, font atlas, window size, scale
//   PictureCache          palette pictures by game path, made into textures once each
//   PortAtlasTextures     the font atlas's texture calls over the frame's render port
//   ui_font_atlas_make    the program's UI font atlas from its faces, or none with one line saying why
//   ProgramOverlay        the overlay services of the program; layers whose subsystems are not part of
//                         the program yet (HUD, menus, automap, demo bar, ...) draw nothing
#pragma once

#include "src/view/frame_overlay.h"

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
class PictureCache;

struct OverlayFrame {
    zui::Console* console = nullptr; // null: nothing of the console is drawn
    std::shared_ptr<zui::FontAtlas> font;
    uint32_t width = 0, height = 0, scale = 1;
    FrameRenderPort* port = nullptr;
    PictureCache* pictures = nullptr;
};

// Pictures such as "gfx/conback.lmp": read through `files`, converted with the palette (index 255
// transparent) and uploaded once. A missing or damaged file is remembered and not read again; a failed
// upload is tried again on a later frame.
class PictureCache {
public:
    using FileReader = std::function<std::optional<std::vector<uint8_t>>(std::string_view)>;
    FileReader files;
    std::array<uint8_t, 768> palette{};

    std::optional<zui::Pic> get(std::string_view name, FrameRenderPort* port);
    // Forgets every picture, for a new search path or a new renderer.
    void clear() { entries_.clear(); }

private:
    struct Entry {
        bool missing = false;
        std::optional<zui::Pic> pic;
    };
    std::unordered_map<std::string, Entry> entries_;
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

private:
    zui::DrawContext context(std::vector<zframe::DrawCmd>& cmds) const;
    OverlayFrame frame_;
    std::optional<zui::Pic> conback_;
};

} // namespace zorva::view
