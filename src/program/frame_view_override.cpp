/*
 * Runs the client-side program's view call once the engine's instances for the frame are gathered,
 * and merges what it answers back into the frame. The engine's instances are set aside, the
 * program gets the screen size, camera and a drawing list, and its call fills the shared scene in
 * the host. That scene is then turned into a plain answer which the view code combines with the
 * engine's instances, writing the final instances and lights to the frame. The scene must be reset
 * before each call and read only after it.
 */
#include "src/program/frame_view_override.h"

#include "src/program/cszc_host.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/view/frame_view_override.h"
#include "zui/draw2d.h"

#include <algorithm>
#include <unordered_set>

namespace zorva::program {

namespace {

// Frame and skin numbers are unsigned on the program's side and signed in the instance, so
// anything above INT32_MAX stops there instead of turning negative. The second frame becomes the
// old frame that the blend works from.
view::EntityInstance to_instance(const cszc::SceneEntity& s) {
    view::EntityInstance e;
    e.kind = 0;
    e.model = s.model;
    e.origin = s.origin;
    e.angles = s.angles;
    e.frame = static_cast<int32_t>(std::min<uint32_t>(s.frame, INT32_MAX));
    e.old_frame = static_cast<int32_t>(std::min<uint32_t>(s.frame2, INT32_MAX));
    e.frame_blend = s.lerp;
    e.skin = static_cast<int32_t>(std::min<uint32_t>(s.skin, INT32_MAX));
    e.alpha = s.alpha;
    e.entity = s.entity;
    if (s.colours) {
        e.has_colours = 1;
        // Four bits of each colour are kept, the first in the low byte and the second in the high
        // byte: 4 and 13 pack to 4 + 13 * 256 = 3332.
        e.colours = static_cast<uint16_t>(((*s.colours)[0] & 15) | ((*s.colours)[1] & 15) << 8);
    }
    e.is_view_model = s.view_flag;
    return e;
}

} // namespace

void cszc_view_override(Host& host, view::FrameContext& frame) {
    const auto fn = cszc::cszc_entry(host.cszc, cszc::CszcEntry::UpdateView);
    const bool has_3d = frame.in.has_view && frame.in.client && frame.in.main_view.warp_mode != -1;
    // This return comes before anything is moved out of the frame, so a frame that doesn't qualify
    // keeps its instances untouched.
    if (!fn || !has_3d || frame.desc.views.size() > 1) return;
    std::vector<view::EntityInstance> engine = std::move(frame.instances);
    // A moved-from vector has no promised contents, so it is cleared before the merged instances
    // are written to it.
    frame.instances.clear();
    view::ViewBlock& main = frame.in.main_view;
    cszc::CszcCallContext ctx = cszc_context(host);
    // Scale and sizes are held at 1 or more, so the divisions below can't meet a zero. A window of
    // 1920 by 1080 at scale 2 is a screen of 960 by 540 to the program.
    const float scale = static_cast<float>(std::max(frame.scale, 1u));
    const float w = static_cast<float>(std::max(frame.width, 1u)),
                h = static_cast<float>(std::max(frame.height, 1u));
    ctx.window_size = {std::max(frame.width, 1u), std::max(frame.height, 1u)};
    ctx.screen_size = {w / scale, h / scale};
    ctx.frame_time = frame.in.dt;
    const float fov = main.fov > 1 ? main.fov : 90;
    ctx.player_view = cszc::CszcView{main.origin, main.angles, fov};
    // A program with a view call has no HUD call: what it draws here is its HUD, under the engine's
    // overlay, which the frame builds after this.
    zui::DrawContext draw;
    draw.width = w;
    draw.height = h;
    draw.scale = scale;
    // The context points at a local list, so its commands must be copied out before this function
    // ends.
    ctx.draw = &draw;
    cszc::cszc_set_globals(host.cszc, ctx);
    // The scene lives in the host between frames; without the reset, last frame's entities and
    // lights could be drawn again.
    cszc::cszc_scene_reset(host.cszc.scene, {main.origin, main.angles, fov}, ctx.screen_size);
    cszc::cszc_param_float(host.cszc, 0, ctx.screen_size[0]);
    cszc::cszc_param_float(host.cszc, 1, ctx.screen_size[1]);
    const bool game_keys = host.input.key_destination == zinput::KEY_GAME && !menu_shown(host);
    cszc::cszc_param_float(host.cszc, 2, game_keys ? 1.0f : 0.0f);
    (void)cszc::cszc_call(host.cszc, *fn, ctx);
    auto& drawn = frame.desc.draw_commands;
    drawn.insert(drawn.end(), draw.commands.begin(), draw.commands.end());

    const cszc::CszcScene& s = host.cszc.scene;
    view::ViewOverrideAnswer a;
    // With no camera from the scene, the answer's camera fields and its rendered mark keep their
    // defaults.
    if (const auto camera = cszc::cszc_view_override(s)) {
        a.scene_rendered = true;
        a.origin = camera->origin;
        a.angles = camera->angles;
        a.fov = camera->fov_x;
    }
    a.draw_hud = s.view_flags[1];
    a.draw_crosshair = s.view_flags[2];
    a.add_world_entities = s.engine_entities[0];
    a.add_view_models = s.engine_entities[1];
    for (const cszc::SceneEntity& e : s.entities) a.entities.push_back(to_instance(e));
    for (const cszc::SceneLight& l : s.lights)
        a.lights.push_back(zframe::DynamicLight{
            {l.origin.x, l.origin.y, l.origin.z}, l.radius, 0, {l.colour.x, l.colour.y, l.colour.z}, 0});
    // Only models the frame loaded are drawn: a program's number is its own business until it names one.
    std::unordered_set<zframe::ModelId> known;
    for (const view::ModelLoadResult& m : frame.state.model_table) known.insert(m.handle);
    for (const auto& [name, m] : frame.state.model_cache.entries) known.insert(m.handle);
    // Handle 0 is never accepted as a model, even if a table entry carries it.
    known.erase(0);
    const auto sw = view::view_override_apply(
        main, std::move(engine), a, [&known](zframe::ModelId id) { return known.contains(id); },
        frame.instances, frame.desc.dlights);
    frame.in.overlay.draw_hud = sw.draw_hud;
    frame.in.overlay.draw_crosshair = sw.draw_crosshair;
}

void cszc_view_override_install(Host& host) {
    // The hook keeps a reference to the host, which must outlive it.
    host.frame_assembly.cszc_view_override = [&host](view::FrameContext& frame) {
        cszc_view_override(host, frame);
    };
}

} // namespace zorva::program
