// Demo export: a demo (or the part between two positions) played into a capture, and the export page's
// commands.
#include "src/capture/names.h"
#include "src/capture/settings.h"
#include "src/demo/names.h"
#include "src/program/capture_commands.h"
#include "src/program/connect.h"
#include "src/program/demo_play.h"
#include "src/program/export_screen.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/paths.h"
#include "src/view/overlay_services.h"

#include "zcore/lang.h"
#include "zcore/path.h"
#include "zinput/keys.h"
#include "zinput/platform.h"
#include "zsound/audio_shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

// Turns a demo, or a part of it, into a video by playing it while a capture runs. A command builds
// an ExportRequest, either for an immediate start or inside host.export_form, which waits for the
// export page's answer. demo_export_start begins playback and puts a CaptureState with export_info
// in host.capture; demo_export_control then starts the recording once the start position is
// reached and ends it at the end position. Ending and cancelling both finish in export_return,
// which restores what was on before. The progress screen reads the same host.capture and draws
// nothing when there is no export in it.
void say(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

// The last entry of game_dirs decides the folder; with no entries the base game's folder is used.
fs::path videos_folder(const Host& host) {
    const std::string game =
        host.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : host.game_dirs.back();
    return host_user_file_path(game) / "videos";
}

// Read from the settings at each call, so a codec changed between cmd_menu_export and
// cmd_export_go still gives the extension that fits it.
std::string_view extension_of(const Host& host) {
    return capture::capture_container_extension(capture::capture_settings(host.cvars).codec);
}

bool demos_page_open(const Host& host) {
    return host.menu.page == kMenuDemosPage;
}

// The file name before its last dot, "demo" when nothing is left.
std::string demo_stem(std::string_view name) {
    const fs::path p = zcore::path_from_text(name);
    std::string stem = p.has_stem() ? zcore::path_text(p.stem()) : std::string();
    return stem.empty() ? std::string("demo") : stem;
}

// In and out marks to a range: both give [smaller, larger], an in mark alone runs to the end, an out
// mark alone starts at 0.
struct MarkRange {
    double start = 0;
    std::optional<double> end;
};
// An in mark at 90 and an out mark at 30 give {30, 90}, so the order in which marks were set does
// not matter. With no marks the default range stands for the whole demo: start 0 and no end.
MarkRange marks_range(const DemoPlayback& demo) {
    if (demo.mark_in && demo.mark_out)
        return {std::min(*demo.mark_in, *demo.mark_out), std::max(*demo.mark_in, *demo.mark_out)};
    if (demo.mark_in) return {*demo.mark_in, std::nullopt};
    if (demo.mark_out) return {0, *demo.mark_out};
    return {};
}

// Drops the sign and returns seconds. Text that does not parse gives 0, and read tells this apart
// from a real 0: cmd_demo_export ignores it for the start but takes it as has_end for the end.
double time_arg(std::string_view word, bool& read) {
    auto t = demo::demo_parse_time_arg(word);
    read = t.has_value();
    return t ? std::abs(t->seconds) : 0;
}

// Takes off all quotes at both ends and leaves those inside the text alone.
std::string_view unquote(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

// The words are views into text, so they must not outlive it. The casts to unsigned char are
// needed because isspace is undefined for negative char values.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        const std::size_t from = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        // Trailing blanks leave at equal to from, and this test keeps them from adding an empty
        // word.
        if (at > from) out.push_back(text.substr(from, at - from));
    }
    return out;
}

// After an export: back to the demo where it was, paused, or out of playback (and to the demos page).
void export_return(Host& host, const ExportInfo& info) {
    // No resume_demo means the export did not interrupt a demo with a known position, so playback
    // is left instead of restored.
    if (info.resume_demo.empty()) {
        if (host.demo.loaded) cl_disconnect(host);
        if (info.return_to_demos)
            zcore::cbuf_add_text(host.command_buffer, "menu_demos\n", zcore::CmdOrigin::user_config);
        return;
    }
    // Playback starts again from the beginning, and the pending seek is what brings it back to the
    // old position. If the demo no longer starts, nothing else is set.
    if (demo_play_start(host, info.resume_demo)) {
        host.demo.paused = true;
        host.demo.seek_pending = true;
        host.demo.seek_target = info.resume_position;
    }
}

// Errors go into ec and are dropped, so a file that is already gone is no problem. With folder set
// the whole tree is removed, which the cancel of a PNG capture needs for its frames.
void remove_quietly(const fs::path& p, bool folder) {
    std::error_code ec;
    if (folder)
        fs::remove_all(p, ec);
    else
        fs::remove(p, ec);
}

void cmd_demo_export(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // host.capture holds one capture, and starting here would overwrite the one that is running.
    if (host.capture) {
        say(host, zcore::tr("Already recording video.\n"));
        return;
    }
    ExportRequest request;
    double start = 0, end = 0;
    bool has_end = false;
    if (args.argv.size() > 1) {
        request.demo = args.argv[1];
        auto words = words_of(args.args);
        bool read = false;
        // A start that cannot be read leaves 0, the demo's beginning.
        if (words.size() > 1) start = time_arg(unquote(words[1]), read);
        // An end that cannot be read leaves has_end false, so "10 x" after the demo's name exports
        // from 10 seconds to the end of the demo.
        if (words.size() > 2) end = time_arg(unquote(words[2]), has_end);
    } else {
        if (!host.demo.loaded) {
            say(host, "demo_export <demo> [start] [end] : render a demo (or the part between two times) to a "
                      "video\n");
            return;
        }
        request.demo = host.demo.name;
        const MarkRange range = marks_range(host.demo);
        start = range.start;
        has_end = range.end.has_value();
        end = range.end.value_or(0);
        // Resume data is filled in just for the demo that is playing now. If its position is
        // unknown, resume_demo stays empty and export_return leaves playback afterwards.
        if (auto p = demo_position(host)) {
            request.resume_demo = host.demo.name;
            request.resume_position = *p;
        }
    }
    // The page has to be noted now, because demo_export_control closes the menu before recording
    // starts.
    request.return_to_demos = demos_page_open(host);
    demo_export_start(host, request, start, has_end, end, std::nullopt);
}

// Fills the export form and opens its page without exporting anything. The form keeps the demo,
// the clip and the resume position, while the folder and file name go into cvars, and
// cmd_export_go later joins the two.
void cmd_menu_export(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (host.capture) {
        say(host, zcore::tr("Already recording video.\n"));
        return;
    }
    ExportForm form;
    form.request.return_to_demos = demos_page_open(host);
    if (args.argv.size() > 1) {
        form.request.demo = args.argv[1];
    } else {
        if (!host.demo.loaded) return;
        // Paused before the position is read, so the demo stays there while the page is open.
        host.demo.paused = true;
        form.request.demo = host.demo.name;
        const auto position = demo_position(host);
        const double total = demo_index_total(host).value_or(0);
        if (position) {
            form.request.resume_demo = host.demo.name;
            form.request.resume_position = *position;
        }
        const DemoPlayback& d = host.demo;
        if (d.mark_in || d.mark_out) {
            const MarkRange range = marks_range(d);
            form.clip_start = range.start;
            // An in mark alone runs to the demo's total length, which counts as 0 when it is not
            // known.
            form.clip_end = range.end.value_or(total);
            // An empty range is not offered as a clip. Equal marks fail this test, and so does an
            // in mark at 30 with an unknown total, as 30 < 0 is false.
            form.has_clip = form.clip_start < form.clip_end;
        }
    }
    const std::string base = capture::video_file_name_sanitize(demo_stem(form.request.demo));
    const fs::path folder = videos_folder(host);
    const fs::path file =
        capture::capture_output_path(folder, base.empty() ? "demo" : base, extension_of(host));
    zcore::cvar_set(host.cvars, "_export_dest", zcore::path_text(folder));
    // The stem alone is stored; cmd_export_go adds the extension for the codec set at that time.
    zcore::cvar_set(host.cvars, "_export_name", zcore::path_text(file.stem()));
    zcore::cvar_set(host.cvars, "_export_hasclip", form.has_clip ? "1" : "0");
    std::vector<std::string> lines{zcore::tr("Demo: {}", {base})};
    if (form.has_clip)
        lines.push_back(zcore::tr("Highlighted clip: {} to {} ({})",
                                  {export_time_text(std::max(form.clip_start, 0.0)),
                                   export_time_text(std::max(form.clip_end, 0.0)),
                                   export_time_text(std::max(form.clip_end - form.clip_start, 0.0))}));
    host.menu.export_return_page = form.request.return_to_demos ? kMenuDemosPage : kMenuNoPage;
    host.menu.notice_lines = std::move(lines);
    // Enter exports at once: the clip when one is highlighted, else the whole demo.
    host.menu.option_cursor = form.has_clip ? 6 : 7;
    // form is moved from here, so everything that reads it has to come before this line.
    host.export_form = std::move(form);
    menu_page_open(host, kMenuExportPage);
    input_mode_sync(host);
}

void cmd_export_go(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.export_form) return;
    // The form is taken out before the export starts, so a second _export_go finds none and does
    // nothing.
    const std::optional<ExportForm> taken = std::exchange(host.export_form, std::nullopt);
    const ExportForm& form = *taken;
    // The word "clip" counts when the form really has one; in every other case the whole demo is
    // exported.
    const bool clip = args.argv.size() > 1 && args.argv[1] == "clip" && form.has_clip;
    const std::string_view ext = extension_of(host);
    const zcore::Cvar* name_var = zcore::cvar_get(host.cvars, "_export_name");
    const std::string name = capture::export_file_name_clean(name_var ? name_var->text : "", ext);
    std::optional<fs::path> destination;
    // A name that is empty after cleaning leaves destination unset, and then the chosen folder is
    // not used either.
    if (!name.empty()) {
        const zcore::Cvar* dest_var = zcore::cvar_get(host.cvars, "_export_dest");
        std::string_view dest = dest_var ? std::string_view(dest_var->text) : std::string_view();
        while (!dest.empty() && std::isspace(static_cast<unsigned char>(dest.front()))) dest.remove_prefix(1);
        while (!dest.empty() && std::isspace(static_cast<unsigned char>(dest.back()))) dest.remove_suffix(1);
        fs::path folder;
        // HOME may be unset, and then a path that begins with "~/" is taken as it is written.
        // Otherwise "~/clips" becomes the clips folder under HOME: substr(2) drops the slash too,
        // since an absolute right side would replace the home path when joined.
        const char* home = std::getenv("HOME");
        if (dest.empty())
            folder = videos_folder(host);
        else if (dest.starts_with("~/") && home)
            folder = zcore::path_from_text(home) / zcore::path_from_text(dest.substr(2));
        else
            folder = zcore::path_from_text(dest);
        // The extension is added to the text and not set on the path, so a dot in the name does
        // not cost it its last part.
        destination = folder / zcore::path_from_text(name + std::string(ext));
    }
    // Without a clip this passes start 0 and no end, whatever marks the demo has.
    demo_export_start(host, form.request, clip ? form.clip_start : 0, clip, clip ? form.clip_end : 0,
                      destination);
}

// Drops the waiting form alone. A capture that is already under way is stopped by
// demo_export_cancel.
void cmd_export_cancel(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).export_form.reset();
}

constexpr zui::CommandBinding kBindings[] = {
    {"demo_export", cmd_demo_export},
    {"menu_export", cmd_menu_export},
    {"_export_go", cmd_export_go},
    {"_export_cancel", cmd_export_cancel},
};

} // namespace

// Starts playback first and sets up the capture after it, so a failed start returns with no
// capture state to undo. No frame is recorded here: the request waits in host.capture until
// demo_export_control finds the demo at its start position.
void demo_export_start(Host& host, const ExportRequest& request, double start, bool has_end, double end,
                       std::optional<fs::path> destination) {
    // Finds ".." anywhere in the name, so "a..b" is refused as well.
    if (request.demo.find("..") != std::string::npos) {
        say(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    const std::string stem = demo_stem(request.demo);
    host.demo_rec.loop_pos = -1;
    if (!demo_play_start(host, request.demo) || !host.demo.loaded) return;
    // The seek is left pending for playback to carry out; a start of 0 needs none.
    if (start > 0) {
        host.demo.seek_pending = true;
        host.demo.seek_target = start;
    }
    CaptureState state;
    ExportInfo info;
    info.has_end = has_end;
    info.end = end;
    info.start = start;
    info.resume_demo = request.resume_demo;
    info.resume_position = request.resume_position;
    info.return_to_demos = request.return_to_demos;
    // export_info marks the capture as an export. demo_export_control, demo_export_end and the
    // progress screen all ignore a capture without it.
    state.export_info = info;
    state.base = capture::video_file_name_sanitize(stem);
    if (state.base.empty()) state.base = "demo";
    state.destination = std::move(destination);
    host.capture = std::move(state);
    host.demo_exporting = true;
    // export_offscreen remembers that the renderer was switched, so the mode is set once here and
    // demo_export_cancel switches it back only if it was on.
    if (host.window && host.renderer && !host.export_offscreen) {
        host.export_offscreen = true;
        zrender::renderer_set_export_mode(*host.renderer, true);
    }
    // Without a last draw time the first progress screen is not held back by the frame limit.
    host.export_screen_drawn.reset();
    say(host, zcore::tr("Exporting {} to video\n", {request.demo}));
}

// Finishes an export that keeps its video. A capture that is not an export is left alone.
void demo_export_end(Host& host) {
    if (!host.capture || !host.capture->export_info) return;
    // A copy, because export_return still needs these values after capture_stop has ended the
    // capture they live in.
    const ExportInfo info = *host.capture->export_info;
    // Read before capture_stop for the same reason. An export still waiting for its start position
    // has recorded nothing, and the user is told so.
    const bool started = host.capture->phase == CaptureState::Phase::running;
    capture_stop(host);
    if (!started) say(host, "demo_export: nothing to export\n");
    export_return(host, info);
    // A headless host has no more to do after the export and quits.
    if (host.headless) host.quit_requested = true;
}

// Stops any capture, export or not, and removes its output. The state is moved out and
// host.capture cleared at the start, so the host no longer counts as capturing when export_return
// starts playback again.
void demo_export_cancel(Host& host) {
    if (!host.capture) return;
    CaptureState state = std::move(*host.capture);
    host.capture.reset();
    host.demo_exporting = false;
    if (host.audio) zsound::sound_capture_stop(*host.audio);
    if (state.phase == CaptureState::Phase::running && state.session) {
        capture::CaptureSession& s = *state.session;
        (void)capture::capture_join_encoder(s);
        // The sound file is closed first, as wav_finish gives back the path to remove.
        if (s.wav) {
            auto finished = capture::wav_finish(std::move(*s.wav));
            s.wav.reset();
            if (finished) remove_quietly(*finished, false);
        }
        // Only what this capture made goes: the output path may name a file the user already had.
        remove_quietly(s.encoded_path, s.mode == capture::CaptureMode::png);
    }
    if (std::exchange(host.export_offscreen, false) && host.renderer)
        zrender::renderer_set_export_mode(*host.renderer, false);
    host.export_screen_drawn.reset();
    if (host.window) (void)zinput::window_set_title(*host.window, "Zorva");
    say(host, zcore::tr("Export cancelled.\n"));
    if (state.export_info) export_return(host, *state.export_info);
}

// Moves the export on by one step per call: wait for the start, record, then stop at the end. A
// demo that is no longer loaded ends the export in either phase, which also covers a demo that
// stops before the end position.
void demo_export_control(Host& host) {
    if (!host.capture || !host.capture->export_info) return;
    if (!host.demo.loaded) {
        demo_export_end(host);
        return;
    }
    const auto position = demo_position(host);
    if (!position) return;
    CaptureState& state = *host.capture;
    ExportInfo& info = *state.export_info;
    if (state.phase == CaptureState::Phase::requested) {
        // The 0.05 second margin accepts a seek that lands just short: with a start of 10,
        // recording may begin from 9.95.
        if (host.client.state.signon == 4 && *position + 0.05 >= info.start) {
            // The menu and console are closed before capture_start so that they do not stand over
            // the recorded picture.
            menu_page_open(host, kMenuNoPage);
            host.console.open = false;
            capture_start(host);
        }
        return;
    }
    const std::optional<double> end = info.has_end ? std::optional(info.end) : demo_index_total(host);
    // With neither a given end nor a known length, recording goes on until the demo is unloaded.
    if (!end) return;
    if (*position >= *end) {
        demo_export_end(host);
        return;
    }
    // The lower limit keeps the division away from zero. For a range from 10 to 50, position 20
    // gives 10 / 40, so 25 percent.
    const double fraction = (*position - info.start) / std::max(*end - info.start, 0.001);
    const auto percent = static_cast<int32_t>(std::clamp(fraction * 100, 0.0, 100.0));
    // The title is set again when the whole percent changes, not on every call.
    if (percent == info.last_percent) return;
    info.last_percent = percent;
    if (host.window)
        (void)zinput::window_set_title(*host.window,
                                       zcore::tr("Zorva - exporting video {}%", {std::to_string(percent)}));
}

namespace {

// The pointer (kept in the demo bar's window units) in the export screen's own units.
std::optional<std::pair<float, float>> export_screen_pointer(const Host& host, uint32_t w, uint32_t h) {
    const DemoBarInput& p = host.demo_bar;
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes, which the
    // divisions below could not take.
    if (!p.pointer_present || !(p.width > 0) || !(p.height > 0)) return std::nullopt;
    // The same scale as screen_places uses, and the two must stay equal or the pointer misses the
    // button. For a 1280 wide window on a 2560 x 1440 drawable, k is 6 and pointer x 640 becomes
    // 640 * 2560 / 1280 / 6, about 213.
    const float k = static_cast<float>(std::clamp<uint32_t>(h / 240, 1, 8));
    return std::pair{p.pointer_x * static_cast<float>(w) / p.width / k,
                     p.pointer_y * static_cast<float>(h) / p.height / k};
}

} // namespace

// Tests the pointer's place alone; that a click happened and an export is on is for the caller to
// know.
bool export_cancel_clicked(Host& host) {
    if (!host.frame_assembly.render_port) return false;
    const auto [w, h] = host.frame_assembly.render_port->size();
    const auto at = export_screen_pointer(host, w, h);
    return at && export_screen_cancel_hit(w, h, at->first, at->second);
}

void Subsystems::export_progress_screen(Host& host) {
    if (!host.capture || !host.capture->export_info || !host.window) return;
    auto& fa = host.frame_assembly;
    if (!fa.render_port || !fa.last_settings) return;
    const auto now = std::chrono::steady_clock::now();
    // At most 30 draws a second, about 33 ms apart, to leave more of the time to the export
    // itself.
    if (host.export_screen_drawn && now - *host.export_screen_drawn < std::chrono::duration<double>(1.0 / 30))
        return;
    host.export_screen_drawn = now;
    const CaptureState& state = *host.capture;
    const ExportInfo& info = *state.export_info;
    ExportProgressInput in;
    in.recording = state.phase == CaptureState::Phase::running && state.session;
    in.start = info.start;
    // Left empty when no end was given; export_figures then uses demo_length.
    if (info.has_end) in.end = info.end;
    in.demo_length = demo_index_total(host);
    in.position = demo_position(host).value_or(0);
    if (info.started_at) in.elapsed = std::chrono::duration<double>(now - *info.started_at).count();
    if (state.session) {
        in.output_path = zcore::path_text(state.session->output_path);
        if (state.session->mode == capture::CaptureMode::ffmpeg) in.encoder = state.session->encoder;
    }
    in.preview = host.export_preview;
    if (host.input.pad_connected && host.input.last_input_gamepad)
        in.pad_glyphs = zui::GlyphFamily{host.menu_glyph_family, &zinput::key_name};
    const auto [w, h] = fa.render_port->size();
    zui::DrawContext ctx;
    ctx.font = fa.font;
    export_screen_draw(ctx, w, h, in, export_screen_pointer(host, w, h));
    // The atlas is uploaded after the text has been laid out and before render, which draws from
    // it.
    if (fa.font) {
        view::PortAtlasTextures textures(*fa.render_port);
        zui::font_atlas_upload(*fa.font, textures, host.console);
    }
    zframe::FrameDesc desc;
    desc.settings = *fa.last_settings;
    desc.time = host.client.state.time;
    // The commands are moved out, so ctx cannot be drawn from again after this.
    desc.draw_commands = std::move(ctx.commands);
    if (auto rendered = fa.render_port->render(desc); !rendered)
        say(host, fmt::format("render error: {}\n", rendered.error()));
}

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const zui::CommandBinding> export_command_bindings() {
    return kBindings;
}

} // namespace zorva::program
