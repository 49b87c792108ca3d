// The host's side of the client's new-map load (the load itself is src/view/map_load.h).
//
//   MapModelLoader           the frame's loader of models placed by name: the level's, then the files
//   cl_load_map(host)        reads the level the client state names (world, models, sounds), hands the
//                            world to the renderer and installs the level's client assets in the host;
//                            run by the client event step for a new level and by demo seeking
//   cl_map_assets_clear(host)   the empty record a disconnect leaves, and no model table for the frame
#pragma once

#include "src/view/map_load.h"

#include <string_view>

namespace zorva::program {

struct Host;

class MapModelLoader final : public view::ModelLoader {
public:
    explicit MapModelLoader(Host& host) : host_(host) {}
    view::ModelLoadResult load(std::string_view name) override;

private:
    Host& host_;
};

void cl_load_map(Host& host);
void cl_map_assets_clear(Host& host);

} // namespace zorva::program
