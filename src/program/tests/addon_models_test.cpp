// The add-on weapons' carried models reached by their "@" names through the frame's model loader, on the
// CPU Vulkan device with validation.
#include "src/program/client_map.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;

TEST(AddonModels, TheFramesLoaderBuildsEachCarriedModelOnce) {
    // The capture is declared before the renderer, so it is already listening while the device is
    // created and while the models are built.
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    GameFolder folder;
    auto host = make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    auto r = zrender::renderer_new_headless(64, 64, zsupport::test_palette());
    ASSERT_TRUE(r) << r.error();
    host->renderer = std::move(*r);
    MapModelLoader loader(*host);
    auto& cache = host->frame_assembly.model_cache;
    // Each name goes through the cache twice. The first lookup must give a usable entry of type 1,
    // and the second must return the same handle, so a rebuild under a new handle fails here.
    for (const char* name : {"@railgun", "@gelsprayer", "@portal_projector", "@hookshot", "@cable_plug",
                             "@sticky_bomb", "@boomerang_view"}) {
        const view::ModelLoadResult first = view::model_for_name(cache, loader, name);
        EXPECT_NE(first.state, view::kModelFailed) << name;
        EXPECT_EQ(first.type, 1) << name;
        EXPECT_EQ(view::model_for_name(cache, loader, name).handle, first.handle) << name;
    }
    // An unknown name behind the "@" ends as a failed entry, and the empty console text checked
    // next shows that it fails without a message.
    EXPECT_EQ(view::model_for_name(cache, loader, "@no_such_weapon").state, view::kModelFailed);
    EXPECT_EQ(out.text_, "");
    EXPECT_EQ(validation.errors(), "");
    // The sink is a local declared after the host, so it is destroyed first; the host must not
    // keep pointing at it.
    host->console.error_sink = &zui::stderr_sink();
}

TEST(AddonModels, WithoutARendererTheFailureIsCachedQuietly) {
    GameFolder folder;
    auto host = make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    MapModelLoader loader(*host);
    EXPECT_EQ(view::model_for_name(host->frame_assembly.model_cache, loader, "@railgun").state,
              view::kModelFailed);
    // The failure has to be stored under the name itself: `at` throws when the lookup left no
    // entry behind.
    EXPECT_EQ(host->frame_assembly.model_cache.entries.at("@railgun").state, view::kModelFailed);
    EXPECT_EQ(out.text_, "");
    host->console.error_sink = &zui::stderr_sink();
}

} // namespace
} // namespace zorva::program
