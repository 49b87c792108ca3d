/*
 * Computes the box each HUD element needs. natural_size gives the unscaled size for a kind, from
 * fixed numbers or measured text, and hud_element_sizes_into scales it, rounds it up and stores it
 * at the element's own index. One segment buffer is reused across all elements.
 */
#include "src/hud/place.h"

#include "src/hud/text.h"

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

HudSize natural_size(zui::DrawContext& ctx, const HudElement& e, const HudMeasureInfo& m,
                     HudTextSegments& scratch) {
    const float z = e.text_size;
    const uint8_t a = e.kind_option;
    auto w3 = [&](float size) { return hud_text_width(ctx, e.font, size, "888"); };
    // Message areas grow in whole steps: text size 8 gives 1, 12 gives 2, and 30 rounds to 4 but
    // is held at 3.
    const float F = std::clamp(std::round(z / 8), 1.0f, 3.0f);
    switch (e.kind) {
    case HUD_HEALTH:
    case HUD_ARMOR:
    case HUD_AMMO:
    case HUD_SHELLS:
    case HUD_NAILS:
    case HUD_ROCKETS:
    case HUD_CELLS:
        // Three digits, plus a square icon and its gap when the option is set: at size 24 that
        // adds 24 + 4.
        return {w3(z) + (a != 0 ? z + std::max(std::round(z / 6), 1.0f) : 0), z};
    case HUD_FACE:
        return {24, 24};
    case HUD_HEALTHBAR:
    case HUD_ARMORBAR:
    case HUD_AMMOBAR:
        return {e.bar_length + (a != 0 ? w3(8) + 4 : 0), a != 0 ? std::max(z, 8.0f) : z};
    case HUD_AMMOLIST: {
        float label = 0;
        for (std::string_view l : {"shells", "nails", "rockets", "cells"})
            label = std::max(label, hud_text_width(ctx, e.font, z, l));
        // Four rows are three row steps plus one text height: at size 8, 3 * 9 + 8 = 35.
        return {label + z + w3(z), 3 * std::round(1.125f * z) + z};
    }
    case HUD_WEAPONS: {
        // Option 0 becomes one column, which avoids a division by zero, and the cap on
        // weapon_count keeps the sums small. With no extra weapons, kind 1 and 4 columns, 10 icons
        // need 3 rows, so 78 x 40; the last gap is taken off both ways.
        const uint64_t columns = std::clamp<uint64_t>(a, 1, 10);
        const uint64_t n = std::min<uint64_t>(m.weapon_count, 1u << 20) + 8 + (m.status_kind == 1 ? 2 : 0);
        const uint64_t rows = (n + columns - 1) / columns;
        return {static_cast<float>(std::min(n, columns) * 20) - 2, static_cast<float>(rows * 14) - 2};
    }
    case HUD_ITEMS:
        return {m.status_kind == 1 ? 190.0f : m.status_kind == 2 ? 142.0f : 154.0f, 16};
    case HUD_KEYS:
        return {34, 16};
    case HUD_POWERUPS:
        return {m.status_kind == 0 ? 70.0f : 106.0f, 16};
    case HUD_SIGILS:
        return {m.status_kind == 2 ? 8.0f : 46.0f, 16};
    case HUD_STATUSBAR:
        return {320, a == 1 ? 48.0f : 24.0f};
    case HUD_AUTOMAP:
        return {120, 88};
    case HUD_STRAFE:
        return {172, 31};
    case HUD_INPUTSEQUENCE:
        return {184, 18};
    case HUD_CENTER:
        return {std::min(240 * F, m.width), 24 * F + 6};
    case HUD_NOTIFY:
        return {std::min(200 * F, m.width), 32 * F};
    case HUD_CAPTIONS:
        return {std::min(160 * F, m.width), 30 * F};
    case HUD_DAMAGESKULL:
        return {14, 14};
    default:
        break;
    }
    // Relies on the enum order: a kind placed between these two is measured as text.
    if (e.kind >= HUD_CLOCK && e.kind <= HUD_VRAM) {
        float width = 2 * std::round(3 * z / 8);
        if (hud_text_segments_into(e, nullptr, true, scratch)) {
            // The label replaces the first segment before measuring, so the width follows the
            // current pb_type.
            if (e.kind == HUD_PB && scratch.count > 0)
                scratch.items[0].text = hud_pb_label(m.pb_type, e.font);
            for (const HudTextSegment& s : scratch) width += hud_text_width(ctx, e.font, z, s.text);
        }
        return {width, z + 2 * std::round(z / 4)};
    }
    return {0, 0};
}

} // namespace

void hud_element_sizes_into(zui::DrawContext& ctx, const std::vector<HudElement>& elements,
                            const HudMeasureInfo& measure, std::vector<HudSize>& out,
                            HudTextSegments* scratch) {
    HudTextSegments local;
    HudTextSegments& segs = scratch ? *scratch : local;
    out.resize(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const HudElement& e = elements[i];
        auto [w, h] = natural_size(ctx, e, measure, segs);
        // Message areas ignore the element's scale; their text size already sets the step.
        const float s = hud_kind_message_area(e.kind) ? 1.0f : e.scale;
        // Rounding up keeps the box from being smaller than its content: 24 at scale 1.3 is 31.2
        // and becomes 32.
        out[i] = {std::ceil(w * s), std::ceil(h * s)};
    }
}

std::vector<HudSize> hud_element_sizes(zui::DrawContext& ctx, const std::vector<HudElement>& elements,
                                       const HudMeasureInfo& measure) {
    std::vector<HudSize> out;
    hud_element_sizes_into(ctx, elements, measure, out);
    return out;
}

} // namespace zorva::hud
