// Whole frames of the 2D layer over the program's own fonts, painted on the CPU as the renderer's 2D
// pass draws the list, and written as PNG files into the build folder to look at.
#include "tests/support/zui/console_fakes.h"
#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"
#include "zui/console_draw.h"
#include "zui/draw2d.h"
#include "zui/text_layout.h"
#include "zui/widgets.h"

#include <gtest/gtest.h>

namespace {

// Holds both left-to-right and right-to-left scripts. The layout checks look up the first and last
// Hebrew letters and the digits 1, 2 and 3, so those must stay in the string.
constexpr const char* kMixed = "AV Привет שלום (مرحبا 123) ไทย 日本";

// Changes the current language for one scope. The destructor sets English instead of the language
// found at construction, so an inner guard would not bring back an outer one.
struct LanguageGuard {
    explicit LanguageGuard(std::string_view name) { zcore::lang_set_current(zcore::lang_parse(name)); }
    ~LanguageGuard() { zcore::lang_set_current(zcore::kLangEnglish); }
};

std::string key_name(int32_t key) {
    return key == 'e' ? "e" : "KEY";
}

class PaintedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The fonts are checked here because a skip in SetUp keeps the test body, which
        // dereferences the faces, from running.
        atlas = zsupport::atlas_with_builtin();
        if (!atlas->faces.fallback[3] || !atlas->faces.cjk[0]) GTEST_SKIP() << "built-in fonts did not parse";
    }
    // Every call starts an empty command list over the fixture's one atlas, so a second frame can
    // reuse the glyphs that the first one placed there.
    zui::DrawContext frame() {
        zui::DrawContext ctx;
        ctx.font = atlas;
        ctx.width = 640;
        ctx.height = 360;
        zui::draw_update_scale(ctx);
        return ctx;
    }
    zsupport::RgbaImage paint(const zui::DrawContext& ctx) {
        // Takes the atlas pixels as they are now, so text must be drawn before this call. The
        // painter refers to the image by address, so it has to stay alive until painting is done.
        atlas_image = {zui::kAtlasSize, zui::kAtlasSize, atlas->pixels};
        zsupport::CpuPainter painter;
        painter.textures[zsupport::kFakeAtlasTexture] = &atlas_image;
        return painter.paint(ctx.commands, static_cast<uint32_t>(ctx.width),
                             static_cast<uint32_t>(ctx.height));
    }
    // Counts pixels whose first channel is above 128 in a rectangle that leaves out x1 and y1. The
    // bounds are not clamped and must lie inside the image. At width 640, pixel (10, 20) starts at
    // index (20 * 640 + 10) * 4 = 51240.
    static int lit_pixels(const zsupport::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t x1,
                          uint32_t y1) {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += img.pixels[(std::size_t{y} * img.width + x) * 4] > 128;
        return n;
    }
    std::shared_ptr<zui::FontAtlas> atlas;
    zsupport::RgbaImage atlas_image;
};

TEST_F(PaintedFrame, MixedScriptsUnderRussianThenArabic) {
    zsupport::RecordingTextures tex;
    zui::Console con;
    for (const char* lang : {"russian", "arabic"}) {
        LanguageGuard guard(lang);
        auto ctx = frame();
        const float w = zui::draw_text(ctx, 10, 20, kMixed, 12, {1, 1, 1, 1});
        EXPECT_GT(w, 100) << lang;
        zui::font_atlas_upload(*atlas, tex, con);
        // Read after the first upload, so any later increase comes from the repeated frame.
        const int updates = tex.updates;
        const auto img = paint(ctx);
        EXPECT_TRUE(zsupport::write_png(std::string("zui_mixed_") + lang + ".png", img));
        EXPECT_GT(lit_pixels(img, 10, 20, 10 + static_cast<uint32_t>(w), 40), 200) << lang;

        // The same frame again: everything is in the atlas, nothing is uploaded.
        auto again = frame();
        zui::draw_text(again, 10, 20, kMixed, 12, {1, 1, 1, 1});
        zui::font_atlas_upload(*atlas, tex, con);
        EXPECT_EQ(tex.updates, updates) << lang;
        EXPECT_EQ(again.commands.size(), ctx.commands.size());

        const auto l = zui::text_layout(*atlas, kMixed, 12);
        const zui::FontFace& hebrew = *atlas->faces.fallback[4];
        // If no letter or digit is found, all five stay at -1 and the strict comparisons below
        // fail.
        float shin = -1, final_mem = -1, one = -1, two = -1, three = -1;
        for (const auto& it : l.items) {
            // Items with tag 1 carry a glyph index of their face, while items with tag 0 carry a
            // code point. That is why letters are compared through glyph_index and digits
            // directly.
            if (it.tag == 1 && it.face == 4 && it.code == hebrew.glyph_index(U'ש')) shin = it.x;
            if (it.tag == 1 && it.face == 4 && it.code == hebrew.glyph_index(U'ם')) final_mem = it.x;
            if (it.tag == 0 && it.code == U'1') one = it.x;
            if (it.tag == 0 && it.code == U'2') two = it.x;
            if (it.tag == 0 && it.code == U'3') three = it.x;
        }
        EXPECT_GT(shin, final_mem) << lang; // right to left: the first letter is the rightmost
        EXPECT_LT(one, two) << lang;
        EXPECT_LT(two, three) << lang;
    }
}

TEST_F(PaintedFrame, ConsoleAndBadgeRow) {
    zui::Console con;
    zsupport::RecordingSink err;
    con.error_sink = &err;
    con.view.slide = 1;
    con.forced = true;
    zui::console_print(con, "\x1b[31mred\x1b[0m and plain text\n");
    con.input_line = "map e1m1";
    con.cursor = con.input_line.size();
    auto ctx = frame();
    // The console is drawn at scale 1; draw_update_scale then computes the scale anew before the
    // badges are drawn.
    ctx.scale = 1;
    zui::console_draw(con, ctx, std::nullopt, false, false);
    const std::vector<zui::ButtonHint> hints = {{217, "Select"}, {218, "Back"}, {214, "Move"}, {'e', "Use"}};
    zui::draw_update_scale(ctx);
    // The two rows differ in the first field of the braces and in height. The last check below
    // covers y 320 to 332, so it sees the upper row alone.
    zui::draw_button_hints({0, key_name}, ctx, 20, 320, hints, true);
    zui::draw_button_hints({1, key_name}, ctx, 20, 338, hints, true);
    const auto img = paint(ctx);
    EXPECT_TRUE(zsupport::write_png("zui_console_badges.png", img));
    // Text in the grid row and on the input bar, and the badge discs.
    EXPECT_GT(lit_pixels(img, 8, 15, 200, 360 - 15), 20);
    EXPECT_GT(lit_pixels(img, 8, 345, 100, 360), 10);
    EXPECT_GT(lit_pixels(img, 20, 320, 200, 333), 10);
}

} // namespace
