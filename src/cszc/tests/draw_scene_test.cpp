// The drawing, picture and 3D scene builtins.
#include "src/cszc/host.h"

#include "tests/support/format_builders.h"
#include "tests/support/zorva_cszc/cszc_rig.h"
#include "zvm/edict.h"
#include "zvm/strings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::cszc {
namespace {

using zsupport::CszcRig;

TEST(CszcDraw, ColourCodesColourTheGlyphsAndCountOnce) {
    std::vector<CszcGlyph> glyphs;
    // ^1 sets red, which A and the literal caret from ^^ both take; ^x0F0 sets green from three
    // hex digits, and C takes that. A code comes before the first glyph, so the base colour
    // doesn't show there.
    cszc_text_glyphs("^1A^^B^x0F0C", true, {0.2f, 0.3f, 0.4f}, 1, glyphs);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].code, 'A');
    EXPECT_EQ(glyphs[0].colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(glyphs[1].code, '^');
    EXPECT_EQ(glyphs[1].colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(glyphs[2].code, 'B');
    EXPECT_EQ(glyphs[3].code, 'C');
    EXPECT_EQ(glyphs[3].colour, (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(cszc_visible_count("^1A^^B^x0F0C", true), 4u);
    EXPECT_EQ(cszc_visible_count("^1A^^B^x0F0C", false), 12u);
    // Counts are with codes on: ^& and the two characters after it vanish, so ^&12x leaves 1,
    // while ^&1 is a character short and counts 3.
    struct Case {
        std::string_view text;
        uint32_t visible;
    };
    // A caret at the end, a short hex code and a short skip code are all ordinary bytes.
    for (const auto& c :
         std::vector<Case>{{"ab^", 3}, {"^x0F", 4}, {"^&1", 3}, {"^&12x", 1}, {"^8g", 1}, {"^7", 0}})
        EXPECT_EQ(cszc_visible_count(c.text, true), c.visible) << c.text;
    // ^8 halves the alpha, 0.8 to 0.4. The vector still holds the first call's glyphs, whose first
    // alpha is 1, so this passes only if the call replaces them instead of appending.
    cszc_text_glyphs("^8g", true, {1, 1, 1}, 0.8f, glyphs);
    EXPECT_FLOAT_EQ(glyphs[0].colour[3], 0.4f);
}

TEST(CszcDraw, TextAndFillsScaleToPixels) {
    CszcRig rig; // 640 x 480 pixels over a 320 x 240 virtual screen
    // One virtual unit is two pixels: 10, 20 becomes 20, 40 and size 8 becomes 16. The ^1 takes no
    // room but the space does, so B is the third cell, at 20 + 2 * 16 = 52.
    rig.args(4).vec(0, 10, 20, 0).str(1, "^1A B").vec(2, 8, 8, 0).flt(3, 1);
    ASSERT_TRUE(rig.name("drawstring").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    ASSERT_EQ(rig.draws().size(), 2u); // the space advances without a glyph
    const auto& a = std::get<zframe::DrawCharacter>(rig.draws()[0]);
    EXPECT_EQ(a.code, 'A');
    EXPECT_EQ(a.x, 20.0f);
    EXPECT_EQ(a.y, 40.0f);
    EXPECT_EQ(a.size, 16.0f);
    EXPECT_EQ(a.colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(std::get<zframe::DrawCharacter>(rig.draws()[1]).x, 52.0f);

    rig.draw.commands.clear();
    // 321 is past one byte; the glyph keeps 321 - 256 = 65.
    rig.args(5).vec(0, 0, 0, 0).flt(1, 321).vec(2, 8, 8, 0).vec(3, 1, 1, 1).flt(4, 1);
    ASSERT_TRUE(rig.name("drawcharacter").ok());
    ASSERT_EQ(rig.draws().size(), 1u);
    EXPECT_EQ(std::get<zframe::DrawCharacter>(rig.draws()[0]).code, 65);

    rig.draw.commands.clear();
    // Width 3 and height 4 double to 6 and 8 pixels, and the alpha of 5 is brought down to 1.
    rig.args(4).vec(0, 1, 2, 0).vec(1, 3, 4, 0).vec(2, 0, 1, 0).flt(3, 5);
    ASSERT_TRUE(rig.name("drawfill").ok());
    ASSERT_EQ(rig.draws().size(), 1u);
    const auto& fill = std::get<zframe::DrawFill>(rig.draws()[0]);
    EXPECT_EQ(fill.w, 6.0f);
    EXPECT_EQ(fill.h, 8.0f);
    EXPECT_EQ(fill.colour[3], 1.0f);
    // Without a draw context the builtin still answers and pushes nothing.
    rig.ctx.draw = nullptr;
    // Runs on the arguments already set for the fill above. The list isn't cleared, so the count
    // of 1 is that earlier fill.
    ASSERT_TRUE(rig.name("drawfill").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    EXPECT_EQ(rig.draws().size(), 1u);

    // Three visible characters, a, b and one caret, times width 4 give 12. The result stays in
    // virtual units, and the draw context is still null, so measuring doesn't need one.
    rig.args(3).str(0, "^1ab^^").flt(1, 1).vec(2, 4, 0, 0);
    ASSERT_TRUE(rig.name("stringwidth").ok());
    EXPECT_EQ(rig.result(), 12.0f);
}

std::vector<uint8_t> lmp(uint32_t w, uint32_t h) {
    return zsupport::build_lmp(w, h, std::vector<uint8_t>(w * h, 7));
}

std::vector<uint8_t> pcx(uint16_t w, uint16_t h) {
    zsupport::PcxSpec spec;
    // The maxima are the last column and row, inclusive, so w and h must be at least 1: a 0 would
    // wrap to 65535.
    spec.xmax = static_cast<uint16_t>(w - 1);
    spec.ymax = static_cast<uint16_t>(h - 1);
    spec.bytes_per_line = w;
    spec.stream = zsupport::pcx_encode(std::vector<uint8_t>(std::size_t{w} * h, 3), w);
    spec.palette = std::vector<uint8_t>(768, 9);
    return zsupport::build_pcx(spec);
}

TEST(CszcDraw, PicturesFollowTheCandidateOrderDownToTheWad) {
    struct Case {
        std::string request;
        std::vector<std::string> files; // the only file present, if any
        bool wad_lump;
        bool loads;
    };
    // An extension in the request doesn't bind the search: face.lmp also finds gfx/face.pcx. A
    // backslash counts as a slash.
    const std::vector<Case> cases{
        {"hud/face", {"hud/face.lmp"}, false, true},
        {"hud/face", {"hud/face.pcx"}, false, true},
        {"face.lmp", {"gfx/face.pcx"}, false, true},
        {"hud\\face", {"hud/face.lmp"}, false, true},
        {"hud/face", {"gfx/face.lmp"}, false, false}, // a folder: no gfx/ candidates
        {"hud/FACE", {}, true, true},                 // the last component among the lumps, any case
        {"face.lmp", {}, true, true},
        {"nothing", {}, false, false},
    };
    for (const auto& c : cases) {
        CszcRig rig;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& f : c.files) files.push_back({f, f.ends_with(".pcx") ? pcx(4, 2) : lmp(4, 2)});
        if (c.wad_lump) {
            zsupport::WadEntrySpec lump;
            lump.name = "face";
            lump.data = lmp(4, 2);
            lump.type = 0x42;
            files.push_back({"gfx.wad", zsupport::build_wad("WAD2", {lump})});
        }
        files.push_back({"readme.txt", {'x'}});
        rig.files(files);
        rig.args(1).str(0, c.request);
        ASSERT_TRUE(rig.name("drawgetimagesize").ok());
        // Unequal sides make a swap of width and height show. A miss is a zero vector from a
        // successful call, not an error.
        EXPECT_EQ(rig.result_vec(), (c.loads ? zcore::Vec3{4, 2, 0} : zcore::Vec3{0, 0, 0})) << c.request;
    }
}

TEST(CszcDraw, APictureIsDecodedOnceAndItsTextureOutlivesFreepic) {
    CszcRig rig;
    rig.files({{"gfx/bar.lmp", lmp(8, 4)}});
    rig.args(1).str(0, "iscached");
    ASSERT_TRUE(rig.name("iscachedpic").ok());
    EXPECT_EQ(rig.result(), 0.0f);
    rig.args(5).vec(0, 0, 0, 0).str(1, "bar").vec(2, 0, 0, 0).vec(3, 1, 1, 1).flt(4, 1);
    ASSERT_TRUE(rig.name("drawpic").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    ASSERT_EQ(rig.draws().size(), 1u);
    const auto& quad = std::get<zframe::DrawPicture>(rig.draws()[0]);
    EXPECT_EQ(quad.w, 16.0f); // the picture's own 8 virtual units, at 2 pixels each
    EXPECT_EQ(quad.h, 8.0f);
    // The release falls between two requests for the same picture. The second still answers 1, and
    // the port's total stays at one texture, so nothing was uploaded again.
    rig.args(1).str(0, "bar");
    ASSERT_TRUE(rig.name("freepic").ok());
    rig.args(5).vec(0, 0, 0, 0).str(1, "bar").vec(2, 0, 0, 0).vec(3, 1, 1, 1).flt(4, 0);
    ASSERT_TRUE(rig.name("drawpic").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    EXPECT_EQ(rig.draws().size(), 1u); // alpha 0 draws nothing
    EXPECT_EQ(rig.ports.textures.size(), 1u);
    // The next program asks for the same file: the texture is the one made before.
    CszcState next;
    // The texture store belongs to the rig, not to a CszcState, so a new state pointed at it
    // reuses the texture even though its own picture records start out fresh.
    next.pictures.textures = &rig.textures;
    cszc_picture(next.pictures, rig.ctx, "bar");
    EXPECT_EQ(rig.ports.textures.size(), 1u);
}

TEST(CszcScene, ViewPropertiesAndProjection) {
    CszcRig rig;
    rig.args(0);
    ASSERT_TRUE(rig.name("clearscene").ok());
    EXPECT_EQ(rig.state.scene.fov_x, 90.0f);
    EXPECT_EQ(rig.state.scene.origin, (zcore::Vec3{0, 0, 0}));
    // Property 8 takes both angles in one vector: y sets fov_y, while an x of 0 leaves fov_x at
    // 90.
    rig.args(2).flt(0, 8).vec(1, 0, 70, 0);
    ASSERT_TRUE(rig.name("setproperty").ok());
    EXPECT_EQ(rig.state.scene.fov_x, 90.0f);
    EXPECT_EQ(rig.state.scene.fov_y, 70.0f);
    rig.args(1).flt(0, 7);
    // Fills the return slot with 3, 3, 3 first, so the zero vector read afterwards must have been
    // written by getproperty and can't be a leftover.
    zvm::vm_return_vector(rig.vm(), 3, 3, 3);
    ASSERT_TRUE(rig.name("getproperty").ok());
    EXPECT_EQ(rig.result_vec(), (zcore::Vec3{0, 0, 0}));
    // The view is at the origin looking along +x, so this point lies behind it: x and y become -1
    // and z carries the signed depth.
    rig.args(1).vec(0, -10, 0, 0);
    ASSERT_TRUE(rig.name("project").ok());
    EXPECT_EQ(rig.result_vec().x, -1.0f);
    EXPECT_EQ(rig.result_vec().y, -1.0f);
    EXPECT_EQ(rig.result_vec().z, -10.0f);
    // The centre of the 320 x 240 virtual screen at depth 100 is the point 100 units straight
    // ahead; the project call below takes it back to 160, 120.
    rig.args(1).vec(0, 160, 120, 100);
    ASSERT_TRUE(rig.name("unproject").ok());
    EXPECT_NEAR(rig.result_vec().x, 100.0f, 1e-3f);
    EXPECT_NEAR(rig.result_vec().y, 0.0f, 1e-3f);
    rig.args(1).vec(0, 100, 0, 0);
    ASSERT_TRUE(rig.name("project").ok());
    EXPECT_NEAR(rig.result_vec().x, 160.0f, 1e-3f);
    EXPECT_NEAR(rig.result_vec().y, 120.0f, 1e-3f);
    // Setting properties isn't enough: the override appears once renderscene has run.
    ASSERT_FALSE(cszc_view_override(rig.state.scene));
    rig.args(0);
    ASSERT_TRUE(rig.name("renderscene").ok());
    auto view = cszc_view_override(rig.state.scene);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->fov_x, 90.0f);
}

TEST(CszcScene, EntitiesNeedAModelAndMayHideThemselves) {
    CszcRig rig;
    rig.ports.models["progs/a.mdl"] = 11;
    zvm::Vm& vm = rig.vm();
    const CszcFields& f = rig.state.fields;
    struct Case {
        const char* model;
        float renderflags;
        float drawmask;
        bool added;
    };
    // The first row passes; the others differ from it in one value each: renderflags 2, an empty
    // model name, a model with no handle, and drawmask 2.
    const std::vector<Case> cases{{"progs/a.mdl", 0, 1, true},
                                  {"progs/a.mdl", 2, 1, false},
                                  {"", 0, 1, false},
                                  {"progs/missing.mdl", 0, 1, false},
                                  {"progs/a.mdl", 0, 2, false}};
    std::vector<uint32_t> entities;
    for (const auto& c : cases) {
        auto taken = zvm::ED_Alloc(vm);
        ASSERT_TRUE(taken);
        const uint32_t e = *taken;
        vm.edicts.word(e, *f.model) = static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, c.model));
        vm.edicts.set_word_float(e, *f.renderflags, c.renderflags);
        vm.edicts.set_word_float(e, *f.drawmask, c.drawmask);
        entities.push_back(e);
    }
    // The mask is 1: a drawmask of 1 matches it, while 2 shares no bit with it.
    rig.args(1).flt(0, 1);
    ASSERT_TRUE(rig.name("addentities").ok());
    EXPECT_TRUE(rig.state.scene.engine_entities[0]);
    ASSERT_EQ(rig.state.scene.entities.size(), 1u);
    EXPECT_EQ(rig.state.scene.entities[0].model, 11u);
    EXPECT_EQ(rig.state.scene.entities[0].entity, entities[0]);
    rig.args(1).ent(0, 0);
    ASSERT_TRUE(rig.name("addentity").ok());
    EXPECT_EQ(rig.state.scene.entities.size(), 1u);
}

} // namespace
} // namespace zorva::cszc
