/*
 * An empty host list counts as not built yet; the list made then is returned without being stored.
 */
#include "src/program/shader_preset_choices.h"

namespace zorva::program {

std::vector<std::string> shader_preset_choices(const view::ShaderPresetHost& presets) {
    if (!presets.list.empty()) return presets.list;
    return view::shader_preset_builtin_list(view::shader_preset_search_folders(presets));
}

} // namespace zorva::program
