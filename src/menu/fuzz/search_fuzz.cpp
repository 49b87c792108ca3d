// Settings queries from bytes, cut to the 40 printable characters the field takes: the search always
// answers, its results come ordered by score and then depth, and every result matches again.
#include "src/menu/menu_search.h"

#include "tests/support/fuzz.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{
        bytes("fov"), bytes(" Colour "),        bytes("sseersseersseersseersseersseersseersseer"),
        bytes("--"),  bytes("bloom intensity"), bytes("\xff\x01qqqq")};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string query;
    for (std::size_t i = 0; i < size && query.size() < zorva::menu::kSearchQueryMax; ++i)
        if (data[i] >= 32 && data[i] <= 126) query.push_back(static_cast<char>(data[i]));
    const bool addon_table = size > 0 && (data[0] & 1);
    const auto results = zorva::menu::settings_search(query, addon_table);
    const std::string q = zorva::menu::search_normalise(query);
    std::optional<zorva::menu::SearchScore> prev;
    for (const auto& e : results) {
        const auto m = zorva::menu::search_match(e, q);
        ZORVA_FUZZ_CHECK(m.has_value());
        if (prev)
            ZORVA_FUZZ_CHECK(prev->score > m->score || (prev->score == m->score && prev->depth <= m->depth));
        prev = m;
    }
    return 0;
}
