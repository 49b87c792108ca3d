// The debug box filter: modes, think and health tests and the words of the filter text.
#include "src/bboxes/bbox_filter.h"

#include <gtest/gtest.h>

namespace zorva::bboxes {
namespace {

// Walks the list as a caller would, with one cursor kept across calls, so the numbers come out in
// record order and not in word order.
std::vector<uint32_t> shown(std::span<const BboxRecord> records, const BboxFilter& f) {
    std::vector<uint32_t> out;
    std::size_t next = 0;
    while (const BboxRecord* r = bbox_filter_next(records, next, f)) out.push_back(r->entity);
    return out;
}

// Entity numbers jump from 4 to 7, so a mix-up of index and entity shows. Only 1 and 3 are marked,
// and entity 8 has no class name.
const std::vector<BboxRecord> kRecords{
    {"worldspawn", 0, 0, 0, 0}, {"player", 1, 100, 0, 1},          {"monster_army", 2, 30, 5, 0},
    {"light", 3, 0, 0, 1},      {"light_flame_small", 4, 0, 0, 0}, {"monster_dog", 7, -5, 2, 0},
    {"", 8, 0, 0, 0},
};

TEST(BboxFilter, WordsPickByNameExactClassOrEntityNumber) {
    struct Case {
        const char* filter;
        std::vector<uint32_t> entities;
    };
    // For "monster_ #1" the substring picks 2 and 7 and the number picks 1. 4294967303 is 2^32 +
    // 7, which would match entity 7 if it were cut to 32 bits.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 7, 8}},
        {"   \t ", {0, 1, 2, 3, 4, 7, 8}},
        {"monster_ #1", {1, 2, 7}},
        {"=light", {3}},
        {"light", {3, 4}},
        {"#+7", {7}},
        {"#-7", {}},
        {"#", {}},
        {"#+", {}},
        {"#7x", {}},
        {"#99999999999", {}},
        {"#4294967303", {}},
        {"#8", {8}},
        {"Light", {}},
        {"dog\xE3\x80\x80#3", {3, 7}},
        {"dog\xC2\xA0#0", {0, 7}},
    };
    for (const Case& c : cases) {
        BboxFilter f;
        f.mode = 1;
        f.filter = c.filter;
        EXPECT_EQ(shown(kRecords, f), c.entities) << c.filter;
    }
}

TEST(BboxFilter, ModeThinkAndHealth) {
    BboxFilter f;
    f.mode = 2;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{1, 3})) << "marked only";
    f.mode = -1;
    EXPECT_EQ(shown(kRecords, f).size(), kRecords.size());
    f.mode = -2;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{1, 3}));
    // Back to a mode that ignores the mark, so the checks below see the health and think settings
    // alone.
    f.mode = 1;
    f.health = -1;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{0, 3, 4, 7, 8}));
    f.health = 1;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{1, 2}));
    f.health = 0;
    f.think = 1;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{2, 7}));
    f.think = -1;
    EXPECT_EQ(shown(kRecords, f), (std::vector<uint32_t>{0, 1, 3, 4, 8}));
}

// The health variable is left unregistered to show its fallback of 0; "2.7" loses its fraction and
// "nan" becomes 0.
TEST(BboxFilter, SettingsAreReadFromTheirVariables) {
    zcore::CvarRegistry c;
    zcore::cvar_register(c, "r_showbboxes", "2.7", 0);
    zcore::cvar_register(c, "r_showbboxes_think", "nan", 0);
    zcore::cvar_register(c, "r_showbboxes_filter", "=light #2", 0);
    const BboxFilter f = bbox_filter_read(c);
    EXPECT_EQ(f.mode, 2);
    EXPECT_EQ(f.think, 0);
    EXPECT_EQ(f.health, 0);
    EXPECT_EQ(f.filter, "=light #2");
}

} // namespace
} // namespace zorva::bboxes
