// Filter texts and class names from bytes: the words never hold white space, never come out empty, and
// the walk visits each record once.
#include "src/bboxes/bbox_filter.h"

#include "tests/support/fuzz.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{bytes("monster_ #1\x01monster_army"), bytes("=light\xE3\x80\x80#+7\x01light"),
                                bytes("#99999999999 \xC2\xA0#-7\x01")};
});

} // namespace

// The bytes up to the first 0x01 are the filter text and the rest is the class name that the four
// records share. Without a 0x01 the whole input is filter text and the name is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\x01');
    zorva::bboxes::BboxFilter f;
    f.mode = 1;
    f.filter = std::string(all.substr(0, cut));
    const std::string_view name = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    for (std::string_view w : zorva::bboxes::bbox_filter_words(f.filter)) {
        ZORVA_FUZZ_CHECK(!w.empty());
        for (char c : w) ZORVA_FUZZ_CHECK(c != ' ' && c != '\t' && c != '\n' && c != '\r');
    }
    std::vector<zorva::bboxes::BboxRecord> records;
    // Entities 0 to 3 get health -1 to 2 and no mark; mode 1 needs none, so only the words decide.
    for (uint32_t i = 0; i < 4; ++i) records.push_back({name, i, static_cast<float>(i) - 1, 0, 0});
    std::size_t next = 0, seen = 0;
    while (zorva::bboxes::bbox_filter_next(records, next, f)) ++seen;
    // The null answer that ends the loop must come with the cursor at the end, even when no record
    // matched.
    ZORVA_FUZZ_CHECK(seen <= records.size() && next == records.size());
    return 0;
}
