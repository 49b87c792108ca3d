#include "src/hud/automap_element.h"

namespace zorva::hud {

void hud_draw_automap(zui::DrawContext& ctx, const HudElement& e, float w, float h, const HudDrawInputs& in) {
    // The editor shows a sample where the map has no automap data, so the element can be placed anywhere.
    const bool framed = e.background;
    if (in.editing) {
        const automap::AutomapScreen none;
        const automap::AutomapScreen& a = in.automap ? *in.automap : none;
        automap::automap_draw_element_preview(ctx, a.data, w, h, a.player, a.settings, framed);
    } else if (in.automap) {
        automap::automap_draw_element(ctx, in.automap->data, w, h, in.automap->player, in.automap->settings,
                                      framed);
    }
}

} // namespace zorva::hud
