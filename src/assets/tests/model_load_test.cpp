// Models by magic and the replacements of classic models, on the recording port and on the CPU device.
#include "src/assets/model_load.h"
#include "src/assets/tests/asset_rig.h"
#include "src/assets/zrender_port.h"

#include "tests/support/format_builders.h"
#include "tests/support/model_builders.h"
#include "tests/support/zorva_view/recording_model_port.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace zorva::assets {
namespace {

using testing::AssetFolder;
using testing::bytes_of;
using testing::Files;
using Kind = zsupport::RecordingModelPort::Kind;

// The flags go into the file so that a test can follow them: a replacement keeps the flags of the
// MDL it stands in for.
std::vector<uint8_t> mdl(uint32_t flags = 0) {
    auto spec = zsupport::mdl_small_spec(4, 2);
    spec.flags = flags;
    return zsupport::build_mdl(spec);
}
// These flags are written to the file but must not come out of a load: the case that names an MD3
// directly gives 7 and expects 0.
std::vector<uint8_t> md3(uint32_t flags = 0) {
    auto spec = zsupport::md3_triangle_spec(2, 1);
    spec.flags = flags;
    return zsupport::build_md3(spec).bytes;
}
std::vector<uint8_t> izm() {
    return zsupport::build_izm(zsupport::izm_triangle_spec());
}
std::vector<uint8_t> sprite() {
    zsupport::SprSpec spr;
    spr.width = spr.height = 1;
    zsupport::SprEntrySpec frame;
    frame.pictures.push_back({0, 0, 1, 1, {0}});
    spr.entries.push_back(frame);
    return zsupport::build_spr(spr);
}
std::vector<uint8_t> md5mesh() {
    return bytes_of(zsupport::md5_mesh_text(zsupport::md5_leg_chain()));
}

struct LoadCase {
    const char* what;
    std::vector<Files> base;
    std::vector<Files> mod;
    std::string name;
    bool replacements;
    // expected
    bool ok;
    // `kind` is 1 for alias, mesh and skeletal models and 2 for sprites. `replaced` is compared
    // with the load state: 0 for a file loaded in its classic format, 1 for a replacement or a
    // replacement format named directly.
    uint8_t kind, replaced;
    uint32_t flags;
    // Read only when `ok` is true, so failing cases leave it empty.
    std::optional<Kind> registered;
};

// A replacement counts only if its entry is not searched after the MDL's: an MD3 in pak1 beats an
// MDL in pak0, and the reverse is ignored. Among those that count, IZM goes before MD3, and one
// that fails to parse gives way to the next.
TEST(ModelLoadByMagic, PicksTheFormatByItsBytesAndTheReplacementByItsEntry) {
    // The length is given because the string holds a zero byte: 15 letters, the zero and 6 more
    // make 22. Without it the text would end at the zero and "broken" would be lost.
    const std::vector<uint8_t> bad_izm = bytes_of(std::string("VUZEDIDADAZUDAR\0broken", 22));
    const std::vector<LoadCase> cases = {
        {"a 3-byte file is absent",
         {{{"progs/x.mdl", bytes_of("KXP")}}},
         {},
         "progs/x.mdl",
         true,
         false,
         0,
         0,
         0,
         {}},
        {"unknown magic is absent",
         {{{"progs/x.mdl", bytes_of("ABCDEFGH")}}},
         {},
         "progs/x.mdl",
         true,
         false,
         0,
         0,
         0,
         {}},
        {"a .spr holding KXPO is an MDL",
         {{{"progs/x.spr", mdl(8)}}},
         {},
         "progs/x.spr",
         true,
         true,
         1,
         0,
         8,
         Kind::alias},
        {"replacements off keep the classic model",
         {{{"progs/player.mdl", mdl(0x4008)}, {"progs/player.izm", izm()}, {"progs/player.md3", md3()}}},
         {},
         "progs/player.mdl",
         false,
         true,
         1,
         0,
         0x4008,
         Kind::alias},
        {"IZM beats MD3 and keeps the MDL's flags",
         {{{"progs/player.mdl", mdl(0x4008)}, {"progs/player.izm", izm()}, {"progs/player.md3", md3()}}},
         {},
         "progs/player.mdl",
         true,
         true,
         1,
         1,
         0x4008,
         Kind::skeletal},
        {"a bad IZM falls to MD3",
         {{{"progs/player.mdl", mdl(8)}, {"progs/player.izm", bad_izm}, {"progs/player.md3", md3()}}},
         {},
         "progs/player.mdl",
         true,
         true,
         1,
         1,
         8,
         Kind::mesh},
        {"MDL in pak0, MD3 in pak1: the MD3 is searched first and counts",
         {{{"progs/player.mdl", mdl()}}, {{"progs/player.md3", md3()}}},
         {},
         "progs/player.mdl",
         true,
         true,
         1,
         1,
         0,
         Kind::mesh},
        {"MD3 in pak0, MDL in pak1: the older MD3 is ignored",
         {{{"progs/player.md3", md3()}}, {{"progs/player.mdl", mdl()}}},
         {},
         "progs/player.mdl",
         true,
         true,
         1,
         0,
         0,
         Kind::alias},
        {"a base-game MD3 under a mod's MDL is ignored",
         {{{"progs/player.md3", md3()}}},
         {{{"progs/player.mdl", mdl()}}},
         "progs/player.mdl",
         true,
         true,
         1,
         0,
         0,
         Kind::alias},
        {"an MD5 mesh without animation replaces",
         {{{"progs/player.mdl", mdl(2)}, {"progs/player.md5mesh", md5mesh()}}},
         {},
         "progs/player.mdl",
         true,
         true,
         1,
         1,
         2,
         Kind::mesh},
        {"a name without a dot is its own stem",
         {{{"progs/v_nail", mdl()}, {"progs/v_nail.md3", md3()}}},
         {},
         "progs/v_nail",
         true,
         true,
         1,
         1,
         0,
         Kind::mesh},
        {"an IZM named directly: flags 0, replaced",
         {{{"progs/x.izm", izm()}}},
         {},
         "progs/x.izm",
         true,
         true,
         1,
         1,
         0,
         Kind::skeletal},
        {"an MD3 named directly: flags 0, replaced",
         {{{"progs/x.md3", md3(7)}}},
         {},
         "progs/x.md3",
         true,
         true,
         1,
         1,
         0,
         Kind::mesh},
        {"a sprite is never replaced",
         {{{"progs/s.spr", sprite()}, {"progs/s.md3", md3()}}},
         {},
         "progs/s.spr",
         true,
         true,
         2,
         0,
         0,
         Kind::sprite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssetFolder folder(c.base, c.mod);
        zsupport::RecordingModelPort port;
        ModelLoadResult r = model_load_by_magic(folder.fs, &port, c.name, c.replacements);
        if (!c.ok) {
            EXPECT_EQ(r.state, kModelFailed);
            // Failure has to be settled before the port is reached, so that no registered model is
            // left behind.
            EXPECT_TRUE(port.calls.empty());
            continue;
        }
        ASSERT_NE(r.state, kModelFailed);
        EXPECT_EQ(r.type, c.kind);
        EXPECT_EQ(r.state, c.replaced);
        EXPECT_EQ(r.flags, c.flags);
        // Exactly one registration: neither a rejected replacement nor the classic model under an
        // accepted one may reach the port. Being fatal, the check also guards calls[0] below.
        ASSERT_EQ(port.calls.size(), 1u);
        EXPECT_EQ(port.calls[0].kind, *c.registered);
        EXPECT_TRUE(port.calls[0].corners_in_range);
    }
}

TEST(ModelLoadByMagic, WithoutARendererNothingLoads) {
    AssetFolder folder({{{"progs/a.mdl", mdl()}}});
    zsupport::RecordingModelPort port;
    // There are two ways to have no renderer: a port that reports itself unavailable, and a null
    // port. The MDL is a good one, so only the renderer can make these loads fail.
    port.available_ = false;
    EXPECT_EQ(model_load_by_magic(folder.fs, &port, "progs/a.mdl", true).state, kModelFailed);
    EXPECT_EQ(model_load_by_magic(folder.fs, nullptr, "progs/a.mdl", true).state, kModelFailed);
    EXPECT_TRUE(port.calls.empty());
}

TEST(ModelLoadByMagic, AMalformedMd5MeshIsReportedOnStandardErrorAndTheClassicModelLoads) {
    // The \x01 sits in the malformed text, so an error message that quoted it unfiltered would
    // carry the control byte to the terminal.
    AssetFolder folder({{{"progs/player.mdl", mdl()},
                         {"progs/player.md5mesh", bytes_of("MD5Version 10\nnumJoints\x01 x")}}});
    zsupport::RecordingModelPort port;
    ::testing::internal::CaptureStderr();
    ModelLoadResult r = model_load_by_magic(folder.fs, &port, "progs/player.mdl", true);
    // Collected before the first assertion that can leave the test early: gtest allows one capture
    // of standard error at a time, and an unfinished one would upset later tests.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // State 0 is the classic model: a broken replacement costs a message, not the model.
    EXPECT_EQ(r.state, 0);
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(port.calls[0].kind, Kind::alias);
    ASSERT_TRUE(err.starts_with("progs/player.md5mesh: md5: ")) << err;
    EXPECT_TRUE(err.ends_with("; using the .mdl\n")) << err;
    // Only the line's own end: bytes of the file never reach the terminal as control characters.
    EXPECT_EQ(err.find('\x01'), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(ModelLoadByMagic, AFailedRegistrationOfEveryReplacementFallsBackToNothing) {
    AssetFolder folder({{{"progs/player.mdl", mdl()}, {"progs/player.md3", md3()}}});
    zsupport::RecordingModelPort port;
    // Both files are well formed; it is the port that refuses them. With the MD3 and the MDL under
    // it turned down, the load must report failure.
    port.fail_ = true;
    EXPECT_EQ(model_load_by_magic(folder.fs, &port, "progs/player.mdl", true).state, kModelFailed);
}

// Each refusal is provoked by one change to a fresh copy of a model that passed, so it can only
// come from that change.
TEST(ModelRecords, CornersAndFramesMustFitTheVertexCount) {
    auto good = zformats::mdl_read(mdl());
    ASSERT_TRUE(good);
    EXPECT_TRUE(alias_model_consistent(*good));
    auto corner = *good;
    // Corners run from 0 to num_verts - 1, so num_verts itself is the first value out of range.
    corner.triangles[0].vertices[2] = static_cast<int32_t>(corner.num_verts);
    EXPECT_FALSE(alias_model_consistent(corner));
    auto frame = *good;
    // The damage is in the second frame, so a check that looked only at the first would miss it.
    frame.frames[1].frames[0].verts.pop_back();
    EXPECT_FALSE(alias_model_consistent(frame));

    auto mesh = zformats::md3_read(md3());
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(md3_model_consistent(*mesh));
    auto short_frames = *mesh;
    // MD3 keeps the vertices of all frames in one run, so dropping the last entry leaves the last
    // frame one vertex short.
    short_frames.surfaces[0].xyz_normals.pop_back();
    EXPECT_FALSE(md3_model_consistent(short_frames));
    auto far = *mesh;
    // Corners can be wrong at the lower end too: -1 would read before the first vertex.
    far.surfaces[0].triangles[0][1] = -1;
    EXPECT_FALSE(md3_model_consistent(far));
}

// The real renderer under the validation layer takes every kind the loader hands it, skins included.
class ModelLoadOnDevice : public zsupport::HeadlessRendererTest<> {};

TEST_F(ModelLoadOnDevice, ClassicReplacementAndDirectModelsRegister) {
    AssetFolder folder({{{"progs/player.mdl", mdl(0x4000)},
                         {"progs/player.md3", md3()},
                         {"progs/surface_0.tga", testing::solid_tga(2, 2, 200, 10, 10)},
                         {"progs/x.izm", izm()},
                         {"progs/s.spr", sprite()}}});
    ZrenderModelPort port(r_, palette_);
    // The same name is loaded twice, with replacements off and then on. The handles must differ,
    // because the second load registers the MD3 as a model of its own.
    auto classic = model_load_by_magic(folder.fs, &port, "progs/player.mdl", false);
    EXPECT_EQ(classic.state, 0);
    auto replaced = model_load_by_magic(folder.fs, &port, "progs/player.mdl", true);
    EXPECT_EQ(replaced.state, 1);
    // md3() is built here with flags 0, so 0x4000 can only have come from the MDL.
    EXPECT_EQ(replaced.flags, 0x4000u);
    EXPECT_NE(replaced.handle, classic.handle);
    EXPECT_EQ(model_load_by_magic(folder.fs, &port, "progs/x.izm", true).state, 1);
    EXPECT_EQ(model_load_by_magic(folder.fs, &port, "progs/s.spr", true).type, kKindSprite);
}

} // namespace
} // namespace zorva::assets
