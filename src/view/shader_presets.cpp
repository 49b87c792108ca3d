#include "src/view/shader_presets.h"

#include "zcore/lang.h"
#include "zcore/semicolon_list.h"

#include <system_error>

namespace zorva::view {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string cvar_text(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(cvars, name);
    return c ? c->text : std::string{};
}

std::string translated(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    return zcore::lang_format(zcore::lang_translate(zcore::lang_current(), tmpl), args);
}

} // namespace

std::optional<std::filesystem::path> shader_preset_path(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!file.ends_with(".slangp")) file += ".slangp";
    std::filesystem::path path(std::u8string(file.begin(), file.end()));
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    return path;
}

std::vector<std::pair<std::string, float>> shader_params_parse(std::string_view text) {
    // One reader of the list for the frame and the menus.
    std::vector<std::pair<std::string, float>> out;
    for (auto& e : zcore::split_semicolon(text)) out.emplace_back(std::move(e.name), e.value);
    return out;
}

void shader_preset_update(ShaderPresetHost& host, const zcore::CvarRegistry& cvars, ShaderPresetPort& port,
                          const std::function<void(const std::string&)>& print) {
    std::string name(trim(cvar_text(cvars, "r_shader_preset")));
    bool lost = host.loaded && !port.shader_preset_loaded();
    if (!host.name || *host.name != name || host.reload_seen != host.reload_count || lost) {
        host.name = name;
        host.reload_seen = host.reload_count;
        host.params_applied.reset();
        host.parameters.clear();
        host.loaded = false;
        if (name.empty()) {
            (void)port.shader_preset_load(std::nullopt);
        } else if (auto path = shader_preset_path(name); !path) {
            print(translated("r_shader_preset: \"{}\" not found\n", {name}));
            (void)port.shader_preset_load(std::nullopt);
        } else if (auto params = port.shader_preset_load(*path); !params) {
            print(translated("r_shader_preset \"{}\": {}\n", {name, params.error()}));
        } else {
            host.parameters = std::move(*params);
            host.loaded = true;
        }
    }
    std::string text = cvar_text(cvars, "r_shader_params");
    if (host.params_applied && *host.params_applied == text) return;
    if (host.loaded) {
        for (const zframe::PresetParameter& p : host.parameters)
            port.shader_preset_set_params(p.name, p.initial);
        for (const auto& [n, v] : shader_params_parse(text)) port.shader_preset_set_params(n, v);
    }
    host.params_applied = std::move(text);
}

std::optional<float> shader_param_value(const ShaderPresetHost& host, const zcore::CvarRegistry& cvars,
                                        std::string_view name) {
    if (!host.loaded) return std::nullopt;
    for (const zframe::PresetParameter& p : host.parameters) {
        if (p.name != name) continue;
        std::optional<float> value;
        for (const auto& [n, v] : shader_params_parse(cvar_text(cvars, "r_shader_params")))
            if (n == name) value = v;
        return value.value_or(p.initial);
    }
    return std::nullopt;
}

} // namespace zorva::view
