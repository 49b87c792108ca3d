#include "src/program/map_load.h"

#include "src/program/host.h"

#include "zui/console.h"

namespace zorva::program {

void cl_load_map(Host& host) {
    zui::console_print(host.console, "cl_load_map is not available yet\n");
}

} // namespace zorva::program
