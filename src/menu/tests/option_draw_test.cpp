// The option rows, the drop-down, text fields and the help box as draw commands (no font: widths are
// characters x size x 0.6).
#include "src/menu/menu_draw.h"
#include "src/menu/menu_items.h"
#include "src/menu/option_draw.h"
#include "src/menu/option_rows.h"

#include "tests/support/zui/font_fakes.h"

#include "zcore/game_text.h"
#include "zcore/linebreak.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

// Draws option rows, whole option pages and the help box into a command list and measures the
// result. Most tests build a registry with the cvars a row reads, draw one row or page, and search
// the commands for a fill of known place and size. Page drawing also writes the text field hits
// into MenuState, so that state is both input and output. Contexts without a font give widths that
// can be worked out by hand, 5.4 units a character at size 9; tests that need a panel's corners
// load the fake atlas.
zui::DrawContext context() {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    return ctx;
}

zcore::CvarRegistry registry(std::initializer_list<std::pair<std::string_view, std::string_view>> cvars) {
    zcore::CvarRegistry reg;
    for (const auto& [n, v] : cvars) zcore::cvar_register(reg, n, v, 0);
    return reg;
}

std::vector<zframe::DrawFill> fills(const zui::DrawContext& ctx) {
    std::vector<zframe::DrawFill> out;
    for (const auto& c : ctx.commands)
        if (auto* f = std::get_if<zframe::DrawFill>(&c)) out.push_back(*f);
    return out;
}

// Returns a reference into the page's own item table, so nothing is copied. An unknown label
// throws with the label as its message, which fails the test at once instead of drawing a wrong
// row.
const MenuItem& row_of(MenuPage page, std::string_view label) {
    for (const auto& item : menu_page_items(page, false))
        if (menu_item_label_is(item, label)) return item;
    throw std::runtime_error(std::string(label));
}

// The knob is the 8 x 8 panel of a slider row; without a font a panel is its fills and corners, so the
// knob's x is the smallest x among commands drawn with the knob's fill colour.
float knob_x(const zui::DrawContext& ctx) {
    float x = 1e9f;
    for (const auto& c : ctx.commands)
        std::visit(
            [&](const auto& cmd) {
                // Command types without a colour or an x are skipped at compile time, so the
                // visitor accepts the whole variant.
                if constexpr (requires {
                                  cmd.colour;
                                  cmd.x;
                              })
                    if (cmd.colour == zui::Rgba{0.95f, 0.8f, 0.55f, 1}) x = std::min(x, cmd.x);
            },
            c);
    return x;
}

TEST(OptionRowDrawing, SliderKnobAtTheEndsAndMirroredWhenInverted) {
    struct Case {
        MenuPage page;
        std::string_view label, setting, value;
        float knob;
    } cases[] = {
        {0, "Field of View", "fov", "60", 320},     {0, "Field of View", "fov", "130", 404},
        {3, "Brightness", "gamma", "1.5", 320},     {3, "Brightness", "gamma", "0.5", 404},
        {0, "Field of View", "fov", "-1e999", 320},
    };
    // The knob travels from 320 to 404. Field of View puts 60 at the left and 130 at the right,
    // while Brightness runs the other way, with 1.5 at the left. "-1e999" is beyond the range of a
    // float and has to end at the left stop, not off the track.
    for (const auto& c : cases) {
        MenuState s;
        auto reg = registry({{c.setting, c.value}});
        auto ctx = context();
        ctx.font = zsupport::atlas_with_fakes(); // panels draw their corners from the atlas
        menu_draw_option_row(s, ctx, reg, row_of(c.page, c.label), 100, false);
        EXPECT_NEAR(knob_x(ctx), c.knob, 0.01) << c.label << " " << c.value;
    }
}

TEST(OptionRowDrawing, PlayerColourSwatches) {
    struct Case {
        std::string_view value;
        std::size_t shirt, pants;
    } cases[] = {{"212", 13, 4}, {"255", 13, 13}, {"1e999", 13, 13}};
    // The value packs two colours as shirt x 16 + pants: 212 = 13 x 16 + 4. 255 would be 15 and
    // 15, and both are held to the last swatch, 13, as is a number too large to represent.
    for (const auto& c : cases) {
        MenuState s;
        auto reg = registry({{"_cl_color", c.value}});
        for (bool top : {true, false}) {
            auto ctx = context();
            menu_draw_option_row(s, ctx, reg, row_of(52, top ? "Shirt Color" : "Pants Color"), 100, false);
            const auto rgb = kPlayerSwatches[top ? c.shirt : c.pants];
            bool found = false;
            // The swatch is the 40-wide fill at x 320. Its colour is the table's byte values
            // divided by 255, computed here in the same way so that the exact comparison holds.
            for (const auto& f : fills(ctx))
                if (f.x == 320 && f.w == 40 &&
                    f.colour == zui::Rgba{rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1})
                    found = true;
            EXPECT_TRUE(found) << c.value << (top ? " shirt" : " pants");
        }
    }
}

TEST(OptionRowDrawing, ADropDownBoxOnlyForThreeOrMoreChoices) {
    MenuState s;
    auto reg = registry({{"v_gunkick", "1"}, {"cl_camera", "0"}});
    auto has_box = [&](const MenuItem& item) {
        auto ctx = context();
        menu_draw_option_row(s, ctx, reg, item, 100, false);
        for (const auto& f : fills(ctx))
            if (f.x == 317 && f.w == 120) return true;
        return false;
    };
    EXPECT_FALSE(has_box(row_of(0, "Gun Kick")));
    EXPECT_TRUE(has_box(row_of(0, "Camera")));
    EXPECT_TRUE(has_box(row_of(3, "Display Mode")));
    // The lambda holds s by reference, so this change reaches the next draw. The pending mode
    // counts here, as no display cvar is registered.
    s.pending_display_mode = 2;
    EXPECT_FALSE(has_box(row_of(3, "Resolution"))) << "borderless offers no sizes";
}

// The pointer leads into the hits that page drawing writes, so look it up again after each draw.
// It is null when the row has no text field.
const TextFieldHit* hit_of(const MenuState& s, uint32_t row) {
    for (const auto& h : s.text_field_hits)
        if (h.row == row) return &h;
    return nullptr;
}

// The text field's box: the last 10-unit fill at x 317 (the drop-down boxes of the rows above come first).
float box_width(const zui::DrawContext& ctx) {
    float w = 0;
    // Later fills overwrite earlier ones, which is how the last match wins; 0 means no box was
    // drawn.
    for (const auto& f : fills(ctx))
        if (f.x == 317 && f.h == 10 && f.colour == MENU_SHADE) w = f.w;
    return w;
}

TEST(OptionPageDrawing, TextFieldBoxesEllipsisAndSuffix) {
    struct Case {
        MenuPage page;
        float width;
    } cases[] = {{52, 119}, {50, 154}, {47, 180}};
    for (const auto& c : cases) {
        MenuState s;
        s.page = c.page;
        // The box is measured on the cursor's row, and page 47 has its text field further down, at
        // row 6.
        s.option_cursor = c.page == 47 ? 6 : 0;
        zcore::CvarRegistry reg;
        auto ctx = context();
        option_page_draw(s, ctx, {}, reg, 0);
        EXPECT_EQ(box_width(ctx), c.width) << int(c.page);
    }

    MenuState s;
    s.page = 50;
    // The address has 42 characters, 226.8 units, and cannot fit the 154-wide box.
    auto reg = registry({{"_mp_address", "very-long-server-address.example.org:26000"}});
    auto ctx = context();
    option_page_draw(s, ctx, {}, reg, 0);
    const auto* tail = hit_of(s, 0);
    ASSERT_TRUE(tail);
    EXPECT_GT(tail->first, 0u) << "the tail shows, after the ellipsis";
    // Text starts at 320; the ellipsis takes one character, 9 x 0.6 = 5.4 units, before the first
    // visible one.
    EXPECT_NEAR(tail->stops[0], 320 + 9 * 0.6f, 1e-4);
    // The selection names page 50 and row 0 with both ends at 0, so the caret is at the start. The
    // view moves to the head of the text and no ellipsis stands before it.
    s.text_selection = {50, 0, 0, 0};
    auto head_ctx = context();
    option_page_draw(s, head_ctx, {}, reg, 0);
    EXPECT_EQ(hit_of(s, 0)->first, 0u);
    EXPECT_EQ(hit_of(s, 0)->stops[0], 320);

    // The file name's box keeps room for its suffix: ".webm" (30 units with its gap) only for VP9, else
    // ".mp4" (24.6): with the caret at the start, 26 or 27 characters of a long name show.
    auto codec = registry({{"_export_name", std::string(100, 'n')}, {"capture_codec", "3"}});
    MenuState e;
    e.page = 48;
    e.option_cursor = 5;
    e.text_selection = {48, 5, 0, 0};
    auto a = context();
    option_page_draw(e, a, {}, codec, 0);
    // There is a stop before the first character and one after each, so 26 visible characters give
    // 27 stops.
    EXPECT_EQ(hit_of(e, 5)->stops.size(), 27u);
    zcore::cvar_set(codec, "capture_codec", "2.6"); // rounds to 3
    auto b = context();
    option_page_draw(e, b, {}, codec, 0);
    EXPECT_EQ(hit_of(e, 5)->stops.size(), 27u);
    zcore::cvar_set(codec, "capture_codec", "0");
    auto c = context();
    option_page_draw(e, c, {}, codec, 0);
    // ".mp4" is one character shorter than ".webm", and the 5.4 units it frees show one more
    // character of the name.
    EXPECT_EQ(hit_of(e, 5)->stops.size(), 28u);
}

TEST(OptionPageDrawing, NoCaretOffTheCursorRowOrUnderAnOpenDropDown) {
    auto reg = registry({{"_mp_address", "abc"}});
    // A caret is counted as a fill 1 wide and 8 high. The state is passed by plain reference
    // because drawing changes it.
    auto carets = [&](MenuState& s) {
        auto ctx = context();
        option_page_draw(s, ctx, {}, reg, 0);
        int n = 0;
        for (const auto& f : fills(ctx))
            if (f.w == 1 && f.h == 8) ++n;
        return n;
    };
    MenuState s;
    s.page = 50;
    EXPECT_EQ(carets(s), 1);
    s.option_cursor = 1;
    EXPECT_EQ(carets(s), 0);
    s.option_cursor = 0;
    // The cursor is back on the text row, so the open drop-down alone must hide the caret, even
    // though it belongs to another row.
    s.dropdown.open = true;
    s.dropdown.row = 1;
    EXPECT_EQ(carets(s), 0);
}

TEST(HelpBox, BoxSizeAndLineBreaks) {
    const auto ctx = context();
    EXPECT_EQ(help_wrap_lines(std::string(108, 'x'), ctx).size(), 1u); // 583 units
    EXPECT_EQ(help_wrap_lines(std::string(110, 'x'), ctx).size(), 2u); // 594: cut by characters
    EXPECT_EQ(help_wrap_lines("first\nsecond", ctx), (std::vector<std::string>{"first", "second"}));
    const auto words =
        help_wrap_lines(std::string(900 / 6, 'a').replace(50, 1, " ").replace(100, 1, " "), ctx);
    ASSERT_EQ(words.size(), 2u);
    for (const auto& l : words) {
        EXPECT_LE(text_list_widest({l}, ctx), kHelpWrapWidth);
    }
    // CJK text without spaces breaks between characters, never before a closing mark.
    std::string cjk;
    // 120 characters at 5.4 units are 648, too wide for one line, so at least one break has to
    // fall inside this unspaced text.
    for (int i = 0; i < 120; ++i) cjk += i % 10 == 9 ? "\xE3\x80\x82" : "\xE6\x97\xA5"; // 日 and 。
    for (const auto& l : help_wrap_lines(cjk, ctx)) {
        EXPECT_LE(text_list_widest({l}, ctx), kHelpWrapWidth);
        EXPECT_FALSE(l.starts_with("\xE3\x80\x82")) << "a line never starts with a full stop";
    }

    MenuState s;
    s.page = 0;
    s.option_cursor = 1; // "Translate Console", one short line
    zcore::CvarRegistry reg;
    auto box = context();
    box.font = zsupport::atlas_with_fakes();
    option_help_box_draw(s, box, reg);
    // The text is wrapped and measured with the same context that drew the box, because the atlas
    // font has other widths than the rule used without a font.
    const auto lines = help_wrap_lines(*option_help_text(s, reg), box);
    ASSERT_EQ(lines.size(), 1u);
    const float w = text_list_widest(lines, box);
    // The panel: 16 wider than the text, 14 high, its top 3 under the 17-row list's frame.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    // The panel comes as several pieces of one colour, so its edges are taken from the smallest
    // and largest extents of them together.
    for (const auto& c : box.commands)
        std::visit(
            [&](const auto& cmd) {
                if constexpr (requires {
                                  cmd.colour;
                                  cmd.y;
                                  cmd.w;
                              })
                    if (cmd.colour == MENU_PANEL) {
                        left = std::min(left, cmd.x);
                        right = std::max(right, cmd.x + cmd.w);
                        top = std::min(top, cmd.y);
                        bottom = std::max(bottom, cmd.y + cmd.h);
                    }
            },
            c);
    EXPECT_NEAR(right - left, w + 16, 1.0f);
    // 17 rows of 12 plus 79 put the top at 283.
    EXPECT_NEAR(top, 17 * 12 + 79, 0.5f);
    EXPECT_NEAR(bottom - top, 14, 0.5f);
    s.dropdown.open = true;
    EXPECT_FALSE(option_help_text(s, reg)) << "no box under an open drop-down";
}

TEST(HelpBox, FuzzEveryLineFitsOrIsOneCharacter) {
    std::mt19937 rng(3);
    // The pieces mix one- to four-byte characters, blanks, line ends, opening and closing marks,
    // and a 40-letter word of 216 units. Three such words in a row exceed the width and force a
    // cut inside the run.
    const std::vector<std::string> pieces = {"a",
                                             "word",
                                             " ",
                                             "  ",
                                             "\xE6\x97\xA5",
                                             "\xE3\x80\x82",
                                             "\xE3\x80\x8C",
                                             "\xF0\x9F\x98\x80",
                                             "\n",
                                             "\xC3\xA9",
                                             std::string(40, 'm')};
    const auto ctx = context();
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        // About one round in four ends at a random byte, which may leave half a character. The
        // check for empty text comes first because the remainder by a size of zero is undefined.
        if (rng() % 4 == 0 && !text.empty()) text.resize(rng() % text.size()); // cut inside a character
        for (const auto& line : help_wrap_lines(text, ctx)) {
            std::size_t pos = 0, chars = 0;
            while (pos < line.size()) {
                // Counts characters, not bytes. utf8_next has to advance even on a broken
                // sequence, or this loop would not end.
                zcore::utf8_next(line, pos);
                ++chars;
            }
            // A single character too wide for the box cannot be split, so it may stand alone on
            // its line.
            EXPECT_TRUE(text_list_widest({line}, ctx) <= kHelpWrapWidth || chars == 1) << line;
        }
    }
}

} // namespace
} // namespace zorva::menu
