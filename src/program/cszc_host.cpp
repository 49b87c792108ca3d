/*
 * Joins the client-side program to the host in both directions. An entry is called with a context
 * built fresh from the host's current state, the globals set from it and then the parameters
 * written; a missing entry is skipped. The program reaches back through a ports object that the
 * context carries. The ports and the HUD hook keep references to the host, so the host must not
 * move or go away while they are in use.
 */
#include "src/program/cszc_host.h"
#include "src/program/frame_view_override.h"

#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/render_port.h"

#include "zcore/ascii.h"
#include "zinput/platform.h"
#include "zserver/local_game.h"
#include "zui/wrap.h"

#include <algorithm>

namespace zorva::program {

namespace {

// A program that asks for many names must not grow the frame's model cache without end.
constexpr std::size_t kMaxProgramModelNames = 4096;

// The engine services that the program's calls reach through the context. cszc_context makes the
// one object on first use and the host owns it, so host_ refers back to its own owner.
class HostCszcPorts final : public cszc::CszcPorts {
public:
    explicit HostCszcPorts(Host& host) : host_(host) {}

    const zworld::HullModel* hulls() override { return client_world_hulls(host_.client_world); }

    std::optional<zframe::ModelId> model_for_name(std::string_view name) override {
        auto& fa = host_.frame_assembly;
        if (!fa.model_loader) return std::nullopt;
        // At the cap only new names are refused: with 4096 entries a name already cached still
        // reaches the lookup, while an unknown one returns nothing.
        if (fa.model_cache.entries.size() >= kMaxProgramModelNames &&
            !fa.model_cache.entries.count(std::string(name)))
            return std::nullopt;
        const ModelLoadResult r = view::model_for_name(fa.model_cache, *fa.model_loader, name);
        if (r.state == kModelFailed) return std::nullopt;
        return r.handle;
    }

    std::optional<zframe::ModelId> precache_model(uint32_t index) override {
        const auto& results = host_.map_assets.model_results;
        if (index >= results.size() || results[index].state == kModelFailed) return std::nullopt;
        return results[index].handle;
    }

    std::optional<zframe::TextureId> create_texture(uint32_t w, uint32_t h, std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex sampler) override {
        view::FrameRenderPort* port = frame_render_port(host_);
        if (!port) return std::nullopt;
        auto id = port->create_texture(w, h, rgba, sampler);
        if (!id) return std::nullopt;
        return *id;
    }

    std::optional<zframe::TextureId> create_picture(uint32_t w, uint32_t h,
                                                    std::span<const uint8_t> indices) override {
        // The buffer starts as all zeros, so a skipped pixel of index 255 keeps alpha 0.
        std::vector<uint8_t> rgba(indices.size() * 4);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const uint8_t c = indices[i];
            if (c == 255) continue; // transparent
            // The palette holds three bytes a colour and the output four a pixel: index 10 at
            // pixel 5 copies palette bytes 30 to 32 to output bytes 20 to 22, and byte 23 becomes
            // the opaque alpha.
            std::copy_n(host_.palette.begin() + c * 3, 3, rgba.begin() + static_cast<std::ptrdiff_t>(i * 4));
            rgba[i * 4 + 3] = 255;
        }
        return create_texture(w, h, rgba, 1);
    }

    // The program's centre prints wrap at 40 columns.
    void centerprint(std::string_view text, double seconds) override {
        zui::console_centerprint(host_.console, text, seconds, 40);
    }

    bool engine_command(std::string_view name) override {
        if (host_.commands.commands.count(std::string(name))) return true;
        return host_.server_port && host_.server_port->is_command(name);
    }

private:
    Host& host_;
};

// The console's way to the program's registered commands.
class CszcCommandPort final : public zui::ClientProgramPort {
public:
    explicit CszcCommandPort(Host& host) : host_(host) {}
    bool has_console_command(std::string_view name) override {
        // Both the entry and a registered name are needed, and the name is looked up in lower
        // case, so "ShowMap" finds the key "showmap".
        return cszc::cszc_entry(host_.cszc, cszc::CszcEntry::ConsoleCommand) &&
               host_.cszc.commands.count(zcore::ascii_lower(name)) != 0;
    }
    std::optional<float> console_command(std::string_view line) override {
        auto fn = cszc::cszc_entry(host_.cszc, cszc::CszcEntry::ConsoleCommand);
        if (!fn) return std::nullopt;
        cszc::CszcCallContext ctx = cszc_context(host_);
        cszc::cszc_set_globals(host_.cszc, ctx);
        cszc::cszc_param_temp_string(host_.cszc, 0, line);
        return cszc::cszc_call(host_.cszc, *fn, ctx);
    }

private:
    Host& host_;
};

// Both sizes are at least 1, even with no window or a drawable of zero size.
std::array<uint32_t, 2> window_pixels(Host& host) {
    if (!host.window) return {1, 1};
    auto [w, h] = zinput::window_drawable_size(*host.window);
    return {std::max(w, 1u), std::max(h, 1u)};
}

// One entry of the event step with its text parameter, when the program has that entry.
bool text_entry(Host& host, cszc::CszcEntry entry, std::string_view text, std::optional<float> second) {
    auto fn = cszc::cszc_entry(host.cszc, entry);
    if (!fn) return false;
    cszc::CszcCallContext ctx = cszc_context(host);
    cszc::cszc_set_globals(host.cszc, ctx);
    cszc::cszc_param_temp_string(host.cszc, 0, text);
    if (second) cszc::cszc_param_float(host.cszc, 1, *second);
    (void)cszc::cszc_call(host.cszc, *fn, ctx);
    return true;
}

} // namespace

// The context borrows pointers into the host and copies values such as the time and the menu
// state, so build it for each call and do not keep it. host.server is dereferenced and must exist.
cszc::CszcCallContext cszc_context(Host& host) {
    cszc::CszcCallContext ctx;
    ctx.sound = host.sound.get();
    ctx.real_time = host.realtime;
    ctx.window_size = window_pixels(host);
    ctx.screen_size = {static_cast<float>(ctx.window_size[0]), static_cast<float>(ctx.window_size[1])};
    ctx.fs = &zserver::sv_search_path(*host.server);
    ctx.cvars = &host.cvars;
    ctx.client = &host.client.state;
    ctx.console = &host.console;
    ctx.commands = &host.command_buffer;
    if (!host.cszc_ports) host.cszc_ports = std::make_unique<HostCszcPorts>(host);
    ctx.ports = host.cszc_ports.get();
    ctx.demo_playing = host.demo.loaded;
    ctx.show_scores = host.show_scores;
    ctx.not_in_menu = !menu_shown(host) && !host.console.open;
    return ctx;
}

void cszc_level_shutdown(Host& host) {
    cszc::CszcCallContext ctx = cszc_context(host);
    cszc::cszc_shutdown(host.cszc, ctx);
}

void cszc_load(Host& host) {
    const zcore::SearchPath& fs = zserver::sv_search_path(*host.server);
    auto bytes = zcore::fs_load_file(fs, "csprogs.dat");
    // With no file host.cszc is left untouched, so an earlier program stays unless
    // cszc_level_shutdown has run.
    if (!bytes) return;
    cszc::CszcCallContext ctx = cszc_context(host);
    // Set before the start, so that the pointer is in place for whatever cszc_start runs.
    host.cszc.pictures.textures = &host.cszc_textures;
    cszc::cszc_start(host.cszc, *bytes, ctx);
}

bool cszc_hud_wanted(const Host& host) {
    return cszc::cszc_entry(host.cszc, cszc::CszcEntry::DrawHud) &&
           !cszc::cszc_entry(host.cszc, cszc::CszcEntry::UpdateView) && !menu_shown(host);
}

std::optional<float> cszc_draw_hud(Host& host, zui::DrawContext& draw, float frame_time) {
    cszc::CszcCallContext ctx = cszc_context(host);
    ctx.draw = &draw;
    const float scale = std::max(draw.scale, 1.0f);
    ctx.window_size = {static_cast<uint32_t>(std::max(draw.width, 1.0f)),
                       static_cast<uint32_t>(std::max(draw.height, 1.0f))};
    // The virtual size is the pixel size divided by the scale: 1920 by 1080 at scale 3 gives 640
    // by 360. A scale below 1 counts as 1, so the virtual size never exceeds the pixel size.
    ctx.screen_size = {std::max(draw.width, 1.0f) / scale, std::max(draw.height, 1.0f) / scale};
    ctx.frame_time = frame_time;
    cszc::cszc_set_globals(host.cszc, ctx);
    // Holds the result of the last entry that ran: with both present DrawScores overwrites what
    // DrawHud returned, and with neither it stays empty.
    std::optional<float> result;
    for (auto entry : {cszc::CszcEntry::DrawHud, cszc::CszcEntry::DrawScores}) {
        auto fn = cszc::cszc_entry(host.cszc, entry);
        if (!fn) continue;
        cszc::cszc_param_vector(host.cszc, 0, {ctx.screen_size[0], ctx.screen_size[1], 0});
        cszc::cszc_param_float(host.cszc, 1, host.show_scores ? 1.0f : 0.0f);
        result = cszc::cszc_call(host.cszc, *fn, ctx);
    }
    return result;
}

bool cszc_parse_print(Host& host, std::string_view text) {
    return text_entry(host, cszc::CszcEntry::ParsePrint, text, 2.0f);
}

bool cszc_parse_centerprint(Host& host, std::string_view text) {
    return text_entry(host, cszc::CszcEntry::ParseCenterPrint, text, std::nullopt);
}

bool cszc_parse_stuffcmd(Host& host, std::string_view text) {
    return text_entry(host, cszc::CszcEntry::ParseStuffCmd, text, std::nullopt);
}

bool cszc_parse_event(Host& host, std::span<const uint8_t> bytes) {
    auto fn = cszc::cszc_entry(host.cszc, cszc::CszcEntry::ParseEvent);
    if (!fn) return false;
    cszc::CszcCallContext ctx = cszc_context(host);
    cszc::cszc_set_globals(host.cszc, ctx);
    // The bytes are copied into the program's message and the position goes back to 0, so each
    // event is read from its start.
    host.cszc.message.bytes.assign(bytes.begin(), bytes.end());
    host.cszc.message.position = 0;
    host.cszc.message.protocol_flags = host.client.state.protocol_flags;
    (void)cszc::cszc_call(host.cszc, *fn, ctx);
    // Emptied after the call, so a read outside an event finds no bytes left over from this one.
    host.cszc.message = {};
    return true;
}

void cszc_install(Host& host) {
    host.cszc_port = std::make_unique<CszcCommandPort>(host);
    host.ports.client_program = host.cszc_port.get();
    cszc_view_override_install(host);
    host.frame_assembly.cszc_draw_hud = [&host](view::FrameContext& frame) {
        if (!cszc_hud_wanted(host)) return;
        zui::DrawContext draw;
        draw.width = static_cast<float>(frame.width);
        draw.height = static_cast<float>(frame.height);
        draw.scale = static_cast<float>(std::max(frame.scale, 1u));
        (void)cszc_draw_hud(host, draw, frame.in.dt);
        // The program draws into a list of its own; its commands then go behind those the frame
        // already holds.
        auto& out = frame.desc.draw_commands;
        out.insert(out.end(), draw.commands.begin(), draw.commands.end());
    };
}

} // namespace zorva::program
