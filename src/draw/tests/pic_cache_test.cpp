// The picture cache: names to pictures once each, over a game folder with a pack and gfx.wad, a
// recording texture port and the built-in preview clips.
#include "src/draw/pic_cache.h"
#include "src/draw/preview_clip.h"

#include "tests/support/format_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorva::draw {
namespace {

// Stands in for the renderer: it keeps a copy of every texture it is asked to make, so tests can
// count uploads and read pixels back. Ids are the count after adding, so the first texture has id
// 1 but sits at made[0].
class RecordingTextures final : public PicTextures {
public:
    struct Made {
        uint32_t w, h;
        std::vector<uint8_t> rgba;
        zframe::SamplerIndex sampler;
    };
    std::vector<Made> made;
    zcore::Result<zframe::TextureId> create_texture(uint32_t w, uint32_t h, std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex sampler) override {
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_EQ(rgba.size(), std::size_t{w} * h * 4) << "exactly w x h pixels";
        made.push_back({w, h, {rgba.begin(), rgba.end()}, sampler});
        return static_cast<zframe::TextureId>(made.size());
    }
};

// A palette whose red channel is the index, so a picture's indices read back from its red bytes.
std::array<uint8_t, 768> index_palette() {
    // Green and blue stay 0; only every third byte, the red one, is filled.
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i) * 3] = static_cast<uint8_t>(i);
    return p;
}

// One test's whole world: a temporary folder holding game "kx1", the search path over it, the
// cache and the recorder. Members are destroyed in reverse order, so the folder outlives the
// search path built on it.
struct Game {
    zsupport::TempDir dir;
    zcore::SearchPath sp;
    PicCache cache;
    RecordingTextures textures;
    // Takes the pack by value because gfx.wad is added to it; the caller's writer stays as it was.
    explicit Game(zsupport::PackWriter pak, bool with_wad = true) {
        if (with_wad) {
            zsupport::WadEntrySpec lump;
            lump.name = "scorebar";
            lump.data = zsupport::build_lmp(2, 1, {7, 255});
            pak.file("gfx.wad", zsupport::build_wad("WAD2", {lump}));
        }
        // The order matters: the pack is on disk before its folder is added, and the search path
        // is filled before the wad is looked up through it.
        dir.write("kx1/pak0.pak", pak.build());
        sp = zcore::SearchPath(dir.path());
        EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
        cache.palette = index_palette();
        pic_cache_load_wad(cache, sp);
    }
    std::optional<Pic> get(std::string_view name) { return pic_cache_get(cache, sp, &textures, name); }
    // Takes an index into textures.made, counted from 0, not a TextureId. The pixels come out as
    // palette indices, except that a transparent one reads as 0.
    std::vector<uint8_t> reds(std::size_t texture) const {
        std::vector<uint8_t> out;
        const auto& m = textures.made.at(texture);
        for (std::size_t i = 0; i < m.rgba.size(); i += 4) out.push_back(m.rgba[i]);
        return out;
    }
};

zsupport::PackWriter plaque_pak() {
    zsupport::PackWriter pak;
    // Six pixels, 3 x 2, with the transparent index 255 last, at pixel 5.
    pak.file("gfx/qplaque.lmp", zsupport::build_lmp(3, 2, {1, 2, 3, 4, 5, 255}));
    return pak;
}

// The miss is asked for first, then its file is created, so a second failure can only come from
// the remembered answer. The two hits must share one upload.
TEST(PicCache, EachNameResolvesOnceAndMissesAreRemembered) {
    Game g(plaque_pak());
    EXPECT_FALSE(g.get("gfx/nothere.lmp"));
    // Written after the miss: the name is not tried again.
    g.dir.write("kx1/gfx/nothere.lmp", zsupport::build_lmp(1, 1, {9}));
    EXPECT_FALSE(g.get("gfx/nothere.lmp"));
    auto a = g.get("gfx/qplaque.lmp");
    auto b = g.get("gfx/qplaque.lmp");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_EQ(g.textures.made.size(), 1u);
    EXPECT_EQ(g.textures.made[0].sampler, kPicSamplerNearest);
    // The last pixel was index 255, whose palette red is 255; the 0 here shows that transparent
    // pixels do not take the palette's colour.
    EXPECT_EQ(g.reds(0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(g.textures.made[0].rgba[5 * 4 + 3], 0) << "index 255 is transparent";
}

TEST(PicCache, NamesAreCaseSensitiveButLumpsAreNot) {
    Game g(plaque_pak());
    ASSERT_TRUE(g.get("gfx/qplaque.lmp"));
    ASSERT_TRUE(g.get("GFX/QPLAQUE.LMP")) << "the pack finds the file in any case";
    // Two spellings of one file make two entries, as the cache keys on the name as written.
    EXPECT_EQ(g.cache.entries.size(), 2u);
    auto lump = g.get("SCOREBAR");
    ASSERT_TRUE(lump);
    EXPECT_EQ(lump->width, 2u);
    EXPECT_EQ(g.get("scorebar")->width, 2u);
}

// The picture holds both recoloured index ranges, 16..31 for the shirt and 96..111 for the pants,
// plus index 5, which must come through unchanged: 16 + 16 + 1 = 33 pixels.
TEST(PicCache, PlayerColours) {
    std::vector<uint8_t> px;
    for (int i = 16; i < 32; ++i) px.push_back(static_cast<uint8_t>(i));
    for (int i = 96; i < 112; ++i) px.push_back(static_cast<uint8_t>(i));
    px.push_back(5);
    zsupport::PackWriter pak;
    pak.file("gfx/menuplyr.lmp", zsupport::build_lmp(33, 1, px));
    Game g(pak);
    // Sixteen indices from a start, going up or down by step.
    auto range = [](int from, int step) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>(from + step * i));
        return out;
    };
    auto want = [&](std::vector<uint8_t> shirt, std::vector<uint8_t> pants) {
        shirt.insert(shirt.end(), pants.begin(), pants.end());
        shirt.push_back(5);
        return shirt;
    };
    ASSERT_TRUE(g.get("gfx/menuplyr.lmp#4,13"));
    // Colour 4 starts at 4 x 16 = 64 and runs up to 79. Colour 13 covers 208..223 but runs
    // backwards, from 223 down.
    EXPECT_EQ(g.reds(0), want(range(64, 1), range(223, -1)));
    ASSERT_TRUE(g.get("gfx/menuplyr.lmp#4"));
    // With one number given, the pants take the shirt's colour.
    EXPECT_EQ(g.reds(1), want(range(64, 1), range(64, 1)));
    ASSERT_TRUE(g.get("gfx/menuplyr.lmp#x,300"));
    // Neither "x" nor 300 is usable, so both parts fall back to colour 0.
    EXPECT_EQ(g.reds(2), want(range(0, 1), range(0, 1)));
    EXPECT_EQ(pic_colour_piece("+12"), 12);
    // Numbers up to 255 are held to 13, the highest colour, whereas 256 counts as 0 rather than
    // 13.
    EXPECT_EQ(pic_colour_piece("200"), 13);
    EXPECT_EQ(pic_colour_piece("256"), 0);
    EXPECT_EQ(pic_colour_piece(""), 0);
}

TEST(PicCache, TgaFilesAndTheirLimits) {
    zsupport::TgaSpec small;
    small.width = 2;
    small.height = 1;
    small.pixels = {10, 20, 30, 40, 50, 60};
    zsupport::TgaSpec wide = small;
    wide.width = 1025;
    // One row of 1025 pixels at three bytes each; the height of 1 is copied from small.
    wide.pixels.assign(1025 * 3, 7);
    zsupport::PackWriter pak;
    pak.file("gfx/shot.tga", zsupport::build_tga(small));
    pak.file("gfx/wide.tga", zsupport::build_tga(wide));
    pak.file("addons/previews/sticky/000.tga", zsupport::build_tga(small));
    pak.file("addons/previews/sticky/001.tga", zsupport::build_tga(wide));
    // LMP bytes under a TGA-like name: the picture loads only if the capital extension is not
    // taken for TGA.
    pak.file("gfx/pic.TGA", zsupport::build_lmp(1, 1, {9}));
    Game g(pak);
    auto shot = g.get("gfx/shot.tga");
    ASSERT_TRUE(shot);
    // Files read as TGA get the linear clamped sampler and LMP pictures the nearest one, so the
    // sampler tells which path a name took.
    EXPECT_EQ(g.textures.made.back().sampler, kPicSamplerLinearClamp);
    EXPECT_FALSE(g.get("gfx/wide.tga"));
    auto file = g.get("addons/previews/sticky/000.tga");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 2u) << "the game's file wins over the built-in clip";
    // "sticky" has a built-in clip and 1 is a valid frame, so a fallback would have found a
    // picture.
    EXPECT_FALSE(g.get("addons/previews/sticky/001.tga")) << "too large, and no clip in its place";
    auto upper = g.get("gfx/pic.TGA");
    ASSERT_TRUE(upper) << "capitals are not a TGA name: an LMP";
    EXPECT_EQ(g.textures.made.back().sampler, kPicSamplerNearest);
}

TEST(PicCache, BuiltInClipFrames) {
    Game g(plaque_pak());
    // Leading zeros and a plus sign do not change the frame number, but each spelling is a
    // separate name and so makes its own texture; hence made[0] and made[2] below.
    for (std::string_view name : {"addons/previews/portalgun/007.tga", "addons/previews/portalgun/7.tga",
                                  "addons/previews/portalgun/+7.tga"}) {
        auto pic = g.get(name);
        ASSERT_TRUE(pic) << name;
        EXPECT_EQ(pic->width, 320u);
        EXPECT_EQ(pic->height, 92u);
        EXPECT_EQ(g.textures.made.back().sampler, kPicSamplerLinearClamp);
    }
    // The three names are one frame.
    EXPECT_EQ(g.textures.made[0].rgba, g.textures.made[2].rgba);
    // In order: one past the last frame, a minus sign, an empty frame part, a key in the wrong
    // case, no frame part at all, and an unknown key.
    for (std::string_view name : {"addons/previews/portalgun/48.tga", "addons/previews/portalgun/-1.tga",
                                  "addons/previews/portalgun/.tga", "addons/previews/Portalgun/007.tga",
                                  "addons/previews/portalgun.tga", "addons/previews/none/001.tga"})
        EXPECT_FALSE(g.get(name)) << name;
    for (auto key : kPreviewClipKeys) {
        const auto clip = preview_clip_builtin(key);
        // The first and last frames. Reaching 47 means stepping over the 47 before it, so each
        // earlier length is checked too.
        for (uint64_t f : {0u, 47u}) {
            auto frame = preview_clip_frame(clip, f);
            ASSERT_TRUE(frame) << key << f;
            EXPECT_EQ(frame->rgba.size(), 320u * 92 * 4);
        }
    }
}

TEST(PreviewClip, HeaderAndFrameChecks) {
    auto spec = zsupport::clip_spec_plain(4, 2);
    // In the plain spec a frame's first red byte is its own number, so a 5 proves the right stream
    // was picked.
    auto frame = preview_clip_frame(zsupport::build_zav1(spec), 5);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rgba[0], 5);
    EXPECT_EQ(frame->rgba[3], 255);
    struct Case {
        const char* what;
        void (*change)(zsupport::ClipSpec&);
    };
    const Case cases[] = {
        {"47 frames", [](zsupport::ClipSpec& c) { c.frame_count = 47; }},
        {"header size 16", [](zsupport::ClipSpec& c) { c.header_size = 16; }},
        {"width 0", [](zsupport::ClipSpec& c) { c.width = 0; }},
        {"width 513", [](zsupport::ClipSpec& c) { c.width = 513; }},
        {"another magic", [](zsupport::ClipSpec& c) { c.magic = "ZAV2"; }},
    };
    for (const auto& c : cases) {
        // A fresh spec for each case, so exactly one header field is wrong at a time.
        auto bad = zsupport::clip_spec_plain(4, 2);
        c.change(bad);
        // The header is checked before any frame is sought, so the first and the last frame must
        // both fail.
        for (uint64_t f : {0u, 47u}) EXPECT_FALSE(preview_clip_frame(zsupport::build_zav1(bad), f)) << c.what;
    }
    // A frame of the wrong size, a frame cut short, and a clip that ends early.
    auto wrong = zsupport::clip_spec_plain(4, 2);
    // Only frame 3 is damaged; frame 4 then shows that a bad frame does not spoil those after it.
    wrong.frames[3].pop_back();
    const auto wrong_clip = zsupport::build_zav1(wrong);
    EXPECT_FALSE(preview_clip_frame(wrong_clip, 3));
    EXPECT_TRUE(preview_clip_frame(wrong_clip, 4)) << "frames are stepped over by their lengths";
    auto clip = zsupport::build_zav1(zsupport::clip_spec_plain(4, 2));
    // The missing bytes belong to frame 47's stream, so its length now exceeds what is left, while
    // frame 46 is still whole.
    clip.resize(clip.size() - 3);
    EXPECT_FALSE(preview_clip_frame(clip, 47));
    EXPECT_TRUE(preview_clip_frame(clip, 46));
}

TEST(PicCache, OutsideNamesStayInTheGameAndMissesAreCapped) {
    Game g(plaque_pak());
    // Written beside kx1, not in it, so "../secret.lmp" would lead to a real file and the failure
    // is not for want of one.
    g.dir.write("secret.lmp", zsupport::build_lmp(1, 1, {1}));
    EXPECT_FALSE(g.get("../secret.lmp"));
    EXPECT_FALSE(g.get("/etc/passwd#1,2"));
    // Each name is different, so without a cap every one would add an entry.
    for (std::size_t i = 0; i < kMaxRememberedMisses + 100; ++i)
        g.get("gfx/miss" + std::to_string(i) + ".lmp");
    EXPECT_LE(g.cache.entries.size(), kMaxRememberedMisses);
    EXPECT_TRUE(g.get("gfx/qplaque.lmp")) << "a picture that loads is still kept";
}

TEST(PicCache, NoRendererKeepsNothing) {
    Game g(plaque_pak());
    // Had this failure been remembered, the last request, now with textures, would fail as well.
    EXPECT_FALSE(pic_cache_get(g.cache, g.sp, nullptr, "gfx/qplaque.lmp"));
    EXPECT_TRUE(g.cache.entries.empty());
    EXPECT_TRUE(g.get("gfx/qplaque.lmp"));
}

} // namespace
} // namespace zorva::draw
