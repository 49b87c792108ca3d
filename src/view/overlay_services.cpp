#include "src/view/overlay_services.h"

#include "src/hud/sbar.h"
#include "src/hud/screens.h"
#include "src/menu/menu_draw.h"
#include "src/view/frame_assembly.h"

#include "zcore/ascii.h"
#include "zformats/picture.h"
#include "zformats/wad.h"
#include "zframe/render_text.h"
#include "zui/console_draw.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

std::optional<zui::Pic> PictureCache::upload(Entry& e, std::span<const uint8_t> lmp, FrameRenderPort* port) {
    auto image = zformats::lmp_read(lmp);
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

std::optional<zui::Pic> PictureCache::get_lump(std::string_view name, FrameRenderPort* port) {
    const std::string key = "gfx.wad:" + std::string(name);
    auto it = entries_.find(key);
    if (it != entries_.end() && (it->second.missing || it->second.pic)) return it->second.pic;
    if (it == entries_.end()) it = entries_.emplace(key, Entry{}).first;
    if (!lumps_) {
        lumps_.emplace();
        if (auto bytes = files ? files("gfx.wad") : std::nullopt)
            if (auto wad = zformats::wad_read(*bytes))
                for (auto& lump : wad->lumps) lumps_->emplace(lump.name, std::move(lump.data));
    }
    auto lump = lumps_->find(zcore::ascii_lower(name));
    if (lump == lumps_->end()) {
        it->second.missing = true;
        return std::nullopt;
    }
    return upload(it->second, lump->second, port);
}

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
    return upload(e, *bytes, port);
}

zcore::Result<zframe::TextureId> PortAtlasTextures::create_texture(uint32_t width, uint32_t height,
                                                                   std::span<const uint8_t> rgba) {
    return port_.create_texture(width, height, rgba, zframe::kSamplerLinearClamp);
}

zcore::Result<zframe::TextureId> PortPicTextures::create_texture(uint32_t width, uint32_t height,
                                                                 std::span<const uint8_t> rgba,
                                                                 zframe::SamplerIndex sampler) {
    return port_.create_texture(width, height, rgba, sampler);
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

namespace {

// The HUD's pictures, from the game's picture archive through the overlay's cache.
class LumpPictures final : public hud::HudPicCache {
public:
    LumpPictures(PictureCache* cache, FrameRenderPort* port) : cache_(cache), port_(port) {}
    std::optional<zui::Pic> get(std::string_view name) override {
        if (!cache_) return std::nullopt;
        // A path ("gfx/ranking.lmp") is a picture file of its own, anything else a lump of the archive.
        if (name.find('/') != std::string_view::npos) return cache_->get(name, port_);
        return cache_->get_lump(name, port_);
    }

private:
    PictureCache* cache_;
    FrameRenderPort* port_;
};

} // namespace

HudUpdateResult ProgramOverlay::hud_update() {
    hud::HudState* st = frame_.hud_state;
    hud::HudHost* host = frame_.hud_host;
    if (!st || !host || !host->cvars) return {};
    std::vector<zframe::DrawCmd> none;
    zui::DrawContext ctx = context(none);
    // Every field is written anew; the texts keep their storage from the last frame.
    hud::hud_update(hud_frame_, *st, *host, ctx);
    if (host->client) hud::hud_entry_cache_update(*st, st->layout, *host->client, {}, 255, frame_.time);
    return hud::hud_update_result(*st, host->editor.open);
}

void ProgramOverlay::draw_hud_element(std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) {
    hud::HudState* st = frame_.hud_state;
    hud::HudHost* host = frame_.hud_host;
    if (!st || !host || args.element_index >= st->layout.size() || args.element_index >= st->rects.size())
        return;
    hud::HudDrawInputs in;
    in.pb_colour = hud_frame_.pb_color;
    in.client = hud_frame_.preview_client ? &*hud_frame_.preview_client : host->client;
    in.frame = &hud_frame_;
    in.mission_kind = host->mission_kind;
    in.pb_category = hud_frame_.measure_info.pb_type;
    in.editing = host->editor.open;
    in.scratch = &st->text_scratch;
    in.addon_weapons = host->addon_weapons;
    in.selected_addon = host->selected_addon;
    in.teamplay = host->teamplay;
    in.show_scores = host->show_scores;
    in.movement = host->movement;
    LumpPictures pics(frame_.pictures, frame_.port);
    zui::DrawContext ctx = context(cmds);
    hud::hud_draw_element(ctx, pics, st->layout[args.element_index], st->rects[args.element_index], in,
                          args.alpha);
    cmds = std::move(ctx.commands);
}

bool ProgramOverlay::draw_screen(Layer layer, std::vector<zframe::DrawCmd>& cmds) {
    ScreenInputs* in = frame_.screens;
    const zcore::CvarRegistry* cv = frame_.cvars;
    if (!in || !cv) return false;
    auto with_context = [&](auto&& draw) {
        zui::DrawContext ctx = context(cmds);
        draw(ctx);
        cmds = std::move(ctx.commands);
        return true;
    };
    switch (layer) {
    case Layer::intermission:
    case Layer::finale: {
        if (!in->client) return true;
        // Pictures with a folder are files of their own; the others are lumps of the picture archive.
        const ScreenPics pics = [this](std::string_view name) -> std::optional<zui::Pic> {
            if (!frame_.pictures) return std::nullopt;
            if (name.find('/') != std::string_view::npos) return frame_.pictures->get(name, frame_.port);
            return frame_.pictures->get_lump(name, frame_.port);
        };
        LumpPictures lumps(frame_.pictures, frame_.port);
        const NumberDrawer numbers = [&lumps](zui::DrawContext& c, float x, float y, int32_t value,
                                              int32_t digits) {
            hud::sbar_draw_num(c, lumps, x, y, value, digits);
        };
        return with_context([&](zui::DrawContext& ctx) {
            intermission_overlay_draw(ctx, pics, numbers, *in->client, *cv, frame_.console);
        });
    }
    case Layer::press_continue:
        if (!in->client || in->key_dest != zinput::KEY_GAME) return true;
        return with_context([&](zui::DrawContext& ctx) {
            press_to_continue_draw(ctx, *in->client, in->ranking, in->gamepad);
        });
    case Layer::equip_wheel:
        return with_context([&](zui::DrawContext& ctx) { equip_wheel_draw(ctx, *in); });
    case Layer::captions: {
        const hud::HudState* st = frame_.hud_state;
        if (!st) return true;
        const bool editing = frame_.hud_host && frame_.hud_host->editor.open;
        const CaptionStyle style = caption_style_read(st->layout, st->rects, *cv, editing);
        return with_context([&](zui::DrawContext& ctx) { captions_draw(ctx, in->captions, style); });
    }
    case Layer::touch:
        if (!in->input) return true;
        return with_context([&](zui::DrawContext& ctx) {
            touch_overlay_draw(ctx, *in->input, *cv, in->client ? in->client->intermission : 0);
        });
    case Layer::speed_text:
        if (!in->speed_text) return true;
        return with_context([&](zui::DrawContext& ctx) { speed_text_draw(ctx, *in->speed_text, *cv); });
    case Layer::perf_elements: {
        // Without the HUD pass (an intermission, split screen) the performance read-outs still show.
        const hud::HudState* st = frame_.hud_state;
        if (!st) return true;
        for (std::size_t i = 0; i < st->layout.size() && i < st->rects.size(); ++i) {
            const hud::HudElement& e = st->layout[i];
            if (e.hidden || e.kind < hud::HUD_FPS || e.kind > hud::HUD_VRAM) continue;
            LayerArgs a;
            a.element_index = i;
            draw_hud_element(cmds, a);
        }
        return true;
    }
    default:
        return false;
    }
}

void ProgramOverlay::draw(Layer layer, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) {
    if (draw_screen(layer, cmds)) return;
    zui::Console* con = frame_.console;
    switch (layer) {
    case Layer::hud_element:
        draw_hud_element(cmds, args);
        return;
    case Layer::hud_editor_preview: {
        // The HUD editor's page: every shown element in full, so each change shows in the same frame.
        const hud::HudState* st = frame_.hud_state;
        if (!st) return;
        for (std::size_t i = 0; i < st->layout.size() && i < st->rects.size(); ++i) {
            if (st->layout[i].hidden) continue;
            LayerArgs a = args;
            a.alpha = 1;
            a.element_kind = st->layout[i].kind;
            a.element_index = i;
            draw_hud_element(cmds, a);
        }
        return;
    }
    case Layer::hud_damage: {
        hud::HudHost* host = frame_.hud_host;
        if (!host || !host->damage_sides || !frame_.cvars || args.view != 0) return;
        zui::DrawContext ctx = context(cmds);
        hud::hud_draw_damage(*host->damage_sides, ctx, args.avail_height,
                             zcore::cvar_value(*frame_.cvars, "hud_damageindicator").value_or(1) != 0,
                             zcore::cvar_value(*frame_.cvars, "v_flashscale").value_or(1));
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::hud_crosshair:
    case Layer::hud_hitmarker: {
        if (!frame_.cvars) return;
        zui::DrawContext ctx = context(cmds);
        // No aim-assist target is tracked yet: the lock-on brackets and the label stay off.
        if (layer == Layer::hud_crosshair)
            hud::hud_draw_crosshair(ctx, args.avail_height, *frame_.cvars, false, false, args.colour);
        else
            hud::hud_draw_hitmarker(ctx, args.avail_height, *frame_.cvars, args.alpha, args.colour);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::bullet_time: {
        hud::HudHost* host = frame_.hud_host;
        if (!host || !frame_.cvars) return;
        zui::DrawContext ctx = context(cmds);
        hud::hud_draw_bullet_time(host->bullet_time, ctx,
                                  zcore::cvar_value(*frame_.cvars, "addon_bullet_time_meter").value_or(0) !=
                                      0);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::scorebar: {
        hud::HudHost* host = frame_.hud_host;
        if (!host || !host->client) return;
        LumpPictures pics(frame_.pictures, frame_.port);
        zui::DrawContext ctx = context(cmds);
        const float vw = ctx.width / ctx.scale, vh = ctx.height / ctx.scale;
        hud::sbar_draw_scorebar(ctx, pics, *host->client, std::floor((vw - 320) / 2), vh - 24);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::ranking: {
        hud::HudHost* host = frame_.hud_host;
        if (!host || !host->client) return;
        LumpPictures pics(frame_.pictures, frame_.port);
        zui::DrawContext ctx = context(cmds);
        hud::screens_draw_ranking(ctx, pics, *host->client);
        cmds = std::move(ctx.commands);
        return;
    }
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
    case Layer::menu: {
        if (!frame_.menu || !frame_.cvars || frame_.menu->page == menu::kPageClosed) return;
        std::optional<PortPicTextures> textures;
        if (frame_.port) textures.emplace(*frame_.port);
        const draw::PicSource pics{frame_.pic_cache, frame_.search_path, textures ? &*textures : nullptr};
        zui::DrawContext ctx = context(cmds);
        menu::menu_draw(*frame_.menu, ctx, pics, *frame_.cvars, frame_.time);
        cmds = std::move(ctx.commands);
        return;
    }
    default:
        return;
    }
}

} // namespace zorva::view
