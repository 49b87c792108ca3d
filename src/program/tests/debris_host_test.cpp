// The client's debris in the program: the frame's debris stage runs the host's system, an adopted gib's
// entity leaves the frame's instances, and a new level empties the system.
#include "src/program/client_map.h"
#include "src/program/host.h"

#include "tests/support/format_builders.h"
#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zrender/render_support.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::program {
namespace {

bool drawn(const zframe::FrameDesc& desc, uint64_t entity) {
    return std::any_of(desc.entities.begin(), desc.entities.end(),
                       [&](const zframe::RenderEntity& r) { return r.key == entity; });
}

TEST(DebrisHost, AServerGibBecomesAPieceAndANewLevelEmptiesTheSystem) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        const auto gib_file = zsupport::build_mdl(zsupport::mdl_named_frames_spec({"gib"}, 4));
        testing::BoxRoomGame g(std::pair<uint32_t, uint32_t>{64, 48}, {{"progs/gib1.mdl", gib_file}});
        ASSERT_TRUE(g.ok) << g.printed;
        Host& host = *g.host;
        auto& cl = host.client.state;
        cl.model_precache.push_back("progs/gib1.mdl");
        const uint64_t gib = cl.model_precache.size() - 1;
        cl.model_flags.resize(cl.model_precache.size());
        cl_load_map(host);
        ASSERT_NE(host.map_assets.model_results[gib].state, view::kModelFailed);

        auto renderer = std::make_unique<view::testing::FakeRenderer>();
        view::testing::FakeRenderer& frames = *renderer;
        host.frame_assembly.render_port = std::move(renderer);
        // A gib flying across the room, as the latest message placed it.
        const uint64_t e = cl.entities.size();
        cl.entities.resize(e + 1);
        auto& ent = cl.entities[e];
        ent.model = gib;
        ent.origin = {0, 0, 100};
        ent.msg_time = cl.mtime[0];
        ent.msg_origins = {ent.origin, {-4, 0, 100}};
        auto frame = [&] {
            cl.visible_entities = {e};
            ASSERT_TRUE(host.subsystems->render_frame(host, 0.016));
        };

        frame();
        EXPECT_TRUE(drawn(frames.frames.back(), e));
        EXPECT_TRUE(host.debris.pieces.empty());

        zcore::cvar_set(host.cvars, "r_debris", "1");
        frame();
        ASSERT_EQ(host.debris.pieces.size(), 1u);
        EXPECT_EQ(host.debris.pieces[0].entity, e);
        EXPECT_TRUE(debris::debris_entity_hidden(cl, e));
        // The frame gathers its entities before the debris runs: from the next frame on the entity is left
        // out and the piece is drawn in its place, where the debris moved it.
        frame();
        EXPECT_EQ(host.debris.pieces.size(), 1u);
        const auto& drawn_now = frames.frames.back().entities;
        ASSERT_EQ(std::count_if(drawn_now.begin(), drawn_now.end(),
                                [&](const zframe::RenderEntity& r) { return r.key == e; }),
                  1);
        const auto piece = std::find_if(drawn_now.begin(), drawn_now.end(),
                                        [&](const zframe::RenderEntity& r) { return r.key == e; });
        const auto& at = host.debris.pieces[0].position;
        EXPECT_EQ(piece->origin, (std::array<float, 3>{at.x, at.y, at.z}));
        EXPECT_EQ(piece->kind, 0u);

        // The quality level rounds to the nearest whole number, and its fixed step follows.
        const std::pair<const char*, float> levels[] = {{"1.5", 1.0f / 60},
                                                        {"1.4", 1.0f / 45},
                                                        {"0.49", 1.0f / 30},
                                                        {"nan", 1.0f / 30},
                                                        {"2", 1.0f / 60}};
        for (const auto& [value, step] : levels) {
            zcore::cvar_set(host.cvars, "r_debris_quality", value);
            frame();
            EXPECT_EQ(host.debris.step, step) << value;
        }

        cl_load_map(host);
        EXPECT_TRUE(host.debris.pieces.empty());
        EXPECT_FALSE(host.debris.active);
        EXPECT_TRUE(cl.debris_hidden.empty());
        host.renderer.reset();
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
} // namespace zorva::program
