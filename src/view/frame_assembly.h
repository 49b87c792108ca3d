// The render-frame assembly: once per host frame it gathers the views, instances, lights, lines, the 2D
// overlay and the render settings into one frame description and makes the one render call.
//
//   FrameRenderPort                        the one-call seam in front of the renderer (the program's port is
//                                          the renderer itself: src/program/render_port.h)
//   Stage, stage_name, FrameStages         the later 3D stages (particles, effects, add-ons, debug
//                                          overlays, ...); the defaults do nothing, and the program
//                                          installs its own (src/program/effects_port.cpp and others)
//   FrameViewInput                         one view of the frame as the host hands it over
//   FrameAssemblyState                     what the assembly keeps in the host from frame to frame
//   FrameInputs                            what it reads of the host this frame
//   host_render_frame(state, in)           the frame; true when the render call succeeded
//   ui_scale(height)                       the integer UI scale of a window height
//   to_render_entity / to_default_view     the assembly's records in the renderer's vocabulary
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_state.h"
#include "src/view/frame_entities.h"
#include "src/view/frame_lights.h"
#include "src/view/frame_models.h"
#include "src/view/frame_overlay.h"
#include "src/view/frame_settings.h"
#include "src/view/frame_view.h"
#include "src/view/map_load.h"
#include "src/view/overlay_services.h"
#include "src/view/shader_presets.h"

#include "zcore/result.h"
#include "zframe/render_types.h"
#include "zui/console.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorva::view {

struct RendererCounts {
    uint64_t world_polys = 0, entity_polys = 0, triangles = 0, leaves = 0, draws = 0;
};

class FrameRenderPort {
public:
    virtual ~FrameRenderPort() = default;
    virtual zcore::Result<void> render(const zframe::FrameDesc& desc) = 0;
    virtual std::pair<uint32_t, uint32_t> size() const = 0;
    virtual RendererCounts counts() const { return {}; }
    virtual bool wireframe_supported() const { return false; }
    virtual const std::set<uint64_t>& brush_submodels() const {
        static const std::set<uint64_t> none;
        return none;
    }
    virtual zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> rgba,
                                                            zframe::SamplerIndex sampler) = 0;
    // Replaces a texture's pixels: `rows` rows from the top, those below become transparent black.
    virtual zcore::Result<void> update_texture(zframe::TextureId id, std::span<const uint8_t> rgba,
                                               uint32_t rows) = 0;
    // A texture's new logical size, applied by its next update (which makes the image again).
    virtual zcore::Result<void> set_texture_size(zframe::TextureId, uint32_t, uint32_t) {
        return zcore::Error{"no renderer"};
    }
    // The light (red, green, blue) at a point of the loaded world with the 64 light-style values; none
    // without a loaded world or where the query meets nothing.
    virtual std::optional<std::array<float, 3>> world_light(const std::array<float, 3>&,
                                                            std::span<const int32_t>) {
        return std::nullopt;
    }
    // The renderer's shader preset calls; a port without a renderer has none.
    virtual ShaderPresetPort* shader_presets() { return nullptr; }
    // The new-map load's calls; a port without a renderer has none.
    virtual MapRenderPort* map_port() { return nullptr; }
};

enum class Stage : uint8_t {
    shader_presets,
    shell_env_font,
    impact_events,
    debris,
    ghost,
    addon_view_models,
    addon_world_models,
    goggles,
    particles,
    addon_beams,
    effects,
    impact_marks,
    debug_overlays,
    extra_view_completion,
    explosion_sprites,
    view_override,
    perf_samples,
    cszc_draw_hud,
    font_upload,
};
std::string_view stage_name(Stage s);

struct FrameContext;

class FrameStages {
public:
    virtual ~FrameStages() = default;
    virtual void run(Stage, FrameContext&) {}
};

struct FrameViewInput {
    std::array<int32_t, 4> rect{}; // x, y, width, height in pixels
    ViewBlock camera;
    uint32_t player = 0;
    // The entity the view must not show in first person (its own body and weapon); 0 for none.
    uint32_t hide_entity = 0;
    bool first_person = true;
    zclient::ClientState* client = nullptr;
    ViewState* view_state = nullptr;
    std::array<float, 4> blend{};
    // An extra player's pending view events (damage, bonus flash), taken by the frame.
    std::vector<zclient::ClientEvent>* events = nullptr;
    // An extra player's view weapon from its offsets (kind 2: nothing to draw).
    EntityInstance weapon = nothing_drawn();
    static EntityInstance nothing_drawn() {
        EntityInstance e;
        e.kind = 2;
        return e;
    }
};

struct FrameAssemblyState {
    // The client state the frame draws; null until the client step keeps one in the host.
    zclient::ClientState* client = nullptr;
    zframe::LineBatch lines; // empty between frames, its storage kept
    std::optional<zframe::RenderSettings> last_settings;
    std::string texture_mode_refused; // the `gl_texturemode` value last reported as naming no mode
    ViewState main_view;
    // The extra split-screen players' view states, by their place in the host's list.
    std::vector<ViewState> split_views;
    // Player 1's weapon-frame flag bits, and each extra player's own beside its view state.
    ViewClientFlags client_flags;
    std::vector<ViewClientFlags> split_client_flags;
    ModelCache model_cache;
    std::vector<ModelLoadResult> model_table; // by client model index, filled by the new-map load
    SkyWind sky_wind;
    LocalSoundState local_sounds;
    std::vector<zframe::DynamicLight> addon_lights;
    HudUpdateResult last_hud;
    ShaderPresetHost shader_presets;

    // The console settings of this frame, for the console's drawing: notify-line lifetime (seconds, not
    // below 0) and background alpha.
    float console_notify_time = 3;
    float console_alpha = 1;

    // The view prelude's facts of this frame.
    uint8_t extra_views = 0;
    HitStopKick hit_stop;
    uint8_t chase = 0;
    uint8_t vwep = 0;
    std::optional<std::vector<std::string>> net_names;

    std::unique_ptr<FrameRenderPort> render_port;
    std::unique_ptr<VwepPort> vwep_port; // the program's visible weapons; none: players as they are
    std::unique_ptr<FrameStages> stages = std::make_unique<FrameStages>();
    // The client-side program's HUD, run at its stage when the program draws one (none: no program).
    std::function<void(FrameContext&)> cszc_draw_hud;
    // The client-side program's view call, at its stage (none: no program).
    std::function<void(FrameContext&)> cszc_view_override;
    // Refreshes what the console shell exports and its status line shows (game folder, map), once a frame
    // before the UI font (none: nothing to refresh).
    std::function<void()> shell_env_refresh;
    std::unique_ptr<OverlayServices> overlay = std::make_unique<ProgramOverlay>();
    // The UI font atlas (none when its faces could not be read: the console then uses the game's
    // character set), and where `ui_fontfile` is looked for first.
    std::shared_ptr<zui::FontAtlas> font;
    zui::GameFileLoader font_files;
    std::unique_ptr<ModelLoader> model_loader;
    std::unique_ptr<SoundPort> sound; // null until the sound system is connected

    // Test hook: the stage tags of every frame, in order.
    std::vector<std::string>* trace = nullptr;
    uint64_t frames = 0;
};

// The dodge's own-body motion of one server player slot (the add-on's view kick): pitch, roll and
// height offsets of the player's reflected body.
struct BodyKick {
    float pitch = 0, roll = 0, height = 0;
};

struct FrameInputs {
    const zcore::CvarRegistry* cvars = nullptr;
    zui::Console* console = nullptr;
    // The open menu and the pictures it asks for (none: no menu is drawn).
    menu::MenuState* menu = nullptr;
    draw::PicCache* pic_cache = nullptr;
    const zcore::SearchPath* search_path = nullptr;
    const zinput::InputState* input = nullptr;
    // The host's view settings snapshot of this frame; read from the cvars when a caller gives none.
    std::optional<FrameViewSettings> view_settings;
    zclient::ClientState* client = nullptr; // null: no client
    bool has_view = false;                  // a client signed on with a world loaded
    // The main view's camera; its warp mode and phase are the host's reading of the water at the camera.
    ViewBlock main_view;
    // The camera mode: 0 first person, 1-3 the third-person presets, 4 the chase camera, 5 the free
    // camera. Away from first person player 1 sees its own body.
    uint32_t chase_mode = 0;
    // The particle effects bound to model names: a binding that replaces its model hides it.
    std::span<const zpart::ModelEffectBinding> model_bindings;
    EntityInstance view_weapon; // kind 2: nothing to draw
    float dt = 0;
    double host_time = 0;
    std::vector<FrameViewInput> views; // the main view first; more only with split-screen players
    OverlayState overlay;

    bool local_single_player = false;
    bool local_server = false;
    double server_time = 0;
    std::vector<HitStopRecord> hit_stops; // per server player slot
    std::vector<BodyKick> body_kicks;     // per server player slot; empty without a local server
    std::optional<ClientWorldTree> client_world;
    std::span<const zworld::ClipNode> server_hull;
    std::span<const zworld::Plane> server_planes;
    bool have_server_hull = false;
    MapLiquidAlphas map_alphas;
    bool bullet_time_active = false;
    uint8_t goggles_mode = 0;
    // Lights placed by hand from the console, in every frame as they are.
    std::span<const zframe::DynamicLight> test_lights;
    // The weapon model name of every client slot of the local server (absent without one, or with
    // `cl_vwep` off).
    std::optional<std::vector<std::string>> client_weapon_models;
    // The HUD's state and what its update reads of the host; null: the frame draws no HUD.
    hud::HudState* hud_state = nullptr;
    hud::HudHost* hud_host = nullptr;
};

// Everything one frame builds; the stages read and extend it.
struct FrameContext {
    FrameAssemblyState& state;
    FrameInputs& in;
    zframe::FrameDesc desc;
    std::vector<EntityInstance> instances;
    uint32_t width = 0, height = 0, scale = 1;
};

bool host_render_frame(FrameAssemblyState& state, FrameInputs& in);

uint32_t ui_scale(uint32_t height);
zframe::RenderEntity to_render_entity(const EntityInstance& e);
zframe::DefaultView to_default_view(const ViewBlock& v, const std::array<float, 4>& blend);

// The statistics lines of the frame, as the overlay shows them.
std::vector<std::string> frame_statistics_lines(bool show_speeds, uint32_t show_tris, bool wireframe,
                                                const RendererCounts& c);

} // namespace zorva::view
