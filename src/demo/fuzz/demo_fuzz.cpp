// Demo bytes from anywhere: opening (with the ZorvaWorld recognition and conversion), block reading, the
// level index, the conversion, and the time texts of the seek command.
#include "src/demo/convert.h"
#include "src/demo/file.h"
#include "src/demo/index.h"
#include "src/demo/names.h"
#include "src/demo/zw.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/fuzz.h"
#include "tests/support/std_msg_builder.h"

#include <cmath>
#include <string_view>

namespace {

// The seeds start the fuzzer near the interesting edges: a whole demo with a particle message, a
// length of 96001 that is one over kDemoBlockMax, a track line followed by too few bytes for a
// block header, and a relative time text.
zsupport::FuzzSeeds seeds([] {
    zsupport::ServerInfoMsg si;
    si.pxf2 = 0x08;
    si.level_name = "L";
    si.models = {"maps/start.bsp"};
    auto info = zsupport::StdMsgBuilder().serverinfo(si).signonnum(1).take();
    auto frame = zsupport::StdMsgBuilder().time(1).pointparticles1(1, {0, 0, 0}).take();
    return zsupport::FuzzInputs{
        zsupport::DemoFileBuilder().block(info).block(frame).close().bytes(),
        zsupport::DemoFileBuilder("").block({}).length_only(96001).bytes(),
        {'-', '1', '\n', 0xff, 0xff, 0xff, 0xff},
        {'+', '1', ':', '3', '0', '.', '5'},
    };
});

} // namespace

// Feeds the same input to each reader in turn; each section checks properties that must hold for
// any bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::demo;
    const std::span<const uint8_t> input(data, size);

    DemoOpen open = demo_playback_open(std::vector<uint8_t>(input.begin(), input.end()));
    const auto& bytes = *open.bytes;
    ZORVA_FUZZ_CHECK(open.first_block <= 16 && open.first_block <= bytes.size());
    size_t pos = open.first_block, blocks = 0;
    while (auto b = demo_read_block(bytes, pos)) {
        // Strict progress is what guarantees that this loop ends.
        ZORVA_FUZZ_CHECK(b->next > pos && b->next <= bytes.size());
        ZORVA_FUZZ_CHECK(b->message.size() <= static_cast<size_t>(kDemoBlockMax));
        pos = b->next;
        ++blocks;
    }

    const DemoIndex index = demo_index_build(bytes);
    double sum = 0, last_offset = 0;
    uint64_t last_position = 0;
    for (const auto& s : index.segments) {
        ZORVA_FUZZ_CHECK(s.offset >= last_offset && s.file_position >= last_position);
        ZORVA_FUZZ_CHECK(s.end >= s.start);
        last_offset = s.offset;
        last_position = s.file_position;
        sum += s.end - s.start;
    }
    // Exact comparison of doubles works because both totals add the same differences in the same
    // order, so they round alike.
    ZORVA_FUZZ_CHECK(std::isfinite(index.total) && index.total >= 0 && index.total == sum);

    // An error is an acceptable outcome for arbitrary bytes; only a successful conversion is
    // checked.
    if (auto c = demo_convert_bytes(input)) {
        size_t p = demo_first_block_offset(c->bytes), out_blocks = 0;
        while (auto b = demo_read_block(c->bytes, p)) {
            ZORVA_FUZZ_CHECK(b->message.size() <= kConvertedMessageMax);
            p = b->next;
            ++out_blocks;
        }
        // Blocks may shrink to nothing but must not be lost or added.
        ZORVA_FUZZ_CHECK(out_blocks == blocks);
    }

    if (auto t = demo_parse_time_arg(std::string_view(reinterpret_cast<const char*>(data), size)))
        ZORVA_FUZZ_CHECK(std::isfinite(t->seconds) && t->seconds >= 0);
    return 0;
}
