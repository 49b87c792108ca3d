// The client-side program (csprogs.dat): its loaded state, the context of one call into it, and the calls
// the host makes.
//
//   CszcEntry, kEntryNames          the ten entry functions, in their order
//   CszcPorts                       what the builtins ask of the program's host beyond the context (the
//                                   map's collision data and models, textures, the centre print)
//   CszcView, CszcCallContext       the host services and facts of one call
//   CszcMessageReader               one event message the program reads (message.cpp)
//   CszcPicInfo, CszcPicTable       the draw builtins' picture cache (draw.cpp)
//   SceneEntity, SceneLight, CszcScene   the 3D view the program builds (scene.cpp)
//   CszcState                       the loaded program; empty when none is loaded
//   cszc_start(state, bytes, ctx)   load and bind the program's bytes, then run CSZC_Init
//   cszc_shutdown(state, ctx)       CSZC_Shutdown, then an empty state; cszc_drop: the same without a call
//   cszc_set_globals(state, ctx)    the host-written globals, before every entry call (globals.cpp)
//   cszc_call(state, fn, ctx)       one entry call; its float result, none when it failed
//   cszc_entry(state, e)            the function number of a defined entry
//   cszc_param_* / cszc_temp_string the parameter words of an entry call
//   cszc_text_glyphs / cszc_visible_count / cszc_picture   coloured text and pictures (draw.cpp)
//   CszcViewBlock, cszc_scene_reset / cszc_view_override   the view call's scene in and out (scene.cpp)
#pragma once

#include "zclient/client_state.h"
#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/mathlib.h"
#include "zformats/wad.h"
#include "zframe/render_types.h"
#include "zsound/sound.h"
#include "zui/console.h"
#include "zui/draw2d.h"
#include "zvm/vm.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zorva::cszc {

using zcore::Vec3;

enum class CszcEntry : uint8_t {
    Init,
    Shutdown,
    DrawHud,
    DrawScores,
    UpdateView,
    ParseEvent,
    ParsePrint,
    ParseCenterPrint,
    ParseStuffCmd,
    ConsoleCommand,
};
inline constexpr std::size_t kEntryCount = 10;
inline constexpr std::array<std::string_view, kEntryCount> kEntryNames{
    "CSZC_Init",           "CSZC_Shutdown",      "CSZC_DrawHud",     "CSZC_DrawScores",
    "CSZC_UpdateView",     "CSZC_Parse_Event",   "CSZC_Parse_Print", "CSZC_Parse_CenterPrint",
    "CSZC_Parse_StuffCmd", "CSZC_ConsoleCommand"};

// The client program's entity limit.
inline constexpr uint32_t kCszcMaxEntities = 2048;
// Caps that keep a program that asks in a loop from growing the host's memory without end.
inline constexpr std::size_t kMaxPictures = 4096;
inline constexpr std::size_t kMaxSceneEntities = 4096;
inline constexpr std::size_t kMaxSceneLights = 256;
inline constexpr std::size_t kMaxClientModels = 4096;
inline constexpr std::size_t kMaxCommands = 1024;
// The global area must reach the return word and the first three parameters' words.
inline constexpr uint32_t kMinGlobalWords = 13;

class CszcPorts {
public:
    virtual ~CszcPorts() = default;
    // The map's collision data, built on first use; null without a map.
    virtual const zworld::HullModel* hulls() { return nullptr; }
    // A model of the map's cache by name, loaded on a miss; none when it does not load.
    virtual std::optional<zframe::ModelId> model_for_name(std::string_view) { return std::nullopt; }
    // The model that precache index i loaded; none when it failed or is out of range.
    virtual std::optional<zframe::ModelId> precache_model(uint32_t) { return std::nullopt; }
    virtual std::optional<zframe::TextureId> create_texture(uint32_t, uint32_t, std::span<const uint8_t>,
                                                            zframe::SamplerIndex) {
        return std::nullopt;
    }
    // An indexed picture through the game palette (index 255 transparent).
    virtual std::optional<zframe::TextureId> create_picture(uint32_t, uint32_t, std::span<const uint8_t>) {
        return std::nullopt;
    }
    virtual void centerprint(std::string_view, double /*seconds*/) {}
    // A command of the engine or the server (lower case), which the program may not take over.
    virtual bool engine_command(std::string_view) { return false; }
};

struct CszcView {
    Vec3 origin, angles;
    float fov = 0;
};

struct CszcCallContext {
    zsound::SoundHandle* sound = nullptr;
    zui::DrawContext* draw = nullptr;
    double real_time = 0;
    std::array<float, 2> screen_size{1, 1}; // virtual units in the HUD and view calls
    const zcore::SearchPath* fs = nullptr;
    zcore::CvarRegistry* cvars = nullptr;
    const zclient::ClientState* client = nullptr;
    CszcPorts* ports = nullptr;
    zui::Console* console = nullptr;
    zcore::CommandBuffer* commands = nullptr; // `localcmd` text, run later as the game program's
    float frame_time = 0;
    std::array<uint32_t, 2> window_size{1, 1}; // pixels
    std::optional<CszcView> player_view;
    bool demo_playing = false;
    bool show_scores = false;
    bool not_in_menu = true;
};

struct CszcMessageReader {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    uint32_t protocol_flags = 0;
};

struct CszcPicInfo {
    bool loaded = false;
    zframe::TextureId texture = 0;
    uint32_t width = 0, height = 0;
};

// Textures made for pictures, by resolved file or lump name. The renderer keeps a texture once made, so
// the host keeps this table across programs: a picture freed and drawn again, or the next level's program
// asking for the same file, reuses the texture instead of making another.
struct CszcTextures {
    std::unordered_map<std::string, CszcPicInfo> by_path;
};

struct CszcPicTable {
    std::optional<zformats::Wad> wad;
    bool wad_tried = false;
    std::unordered_map<std::string, CszcPicInfo> pictures;
    CszcTextures* textures = nullptr; // the host's, when it keeps one
};

struct SceneEntity {
    uint32_t kind = 0;
    zframe::ModelId model = 0;
    Vec3 origin, angles;
    uint32_t frame = 0, frame2 = 0;
    float lerp = 1;
    uint32_t skin = 0;
    float alpha = 1;
    std::optional<std::array<uint8_t, 2>> colours; // top, bottom
    uint8_t view_flag = 0;
    uint8_t effects_flag = 0;
    uint32_t entity = 0;
};

struct SceneLight {
    Vec3 origin;
    float radius = 0;
    uint32_t reserved0 = 0;
    Vec3 colour;
    uint32_t reserved1 = 0;
};

struct CszcScene {
    std::vector<SceneEntity> entities;
    std::vector<SceneLight> lights;
    std::array<float, 2> viewport_pos{}, viewport_size{};
    Vec3 origin, angles;
    float fov_x = 90, fov_y = 90;
    bool render_requested = false;
    std::array<bool, 3> view_flags{true, false, false};
    std::array<bool, 2> engine_entities{};
};

// Global word offsets the host writes before every call (0: the program has none).
struct CszcGlobals {
    uint32_t time = 0, frametime = 0, cltime = 0, player_localentnum = 0, player_localnum = 0, maxclients = 0,
             intermission = 0, intermission_time = 0, sb_showscores = 0, v_forward = 0, v_right = 0, v_up = 0,
             view_angles = 0, pmove_org = 0, pmove_vel = 0, input_angles = 0;
};
struct CszcTraceGlobals {
    uint32_t allsolid = 0, startsolid = 0, fraction = 0, endpos = 0, plane_normal = 0, plane_dist = 0,
             ent = 0, inopen = 0, inwater = 0;
};
struct CszcFields {
    std::optional<uint32_t> origin, angles, model, modelindex, frame, frame2, lerpfrac, skin, colormap, alpha,
        effects, renderflags, drawmask, mins, maxs;
};

struct CszcState {
    std::array<std::optional<uint32_t>, kEntryCount> entries{};
    CszcScene scene;
    CszcMessageReader message;
    std::vector<std::string> client_models;
    CszcPicTable pictures;
    std::unordered_set<std::string> commands;
    CszcGlobals globals;
    CszcTraceGlobals trace;
    CszcFields fields;
    bool cursor_mode = false;
    std::unique_ptr<zvm::Vm> program;
};

// Loads the program's bytes (the caller read csprogs.dat), binds it and runs CSZC_Init. The old program
// goes first; failures are printed on the context's console and leave no program.
void cszc_start(CszcState& state, std::span<const uint8_t> bytes, const CszcCallContext& ctx);
void cszc_shutdown(CszcState& state, const CszcCallContext& ctx);
// A disconnect: the program goes without its CSZC_Shutdown.
void cszc_drop(CszcState& state);
void cszc_set_globals(CszcState& state, const CszcCallContext& ctx);
std::optional<float> cszc_call(CszcState& state, uint32_t function, const CszcCallContext& ctx);

inline std::optional<uint32_t> cszc_entry(const CszcState& state, CszcEntry e) {
    return state.program ? state.entries[static_cast<std::size_t>(e)] : std::nullopt;
}
void cszc_param_float(CszcState& state, uint32_t k, float v);
void cszc_param_vector(CszcState& state, uint32_t k, Vec3 v);
// A text parameter: the next temporary string of the program's ring.
void cszc_param_temp_string(CszcState& state, uint32_t k, std::string_view text);

// Coloured text (draw.cpp): the glyphs a string shows, with their colours, and how many there are.
struct CszcGlyph {
    uint8_t code = 0;
    std::array<float, 4> colour{};
};
void cszc_text_glyphs(std::string_view bytes, bool colour_codes, std::array<float, 3> colour, float alpha,
                      std::vector<CszcGlyph>& out);
uint32_t cszc_visible_count(std::string_view bytes, bool colour_codes);
// A picture of the draw builtins: the cache, then the files and gfx.wad (draw.cpp).
CszcPicInfo cszc_picture(CszcPicTable& table, const CszcCallContext& ctx, std::string_view name);

// The frame's view, given to the view call and read back from the scene it left.
struct CszcViewBlock {
    Vec3 origin, angles;
    float fov_x = 90;
};
// Before the view call: the scene starts from the frame's view over a viewport of the virtual size.
void cszc_scene_reset(CszcScene& scene, const CszcViewBlock& view, std::array<float, 2> virtual_size);
// After it: the camera the program asked for (fov_x within 10..170), or none when it rendered nothing.
std::optional<CszcViewBlock> cszc_view_override(const CszcScene& scene);

} // namespace zorva::cszc
