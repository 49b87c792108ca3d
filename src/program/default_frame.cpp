/*
 * Hands the host's renderer a frame description with the 3D view switched off, and turns a
 * renderer error into a console line and a false result.
 */
#include "src/program/default_frame.h"

#include "src/program/host.h"
#include "zcore/lang.h"
#include "zui/console.h"

namespace zorva::program {

zrender::FrameDesc default_frame_desc() {
    zrender::FrameDesc desc;
    desc.default_view.kind = -1; // no 3D scene
    return desc;
}

bool default_frame_render(Host& host) {
    // A missing renderer prints nothing, so a false result alone does not tell the caller that
    // drawing failed.
    if (!host.renderer) return false;
    auto done = zrender::render_frame(*host.renderer, default_frame_desc());
    if (!done) {
        zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(),
                                                                                  "render error: {}\n"),
                                                            {done.error()}));
        return false;
    }
    return true;
}

bool Subsystems::render_frame(Host& host, double) {
    return default_frame_render(host);
}

} // namespace zorva::program
