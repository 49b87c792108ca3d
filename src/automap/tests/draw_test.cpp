/*
 * Checks the drawing code by inspecting the commands it leaves in a DrawContext, so no renderer is
 * needed. Most checks count the line commands or pick them by index, which ties them to the order
 * automap_draw_mesh uses: mesh lines, trail, then arrow.
 */
#include "src/automap/automap.h"

#include "zframe/render_types.h"

#include <gtest/gtest.h>

using namespace zorva::automap;

namespace {

// Panels, fills and text are dropped and the order is kept, so an index here follows the drawing
// order.
std::vector<zframe::DrawLine> lines_of(const zui::DrawContext& ctx) {
    std::vector<zframe::DrawLine> out;
    for (const auto& c : ctx.commands)
        if (const auto* l = std::get_if<zframe::DrawLine>(&c)) out.push_back(*l);
    return out;
}

zui::DrawContext context() {
    zui::DrawContext ctx;
    // At scale 2 this is 640 x 360 unscaled units, the same size as the viewports given to the
    // cameras below.
    ctx.width = 1280;
    ctx.height = 720;
    ctx.scale = 2;
    return ctx;
}

AutomapMesh two_rooms() {
    AutomapMesh m;
    automap_add_box(m.lines, -100, -100, 100, 100, 0, 128, 0);
    // This loop must run before the second box is added, because it tags every line present. The
    // later loop starts at 12, the first edge of the second box.
    for (auto& l : m.lines) l.area_a = 1;
    automap_add_box(m.lines, 300, -100, 500, 100, 0, 128, 3);
    for (std::size_t i = 12; i < m.lines.size(); ++i) m.lines[i].area_a = 2;
    return m;
}

// Two edges from the tip to the wings and two from the wings to the notch.
constexpr int kArrowLines = 4;

} // namespace

TEST(AutomapDraw, OnlyExploredAreasAndTheArrowAreDrawn) {
    const AutomapMesh mesh = two_rooms();
    // Area 1 is explored and area 2 is not, so just the first room's twelve lines pass.
    const std::vector<uint8_t> explored{0, 1, 0};
    const AutomapData data{&mesh, explored, {}};
    const AutomapCamera cam = automap_camera_make({0, 0, 640, 360}, {0, 0, 0}, 90, 90, 1, true);
    zui::DrawContext hidden = context();
    automap_draw_mesh(hidden, data, cam, {false, 1, 1, true, false}, {{0, 0, 0}, 0});
    // The top-down view sees a box's four vertical edges as points, which still project.
    EXPECT_EQ(lines_of(hidden).size(), 12u + kArrowLines);
    zui::DrawContext revealed = context();
    automap_draw_mesh(revealed, data, cam, {true, 1, 1, true, false}, {{0, 0, 0}, 0});
    const auto all = lines_of(revealed);
    ASSERT_EQ(all.size(), 24u + kArrowLines);
    // Lava lines keep their colour; the arrow is last, gold and wider.
    EXPECT_FLOAT_EQ(all[12].colour[0], 1.0f);
    EXPECT_FLOAT_EQ(all[12].colour[1], 0.42f);
    EXPECT_FLOAT_EQ(all.back().colour[1], 0.88f);
    // The arrow's width is the larger of 1.6 and 1.5 at a line width of 1, then doubled by the
    // context's scale.
    EXPECT_FLOAT_EQ(all.back().width, 1.6f * 2);
}

TEST(AutomapDraw, FloorColoursFadeAndTheTrailSkipsTeleports) {
    AutomapMesh mesh;
    mesh.lines.push_back({{0, 0, 0}, {50, 0, 0}, 0, 0, 0, 0});            // this floor
    mesh.lines.push_back({{0, 10, 200}, {50, 10, 200}, 200, 0, 0, 0});    // above
    mesh.lines.push_back({{0, 20, -200}, {50, 20, -200}, -200, 0, 0, 0}); // below
    mesh.lines.push_back({{5000, 0, 0}, {5050, 0, 0}, 0, 0, 0, 0});       // beyond the fade distance
    // The steps are 40, 1960 and 40 units long, and the middle one exceeds the 512 limit.
    const std::vector<Vec3> trail{{0, 0, 0}, {40, 0, 0}, {2000, 0, 0}, {2040, 0, 0}};
    const AutomapData data{&mesh, {}, trail};
    // The low zoom keeps the trail points at x 2000 and 2040 inside the viewport, so that the last
    // segment is not lost to clipping.
    const AutomapCamera cam = automap_camera_make({0, 0, 640, 360}, {0, 0, 0}, 90, 90, 0.25f, true);
    zui::DrawContext ctx = context();
    automap_draw_mesh(ctx, data, cam, {false, 1, 1, true, false}, {{0, 0, 0}, 0});
    const auto l = lines_of(ctx);
    // Three lines, two trail segments (the 1960-unit jump is left out), the arrow.
    ASSERT_EQ(l.size(), 3u + 2 + kArrowLines);
    EXPECT_FLOAT_EQ(l[0].colour[0], 0.48f);
    EXPECT_FLOAT_EQ(l[0].colour[1], 0.92f);
    EXPECT_FLOAT_EQ(l[1].colour[1], 0.58f);
    EXPECT_FLOAT_EQ(l[2].colour[0], 0.24f);
    // A height of 200 leaves 0.6875 of the alpha, and this line's midpoint is also further from
    // the focus.
    EXPECT_LT(l[1].colour[3], l[0].colour[3]); // far from this floor: fainter
    EXPECT_LT(l[3].colour[3], l[4].colour[3]); // older trail: fainter
    // Without markers no trail.
    zui::DrawContext bare = context();
    automap_draw_mesh(bare, data, cam, {false, 1, 1, false, false}, {{0, 0, 0}, 0});
    // The markers option governs the trail as well, so switching it off removes both segments.
    EXPECT_EQ(lines_of(bare).size(), 3u + kArrowLines);
}

TEST(AutomapDraw, TheElementNeedsAMeshAndThePreviewHasItsSample) {
    zui::DrawContext ctx = context();
    const AutomapSettings s;
    // The default data has no mesh, and although a frame is asked for, no panel may be pushed.
    automap_draw_element(ctx, {}, 120, 88, {}, s, true);
    EXPECT_TRUE(ctx.commands.empty());
    automap_draw_element_preview(ctx, {}, 120, 88, {}, s, false);
    // The sample's five boxes have 60 edges, so this bound still holds if some are clipped away.
    EXPECT_GT(lines_of(ctx).size(), static_cast<std::size_t>(kArrowLines + 20));
}

TEST(AutomapDraw, TheScreenDrawsTheFullMapOnlyWhenOpenAndTheOverlayOnlyWithItsCvar) {
    const AutomapMesh mesh = two_rooms();
    zcore::CvarRegistry cvars;
    // Cvars not registered here read as 0, which leaves the overlay in its small 3D form without
    // markers.
    zcore::cvar_register(cvars, "cl_automap", "0", 0);
    zcore::cvar_register(cvars, "cl_automap_zoom", "1", 0);
    zcore::cvar_register(cvars, "cl_automap_alpha", "0.85", 0);
    AutomapScreen screen;
    // With no explored flags both rooms stay hidden in the overlay, so its lines can only be the
    // arrow and the compass needle. The open view below sets reveal and shows the rooms.
    screen.data = {&mesh, {}, {}};
    zui::DrawContext off = context();
    automap_draw_screen(off, screen, cvars);
    EXPECT_TRUE(off.commands.empty());
    zcore::cvar_set(cvars, "cl_automap", "1");
    zui::DrawContext overlay = context();
    automap_draw_screen(overlay, screen, cvars);
    EXPECT_FALSE(lines_of(overlay).empty());
    screen.view.open = true;
    screen.view.reveal = true;
    zui::DrawContext full = context();
    automap_draw_screen(full, screen, cvars);
    // The full map draws at its own scale and gives the context's own back.
    EXPECT_FLOAT_EQ(full.scale, 2);
    EXPECT_GT(lines_of(full).size(), lines_of(overlay).size() - 1);
    // The backdrop has to be the first command, since it would cover anything pushed before it.
    // Its width is divided by the scale and multiplied again, giving the full 1280.
    ASSERT_TRUE(std::holds_alternative<zframe::DrawFill>(full.commands.front()));
    EXPECT_FLOAT_EQ(std::get<zframe::DrawFill>(full.commands.front()).w, 1280);
}
