/*
 * Draws the ranking by collecting the scoreboard slots that have a name, sorting those indices and
 * printing one row of 10 units for each. Indices are sorted instead of entries so that a row can
 * still be matched to the viewing player.
 */
#include "src/hud/screens.h"

#include "src/hud/sbar.h"

#include "zui/ztext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorva::hud {

void screens_draw_ranking(zui::DrawContext& ctx, HudPicCache& pics, const zclient::ClientState& c) {
    // The lower limit avoids dividing by a zero scale. At 1920 x 1080 and scale 3 the area starts
    // at (160, 80).
    const float s = std::max(ctx.scale, 1e-6f);
    ctx.origin = {std::floor((ctx.width / s - 320) / 2), std::floor((ctx.height / s - 200) / 2)};
    if (auto pic = pics.get("gfx/ranking.lmp"))
        zui::draw_pic(ctx, static_cast<float>((320 - static_cast<int32_t>(pic->width)) / 2), 8, pic);

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < c.scoreboard.size(); ++i)
        if (!c.scoreboard[i].name.empty()) order.push_back(i);
    // A stable sort keeps players with equal frags in slot order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return c.scoreboard[a].frags > c.scoreboard[b].frags;
    });

    const HudRgba white{1, 1, 1, 1};
    float y = 40;
    for (std::size_t slot : order) {
        const zclient::ScoreEntry& e = c.scoreboard[slot];
        zui::ztext_draw(ctx, 40, y, fmt::format("{:>4}", std::clamp(e.ping, 0, 9999)), white);
        const auto colours = static_cast<uint32_t>(e.colors);
        zui::draw_fill(ctx, 80, y, 40, 4, player_colour((colours >> 4) & 15));
        zui::draw_fill(ctx, 80, y + 4, 40, 4, player_colour(colours & 15));
        zui::ztext_draw(ctx, 88, y, fmt::format("{:>3}", e.frags), white);
        // view_entity counts from 1, hence the added 1.
        if (slot + 1 == c.view_entity) {
            zui::ztext_cell(ctx, 80, y, 16, white);
            zui::ztext_cell(ctx, 112, y, 17, white);
        }
        server_text_draw(ctx, 128, y, e.name, white);
        y += 10;
    }
    ctx.origin = {0, 0};
}

} // namespace zorva::hud
