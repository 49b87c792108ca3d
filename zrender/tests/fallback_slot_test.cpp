// The slot that stands in for "none": made at start-up, opaque black, and what a world texture table
// entry without a base slot (a map without textures) hands the shaders instead of all ones.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/world.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace {

TEST(FallbackSlot, NoneBaseSlotsReadTheFallbackAndGlowStaysNone) {
    const std::vector<zrender::WorldTextureEntry> entries = {{zrender::kNone, zrender::kNone, 0, 0},
                                                             {12, zrender::kNone, 16, 0x00400040},
                                                             {zrender::kNone, 5, 1, 0}};
    auto table = zrender::world_texture_table_for_gpu(entries, 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].base_slot, 3u);
    EXPECT_EQ(table[0].glow_slot, zrender::kNone); // the shaders test glow for none themselves
    EXPECT_EQ(table[1].base_slot, 12u);
    EXPECT_EQ(table[1].size, 0x00400040u);
    EXPECT_EQ(table[2].base_slot, 3u);
    EXPECT_EQ(table[2].glow_slot, 5u);
}

TEST(FallbackSlot, StartUpMakesAPermanentSlotThatSurvivesAWorldUnload) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto palette = zsupport::test_palette();
        auto made = zrender::renderer_new_headless(16, 16, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        ASSERT_LT(r.fallback_slot, r.slots.size());
        EXPECT_NE(r.fallback_slot, r.noise_slot);
        const zrender::TextureSlot& slot = r.slots[r.fallback_slot];
        EXPECT_EQ(slot.lifetime, zframe::kSlotPermanent);
        EXPECT_EQ(slot.image.width, 1u);
        zrender::world_unload(r);
        EXPECT_EQ(r.slots[r.fallback_slot].lifetime, zframe::kSlotPermanent);
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
