// Device input, key names and bind commands from arbitrary bytes: every event the platform could hand
// over, in any order, with any values, then the frame step over the result.
#include "zinput/aim.h"
#include "zinput/bindings.h"
#include "zinput/keys.h"
#include "zinput/records.h"

#include "tests/support/fuzz.h"
#include "tests/support/zinput/input_rig.h"
#include "zcore/cmd.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Reads past the end give 0 and pos never goes beyond size, so a truncated input still decodes
// into complete operations.
struct Bytes {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool more() const { return pos < size; }
    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    float f32() {
        // The bytes are joined lowest first by shifts, so an input means the same on every host:
        // 0, 0, 0x80, 0x3f is 0x3f800000, or 1.0. Every bit pattern can occur, including NaN and
        // the infinities.
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= uint32_t{u8()} << (8 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string text(std::size_t max) {
        std::size_t want = u8() % (max + 1);
        // size - pos is taken after the length byte has been read, so it counts only what is left.
        // With max 40, a length byte of 50 asks for 50 % 41 = 9 bytes and gets fewer near the end
        // of the input.
        std::size_t n = std::min<std::size_t>(want, size - pos);
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

std::vector<uint8_t> bytes_of(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Seeds are op streams in the format the loop below reads: an op byte, then whatever that op
// consumes. Changing what an op reads therefore changes what the seeds exercise.
zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        bytes_of({0, 1, 200, 0, 0, 0, 0, 1, 0, 200, 0, 0, 0, 10, 0}),
        bytes_of({9, 0, 0, 0, 0x40, 0x3f, 0, 0, 0, 0x3f, 0, 0, 0xe0, 0x3f, 1, 10, 2}),
        bytes_of({6, 2, 0, 0, 0x80, 0x3f, 6, 1, 0, 0, 0x80, 0xbf, 10, 4, 11, 5, 'b', 'i', 'n', 'd', ' '}),
        bytes_of({12, 8, 'M', 'O', 'U', 'S', 'E', '1', '"', '+', 13, 6, 0x61, 0xc3, 0xb1, 0xff, 0, 0x41}),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    zsupport::KeyRig rig;
    rig.bind(zinput::K_MOUSE1, "+attack");
    rig.bind('w', "+forward");
    rig.bind(zinput::K_RTRIGGER, "+attack2");
    auto host = rig.host();
    zinput::AimContext ctx;
    ctx.permitted = true;
    ctx.targets.push_back({3, {400, 20, 0}, {-16, -16, -24}, {16, 16, 32}, {10, 0, 0}, false});
    ctx.targets.push_back({7, {300, -40, 10}, {-16, -16, -24}, {16, 16, 32}, {}, true});

    int steps = 0;
    // Each pass consumes at least the op byte, so the loop ends with the input; the cap bounds the
    // time spent on a long one.
    while (in.more() && steps++ < 4096) {
        uint8_t op = in.u8();
        // 0 to 9 send an input event, 10 builds a frame, 11 releases keys, 12 runs a bind command
        // and 13 goes through the platform events. Other parts of op pick variants within those.
        uint8_t what = op % 14;
        if (what < 10) {
            zinput::InputEvent e;
            // The kind comes from op itself, not from what: op 15 has what 1 but kind 5.
            e.kind = static_cast<zinput::InputEventKind>(op % 10);
            e.down = in.u8() & 1;
            e.code = in.u8();
            // Covers -8 to 247, so negative key numbers reach the code too.
            e.key = static_cast<int32_t>(in.u8()) - 8;
            e.x = in.f32();
            e.y = in.f32();
            e.z = in.f32();
            e.finger = in.u8() % 4;
            (void)zinput::split_input_event(host, e);
        } else if (what == 10) {
            float dt = in.f32();
            // Bit 16 of op decides whether the frame gets aim targets: op 10 passes null, op 24
            // also has what 10 but passes ctx.
            zinput::InputFrame f = zinput::input_build_move(rig.state, rig.cvars, in.f32(), in.f32(), dt,
                                                            (op & 16) ? &ctx : nullptr);
            (void)f;
        } else if (what == 11) {
            zinput::keys_release_all(host, in.u8() % 4);
        } else if (what == 12) {
            std::string line = in.text(40);
            // Origin and command both come from op: op 110 gives origin 110 / 14 = 7 and, as 110 /
            // 98 is 1, cmd_unbind.
            auto origin = static_cast<zcore::CmdOrigin>(op / 14 % 9);
            zcore::CmdArgs args = zcore::cmd_tokenize(line, origin);
            // The bind commands run only with at least one word, while button_key_arg below also
            // gets the empty list.
            if (!args.argv.empty()) {
                switch (op / 98) {
                case 0:
                    zinput::cmd_bind(host, args);
                    break;
                case 1:
                    zinput::cmd_unbind(host, args);
                    break;
                default:
                    zinput::cmd_unbindall(host, args);
                    break;
                }
            }
            (void)zinput::key_from_name(line);
            (void)zinput::button_key_arg(args.argv);
        } else {
            std::vector<zinput::PlatformEvent> events;
            events.push_back(zinput::pe::Text{in.text(16)});
            events.push_back(zinput::pe::Key{in.u8(), in.u8(), 0, true, false});
            events.push_back(
                zinput::pe::GamepadAxis{1, in.u8(), static_cast<int16_t>(in.u8() << 8 | in.u8())});
            for (const zinput::InputRecord& r : zinput::input_records(events)) {
                if (r.tag == zinput::RecordTag::player && r.event.kind == zinput::InputEventKind::key)
                    ZORVA_FUZZ_CHECK(r.event.key >= 0 && r.event.key < zinput::kKeyCount);
                // An int16 axis reaches -32768, and -32768 / 32767 lies just below -1, so this
                // catches a scaling step that does not clamp.
                if (r.tag == zinput::RecordTag::pad_input)
                    ZORVA_FUZZ_CHECK(r.event.x >= -1.0f && r.event.x <= 1.0f);
                // The text bytes are arbitrary and need not be valid UTF-8, yet what comes out
                // must stay within Unicode's range.
                if (r.event.kind == zinput::InputEventKind::text)
                    ZORVA_FUZZ_CHECK(r.event.key >= 0 && r.event.key <= 0x10FFFF);
            }
        }
        // These hold after every op, not just at the end, so a failure points at the op that
        // caused it. The floats sent in may be NaN or infinite, but none may stay in the state.
        for (uint8_t down : rig.state.key_down) ZORVA_FUZZ_CHECK(down <= 1);
        for (float a : rig.state.pad_axes) ZORVA_FUZZ_CHECK(std::isfinite(a));
        for (float g : rig.state.gyro) ZORVA_FUZZ_CHECK(std::isfinite(g));
        ZORVA_FUZZ_CHECK(rig.state.touch.points.size() <= 4);
    }
    // Only the user's own text and the base game's default layout reach the saved bindings.
    for (std::size_t k = 0; k < rig.state.bindings.size(); ++k) {
        const auto& b = rig.state.bindings[k];
        // Other origins are skipped, since their text may differ from the saved one. An empty
        // saved entry does not equal any text, so a user binding that was never saved fails here
        // too.
        if (b && (zcore::cmd_origin_is_user(b->origin) || b->origin == zcore::CmdOrigin::game_defaults))
            ZORVA_FUZZ_CHECK(rig.state.saved_bindings[k] == b->text);
    }
    zinput::cmd_bindlist(host);
    // Whatever was bound writes lines that read back.
    for (const std::string& line : zinput::keys_write_bindings(rig.state)) {
        zcore::CmdArgs args = zcore::cmd_tokenize(line);
        ZORVA_FUZZ_CHECK(!args.argv.empty());
        // A line splits into one word or three, so bound text containing spaces or quotes has to
        // come back as a single argument.
        ZORVA_FUZZ_CHECK(args.argv.size() == 1 || args.argv.size() == 3);
    }
    return 0;
}
