/*
 * Checks that particle files read through the overlay come from the built-in set where it has one,
 * and from the game folder otherwise. Each test builds a temporary game folder whose enhanced set
 * deliberately differs from the built-in text, so the result shows which source answered. One test
 * loads paths directly; the other runs a whole reload through the same overlay and inspects the
 * effects that arrive.
 */
#include "src/program/paths.h"

#include "zpart/effects.h"
#include "zpart/file_source.h"
#include "zpart/resolve.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

std::string text_of(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// The directory must stay declared before the search path, because members are initialised in
// declaration order and the path is built from the directory.
struct GameFolder {
    zsupport::TempDir dir;
    zcore::SearchPath sp;
    GameFolder() : sp(dir.path()) {
        dir.write("kx1/particles/vem_enhanced.cfg", "r_part TE_GUNSHOT\n{\ncount 77\n}\n");
        dir.write("kx1/particles/mine.cfg", "r_part mine\n{\ncount 3\n}\n");
        std::string palette(768, '\0');
        palette[3] = '\x40';
        dir.write("kx1/gfx/palette.lmp", palette);
        // EXPECT is used because a fatal ASSERT contains a return with a value, which a
        // constructor does not allow.
        EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    }
};

TEST(ParticleFiles, TheOverlayServesTheBuiltInSetInAnyCase) {
    GameFolder game;
    ParticleOverlaySource overlay(game.sp);
    SearchPathSource plain(game.sp);
    const std::string builtin(zpart::part_builtin_vem_enhanced());
    EXPECT_EQ(text_of(overlay.load("particles/vem_enhanced.cfg")), builtin);
    EXPECT_EQ(text_of(overlay.load("PARTICLES/VEM_ENHANCED.CFG")), builtin);
    EXPECT_EQ(text_of(plain.load("PARTICLES/VEM_ENHANCED.CFG")), "r_part TE_GUNSHOT\n{\ncount 77\n}\n");
    EXPECT_EQ(text_of(overlay.load("particles/mine.cfg")), "r_part mine\n{\ncount 3\n}\n");
    EXPECT_FALSE(overlay.load("particles/vem_enhanced.cfg.bak"));
    // Seen from the game folder, this path leads back to a file that exists, so the empty result
    // comes from refusing the path.
    EXPECT_FALSE(overlay.load("../kx1/particles/mine.cfg"));
}

TEST(ParticleFiles, TheReloadReadsThroughTheOverlay) {
    GameFolder game;
    ParticleOverlaySource overlay(game.sp);
    ParticleFiles files(overlay);
    zpart::EffectLibrary library;
    zpart::ParticleSystem system = zpart::part_system_new({});
    zpart::ReloadState state;
    zpart::ReloadInputs in;
    in.descriptions = "mine";
    in.options = {1, true, true, 1};
    in.enhanced = true;
    std::vector<std::string> messages;
    ASSERT_TRUE(zpart::part_reload_step(state, library, system, in, files, messages));
    // The index runs only when the check fails, and then the list has a first entry.
    EXPECT_TRUE(messages.empty()) << messages[0];
    auto mine = zpart::part_find_effect(library, "mine", files);
    ASSERT_TRUE(mine);
    EXPECT_EQ(library.effects[*mine].count, 3.0f);
    // The game folder's own vem_enhanced.cfg is not what loads: the built-in set is.
    auto gunshot = zpart::part_find_effect(library, "TE_GUNSHOT", files);
    ASSERT_TRUE(gunshot);
    EXPECT_EQ(library.effects[*gunshot].namespace_, "vem_enhanced");
    EXPECT_FLOAT_EQ(library.effects[*gunshot].count, 0.3f);
    ASSERT_TRUE(library.palette);
    EXPECT_EQ((*library.palette)[3], 0x40);
    EXPECT_TRUE(system.default_effects[0]);
}

} // namespace
} // namespace zorva::program
