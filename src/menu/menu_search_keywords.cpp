// The settings search's built-in keywords: other words players use for a page, a kind of row, a bound
// command or a setting.
#include "src/menu/menu_search.h"

#include <array>
#include <utility>

namespace zorva::menu {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Both a page's own entry and the submenu row that opens it take their words from here, so the two
// are found alike. The numbers are page bytes, the same ones that index kOptionPageTitles: 18 is
// "Automap Settings". Renumbering a page means moving its case here too.
std::string_view page_keywords(MenuPage page) {
    switch (page) {
    case 0:
        return "game general";
    case 1:
        return "keys keyboard bindings binds remap buttons";
    case 2:
        return "keyboard mouse controller gamepad touch";
    case 3:
        return "video display screen visuals";
    case 4:
        return "effects visuals modern graphics";
    case 5:
        return "sound volume";
    case 7:
    case 8:
        return "hitsound killsound feedback";
    case 9:
        return "a11y assist motion sickness";
    case 10:
        return "interface status bar sbar overlay";
    case 11:
        return "reticle aim hitmarker";
    case 12:
        return "sensitivity sens keyboard";
    case 13:
        return "gamepad joystick pad xbox playstation";
    case 14:
        return "motion flick stick controller";
    case 15:
        return "touchscreen mobile phone tablet";
    case 16:
        return "checkpoint";
    case 17:
        return "weapon switch autoswitch priority order rocket lightning";
    case 18:
        return "automap minimap map wireframe 3d radar compass";
    case 19:
        return "aim assist lock-on lockon";
    case 20:
        return "trajectory aim";
    case 21:
        return "liquid lava slime reflections";
    case 22:
        return "light lighting glow bright";
    case 23:
        return "light lighting shadows dlight dynamic";
    case 24:
        return "gibs physics";
    case 25:
        return "gore decals gibs";
    case 26:
        return "particles effects decals";
    case 27:
        return "crt scanlines retroarch slang filter retro post-processing";
    case 46:
        return "replay recording";
    case 47:
        return "capture record export ffmpeg";
    // Pages without a case, such as 6 "Volume Mix" or 28 "Customize This Game", get an empty view,
    // and so does 255, the filler of an unused path slot.
    default:
        return {};
    }
}

// Adjacent literals are joined with nothing between them, so each piece but the last ends in a
// space. Without it "subtitles" and "text" would fuse into "subtitlestext".
constexpr std::string_view kEditHudKeywords =
    "layout interface move position health armor ammo weapons keys clock timer personal best kills secrets "
    "speedometer speed velocity ups fps framerate performance cpu gpu memory messages captions subtitles "
    "text "
    "font strafe bunnyhop cgaz jump timing input sequence";

// Reached only through the default case of search_keywords, so a case added here for Submenu,
// KeyBinding, Slider, Toggle, Choice or TextField would never run.
std::string_view kind_keywords(const MenuItem& item) {
    switch (item.kind) {
    case MenuItemKind::DisplayMode:
        return "fullscreen windowed borderless window screen monitor";
    case MenuItemKind::Resolution:
        return "res screen size pixels display monitor";
    case MenuItemKind::ApplyDisplay:
        return "display fullscreen resolution";
    case MenuItemKind::PlayerColor:
        return "colour team";
    case MenuItemKind::ResetBindings:
        return "keys bindings defaults";
    case MenuItemKind::ShaderPreset:
        return "crt scanlines retroarch slang filter retro ntsc";
    case MenuItemKind::ResetShader:
        return "crt defaults";
    case MenuItemKind::Language:
        return "translation locale";
    case MenuItemKind::UserDataDir:
        return "save folder path storage location config demos mods vaultrix";
    case MenuItemKind::HudPreset:
        return "interface layout status bar sbar modern classic custom saved preset";
    case MenuItemKind::Soundtrack:
        return "music tracks cd playlist console band";
    case MenuItemKind::Action:
        // Action rows share one kind and are told apart by their number; only 13 has words. The
        // empty side names std::string_view because a bare {} cannot be an operand of ?:.
        return item.number == 13 ? kEditHudKeywords : std::string_view{};
    default:
        return {};
    }
}

// Keyed by the whole command text of a binding row, argument included, so "impulse 10" and
// "impulse 12" each need a pair. The size must follow the list: a twentieth pair does not compile
// until 19 is raised, while a size set too high adds empty pairs at the end, which match only an
// empty command.
constexpr std::array<Pair, 19> kCommandKeywords = {{
    {"+attack", "fire shoot"},
    {"+weaponwheel", "weapons select"},
    {"impulse 10", "weapon switch cycle"},
    {"impulse 12", "weapon switch cycle"},
    {"+forward", "walk movement wasd"},
    {"+back", "walk movement wasd"},
    {"+moveleft", "walk movement wasd"},
    {"+moveright", "walk movement wasd"},
    {"+jump", "swim"},
    {"+speed", "sprint walk"},
    {"+lookup", "camera aim"},
    {"+lookdown", "camera aim"},
    {"centerview", "camera aim"},
    {"automap", "map minimap wireframe 3d"},
    {"+showscores", "scores stats"},
    {"restart", "reset level retry speedrun"},
    {"screenshot", "capture picture photo snap"},
    {"record_toggle", "demo recording replay"},
    {"+lockon", "aim assist autoaim"},
}};

// Settings with keywords, grouped by their keyword text.
struct CvarGroup {
    // One text serves every name in the group, so a setting that needs different words needs its
    // own group: sv_autosave_key stands apart from sv_autosave to add "key silver gold".
    std::string_view keywords;
    // An initializer_list does not own its elements. Within kCvarGroups the arrays behind the
    // lists live as long as the program, but a CvarGroup built in a function and returned from it
    // would be left with dangling names.
    std::initializer_list<std::string_view> names;
};

// Searched from the top, and the first group holding the name wins: a name added to a second group
// further down would keep only the first group's words. The lookup does not need the groups
// sorted, and a setting in none of them simply has no keywords.
const CvarGroup kCvarGroups[] = {
    {"slow motion timescale difficulty", {"a11y_gamespeed"}},
    {"motion sickness bob shake", {"a11y_reducemotion"}},
    {"auto-aim autoaim magnetism", {"aim_assist", "aim_rotation", "aim_slowdown"}},
    {"aim assist lock-on lockon", {"assist_autoaim"}},
    {"trajectory aim", {"assist_grenadearc"}},
    {"colour", {"assist_grenadearc_color"}},
    {"soundtrack cd audio loudness", {"bgmvolume"}},
    {"sound", {"capture_audio"}},
    {"capture video recording", {"capture_codec", "capture_fps", "capture_quality", "capture_size"}},
    {"hardware nvenc", {"capture_gpu"}},
    {"sprint walk", {"cl_alwaysrun"}},
    {"replay recording", {"cl_autodemo", "cl_autodemo_slots"}},
    {"pb personal best no-hit speedrun demo", {"cl_autodemo_pb"}},
    {"map minimap wireframe 3d radar",
     {"cl_automap", "cl_automap_alpha", "cl_automap_display", "cl_automap_markers", "cl_automap_reveal",
      "cl_automap_rotate", "cl_automap_view", "cl_automap_zoom"}},
    {"weapon switch pickup priority rocket thunderbolt", {"cl_autoswitch"}},
    {"head bob motion sickness", {"cl_bob"}},
    {"third person 3rd thirdperson perspective view", {"cl_camera"}},
    {"subtitles closed captions deaf", {"cl_captions"}},
    {"die respawn", {"cl_deathaction"}},
    {"pb personal best no-hit speedrun race replay ghost", {"cl_demo_ghost"}},
    {"weapon models", {"cl_vwep"}},
    {"slow motion", {"cl_wheel_timescale"}},
    {"terminal", {"con_modern"}},
    {"language", {"con_translate"}},
    {"brightness", {"contrast"}},
    {"reticle", {"crosshair", "crosshair_outline", "crosshair_shape", "crosshair_size"}},
    {"reticle colour",
     {"crosshair_color", "crosshair_killcolor", "crosshair_onkill", "crosshair_ontarget",
      "crosshair_targetcolor"}},
    {"fov zoom", {"fov"}},
    {"gamma brightness dark", {"gamma"}},
    {"motion", {"gyro_enable", "gyro_mode"}},
    {"sensitivity sens",
     {"gyro_pitchsensitivity", "gyro_rollsensitivity", "gyro_yawsensitivity", "sensitivity"}},
    {"hit feedback", {"hitmarker_shape", "hitmarker_size", "hud_hitmarkers"}},
    {"framerate frame rate limit cap", {"host_maxfps"}},
    {"damage direction", {"hud_damageindicator"}},
    {"interface layout status bar sbar modern classic custom", {"hud_preset"}},
    {"hold", {"in_toggleattack", "in_togglerun"}},
    {"flick stick", {"joy_flick", "joy_flick_time"}},
    {"icons prompts xbox playstation", {"joy_glyphs"}},
    {"inverted flip y axis", {"joy_invert", "m_invert", "touch_invert"}},
    {"vibration haptics force feedback", {"joy_rumble"}},
    {"sensitivity sens gamepad controller", {"joy_sensitivity_pitch", "joy_sensitivity_yaw"}},
    {"soundtrack", {"menu_music"}},
    {"anisotropic af texture filtering", {"r_anisotropy"}},
    {"gore decals",
     {"r_blood", "r_blood_amount", "r_blood_gibs", "r_blood_quality", "r_blood_size", "r_blood_wounds"}},
    {"light lighting glow bright", {"r_bloom"}},
    {"light glow", {"r_bloom_bright", "r_bloom_intensity", "r_bloom_quality", "r_bloom_size"}},
    {"colorblind colourblind protanopia deuteranopia tritanopia", {"r_colorblind"}},
    {"light lighting lit colour", {"r_coloredlight"}},
    {"gibs physics", {"r_debris", "r_debris_gibs", "r_debris_quality", "r_debris_shrapnel"}},
    {"banding noise", {"r_dither"}},
    {"gun weapon hands", {"r_drawviewmodel"}},
    {"light lighting dlight", {"r_dynamic"}},
    {"particles effects", {"r_enhancedfx", "r_enhancedparticles", "r_impact_fx", "r_particle_quality"}},
    {"remaster models", {"r_enhancedmodels"}},
    {"liquid lava slime", {"r_enhancedwater", "r_water_quality"}},
    {"haze mist", {"r_fog", "r_skyfog"}},
    {"decals bullet holes", {"r_impact_bullets", "r_impact_nails", "r_impact_scorches"}},
    {"lerp smooth interpolation", {"r_lerpmodels", "r_lerpmove"}},
    {"blur", {"r_motionblur", "r_motionblur_amount", "r_motionblur_quality", "r_speedblur"}},
    {"aa msaa antialiasing jaggies smoothing", {"r_msaa"}},
    {"effects", {"r_particles"}},
    {"portals", {"r_portal_quality", "r_teleportwindows"}},
    {"resolution scaling performance", {"r_renderscale"}},
    {"light lighting", {"r_shadow_quality", "r_shadow_realtime_dlight_shadows"}},
    {"light lighting shadows dlight", {"r_shadow_realtime_dlight"}},
    {"palette software retro", {"r_softemu"}},
    {"ssao shadows", {"r_ssao"}},
    {"pixelated nearest linear smooth textures", {"r_texfilter"}},
    {"mirror ray tracing rtx", {"r_water_reflections", "r_water_reflections_amount"}},
    {"transparent transparency alpha see-through", {"r_wateralpha", "r_watertranslucency"}},
    {"water distortion", {"r_waterwarp"}},
    {"walk run landing surface steps", {"s_footsteps", "s_footsteps_volume"}},
    {"hitsound killsound feedback", {"s_hitfeedback"}},
    {"binaural 3d headphones spatial audio", {"s_hrtf"}},
    {"fade transition soundtrack", {"s_music_crossfade"}},
    {"walls doors muffle obstruction", {"s_occlusion"}},
    {"echo room cavern hall acoustics", {"s_reverb", "s_reverb_amount"}},
    {"mixer volume mix balance", {"s_vol_ambient", "s_vol_monsters", "s_vol_weapons", "s_vol_world"}},
    {"underwater muffle lowpass filter liquid", {"snd_waterfx"}},
    {"checkpoint", {"sv_autosave"}},
    {"checkpoint key silver gold", {"sv_autosave_key"}},
    {"flash epilepsy photosensitivity", {"v_flashscale"}},
    {"recoil", {"v_gunkick"}},
    {"ssaa antialiasing aa downsampling", {"vid_fsaamode"}},
    {"vertical sync tearing", {"vid_vsync"}},
    {"sfx effects audio loudness", {"volume"}},
};

} // namespace

// Chooses the table by what the entry is: a page by the last page of its path, a submenu row by
// the page it opens, a binding by its command, the four setting kinds by the setting's name, the
// rest by kind. An empty view is a normal result. The view points at a string literal, never into
// the entry, so it may outlive the entry.
std::string_view search_keywords(const OptionTreeEntry& e) {
    if (e.kind == OptionTreeEntry::kPageEntry) {
        // Starting from path[0] means a path of nothing but 255 yields 255, for which
        // page_keywords returns an empty view.
        MenuPage last = e.path[0];
        // The last slot that is not 255 wins, so the words are those of the page itself and not of
        // the pages leading to it: {2, 13, 14, 255} ends at 14, "Gyro & Flick Stick", and gives
        // "motion flick stick controller".
        for (uint8_t p : e.path)
            if (p != 255) last = p;
        return page_keywords(last);
    }
    const MenuItem& item = e.item;
    switch (item.kind) {
    case MenuItemKind::Submenu:
        return page_keywords(static_cast<MenuPage>(item.number));
    case MenuItemKind::KeyBinding:
        for (const auto& [command, words] : kCommandKeywords)
            if (command == item.command) return words;
        // An unlisted command ends here without words; kind_keywords is not asked for binding
        // rows.
        return {};
    case MenuItemKind::Slider:
    case MenuItemKind::Toggle:
    case MenuItemKind::Choice:
    case MenuItemKind::TextField:
        // The comparison is exact and case-sensitive. For "m_invert" the scan passes "joy_invert"
        // in the same group, then returns "inverted flip y axis".
        for (const auto& group : kCvarGroups)
            for (auto name : group.names)
                if (name == item.setting) return group.keywords;
        return {};
    default:
        // A kind that kind_keywords does not list either ends with an empty view.
        return kind_keywords(item);
    }
}

} // namespace zorva::menu
