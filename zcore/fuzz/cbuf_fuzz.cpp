// The command buffer from arbitrary operations: text of any origin added at the end or put in front
// (once, or many times over as nested aliases do), commands taken off in between. The buffer holds
// exactly what a plain model holds, every command is the model's front up to a separator, it carries the
// least trusted origin of its bytes, and the room it keeps in front stays within a few times its text.
#include "zcore/cmd.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint8_t kOrigins = static_cast<uint8_t>(zcore::CmdOrigin::server) + 1;

zsupport::FuzzSeeds seeds([] {
    // Each operation: a byte (kind and origin), a length byte, then that many bytes of text.
    auto op = [](std::vector<uint8_t>& out, uint8_t kind, uint8_t origin, std::string_view text) {
        out.push_back(static_cast<uint8_t>(kind | origin << 2));
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    };
    std::vector<uint8_t> a, b;
    op(a, 0, 0, "echo a; echo b\n");
    op(a, 1, 3, "alias x \"echo y! ; bind 1 z\"");
    op(a, 2, 0, "");
    op(a, 1, 6, "!ls | wc;quit");
    op(a, 2, 0, "");
    op(b, 0, 2, "bind x \"");
    op(b, 0, 6, "\"; echo next\n// c;d\n");
    op(b, 2, 0, "");
    op(b, 1, 1, "");
    // Enough text in front to outgrow the room, then taken off again.
    std::vector<uint8_t> c;
    op(c, 0, 2, "echo tail\n");
    for (int i = 0; i < 8; ++i) op(c, 3, 4, "alias_body; +attack");
    for (int i = 0; i < 1000; ++i) op(c, 2, 0, "");
    op(c, 3, 0, "x");
    return zsupport::FuzzInputs{a, b, c};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zcore::CommandBuffer buf;
    std::string model;
    std::vector<uint8_t> origins; // one per byte of the model
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const uint8_t kind = head & 3;
        const auto origin = static_cast<zcore::CmdOrigin>((head >> 2) % kOrigins);
        size_t len = at < size ? data[at++] : 0;
        len = std::min(len, size - at);
        const std::string_view text(reinterpret_cast<const char*>(data + at), len);
        at += len;
        if (kind == 0) {
            zcore::cbuf_add_text(buf, text, origin);
            model.append(text);
            origins.insert(origins.end(), text.size(), static_cast<uint8_t>(origin));
        } else if (kind == 1 || kind == 3) {
            // Kind 3 puts the text in front 64 times, as an alias that names itself a few levels deep.
            for (int times = kind == 1 ? 1 : 64; times > 0; --times) {
                zcore::cbuf_insert_front(buf, text, origin);
                model.insert(0, std::string(text) + "\n");
                origins.insert(origins.begin(), text.size() + 1, static_cast<uint8_t>(origin));
            }
        } else {
            auto command = zcore::cbuf_next_command(buf);
            ZORVA_FUZZ_CHECK(command.has_value() == !model.empty());
            if (!command) continue;
            const size_t end = command->text.size();
            ZORVA_FUZZ_CHECK(end <= model.size());
            ZORVA_FUZZ_CHECK(std::string_view(model).substr(0, end) == command->text);
            ZORVA_FUZZ_CHECK(end == model.size() || model[end] == '\n' || model[end] == ';');
            const uint8_t want =
                end == 0 ? origins.front() : *std::max_element(origins.begin(), origins.begin() + end);
            ZORVA_FUZZ_CHECK(static_cast<uint8_t>(command->origin) == want);
            const size_t consumed = std::min(end + 1, model.size());
            model.erase(0, consumed);
            origins.erase(origins.begin(), origins.begin() + consumed);
        }
        ZORVA_FUZZ_CHECK(buf.text() == model);
        ZORVA_FUZZ_CHECK(buf.size() == model.size());
        ZORVA_FUZZ_CHECK(buf.held() <= model.size() + std::max<size_t>(4096, 4 * (model.size() + 64)));
    }
    // Whatever is left drains to nothing.
    while (zcore::cbuf_next_command(buf)) {
    }
    ZORVA_FUZZ_CHECK(buf.empty());
    return 0;
}
