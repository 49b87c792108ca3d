/*
 * Builds one frame's description from the client state, the console variables and the host's
 * inputs, and hands it to the render port. host_render_frame holds the sequence; the helpers and
 * the stages each add to a shared FrameContext, so their order decides what a step can see and
 * what a later one may still clear. Without a 3D view the world part is skipped, but overlay,
 * settings and render call still happen. FrameAssemblyState carries the line arrays, the last
 * settings and the last HUD from one frame to the next.
 */
#include "src/view/frame_assembly.h"

#include "src/view/frame_lines.h"
#include "src/view/frame_split.h"

#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zframe/render_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

// Notes the step only when a trace list is set, which gives the order in which the frame's parts
// ran.
void trace(FrameContext& ctx, std::string_view tag) {
    if (ctx.state.trace) ctx.state.trace->emplace_back(tag);
}

// The name is noted before the stage runs, so whatever the stage traces itself follows it.
// state.stages must be set, since it is used without a test.
void run(FrameContext& ctx, Stage s) {
    trace(ctx, stage_name(s));
    ctx.state.stages->run(s, ctx);
}

// The fallback covers only a variable with no value to give; a NaN value is passed on for the
// caller to deal with.
float cvar_or(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    auto v = zcore::cvar_value(cvars, name);
    return v ? *v : fallback;
}

void console_settings(FrameContext& ctx) {
    const auto& cv = *ctx.in.cvars;
    float notify = cvar_or(cv, "con_notifytime", 3);
    // NaN needs its own test because std::max would return it unchanged; negative times become 0.
    ctx.state.console_notify_time = std::isnan(notify) ? 3.0f : std::max(notify, 0.0f);
    ctx.state.console_alpha = cvar_or(cv, "scr_conalpha", 1);
    if (ctx.in.console) {
        ctx.in.console->modern = cvar_or(cv, "con_modern", 1) != 0;
        ctx.in.console->view.notify_time = ctx.state.console_notify_time;
        ctx.in.console->view.background_alpha = ctx.state.console_alpha;
    }
}

// The UI font follows `ui_menufont` and `ui_fontfile`; its texture is made on the first frame.
void font_settings_refresh(FrameContext& ctx) {
    auto& st = ctx.state;
    // Runs before the overlay is built, so text laid out this frame already uses a changed font.
    if (!st.font || !st.render_port || !ctx.in.console) return;
    zui::FontSettings fs;
    fs.menu_font = zcore::float_to_int(cvar_or(*ctx.in.cvars, "ui_menufont", 0));
    if (const zcore::Cvar* file = zcore::cvar_get(*ctx.in.cvars, "ui_fontfile")) fs.font_file = file->text;
    PortAtlasTextures textures(*st.render_port);
    zui::font_apply_settings(*st.font, textures, fs, st.font_files, *ctx.in.console);
}

// The glyphs drawn for the first time this frame reach the atlas texture before the render call.
void font_upload(FrameContext& ctx) {
    auto& st = ctx.state;
    if (!st.font || !st.render_port || !ctx.in.console) return;
    PortAtlasTextures textures(*st.render_port);
    zui::font_atlas_upload(*st.font, textures, *ctx.in.console);
}

// Stage 6.1: view settings, suppression list, extra views, hit-stop kick, chase, visible weapons and the
// main view's entities (the host has read the water warp at the camera).
void view_prelude(FrameContext& ctx, const FrameViewSettings& settings) {
    auto& st = ctx.state;
    auto& in = ctx.in;
    const auto& cv = *in.cvars;
    trace(ctx, "prelude");
    // The client pointer can be used untested because host_render_frame calls this only with a 3D
    // view, which requires a client. The list must be ready before view_entities_gather, which
    // receives it as part of main_view.
    model_suppression_build(in.model_bindings, in.client->model_precache, st.main_view.model_suppressed);
    st.extra_views = extra_views_needed(in.client && !in.client->portal_ends.empty(), cv) ? 1 : 0;
    // Cleared first, so that a kick from an earlier frame does not linger when no slot applies
    // now.
    st.hit_stop = {};
    if (in.local_server && in.client) {
        // Player entities count from 1 and slots from 0, so entity 1 reads slot 0. Entity 0 is
        // also sent to slot 0, as subtracting from it could not give a valid slot.
        uint64_t slot = in.client->view_entity > 0 ? in.client->view_entity - 1 : 0;
        if (slot < in.hit_stops.size()) st.hit_stop = hit_stop_kick(in.hit_stops[slot], in.server_time);
    }
    st.chase = in.chase_mode != 0 ? 1 : 0;
    st.main_view.chase_view = st.chase;
    st.vwep = cvar_or(cv, "cl_vwep", 0) != 0 ? 1 : 0;
    // The local server's weapon names stand for what each player holds; a remote game is heard instead.
    if (st.vwep && in.local_server)
        st.net_names = in.client_weapon_models;
    else
        st.net_names.reset();
    // Told even when visible weapons are off, and before the gathering below that is given the
    // same port.
    if (st.vwep_port) st.vwep_port->frame_begin(st.vwep != 0, st.net_names);
    EntityGatherInputs g;
    g.lerp_models = settings.lerp_models != 0;
    g.lerp_move = settings.lerp_move != 0;
    g.models = st.model_table;
    g.cache = &st.model_cache;
    g.loader = st.model_loader.get();
    g.placements = in.client->beam_segments;
    g.vwep = st.vwep_port.get();
    view_entities_gather(st.main_view, *in.client, g, ctx.instances);
    // This pass reaches only what has been gathered so far; instances that later stages add keep
    // the mask they set themselves.
    for (auto& inst : ctx.instances)
        if (inst.view_only) inst.view_mask = 1;
}

void lights_and_contents(FrameContext& ctx, const FrameViewSettings& settings) {
    auto& in = ctx.in;
    trace(ctx, "lights");
    frame_lights_gather(in.client->dlights, in.client->time, ctx.state.addon_lights, ctx.desc.dlights);
    // Test lights go behind the gathered ones, so they come last in the list.
    ctx.desc.dlights.insert(ctx.desc.dlights.end(), in.test_lights.begin(), in.test_lights.end());
    // The local server's hull is preferred and the client's world is the second choice; with
    // neither, -1 stands and the tint is worked out from that.
    int32_t contents = -1;
    if (in.local_server && in.have_server_hull)
        contents = contents_server_hull(in.server_hull, in.server_planes, in.main_view.origin);
    else if (in.client_world)
        contents = contents_client_world(*in.client_world, in.main_view.origin);
    std::array<float, 4> tint{};
    view_calc_blend(tint, ctx.state.main_view, in.client->items, in.client->intermission != 0, contents,
                    in.dt, settings.flash_scale, settings.cshift);
    // Parked here for now: host_render_frame later replaces the whole default view and passes this
    // tint back in.
    ctx.desc.default_view.blend = tint;
}

void statistics_overlay(FrameContext& ctx, const zframe::RenderSettings& s) {
    if (!ctx.state.render_port) return;
    // The counts are read before this frame goes to the renderer, so they cannot include it.
    auto lines =
        frame_statistics_lines(s.show_speeds != 0, s.show_tris, ctx.state.render_port->wireframe_supported(),
                               ctx.state.render_port->counts());
    // Layout is done in virtual units and multiplied by the scale when drawn. At 1280 pixels and
    // scale 4 the width is 320, so a line of 20 characters takes 160 and starts at 320 - 160 - 8 =
    // 152.
    const float sc = static_cast<float>(ctx.scale);
    const float vw = static_cast<float>(ctx.width) / sc;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = zcore::lang_translate(zcore::lang_current(), lines[i]);
        float tw = static_cast<float>(text.size()) * 8.0f;
        float y = 20.0f + 9.0f * static_cast<float>(i);
        // A line too long for the screen starts at the left edge and runs off the right one.
        float x = std::max(vw - tw - 8.0f, 0.0f);
        // The dark backing is queued ahead of its letters, with 3 units to spare on either side.
        ctx.desc.draw_commands.push_back(
            zframe::DrawFill{(x - 3) * sc, (y - 1) * sc, (tw + 6) * sc, 9 * sc, {0, 0, 0, 0.65f}});
        // One command goes out for each byte of the translated text, with the byte as the glyph
        // number.
        for (std::size_t k = 0; k < text.size(); ++k)
            ctx.desc.draw_commands.push_back(zframe::DrawCharacter{static_cast<uint8_t>(text[k]),
                                                                   (x + 8.0f * static_cast<float>(k)) * sc,
                                                                   y * sc,
                                                                   8 * sc,
                                                                   {1, 1, 1, 1}});
    }
}

// A `gl_texturemode` value that names no filter mode keeps the mode in force; the console says so once
// for each such value.
void texture_mode_report(FrameAssemblyState& state, const FrameInputs& in) {
    const zcore::Cvar* cvar = in.cvars ? zcore::cvar_get(*in.cvars, "gl_texturemode") : nullptr;
    const std::string text = cvar ? cvar->text : std::string();
    // A blank or known value wipes the remembered one, so the same wrong name is reported again if
    // it returns after a good one.
    if (texture_mode_text_blank(text) || zframe::tex_filter_mode_parse(text)) {
        state.texture_mode_refused.clear();
        return;
    }
    if (text == state.texture_mode_refused) return;
    // Remembered even when there is no console to print to, so the message does not turn up late.
    state.texture_mode_refused = text;
    if (in.console)
        zui::console_print(
            *in.console, zcore::lang_format(
                             zcore::lang_translate(zcore::lang_current(),
                                                   "gl_texturemode: unknown mode {}, kept the current one\n"),
                             {text}));
}

} // namespace

// The list must follow the order of the Stage values, because the value is used as the index
// without a range check. A new stage needs its name at the same position.
std::string_view stage_name(Stage s) {
    static constexpr std::string_view kNames[] = {
        "shader_presets",
        "shell_env_font",
        "impact_events",
        "debris",
        "ghost",
        "addon_view_models",
        "addon_world_models",
        "goggles",
        "particles",
        "addon_beams",
        "effects",
        "impact_marks",
        "debug_overlays",
        "extra_view_completion",
        "explosion_sprites",
        "view_override",
        "perf_samples",
        "cszc_draw_hud",
        "font_upload",
    };
    return kNames[static_cast<std::size_t>(s)];
}

uint32_t ui_scale(uint32_t height) {
    // A height of 1080 gives 4. Anything under 240 divides to 0 and is raised to 1, and from 1920
    // up the scale stays at 8.
    return std::clamp(height / 240u, 1u, 8u);
}

zframe::RenderEntity to_render_entity(const EntityInstance& e) {
    zframe::RenderEntity r;
    r.kind = e.kind;
    r.vertex_word_offset = e.first_packed;
    r.vertex_translation = {e.quant_origin.x, e.quant_origin.y, e.quant_origin.z};
    r.vertex_scale = {e.quant_step.x, e.quant_step.y, e.quant_step.z};
    r.vertex_radius = e.radius;
    r.model = e.model;
    r.origin = {e.origin.x, e.origin.y, e.origin.z};
    r.angles = {e.angles.x, e.angles.y, e.angles.z};
    // Negative numbers are cut to 0 before the cast, which would otherwise turn -1 into
    // 4294967295.
    r.frame = static_cast<uint32_t>(std::max(e.frame, 0));
    r.previous_frame = static_cast<uint32_t>(std::max(e.old_frame, 0));
    r.frame_blend = e.frame_blend;
    r.skin = static_cast<uint32_t>(std::max(e.skin, 0));
    r.alpha = e.alpha;
    r.key = e.entity;
    r.colour_flag = e.has_colours;
    // Undoes the packing of the samples: 3332 splits into top colour 4 and bottom colour 13.
    r.top_colour = static_cast<uint8_t>(e.colours & 0xFF);
    r.bottom_colour = static_cast<uint8_t>(e.colours >> 8);
    r.view_model = e.is_view_model;
    // Packs four marks into bits 0 to 3, so a highlighted player gives 1 + 2 = 3. Each field has
    // to be 0 or 1, or it would spill into its neighbours' bits.
    r.flags = static_cast<uint8_t>(e.highlight | e.is_player << 1 | e.view_only << 2 | e.chase_body << 3);
    r.view_mask = e.view_mask;
    r.goggles_class = e.goggles_class;
    return r;
}

// The tint comes in separately because it is not part of the view block; the caller saves it from
// the view that this result replaces.
zframe::DefaultView to_default_view(const ViewBlock& v, const std::array<float, 4>& blend) {
    zframe::DefaultView d;
    d.kind = v.warp_mode;
    d.time = v.warp_time;
    d.origin = {v.origin.x, v.origin.y, v.origin.z};
    d.angles = {v.angles.x, v.angles.y, v.angles.z};
    d.fov = v.fov;
    d.status_rows = v.status_band;
    d.warp_amount = v.speed_term;
    d.blend = blend;
    return d;
}

std::vector<std::string> frame_statistics_lines(bool show_speeds, uint32_t show_tris, bool wireframe,
                                                const RendererCounts& c) {
    std::vector<std::string> out;
    // A request for wireframe that cannot be met comes before the speed figures and hides them.
    // With neither setting on, the list stays empty and nothing is drawn.
    if (show_tris != 0 && !wireframe) {
        out.push_back(fmt::format("{} tris", c.triangles));
        out.emplace_back("Wireframe unavailable");
    } else if (show_speeds) {
        out.push_back(fmt::format("{} wpoly  {} epoly  {} tris", c.world_polys, c.entity_polys, c.triangles));
        out.push_back(fmt::format("{} leaves  {} draws", c.leaves, c.draws));
    } else if (show_tris != 0) {
        out.push_back(fmt::format("{} tris", c.triangles));
    }
    return out;
}

// Returns true only when the render call succeeded. Without a render port or variables it leaves
// before touching anything; past that point the overlay and the stages must be set. It also writes
// to its inputs: view settings may be filled in and the client's temporary effect points are used
// up.
bool host_render_frame(FrameAssemblyState& state, FrameInputs& in) {
    if (!state.render_port || !in.cvars) return false;
    ++state.frames;
    FrameContext ctx{state, in, {}, {}, 0, 0, 1};
    const auto& cv = *in.cvars;
    // A warp mode of -1 rules out the 3D part even when there is a view and a client.
    const bool has_3d = in.has_view && in.client && in.main_view.warp_mode != -1;

    // 1-5.
    if (ShaderPresetPort* presets = state.render_port->shader_presets())
        shader_preset_update(state.shader_presets, cv, *presets, [&](const std::string& line) {
            if (in.console) zui::console_print(*in.console, line);
        });
    run(ctx, Stage::shader_presets);
    trace(ctx, "2d_setup");
    // Read anew each frame, so a changed size takes effect at once; overlay and statistics are
    // laid out from these numbers.
    std::tie(ctx.width, ctx.height) = state.render_port->size();
    ctx.scale = ui_scale(ctx.height);
    trace(ctx, "console_settings");
    console_settings(ctx);
    run(ctx, Stage::shell_env_font);
    if (state.shell_env_refresh) state.shell_env_refresh();
    font_settings_refresh(ctx);
    trace(ctx, "frame_lists");
    ctx.desc.default_view = zframe::DefaultView{};
    // These 64 values stand when there is no client; otherwise light_styles_fill is given the
    // array further down.
    ctx.desc.light_styles.assign(64, 256);
    // The batch's arrays are the host's, lent to the frame and given back empty.
    ctx.desc.lines = std::move(state.lines);
    line_batch_clear(ctx.desc.lines);

    SettingsInputs si;
    si.cvars = in.cvars;
    si.map = in.map_alphas;
    si.local_single_player = in.local_single_player;
    si.player_slots = in.client ? in.client->max_clients : 1;
    si.bullet_time_active = in.bullet_time_active;
    si.sky_wind = state.sky_wind;
    si.time = in.client ? in.client->time : 0;
    // Last frame's mode is passed on so that an unknown gl_texturemode has something to fall back
    // to; on the first frame there is none.
    si.texture_mode_in_force = state.last_settings ? state.last_settings->texture_mode : std::nullopt;

    // 6. The 3D part.
    if (has_3d) {
        trace(ctx, "3d");
        // Settings already supplied by the host are kept. The copy below holds for the whole 3D
        // part, even if a stage changes the stored ones.
        if (!in.view_settings) in.view_settings = frame_view_settings_read(cv);
        const FrameViewSettings settings = *in.view_settings;
        view_prelude(ctx, settings);
        run(ctx, Stage::impact_events);
        run(ctx, Stage::debris);
        run(ctx, Stage::ghost);
        // Drops the gathered entities, the debris and the ghost together. What the add-on stages
        // below append, and the view weapon, come later and stay.
        if (cvar_or(cv, "r_drawentities", 1) == 0) ctx.instances.clear();
        run(ctx, Stage::addon_view_models);
        run(ctx, Stage::addon_world_models);
        trace(ctx, "view_weapon");
        // Kind 2 marks a view weapon that is not to be drawn.
        if (in.view_weapon.kind != 2) ctx.instances.push_back(in.view_weapon);
        run(ctx, Stage::goggles);
        // Read after the goggles stage, which has access to the inputs through the context.
        si.goggles_mode = in.goggles_mode;
        run(ctx, Stage::particles);
        // Turning this off skips only the client's own particles; those that stages put into the
        // description remain.
        if (cvar_or(cv, "r_particles", 1) != 0) {
            const auto& ps = in.client->particles;
            ctx.desc.particles.reserve(ps.size());
            for (std::size_t i = 0; i < ps.size(); ++i)
                ctx.desc.particles.push_back(
                    zframe::RenderParticle{{ps.ox[i], ps.oy[i], ps.oz[i]}, 1.0f, ps.color[i]});
        }
        // The portal gun's and the railgun's effects come first, then the grenade arc, the other add-ons'
        // effects, blood, hits and tracers: later geometry draws over earlier.
        run(ctx, Stage::addon_beams);
        run(ctx, Stage::effects);
        run(ctx, Stage::impact_marks);
        if (in.local_single_player && cvar_or(cv, "r_lightmap", 0) != 0) {
            trace(ctx, "lightmap_drop");
            // Clears what the effect stages drew so far. The debug overlays run afterwards on
            // purpose of order: moved above this point, their lines would be lost as well.
            line_batch_clear(ctx.desc.lines);
            ctx.desc.particles.clear();
        }
        run(ctx, Stage::debug_overlays);
        lights_and_contents(ctx, settings);
        trace(ctx, "split_views");
        split_views_build(ctx);
        // Views are listed only when the split produced some, so a plain single view skips this
        // stage.
        if (!ctx.desc.views.empty()) run(ctx, Stage::extra_view_completion);
    }
    // 7-8.
    run(ctx, Stage::explosion_sprites);
    run(ctx, Stage::view_override);
    if (state.cszc_view_override) state.cszc_view_override(ctx);

    // 9-10. HUD inputs and the overlay.
    trace(ctx, "hud_inputs");
    run(ctx, Stage::perf_samples);
    // Works on a copy, so the sizes and flags filled in below do not reach the host's overlay
    // state.
    OverlayState ov = in.overlay;
    ov.width = ctx.width;
    ov.height = ctx.height;
    ov.scale = ctx.scale;
    ov.has_3d = has_3d;
    // Counts the views beyond the first: two entries give 1, and the HUD inputs are then asked for
    // 1 + 1 = 2 views. The test for an empty list keeps the subtraction from wrapping.
    ov.split_views = ctx.desc.views.empty() ? 0 : static_cast<uint32_t>(ctx.desc.views.size() - 1);
    if (ov.split_views) {
        ov.viewports.clear();
        for (const auto& v : ctx.desc.views)
            ov.viewports.push_back({v.x, v.y, static_cast<int32_t>(v.width), static_cast<int32_t>(v.height)});
    }
    // Without a 3D view, the values the host put into the overlay state stand.
    if (has_3d) {
        ov.intermission = in.client->intermission;
        ov.health = in.client->stats[0];
    }
    const zinput::InputState fallback_input{};
    // The overlay learns the frame first: the HUD's update in the gathering draws from it.
    state.overlay->frame_begin(OverlayFrame{
        in.console, state.font, ctx.width, ctx.height, ctx.scale, state.render_port.get(), in.hud_state,
        in.hud_host, in.menu, in.pic_cache, in.search_path, &cv, in.host_time, in.overlay.screens});
    HudInputs hud = hud_inputs_gather(ov, *state.overlay, cv, in.input ? *in.input : fallback_input, 0,
                                      state.last_hud, 1 + ov.split_views);
    trace(ctx, "overlay");
    frame_overlay_build(ov, *state.overlay, hud, cv, ctx.desc.draw_commands);
    // Kept for the next frame, whose gathering of HUD inputs starts from it.
    state.last_hud = hud.hud;

    // 11. The client-side program's HUD.
    if (has_3d && ov.intermission == 0 && ov.split_views == 0 && !hud.hud.editor_open &&
        ov.key_dest == zinput::KEY_GAME && cvar_or(cv, "viewsize", 100) < 120) {
        run(ctx, Stage::cszc_draw_hud);
        if (state.cszc_draw_hud) state.cszc_draw_hud(ctx);
    }

    // 13 first for the settings the statistics read; they do not depend on the overlay.
    zframe::RenderSettings settings = render_settings_snapshot(si);
    texture_mode_report(state, in);
    // The goggles value is copied in only along with a 3D view, so the setting is forced off here
    // for frames without one.
    if (!has_3d) settings.goggles_mode = 0;
    // 12. Statistics.
    if (has_3d) {
        trace(ctx, "statistics");
        statistics_overlay(ctx, settings);
    }
    // 13. Light styles, settings, font upload, temp-entity points, portal views.
    trace(ctx, "settings");
    if (in.client) {
        light_styles_fill(in.client->light_styles, in.client->time, ctx.desc.light_styles);
        // The points of this frame's temporary effects go to the water: an explosion erupts where it
        // is under a surface, any other effect splashes where the line from the eye to it crosses one.
        ctx.desc.water_sources.reserve(in.client->temp_entity_points.size());
        // Copied first and cleared right after, so an effect reaches the water in one frame only.
        // This happens for any frame with a client, with or without a 3D view.
        for (const auto& p : in.client->temp_entity_points)
            ctx.desc.water_sources.push_back(
                zframe::WaterSource{{p.origin.x, p.origin.y, p.origin.z}, static_cast<uint8_t>(p.explosion)});
        in.client->temp_entity_points.clear();
        portal_views_build(in.client->portal_ends, cvar_or(cv, "addon_portal_view", 1) != 0,
                           ctx.desc.portal_views);
        ctx.desc.time = in.client->time;
        // Switching fog off leaves the density at its default; the colour is filled in either way.
        if (cvar_or(cv, "r_fog", 1) != 0) ctx.desc.fog_density = in.client->fog[0];
        ctx.desc.fog_color = {in.client->fog[1], in.client->fog[2], in.client->fog[3]};
        // Entity 0 is taken as no view entity, and the second test keeps the number inside the
        // list.
        if (in.client->view_entity != 0 && in.client->view_entity < in.client->entities.size()) {
            // The view entity's origin travels in the water-view record the renderer reads.
            const auto& o = in.client->entities[in.client->view_entity].origin;
            ctx.desc.water_view_state = zframe::WaterViewState{1, {o.x, o.y, o.z}};
        }
    }
    // Placed after the overlay and the statistics, because glyphs first used by a later step would
    // miss this frame's texture.
    run(ctx, Stage::font_upload);
    font_upload(ctx);
    ctx.desc.settings = settings;
    // The next frame reads its texture mode from here, even if the render call below fails.
    state.last_settings = settings;
    if (has_3d) {
        // The right-hand side reads the tint before the assignment overwrites the view that holds
        // it.
        ctx.desc.default_view = to_default_view(in.main_view, ctx.desc.default_view.blend);
        ctx.desc.entities.reserve(ctx.instances.size());
        // Converted this late so that everything the stages added or changed in the instances is
        // included.
        for (const auto& e : ctx.instances) ctx.desc.entities.push_back(to_render_entity(e));
    }

    // 14-15.
    trace(ctx, "render");
    auto rendered = state.render_port->render(ctx.desc);
    // A failure is printed and returned, but does not leave early: the line arrays still have to
    // go back below.
    if (!rendered) {
        trace(ctx, "render_error");
        if (in.console) zui::console_print(*in.console, fmt::format("render error: {}\n", rendered.error()));
    }
    // 16. The batch goes back for the next frame, empty; the rest of the description is dropped.
    trace(ctx, "release");
    state.lines = std::move(ctx.desc.lines);
    line_batch_clear(state.lines);
    return static_cast<bool>(rendered);
}

} // namespace zorva::view
