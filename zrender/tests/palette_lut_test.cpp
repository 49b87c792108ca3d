// The palette-emulation lookup table: which metric a frame wants, the chunking, a build that does not depend
// on its thread count or on workers that fail to start, and the frame's upload into the palette buffer.
#include "zrender/frame_stages.h"
#include "zrender/init.h"
#include "zrender/palette_lut.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zrender::palette_lut_build;
using zrender::palette_lut_points;

// Sixteen colours keep the builds quick under the sanitizers; black at 3 and white at 9, with near twins.
std::array<uint8_t, 768> small_palette() {
    std::array<uint8_t, 768> p{};
    const uint8_t colours[16][3] = {{240, 0, 0},     {0, 240, 0},     {0, 0, 240},   {0, 0, 0},
                                    {128, 128, 128}, {250, 250, 0},   {0, 250, 250}, {250, 0, 250},
                                    {64, 32, 16},    {255, 255, 255}, {5, 5, 5},     {250, 250, 250},
                                    {100, 200, 50},  {30, 60, 90},    {180, 90, 45}, {0, 0, 0}};
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = colours[i % 16];
        p[i * 3] = c[0];
        p[i * 3 + 1] = c[1];
        p[i * 3 + 2] = c[2];
    }
    return p;
}

std::vector<std::array<float, 3>> small_points(uint32_t metric) {
    auto p = small_palette();
    auto all = palette_lut_points(p, metric);
    all.resize(16);
    return all;
}

TEST(PaletteLut, TheWantedMetric) {
    struct Case {
        uint32_t softemu;
        int32_t metric;
        bool coloured;
        std::optional<int32_t> want;
    };
    const Case cases[] = {
        {0, 2, true, std::nullopt},
        {0, -1, false, std::nullopt},
        {1, 5, false, 2},
        {1, 0, false, 0},
        {2, 1, true, 1},
        {3, -1, false, 0},
        {3, -1, true, 2},
        {1, -1, false, 2},
        {2, -1, false, 2},
        {2, -1, true, 2},
        {3, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::palette_lut_wanted_metric(c.softemu, c.metric, c.coloured), c.want)
            << c.softemu << " " << c.metric << " " << c.coloured;
}

TEST(PaletteLut, ThreadsAndChunks) {
    EXPECT_EQ(zrender::palette_lut_threads(0), 4u);
    EXPECT_EQ(zrender::palette_lut_threads(1), 1u);
    EXPECT_EQ(zrender::palette_lut_threads(12), 12u);
    EXPECT_EQ(zrender::palette_lut_threads(64), 16u);
    struct Case {
        uint32_t threads, count, planes;
    };
    for (Case c : {Case{1, 1, 128}, Case{2, 2, 64}, Case{3, 4, 32}, Case{4, 4, 32}, Case{12, 16, 8},
                   Case{16, 16, 8}}) {
        auto k = zrender::palette_lut_chunks(c.threads);
        EXPECT_EQ(k.count, c.count) << c.threads;
        EXPECT_EQ(k.planes, c.planes) << c.threads;
    }
}

TEST(PaletteLut, TheTableIsTheSameForOneAndSixteenThreadsUnderEveryMetric) {
    for (uint32_t metric = 0; metric < 3; ++metric) {
        auto points = small_points(metric);
        auto one = palette_lut_build(points, metric, 1);
        auto many = palette_lut_build(points, metric, 16);
        EXPECT_EQ(one.chunks, 1u);
        EXPECT_EQ(many.chunks, 16u);
        EXPECT_EQ(many.started + many.filled_inline, 16u);
        ASSERT_EQ(one.table.size(), zrender::kPaletteLutBytes);
        EXPECT_TRUE(one.table == many.table) << "metric " << metric;
        // Black and white find the palette's first black (3, not its twin 15) and its white.
        EXPECT_EQ(one.table.front(), 3) << metric;
        EXPECT_EQ(one.table.back(), 9) << metric;
        // Entry i is r7 + 128 g7 + 16384 b7: pure 7-bit red 127 is (255, 0, 0), nearest the red entry.
        EXPECT_EQ(one.table[127], 0) << metric;
        EXPECT_EQ(one.table[127u << 7], 1) << metric;
        EXPECT_EQ(one.table[127u << 14], 2) << metric;
    }
}

// The search prunes by the first coordinate; its answer must be the plain search's: the nearest point, the
// first of equal distances. A palette with duplicate entries and a spread one, every metric.
TEST(PaletteLut, EveryEntryIsTheFirstNearestPaletteColour) {
    std::array<uint8_t, 768> spread{};
    for (uint32_t i = 0; i < 256; ++i) {
        spread[i * 3] = static_cast<uint8_t>((i * 37) & 255);
        spread[i * 3 + 1] = static_cast<uint8_t>((i * 91 + 13) & 255);
        spread[i * 3 + 2] = static_cast<uint8_t>((i * 157 + 71) & 255);
    }
    struct Case {
        std::array<uint8_t, 768> palette;
        size_t colours;
        uint32_t metric;
    };
    // Subsets keep the sanitizer build quick; the small palette repeats its black.
    const Case cases[] = {{spread, 96, 0},
                          {spread, 96, 1},
                          {spread, 96, 2},
                          {small_palette(), 16, 1},
                          {small_palette(), 16, 2}};
    for (const Case& k : cases) {
        auto points = palette_lut_points(k.palette, k.metric);
        points.resize(k.colours);
        auto built = palette_lut_build(points, k.metric, 4);
        for (uint32_t i = 0; i < zrender::kPaletteLutBytes; i += 4099) {
            auto channel = [](uint32_t c) { return static_cast<uint8_t>((c << 1) | (c >> 6)); };
            auto c = zrender::palette_color_convert(channel(i & 127), channel((i >> 7) & 127),
                                                    channel(i >> 14), k.metric);
            uint32_t best = 0;
            for (uint32_t p = 1; p < points.size(); ++p)
                if (zrender::palette_color_distance(c, points[p], k.metric) <
                    zrender::palette_color_distance(c, points[best], k.metric))
                    best = p;
            ASSERT_EQ(built.table[i], best) << "entry " << i << " metric " << k.metric;
        }
    }
}

TEST(PaletteLut, ChunksWhoseWorkersCannotStartAreFilledByTheCaller) {
    auto points = small_points(2);
    auto reference = palette_lut_build(points, 2, 1);
    int calls = 0;
    zrender::PaletteLutStart flaky = [&](std::vector<std::thread>& workers, std::function<void()> job) {
        // Every other worker fails to start, the last one too.
        if (calls++ % 2 == 1) return false;
        return zrender::palette_lut_start_thread(workers, std::move(job));
    };
    auto built = palette_lut_build(points, 2, 16, flaky);
    EXPECT_EQ(built.started, 8u);
    EXPECT_EQ(built.filled_inline, 8u);
    EXPECT_TRUE(built.table == reference.table);

    auto none = palette_lut_build(points, 2, 16,
                                  [](std::vector<std::thread>&, std::function<void()>) { return false; });
    EXPECT_EQ(none.filled_inline, 16u);
    EXPECT_TRUE(none.table == reference.table);
}

TEST(PaletteLut, AnEmptyPaletteGivesIndexZeroEverywhere) {
    auto built = palette_lut_build({}, 0, 4);
    EXPECT_EQ(std::count(built.table.begin(), built.table.end(), 0),
              static_cast<long>(zrender::kPaletteLutBytes));
}

TEST(PaletteLut, ConvertedColoursInEachSpace) {
    auto s = zrender::palette_color_convert(255, 0, 51, 0);
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[2], 0.2f);
    auto lin = zrender::palette_color_convert(255, 10, 0, 1);
    EXPECT_FLOAT_EQ(lin[0], 1.0f);
    EXPECT_NEAR(lin[1], (10 / 255.0f) / 12.92f, 1e-7);
    auto white = zrender::palette_color_convert(255, 255, 255, 2);
    EXPECT_NEAR(white[0], 1.0f, 1e-4);
    EXPECT_NEAR(white[1], 0.0f, 1e-4);
    EXPECT_NEAR(white[2], 0.0f, 1e-4);
    // Red-mean weighs the red difference by the mean red.
    EXPECT_FLOAT_EQ(zrender::palette_color_distance({1, 0, 0}, {0, 0, 0}, 1), 2.5f);
    EXPECT_FLOAT_EQ(zrender::palette_color_distance({0, 0, 1}, {0, 0, 0}, 1), 3.0f);
    EXPECT_FLOAT_EQ(zrender::palette_color_distance({1, 1, 1}, {0, 0, 0}, 2), 1.5625f + 1.0f + 2.25f);
}

TEST(PaletteLutFrame, TheFrameUploadsTheTableBehindThePaletteWordsOnlyWhenTheMetricChanges) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(32, 24, palette);
    ASSERT_TRUE(made) << made.error();
    zrender::Renderer& r = **made;
    const uint8_t* mapped = r.palette_buffer.allocation.mapped;
    ASSERT_NE(mapped, nullptr);
    std::vector<uint8_t> words(mapped, mapped + 1024);

    zrender::FrameDesc desc;
    desc.settings.softemu = 0;
    desc.settings.softemu_metric = 2;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_FALSE(r.softemu_metric.has_value());

    desc.settings.softemu = 1;
    desc.settings.softemu_metric = 0;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_EQ(r.softemu_metric, 0);
    auto expected = palette_lut_build(palette_lut_points(palette, 0), 0, 4);
    EXPECT_EQ(
        std::memcmp(mapped + zrender::kPaletteLutOffset, expected.table.data(), zrender::kPaletteLutBytes),
        0);
    EXPECT_EQ(std::memcmp(mapped, words.data(), words.size()), 0) << "the palette words stay";

    // A table written over by hand stays while the metric holds: the frame does not rebuild it.
    r.palette_buffer.allocation.mapped[zrender::kPaletteLutOffset] = 0xAB;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_EQ(mapped[zrender::kPaletteLutOffset], 0xAB);
    // Automatic under softemu 3 without a world is metric 0 as well: still no rebuild.
    desc.settings.softemu = 3;
    desc.settings.softemu_metric = -1;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_EQ(mapped[zrender::kPaletteLutOffset], 0xAB);
    desc.settings.softemu_metric = 9;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_EQ(r.softemu_metric, 2);
    EXPECT_NE(mapped[zrender::kPaletteLutOffset], 0xAB);
}

} // namespace
