// The HUD's per-frame update: the layout in force (built once from the older switches, a built-in word
// replaced by its text, a custom text parsed when it changes), measured and placed with a cache, the
// message areas, the editor's write-back and geometry, and the frame values the drawing reads.
//
//   HudTimeOfDay, HudClockReading   the injected clock: local time when the conversion worked, and the
//                                   system time in seconds (the UTC fallback)
//   HudPerformance                  the host's measured values, each when known
//   HudBestTimes, HudStatsSource    the personal-best table of a map (type x skill) and where it comes from
//   HudEditorView                   what the update needs of the HUD editor
//   HudHost                         everything the update reads and writes of the host this frame
//   HudChangeEntry, HudChangeRecords, HudMessageArea, HudEditorGeometry, HudState
//   HudUpdateResult                 the placed layout as the frame overlay walks it
//   hud_legacy_default(name)        the default of an older HUD switch
//   hud_layout_build_legacy(cvars, classic) / hud_layout_classic_builtin() / hud_layout_default_builtin()
//   hud_layout_stack_write(elements, ctx, measure)   elements sharing an anchor stacked 4 apart, as text
//   hud_layout_cache_update(state, text)
//   hud_update(frame, state, host, ctx)
//   hud_entry_cache_update(records, elements, client, addons, selection, time)
//   hud_change_times(records, elements)   per element the time its value last changed, if recorded
//   hud_update_result(state, editor_open)
//   hud_message_area(element, rect)  a centre or notify element's area as the console places text
#pragma once

#include "src/hud/crosshair.h"
#include "src/hud/draw.h"
#include "src/hud/input_sequence.h"
#include "src/hud/layout.h"
#include "src/hud/movement.h"
#include "src/hud/place.h"
#include "src/hud/presets.h"
#include "src/hud/text.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::hud {

struct HudTimeOfDay {
    int32_t hour = 0, minute = 0, second = 0;
};
struct HudClockReading {
    std::optional<HudTimeOfDay> local; // absent: the conversion to local time failed
    int64_t system_seconds = 0;        // seconds since 1970 (UTC)
};

// The host measures in single precision, and the texts print the values as measured: widened to double,
// a rate of 29.999998 would print all of its 17 digits.
struct HudPerformance {
    std::optional<float> fps, frame_ms_average, frame_ms_slowest, cpu_percent, gpu_ms;
    std::optional<uint64_t> ram_bytes, vram_used, vram_budget;
};

using HudBestTimes = std::array<std::array<float, 4>, 4>; // [personal-best type][skill], seconds, 0 none
class HudStatsSource {
public:
    virtual ~HudStatsSource() = default;
    // The current map's record in the statistics of a game folder; nothing when there is none.
    virtual std::optional<HudBestTimes> best_times(std::string_view game_dir, std::string_view map) = 0;
};

struct HudEditorView {
    bool open = false;
    std::optional<std::size_t> selected;
    std::optional<std::pair<std::size_t, HudRect>> drag; // the dragged element and where it started
    uint8_t preview = 0;                                 // 0 live, 1 sample, 2 alert
};

using HudAddonWeapon = std::array<uint8_t, 3>;

struct HudHost {
    zcore::CvarRegistry* cvars = nullptr;
    bool commands_pending = false;
    HudEditorView editor;
    uint8_t mission_kind = 0;
    const zclient::ClientState* client = nullptr; // null: no client
    bool face_pain = false;                       // the status face shows pain this frame
    const std::vector<HudPreset>* presets = nullptr;
    HudPerformance perf;
    HudClockReading clock;
    // The personal best: a local game with tracked bests, its map, skill and game folder.
    bool local_game = false;
    std::string_view map_name, game_dir;
    uint8_t skill = 0;
    HudStatsSource* stats = nullptr;
    uint64_t weapon_count = 0;
    bool has_speed = false;
    float speed = 0;
    // What the element drawing reads of the host: the present add-on weapons (flags, add-on number,
    // slot) in slot order, the add-on weapon in hand (255 none), teamplay and the show-scores button.
    std::vector<std::array<uint8_t, 3>> addon_weapons;
    uint8_t selected_addon = 255;
    float teamplay = 0;
    bool show_scores = false;
    // The main view's damage glows (top, right, bottom, left; null: none) and the bullet-time meter.
    const std::array<float, 4>* damage_sides = nullptr;
    BulletTimeMeter bullet_time;
    // Player 1's movement sample for the strafe element and its input sequence (null: none).
    const MovementSample* movement = nullptr;
    const InputSequence* input_sequence = nullptr;
    // The automap's data, view and settings for its element and layers (null: none).
    const automap::AutomapScreen* automap = nullptr;
};

struct HudChangeEntry {
    bool valid = false;
    uint64_t value = 0;
};

// One player's change records: per element of the layout, the watched value and the real time it last
// changed. Player 1's live in the HUD state, each extra split-screen player keeps its own.
struct HudChangeRecords {
    std::vector<HudChangeEntry> entries;
    std::vector<uint8_t> kinds;
    std::vector<HudAddonWeapon> addons;
    uint8_t addon_selection = 255;
    std::vector<double> stamps;
};

struct HudMessageArea {
    HudRect rect;
    HudRgba colour{1, 1, 1, 1};
    uint32_t column = 0;
    float text_scale = 1;
    bool bottom = false, background = false, hidden = false;
    bool operator==(const HudMessageArea&) const = default;
};

struct HudEditorGeometry {
    float ui_scale = 1;
    std::array<float, 4> area{}; // the centred 640 x 360 area: x, y, w, h
    float hud_width = 0, hud_height = 0;
    std::optional<std::array<float, 2>> panel;
};

struct HudState {
    HudPresetMemory preset;
    std::string layout_text; // the custom text last parsed
    HudLayout layout;        // the element list in force
    HudChangeRecords changes;
    std::vector<HudRect> rects;
    std::vector<HudSize> sizes;
    struct PlaceKey {
        std::string text;
        std::vector<HudSize> sizes;
        float width = -1, height = -1;
        uint8_t mode = 2; // 0 plain, 1 with a selected element placed last, 2 invalid
        std::size_t select = 0;
    } key;
    bool migrated = false;
    HudMessageArea centre, notify;
    HudEditorGeometry editor;
    // The personal-best record of the current map, read again when stale or for another map.
    bool pb_stale = true;
    std::string pb_map;
    std::optional<HudBestTimes> pb_record;
    // Storage the text elements' measuring and drawing reuse, so a steady frame allocates nothing.
    HudTextSegments text_scratch;
};

struct HudUpdateResult {
    bool editor_open = false;
    std::vector<HudElement> elements;
    std::vector<HudRect> rects;
    // Per element: the real time its watched value last changed (absent: no change record).
    std::vector<std::optional<double>> last_change;
};

float hud_legacy_default(std::string_view name);
// `cvars` null builds from the defaults.
HudLayout hud_layout_build_legacy(const zcore::CvarRegistry* cvars, bool classic);
HudLayout hud_layout_classic_builtin();
HudLayout hud_layout_default_builtin();
std::string hud_layout_stack_write(std::vector<HudElement> elements, zui::DrawContext& ctx,
                                   const HudMeasureInfo& measure);
bool hud_layout_cache_update(HudState& state, std::string_view text);

void hud_update(HudFrame& frame, HudState& state, HudHost& host, zui::DrawContext& ctx);
void hud_entry_cache_update(HudChangeRecords& records, const std::vector<HudElement>& elements,
                            const zclient::ClientState& client, std::span<const HudAddonWeapon> addons,
                            uint8_t selection, double time);
std::vector<std::optional<double>> hud_change_times(const HudChangeRecords& records, std::size_t elements);
HudUpdateResult hud_update_result(const HudState& state, bool editor_open);
HudMessageArea hud_message_area(const HudElement& e, const HudRect& rect);

} // namespace zorva::hud
