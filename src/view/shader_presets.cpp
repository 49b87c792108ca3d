/*
 * Lists the shader presets, finds the chosen one on disk and keeps the renderer's preset and
 * parameters in step with the settings. shader_preset_update drives this and can be called
 * repeatedly: the host structure remembers the name, reload count and parameter text last handled,
 * and work is done only when one of them differs or the port has lost its preset. Folder order is
 * precedence, since the path search stops at its first hit. Loading has to come before the
 * parameters, because a new preset discards what was applied to the old one.
 */
#include "src/view/shader_presets.h"

#include "zcore/lang.h"
#include "zcore/semicolon_list.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace zorva::view {

namespace {

// Returns a view into the caller's text, which must outlive it. Text made only of blanks gives an
// empty view.
std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A setting that is not registered reads as empty text, which the callers treat as no preset or no
// parameters.
std::string cvar_text(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(cvars, name);
    return c ? c->text : std::string{};
}

} // namespace

namespace {

// The presets shipped with the program, as the JSON array it keeps: only the quoted ".slangp" paths count.
constexpr std::string_view kBuiltinPresets = R"([
  "anti-aliasing/smooth-edges.slangp",
  "blurs/soft-blur.slangp",
  "cel/cel-outline.slangp",
  "crt/crt-aperture.slangp", "crt/crt-aperture-fast.slangp", "crt/crt-arcade.slangp",
  "crt/crt-bloom.slangp", "crt/crt-consumer.slangp", "crt/crt-curved.slangp",
  "crt/crt-curved-fast.slangp", "crt/crt-dotmask.slangp", "crt/crt-flat.slangp",
  "crt/crt-glow.slangp", "crt/crt-halation.slangp", "crt/crt-handheld.slangp",
  "crt/crt-interlaced.slangp", "crt/crt-lite.slangp", "crt/crt-monitor.slangp",
  "crt/crt-monochrome-amber.slangp", "crt/crt-monochrome-green.slangp", "crt/crt-pal-tv.slangp",
  "crt/crt-phosphor.slangp", "crt/crt-pvm.slangp", "crt/crt-royale-lite.slangp",
  "crt/crt-scanline-dense.slangp", "crt/crt-scanline-soft.slangp", "crt/crt-shadowmask.slangp",
  "crt/crt-sharp.slangp", "crt/crt-slotmask.slangp", "crt/crt-smooth.slangp",
  "crt/crt-television.slangp", "crt/crt-trinitron.slangp", "crt/crt-vector.slangp",
  "crt/crt-vga.slangp", "crt/crt-warm.slangp", "crt/crt-wide.slangp", "crt/crt-worn.slangp",
  "deblur/deblur.slangp", "deblur/deblur-luma.slangp",
  "denoisers/bilateral.slangp",
  "dithering/ordered-dither.slangp", "dithering/dither-blend.slangp",
  "edge-smoothing/fsr/fsr-upscale.slangp", "edge-smoothing/fsr/fsr-sharpen.slangp",
  "edge-smoothing/nis/nis-upscale.slangp",
  "gpu/handheld-lcd.slangp", "gpu/handheld-color-lcd.slangp",
  "misc/grayscale.slangp", "misc/color-boost.slangp", "misc/film-grain.slangp", "misc/vignette.slangp",
  "motionblur/motion-trails.slangp",
  "ntsc/ntsc-composite.slangp",
  "pal/pal-composite.slangp",
  "scanlines/scanlines.slangp", "scanlines/scanlines-dark.slangp", "scanlines/scanlines-fine.slangp",
  "scanlines/scanlines-sine.slangp",
  "sharpen/sharpen.slangp", "sharpen/sharpen-adaptive.slangp", "sharpen/sharpen-luma.slangp",
  "sharpen/sharpen-soft.slangp"
])";

// symlink_status does not follow links, so a link to a file is not accepted; a missing path or a
// failed query gives false as well.
bool regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    return !ec && std::filesystem::is_regular_file(status);
}

// Folders walked below one preset folder: a deep or looping tree costs no more than this.
constexpr std::size_t kMaxFolders = 4096;

// The name shown in lists: root/crt/a.slangp becomes "crt/a", in UTF-8 with forward slashes on
// every platform. Only the last extension is removed.
std::string relative_name(const std::filesystem::path& file, const std::filesystem::path& root) {
    std::filesystem::path rel = file.lexically_relative(root);
    rel.replace_extension();
    const std::u8string text = rel.generic_u8string();
    return {text.begin(), text.end()};
}

// Walks with its own stack instead of recursion, so a deep tree cannot exhaust the call stack.
// Names are added to what `out` already holds.
void walk(const std::filesystem::path& root, std::vector<std::string>& out) {
    std::vector<std::filesystem::path> stack{root};
    std::size_t folders = 0;
    while (!stack.empty() && folders++ < kMaxFolders) {
        const std::filesystem::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        // A folder that cannot be opened sets ec, and the loop below is skipped for it without
        // ending the walk.
        std::filesystem::directory_iterator it(dir, ec), end;
        // A folder's files as they are listed, its sub-folders afterwards, the last one first; linked
        // folders are not entered.
        for (; !ec && it != end; it.increment(ec)) {
            // A separate error code, so that one unreadable entry is passed over while the listing
            // goes on.
            std::error_code sec;
            const auto status = it->symlink_status(sec);
            if (sec) continue;
            if (std::filesystem::is_directory(status)) {
                stack.push_back(it->path());
            } else if (std::filesystem::is_regular_file(status) && it->path().extension() == ".slangp") {
                std::string name = relative_name(it->path(), root);
                // The search covers the whole list, including built-in names and earlier folders,
                // so a preset found in several places is listed once, at its first position.
                if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
            }
        }
    }
}

} // namespace

std::vector<std::string> shader_preset_builtin_list() {
    std::vector<std::string> out;
    std::string_view text = kBuiltinPresets;
    constexpr std::string_view kExtension = ".slangp";
    // Cuts the text at each quote, so the pieces are by turns the separators and the quoted paths.
    // The separators fail the extension test, while "crt/crt-flat.slangp" is stored as
    // "crt/crt-flat".
    while (!text.empty()) {
        const std::size_t quote = text.find('"');
        // Without a further quote, find gives npos and substr takes the whole rest; that last
        // piece is tested before the loop ends.
        const std::string_view piece = text.substr(0, quote);
        if (piece.ends_with(kExtension)) out.emplace_back(piece.substr(0, piece.size() - kExtension.size()));
        if (quote == std::string_view::npos) break;
        text.remove_prefix(quote + 1);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The built-in names come first and sorted; names found on disk follow in the order of the walk
// and are not sorted in.
std::vector<std::string> shader_preset_builtin_list(std::span<const std::filesystem::path> folders) {
    std::vector<std::string> out = shader_preset_builtin_list();
    for (const auto& folder : folders) walk(folder, out);
    return out;
}

std::vector<std::filesystem::path> shader_preset_folders(const std::filesystem::path& program_folder) {
    // An empty folder would otherwise give relative paths, which resolve against the current
    // directory.
    if (program_folder.empty()) return {};
    return {program_folder / "assets" / "slang", program_folder / "slang"};
}

std::vector<std::filesystem::path> shader_preset_game_folders(const std::filesystem::path& base,
                                                              std::span<const std::string> game_dirs) {
    std::vector<std::filesystem::path> out;
    if (base.empty()) return out;
    // Reversed so that the last game directory is searched first: {"a", "b"} gives base/b/shaders,
    // then base/a/shaders. The names are taken as UTF-8, hence the u8string.
    for (auto it = game_dirs.rbegin(); it != game_dirs.rend(); ++it)
        out.push_back(base / std::filesystem::path(std::u8string(it->begin(), it->end())) / "shaders");
    return out;
}

// Game folders go ahead of the program's, so a preset in a game folder takes the place of one with
// the same name shipped beside the program.
std::vector<std::filesystem::path> shader_preset_search_folders(const ShaderPresetHost& host) {
    std::vector<std::filesystem::path> out = host.game_folders;
    out.insert(out.end(), host.folders.begin(), host.folders.end());
    return out;
}

// Takes the name with or without its extension. An absolute path is tried only as it stands; a
// relative one is tried in each folder in turn and the first regular file wins.
std::optional<std::filesystem::path> shader_preset_path(std::string_view name,
                                                        std::span<const std::filesystem::path> folders) {
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!file.ends_with(".slangp")) file += ".slangp";
    std::filesystem::path path(std::u8string(file.begin(), file.end()));
    if (path.is_absolute()) {
        if (regular_file(path)) return path;
        return std::nullopt;
    }
    for (const auto& folder : folders)
        if (regular_file(folder / path)) return folder / path;
    return std::nullopt;
}

std::vector<std::pair<std::string, float>> shader_params_parse(std::string_view text) {
    // One reader of the list for the frame and the menus.
    std::vector<std::pair<std::string, float>> out;
    for (auto& e : zcore::split_semicolon(text)) out.emplace_back(std::move(e.name), e.value);
    return out;
}

void shader_preset_update(ShaderPresetHost& host, const zcore::CvarRegistry& cvars, ShaderPresetPort& port,
                          const std::function<void(const std::string&)>& print) {
    // Clearing the list is enough to have it rebuilt on the next call. The built-in names keep it
    // from staying empty, so the folders are not walked every time.
    if (host.list.empty()) host.list = shader_preset_builtin_list(shader_preset_search_folders(host));
    // trim returns a view into the temporary from cvar_text, so the copy into a string has to
    // happen within this statement.
    std::string name(trim(cvar_text(cvars, "r_shader_preset")));
    // The host believes a preset is loaded but the port no longer has one, so it must be loaded
    // again though no setting changed.
    bool lost = host.loaded && !port.shader_preset_loaded();
    // An unset host.name makes the first call go through here even when the setting is empty.
    if (!host.name || *host.name != name || host.reload_seen != host.reload_count || lost) {
        const std::vector<std::filesystem::path> folders = shader_preset_search_folders(host);
        // Name and reload count are recorded before the attempt, so a preset that fails prints its
        // message once and is not tried again until the name or the count changes.
        host.name = name;
        host.reload_seen = host.reload_count;
        // Forgets the applied text so that the parameter step below runs for the new preset even
        // when r_shader_params is unchanged.
        host.params_applied.reset();
        host.parameters.clear();
        host.loaded = false;
        if (name.empty()) {
            (void)port.shader_preset_load(std::nullopt);
        } else if (auto path = shader_preset_path(name, folders); !path) {
            // The port is told to drop its preset as well, so the previous one does not stay in
            // use under a name that was not found.
            print(zcore::tr("r_shader_preset: \"{}\" not found\n", {name}));
            (void)port.shader_preset_load(std::nullopt);
        } else if (auto params = port.shader_preset_load(*path); !params) {
            print(zcore::tr("r_shader_preset \"{}\": {}\n", {name, params.error()}));
        } else {
            host.parameters = std::move(*params);
            host.loaded = true;
        }
    }
    std::string text = cvar_text(cvars, "r_shader_params");
    if (host.params_applied && *host.params_applied == text) return;
    // The initial values go out first and the setting's entries over them, so an entry removed
    // from the text falls back: a parameter starting at 1 and set to 2 returns to 1 once its entry
    // is gone.
    if (host.loaded) {
        for (const zframe::PresetParameter& p : host.parameters)
            port.shader_preset_set_params(p.name, p.initial);
        for (const auto& [n, v] : shader_params_parse(text)) port.shader_preset_set_params(n, v);
    }
    // Recorded even with no preset loaded, which saves the work on later calls; the next load
    // attempt resets it.
    host.params_applied = std::move(text);
}

// Works out a parameter's value from the current setting instead of asking the port. There is no
// value without a loaded preset or for a name the preset does not have.
std::optional<float> shader_param_value(const ShaderPresetHost& host, const zcore::CvarRegistry& cvars,
                                        std::string_view name) {
    if (!host.loaded) return std::nullopt;
    for (const zframe::PresetParameter& p : host.parameters) {
        if (p.name != name) continue;
        std::optional<float> value;
        // The loop runs to the end, so the last of several entries for one name counts, matching
        // the order in which the update sends them.
        for (const auto& [n, v] : shader_params_parse(cvar_text(cvars, "r_shader_params")))
            if (n == name) value = v;
        return value.value_or(p.initial);
    }
    return std::nullopt;
}

} // namespace zorva::view
