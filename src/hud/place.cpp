/*
 * Gives each element a rectangle by working out where its anchor and offset want it and, if that
 * spot is taken, searching the edges of what is already placed for the cheapest free one. Both
 * public functions share that path through desired and search and differ in the order: earlier
 * elements win their spots, the selected one yields to the rest, and a dragged one goes first. The
 * list of placed rectangles grows with each step, so the order of the calls decides the result.
 */
#include "src/hud/place.h"

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

constexpr float kMargin = 8, kGap = 2;

bool overlaps(const HudRect& a, const HudRect& b) {
    // The comparisons are strict, so rectangles that only share an edge do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool free_at(const HudRect& r, const std::vector<HudRect>& placed) {
    for (const HudRect& p : placed)
        if (overlaps(r, p)) return false;
    return true;
}

struct Desired {
    float dx, dy, x0, y0;
};

Desired desired(const HudElement& e, const HudSize& size, float W, float H) {
    const auto [ax, ay] = hud_anchor_point(e.anchor, W, H);
    // Column and row run from 0 to 2 and take off none, half or all of the size. With anchor 8, W
    // 640 and a width of 100, dx is 632 - 100 = 532 plus the offset. dx and dy stay unclamped
    // because search measures its costs from them; x0 and y0 are the on-screen version, 0 for an
    // element larger than the HUD.
    const float c = static_cast<float>(e.anchor % 3), r = static_cast<float>(e.anchor / 3);
    const float dx = std::round(ax - c * size.first / 2 + e.x);
    const float dy = std::round(ay - r * size.second / 2 + e.y);
    const float x0 = std::min(std::max(W - size.first, 0.0f), std::max(dx, 0.0f));
    const float y0 = std::min(std::max(H - size.second, 0.0f), std::max(dy, 0.0f));
    return {dx, dy, x0, y0};
}

struct DragInfo {
    const HudRect* origin;
    const HudRect* dragged;
};

// The free place nearest the desired one among the candidate edges; (x0, y0) when none is free.
HudRect search(const Desired& d, const HudSize& size, float W, float H, const std::vector<HudRect>& placed,
               const DragInfo* drag) {
    const float w = size.first, h = size.second;
    HudRect here{d.x0, d.y0, w, h};
    if (free_at(here, placed)) return here;
    std::vector<float> xs{d.dx, 0, W - w}, ys{d.dy, 0, H - h};
    if (drag) {
        xs.push_back(drag->origin->x);
        xs.push_back(drag->origin->x + drag->origin->w - w);
        ys.push_back(drag->origin->y);
        ys.push_back(drag->origin->y + drag->origin->h - h);
    }
    for (const HudRect& p : placed) {
        xs.push_back(p.x + p.w + kGap);
        xs.push_back(p.x - w - kGap);
        ys.push_back(p.y + p.h + kGap);
        ys.push_back(p.y - h - kGap);
    }
    // Drops columns that would leave the screen, and NaN with them. The std::max lets an element
    // wider than the HUD keep x = 0 as a candidate.
    std::erase_if(xs, [&](float x) { return !(x >= 0 && x + w <= std::max(W, w)); });
    std::erase_if(ys, [&](float y) { return !(y >= 0 && y + h <= std::max(H, h)); });
    // A value met again gives the same places at the same costs, and the first one wins those.
    auto dedup = [](std::vector<float>& v) {
        // The first n entries are the values kept so far. Their order must survive, because on
        // equal cost the earlier candidate wins.
        std::size_t n = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::find(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), v[i]) ==
                v.begin() + static_cast<std::ptrdiff_t>(n))
                v[n++] = v[i];
        v.resize(n);
    };
    dedup(xs);
    dedup(ys);
    bool pushed = false;
    float to_x = 0, to_y = 0;
    // Set when the dragged element covers this one's own spot. The vector points from the wanted
    // centre to the centre of the place the drag started from, which has become vacant.
    if (drag && overlaps(here, *drag->dragged)) {
        pushed = true;
        to_x = (drag->origin->x + drag->origin->w / 2) - (d.dx + w / 2);
        to_y = (drag->origin->y + drag->origin->h / 2) - (d.dy + h / 2);
    }
    bool found = false;
    float best = 0;
    HudRect out = here;
    // The obstacles in a candidate column, found once per column rather than once per place.
    std::vector<const HudRect*> column;
    column.reserve(placed.size());
    for (float x : xs) {
        column.clear();
        for (const HudRect& p : placed)
            if (x < p.x + p.w && p.x < x + w) column.push_back(&p);
        for (float y : ys) {
            float cost = (x - d.dx) * (x - d.dx) + (y - d.dy) * (y - d.dy);
            if (drag) {
                // The cost is a squared distance, favouring moves along one axis and, for a pushed
                // element, moves towards the vacated place. A sideways step of 24 costs 576 * 0.85
                // = 489.6, while one of 30 towards that place costs 900 * 0.85 * 0.5 = 382.5 and
                // wins.
                if (std::fabs(x - d.dx) < 1 || std::fabs(y - d.dy) < 1) cost *= 0.85f;
                if (pushed && (x - d.dx) * to_x + (y - d.dy) * to_y > 0) cost *= 0.5f;
            }
            // Only a cheaper place can win, so the overlap test is made only for those.
            if (found && !(cost < best)) continue;
            bool free = true;
            for (const HudRect* p : column)
                if (y < p->y + p->h && p->y < y + h) {
                    free = false;
                    break;
                }
            if (!free) continue;
            found = true;
            best = cost;
            out = {x, y, w, h};
        }
    }
    return out;
}

} // namespace

std::pair<float, float> hud_anchor_point(HudAnchor anchor, float W, float H) {
    const int c = anchor % 3, r = anchor / 3;
    const float ax = c == 0 ? kMargin : c == 1 ? std::floor(W / 2) : W - kMargin;
    const float ay = r == 0 ? kMargin : r == 1 ? std::floor(H / 2) : H - kMargin;
    return {ax, ay};
}

std::vector<HudRect> hud_layout_place(const std::vector<HudElement>& elements,
                                      const std::vector<HudSize>& sizes, float W, float H,
                                      std::optional<std::size_t> select) {
    const std::size_t n = std::min(elements.size(), sizes.size());
    std::vector<HudRect> out(n);
    std::vector<HudRect> placed;
    placed.reserve(n);
    auto place = [&](std::size_t i) {
        const Desired d = desired(elements[i], sizes[i], W, H);
        out[i] = search(d, sizes[i], W, H, placed, nullptr);
        placed.push_back(out[i]);
    };
    const bool has_select = select && *select < n;
    // Results go to out under the element's own index, while placed follows the order of
    // placement. An out-of-range selection is ignored.
    for (std::size_t i = 0; i < n; ++i)
        if (!has_select || i != *select) place(i);
    if (has_select) place(*select);
    return out;
}

std::vector<HudRect> hud_layout_place_drag(const std::vector<HudElement>& elements,
                                           const std::vector<HudSize>& sizes, float W, float H,
                                           std::size_t dragged, const HudRect& origin) {
    if (dragged >= elements.size() || sizes.size() < elements.size())
        return hud_layout_place(elements, sizes, W, H, std::nullopt);
    const std::size_t n = elements.size();
    std::vector<HudRect> out(n);
    std::vector<HudRect> placed;
    placed.reserve(n);
    const Desired dd = desired(elements[dragged], sizes[dragged], W, H);
    // The dragged element takes its clamped spot without a search, so it follows the pointer's
    // offset even over others.
    out[dragged] = {dd.x0, dd.y0, sizes[dragged].first, sizes[dragged].second};
    placed.push_back(out[dragged]);
    // Points into out, which already has its full size; resizing it during the loop would leave
    // the pointer dangling.
    const DragInfo drag{&origin, &out[dragged]};
    for (std::size_t i = 0; i < n; ++i) {
        if (i == dragged) continue;
        out[i] = search(desired(elements[i], sizes[i], W, H), sizes[i], W, H, placed, &drag);
        placed.push_back(out[i]);
    }
    return out;
}

} // namespace zorva::hud
