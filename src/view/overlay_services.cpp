/*
 * Draws the 2D layers over a frame by turning each requested layer into draw commands appended
 * through a short-lived DrawContext. frame_begin stores the frame's inputs, which the other
 * drawing and layout methods read, so it has to come first. hud_update then fills `hud_frame_` and
 * the HUD state's rectangles, which the HUD elements are drawn from. draw offers a layer to
 * draw_screen and handles it itself only when that answers false. View 0 takes its data from the
 * host, while higher views take theirs from the source in the layer arguments.
 */
#include "src/view/overlay_services.h"

#include "src/automap/automap.h"
#include "src/hud/sbar.h"
#include "src/hud/screens.h"
#include "src/hud/wheel.h"
#include "src/menu/menu_draw.h"
#include "src/view/frame_assembly.h"

#include "zcore/ascii.h"
#include "zformats/picture.h"
#include "zformats/wad.h"
#include "zframe/render_text.h"
#include "zinput/keys.h"
#include "zserver/local_game.h"
#include "zui/console_draw.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

zcore::Result<zframe::TextureId> PortAtlasTextures::create_texture(uint32_t width, uint32_t height,
                                                                   std::span<const uint8_t> rgba) {
    // The atlas interface has no sampler argument, so the linear clamping one is fixed here; the
    // picture adapter below passes its caller's choice through.
    return port_.create_texture(width, height, rgba, zframe::kSamplerLinearClamp);
}

zcore::Result<zframe::TextureId> PortPicTextures::create_texture(uint32_t width, uint32_t height,
                                                                 std::span<const uint8_t> rgba,
                                                                 zframe::SamplerIndex sampler) {
    return port_.create_texture(width, height, rgba, sampler);
}

zcore::Result<void> PortAtlasTextures::update_texture(zframe::TextureId id, std::span<const uint8_t> rgba) {
    // The caller gives only pixels, so the size sent along is the atlas's constant one.
    return port_.update_texture(id, rgba, zui::kAtlasSize);
}

// A null result is a normal outcome that callers have to expect: the error text goes to the
// console and the program carries on without the atlas. `faces` is taken by value, so on success
// its contents can be moved into the new atlas.
std::shared_ptr<zui::FontAtlas> ui_font_atlas_make(zcore::Result<zui::FontFaces> faces, zui::Console& con) {
    if (!faces) {
        zui::console_print(
            con,
            fmt::format("UI font unavailable ({}): the console uses the game's characters\n", faces.error()));
        return nullptr;
    }
    return zui::font_atlas_new(std::move(*faces));
}

// The record is copied, but the state, host, console and settings it points to are not, so they
// must stay alive until the frame's last layer is drawn. Dropping `conback_` means the console
// gets a background picture only if the conback layer is requested again after this call.
void ProgramOverlay::frame_begin(const OverlayFrame& frame) {
    frame_ = frame;
    conback_.reset();
}

// Takes the command list by move, so `cmds` holds nothing useful until the caller moves
// `ctx.commands` back. A return between those two steps would lose everything drawn so far, which
// is why the drawing methods make their early returns before calling this.
zui::DrawContext ProgramOverlay::context(std::vector<zframe::DrawCmd>& cmds, const LayerArgs* view) const {
    zui::DrawContext ctx;
    ctx.commands = std::move(cmds);
    ctx.font = frame_.font;
    ctx.width = static_cast<float>(frame_.width);
    ctx.height = static_cast<float>(frame_.height);
    // A scale of 0 counts as 1, because layers divide the width and height by it to get HUD units.
    ctx.scale = static_cast<float>(std::max(frame_.scale, 1u));
    // A split-screen view draws into a context of its own size and HUD scale, moved into place later.
    if (view && view->view_scale > 0) {
        // Pixels of the view, not of the frame: a 960 by 540 view at scale 2 measures 480 by 270
        // units. Arguments with a view scale of 0 keep the frame's own size, as set above.
        ctx.width = static_cast<float>(view->view_width);
        ctx.height = static_cast<float>(view->view_height);
        ctx.scale = static_cast<float>(view->view_scale);
    }
    return ctx;
}

// Null when the view's source or the HUD host is absent; callers test for it and draw nothing. A
// higher view never falls back to the main client, which would show another player's data.
const zclient::ClientState* ProgramOverlay::view_client(const LayerArgs& args) const {
    if (args.view > 0) return args.source ? args.source->client : nullptr;
    return frame_.hud_host ? frame_.hud_host->client : nullptr;
}

namespace {

// The overlay's pictures from the program's picture cache, the one the menus draw from: a path
// ("gfx/ranking.lmp") is a picture file of its own, any other name a lump of the game's picture archive.
class SharedPictures final : public hud::HudPicCache {
public:
    explicit SharedPictures(const OverlayFrame& f) {
        if (f.port) textures_.emplace(*f.port);
        source_ = {f.pic_cache, f.search_path, textures_ ? &*textures_ : nullptr};
    }
    // `source_` holds a pointer to this object's own `textures_`, so a copy would go on pointing
    // into the object it was copied from.
    SharedPictures(const SharedPictures&) = delete;
    SharedPictures& operator=(const SharedPictures&) = delete;
    std::optional<zui::Pic> get(std::string_view name) override { return source_.get(name); }

private:
    std::optional<PortPicTextures> textures_;
    draw::PicSource source_;
};

// A message area of the HUD as the console places its text.
zui::ConsoleTextArea console_area_of(const hud::HudMessageArea& a) {
    zui::ConsoleTextArea c;
    c.x = a.rect.x;
    c.y = a.rect.y;
    c.w = a.rect.w;
    c.h = a.rect.h;
    c.colour = {a.colour[0], a.colour[1], a.colour[2], a.colour[3]};
    c.alignment = a.column;
    c.scale = a.text_scale;
    c.bottom = a.bottom ? 1 : 0;
    c.background = a.background ? 1 : 0;
    c.hidden = a.hidden ? 1 : 0;
    return c;
}

} // namespace

HudUpdateResult ProgramOverlay::hud_update() {
    hud::HudState* st = frame_.hud_state;
    hud::HudHost* host = frame_.hud_host;
    // Without a state, a host or its settings nothing is laid out: the result is empty and the
    // console's text areas stay where they were.
    if (!st || !host || !host->cvars) return {};
    // The context serves here for its font, size and scale; whatever ends up in this list is
    // dropped on return.
    std::vector<zframe::DrawCmd> none;
    zui::DrawContext ctx = context(none);
    // Every field is written anew; the texts keep their storage from the last frame.
    hud::hud_update(hud_frame_, *st, *host, ctx);
    // The console prints its notify lines and centre print where the layout placed them; the HUD's
    // units are the console's, both drawn at the frame's scale.
    if (frame_.console) {
        // Has to follow the layout call above, which places the two areas; copied earlier, they
        // would be those of the previous frame.
        frame_.console->notify_area = console_area_of(st->notify);
        frame_.console->centre_area = console_area_of(st->centre);
    }
    if (host->client)
        hud::hud_entry_cache_update(st->changes, st->layout, *host->client, host->addon_weapons,
                                    host->selected_addon, frame_.time);
    return hud::hud_update_result(*st, host->editor.open);
}

// Works from the passed state alone, so it does not depend on frame_begin. Without a server, or
// for a view index past the list, the answer is false, the same as for a trace that reports false.
bool ProgramOverlay::aim_trace(const OverlayState& st, uint32_t view) {
    if (!st.server || view >= st.views.size()) return false;
    const OverlayView& a = st.views[view];
    return zserver::sv_local_aim_trace(*st.server, a.entity, a.eye, a.dir);
}

// Places the current layout in a view of another size without touching the HUD state: the elements
// are measured in a context of the view's size and the rectangles go into the result, next to a
// copy of the layout. It reads the measuring data in `hud_frame_`, so hud_update has to run first.
// A scale of 0 gives an empty result, since it is a divisor here.
HudUpdateResult ProgramOverlay::view_layout(uint32_t w, uint32_t h, uint32_t scale) {
    HudUpdateResult r;
    const hud::HudState* st = frame_.hud_state;
    if (!st || scale == 0) return r;
    std::vector<zframe::DrawCmd> none;
    LayerArgs view;
    view.view_width = w;
    view.view_height = h;
    view.view_scale = scale;
    zui::DrawContext ctx = context(none, &view);
    const std::vector<hud::HudSize> sizes = hud::hud_element_sizes(ctx, st->layout, hud_frame_.measure_info);
    r.elements = st->layout;
    r.rects = hud::hud_layout_place(st->layout, sizes, static_cast<float>(w) / static_cast<float>(scale),
                                    static_cast<float>(h) / static_cast<float>(scale), std::nullopt);
    return r;
}

bool ProgramOverlay::demobar_visible() {
    return frame_.screens && frame_.screens->demo_bar.state != DemoBarState::hidden;
}

void ProgramOverlay::draw_hud_element(std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args,
                                      bool preview) {
    hud::HudState* st = frame_.hud_state;
    hud::HudHost* host = frame_.hud_host;
    // The layout and its rectangles are parallel lists indexed alike; both lengths are tested, so
    // an element that has no rectangle yet is skipped.
    if (!st || !host || args.element_index >= st->layout.size() || args.element_index >= st->rects.size())
        return;
    hud::HudDrawInputs in;
    in.pb_colour = hud_frame_.pb_color;
    in.client = hud_frame_.preview_client ? &*hud_frame_.preview_client : host->client;
    // For a split view this replaces the preview client as well. The client, movement, input
    // sequence and face pain follow the view, while the mission kind, weapons and score flags come
    // from the host for every view.
    if (args.view > 0) in.client = view_client(args);
    if (!in.client) return;
    in.frame = &hud_frame_;
    in.mission_kind = host->mission_kind;
    in.pb_category = hud_frame_.measure_info.pb_type;
    in.editing = host->editor.open;
    in.scratch = &st->text_scratch;
    in.addon_weapons = host->addon_weapons;
    // The editor's preview draws with no addon selected, whatever the player holds.
    in.selected_addon = preview ? hud::kNoAddon : host->selected_addon;
    in.teamplay = host->teamplay;
    in.show_scores = host->show_scores;
    in.movement = args.view > 0 ? (args.source ? args.source->movement : nullptr) : host->movement;
    in.input_sequence =
        args.view > 0 ? (args.source ? args.source->input_sequence : nullptr) : host->input_sequence;
    in.input_sequence_style = hud_frame_.joy_glyphs;
    in.key_name = &zinput::key_name;
    in.face_pain = args.view > 0 ? args.source && args.source->face_pain : host->face_pain;
    in.automap = host->automap;
    SharedPictures pics(frame_);
    zui::DrawContext ctx = context(cmds, &args);
    // A rectangle given by the caller wins over the stored one, so an element can be drawn
    // elsewhere without changing the layout state.
    hud::hud_draw_element(ctx, pics, st->layout[args.element_index],
                          args.rect ? *args.rect : st->rects[args.element_index], in, args.alpha);
    cmds = std::move(ctx.commands);
}

// True means the layer belongs here, even when an input was absent and nothing was drawn; false
// sends draw on to its own switch. Without screen inputs or settings every layer gets false, and
// those known only here then end in draw's default case, which draws nothing.
bool ProgramOverlay::draw_screen(Layer layer, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) {
    ScreenInputs* in = frame_.screens;
    const zcore::CvarRegistry* cv = frame_.cvars;
    if (!in || !cv) return false;
    // Runs one drawing function between taking the command list and handing it back, and returns
    // true so that a case can return the call directly. Cases test their inputs first, so the list
    // is not moved for nothing.
    auto with_context = [&](auto&& draw) {
        zui::DrawContext ctx = context(cmds, &args);
        draw(ctx);
        cmds = std::move(ctx.commands);
        return true;
    };
    switch (layer) {
    case Layer::intermission:
    case Layer::finale: {
        if (!in->client) return true;
        // Pictures with a folder are files of their own; the others are lumps of the picture archive.
        SharedPictures lumps(frame_);
        const ScreenPics pics = [&lumps](std::string_view name) { return lumps.get(name); };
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
    case Layer::inventory_wheel: {
        // A split player's wheel shows in its own view, over its own weapons.
        const bool extra = args.view > 0;
        const hud::InventoryWheelState* wheel =
            extra ? (args.source ? args.source->wheel : nullptr) : in->weapon_wheel;
        const zclient::ClientState* client = extra ? view_client(args) : in->client;
        if (!client || !wheel) return true;
        SharedPictures pics(frame_);
        const zui::GlyphFamily glyphs{in->glyph_style, &zinput::key_name};
        return with_context([&](zui::DrawContext& ctx) {
            hud::inventory_wheel_draw(*wheel, ctx, pics, glyphs, *client, in->gamepad, in->weapon_wheel_key);
        });
    }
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
    case Layer::demobar: {
        // The bar sits on the window's own units, not on the HUD's scale.
        return with_context([&](zui::DrawContext& ctx) {
            // The new scale stays in this context; the next layer starts from the frame's scale
            // again.
            zui::draw_update_scale(ctx);
            const zui::GlyphFamily glyphs{in->glyph_style, &zinput::key_name};
            demobar_draw(ctx, in->demo_bar, glyphs);
            demo_strip_draw(ctx, in->demo_strip, in->demo_bar, glyphs);
        });
    }
    case Layer::speed_text:
        if (!in->speed_text) return true;
        return with_context([&](zui::DrawContext& ctx) { speed_text_draw(ctx, *in->speed_text, *cv); });
    case Layer::perf_elements: {
        // Without the HUD pass (an intermission, split screen) the performance read-outs still show.
        const hud::HudState* st = frame_.hud_state;
        if (!st) return true;
        for (std::size_t i = 0; i < st->layout.size() && i < st->rects.size(); ++i) {
            const hud::HudElement& e = st->layout[i];
            // The test is a range, so it relies on the read-out kinds standing together from
            // HUD_FPS to HUD_VRAM; a kind added between those two would be drawn here as well.
            if (e.hidden || e.kind < hud::HUD_FPS || e.kind > hud::HUD_VRAM) continue;
            LayerArgs a;
            // Fresh arguments instead of the caller's, so that a rectangle meant for the whole
            // layer is not applied to each read-out.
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
    if (draw_screen(layer, cmds, args)) return;
    zui::Console* con = frame_.console;
    switch (layer) {
    case Layer::hud_element:
        draw_hud_element(cmds, args);
        return;
    case Layer::hud_editor_preview: {
        // The HUD editor's page: every element of the layout, so each change shows in the same frame; a
        // hidden one faint, so that it can still be found and placed.
        const hud::HudState* st = frame_.hud_state;
        if (!st) return;
        for (std::size_t i = 0; i < st->layout.size() && i < st->rects.size(); ++i) {
            LayerArgs a = args;
            a.alpha = st->layout[i].hidden ? 0.3f : 1.0f;
            a.element_kind = st->layout[i].kind;
            a.element_index = i;
            draw_hud_element(cmds, a, true);
        }
        return;
    }
    case Layer::automap_overlay:
    case Layer::automap_full: {
        const hud::HudHost* host = frame_.hud_host;
        if (!host || !host->automap || !frame_.cvars) return;
        // Worked on as a copy: the closed flag and the edges set for the small box must not remain
        // in the host's map state.
        automap::AutomapScreen screen = *host->automap;
        if (layer == Layer::automap_overlay) {
            // Below a status bar the box keeps a margin of 10 units, else 30; it ends above the status band.
            const hud::HudState* st = frame_.hud_state;
            const bool bar =
                st && std::any_of(st->layout.begin(), st->layout.end(),
                                  [](const hud::HudElement& e) { return e.kind == hud::HUD_STATUSBAR; });
            screen.view.open = false;
            screen.view_top = bar ? 10.0f : 30.0f;
            // The frame height is turned into units before the band is taken off: 1080 pixels at
            // scale 2 are 540 units, and a band of 48 puts the bottom edge at 492.
            screen.view_bottom =
                static_cast<float>(frame_.height) / static_cast<float>(std::max(frame_.scale, 1u)) -
                args.avail_height;
        }
        zui::DrawContext ctx = context(cmds);
        automap::automap_draw_screen(ctx, screen, *frame_.cvars);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::hud_damage: {
        hud::HudHost* host = frame_.hud_host;
        const std::array<float, 4>* sides = args.view == 0 ? (host ? host->damage_sides : nullptr)
                                                           : (args.source ? args.source->damage : nullptr);
        if (!sides || !frame_.cvars) return;
        zui::DrawContext ctx = context(cmds, &args);
        // A setting that is not registered counts as 1 in both lookups, so the indicator is shown
        // at normal strength.
        hud::hud_draw_damage(*sides, ctx, args.avail_height,
                             zcore::cvar_value(*frame_.cvars, "hud_damageindicator").value_or(1) != 0,
                             zcore::cvar_value(*frame_.cvars, "v_flashscale").value_or(1));
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::hud_crosshair:
    case Layer::hud_hitmarker: {
        if (!frame_.cvars) return;
        zui::DrawContext ctx = context(cmds, &args);
        if (layer == Layer::hud_crosshair)
            hud::hud_draw_crosshair(ctx, args.avail_height, *frame_.cvars, args.locked, args.engaged,
                                    args.colour);
        else
            hud::hud_draw_hitmarker(ctx, args.avail_height, *frame_.cvars, args.alpha, args.colour);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::bullet_time: {
        hud::HudHost* host = frame_.hud_host;
        if (!host || !frame_.cvars) return;
        zui::DrawContext ctx = context(cmds, &args);
        // Here an unregistered setting counts as 0, so the meter flag is off unless the setting
        // exists and is not zero.
        hud::hud_draw_bullet_time(host->bullet_time, ctx,
                                  zcore::cvar_value(*frame_.cvars, "addon_bullet_time_meter").value_or(0) !=
                                      0);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::scorebar: {
        const zclient::ClientState* client = view_client(args);
        if (!client) return;
        SharedPictures pics(frame_);
        zui::DrawContext ctx = context(cmds, &args);
        const float vw = ctx.width / ctx.scale, vh = ctx.height / ctx.scale;
        // Centres a bar 320 units wide with its top 24 units above the bottom edge. At 1280 by 720
        // and scale 3 the view is about 426.7 by 240 units, giving x = 53 and y = 216; rounding
        // down keeps the left edge on a whole unit.
        hud::sbar_draw_scorebar(ctx, pics, *client, std::floor((vw - 320) / 2), vh - 24);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::ranking: {
        const zclient::ClientState* client = view_client(args);
        if (!client) return;
        SharedPictures pics(frame_);
        zui::DrawContext ctx = context(cmds, &args);
        hud::screens_draw_ranking(ctx, pics, *client);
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
    case Layer::split_view:
        split_centre_print(cmds, args);
        return;
    case Layer::conback:
        // Draws nothing: the picture is kept for the console layer, so this layer has to be
        // requested before that one in the same frame. If the picture is not found, the console is
        // drawn with no background texture.
        conback_ = SharedPictures(frame_).get("gfx/conback.lmp");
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
        auto pic = SharedPictures(frame_).get("gfx/pause.lmp");
        if (!pic) return;
        zui::DrawContext ctx = context(cmds);
        const float vw = ctx.width / ctx.scale;
        // Centred across the whole frame, not a split view: with 640 units of width, a picture 128
        // wide starts at 256.
        zui::draw_pic(ctx, std::floor((vw - static_cast<float>(pic->width)) / 2), 48, pic);
        cmds = std::move(ctx.commands);
        return;
    }
    case Layer::menu: {
        if (!frame_.menu || !frame_.cvars || frame_.menu->page == menu::kPageClosed) return;
        // `pics` keeps a pointer to this object, so it is declared first and lives until the menu
        // is drawn. Without a render port the source gets a null texture maker.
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

void ProgramOverlay::split_centre_print(std::vector<zframe::DrawCmd>& cmds, const LayerArgs& args) {
    const zui::Console* from =
        args.view == 0 ? frame_.console : (args.source ? args.source->console : nullptr);
    // The message ends at the moment its end time is reached: with an end of 12.0 and a clock of
    // 12.0 nothing is drawn.
    if (!from || !(from->centre_end > from->console_time)) return;
    // A scratch console carries the view's lines, its clock and the placement of the view's layout.
    zui::Console scratch;
    scratch.centre_lines = from->centre_lines;
    scratch.centre_start = from->centre_start;
    scratch.centre_end = from->centre_end;
    scratch.console_time = from->console_time;
    const hud::HudState* st = frame_.hud_state;
    // Without a rectangle, or with an index outside the layout, the scratch console keeps its
    // default area. The source console is only read, so its own placement for the full frame is
    // untouched.
    if (st && args.rect && args.element_index < st->layout.size()) {
        scratch.centre_area =
            console_area_of(hud::hud_message_area(st->layout[args.element_index], *args.rect));
    }
    if (scratch.centre_area.hidden) return;
    zui::DrawContext ctx = context(cmds, &args);
    zui::console_draw_centerprint(scratch, ctx, zui::kNoCharLimit);
    cmds = std::move(ctx.commands);
}

} // namespace zorva::view
