// The client-side program's view call on a real host: a program that renders nothing leaves the frame as
// built; one that renders keeps only the engine instances it asked for, with its fov kept in range; the
// frame of a split screen never asks.
#include "src/program/cszc_host.h"
#include "src/program/frame_view_override.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/cszc_programs.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;

struct Frame {
    view::FrameInputs in;
    std::unique_ptr<view::FrameContext> ctx;
    explicit Frame(Host& host) {
        in.has_view = true;
        in.client = &host.client.state;
        in.main_view.warp_mode = 0;
        in.main_view.origin = {1, 2, 3};
        in.main_view.fov = 90;
        ctx = std::make_unique<view::FrameContext>(view::FrameContext{host.frame_assembly, in, {}, {}});
        ctx->width = 1280;
        ctx->height = 720;
        ctx->scale = 3;
        view::EntityInstance world, weapon;
        world.entity = 7;
        weapon.is_view_model = 1;
        ctx->instances = {world, weapon};
        ctx->desc.dlights.push_back({});
    }
};

TEST(ViewOverride, TheProgramDecidesTheCameraAndTheEngineInstances) {
    struct Case {
        bool render;
        float fov, mask;
        std::size_t instances;
        float fov_out;
        bool switches_on;
        std::size_t split_views;
    };
    const Case cases[] = {
        {false, 50, 3, 2, 90, true, 0}, // never renders: the frame as the engine built it
        {true, 5, 0, 0, 10, false, 0},  // renders with no add switch: none of the engine's, the weapon too
        {true, 200, 1, 1, 170, false, 0}, {true, 60, 2, 1, 60, false, 0},
        {true, 60, 3, 2, 60, false, 0},   {true, 60, 0, 2, 90, true, 2}, // split screen: not asked
    };
    for (const Case& c : cases) {
        GameFolder folder(768, {});
        std::unique_ptr<Host> host = make_host(folder);
        const auto bytes = zsupport::view_program(c.render, c.fov, c.mask);
        cszc::cszc_start(host->cszc, bytes, cszc_context(*host));
        ASSERT_TRUE(cszc::cszc_entry(host->cszc, cszc::CszcEntry::UpdateView));
        Frame f(*host);
        f.ctx->desc.views.resize(c.split_views);
        cszc_view_override(*host, *f.ctx);
        EXPECT_EQ(f.ctx->instances.size(), c.instances) << c.fov;
        EXPECT_EQ(f.in.main_view.fov, c.fov_out) << c.fov;
        EXPECT_EQ(f.in.overlay.draw_hud, c.switches_on) << c.fov;
        EXPECT_EQ(f.ctx->desc.dlights.size(), 1u);
        if (c.mask == 2 && c.instances == 1) {
            EXPECT_EQ(f.ctx->instances[0].is_view_model, 1);
        }
        if (c.mask == 1 && c.instances == 1) {
            EXPECT_EQ(f.ctx->instances[0].entity, 7u);
        }
    }
}

// A program with a view call draws its own HUD there: what it draws joins the frame's 2D list, in the
// frame's virtual units.
TEST(ViewOverride, WhatTheViewCallDrawsReachesTheFrame) {
    GameFolder folder(768, {});
    std::unique_ptr<Host> host = make_host(folder);
    cszc::cszc_start(host->cszc, zsupport::view_program(true, 90, 3, true), cszc_context(*host));
    Frame f(*host);
    cszc_view_override(*host, *f.ctx);
    ASSERT_EQ(f.ctx->desc.draw_commands.size(), 1u);
    const auto* fill = std::get_if<zframe::DrawFill>(&f.ctx->desc.draw_commands[0]);
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->w, 4 * 3.0f) << "the program's units are the frame's virtual ones";
}

} // namespace
} // namespace zorva::program
