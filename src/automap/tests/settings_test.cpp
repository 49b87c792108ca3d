/*
 * Tests the cvar reading, the visibility rules, the explored percentage and the box builder as
 * plain functions, with no drawing context.
 */
#include "src/automap/automap.h"

#include <gtest/gtest.h>

using namespace zorva::automap;

namespace {

// Holds only the cvars named by the caller, so a test reaches the missing-value path by leaving
// one out.
zcore::CvarRegistry registry(std::initializer_list<std::pair<const char*, const char*>> values) {
    zcore::CvarRegistry r;
    for (const auto& [name, value] : values) zcore::cvar_register(r, name, value, zcore::CVAR_ARCHIVE);
    return r;
}

} // namespace

TEST(AutomapSettings, ReadsClampsAndRoundsTheSwitches) {
    struct Case {
        const char* view;
        bool top_down;
    };
    for (const Case c : {Case{"0", false}, Case{"0.6", true}, Case{"1.4", true}, Case{"2", false}}) {
        // The zoom of 10 is there to hit the upper clamp of 3 in each case.
        const auto r = registry({{"cl_automap_view", c.view}, {"cl_automap_zoom", "10"}});
        const AutomapSettings s = automap_cvars(r);
        EXPECT_EQ(s.top_down, c.top_down) << c.view;
        EXPECT_FLOAT_EQ(s.zoom, 3);
    }
    // Cvars that do not exist read as 0: no rotation, no markers, the smallest zoom and alpha.
    const AutomapSettings none = automap_cvars(zcore::CvarRegistry{});
    EXPECT_FALSE(none.rotate);
    EXPECT_FALSE(none.markers);
    EXPECT_FLOAT_EQ(none.zoom, 0.5f);
    EXPECT_FLOAT_EQ(none.alpha, 0.2f);
    // NaN becomes 0 before it is used. Without that step cl_automap would count as on, since NaN
    // differs from 0.
    const AutomapSettings nan = automap_cvars(registry({{"cl_automap_zoom", "nan"}, {"cl_automap", "nan"}}));
    EXPECT_FLOAT_EQ(nan.zoom, 0.5f);
    EXPECT_FALSE(nan.enabled);
}

TEST(AutomapVisibility, ExploredAreasRevealAndTheAlwaysShownLines) {
    // Three entries, so area 9 in the cases below lies past the end and must read as unexplored.
    const std::vector<uint8_t> explored{0, 1, 0};
    struct Case {
        uint32_t a, b;
        bool reveal, shown;
    };
    const Case cases[] = {
        {0, 0, false, true},  // no area: always
        {1, 0, false, true},  // explored A
        {2, 1, false, true},  // explored B
        {2, 9, false, false}, // unexplored A, B beyond the flags
        {2, 9, true, true},   // reveal
        {0, 9, false, false},
    };
    for (const Case& c : cases) {
        AutomapLine l;
        l.area_a = c.a;
        l.area_b = c.b;
        EXPECT_EQ(automap_line_visible(l, explored, c.reveal), c.shown) << c.a << " " << c.b;
    }
    // The second field is the area: 0 is shown without any flag, while 2 is unexplored.
    EXPECT_TRUE(automap_marker_visible({{}, 0, 0}, explored, false));
    EXPECT_FALSE(automap_marker_visible({{}, 2, 0}, explored, false));
}

TEST(AutomapVisibility, ExploredPercentage) {
    EXPECT_EQ(automap_explored_percent({}, false), 100);
    // A single entry is just index 0, which leaves no areas to count. The result is 100 with no
    // division by zero.
    const std::vector<uint8_t> one{0};
    EXPECT_EQ(automap_explored_percent(one, false), 100);
    const std::vector<uint8_t> third{1, 1, 0, 0}; // index 0 never counts
    EXPECT_EQ(automap_explored_percent(third, false), 33);
    EXPECT_EQ(automap_explored_percent(third, true), 100);
}

TEST(AutomapBox, TwelveEdgesWithTheirHeights) {
    std::vector<AutomapLine> lines;
    automap_add_box(lines, -10, -20, 10, 20, 0, 64, 3);
    ASSERT_EQ(lines.size(), 12u);
    int vertical = 0;
    for (const AutomapLine& l : lines) {
        EXPECT_EQ(l.kind, 3);
        EXPECT_EQ(l.area_a, 0u);
        if (l.a.z != l.b.z) {
            ++vertical;
            // Halfway between 0 and 64. Horizontal edges have both ends at one height and keep it.
            EXPECT_FLOAT_EQ(l.mid_z, 32);
        } else {
            EXPECT_FLOAT_EQ(l.mid_z, l.a.z);
        }
    }
    // The other eight edges are horizontal, four at the bottom and four at the top.
    EXPECT_EQ(vertical, 4);
}
