// The sky box by name and its wind: the one way a map load, a server's sky change and the console
// change the sky.
//
//   sky_name_ok(name)                    whether a name from a map, a server or a demo may name a sky
//   sky_wind_parse(text)                 a wind file's "skywind strength yaw period pitch", each field
//                                        clamped or wrapped, a missing or non-finite one at its default
//   sky_wind_load(fs, name)              "gfx/env/<name>wind.cfg" read and parsed; the defaults without one
//   sky_set(name, wind, port, fs, new)   installs the sky box, keeps its name, reloads the wind on a change
#pragma once

#include "src/view/frame_settings.h"
#include "src/view/map_load.h"

#include "zcore/fs.h"

#include <string>
#include <string_view>

namespace zorva::view {

bool sky_name_ok(std::string_view name);
SkyWind sky_wind_parse(std::string_view text);
SkyWind sky_wind_load(const zcore::SearchPath& fs, std::string_view name);

// `name` and `wind` are the ones the host keeps. Without a renderer, with a refused name or missing faces
// there is no sky box and the kept name becomes empty. Returns whether a sky box was installed; a
// renderer error is returned as the error.
zcore::Result<bool> sky_set(std::string& name, SkyWind& wind, MapRenderPort* port,
                            const zcore::SearchPath& fs, std::string_view new_name);

} // namespace zorva::view
