// Binding operations on snapshots from bytes: no line names a key that has no name, and replaying the
// queued lines on the old snapshot gives the new one.
#include "src/menu/menu_bindings.h"

#include "tests/support/fuzz.h"

#include "zinput/keys.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{{32, 0, 134, 0, 1, 32, 0, 2, 100, 1},
                                {207, 1, 207, 1, 0, 219, 3, 2, 0, 3},
                                {255, 2, 201, 0, 221, 1, 0, 0, 5, 2}};
});

constexpr std::string_view kCommands[] = {"+attack", "+jump", "+dodge", "goggles cycle"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zorva::menu::BindingSnapshot;
    // The first half of the bytes fills the snapshot, the second half runs the operations.
    BindingSnapshot snap(256);
    const std::size_t half = size / 2;
    for (std::size_t i = 0; i + 1 < half; i += 2) snap[data[i]] = std::string(kCommands[data[i + 1] % 4]);
    BindingSnapshot replay = snap;
    zorva::menu::MenuActions out;
    for (std::size_t i = half; i + 2 < size; i += 3) {
        const int32_t key = static_cast<int32_t>(data[i]) - (data[i + 2] & 8 ? 4 : 0);
        const auto command = kCommands[data[i + 1] % 4];
        switch (data[i + 2] % 3) {
        case 0:
            zorva::menu::addon_bind_key(snap, key, command, out);
            break;
        case 1:
            zorva::menu::addon_unbind_class(snap, command, data[i + 2] & 4, out);
            break;
        default:
            zorva::menu::addon_unbind_class(snap, command, false, out);
            break;
        }
    }
    for (const auto& a : out) {
        if (a.kind != zorva::menu::MenuAction::Kind::command) continue;
        const auto q1 = a.text.find('"'), q2 = a.text.find('"', q1 + 1);
        ZORVA_FUZZ_CHECK(q1 != std::string::npos && q2 != std::string::npos);
        const std::string name = a.text.substr(q1 + 1, q2 - q1 - 1);
        const zinput::KeyNum k = zinput::key_from_name(name);
        ZORVA_FUZZ_CHECK(k >= 0 && k < 256 && zinput::key_name(k) == name);
        if (a.text.starts_with("unbind"))
            replay[k].reset();
        else
            replay[k] = a.text.substr(q2 + 3, a.text.size() - q2 - 5);
    }
    ZORVA_FUZZ_CHECK(replay == snap);
    return 0;
}
