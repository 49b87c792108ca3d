// The host's side of shader presets: `r_shader_preset` names the preset file the user chose and
// `r_shader_params` its parameter values; the renderer loads and runs the preset.
//
//   ShaderPresetPort               the renderer's two preset calls (the frame's render port)
//   ShaderPresetHost               what the host keeps between frames: names seen, parameters applied
//   shader_preset_builtin_list     the built-in presets, sorted; with folders, followed by the presets in
//                                  them (the list the game offers)
//   shader_preset_path             the file a preset name stands for: an absolute path the user gave, or a
//                                  name in the preset folders, first hit wins (only the user's own text can
//                                  name a preset, `r_shader_preset` being the user's setting)
//   shader_preset_folders          the program's own preset folders beside its executable
//   shader_preset_game_folders     <base>/<game dir>/shaders of every game directory, the last one first
//   shader_preset_search_folders   where a relative name is looked for: the game folders, then the program's
//   shader_params_parse            the usable name=value pairs of `r_shader_params`, in order
//   shader_preset_update           once per frame step: load, drop or re-apply parameters on a change
//   shader_param_value             a parameter's effective value, for the menus
#pragma once

#include "zcore/cvar.h"
#include "zcore/result.h"
#include "zframe/render_types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::view {

class ShaderPresetPort {
public:
    virtual ~ShaderPresetPort() = default;
    virtual zcore::Result<std::vector<zframe::PresetParameter>>
    shader_preset_load(std::optional<std::filesystem::path> path) = 0;
    virtual bool shader_preset_set_params(std::string_view name, float value) = 0;
    // False once the renderer lost the preset it loaded (a video restart makes a new renderer).
    virtual bool shader_preset_loaded() const = 0;
};

struct ShaderPresetHost {
    std::optional<std::string> name; // the trimmed name last seen; none at start
    uint32_t reload_seen = 0;
    uint32_t reload_count = 0; // raised to ask for a reload of the same name
    std::optional<std::string> params_applied;
    std::vector<zframe::PresetParameter> parameters; // of the loaded preset
    bool loaded = false;
    // The program's own preset folders, looked in after the game folders.
    std::vector<std::filesystem::path> folders;
    // The game directories' shaders folders, the last game directory first; the program keeps them in
    // step with its search path.
    std::vector<std::filesystem::path> game_folders;
    std::vector<std::string> list; // the presets offered, built on the first frame
};

// The built-in names, without ".slangp", in byte order.
std::vector<std::string> shader_preset_builtin_list();
// The built-in names, then every ".slangp" file found below each folder in turn (a folder's files as they
// are listed, its sub-folders after them; linked folders are not entered), by its path under that folder
// without the extension and with "/" separators, each name once.
std::vector<std::string> shader_preset_builtin_list(std::span<const std::filesystem::path> folders);

// <folder>/assets/slang and <folder>/slang for the executable's folder; none without one.
std::vector<std::filesystem::path> shader_preset_folders(const std::filesystem::path& program_folder);
std::vector<std::filesystem::path> shader_preset_game_folders(const std::filesystem::path& base,
                                                              std::span<const std::string> game_dirs);
std::vector<std::filesystem::path> shader_preset_search_folders(const ShaderPresetHost& host);

// "{}.slangp" unless the name ends with ".slangp"; taken when it names an existing regular file (not a
// folder or a link): an absolute path as it is, a relative one in the first of `folders` that has it.
std::optional<std::filesystem::path> shader_preset_path(std::string_view name,
                                                        std::span<const std::filesystem::path> folders);

std::vector<std::pair<std::string, float>> shader_params_parse(std::string_view text);

// `print` takes each message line, translated.
void shader_preset_update(ShaderPresetHost& host, const zcore::CvarRegistry& cvars, ShaderPresetPort& port,
                          const std::function<void(const std::string&)>& print);

std::optional<float> shader_param_value(const ShaderPresetHost& host, const zcore::CvarRegistry& cvars,
                                        std::string_view name);

} // namespace zorva::view
