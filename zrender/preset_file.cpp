/*
 * Turns preset text and shader text into plain records, walking each text once, line by line, with
 * one shared helper. A preset's key = value lines first go into a map, and only then are the
 * passes, parameters and textures looked up by key, so the order of lines does not matter except
 * that a repeated key keeps its last value. A shader's lines are sorted into a vertex and a
 * fragment text, with includes read recursively into the same state. The line callbacks report a
 * failure through a captured optional and stop the walk by returning false.
 */
#include "zrender/preset_file.h"

#include "zrender/text_numbers.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

namespace zrender {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The spelling must match exactly: "TRUE" or "yes" gives no value, and the caller decides whether
// that means false or unset.
std::optional<bool> read_bool(std::string_view v) {
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    return std::nullopt;
}

// Empty items vanish, so "A; ;B;" gives A and B. The items are views into the given text, which
// has to outlive them.
std::vector<std::string_view> split_list(std::string_view v) {
    std::vector<std::string_view> out;
    while (!v.empty()) {
        size_t at = v.find(';');
        std::string_view item = trim(v.substr(0, at));
        if (!item.empty()) out.push_back(item);
        if (at == std::string_view::npos) break;
        v.remove_prefix(at + 1);
    }
    return out;
}

// The lines of a text, without their line ends.
template <typename F> void each_line(std::string_view text, F&& f) {
    uint64_t number = 0;
    // A line end at the very end of the text yields no extra empty line, while empty lines in
    // between are still passed on and counted.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(++number, line)) return;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Words of a "#pragma parameter" line: plain words and one quoted description.
std::vector<std::string> pragma_words(std::string_view s) {
    // parameter GAIN "Gain level" 1.0 0.0 2.0 gives six words, because the quoted part keeps its
    // spaces and loses its quotes.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        if (s[i] == '"') {
            size_t end = s.find('"', i + 1);
            // An unclosed quote runs to the end of the line. Then i becomes one past the size,
            // which the loop condition accepts as the end.
            if (end == std::string_view::npos) end = s.size();
            out.emplace_back(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            out.emplace_back(s.substr(start, i - start));
        }
    }
    return out;
}

// Collects one shader over the nested calls of read. The stage and the budgets belong to the
// reader and not to one file, so a stage chosen inside an include still holds for the lines after
// that include.
struct ShaderReader {
    const SlangInclude& include;
    SlangShader out;
    int stage = 0; // 0 both, 1 vertex, 2 fragment
    bool saw_vertex = false, saw_fragment = false;
    uint32_t includes = 0;
    uint64_t bytes = 0;

    void append(std::string_view line) {
        if (stage != 2) out.vertex.append(line).push_back('\n');
        if (stage != 1) out.fragment.append(line).push_back('\n');
    }

    zcore::Result<void> read(std::string_view file_name, std::string_view text, uint32_t depth) {
        // The root file has depth 0, so sixteen nested levels pass and a seventeenth is refused.
        if (depth > kMaxSlangIncludeDepth)
            return zcore::Error{fmt::format("{}: includes nest too deep", file_name)};
        // Budgets: a file that includes itself many times must not multiply into an endless read.
        bytes += text.size();
        if (bytes > kMaxSlangShaderBytes)
            return zcore::Error{fmt::format("{}: shader text too large", file_name)};
        std::optional<zcore::Error> failed;
        each_line(text, [&](uint64_t number, std::string_view line) {
            std::string_view t = trim(line);
            auto fail = [&](std::string_view what) {
                failed = zcore::Error{fmt::format("{}:{}: {}", file_name, number, what)};
                return false;
            };
            if (t.starts_with("#include")) {
                std::string_view rest = trim(t.substr(8));
                // The length check keeps a single quote mark from passing as both the opening and
                // the closing one. The line must end in the closing quote, so a note such as //
                // common after it is refused.
                if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return fail("bad #include");
                if (!include) return fail("includes are not allowed here");
                if (++includes > kMaxSlangIncludes) return fail("too many includes");
                auto body = include(file_name, rest.substr(1, rest.size() - 2));
                if (!body) return fail(body.error());
                // Keeps the included text alive in this frame, since the nested read works on
                // views into it.
                std::string included = std::move(*body);
                auto nested = read(rest.substr(1, rest.size() - 2), included, depth + 1);
                if (!nested) {
                    // The nested error already names the file it arose in, so it passes up without
                    // another prefix.
                    failed = zcore::Error{nested.error()};
                    return false;
                }
                return true;
            }
            if (t.starts_with("#pragma")) {
                auto words = pragma_words(t.substr(7));
                if (!words.empty() && words[0] == "stage") {
                    if (words.size() < 2) return fail("#pragma stage names no stage");
                    if (words[1] == "vertex") {
                        stage = 1;
                        saw_vertex = true;
                    } else if (words[1] == "fragment") {
                        stage = 2;
                        saw_fragment = true;
                    } else
                        return fail(fmt::format("unknown stage \"{}\"", words[1]));
                    return true;
                }
                if (!words.empty() && words[0] == "parameter") {
                    // Six words are the word parameter itself, the name, the description and three
                    // values; a seventh is the step, which keeps its default when left out.
                    if (words.size() < 6)
                        return fail("#pragma parameter needs a name, a description and three values");
                    PresetParameter p;
                    p.name = words[1];
                    p.description = words[2];
                    auto init = read_f32(words[3]), lo = read_f32(words[4]), hi = read_f32(words[5]);
                    if (!init || !lo || !hi)
                        return fail(fmt::format("parameter {}: a value is no number", p.name));
                    p.initial = *init;
                    p.minimum = *lo;
                    p.maximum = *hi;
                    if (words.size() > 6) {
                        auto step = read_f32(words[6]);
                        if (!step) return fail(fmt::format("parameter {}: the step is no number", p.name));
                        p.step = *step;
                    }
                    // A parameter declared twice (a shared include) is reported once.
                    bool known = std::any_of(out.parameters.begin(), out.parameters.end(),
                                             [&](const PresetParameter& q) { return q.name == p.name; });
                    // The first declaration wins, but a repeated one has still been checked above
                    // and can fail the shader.
                    if (!known) out.parameters.push_back(std::move(p));
                    return true;
                }
                if (!words.empty() && words[0] == "name" && words.size() >= 2) {
                    out.name = words[1];
                    return true;
                }
                if (!words.empty() && words[0] == "format" && words.size() >= 2) {
                    out.format = words[1];
                    return true;
                }
            }
            append(line);
            return true;
        });
        if (failed) return *failed;
        return zcore::ok();
    }
};

} // namespace

zcore::Result<PresetFile> preset_file_parse(std::string_view text) {
    if (text.size() > kMaxPresetFileBytes) return zcore::Error{"preset file too large"};
    std::map<std::string, std::string, std::less<>> values;
    std::optional<zcore::Error> failed;
    each_line(text, [&](uint64_t number, std::string_view line) {
        std::string_view t = trim(line);
        if (t.empty() || t.front() == '#' || t.starts_with("//")) {
            if (t.starts_with("#reference")) {
                // A preset may only name its own shaders: it never pulls in other presets.
                failed = zcore::Error{fmt::format("line {}: #reference is not supported", number)};
                return false;
            }
            return true;
        }
        size_t eq = t.find('=');
        if (eq == std::string_view::npos) {
            failed = zcore::Error{fmt::format("line {}: expected key = value", number)};
            return false;
        }
        std::string_view key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        if (!value.empty() && value.front() == '"') {
            // Quotes protect a '#': "a#1.slang" # note gives a#1.slang, and whatever follows the
            // closing quote is dropped. Without a closing quote the rest of the line is the value.
            size_t close = value.find('"', 1);
            value = close == std::string_view::npos ? value.substr(1) : value.substr(1, close - 1);
        } else if (size_t hash = value.find('#'); hash != std::string_view::npos) {
            value = trim(value.substr(0, hash));
        }
        if (key.empty()) {
            failed = zcore::Error{fmt::format("line {}: empty key", number)};
            return false;
        }
        values.insert_or_assign(std::string(key), std::string(value));
        return true;
    });
    if (failed) return *failed;
    // Returns views into the map's strings. They stay valid because the map is not changed after
    // the walk above.
    auto get = [&](std::string_view key) -> std::optional<std::string_view> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    auto count_text = get("shaders");
    if (!count_text) return zcore::Error{"preset names no shaders"};
    auto count = read_u32_decimal(*count_text);
    if (!count || *count == 0 || *count > kMaxPresetPasses)
        return zcore::Error{fmt::format("bad shader count \"{}\"", *count_text)};
    PresetFile out;
    for (uint32_t i = 0; i < *count; ++i) {
        PresetPass pass;
        auto shader = get(fmt::format("shader{}", i));
        if (!shader || shader->empty()) return zcore::Error{fmt::format("shader{} is missing", i)};
        pass.shader = std::string(*shader);
        if (auto v = get(fmt::format("filter_linear{}", i))) pass.filter_linear = read_bool(*v);
        // The shared key sets both axes first, and the axis keys then override it: scale_type0 =
        // viewport with scale_type_y0 = source gives viewport across and source down.
        if (auto v = get(fmt::format("scale_type{}", i)))
            pass.scale_type_x = pass.scale_type_y = std::string(*v);
        if (auto v = get(fmt::format("scale_type_x{}", i))) pass.scale_type_x = std::string(*v);
        if (auto v = get(fmt::format("scale_type_y{}", i))) pass.scale_type_y = std::string(*v);
        for (const std::string& type : {pass.scale_type_x, pass.scale_type_y})
            if (type != "source" && type != "viewport" && type != "absolute")
                return zcore::Error{fmt::format("shader{}: unknown scale type \"{}\"", i, type)};
        // A missing key leaves the target as it is, which is what allows the shared scale and the
        // axis scales to be read in layers.
        auto scale = [&](std::string_view key, float& out_scale) -> zcore::Result<void> {
            auto v = get(key);
            if (!v) return zcore::ok();
            auto f = read_f32(*v);
            if (!f || !std::isfinite(*f))
                return zcore::Error{fmt::format("{}: \"{}\" is no finite number", key, *v)};
            out_scale = *f;
            return zcore::ok();
        };
        if (auto s = scale(fmt::format("scale{}", i), pass.scale_x); !s) return zcore::Error{s.error()};
        // This copy has to come between the shared and the axis scales: scale0 = 2 and scale_y0 =
        // 3 give 2 by 3, while scale_x0 = 2 alone gives 2 by 1.
        pass.scale_y = pass.scale_x;
        if (auto s = scale(fmt::format("scale_x{}", i), pass.scale_x); !s) return zcore::Error{s.error()};
        if (auto s = scale(fmt::format("scale_y{}", i), pass.scale_y); !s) return zcore::Error{s.error()};
        // Presence counts and not the value: scale0 = 1.0 sets scale_given though it equals the
        // default.
        for (const char* key :
             {"scale_type{}", "scale_type_x{}", "scale_type_y{}", "scale{}", "scale_x{}", "scale_y{}"})
            if (get(fmt::format(fmt::runtime(key), i))) pass.scale_given = true;
        if (auto v = get(fmt::format("alias{}", i))) pass.alias = std::string(*v);
        if (auto v = get(fmt::format("wrap_mode{}", i))) pass.wrap_mode = std::string(*v);
        if (auto v = get(fmt::format("mipmap_input{}", i))) pass.mipmap_input = read_bool(*v).value_or(false);
        if (auto v = get(fmt::format("float_framebuffer{}", i)))
            pass.float_framebuffer = read_bool(*v).value_or(false);
        if (auto v = get(fmt::format("srgb_framebuffer{}", i)))
            pass.srgb_framebuffer = read_bool(*v).value_or(false);
        if (auto v = get(fmt::format("frame_count_mod{}", i)))
            pass.frame_count_mod = read_u32_decimal(*v).value_or(0);
        out.passes.push_back(std::move(pass));
    }
    if (auto list = get("parameters")) {
        for (std::string_view name : split_list(*list)) {
            auto v = get(name);
            // A listed name without a value of its own is skipped, so the shader's initial value
            // is not overridden.
            if (!v) continue;
            auto f = read_f32(*v);
            if (!f) return zcore::Error{fmt::format("parameter {}: \"{}\" is no number", name, *v)};
            out.parameter_values.emplace_back(std::string(name), *f);
        }
    }
    if (auto list = get("textures")) {
        for (std::string_view name : split_list(*list)) {
            auto v = get(name);
            if (!v || v->empty()) return zcore::Error{fmt::format("texture {} names no file", name)};
            if (std::any_of(out.textures.begin(), out.textures.end(),
                            [&](const PresetTexture& t) { return t.name == name; }))
                continue; // listed twice: one picture
            if (out.textures.size() >= kMaxPresetTextures)
                return zcore::Error{fmt::format("at most {} textures", kMaxPresetTextures)};
            PresetTexture t;
            t.name = std::string(name);
            t.path = std::string(*v);
            if (auto o = get(fmt::format("{}_linear", name))) t.linear = read_bool(*o).value_or(false);
            if (auto o = get(fmt::format("{}_wrap_mode", name))) t.wrap_mode = std::string(*o);
            if (auto o = get(fmt::format("{}_mipmap", name))) t.mipmap = read_bool(*o).value_or(false);
            out.textures.push_back(std::move(t));
        }
    }
    return out;
}

zcore::Result<SlangShader> slang_shader_parse(std::string_view file_name, std::string_view text,
                                              const SlangInclude& include) {
    ShaderReader reader{include, {}};
    auto done = reader.read(file_name, text, 0);
    if (!done) return zcore::Error{done.error()};
    if (!reader.saw_vertex || !reader.saw_fragment)
        return zcore::Error{fmt::format("{}: needs a vertex and a fragment stage", file_name)};
    return std::move(reader.out);
}

// With bounds 0 and 2 a request of 5 gives 2. The initial value is returned as declared, without
// being clamped.
float preset_parameter_value(const PresetParameter& p, float requested) {
    // Bounds that cannot order (NaN) or that cross would be undefined for std::clamp.
    if (std::isnan(p.minimum) || std::isnan(p.maximum) || p.minimum > p.maximum || std::isnan(requested))
        return p.initial;
    return std::clamp(requested, p.minimum, p.maximum);
}

} // namespace zrender
