// Rows of characters drawn as text runs: which characters join a run, and the picture of runs against the
// same characters drawn one glyph quad each, compared pixel for pixel on the CPU device.
#include "zrender/draw_list_build.h"
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace zrender;

// Characters of `text` from (x, y), one cell after another.
void text_push(std::vector<DrawCmd>& out, std::string_view text, float x, float y, float size,
               std::array<float, 4> colour = {1, 1, 1, 1}) {
    for (char ch : text) {
        out.push_back(DrawCharacter{static_cast<uint8_t>(ch), x, y, size, colour});
        x += size;
    }
}

// The same commands with every block of consecutive characters reordered, the even ones first, so that
// no character follows its left neighbour: each is drawn as a glyph quad of its own. The characters of a
// block never overlap, so the order among them changes no pixel.
std::vector<DrawCmd> without_runs(const std::vector<DrawCmd>& commands) {
    std::vector<DrawCmd> out;
    std::vector<DrawCmd> block;
    auto flush = [&]() {
        for (size_t start : {size_t{0}, size_t{1}})
            for (size_t i = start; i < block.size(); i += 2) out.push_back(block[i]);
        block.clear();
    };
    for (const DrawCmd& c : commands) {
        if (std::holds_alternative<DrawCharacter>(c)) {
            block.push_back(c);
            continue;
        }
        flush();
        out.push_back(c);
    }
    flush();
    return out;
}

std::vector<TextureEntry> charset_table() {
    std::vector<TextureEntry> t(2);
    t[1].slot = 7;
    t[1].width = t[1].height = 128;
    return t;
}

struct RunCase {
    const char* name;
    std::vector<DrawCmd> commands;
    uint32_t quads;     // six vertices each, runs and glyphs alike
    uint32_t runs;      // quads that are runs
    uint32_t run_cells; // cells over all runs
};

TEST(TextRuns, WhichCharactersJoinARun) {
    auto row = [](std::string_view text, float x, float y, float size) {
        std::vector<DrawCmd> c;
        text_push(c, text, x, y, size);
        return c;
    };
    auto joined = [](std::vector<DrawCmd> a, const std::vector<DrawCmd>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<DrawCmd> coloured = row("abc", 0, 0, 8);
    std::get<DrawCharacter>(coloured[2]).colour = {1, 0, 0, 1};
    std::vector<DrawCmd> broken = row("abcd", 0, 0, 8);
    broken.insert(broken.begin() + 2, DrawFill{0, 0, 1, 1, {1, 1, 1, 1}});
    std::vector<DrawCmd> nan = row("ab", 0, 0, 8);
    std::get<DrawCharacter>(nan[0]).size = std::numeric_limits<float>::quiet_NaN();
    const RunCase cases[] = {
        {"a console row is one run", row(std::string(80, 'x'), 0, 16, 8), 1, 1, 80},
        {"odd positions and sizes", row("hello", 3.25f, 6, 12), 1, 1, 5},
        // Pixel centres that sample exactly on a texel edge of the 8-texel cells: glyph quads.
        {"samples on texel edges", row("abc", 7, 0, 5), 3, 0, 0},
        {"a colour change starts a run", coloured, 2, 1, 2},
        {"another command between ends a run", broken, 3, 2, 4},
        {"a gap ends a run", joined(row("ab", 0, 0, 8), row("cd", 17, 0, 8)), 2, 2, 4},
        {"another row ends a run", joined(row("ab", 0, 0, 8), row("cd", 16, 8, 8)), 2, 2, 4},
        {"another size ends a run", joined(row("ab", 0, 0, 8), row("cd", 16, 0, 10)), 2, 2, 4},
        // Cell edges on pixel centres stay rasterized edges: every glyph is its own quad.
        {"edges on pixel centres", row("abc", 0.5f, 0, 8), 3, 0, 0},
        {"edges near pixel centres", row("abc", 0.53f, 0, 8), 3, 0, 0},
        {"spaces at the ends are left out", row("  a b  ", 0, 0, 8), 1, 1, 3},
        {"a lone character is a glyph quad", row(" a ", 0, 0, 8), 1, 0, 0},
        {"spaces alone draw nothing", row("    ", 0, 0, 8), 0, 0, 0},
        {"a size that is no number draws as before", nan, 2, 0, 0},
        // So far off that a pixel's step is lost in the rounding: glyph quads, and the test ends.
        {"a row far off the screen", row("ab", 1e20f, 0, 8), 2, 0, 0},
    };
    const auto textures = charset_table();
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiList list = ui_list_build(c.commands, textures, TextureId{1}, {128, 128});
        ASSERT_EQ(list.vertices.size(), c.quads * 6u);
        uint32_t runs = 0, cells = 0;
        for (size_t q = 0; q < list.vertices.size(); q += 6) {
            const UiVertex& v = list.vertices[q];
            if (!(v.slot != kNoSlot && (v.slot & kTextRunBit))) continue;
            ++runs;
            uint32_t at = v.slot & ~kTextRunBit;
            ASSERT_LT(at + 4, list.run_words.size());
            EXPECT_EQ(list.run_words[at + 3], 7u); // the glyph texture's slot
            cells += list.run_words[at + 4];
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(cells, c.run_cells);
    }
    // Without a glyph image fit for runs (mipmapped, filtered, or none known) every character is a quad.
    EXPECT_EQ(ui_list_build(cases[0].commands, textures, TextureId{1}).vertices.size(), 80u * 6);
}

TEST(TextRuns, ARunsWordsHoldItsRowAndCodes) {
    std::vector<DrawCmd> commands;
    text_push(commands, " Hello", 2.25f, 7.75f, 12, {0.5f, 1, 1, 0.5f});
    UiList list = ui_list_build(commands, charset_table(), TextureId{1}, {128, 128});
    ASSERT_EQ(list.vertices.size(), 6u);
    // The quad starts at the first drawn character and ends at the last one's right edge.
    EXPECT_EQ(list.vertices[0].x, 14.25f);
    EXPECT_EQ(list.vertices[0].y, 7.75f);
    EXPECT_EQ(list.vertices[2].x, 74.25f);
    EXPECT_EQ(list.vertices[2].y, 19.75f);
    EXPECT_EQ(list.vertices[0].colour, pack_rgba8(0.5f, 1, 1, 0.5f));
    const std::vector<uint32_t> want = {std::bit_cast<uint32_t>(14.25f),
                                        std::bit_cast<uint32_t>(7.75f),
                                        std::bit_cast<uint32_t>(12.0f),
                                        7,
                                        5,
                                        'H' | 'e' << 8 | 'l' << 16 | 'l' << 24,
                                        'o'};
    EXPECT_EQ(list.run_words, want);
    EXPECT_EQ(list.vertices[0].slot, kTextRunBit);
}

constexpr uint32_t kW = 200, kH = 120;

class TextRunPixels : public zsupport::HeadlessRendererTest<kW, kH> {
protected:
    CapturedFrame frame(const std::vector<DrawCmd>& commands) {
        FrameDesc desc;
        desc.draw_commands = commands;
        return zsupport::frame_capture(*r_, desc);
    }
};

TEST_F(TextRunPixels, RunsDrawWhatGlyphQuadsDraw) {
    // A character set whose texels all differ, with transparent and translucent ones among them.
    std::vector<uint8_t> glyphs(128 * 128 * 4);
    for (uint32_t y = 0; y < 128; ++y) {
        for (uint32_t x = 0; x < 128; ++x) {
            uint8_t* t = &glyphs[(y * 128 + x) * 4];
            t[0] = uint8_t(x * 2);
            t[1] = uint8_t(y * 2);
            t[2] = uint8_t(x * 7 + y * 13);
            t[3] = (x + y) % 5 == 0 ? 0 : uint8_t(255 - (x ^ y) % 4 * 60);
        }
    }
    auto chars = render_create_texture(*r_, 128, 128, glyphs, kSamplerNearestRepeat);
    ASSERT_TRUE(chars) << chars.error();
    renderer_set_charset(*r_, *chars);
    auto picture = render_create_texture(*r_, 2, 2, std::vector<uint8_t>(16, 200), kSamplerNearestClamp);
    ASSERT_TRUE(picture) << picture.error();

    std::string all;
    for (int c = 1; c < 256; ++c) all += char(c);
    std::vector<DrawCmd> commands = {DrawFill{0, 0, float(kW), float(kH) / 2, {0, 0, 0.2f, 0.7f}}};
    // Console rows on the 8-pixel grid, every code once.
    for (int line = 0; line < 10; ++line)
        text_push(commands, std::string_view(all).substr(size_t(line) * 24, 24), 0, float(line * 8), 8);
    commands.push_back(DrawPicture{60, 20, 30, 30, *picture, 0, 0, 1, 1, {1, 1, 1, 0.5f}});
    // Coloured, translucent characters at odd and fractional positions, in other sizes, over the picture.
    text_push(commands, "Zorva says hi", 3, 85, 8, {1, 0.5f, 0.25f, 0.75f});
    text_push(commands, "quarter", 61.25f, 30.75f, 12, {0.2f, 1, 0.6f, 0.4f});
    text_push(commands, "big", 101.125f, 66, 16);
    text_push(commands, "small text", 7, 104.5f, 5);
    text_push(commands, "EDGE", 150.5f, 100, 8); // edges on pixel centres: glyph quads
    // A clipped row, cut inside its cells on every side, and a row running off the output.
    commands.push_back(DrawClip{1, 13.5f, 97, 41, 5});
    text_push(commands, "clipped row", 9, 94, 8);
    commands.push_back(DrawClip{0, 0, 0, 0, 0});
    text_push(commands, "off the edge", 170, 2, 8, {1, 1, 1, 0.5f});
    // Shadowed text: a darker copy one pixel behind, then the text, overlapping it.
    text_push(commands, "shadow", 120, 40, 8, {0, 0, 0, 1});
    commands.push_back(DrawFill{0, 0, 0, 0, {1, 1, 1, 1}});
    text_push(commands, "shadow", 119, 39, 8, {1, 1, 0, 1});

    const std::vector<DrawCmd> singles = without_runs(commands);
    const GlyphImage glyph_size = glyph_image(*r_);
    ASSERT_EQ(glyph_size.width, 128u);
    ASSERT_GT(ui_list_build(commands, r_->textures, r_->charset, glyph_size).run_words.size(), 0u);
    ASSERT_TRUE(ui_list_build(singles, r_->textures, r_->charset, glyph_size).run_words.empty());

    CapturedFrame runs = frame(commands);
    CapturedFrame quads = frame(singles);
    ASSERT_EQ(runs.width, kW);
    ASSERT_EQ(runs.height, kH);
    ASSERT_EQ(runs.pixels.size(), quads.pixels.size());
    uint32_t differ = 0, lit = 0;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            auto a = zsupport::pixel_at(runs, x, y), b = zsupport::pixel_at(quads, x, y);
            if (a != b && differ++ < 10)
                ADD_FAILURE() << "pixel " << x << "," << y << ": run " << int(a[0]) << " " << int(a[1]) << " "
                              << int(a[2]) << " " << int(a[3]) << ", quads " << int(b[0]) << " " << int(b[1])
                              << " " << int(b[2]) << " " << int(b[3]);
            if (a[0] || a[1] || a[2]) ++lit;
        }
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(lit, kW * kH / 4); // the text did draw
}

} // namespace
