// The HUD editor's panel drawn by the renderer on the CPU Vulkan device (validation on), read back and
// compared with the test painter's picture of the same draw list.
#include "src/hud/editor.h"

#include "tests/support/zorva_hud/editor_rig.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zui/font_fakes.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr uint32_t kW = 256, kH = 176;

using HudEditorPixels = zsupport::HeadlessRendererTest<kW, kH>;

TEST_F(HudEditorPixels, ThePanelMatchesThePainter) {
    zsupport::HudEditorRig rig("health@bl fps@tr clock@tr");
    rig.ed.panel_pos = {8, 8};
    rig.ed.ui_scale = 1;
    rig.ed.undo.push_back({});
    zui::DrawContext ctx;
    ctx.width = kW;
    ctx.height = kH;
    const zorva::hud::HudLayout layout = rig.layout();
    zorva::hud::hud_editor_select(rig.ed, 1, layout);
    rig.ed.selected.reset(); // the list's hover without the option section, which would not fit
    zorva::hud::hud_editor_draw(rig.ed, ctx, rig.cvars, layout, zorva::hud::HudEditorRow{13, 1}, {});
    ASSERT_FALSE(ctx.commands.empty());
    zframe::FrameDesc desc;
    desc.draw_commands = ctx.commands;
    const zrender::CapturedFrame shot = zsupport::frame_capture(*r_, desc);
    ASSERT_EQ(shot.width, kW);
    ASSERT_EQ(shot.height, kH);
    const zsupport::RgbaImage want = zsupport::CpuPainter{}.paint(ctx.commands, kW, kH);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i)
        if (std::abs(int(want.pixels[i]) - int(shot.pixels[i])) > 2) ++differing;
    EXPECT_EQ(differing, 0u);
}

} // namespace
