#include "zcore/cmd.h"
#include "zcore/cvar.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("bind x \"say hi\" // note\nconnect 10.0.0.1:26000;echo a"),
        text("a/*b*/c /* open\n\"unterminated"),
        text(" !ls | wc; quit\n;;x\n{ ( ) ' : }"),
        text("0x1F -1e39 .5 5. 1e+ \xc2\xa0 7"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The token stream: views inside the input, always shrinking, so it ends.
    std::string_view rest = input;
    while (auto t = zcore::cmd_parse_token(rest)) {
        ZORVA_FUZZ_CHECK(t->rest.size() < rest.size());
        ZORVA_FUZZ_CHECK(t->token.data() >= input.data());
        ZORVA_FUZZ_CHECK(t->token.data() + t->token.size() <= input.data() + input.size());
        ZORVA_FUZZ_CHECK(t->rest.data() + t->rest.size() == input.data() + input.size());
        rest = t->rest;
    }

    auto args = zcore::cmd_tokenize(input);
    ZORVA_FUZZ_CHECK(args.argv.size() <= zcore::kCmdMaxArgs);
    ZORVA_FUZZ_CHECK(args.args.size() <= input.size());
    if (args.argv.size() < 2) ZORVA_FUZZ_CHECK(args.args.empty());

    // Split the input over two chunks of different origins; the commands and their separators add up to
    // the whole text, and a command that touches the second chunk carries its origin.
    zcore::CommandBuffer buf;
    std::size_t half = size / 2;
    zcore::cbuf_add_text(buf, input.substr(0, half), zcore::CmdOrigin::console);
    zcore::cbuf_add_text(buf, input.substr(half), zcore::CmdOrigin::server);
    std::size_t consumed = 0;
    while (auto c = zcore::cbuf_next_command(buf)) {
        std::size_t end = consumed + c->text.size();
        ZORVA_FUZZ_CHECK(end <= size);
        ZORVA_FUZZ_CHECK(input.substr(consumed, c->text.size()) == c->text);
        if (end > half) ZORVA_FUZZ_CHECK(c->origin == zcore::CmdOrigin::server);
        if (end <= half && !c->text.empty()) ZORVA_FUZZ_CHECK(c->origin == zcore::CmdOrigin::console);
        consumed = end < size ? end + 1 : end;
    }
    ZORVA_FUZZ_CHECK(consumed == size);

    // Cvar number text never fails, and a whole number reads back as itself.
    float v = zcore::cvar_parse_value(input);
    std::string formatted = zcore::cvar_format_value(v);
    if (std::isfinite(v) && v == std::trunc(v)) ZORVA_FUZZ_CHECK(zcore::cvar_parse_value(formatted) == v);
    // A cvar that set/seta may create is saved as a line that reads back as that one command.
    zcore::CvarRegistry reg;
    const bool refused = zcore::cvar_name_refusal(input).has_value();
    const auto created = zcore::cvar_set_or_create(reg, input, input, zcore::CVAR_ARCHIVE);
    ZORVA_FUZZ_CHECK((created.status == zcore::CVAR_SET_REFUSED) == refused);
    ZORVA_FUZZ_CHECK(zcore::cvar_find(reg, input).has_value() == !refused);
    for (const auto& line : zcore::cvar_archive_lines(reg)) {
        zcore::CommandBuffer saved;
        zcore::cbuf_add_text(saved, line, zcore::CmdOrigin::user_config);
        auto command = zcore::cbuf_next_args(saved);
        ZORVA_FUZZ_CHECK(command.has_value());
        ZORVA_FUZZ_CHECK(!zcore::cbuf_next_command(saved));
        ZORVA_FUZZ_CHECK(command->argv.size() == 2);
        ZORVA_FUZZ_CHECK(command->argv[0] == input);
    }
    return 0;
}
