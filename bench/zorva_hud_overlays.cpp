// What is drawn over the view every frame at 1920 x 1080 (UI scale 4): the classic status bar with its
// inventory bar, the crosshair with its outline, a fresh hit marker, the damage glows on all four sides
// and the bullet-time meter; and the busiest HUD pass a player meets: the status bar, the crosshair with
// the aim assist's brackets and "AUTO AIM" label, the hit marker and the open weapon wheel.
#include "src/hud/crosshair.h"
#include "src/hud/layout.h"
#include "src/hud/sbar.h"
#include "src/hud/wheel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::hud;

// Every picture exists, and asking allocates nothing.
class FixedPictures final : public HudPicCache {
public:
    std::optional<zui::Pic> get(std::string_view name) override {
        return zui::Pic{static_cast<zframe::TextureId>(name.size()), 24, 24};
    }
};

zcore::CvarRegistry settings(std::initializer_list<std::pair<const char*, const char*>> values) {
    zcore::CvarRegistry cvars;
    for (auto [name, value] : values) zcore::cvar_register(cvars, name, value, 0);
    return cvars;
}

// An armed player in the middle of a fight: shotgun to lightning gun, armour, a key, a power-up.
zclient::ClientState fighting_client() {
    zclient::ClientState client = zclient::client_state_new();
    client.stats[0] = 87;
    client.stats[3] = 40;
    client.stats[4] = 150;
    client.stats[6] = 40;
    client.stats[10] = 0x20;
    client.items = 0x7f | 0x4000 | 0x400 | (1u << 17) | (1u << 22) | (3u << 28);
    client.time = 83.5;
    client.item_times[5] = 83.3;
    return client;
}

zui::DrawContext full_hd_context() {
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.scale = 4;
    ctx.commands.reserve(4096);
    return ctx;
}

// The classic status bar with its inventory bar, placed at the bottom centre.
void status_bar(zui::DrawContext& ctx, FixedPictures& pics, const HudElement& bar, const HudDrawInputs& in) {
    const auto scale = ctx.scale;
    const auto origin = ctx.origin;
    ctx.origin = {80, 222};
    sbar_draw_statusbar(ctx, pics, bar, in);
    ctx.scale = scale;
    ctx.origin = origin;
}

void BM_HudOverlays(benchmark::State& state) {
    const zcore::CvarRegistry cvars = settings({{"crosshair", "1"},
                                                {"crosshair_shape", "3"},
                                                {"crosshair_outline", "1"},
                                                {"crosshair_size", "1.5"},
                                                {"hitmarker_shape", "3"},
                                                {"hitmarker_size", "2"}});
    const zclient::ClientState client = fighting_client();
    const HudElement bar = hud_layout_parse("statusbar@bc,a1,b0").front();
    HudDrawInputs in;
    in.client = &client;
    FixedPictures pics;
    zui::DrawContext ctx = full_hd_context();
    const std::array<float, 4> sides{0.85f, 0.4f, 0.2f, 0.6f};
    for (auto _ : state) {
        ctx.commands.clear();
        hud_draw_damage(sides, ctx, 270, true, 1);
        hud_draw_crosshair(ctx, 222, cvars, false, false, {1, 1, 1, 1});
        hud_draw_hitmarker(ctx, 222, cvars, 0.8f, {1, 1, 1, 1});
        status_bar(ctx, pics, bar, in);
        hud_draw_bullet_time({0.6f, true, true}, ctx, true);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    state.counters["commands"] = static_cast<double>(ctx.commands.size());
}
BENCHMARK(BM_HudOverlays)->Unit(benchmark::kMicrosecond);

void BM_HudStatusCrosshairMarkersWheel(benchmark::State& state) {
    const zcore::CvarRegistry cvars = settings({{"crosshair", "1"},
                                                {"crosshair_shape", "3"},
                                                {"crosshair_outline", "1"},
                                                {"hitmarker_shape", "3"},
                                                {"assist_autoaim_indicator", "1"},
                                                {"assist_autoaim", "1"},
                                                {"assist_autoaim_mode", "1"}});
    zclient::ClientState client = fighting_client();
    client.stats[7] = 80;
    client.stats[8] = 10;
    client.stats[9] = 30;
    const HudElement bar = hud_layout_parse("statusbar@bc,a1,b0").front();
    HudDrawInputs in;
    in.client = &client;
    InventoryWheelState wheel;
    wheel.shown = true;
    wheel.selection_valid = true;
    wheel.selection = 4;
    for (uint8_t n = 1; n <= 8; ++n) wheel.slots.push_back({n, n});
    FixedPictures pics;
    zui::DrawContext ctx = full_hd_context();
    for (auto _ : state) {
        ctx.commands.clear();
        hud_draw_crosshair(ctx, 222, cvars, true, true, {1, 1, 1, 1});
        hud_draw_hitmarker(ctx, 222, cvars, 0.8f, {1, 1, 1, 1});
        status_bar(ctx, pics, bar, in);
        inventory_wheel_draw(wheel, ctx, pics, {}, client, false, 219);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    state.counters["commands"] = static_cast<double>(ctx.commands.size());
}
BENCHMARK(BM_HudStatusCrosshairMarkersWheel)->Unit(benchmark::kMicrosecond);

} // namespace
