#include "src/view/overlay_services.h"

#include "src/view/frame_assembly.h"

#include "zformats/picture.h"
#include "zframe/render_text.h"
#include "zui/console_draw.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

std::optional<zui::Pic> PictureCache::get(std::string_view name, FrameRenderPort* port) {
    auto it = entries_.find(std::string(name));
    if (it != entries_.end() && (it->second.missing || it->second.pic)) return it->second.pic;
    if (it == entries_.end()) it = entries_.emplace(std::string(name), Entry{}).first;
    Entry& e = it->second;
    auto bytes = files ? files(name) : std::nullopt;
    if (!bytes) {
        e.missing = true;
        return std::nullopt;
    }
    auto image = zformats::lmp_read(*bytes);
    if (!image || image->width == 0 || image->height == 0) {
        e.missing = true;
        return std::nullopt;
    }
    if (!port) return std::nullopt;
    auto rgba = zframe::palette_to_rgba(palette, image->pixels, true, 255);
    auto id = port->create_texture(image->width, image->height, rgba, zframe::kSamplerNearestClamp);
    if (!id) return std::nullopt; // tried again next frame
    e.pic = zui::Pic{*id, image->width, image->height};
    return e.pic;
}

zcore::Result<zframe::TextureId> PortAtlasTextures::create_texture(uint32_t width, uint32_t height,
                                                                   std::span<const uint8_t> rgba) {
    return port_.create_texture(width, height, rgba, zframe::kSamplerLinearClamp);
}

zcore::Result<void> PortAtlasTextures::update_texture(zframe::TextureId id, std::span<const uint8_t> rgba) {
    return port_.update_texture(id, rgba, zui::kAtlasSize);
}

std::shared_ptr<zui::FontAtlas> ui_font_atlas_make(zcore::Result<zui::FontFaces> faces, zui::Console& con) {
    if (!faces) {
        zui::console_print(
            con,
            fmt::format("UI font unavailable ({}): the console uses the game's characters\n", faces.error()));
        return nullptr;
    }
    return zui::font_atlas_new(std::move(*faces));
}

void ProgramOverlay::frame_begin(const OverlayFrame& frame) {
    frame_ = frame;
    conback_.reset();
}

zui::DrawContext ProgramOverlay::context(std::vector<zframe::DrawCmd>& cmds) const {
    zui::DrawContext ctx;
    ctx.commands = std::move(cmds);
    ctx.font = frame_.font;
    ctx.width = static_cast<float>(frame_.width);
    ctx.height = static_cast<float>(frame_.height);
    ctx.scale = static_cast<float>(std::max(frame_.scale, 1u));
    return ctx;
}

void ProgramOverlay::draw(Layer layer, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) {
    zui::Console* con = frame_.console;
    switch (layer) {
    case Layer::centre_print: {
        if (!con) return;
        zui::DrawContext ctx = context(cmds);
        zui::console_draw_centerprint(*con, ctx, zui::kNoCharLimit);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::conback:
        if (frame_.pictures) conback_ = frame_.pictures->get("gfx/conback.lmp", frame_.port);
        return;
    case Layer::console: {
        if (!con) return;
        zui::DrawContext ctx = context(cmds);
        std::optional<zframe::TextureId> back;
        if (conback_) back = conback_->texture;
        zui::console_draw(*con, ctx, back, args.notify, args.centre);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::pause: {
        if (!frame_.pictures) return;
        auto pic = frame_.pictures->get("gfx/pause.lmp", frame_.port);
        if (!pic) return;
        zui::DrawContext ctx = context(cmds);
        const float vw = ctx.width / ctx.scale;
        zui::draw_pic(ctx, std::floor((vw - static_cast<float>(pic->width)) / 2), 48, pic);
        cmds = std::move(ctx.commands);
        return;
    }
    default:
        return;
    }
}

} // namespace zorva::view
