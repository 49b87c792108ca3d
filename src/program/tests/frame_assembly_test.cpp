// The frame step as a whole on the recording renderer: stage order under each gate, the render call and
// its error, the line batch's storage, the statistics text, the prelude's kick, lights, contents and the
// split-screen instance list.
#include "src/program/frame.h"
#include "src/program/host_cvars.h"
#include "src/program/tests/fixtures.h"
#include "src/view/frame_assembly.h"
#include "src/view/frame_lines.h"
#include "src/view/frame_split.h"

#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::program {

using namespace zorva::view;
namespace {

using Tags = std::vector<std::string>;
using zorva::view::testing::FakeRenderer;

// Appends one line and its range in the effects stage, as an effect would.
class LineStages final : public FrameStages {
public:
    // Records each stage the frame hands over by name, and draws only in the effects stage, so a
    // batch filled by one frame holds exactly one line.
    void run(Stage s, FrameContext& ctx) override {
        log.emplace_back(stage_name(s));
        if (s == Stage::effects) {
            // Read before the line is added, so the range starts at this line's own first index.
            // Read afterwards, it would point two indices too far.
            auto first = static_cast<uint32_t>(ctx.desc.lines.indices.size());
            line_batch_line(ctx.desc.lines, {0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
            line_batch_push_range(ctx.desc.lines, 0, first, 0, 1);
        }
    }
    Tags log;
};

// Fills only what the split-screen cases vary; other fields, such as the event list, keep their
// defaults. The client and view state are held as plain pointers, so they must outlive the frame
// call.
FrameViewInput view(std::array<int32_t, 4> rect, uint32_t hide, zclient::ClientState* cl, ViewState* vs) {
    FrameViewInput v;
    v.rect = rect;
    v.hide_entity = hide;
    v.client = cl;
    v.view_state = vs;
    return v;
}

// A frame state wired to recording doubles. The state owns the renderer, overlay and stages, and
// the raw pointers beside it only observe them. The state and console also point back at this
// object's trace and sink, so a rig must stay where it was built and not be copied or moved.
struct Rig {
    zcore::CvarRegistry cvars;
    zui::Console console;
    FrameAssemblyState state;
    FakeRenderer* renderer = nullptr;
    zorva::view::testing::RecordingOverlay* overlay = nullptr;
    LineStages* stages = nullptr;
    zclient::ClientState client = zorva::view::testing::frame_client(3);
    Tags trace;
    Rig() {
        host_cvars_register(cvars);
        auto r = std::make_unique<FakeRenderer>();
        renderer = r.get();
        state.render_port = std::move(r);
        auto o = std::make_unique<zorva::view::testing::RecordingOverlay>();
        overlay = o.get();
        state.overlay = std::move(o);
        auto s = std::make_unique<LineStages>();
        stages = s.get();
        state.stages = std::move(s);
        state.model_table = zorva::view::testing::frame_model_table();
        state.trace = &trace;
        // The sink is declared last but already exists here, because members are constructed
        // before the constructor body runs.
        console.error_sink = &sink;
    }
    // Inputs with no client and no view, which makes the frame skip its 3D stages. The time step
    // stays at its default too.
    FrameInputs bare() {
        FrameInputs in;
        in.cvars = &cvars;
        in.console = &console;
        return in;
    }
    FrameInputs inputs(bool with_view = true) {
        FrameInputs in;
        in.cvars = &cvars;
        in.console = &console;
        in.dt = 0.01f;
        if (with_view) {
            in.client = &client;
            in.has_view = true;
            in.main_view.warp_mode = 0;
            // Kind 2 adds no instance to the entity list: a frame of the rig's three client
            // entities stays at three. The r_drawentities test sets kind 0 to get one more.
            in.view_weapon.kind = 2;
            in.local_single_player = true;
            // The main view has to come first. Tests push further views behind it, and a view's
            // position in this list decides its bit in the instance masks.
            in.views.push_back(view({0, 0, 640, 480}, 0, &client, &state.main_view));
        }
        return in;
    }
    bool frame(FrameInputs in) {
        // Cleared per frame, so after several frames the trace describes the last one only.
        trace.clear();
        return host_render_frame(state, in);
    }
    // Joins the finished console lines, each with its newline, and then the unfinished one, so a
    // message printed without a final newline still shows in a comparison.
    std::string printed() const {
        std::string out;
        for (const auto& l : console.classic_lines) out += l + "\n";
        return out + console.classic_current;
    }
    testing::RecordingSink sink;
};

// Stages that run with or without a 3D view. They come before anything that draws the world.
const Tags kHead = {"shader_presets", "2d_setup", "console_settings", "shell_env_font", "frame_lists"};
// Stages that need a 3D view, in order. The lightmap case spells the list out again because its
// extra stage falls in the middle, after "impact_marks".
const Tags k3d = {"3d",
                  "prelude",
                  "impact_events",
                  "debris",
                  "ghost",
                  "addon_view_models",
                  "addon_world_models",
                  "view_weapon",
                  "goggles",
                  "particles",
                  "addon_beams",
                  "effects",
                  "impact_marks",
                  "debug_overlays",
                  "lights",
                  "split_views"};
const Tags kMiddle = {"explosion_sprites", "view_override", "hud_inputs", "perf_samples", "overlay"};
// The closing stages: the settings and font are ready before "render", and "release" follows it,
// when the line batch goes back to the state.
const Tags kEnd = {"settings", "font_upload", "render", "release"};

Tags cat(std::initializer_list<Tags> parts) {
    Tags out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds the expected trace for each gate from the shared blocks. The HUD stage shows the gates
// best: it runs for one plain view and drops out during an intermission, with split views or with
// the HUD editor open, while the statistics stay in each of those cases.
TEST(FrameAssembly, StagesInOrderUnderEveryGate) {
    struct Case {
        const char* label;
        // Takes the inputs by reference so that a case can replace them whole, as the first one
        // does to lose its view.
        std::function<void(Rig&, FrameInputs&)> setup;
        Tags want;
    };
    const Case cases[] = {
        {"no 3D view", [](Rig& r, FrameInputs& in) { in = r.bare(); }, cat({kHead, kMiddle, kEnd})},
        {"single view", [](Rig&, FrameInputs&) {},
         cat({kHead, k3d, kMiddle, {"cszc_draw_hud", "statistics"}, kEnd})},
        {"intermission 1", [](Rig& r, FrameInputs&) { r.client.intermission = 1; },
         cat({kHead, k3d, kMiddle, {"statistics"}, kEnd})},
        {"intermission 2", [](Rig& r, FrameInputs&) { r.client.intermission = 2; },
         cat({kHead, k3d, kMiddle, {"statistics"}, kEnd})},
        {"intermission 3", [](Rig& r, FrameInputs&) { r.client.intermission = 3; },
         cat({kHead, k3d, kMiddle, {"statistics"}, kEnd})},
        {"split views",
         [](Rig& r, FrameInputs& in) {
             // The second view reuses the main client and view state, since only the number of
             // views matters to the stage order.
             in.views.push_back(view({0, 240, 640, 240}, 0, &r.client, &r.state.main_view));
         },
         cat({kHead, k3d, {"extra_view_completion"}, kMiddle, {"statistics"}, kEnd})},
        {"save thumbnail pending", [](Rig&, FrameInputs& in) { in.overlay.thumbnail_pending = true; },
         cat({kHead, k3d, kMiddle, {"cszc_draw_hud", "statistics"}, kEnd})},
        {"HUD editor open", [](Rig& r, FrameInputs&) { r.overlay->hud.editor_open = true; },
         cat({kHead, k3d, kMiddle, {"statistics"}, kEnd})},
        {"lightmap view", [](Rig& r, FrameInputs&) { zcore::cvar_set(r.cvars, "r_lightmap", "1"); },
         cat({kHead,
              {"3d", "prelude", "impact_events", "debris", "ghost", "addon_view_models", "addon_world_models",
               "view_weapon", "goggles", "particles", "addon_beams", "effects", "impact_marks",
               "lightmap_drop", "debug_overlays", "lights", "split_views"},
              kMiddle,
              {"cszc_draw_hud", "statistics"},
              kEnd})},
    };
    for (const auto& c : cases) {
        // A fresh rig per case keeps a cvar, an intermission or an open editor from leaking into
        // the next one.
        Rig r;
        FrameInputs in = r.inputs();
        // The inputs already exist at this point, yet changes made to the rig's client still
        // count, because the inputs hold a pointer to it.
        c.setup(r, in);
        r.frame(in);
        EXPECT_EQ(r.trace, c.want) << c.label;
        EXPECT_EQ(r.renderer->calls, 1u) << c.label;
    }
}

TEST(FrameAssembly, TheShellsValuesAreRefreshedEveryFrameBeforeTheFont) {
    for (bool with_view : {false, true}) {
        Rig r;
        int calls = 0;
        // The callback writes into the same trace as the stages, which is what lets its place
        // among them be checked.
        r.state.shell_env_refresh = [&] {
            ++calls;
            r.trace.emplace_back("refresh");
        };
        r.frame(with_view ? r.inputs() : r.bare());
        r.frame(with_view ? r.inputs() : r.bare());
        // The counter spans both frames while the trace holds just the second one, so together
        // they show that the refresh also happens on a later frame.
        EXPECT_EQ(calls, 2) << with_view;
        const auto at = std::find(r.trace.begin(), r.trace.end(), "refresh");
        ASSERT_NE(at, r.trace.end()) << with_view;
        // Guards the step back to the previous entry, which would leave the vector if the refresh
        // came first.
        ASSERT_NE(at, r.trace.begin());
        EXPECT_EQ(*(at - 1), "shell_env_font") << with_view;
        EXPECT_EQ(*(at + 1), "frame_lists") << with_view;
    }
}

TEST(FrameAssembly, ARenderErrorIsPrintedOncePerFailingFrame) {
    Rig r;
    // The first two render calls fail and the third succeeds. A failed frame returns false and
    // prints its error, but does not stop the next frame from calling the renderer: three frames,
    // three calls, two messages.
    r.renderer->fail_frames = 2;
    EXPECT_FALSE(r.frame(r.inputs()));
    EXPECT_FALSE(r.frame(r.inputs()));
    EXPECT_TRUE(r.frame(r.inputs()));
    EXPECT_EQ(r.printed(), "render error: device lost\nrender error: device lost\n");
    EXPECT_EQ(r.renderer->calls, 3u);
}

TEST(FrameAssembly, TheLineBatchGoesBackEmptyWithItsStorage) {
    Rig r;
    r.frame(r.inputs());
    ASSERT_EQ(r.renderer->frames.size(), 1u);
    // One line takes two indices and one range, so these counts match the single line that the
    // effects stage added.
    EXPECT_EQ(r.renderer->frames[0].lines.indices.size(), 2u);
    EXPECT_EQ(r.renderer->frames[0].lines.ranges.size(), 1u);
    // After the frame the state has its batch back with the contents cleared and the memory kept.
    EXPECT_TRUE(r.state.lines.vertices.empty() && r.state.lines.indices.empty() &&
                r.state.lines.ranges.empty());
    EXPECT_GE(r.state.lines.vertices.capacity(), 2u);
    // If the batch were given away or allocated anew, the second frame would write to another
    // address. An equal pointer after it shows that the buffer was reused.
    const auto* storage = r.state.lines.vertices.data();
    r.frame(r.inputs());
    EXPECT_EQ(r.state.lines.vertices.data(), storage);
    EXPECT_EQ(r.renderer->frames[1].lines.indices.size(), 2u); // nothing from the first frame survives
    // The lightmap view drops what the effects drew.
    zcore::cvar_set(r.cvars, "r_lightmap", "1");
    // The effects stage still runs and adds its line here; the "lightmap_drop" stage after it
    // empties the batch before the renderer sees it.
    r.frame(r.inputs());
    EXPECT_TRUE(r.renderer->frames[2].lines.indices.empty());
}

TEST(FrameAssembly, WithoutALevelTheFrameHasSettingsAndTheOverlayOnly) {
    Rig r;
    // A sample count of 0 reaches the renderer as 1, the value for no multisampling.
    zcore::cvar_set(r.cvars, "r_msaa", "0");
    r.frame(r.bare());
    ASSERT_EQ(r.renderer->frames.size(), 1u);
    const auto& f = r.renderer->frames[0];
    // A kind of -1 tells the renderer that there is no 3D view to draw; a plain view has 0 and the
    // water warps have 1 and 2.
    EXPECT_EQ(f.default_view.kind, -1);
    EXPECT_TRUE(f.entities.empty() && f.particles.empty() && f.dlights.empty() && f.views.empty());
    EXPECT_TRUE(f.lines.vertices.empty());
    EXPECT_EQ(f.settings.msaa, 1u);
    EXPECT_EQ(f.settings.goggles_mode, 0u);
    EXPECT_FALSE(f.draw_commands.empty());
    // With no client to supply light styles, the 64 entries are still sent, each at 256, so the
    // renderer gets a full table.
    EXPECT_EQ(f.light_styles, std::vector<int32_t>(64, 256));
    ASSERT_TRUE(r.state.last_settings);
}

// A filter-mode value that names no mode keeps the mode of the frame before and is reported once; a good
// value is taken again at once.
TEST(FrameAssembly, AnUnknownTextureModeKeepsTheModeInForce) {
    Rig r;
    zcore::cvar_set(r.cvars, "gl_texturemode", "GL_LINEAR_MIPMAP_NEAREST");
    r.frame(r.bare());
    zcore::cvar_set(r.cvars, "gl_texturemode", "GL_TRILINEAR");
    r.frame(r.bare());
    // A second frame with the same bad value. It must keep the mode again but add nothing to the
    // console, which is why only one message is expected below.
    r.frame(r.bare());
    ASSERT_EQ(r.renderer->frames.size(), 3u);
    EXPECT_EQ(r.renderer->frames[0].settings.texture_mode, 4u);
    EXPECT_EQ(r.renderer->frames[1].settings.texture_mode, 4u);
    EXPECT_EQ(r.renderer->frames[2].settings.texture_mode, 4u);
    EXPECT_EQ(r.printed(), "gl_texturemode: unknown mode GL_TRILINEAR, kept the current one\n");
    // A number is accepted as well as a name: "1" gives mode 0, where the name set at the start
    // gave mode 4.
    zcore::cvar_set(r.cvars, "gl_texturemode", "1");
    r.frame(r.bare());
    EXPECT_EQ(r.renderer->frames[3].settings.texture_mode, 0u);
}

TEST(FrameAssembly, ConsoleSettingsEachFrame) {
    Rig r;
    // These variables may be absent from the registry that the rig filled, so each one is
    // registered if it cannot be found and set otherwise.
    for (auto [name, value] :
         {std::pair{"con_notifytime", "-2"}, {"scr_conalpha", "0.5"}, {"con_modern", "0"}})
        if (!zcore::cvar_find(r.cvars, name))
            zcore::cvar_register(r.cvars, name, value, 0);
        else
            zcore::cvar_set(r.cvars, name, value);
    r.frame(r.bare());
    // The negative notify time of -2 is raised to 0.
    EXPECT_FLOAT_EQ(r.state.console_notify_time, 0);
    EXPECT_FLOAT_EQ(r.state.console_alpha, 0.5f);
    EXPECT_FALSE(r.console.modern);
    zcore::CvarRegistry none;
    FrameInputs in = r.bare();
    // The frame reads its settings from the registry in the inputs. With an empty one it falls
    // back to defaults, a notify time of 3 and the modern console, instead of keeping what the
    // previous frame had stored.
    in.cvars = &none;
    r.frame(in);
    EXPECT_FLOAT_EQ(r.state.console_notify_time, 3);
    EXPECT_TRUE(r.console.modern);
}

TEST(FrameAssembly, UiScaleFollowsTheHeight) {
    // The scale has a floor and a ceiling: a height of 200 still gives 1, and 4320 and 10000 both
    // give 8.
    for (auto [h, s] : {std::pair{200u, 1u}, {720u, 3u}, {4320u, 8u}, {10000u, 8u}})
        EXPECT_EQ(ui_scale(h), s);
}

// Reads the statistics back out of the draw commands and checks both their wording and their
// panels. When r_showtris is on and the renderer has no wireframe, the short text with the notice
// replaces the full one, even with r_speeds on.
TEST(FrameAssembly, StatisticsTextAtTheTopRight) {
    struct Case {
        const char* speeds;
        const char* tris;
        bool wireframe;
        Tags lines;
    };
    const Case cases[] = {
        {"1", "0", false, {"1 wpoly  2 epoly  3 tris", "4 leaves  5 draws"}},
        {"1", "1", true, {"1 wpoly  2 epoly  3 tris", "4 leaves  5 draws"}},
        {"1", "1", false, {"3 tris", "Wireframe unavailable"}},
        {"0", "1", false, {"3 tris", "Wireframe unavailable"}},
        {"0", "1", true, {"3 tris"}},
        {"0", "0", false, {}},
    };
    for (const auto& c : cases) {
        Rig r;
        r.renderer->width = 1280;
        r.renderer->height = 720; // scale 3
        r.renderer->wireframe = c.wireframe;
        // Five different counts, so a number in the wrong place in the text would show.
        r.renderer->count_values = {1, 2, 3, 4, 5};
        zcore::cvar_set(r.cvars, "r_speeds", c.speeds);
        zcore::cvar_set(r.cvars, "r_showtris", c.tris);
        r.frame(r.inputs());
        const auto& cmds = r.renderer->frames[0].draw_commands;
        // The overlay's markers come first; each statistics line is a panel and its characters.
        std::size_t i = r.overlay->log.size();
        Tags got;
        for (std::size_t line = 0; i < cmds.size(); ++line) {
            // Throws if the command is not a fill, so a stray command between the lines fails the
            // test.
            auto panel = std::get<zframe::DrawFill>(cmds[i++]);
            std::string text;
            while (i < cmds.size() && std::holds_alternative<zframe::DrawCharacter>(cmds[i]))
                text += static_cast<char>(std::get<zframe::DrawCharacter>(cmds[i++]).code);
            float width = 8.0f * static_cast<float>(text.size());
            // Positions are worked out in unscaled units, right-aligned with a margin of 8, and
            // multiplied by 3 in the checks. "3 tris" is 48 wide, so x is 1280 / 3 - 56, about
            // 370.67, and its panel starts at pixel 1103 and is 162 wide.
            float x = std::max(1280.0f / 3 - width - 8, 0.0f);
            // Lines are 9 units apart and a panel is 27 pixels high, so the panels meet: the first
            // covers 57 to 84 and the second starts at 84.
            float y = 20.0f + 9.0f * static_cast<float>(line);
            EXPECT_FLOAT_EQ(panel.x, (x - 3) * 3);
            EXPECT_FLOAT_EQ(panel.y, (y - 1) * 3);
            EXPECT_FLOAT_EQ(panel.w, (width + 6) * 3);
            EXPECT_FLOAT_EQ(panel.h, 27);
            EXPECT_EQ(panel.colour, (std::array<float, 4>{0, 0, 0, 0.65f}));
            got.push_back(text);
        }
        EXPECT_EQ(got, c.lines) << c.speeds << c.tris << c.wireframe;
    }
}

TEST(FrameAssembly, HitStopKickPeaksAndEnds) {
    HitStopRecord rec{1, 100.0, 1.0f, 1.0f};
    // The kick starts at 100.0 and is over at 100.65, so 100.325 is the halfway point, where it is
    // strongest.
    auto peak = hit_stop_kick(rec, 100.325);
    EXPECT_NEAR(peak.roll, -6, 1e-4);
    EXPECT_NEAR(peak.offset_first, -65, 1e-3);
    EXPECT_NEAR(peak.offset_second, 30, 1e-3);
    auto end = hit_stop_kick(rec, 100.65);
    EXPECT_EQ(end.roll, 0);
    EXPECT_EQ(end.offset_first, 0);
    // A record whose first field is 0 gives no kick, even at a time when the other one is close to
    // its peak.
    EXPECT_EQ(hit_stop_kick(HitStopRecord{0, 100, 1, 1}, 100.3).roll, 0);
    // Through the frame: the main player's slot of a running local server.
    Rig r;
    FrameInputs in = r.inputs();
    in.local_server = true;
    // The same instant as the peak above, so the frame has to arrive at the same roll of -6.
    in.server_time = 100.325;
    in.hit_stops = {rec};
    r.frame(in);
    EXPECT_NEAR(r.state.hit_stop.roll, -6, 1e-4);
}

TEST(FrameAssembly, LightsAliveNowWithARadius) {
    Rig r;
    // The first light ends exactly now and still counts. The second has time left but a radius of
    // 0, and the third ended 0.01 earlier, so both are dropped.
    r.client.dlights = {zclient::Dlight{r.client.time, -4, {1, 2, 3}, 200, 0, 8, {1, 0.5f, 0}},
                        zclient::Dlight{r.client.time + 1, 2, {}, 0},
                        zclient::Dlight{r.client.time - 0.01, 3, {}, 100}};
    r.state.addon_lights = {zframe::DynamicLight{{9, 9, 9}, 50, 0, {1, 1, 1}, 7}};
    r.frame(r.inputs());
    const auto& lights = r.renderer->frames[0].dlights;
    // One surviving client light plus the add-on light, in that order.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].entity, 0); // a negative key becomes 0
    EXPECT_FLOAT_EQ(lights[0].radius, 200);
    EXPECT_FLOAT_EQ(lights[0].minimum_light, 8);
    EXPECT_EQ(lights[1].entity, 7);
}

// The points of the temporary effects the client ran reach the water of the renderer, an explosion as an
// eruption, and the client's list starts over.
TEST(FrameAssembly, TemporaryEffectPointsBecomeTheWatersSources) {
    Rig r;
    r.client.temp_entity_points = {zclient::TempEntityPoint{{1, 2, 3}, true},
                                   zclient::TempEntityPoint{{4, 5, 6}, false}};
    r.frame(r.inputs());
    const auto& sources = r.renderer->frames[0].water_sources;
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(sources[0].eruption, 1);
    EXPECT_EQ(sources[1].position, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(sources[1].eruption, 0);
    EXPECT_TRUE(r.client.temp_entity_points.empty());
    // Without the clearing, this second frame would send the same two points to the water again.
    r.frame(r.inputs());
    EXPECT_TRUE(r.renderer->frames[1].water_sources.empty());
}

// Covers two walks that must end on damaged data. The world tree stores a leaf index in a negative
// child, the clip hull stores the contents value itself.
TEST(ContentsWalks, LoopingTreesEndAndCurrentsAreWater) {
    // Node 0 leads back to itself on both sides: the walk ends as out of range.
    std::vector<zformats::BspNode> nodes(1);
    nodes[0].children = {0, 0};
    std::vector<zformats::BspPlane> planes(1);
    planes[0].normal = {0, 0, 1};
    std::vector<zformats::BspLeaf> leaves(2);
    // Leaf 0 holds the same -2 that a broken walk returns, so only a -3 from leaf 1 proves that a
    // walk really reached a leaf.
    leaves[0].contents = -2;
    leaves[1].contents = -3;
    EXPECT_EQ(contents_client_world({nodes, planes, leaves}, {0, 0, 5}), -2);
    // A negative child c means leaf -1 - c: -2 in front is leaf 1 and -1 behind is leaf 0. The
    // point at z 5 therefore reads -3 and the one at z -5 reads -2.
    nodes[0].children = {-2, -1};
    EXPECT_EQ(contents_client_world({nodes, planes, leaves}, {0, 0, 5}), -3);
    EXPECT_EQ(contents_client_world({nodes, planes, leaves}, {0, 0, -5}), -2);
    // There is only one plane, so index 9 has to end the walk instead of being read.
    nodes[0].plane = 9;
    EXPECT_EQ(contents_client_world({nodes, planes, leaves}, {0, 0, 5}), -2);

    std::vector<zworld::ClipNode> clip(2);
    // The two clip nodes lead to each other on both sides, a loop longer than one node.
    clip[0] = {{1, 1}, 0};
    clip[1] = {{0, 0}, 0};
    std::vector<zworld::Plane> cplanes(1);
    // Type 2 is a plane across the z axis, so the side depends on the point's z alone.
    cplanes[0].type = 2;
    EXPECT_EQ(contents_server_hull(clip, cplanes, {0, 0, 1}), -2);
    // In front lies -11, a current, which is reported as plain water, -3; behind lies -1, which is
    // passed on unchanged.
    clip[0] = {{-11, -1}, 0};
    EXPECT_EQ(contents_server_hull(clip, cplanes, {0, 0, 1}), -3);
    EXPECT_EQ(contents_server_hull(clip, cplanes, {0, 0, -1}), -1);
}

// An instance seen alike by both views is listed once with mask 0, meaning every view. Otherwise
// the mask has a bit for each view that shows it: 1 for the main view, 2 for the extra one.
TEST(SplitViews, SharedInstancesOnceAndOwnBodyHiddenInItsView) {
    Rig r;
    // The extra player's client knows the same entities (2, 3, 4) plus one of its own (9).
    zclient::ClientState second = r.client;
    // The list has to grow before index 9 can be written and then marked as visible.
    second.entities.resize(10);
    second.entities[9] = second.entities[2];
    second.visible_entities.push_back(9);
    second.view_entity = 1;
    ViewState second_view;
    // Entity 4, which both clients see, is the extra player's own body.
    FrameInputs in = r.inputs();
    in.views.push_back(view({0, 240, 640, 240}, 4, &second, &second_view));
    r.frame(in);
    const auto& f = r.renderer->frames[0];
    ASSERT_EQ(f.views.size(), 2u);
    EXPECT_EQ(f.views[0].status_rows, 0u);
    EXPECT_EQ(f.views[1].y, 240);
    // Collects the masks under each key in a list, so a one-element list proves both the mask and
    // that the instance was not added twice.
    std::map<uint32_t, std::vector<uint8_t>> masks;
    for (const auto& e : f.entities) masks[e.key].push_back(e.view_mask);
    EXPECT_EQ(masks[2], std::vector<uint8_t>{0});
    EXPECT_EQ(masks[3], std::vector<uint8_t>{0});
    EXPECT_EQ(masks[4], std::vector<uint8_t>{1}); // hidden from view 1 only
    // Only the extra player's client knows entity 9, so just bit 1 is set, giving 2.
    EXPECT_EQ(masks[9], std::vector<uint8_t>{2});
    // Placement keys use rounded coordinates, with halves going away from zero (0.5 to 1, -0.5 to
    // -1), and a NaN becomes 0 so that the key can still be compared.
    EXPECT_EQ(placement_key("a", {0.5f, -0.5f, std::nanf("")}), (PlacementKey{"a", 1, -1, 0}));
}

TEST(SplitViews, AnExtraPlayersDodgeKickMovesItsOwnBodyOnlyWithALocalServer) {
    struct Case {
        bool local_server;
        uint32_t view_entity;
        BodyKick expected;
    };
    // Two server slots, indexed by view entity minus one: entity 2 reads the second slot, and
    // entity 3 would need a third that does not exist.
    const std::vector<BodyKick> kicks{{1, 2, 3}, {-4, 5, -6}};
    for (const Case& c : std::vector<Case>{{true, 2, {-4, 5, -6}},
                                           {true, 1, {1, 2, 3}},
                                           {true, 0, {1, 2, 3}}, // view entity 0 reads slot 0
                                           {true, 3, {}},        // past the server's slots
                                           {false, 2, {}}}) {
        Rig r;
        zclient::ClientState second = r.client;
        ViewState second_view;
        // Nonzero leftovers, so the cases that expect no kick pass only if the frame writes zeros
        // over them.
        second_view.body_pitch = second_view.body_roll = second_view.body_height = 9; // last frame's
        FrameInputs in = r.inputs();
        in.local_server = c.local_server;
        in.body_kicks = kicks;
        in.views.push_back(view({0, 240, 640, 240}, c.view_entity, &second, &second_view));
        r.frame(in);
        EXPECT_FLOAT_EQ(second_view.body_pitch, c.expected.pitch) << c.view_entity;
        EXPECT_FLOAT_EQ(second_view.body_roll, c.expected.roll) << c.view_entity;
        EXPECT_FLOAT_EQ(second_view.body_height, c.expected.height) << c.view_entity;
        EXPECT_FLOAT_EQ(r.state.main_view.body_pitch, 0); // the main view's body takes no kick
    }
}

TEST(SplitViews, AnExtraPlayersEventsReachOnlyItsView) {
    Rig r;
    zclient::ClientState second = r.client;
    ViewState second_view;
    std::vector<zclient::ClientEvent> events{
        zclient::ev::BonusFlash{}, zclient::ev::Damage{0, 4, {100, 0, 0}}, zclient::ev::Print{"dropped"}};
    FrameInputs in = r.inputs();
    FrameViewInput extra = view({0, 240, 640, 240}, 0, &second, &second_view);
    // The frame takes the events through this pointer and empties the vector itself, the print
    // event included.
    extra.events = &events;
    in.views.push_back(extra);
    r.frame(in);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(second_view.bonus_shift, (std::array<float, 4>{215, 186, 69, 50}));
    // The damage of 4 comes out as a strength of 30 in the extra view's tint, while the main
    // view's stays at 0.
    EXPECT_FLOAT_EQ(second_view.damage_shift[3], 30);
    EXPECT_EQ(r.state.main_view.bonus_shift, (std::array<float, 4>{}));
    EXPECT_FLOAT_EQ(r.state.main_view.damage_shift[3], 0);
}

TEST(FrameAssembly, DrawEntitiesZeroEmptiesTheList) {
    Rig r;
    r.frame(r.inputs());
    EXPECT_EQ(r.renderer->frames[0].entities.size(), 3u);
    zcore::cvar_set(r.cvars, "r_drawentities", "0");
    FrameInputs in = r.inputs();
    in.view_weapon.kind = 0; // the view weapon comes after the emptying
    r.frame(in);
    ASSERT_EQ(r.renderer->frames[1].entities.size(), 1u);
}

// A host over the test game folder, drawing on the recording renderer.
struct RenderingHost {
    // Declared before the host because the host is built from it, and so also destroyed after it.
    testing::GameFolder folder;
    std::unique_ptr<Host> host = testing::make_host(folder);
    FakeRenderer* renderer = nullptr;
    RenderingHost() {
        auto r = std::make_unique<FakeRenderer>();
        // The host owns the renderer; this pointer is for looking at the recorded frames and is
        // valid as long as the port is not replaced.
        renderer = r.get();
        host->frame_assembly.render_port = std::move(r);
    }
};

// Through the host: the render step of the host frame, and play / playvol.
TEST(FrameHost, TheHostFrameRendersOnceAndPlayGoesThroughTheSoundPort) {
    RenderingHost rh;
    auto& host = rh.host;
    auto* renderer = rh.renderer;
    host_frame(*host, 0.01, {});
    host_frame(*host, 0.01, {});
    EXPECT_EQ(renderer->calls, 2u);
    EXPECT_EQ(renderer->frames[0].default_view.kind, -1); // no client signed on

    // Without a sound system nothing is heard or said, but the sound takes its number all the same.
    const std::size_t before = host->console.classic_lines.size();
    zcore::cbuf_add_text(host->command_buffer, "play misc/talk\n", zcore::CmdOrigin::console);
    host_frame(*host, 0.01, {});
    EXPECT_EQ(host->console.classic_lines.size(), before);
    EXPECT_TRUE(host->console.classic_current.empty()) << host->console.classic_current;

    auto sound = std::make_unique<zorva::view::testing::RecordingSound>();
    auto* rec = sound.get();
    host->frame_assembly.sound = std::move(sound);
    zcore::cbuf_add_text(host->command_buffer, "play misc/talk\nplayvol misc/door 2 misc/quiet\n",
                         zcore::CmdOrigin::server);
    host_frame(*host, 0.01, {});
    ASSERT_EQ(rec->starts.size(), 3u);
    EXPECT_EQ(rec->starts[0].name, "misc/talk.wav");
    // The unheard play before already used a number, so this one gets 347, and playvol goes on
    // with the same count.
    EXPECT_EQ(rec->starts[0].entity, 347u);
    // The volume of 2 is limited to 1. The last name on the line has no volume after it and starts
    // at 0.
    EXPECT_FLOAT_EQ(rec->starts[1].volume, 1);
    EXPECT_EQ(rec->starts[1].entity, 348u);
    EXPECT_FLOAT_EQ(rec->starts[2].volume, 0);
    zcore::cbuf_add_text(host->command_buffer, "play ../../../autoexec\n", zcore::CmdOrigin::server);
    host_frame(*host, 0.01, {});
    // The name that climbs out of the game folder starts no sound, so the count stays at three.
    EXPECT_EQ(rec->starts.size(), 3u);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// With a signed-on client in the host the host frame draws its 3D part: the camera from the view
// calculation at the view entity, its entities and the main tint.
TEST(FrameHost, ASignedOnClientGivesTheHostFrameItsView) {
    RenderingHost rh;
    auto& host = rh.host;
    auto* renderer = rh.renderer;
    auto client = zorva::view::testing::frame_client(4);
    client.entities[1].origin = {100, 200, 300};
    host->frame_assembly.client = &client;
    host->frame_assembly.model_table = zorva::view::testing::frame_model_table();
    host_frame(*host, 0.01, {});
    ASSERT_EQ(renderer->frames.size(), 1u);
    // Not used after the next host frame, because recording another frame may move the earlier
    // ones.
    const auto& f = renderer->frames[0];
    EXPECT_EQ(f.default_view.kind, 0);
    // The camera sits 1/32 unit off the entity's origin on each axis checked, and on z the
    // client's view height is added as well.
    EXPECT_FLOAT_EQ(f.default_view.origin[0], 100 + 1.0f / 32);
    EXPECT_FLOAT_EQ(f.default_view.origin[2], 300 + client.view_height + 1.0f / 32);
    EXPECT_EQ(f.entities.size(), 4u);
    EXPECT_DOUBLE_EQ(f.time, client.time);
    client.signon = 3; // not signed on: no 3D view
    host_frame(*host, 0.01, {});
    EXPECT_EQ(renderer->frames[1].default_view.kind, -1);
    EXPECT_TRUE(renderer->frames[1].entities.empty());
    // The client is destroyed before the host, which was declared earlier, so the borrowed pointer
    // is taken back first.
    host->frame_assembly.client = nullptr;
}

// The main view's warp is the host's reading at the camera, as each extra view's is: `r_waterwarp` taken to
// the nearest whole number (0.4 none, 1.6 the second style), over water of the map the client loaded.
TEST(FrameHost, TheMainViewWarpsAsTheHostReadsTheWaterAtTheCamera) {
    RenderingHost rh;
    auto& host = rh.host;
    auto* renderer = rh.renderer;
    auto map = zformats::bsp_read(zsupport::water_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    auto client = zorva::view::testing::frame_client(0);
    client.entities[1].origin = {-128, 0, 24}; // the eye under the water's surface at 96
    host->frame_assembly.client = &client;
    host->frame_assembly.model_table = zorva::view::testing::frame_model_table();
    (void)zcore::cvar_set(host->cvars, "r_enhancedwater", "0");
    const struct {
        const char* warp;
        int32_t mode;
    } cases[] = {{"0.4", 0}, {"0.6", 1}, {"1.6", 2}, {"2", 2}};
    for (const auto& c : cases) {
        (void)zcore::cvar_set(host->cvars, "r_waterwarp", c.warp);
        host_frame(*host, 0.01, {});
        // The cvar is set before the frame, so the newest recorded frame is the one that shows its
        // effect.
        EXPECT_EQ(renderer->frames.back().default_view.kind, c.mode) << "r_waterwarp " << c.warp;
    }
    // r_waterwarp is still 2 from the last case, so the 0 can only come from where the camera is.
    client.entities[1].origin = {128, 0, 24}; // in the dry half
    host_frame(*host, 0.01, {});
    EXPECT_EQ(renderer->frames.back().default_view.kind, 0);
    host->frame_assembly.client = nullptr;
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// The visible weapons' port as the view prelude and the entity step drive it.
class RecordingVwep final : public view::VwepPort {
public:
    // Keeps the switch and the names of each frame, so a test can tell absent names from an empty
    // list.
    void frame_begin(bool enabled, const std::optional<std::vector<std::string>>& names) override {
        begins.push_back({enabled, names});
    }
    void update(uint64_t entity, const zclient::ClientState&,
                std::vector<view::EntityInstance>& out) override {
        // Called right after a body instance was appended, so the list is not empty and its last
        // element is that body.
        entities.push_back(entity);
        // The weapon's instance beside the body, as the program's port appends it.
        view::EntityInstance gun = out.back();
        gun.model = 99;
        // The gun is a copy, not a reference, because growing the list may move its elements.
        out.push_back(gun);
    }
    std::vector<std::pair<bool, std::optional<std::vector<std::string>>>> begins;
    std::vector<uint64_t> entities;
};

TEST(FrameAssembly, ThePreludeHandsTheLocalServersWeaponNamesToTheVisibleWeapons) {
    Rig r;
    auto port = std::make_unique<RecordingVwep>();
    auto* rec = port.get();
    r.state.vwep_port = std::move(port);
    zcore::cvar_set(r.cvars, "cl_vwep", "1");
    FrameInputs in = r.inputs();
    in.local_server = true;
    in.client_weapon_models = std::vector<std::string>{"progs/v_shot2.mdl"};
    r.frame(in);
    ASSERT_EQ(rec->begins.size(), 1u);
    EXPECT_TRUE(rec->begins[0].first);
    EXPECT_EQ(rec->begins[0].second, in.client_weapon_models);
    EXPECT_EQ(rec->entities.size(), 3u) << "one call after each body instance";
    // Three bodies, each followed by the weapon that the port appended, make six.
    EXPECT_EQ(r.renderer->frames[0].entities.size(), 6u);

    // Without a local server the names are absent (remote players are heard instead); off, so is the switch.
    in.local_server = false;
    r.frame(in);
    EXPECT_FALSE(rec->begins[1].second);
    zcore::cvar_set(r.cvars, "cl_vwep", "0");
    in.local_server = true;
    r.frame(in);
    EXPECT_FALSE(rec->begins[2].first);
    // The local server is back for this frame, so the missing names come from the switch alone.
    EXPECT_FALSE(rec->begins[2].second);
}

} // namespace
} // namespace zorva::program
