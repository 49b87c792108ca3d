// Random pointer, mouse, key and button sequences on the demo bar of a playing three-level demo, with
// frames between them: the playback stays valid (speed within 0.25..8, a scrub direction of -1, 0 or 1,
// marks and the position on the timeline, no NaN pin), and the model and its drawing never fail.
#include "src/program/demo_bar.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/fuzz.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace zorva::program;

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {0, 100, 200, 1, 1, 2, 0, 40, 250, 3, 112, 4, 131, 2, 5, 6},
        {0, 30, 240, 1, 0, 20, 240, 2, 4, 130, 4, 133, 5, 1, 3, 7, 1},
    };
});

// Members are initialised in declaration order, so the folder must come before the host that is
// made from it.
struct BarRig {
    zorva::program::testing::GameFolder folder{768, zorva::program::testing::playable_files()};
    std::unique_ptr<Host> host = zorva::program::testing::make_host(folder);
    zorva::program::testing::RecordingSink out;
    BarRig() {
        host->console.error_sink = &out;
        host->console.forced = host->console.open = false;
        (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
        zsupport::DemoFileBuilder d;
        for (int lvl = 0; lvl < 3; ++lvl) zsupport::demo_level(d, {.blocks = 21});
        (void)zcore::write_file_mkdirs(demo_game_folder(*host) / "fuzz.dem", d.close().bytes());
    }
    // The first frame is there to run the queued command; the loop then allows up to 400 more,
    // each after a 2 ms sleep, until demo_position has a value. It ends early if the demo unloads,
    // so the caller must look at demo.loaded again.
    void start() {
        zcore::cbuf_add_text(host->command_buffer, "playdemo fuzz\n", zcore::CmdOrigin::console);
        host_frame(*host, 0.1, {});
        for (int i = 0; i < 400 && host->demo.loaded && !demo_position(*host); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            host_frame(*host, 0.1, {});
        }
    }
};

BarRig& rig() {
    // Never deleted, so the sink the console points to stays valid to the end of the process.
    static auto* r = new BarRig();
    return *r;
}

// A byte picks an entry by its remainder over the 41 entries: 45 gives index 4, 'k'. Adding or
// removing an entry changes which keys the existing seeds press.
constexpr zinput::KeyNum kKeys[] = {' ', 'p', 'h', 'e', 'k', 'i', 'o', 'f', '[', '5', 127, 128, 129, 130,
                                    131, 133, 134, 148, 149, 150, 151, 152, 205, 208, 209, 210, 211, 212,
                                    213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 249, 'z', 27};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BarRig& r = rig();
    Host& host = *r.host;
    // The demo plays on from one input to the next and is started again only after it has
    // unloaded.
    if (!host.demo.loaded) r.start();
    if (!host.demo.loaded) return 0;
    // These fields are put back for each input, while the marks, the timeline position and
    // host.realtime carry on from the input before.
    host.demo_bar = DemoBarInput{};
    host.demo.speed = 1;
    host.demo.paused = false;
    host.demo.step = 0;
    host.freecam.on = false;
    zsupport::FuzzBytes in{data, size};
    // The cap of 96 actions bounds the frames and drawings a long input can cost.
    for (int n = 0; n < 96 && !in.done() && host.demo.loaded; ++n) {
        switch (in.byte() % 8) {
        case 0:
            // One byte each spans x from -10 to 653 and y from 0 to 382.5, so the pointer can also
            // leave the 640 by 360 area.
            demobar_pointer_state(host, static_cast<float>(in.byte()) * 2.6f - 10,
                                  static_cast<float>(in.byte()) * 1.5f, 640, 360);
            break;
        case 1:
            demobar_mouse_event(host, in.byte() % 4 != 0, in.byte() % 2 == 0);
            break;
        case 2:
            demobar_pointer_state(host, fuzzing::fuzz_float(in), fuzzing::fuzz_float(in),
                                  fuzzing::fuzz_float(in), fuzzing::fuzz_float(in));
            break;
        // Two of the eight remainders lead here, so keys come up twice as often as any other
        // single action.
        case 3:
        case 4:
            (void)demobar_key(host, kKeys[in.byte() % std::size(kKeys)], in.byte() % 3 != 0);
            break;
        case 5:
            demobar_button_action(host, in.byte() % 17);
            break;
        case 6:
            (void)zcore::cvar_set(host.cvars, "cl_demobar", std::to_string(static_cast<int>(in.byte() % 4)));
            break;
        default:
            // The clock jumps by 0 to 12.75 seconds while the frame lasts 0.05 to 0.56, so the two
            // need not agree.
            host.realtime += in.byte() / 20.0;
            host_frame(host, 0.05 + in.byte() / 500.0, {});
            break;
        }
        host.command_buffer = {}; // the bar's queued commands are not what is tried here
        // The action may have unloaded the demo, and the checks below are meant for a loaded one.
        if (!host.demo.loaded) break;
        const DemoPlayback& d = host.demo;
        ZORVA_FUZZ_CHECK(d.speed >= 0.25f && d.speed <= 8);
        ZORVA_FUZZ_CHECK(d.step >= -1 && d.step <= 1);
        // Only NaN is refused here; an infinite time passes.
        ZORVA_FUZZ_CHECK(!std::isnan(d.overlay_until));
        const auto total = demo_index_total(host);
        // An unset mark is skipped, and without a known total only the lower bound is tested. The
        // 1e-6 leaves room for rounding at the end.
        for (const auto& m : {d.mark_in, d.mark_out})
            if (m) ZORVA_FUZZ_CHECK(*m >= 0 && (!total || *m <= *total + 1e-6));
        if (const auto p = demo_position(host); p && total) ZORVA_FUZZ_CHECK(*p >= 0 && *p <= *total + 1e-6);
        const uint8_t held = host.demo_bar.pressed_button;
        ZORVA_FUZZ_CHECK(held == 255 || held == 2 || held == 4);
        const zorva::view::DemoBarModel m = demo_bar_model_build(host);
        ZORVA_FUZZ_CHECK(m.length >= 0.001 && std::isfinite(m.elapsed));
        zui::DrawContext ctx;
        ctx.width = 1280;
        ctx.height = 720;
        zui::draw_update_scale(ctx);
        zorva::view::demobar_draw(ctx, m, {});
        zorva::view::demo_strip_draw(ctx, demobar_layout(host), m, {});
    }
    return 0;
}
