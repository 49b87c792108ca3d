// The export screen's background and its Cancel button: the first captured frame shows behind the panel
// while recording, black before; the button lights under the pointer, and a click there cancels.
#include "src/program/export_screen.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(ExportScreen, ThePreviewShowsWhileRecordingAndTheCancelButtonUnderThePointer) {
    ExportProgressInput in;
    in.preview = 42;
    in.end = 20;
    in.demo_length = 20;
    in.position = 5;
    for (bool recording : {false, true}) {
        in.recording = recording;
        zui::DrawContext ctx;
        export_screen_draw(ctx, 1280, 720, in, std::nullopt);
        ASSERT_FALSE(ctx.commands.empty());
        const auto* picture = std::get_if<zframe::DrawPicture>(&ctx.commands.front());
        EXPECT_EQ(picture != nullptr, recording);
        if (picture) {
            EXPECT_EQ(picture->texture, 42u);
            EXPECT_EQ(picture->w, 1280);
            EXPECT_EQ(picture->h, 720);
        }
    }
    // 1280 x 720 at scale 3: the panel at (63, 74), the button at (173, 144), 80 x 15.
    struct Case {
        float x, y;
        bool hit;
    };
    for (const Case& c : {Case{173, 144, true}, Case{252.9f, 158.9f, true}, Case{172.9f, 150, false},
                          Case{253, 150, false}, Case{200, 159, false}})
        EXPECT_EQ(export_screen_cancel_hit(1280, 720, c.x, c.y), c.hit) << c.x << "," << c.y;
}

// A gamepad user cancels with A as others press Enter: the Cancel button then shows the A button's picture.
TEST(ExportScreen, WithAGamepadTheCancelButtonShowsTheAButton) {
    ExportProgressInput in;
    const auto drawn = [&] {
        zui::DrawContext ctx;
        ctx.font = zsupport::atlas_with_fakes();
        export_screen_draw(ctx, 1280, 720, in, std::nullopt);
        return ctx.commands.size();
    };
    const std::size_t plain = drawn();
    in.pad_glyphs = zui::GlyphFamily{0, nullptr};
    EXPECT_GT(drawn(), plain);
    in.pad_glyphs.reset();
    EXPECT_EQ(drawn(), plain);
}

} // namespace
} // namespace zorva::program
