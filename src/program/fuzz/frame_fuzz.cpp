// Random server messages into a signed-on client, then one assembled frame on the recording renderer: the
// frame description never reads out of range, every frame number is a real one and every model a handle
// of the model table. The message's bytes are also what the server printed and centre-printed, drawn by
// the console up or down, classic or with the UI font.
#include "src/program/host_cvars.h"
#include "src/view/frame_assembly.h"

#include "tests/support/fuzz.h"
#include "tests/support/std_msg_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zui/font_fakes.h"
#include "zclient/parse.h"
#include "zclient/relink.h"
#include "zui/console.h"
#include "zui/wrap.h"

#include <cmath>
#include <string>
#include <variant>

#include <memory>
#include <set>
#include <span>

namespace {

using namespace zorva::program;
using namespace zorva::view;

zsupport::FuzzSeeds seeds([] {
    zsupport::StdMsgBuilder a(0);
    zsupport::EntityUpdateMsg e;
    e.number = 2;
    e.model = 1;
    e.frame = 3;
    e.origin = {10.0f, 20.0f, 30.0f};
    a.time(10.1f).entity_update(e, 15).lightstyle(0, "azm").damage(5, 20, {1, 2, 3});
    zsupport::StdMsgBuilder b(0);
    b.time(10.2f)
        .spawnstatic(1, 200, 1, 9, {1, 1, 1}, {0, 90, 0})
        .temp_entity_point(3, {5, 5, 5})
        .intermission();
    // The leading byte is the test's choice byte: 0x03 is three models with the console up, 0x81
    // one model and two views, 0x0B three models with the classic console down, 0x1B the same with
    // the modern one.
    std::vector<uint8_t> first{0x03}, second{0x81}, classic_down{0x0B}, modern_down{0x1B};
    first.insert(first.end(), a.bytes().begin(), a.bytes().end());
    second.insert(second.end(), b.bytes().begin(), b.bytes().end());
    classic_down.insert(classic_down.end(), a.bytes().begin(), a.bytes().end());
    modern_down.insert(modern_down.end(), b.bytes().begin(), b.bytes().end());
    return zsupport::FuzzInputs{first, second, classic_down, modern_down};
});

// The settings outlive an input, but con_modern is written every time, so an earlier choice does
// not carry over.
struct Rig {
    zcore::CvarRegistry cvars;
    Rig() { host_cvars_register(cvars); }
};

class QuietSink final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

Rig& rig() {
    static auto r = std::make_unique<Rig>();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The choice byte must exist, and size - 1 below would wrap round for an empty input.
    if (size == 0) return 0;
    Rig& r = rig();
    // First byte: the model table's length (0..7), the console's view (bit 3: down, bit 4: modern with the
    // UI font) and whether the camera may be split in two views.
    const uint8_t choice = data[0];
    auto client = zorva::view::testing::frame_client(2);
    std::vector<ModelLoadResult> table;
    // Handles start at 100, clear of the indexes 0..6, so an index used in place of a handle fails
    // the check on e.model. A choice of 3 gives handles 100, 101 and 102.
    for (uint32_t i = 0; i < (choice & 7u); ++i)
        table.push_back(
            ModelLoadResult{100 + i, static_cast<uint8_t>(i % 3), static_cast<uint8_t>(i == 2 ? 2 : 0)});
    (void)zclient::CL_ParseServerMessage(client, std::span<const uint8_t>(data + 1, size - 1));
    // Relinking runs whatever the parse returned, so a message that broke off half way is still
    // relinked and drawn.
    zclient::cl_relink_entities(client);

    FrameAssemblyState state;
    auto port = std::make_unique<zorva::view::testing::FakeRenderer>();
    // Taken before the port moves into state, which owns it from then on; the pointer is good only
    // while state holds that port.
    auto* renderer = port.get();
    state.render_port = std::move(port);
    state.model_table = table;
    auto loader = std::make_unique<zorva::view::testing::TableModelLoader>();
    state.model_loader = std::move(loader);
    ViewState second_view;
    // Copied after parsing and relinking, so both views start from the same game state in separate
    // client objects.
    zclient::ClientState second = client;

    // Declared before the console, which points to it, so that it is destroyed later.
    QuietSink quiet;
    zui::Console console;
    console.error_sink = &quiet;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    zui::console_print(console, text);
    zui::console_centerprint(console, text, 2, 40);
    console.view.slide = (choice & 0x08) ? 1.0f : 0.0f;
    zcore::cvar_set(r.cvars, "con_modern", (choice & 0x10) ? "1" : "0");
    if (choice & 0x10) state.font = zui::font_atlas_new(zsupport::fake_faces());

    FrameInputs in;
    in.cvars = &r.cvars;
    in.console = &console;
    in.client = &client;
    in.has_view = true;
    in.main_view.warp_mode = 0;
    in.view_weapon.kind = 2;
    in.dt = 0.01f;
    FrameViewInput main;
    main.client = &client;
    main.view_state = &state.main_view;
    in.views.push_back(main);
    // The extra view starts as a copy of the main one, so its client and view state must be
    // replaced or both views would write to the same ones.
    if (choice & 0x80) {
        FrameViewInput extra = main;
        extra.rect = {0, 240, 640, 240};
        extra.client = &second;
        extra.view_state = &second_view;
        extra.hide_entity = static_cast<uint32_t>(client.view_entity);
        in.views.push_back(extra);
    }
    host_render_frame(state, in);

    // The checks below read frames[0], so one call must have given exactly one frame.
    ZORVA_FUZZ_CHECK(renderer->frames.size() == 1);
    const auto& f = renderer->frames[0];
    // An empty table leaves this set empty, and then the frame may hold no entity at all.
    std::set<zframe::ModelId> handles;
    for (const auto& m : table) handles.insert(m.handle);
    for (const auto& e : f.entities) {
        // The number is unsigned here, so a negative one converted on the way shows up as a huge
        // value: -1 becomes 4294967295 and fails.
        ZORVA_FUZZ_CHECK(e.frame <= static_cast<uint32_t>(INT32_MAX));
        ZORVA_FUZZ_CHECK(e.previous_frame <= static_cast<uint32_t>(INT32_MAX));
        ZORVA_FUZZ_CHECK(handles.contains(e.model));
        // A NaN blend fails too, since both comparisons are false for it.
        ZORVA_FUZZ_CHECK(e.frame_blend >= 0 && e.frame_blend <= 1);
    }
    for (uint32_t i : f.lines.indices) ZORVA_FUZZ_CHECK(i < f.lines.vertices.size());
    ZORVA_FUZZ_CHECK(f.light_styles.size() == 64);
    // A frame has either no views or as many as were asked for, one or two by the choice byte's
    // top bit.
    ZORVA_FUZZ_CHECK(f.views.empty() || f.views.size() == in.views.size());
    ZORVA_FUZZ_CHECK(f.settings.msaa >= 1);
    // Command types without an x are passed over at compile time; the others must have finite
    // coordinates.
    for (const auto& c : f.draw_commands)
        std::visit(
            [](const auto& d) {
                if constexpr (requires { d.x; }) ZORVA_FUZZ_CHECK(std::isfinite(d.x) && std::isfinite(d.y));
            },
            c);
    return 0;
}
