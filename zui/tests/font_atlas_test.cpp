/*
 * Checks the glyph atlas from packing and caching to texture upload, along with font settings, the
 * choice of face per language and the drawn shapes. Most tests use fake faces and a recording
 * texture device, so they can count renders, creates and updates; a few load the built-in fonts.
 * Packing or drawing changes the atlas, and font_atlas_upload later sends it to the texture and
 * empties it if it had become full. The current language is shared state, so tests that change it
 * do so through a guard.
 */
#include "zui/font_atlas.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zui/console_fakes.h"
#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"
#include "zui/draw2d.h"
#include "zui/fonts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A console whose standard-error copy is recorded.
struct Printed {
    zui::Console con;
    zsupport::RecordingSink sink;
    // The console points at the sink beside it, so a copy of this object would still write into
    // the first one's sink. Tests create it in place.
    Printed() { con.error_sink = &sink; }
};

struct LanguageGuard {
    explicit LanguageGuard(std::string_view name) { zcore::lang_set_current(zcore::lang_parse(name)); }
    // This always goes back to English, not to the language found before, so guards must not be
    // nested.
    ~LanguageGuard() { zcore::lang_set_current(zcore::kLangEnglish); }
};

TEST(AtlasPacker, PlacesShelvesWithBorders) {
    auto atlas = zsupport::atlas_with_fakes();
    // Large enough for every box packed below, the refused 1023 by 1 one included.
    std::vector<float> cov(1023 * 8, 1.0f);
    EXPECT_EQ(zui::atlas_pack_coverage(*atlas, 10, 4, cov), (std::array<uint16_t, 2>{1, 1}));
    // Column 0 and row 0 stay empty as a border. The first bitmap takes columns 1 to 10 and one
    // empty column follows, so the next starts at 1 + 10 + 1 = 12.
    EXPECT_EQ(zui::atlas_pack_coverage(*atlas, 1000, 6, cov), (std::array<uint16_t, 2>{12, 1}));
    // 11 more from column 1013 would reach column 1023: a new shelf below the tallest bitmap of this one.
    EXPECT_EQ(zui::atlas_pack_coverage(*atlas, 11, 4, cov), (std::array<uint16_t, 2>{1, 8}));
    EXPECT_FALSE(atlas->full);
    // Pixels are 4 bytes each in rows of 1024, and the fourth byte holds the coverage. The corner
    // pixel checked next belongs to the border and must stay 0.
    EXPECT_EQ(atlas->pixels[(1 * 1024 + 1) * 4 + 3], 255);
    EXPECT_EQ(atlas->pixels[(0 * 1024 + 0) * 4 + 3], 0);
    // From column 1, a width of 1023 would cover the last column, which has to stay free, so not
    // even a new shelf can take it. A refused bitmap marks the atlas as full.
    EXPECT_FALSE(zui::atlas_pack_coverage(*atlas, 1023, 1, cov));
    EXPECT_TRUE(atlas->full);
}

TEST(AtlasGlyphs, RasteriseOnceAndUploadOnlyWhenSomethingChanged) {
    auto atlas = zsupport::atlas_with_fakes();
    zsupport::RecordingTextures tex;
    Printed rig;
    zui::DrawContext ctx;
    ctx.font = atlas;
    auto* face = static_cast<zsupport::FakeFace*>(atlas->faces.ui[0].get());
    zui::draw_text(ctx, 0, 0, "Hello", 9, {1, 1, 1, 1});
    const int renders = face->renders;
    EXPECT_EQ(renders, 4); // H, e, l, o
    zui::font_atlas_upload(*atlas, tex, rig.con);
    EXPECT_EQ(tex.updates, 1);
    // Three more frames with the same text must find every glyph in the cache, so neither the
    // render count nor the upload count moves.
    for (int frame = 0; frame < 3; ++frame) {
        zui::draw_text(ctx, 0, 0, "Hello", 9, {1, 1, 1, 1});
        zui::font_atlas_upload(*atlas, tex, rig.con);
    }
    EXPECT_EQ(face->renders, renders);
    EXPECT_EQ(tex.updates, 1);
}

TEST(AtlasGlyphs, BoxesTheAtlasCouldNeverHoldAreRefusedBeforeRendering) {
    auto atlas = zsupport::atlas_with_fakes();
    auto* face = static_cast<zsupport::FakeFace*>(atlas->faces.ui[0].get());
    face->box = {0, 0, 32767, 32767};
    EXPECT_FALSE(zui::font_char_glyph(*atlas, U'A', 4000, false));
    EXPECT_EQ(face->renders, 0);
    // A box too big for an empty atlas must not mark it full: that would make the next upload
    // throw away all glyphs without ever making room.
    EXPECT_FALSE(atlas->full);
    face->box = {0, 0, 1023, 10}; // 1023 px wide at size 1000
    EXPECT_FALSE(zui::font_char_glyph(*atlas, U'B', 1000, false));
    EXPECT_EQ(face->renders, 0);
}

TEST(AtlasUpload, AFailedUploadStaysDirtyAndSpeaksOnce) {
    auto atlas = zsupport::atlas_with_fakes();
    zsupport::RecordingTextures tex;
    Printed rig;
    tex.fail_update = true;
    // Nothing has been drawn yet, so this shows that a new atlas starts out dirty.
    zui::font_atlas_upload(*atlas, tex, rig.con);
    zui::font_atlas_upload(*atlas, tex, rig.con);
    // Failed attempts count too. The atlas stays dirty, so each call tries again, but the error is
    // printed only the first time.
    EXPECT_EQ(tex.updates, 2);
    EXPECT_TRUE(atlas->dirty);
    EXPECT_EQ(rig.sink.text, "ui text upload: device lost\n");
    tex.fail_update = false;
    zui::font_atlas_upload(*atlas, tex, rig.con);
    EXPECT_FALSE(atlas->dirty);
    zui::font_atlas_upload(*atlas, tex, rig.con);
    // The third update is the one that worked; the fourth call found nothing to send.
    EXPECT_EQ(tex.updates, 3);
}

TEST(AtlasUpload, AFullAtlasIsResetAfterTheFrame) {
    auto atlas = zsupport::atlas_with_fakes();
    zsupport::RecordingTextures tex;
    Printed rig;
    zui::font_char_glyph(*atlas, U'A', 9, false);
    std::vector<float> cov(1023, 1.0f);
    EXPECT_FALSE(zui::atlas_pack_coverage(*atlas, 1023, 1, cov));
    // Being full does not drop the glyphs at once, so those already handed out in this frame stay
    // valid until the upload resets the atlas.
    EXPECT_FALSE(atlas->glyphs.empty());
    zui::font_atlas_upload(*atlas, tex, rig.con);
    EXPECT_TRUE(atlas->glyphs.empty());
    EXPECT_FALSE(atlas->full);
    EXPECT_EQ(atlas->cursor_x, 1u);
}

TEST(AtlasSettings, ResetOnlyWhenTheSettingsChange) {
    auto atlas = zui::font_atlas_new(zsupport::fake_faces());
    zsupport::RecordingTextures tex;
    Printed rig;
    zui::font_apply_settings(*atlas, tex, {0, ""}, nullptr, rig.con);
    EXPECT_EQ(tex.creates, 1);
    ASSERT_TRUE(atlas->texture);
    zui::font_char_glyph(*atlas, U'A', 9, false);
    zui::font_apply_settings(*atlas, tex, {0, ""}, nullptr, rig.con);
    // The same settings again leave the cached glyph alone.
    EXPECT_EQ(atlas->glyphs.size(), 1u);
    zui::font_apply_settings(*atlas, tex, {5, ""}, nullptr, rig.con);
    // A menu font number past the end is limited to 3, and a negative one further down to 0.
    EXPECT_EQ(atlas->primary, atlas->faces.ui[3]);
    zui::font_char_glyph(*atlas, U'A', 9, false);
    zui::font_apply_settings(*atlas, tex, {7, ""}, nullptr, rig.con);
    // 5 and 7 both end up at face 3, yet the cache is emptied: the settings are compared as given,
    // before the number is limited.
    EXPECT_TRUE(atlas->glyphs.empty());
    zui::font_apply_settings(*atlas, tex, {-3, ""}, nullptr, rig.con);
    EXPECT_EQ(atlas->primary, atlas->faces.ui[0]);
    // All these changes reuse the one texture made by the first call.
    EXPECT_EQ(tex.creates, 1);
}

TEST(AtlasSettings, BadFontFilesAreRefusedQuicklyWithOneMessage) {
    zsupport::TempDir dir;
    const auto inter = zui::embedded_font("ui_inter");
    ASSERT_TRUE(inter);
    const std::string truncated = (dir.path() / "cut.otf").string();
    {
        std::ofstream out(truncated, std::ios::binary);
        // Only the first 2000 bytes are written, which leaves a font with a valid beginning and no
        // end.
        out.write(reinterpret_cast<const char*>(inter->bytes.data()), 2000);
    }
    // /dev/zero never reports an end, so a loader that read until the end of the file would not
    // return. The others are a cut-off font, a missing file and a directory.
    const std::string cases[] = {"/dev/zero", truncated, (dir.path() / "missing.ttf").string(),
                                 dir.path().string()};
    for (const std::string& path : cases) {
        auto atlas = zui::font_atlas_new(zsupport::fake_faces());
        zsupport::RecordingTextures tex;
        Printed rig;
        zui::font_apply_settings(*atlas, tex, {2, path}, nullptr, rig.con);
        // Repeating the same settings must not try the file again or print a second message. The
        // primary face is then the one the menu font number names.
        zui::font_apply_settings(*atlas, tex, {2, path}, nullptr, rig.con);
        EXPECT_EQ(rig.sink.text, "ui_fontfile: can't load \"" + path + "\"\n") << path;
        EXPECT_EQ(atlas->primary, atlas->faces.ui[2]) << path;
    }
}

TEST(AtlasSettings, AFontFileBecomesThePrimaryFace) {
    zsupport::TempDir dir;
    const auto mono = zui::embedded_font("mono");
    ASSERT_TRUE(mono);
    const std::string path = (dir.path() / "my.ttf").string();
    {
        // The inner block closes the stream, so all bytes are on disk before the font is loaded.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(mono->bytes.data()),
                  static_cast<std::streamsize>(mono->bytes.size()));
    }
    auto atlas = zui::font_atlas_new(zsupport::fake_faces());
    zsupport::RecordingTextures tex;
    Printed rig;
    zui::font_apply_settings(*atlas, tex, {0, path}, nullptr, rig.con);
    EXPECT_EQ(rig.sink.text, "");
    EXPECT_NE(atlas->primary, atlas->faces.ui[0]);
    EXPECT_NE(atlas->primary->glyph_index(U'M'), 0u);
}

TEST(FaceChoice, PrimaryFaceFollowsTheLanguageSample) {
    auto atlas = zsupport::atlas_with_fakes();
    atlas->primary = atlas->faces.ui[1]; // Latin only, like Rajdhani
    {
        LanguageGuard greek("greek");
        // The fallback is worked out on each call from the current language and leaves
        // atlas->primary alone, which is why the old face is back once the guard ends.
        EXPECT_EQ(zui::font_primary_face(*atlas), atlas->faces.fallback[0].get());
    }
    EXPECT_EQ(zui::font_primary_face(*atlas), atlas->faces.ui[1].get());
    {
        LanguageGuard russian("russian");
        // Russian keeps the menu face although Ж has to come from another one: that character is
        // looked up by itself and drawn at an unchanged size.
        EXPECT_EQ(zui::font_primary_face(*atlas), atlas->faces.ui[1].get());
        const auto choice =
            zui::font_face_for_char(*atlas, *atlas->primary, U'Ж', zui::cjk_order(zcore::lang_current()));
        EXPECT_EQ(choice, (zui::FaceChoice{1, 0}));
        EXPECT_EQ(zui::font_face_size(*atlas, choice, *atlas->primary, 20), 20);
    }
}

// The program's own faces for ui_menufont 1 to 3 are the published Rajdhani, Titillium Web and Kreon,
// told apart by what they cover: Rajdhani has Devanagari, Titillium Web pi but no other Greek, Kreon's
// Latin part Latin-1; none has alpha, so under greek the primary face falls back to Inter and comes back
// with english.
TEST(FaceChoice, TheMenuFontsAreRajdhaniTitilliumWebAndKreon) {
    auto atlas = zsupport::atlas_with_builtin();
    ASSERT_TRUE(atlas->faces.ui[1] && atlas->faces.ui[2] && atlas->faces.ui[3]);
    const auto& ui = atlas->faces.ui;
    EXPECT_NE(ui[0]->glyph_index(U'\u03B1'), 0u) << "Inter has Greek";
    EXPECT_NE(ui[1]->glyph_index(U'\u0915'), 0u) << "Rajdhani has Devanagari";
    EXPECT_NE(ui[2]->glyph_index(U'\u03C0'), 0u) << "Titillium Web has pi";
    EXPECT_NE(ui[3]->glyph_index(U'\u00E9'), 0u) << "Kreon has Latin-1";
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // The missing alpha is what makes the Greek check below fall back; a face that had it
        // would stay primary.
        EXPECT_EQ(ui[i]->glyph_index(U'\u03B1'), 0u);
        EXPECT_NE(ui[i]->glyph_index(U'M'), 0u);
        zsupport::RecordingTextures tex;
        Printed rig;
        zui::font_apply_settings(*atlas, tex, {i, ""}, nullptr, rig.con);
        EXPECT_EQ(atlas->primary, ui[i]);
        {
            LanguageGuard greek("greek");
            EXPECT_EQ(zui::font_primary_face(*atlas), atlas->faces.fallback[0].get());
        }
        EXPECT_EQ(zui::font_primary_face(*atlas), ui[i].get());
    }
}

TEST(FaceChoice, CjkOrderAndEmMatching) {
    auto atlas = zsupport::atlas_with_fakes();
    const zui::FontFace& p = *atlas->primary;
    struct Case {
        const char* lang;
        // The Chinese character exists in all four faces, so the language decides which comes
        // first. English has no order of its own here and gets the same face as Simplified
        // Chinese.
        uint8_t face;
    } cases[] = {{"japanese", 0}, {"korean", 1}, {"schinese", 2}, {"tchinese", 3}, {"english", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(zui::font_face_for_char(*atlas, p, U'\u4E00', zui::cjk_order(zcore::lang_parse(c.lang))),
                  (zui::FaceChoice{2, c.face}))
            << c.lang;
    // Arabic (1500 units tall per 1000 em) against the primary (1000 per 1000).
    EXPECT_NEAR(zui::font_face_size(*atlas, {1, 3}, p, 20), 30, 1e-9);
    EXPECT_EQ(zui::font_face_size(*atlas, {1, 1}, p, 20), 20);
}

TEST(AtlasShapes, CacheKeysAndLimits) {
    auto atlas = zsupport::atlas_with_fakes();
    using zui::Shape;
    EXPECT_TRUE(zui::font_shape_glyph(*atlas, {Shape::rounded_fill, 4, 0}, 16, 16));
    EXPECT_TRUE(zui::font_shape_glyph(*atlas, {Shape::rounded_fill, 5, 0}, 16, 16));
    EXPECT_TRUE(zui::font_shape_glyph(*atlas, {Shape::arrow_down, 4, 0}, 16, 16));
    EXPECT_TRUE(zui::font_shape_glyph(*atlas, {Shape::arrow_down, 9, 3}, 16, 16));
    // Two rounded fills with different radii are two entries. The arrow ignores radius and
    // thickness, so both requests share the third.
    EXPECT_EQ(atlas->glyphs.size(), 3u);
    auto zero = zui::font_shape_glyph(*atlas, {Shape::rounded_border, 4, 0}, 16, 16);
    ASSERT_TRUE(zero);
    // A border of thickness 0 covers nothing, but it still gives a glyph and takes a cache entry.
    EXPECT_EQ(atlas->glyphs.size(), 4u);
    for (float c : zui::shape_coverage({Shape::rounded_border, 4, 0}, 16, 16)) EXPECT_EQ(c, 0);
    EXPECT_FALSE(zui::font_shape_glyph(*atlas, {Shape::circle, 0, 2}, 257, 20));
    // The circle, 257 wide, was refused, so no entry was added for it.
    EXPECT_EQ(atlas->glyphs.size(), 4u);
    // A radius past half the side gives a full disc: the centre row is covered edge to edge.
    const auto disc = zui::shape_coverage({Shape::rounded_fill, 200, 0}, 16, 16);
    EXPECT_GT(disc[8 * 16 + 0], 0.5f);
    EXPECT_EQ(disc[0], 0.0f);
}

} // namespace

namespace {

// The rounded shapes by their definition, 16 samples for every pixel, against the drawn coverage (which
// decides deep pixels from their centre).
TEST(AtlasShapes, RoundedCoverageMatchesSampling) {
    for (zui::ShapeKind s :
         {zui::ShapeKind{zui::Shape::rounded_fill, 7, 0}, zui::ShapeKind{zui::Shape::rounded_fill, 40, 0},
          zui::ShapeKind{zui::Shape::rounded_border, 9, 1},
          zui::ShapeKind{zui::Shape::rounded_border, 30, 3}}) {
        for (uint32_t w : {14u, 37u, 90u}) {
            const uint32_t h = w / 2 + 3;
            const auto cov = zui::shape_coverage(s, w, h);
            // The radius may not pass half of either side. For w = 14, h is 14 / 2 + 3 = 10, so a
            // radius of 7 becomes 5.
            const double r = std::min({double(s.radius), w / 2.0, h / 2.0});
            for (uint32_t j = 0; j < h; ++j)
                for (uint32_t i = 0; i < w; ++i) {
                    int n = 0;
                    for (int b = 0; b < 4; ++b)
                        for (int a = 0; a < 4; ++a) {
                            // The 4 by 4 samples sit at 0.125, 0.375, 0.625 and 0.875 of the
                            // pixel, and are measured from the middle of the shape so that one
                            // formula serves all four corners.
                            const double dx = i + (a + 0.5) / 4 - w / 2.0, dy = j + (b + 0.5) / 4 - h / 2.0;
                            // qx and qy tell how far the sample lies beyond the inner box left
                            // after taking r off every side. If both are positive it is in a
                            // corner and the distance is the diagonal one; otherwise the larger of
                            // the two decides.
                            const double qx = std::fabs(dx) - w / 2.0 + r, qy = std::fabs(dy) - h / 2.0 + r;
                            const double d = std::min(std::max(qx, qy), 0.0) +
                                             std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
                            // A fill takes everything up to distance r. A border takes only the
                            // band just inside the edge, as wide as the thickness.
                            const bool in = s.kind == zui::Shape::rounded_fill
                                                ? d <= r
                                                : (d - r <= 0 && d - r > -s.thickness);
                            n += in;
                        }
                    // Each of the 16 samples is worth 0.0625, so n = 16 means full coverage.
                    // ASSERT stops at the first wrong pixel instead of reporting thousands.
                    ASSERT_FLOAT_EQ(cov[j * w + i], n * 0.0625f)
                        << int(s.kind) << " " << w << " at " << i << "," << j;
                }
        }
    }
}

} // namespace

namespace {

TEST(AtlasSettings, AGameFileComesFirstThenTheSystemPath) {
    zsupport::TempDir dir;
    const auto mono = zui::embedded_font("mono");
    ASSERT_TRUE(mono);
    // Opening an output file does not create its directories, so they have to exist first.
    std::filesystem::create_directories(dir.path() / "kx1" / "fonts");
    {
        std::ofstream out(dir.path() / "kx1" / "fonts" / "console.ttf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(mono->bytes.data()),
                  static_cast<std::streamsize>(mono->bytes.size()));
    }
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    const auto loader = zui::font_game_files(sp);
    EXPECT_FALSE(loader("fonts/none.ttf"));
    auto hit = loader("fonts/console.ttf");
    // The loader's result has two layers, and both must be set before the bytes can be read. For
    // the missing file above, the outer one is empty.
    ASSERT_TRUE(hit && *hit);
    EXPECT_EQ((*hit)->size(), mono->bytes.size());

    auto atlas = zui::font_atlas_new(zsupport::fake_faces());
    zsupport::RecordingTextures tex;
    Printed rig;
    // The path is relative to the game directory, so the font is found through the loader; no
    // message and a new primary face show that it was used.
    zui::font_apply_settings(*atlas, tex, {0, "fonts/console.ttf"}, loader, rig.con);
    EXPECT_EQ(rig.sink.text, "");
    EXPECT_NE(atlas->primary, atlas->faces.ui[0]);
}

} // namespace
