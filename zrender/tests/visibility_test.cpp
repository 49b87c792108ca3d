// r_visibility, text for text: the usage and error texts, face lists, hiding faces, textures and entities,
// isolating a teleporter window, and state left alone by every error.
#include "zrender/renderer_state.h"
#include "zrender/visibility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using zrender::Renderer;

// Runs the r_visibility command on a small world made in code and compares its whole reply, then
// the hidden faces, hidden keys and camera values it leaves behind. Hidden faces live in the world
// and the rest in the renderer's visibility state, so tests that build on earlier commands keep
// one renderer, while the table of replies makes a new one per case. This usage text answers
// malformed word lists; an index or distance out of range has a text of its own.
const std::string kUsage =
    "r_visibility list [texture substring] | hide/show face <id> | hide/show texture <substring> | "
    "hide/show entity <render key> | isolate <portal index> [camera distance] | reset\n";

// Four faces: two of "sky1", one "Wall", one whose texture number is past the names.
std::unique_ptr<Renderer> with_world() {
    auto r = std::make_unique<Renderer>();
    auto w = std::make_unique<zrender::RenderWorld>();
    w->texture_names = {"SKY1", "Wall", "sky1"};
    // The faces get ids 0 to 3 in this order. Texture 9 is past the three names, so face 3 is
    // listed with an empty name.
    for (uint32_t t : {0u, 1u, 2u, 9u}) {
        zrender::WorldSurface f;
        f.texture = t;
        f.mins = {0, 64, float(t)};
        f.maxs = {16.5f, 128, 24};
        w->surfaces.push_back(f);
    }
    // The only destination, so portal index 0 is valid and 1 is the first invalid one. Its point,
    // normal and box come back in the isolate reply as center, normal and bounds.
    zrender::DestinationRecord d;
    d.point = {0, 64, 24};
    d.normal = {1, 0, 0};
    d.box_min = {0, 32, 0};
    d.box_max = {0, 96, 48};
    w->destinations.push_back(d);
    r->world = std::move(w);
    return r;
}

std::string run(Renderer& r, std::vector<std::string> words) {
    return zrender::cmd_r_visibility(r, words);
}

TEST(RVisibility, TextsForEveryOutcome) {
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    // An index that is no number gets the usage text after isolate and entity, but the invalid
    // index text after face. A distance that is no number gets the range text, as 3.5 does. Both
    // ends of the range, 4 and 4096, are accepted, and 4294967296 is one more than a 32-bit key
    // can hold.
    const Case cases[] = {
        {{}, kUsage},
        {{"Reset"}, kUsage},
        {{"reset", "extra", "words"}, "All debug-hidden elements restored.\n"},
        {{"isolate"}, kUsage},
        {{"isolate", "0", "8", "x"}, kUsage},
        {{"isolate", "+"}, kUsage},
        {{"isolate", "-1"}, kUsage},
        {{"isolate", "1"}, "Invalid portal index.\n"},
        {{"isolate", "0", "3.5"}, "Camera distance must be finite and between 4 and 4096.\n"},
        {{"isolate", "0", "nan"}, "Camera distance must be finite and between 4 and 4096.\n"},
        {{"isolate", "0", "inf"}, "Camera distance must be finite and between 4 and 4096.\n"},
        {{"isolate", "0", "4096.5"}, "Camera distance must be finite and between 4 and 4096.\n"},
        {{"isolate", "0", "far"}, "Camera distance must be finite and between 4 and 4096.\n"},
        {{"isolate", "0", "4"},
         "Isolated portal 0: source obstacles hidden; destination retained. center [0.0, 64.0, 24.0], normal "
         "[1.0, 0.0, 0.0], bounds [0.0, 32.0, 0.0] [0.0, 96.0, 48.0]\n"},
        {{"isolate", "+0", "4096"},
         "Isolated portal 0: source obstacles hidden; destination retained. center [0.0, 64.0, 24.0], normal "
         "[1.0, 0.0, 0.0], bounds [0.0, 32.0, 0.0] [0.0, 96.0, 48.0]\n"},
        {{"hide", "face", "4"}, "Invalid BSP face index.\n"},
        {{"hide", "face", "x"}, "Invalid BSP face index.\n"},
        {{"hide", "face", "1"}, "1 faces hidden.\n"},
        {{"show", "face", "+3"}, "1 faces restored.\n"},
        {{"hide", "texture", "none"}, "0 faces hidden.\n"},
        {{"hide", "entity", "0"}, "Entity key 0 is shared; choose a nonzero render key.\n"},
        {{"hide", "entity", "x"}, kUsage},
        {{"hide", "entity", "4294967296"}, kUsage},
        {{"hide", "entity", "17"}, "Entity 17: hidden\n"},
        {{"show", "entity", "17"}, "Entity 17: visible\n"},
        {{"hide", "model", "1"}, kUsage},
        {{"hide", "face"}, kUsage},
        {{"HIDE", "face", "1"}, kUsage},
        {{"frobnicate"}, kUsage},
    };
    for (const Case& c : cases) {
        // A new world per case keeps a hide in one row from reaching the next.
        auto r = with_world();
        EXPECT_EQ(run(*r, c.words), c.text) << fmt::format("{}", fmt::join(c.words, " "));
    }
    // With no world loaded even an empty word list gets this reply, so the level is checked before
    // the words.
    Renderer empty;
    EXPECT_EQ(run(empty, {"reset"}), "No level loaded.\n");
    EXPECT_EQ(run(empty, {}), "No level loaded.\n");
}

TEST(RVisibility, HidingATextureIgnoresCaseAndShowingReportsTheSameCount) {
    auto r = with_world();
    EXPECT_EQ(run(*r, {"hide", "texture", "SKY"}), "2 faces hidden.\n");
    EXPECT_EQ(r->world->hidden_surfaces, (std::unordered_set<uint32_t>{0, 2}));
    EXPECT_EQ(run(*r, {"hide", "texture", "sky"}), "2 faces hidden.\n") << "already hidden faces count too";
    EXPECT_EQ(run(*r, {"show", "texture", "sky"}), "2 faces restored.\n");
    EXPECT_TRUE(r->world->hidden_surfaces.empty());
    // The count is of matching faces, not of changed ones: nothing is hidden any more and the
    // reply is still 2.
    EXPECT_EQ(run(*r, {"show", "texture", "sky"}), "2 faces restored.\n");
}

TEST(RVisibility, TheListShowsEveryFaceAndTheHiddenKeys) {
    auto r = with_world();
    run(*r, {"hide", "face", "2"});
    run(*r, {"hide", "entity", "17"});
    // Key 3 is hidden after 17 yet listed before it, so the keys come out sorted and not in the
    // order of the commands.
    run(*r, {"hide", "entity", "3"});
    EXPECT_EQ(run(*r, {"list"}), "face 0 texture SKY1 bounds [0.0, 64.0, 0.0] [16.5, 128.0, 24.0] visible\n"
                                 "face 1 texture Wall bounds [0.0, 64.0, 1.0] [16.5, 128.0, 24.0] visible\n"
                                 "face 2 texture sky1 bounds [0.0, 64.0, 2.0] [16.5, 128.0, 24.0] hidden\n"
                                 "face 3 texture  bounds [0.0, 64.0, 9.0] [16.5, 128.0, 24.0] visible\n"
                                 "Hidden entity keys: [3, 17]\n");
    EXPECT_EQ(run(*r, {"list", "WALL"}),
              "face 1 texture Wall bounds [0.0, 64.0, 1.0] [16.5, 128.0, 24.0] visible\n"
              "Hidden entity keys: [3, 17]\n");
    run(*r, {"reset"});
    auto listed = run(*r, {"list"});
    EXPECT_TRUE(listed.ends_with("Hidden entity keys: []\n")) << listed;
    EXPECT_TRUE(r->world->hidden_surfaces.empty());
}

TEST(RVisibility, IsolationAndTheCameraStayUntilResetOrUnload) {
    auto r = with_world();
    run(*r, {"isolate", "0", "128"});
    EXPECT_TRUE(r->visibility.isolate);
    EXPECT_TRUE(r->visibility.camera_override);
    EXPECT_EQ(r->visibility.camera_distance, 128.0f);
    // Errors change nothing.
    for (std::vector<std::string> bad : {std::vector<std::string>{"isolate", "0", "2"},
                                         {"isolate", "5"},
                                         {"isolate", "x"},
                                         {"hide", "face", "99"}})
        run(*r, bad);
    // The distance 2 fails after a valid index, so the command has to check all its words before
    // it writes any state.
    EXPECT_TRUE(r->visibility.camera_override);
    EXPECT_EQ(r->visibility.camera_distance, 128.0f);
    EXPECT_TRUE(r->world->hidden_surfaces.empty());
    // Without a distance, isolating again drops the earlier camera override of 128 instead of
    // keeping it.
    run(*r, {"isolate", "0"});
    EXPECT_TRUE(r->visibility.isolate);
    EXPECT_FALSE(r->visibility.camera_override);
    run(*r, {"hide", "entity", "5"});
    zrender::visibility_debug_clear(r->visibility);
    EXPECT_FALSE(r->visibility.isolate);
    EXPECT_FALSE(zrender::hidden_key_set_contains(r->visibility, 5));
}

TEST(RVisibility, VectorTexts) {
    EXPECT_EQ(zrender::visibility_vec_text({0, 64, 24}), "[0.0, 64.0, 24.0]");
    // The float 0.1 prints in its shortest form, and whole numbers get a .0 except where the
    // exponent form is used.
    EXPECT_EQ(zrender::visibility_vec_text({-0.5f, 0.1f, 1e20f}), "[-0.5, 0.1, 1e+20]");
}

} // namespace
