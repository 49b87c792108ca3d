// The tables of the settings pages reached from the options root (pages 0 to 27).
#include "src/menu/menu_item_builders.h"
#include "src/menu/menu_tables.h"

namespace zorva::menu {

namespace {

using namespace rows;

constexpr MenuChoice kOffOn[] = {{"off", 0}, {"on", 1}}; // not a table list: toggles show these
constexpr MenuChoice kLowHigh[] = {{"low", 0}, {"high", 1}};
constexpr MenuChoice kLowMedHigh[] = {{"low", 0}, {"medium", 1}, {"high", 2}};
// The value is the colour's number, not its place in the list: "grey" comes first but carries 6,
// and 0 is "white". Code that used the row position would show grey for a stored 0. The crosshair
// colours and the grenade arc share this list.
constexpr MenuChoice kColours[] = {{"grey", 6}, {"white", 0},   {"yellow", 1}, {"green", 2},
                                   {"cyan", 3}, {"magenta", 4}, {"red", 5}};
// Multipliers, with "normal" at 1; used for both the crosshair and the hit marker.
constexpr MenuChoice kSizes[] = {{"small", 0.75f}, {"normal", 1}, {"large", 1.5f}, {"huge", 2.5f}};

constexpr MenuChoice kCamera[] = {
    {"First person", 0}, {"Third person", 1}, {"Shoulder right", 2}, {"Shoulder left", 3}};
// "Off" is 0 but is listed last, so the visible positions start at 1 and a row's place doesn't
// equal its value.
constexpr MenuChoice kViewmodels[] = {{"Center", 1}, {"Right", 2}, {"Left", 3}, {"Off", 0}};
constexpr MenuChoice kAutoSwitch[] = {{"Never", 0}, {"Better weapon", 1}};
constexpr MenuChoice kDeathAction[] = {
    {"Ask", 0}, {"Most recent save", 1}, {"Select save", 2}, {"Restart level", 3}};

// Page 0. The submenu rows must name pages that settings_page_items knows, with one exception: 17
// has no table and gets an empty span, because that page draws itself. The bob slider works in
// very small units, 0 to 0.02 by 0.002, which gives ten steps; a step such as 0.1 would be larger
// than the whole range.
constexpr MenuItem kGameplay[] = {
    special(K::Language, "language"),
    toggle("Translate Console", "con_translate"),
    slider("Field of View", "fov", 60, 130, 5),
    choice("Camera", "cl_camera", kCamera),
    choice("Viewmodels", "r_drawviewmodel", kViewmodels),
    toggle("Visible Weapons", "cl_vwep"),
    slider("View Bob", "cl_bob", 0, 0.02f, 0.002f),
    toggle("Gun Kick", "v_gunkick"),
    toggle("Always Run", "cl_alwaysrun"),
    choice("Weapon Auto-Switch", "cl_autoswitch", kAutoSwitch),
    submenu("Weapon Priority", 17),
    toggle("Automap", "cl_automap"),
    submenu("Automap Settings", 18),
    choice("On Death", "cl_deathaction", kDeathAction),
    toggle("Autosave", "sv_autosave"),
    submenu("Autosave Settings", 16),
    special(K::UserDataDir),
};

// Shared by the two control tables so that a standard binding is added once and appears in both.
// It ends without a comma, so each table supplies the comma before its own rows. The second
// argument is a console command, and it may be several: Quick Save is three commands split by
// semicolons, with the message first, then a wait, then the save. Keep that order, or the message
// would no longer come ahead of the work it announces.
#define ZORVA_STANDARD_BINDINGS                                                                              \
    binding("Attack", "+attack"), binding("Weapon Wheel", "+weaponwheel"),                                   \
        binding("Next Weapon", "impulse 10"), binding("Previous Weapon", "impulse 12"),                      \
        binding("Move Forward", "+forward"), binding("Move Back", "+back"),                                  \
        binding("Strafe Left", "+moveleft"), binding("Strafe Right", "+moveright"),                          \
        binding("Jump / Swim Up", "+jump"), binding("Swim Down", "+movedown"), binding("Run", "+speed"),     \
        binding("Turn Left", "+left"), binding("Turn Right", "+right"), binding("Look Up", "+lookup"),       \
        binding("Look Down", "+lookdown"), binding("Center View", "centerview"),                             \
        binding("Automap", "automap"), binding("Scoreboard", "+showscores"),                                 \
        binding("Quick Save", "echo Quicksaving...; wait; save quick"),                                      \
        binding("Quick Load", "echo Quickloading...; wait; load quick"), binding("Quick Reset", "restart"),  \
        binding("Screenshot", "screenshot"), binding("Record Demo", "record_toggle")

// The reset row comes last: 23 standard bindings and then the reset make 24 rows.
constexpr MenuItem kControls[] = {ZORVA_STANDARD_BINDINGS, special(K::ResetBindings)};
// The four add-on bindings go between the standard ones and the reset row, which makes 28 rows and
// keeps the reset at the bottom. This table is used in place of kControls when settings_page_items
// is called with addon_bindings set.
constexpr MenuItem kControlsAddons[] = {
    ZORVA_STANDARD_BINDINGS,
    binding("Alt Fire (Add-ons)", "+attack2"),
    binding("Equipment Wheel (Add-ons)", "+equipwheel"),
    binding("Dodge / Dive (Add-ons)", "+dodge"),
    binding("Bullet Time (Add-ons)", "+bullettime"),
    special(K::ResetBindings),
};
#undef ZORVA_STANDARD_BINDINGS

// Gyro, page 14, isn't linked here; it is reached through the controller page, 13.
constexpr MenuItem kInput[] = {
    submenu("Mouse & Keyboard", 12),
    submenu("Controller", 13),
    submenu("Touchscreen", 15),
};

// Values are sample counts, so "off" is 1, one sample per pixel, and not 0. Code that tests this
// setting for being on must compare with 1, since a plain nonzero test would be true for "off"
// too.
constexpr MenuChoice kMsaa[] = {{"off", 1}, {"2x", 2}, {"4x", 4}, {"8x", 8}};
constexpr MenuChoice kRenderScale[] = {{"50%", 0.5f},   {"75%", 0.75f}, {"100%", 1},
                                       {"125%", 1.25f}, {"150%", 1.5f}, {"200%", 2}};
constexpr MenuChoice kTexFilter[] = {{"nearest", 0}, {"linear", 1}};
// As with anti-aliasing, "off" is 1, the ratio that adds no extra filtering.
constexpr MenuChoice kAniso[] = {{"off", 1}, {"2x", 2}, {"4x", 4}, {"8x", 8}, {"16x", 16}};
constexpr MenuChoice kSoftEmu[] = {{"off", 0}, {"fine", 1}, {"coarse", 2}, {"banded", 3}};
// The two named styles are numbered the opposite way round in the next list: "Classic" is 1 here
// and 2 in kParticles. The lists must stay separate even though their labels are the same.
constexpr MenuChoice kWaterWarp[] = {{"off", 0}, {"Classic", 1}, {"GLZorva", 2}};
constexpr MenuChoice kParticles[] = {{"off", 0}, {"GLZorva", 1}, {"Classic", 2}};

// Display mode and resolution come before the apply row, which belongs to those two. Their choices
// aren't listed in this table, as the rows are special kinds. Brightness is the one slider that
// passes a fifth argument, true; dropping it would still compile only if the builder has a
// default, as the other sliders rely on, and would then quietly change the row.
constexpr MenuItem kGraphics[] = {
    special(K::DisplayMode),
    special(K::Resolution),
    special(K::ApplyDisplay),
    toggle("VSync", "vid_vsync"),
    slider("Max FPS", "host_maxfps", 60, 500, 10),
    choice("Anti-aliasing", "r_msaa", kMsaa),
    toggle("Supersampling", "vid_fsaamode"),
    choice("Render Scale", "r_renderscale", kRenderScale),
    choice("Texture Filter", "r_texfilter", kTexFilter),
    choice("Anisotropic", "r_anisotropy", kAniso),
    choice("8-bit Color", "r_softemu", kSoftEmu),
    toggle("Dithering", "r_dither"),
    slider("Brightness", "gamma", 0.5f, 1.5f, 0.05f, true),
    slider("Contrast", "contrast", 1, 2, 0.1f),
    choice("Underwater FX", "r_waterwarp", kWaterWarp),
    choice("Particles", "r_particles", kParticles),
    toggle("Dynamic Lights", "r_dynamic"),
    toggle("Colored Lighting", "r_coloredlight"),
    toggle("HDR Lightmaps", "r_hdr_lightmaps"),
    toggle("Directional Lighting", "r_deluxemapping"),
    slider("Light Specular", "r_deluxemapping_specular", 0, 1, 0.05f),
    toggle("Enhanced Models", "r_enhancedmodels"),
    toggle("Fog", "r_fog"),
    slider("Sky Fog", "r_skyfog", 0, 1, 0.1f),
    toggle("Interpolate Animation", "r_lerpmodels"),
    toggle("Interpolate Movement", "r_lerpmove"),
};

constexpr MenuChoice kSsao[] = {{"off", 0}, {"low", 1}, {"medium", 2}, {"high", 3}};

// Most effects here are an on/off row followed by a link to their details, such as Bloom and then
// page 22. The detail pages hold no master switch, so the toggle has to stay on this page.
// "r_portal_quality" is also offered on the portal gun page, 33, so the two rows show one shared
// setting.
constexpr MenuItem kEnhancements[] = {
    choice("Ambient Occlusion", "r_ssao", kSsao),
    toggle("Motion Blur", "r_motionblur"),
    choice("Motion Blur Quality", "r_motionblur_quality", kLowHigh),
    slider("Motion Blur Amount", "r_motionblur_amount", 0.1f, 2, 0.1f),
    toggle("Speed Blur", "r_speedblur"),
    toggle("Bloom", "r_bloom"),
    submenu("Bloom Settings", 22),
    toggle("Real-time Dynamic Lights", "r_shadow_realtime_dlight"),
    submenu("Real-time Light Settings", 23),
    submenu("Screen Shader", 27),
    toggle("Enhanced FX", "r_enhancedfx"),
    submenu("FX Settings", 26),
    toggle("Enhanced Water", "r_enhancedwater"),
    submenu("Water Settings", 21),
    toggle("See-through Teleporters", "r_teleportwindows"),
    choice("Portal View Quality", "r_portal_quality", kLowMedHigh),
    toggle("Debris", "r_debris"),
    submenu("Debris Settings", 24),
};

// The main sliders go down to 0, but reverb amount stops at 0.25 and footstep volume at 0.1. Those
// two effects are turned off by the toggles above them, not by their sliders.
constexpr MenuItem kAudio[] = {
    slider("Sound Volume", "volume", 0, 1, 0.1f),
    slider("Music Volume", "bgmvolume", 0, 1, 0.1f),
    submenu("Volume Mix", 6),
    special(K::Soundtrack, "s_soundtrack"),
    slider("Music Crossfade", "s_music_crossfade", 0, 3, 0.25f),
    toggle("Main Menu Music", "menu_music"),
    toggle("Underwater Muffling", "snd_waterfx"),
    toggle("Environmental Reverb", "s_reverb"),
    slider("Reverb Amount", "s_reverb_amount", 0.25f, 2, 0.25f),
    toggle("3D Binaural Audio", "s_hrtf"),
    toggle("Sound Occlusion", "s_occlusion"),
    toggle("Footsteps", "s_footsteps"),
    slider("Footstep Volume", "s_footsteps_volume", 0.1f, 1.5f, 0.1f),
    toggle("Hit & Kill Sounds", "s_hitfeedback"),
    submenu("Hit Sound", 7),
    submenu("Kill Sound", 8),
};

// Four sliders with the same range, 0 to 1 by 0.1. The top is 1, so a group can be turned down
// from here but not set above full level.
constexpr MenuItem kVolumeMix[] = {
    slider("Ambient", "s_vol_ambient", 0, 1, 0.1f),
    slider("Weapons & Player", "s_vol_weapons", 0, 1, 0.1f),
    slider("Monsters", "s_vol_monsters", 0, 1, 0.1f),
    slider("World & Pickups", "s_vol_world", 0, 1, 0.1f),
};

// One list for both feedback pages, so hit and kill sounds offer the same set and a given number
// means the same sound on each.
constexpr MenuChoice kFeedbackSounds[] = {{"Click", 0}, {"Tick", 1}, {"Pop", 2},   {"Blip", 3}, {"Chime", 4},
                                          {"Clink", 5}, {"Thud", 6}, {"Knock", 7}, {"Coin", 8}};

// P must be a string literal, because the compiler joins it to the literal next to it: with
// "s_hit_", P "kind" becomes "s_hit_kind". A variable in its place wouldn't compile. ACTION is the
// number run by the preview row and has to differ between the pages so that each plays its own
// sound. Every suffix added here needs a matching variable under both prefixes.
#define ZORVA_FEEDBACK_PAGE(P, ACTION)                                                                       \
    choice("Sound", P "kind", kFeedbackSounds), action("Preview Sound", ACTION),                             \
        slider("Volume", P "volume", 0, 1, 0.05f), slider("Time Stretch", P "length", 0.25f, 3, 0.25f),      \
        slider("Playback Speed", P "speed", 0.5f, 2, 0.1f), slider("Pitch", P "pitch", 0.5f, 2, 0.1f),       \
        slider("Bass", P "bass", -12, 12, 1), slider("Treble", P "treble", -12, 12, 1),                      \
        slider("Drive", P "drive", 0, 1, 0.1f), slider("Echo", P "echo", 0, 1, 0.1f),                        \
        slider("Reverb", P "reverb", 0, 1, 0.1f)
// Preview is action 4 here and 5 on the kill page; with the numbers swapped, each page would
// preview the other's sound.
constexpr MenuItem kHitSound[] = {ZORVA_FEEDBACK_PAGE("s_hit_", 4)};
constexpr MenuItem kKillSound[] = {ZORVA_FEEDBACK_PAGE("s_kill_", 5)};
#undef ZORVA_FEEDBACK_PAGE

constexpr MenuChoice kColorBlind[] = {{"off", 0}, {"protanopia", 1}, {"deuteranopia", 2}, {"tritanopia", 3}};
// Speeds are multipliers, and none is above 1. 0.9f and 0.6f have no exact binary form, so 0.9f ==
// 0.9 is false: match a stored value against float literals or with a small tolerance.
constexpr MenuChoice kGameSpeed[] = {
    {"100%", 1}, {"90%", 0.9f}, {"75%", 0.75f}, {"60%", 0.6f}, {"50%", 0.5f}};

// Auto-aim is switched on here, while its mode, cone and range are on page 19.
constexpr MenuItem kAccessibility[] = {
    toggle("Reduce Motion", "a11y_reducemotion"),
    slider("Screen Flashes", "v_flashscale", 0, 1, 0.1f),
    choice("Color Filter", "r_colorblind", kColorBlind),
    toggle("Sound Captions", "cl_captions"),
    toggle("Toggle Attack", "in_toggleattack"),
    toggle("Toggle Run", "in_togglerun"),
    choice("Game Speed", "a11y_gamespeed", kGameSpeed),
    toggle("Auto-aim", "assist_autoaim"),
    submenu("Auto-aim Settings", 19),
};

// The value scales time, so "off" is 1, meaning full speed, and smaller numbers are slower. A zero
// would not mean off here but a standstill.
constexpr MenuChoice kWheelSlow[] = {
    {"off", 1}, {"half speed", 0.5f}, {"quarter speed", 0.25f}, {"10% speed", 0.1f}};

// Edit HUD is action 13, which is not page 13, the controller page. The numbers given to action
// and to submenu are separate series, so the builder decides what a number means.
constexpr MenuItem kHud[] = {
    special(K::HudPreset, "hud_preset"),
    action("Edit HUD", 13),
    submenu("Crosshair", 11),
    toggle("Directional Damage", "hud_damageindicator"),
    choice("Weapon Wheel Slowdown", "cl_wheel_timescale", kWheelSlow),
    toggle("Modern Console", "con_modern"),
};

constexpr MenuChoice kCrosshairShape[] = {{"cross", 0},       {"gap cross", 1}, {"dot", 2},
                                          {"cross + dot", 3}, {"T", 4},         {"box", 5}};
// Numbered apart from the crosshair shapes: 2 is "diamond" here but "dot" there, so the two shape
// settings can't share drawing code that goes by number alone.
constexpr MenuChoice kHitmarkerShape[] = {{"diagonal streaks", 0}, {"short diagonals", 1},
                                          {"diamond", 2},          {"double diagonals", 3},
                                          {"double chevrons", 4},  {"broken square", 5}};

// The three colour rows use the same list but separate variables. The target and kill colours each
// follow the toggle that puts them to use.
constexpr MenuItem kCrosshair[] = {
    toggle("Crosshair", "crosshair"),
    choice("Crosshair Shape", "crosshair_shape", kCrosshairShape),
    choice("Crosshair Size", "crosshair_size", kSizes),
    toggle("Crosshair Outline", "crosshair_outline"),
    choice("Normal Color", "crosshair_color", kColours),
    toggle("Change Color on Target", "crosshair_ontarget"),
    choice("On Target Color", "crosshair_targetcolor", kColours),
    toggle("Change Color on Kill", "crosshair_onkill"),
    choice("On Kill Color", "crosshair_killcolor", kColours),
    toggle("Hit Markers", "hud_hitmarkers"),
    choice("Hitmarker Type", "hitmarker_shape", kHitmarkerShape),
    choice("Hitmarker Size", "hitmarker_size", kSizes),
    toggle("Grenade Arc", "assist_grenadearc"),
    submenu("Grenade Arc Settings", 20),
};

constexpr MenuItem kMouse[] = {
    slider("Mouse Speed", "sensitivity", 1, 11, 0.5f),
    toggle("Invert Mouse", "m_invert"),
};

constexpr MenuChoice kGlyphs[] = {{"auto", 0}, {"xbox", 1}, {"playstation", 2}, {"nintendo", 3}};

// Rumble moves in quarters from 0 to 1, so it has five positions, and the lowest serves as its off
// setting; there is no separate toggle.
constexpr MenuItem kController[] = {
    slider("Stick Look Yaw", "joy_sensitivity_yaw", 60, 480, 20),
    slider("Stick Look Pitch", "joy_sensitivity_pitch", 40, 300, 10),
    toggle("Invert Stick", "joy_invert"),
    toggle("Aim Assist", "aim_assist"),
    slider("Aim Slowdown", "aim_slowdown", 0, 1, 0.1f),
    slider("Aim Rotation", "aim_rotation", 0, 1, 0.1f),
    submenu("Gyro", 14),
    slider("Rumble", "joy_rumble", 0, 1, 0.25f),
    choice("Button Glyphs", "joy_glyphs", kGlyphs),
};

constexpr MenuChoice kAimStyle[] = {{"2D aiming", 0}, {"flick stick", 1}};
// The last two modes are opposites for the same held button: 1 pauses the gyro while it is down, 2
// runs it only while it is down.
constexpr MenuChoice kGyroMode[] = {{"always", 0}, {"off while held", 1}, {"only while held", 2}};

// Roll is the one sensitivity that goes below zero, from -10 to 10, so its sign can reverse the
// direction. Its step of 0.25 is exact in binary, so moving up from -10 lands on exactly 0 after
// 40 steps, and roll can be switched off cleanly.
constexpr MenuItem kGyro[] = {
    toggle("Gyro Aiming", "gyro_enable"),
    choice("Aim Style", "joy_flick", kAimStyle),
    choice("Gyro Active", "gyro_mode", kGyroMode),
    slider("Yaw Sensitivity", "gyro_yawsensitivity", 0, 10, 0.25f),
    slider("Pitch Sensitivity", "gyro_pitchsensitivity", 0, 10, 0.25f),
    slider("Roll Sensitivity", "gyro_rollsensitivity", -10, 10, 0.25f),
    slider("Noise Filter", "gyro_noise_thresh", 0, 5, 0.25f),
    slider("Flick Time", "joy_flick_time", 0.05f, 0.5f, 0.025f),
};

constexpr MenuChoice kTouch[] = {{"off", 0}, {"auto", 1}, {"always", 2}};

constexpr MenuItem kTouchscreen[] = {
    choice("Touch Controls", "touch_enable", kTouch),
    slider("Look Speed", "touch_sensitivity", 0.25f, 3, 0.25f),
    toggle("Invert Look", "touch_invert"),
    slider("Button Size", "touch_size", 0.5f, 2, 0.25f),
    slider("Opacity", "touch_opacity", 0.1f, 1, 0.1f),
};

// "none" is 0, so the timer code has to treat 0 as no timer and not as an interval that has always
// run out.
constexpr MenuChoice kAutosaveTimer[] = {{"none", 0}, {"5", 5},   {"10", 10}, {"15", 15},
                                         {"20", 20},  {"30", 30}, {"45", 45}, {"60", 60}};

// At least one autosave is kept, as the slider starts at 1. Turning autosaves off is done by the
// toggle on page 0, not here.
constexpr MenuItem kAutosave[] = {
    slider("Autosaves to Keep", "sv_autosave_keep", 1, 10, 1),
    choice("Autosave Timer", "sv_autosave_interval", kAutosaveTimer),
    toggle("Save on Level Entry", "sv_autosave_entry"),
    toggle("Save on Secret Found", "sv_autosave_secret"),
    toggle("Save on Picking Up Key", "sv_autosave_key"),
    toggle("Save on All Secrets Found", "sv_autosave_secrets"),
    toggle("Save on All Enemies Killed", "sv_autosave_monsters"),
};

constexpr MenuChoice kAutomapView[] = {{"3D wireframe", 0}, {"Top-down", 1}};
constexpr MenuChoice kAutomapDisplay[] = {{"Framed panel", 0}, {"Center overlay", 1}};
constexpr MenuChoice kAutomapReveal[] = {{"Explored only", 0}, {"Full map", 1}};

// Opacity starts at 0.2, so the map can't be made invisible with this row; hiding it is left to
// the Automap toggle on page 0.
constexpr MenuItem kAutomap[] = {
    choice("View Mode", "cl_automap_view", kAutomapView),
    choice("Display", "cl_automap_display", kAutomapDisplay),
    toggle("Rotate with Player", "cl_automap_rotate"),
    choice("Reveal", "cl_automap_reveal", kAutomapReveal),
    slider("Zoom", "cl_automap_zoom", 0.5f, 3, 0.25f),
    slider("Opacity", "cl_automap_alpha", 0.2f, 1, 0.1f),
    toggle("Show Markers", "cl_automap_markers"),
};

constexpr MenuChoice kAutoaimMode[] = {{"Hold lock-on", 0}, {"Toggle auto-aim", 1}};

// Range goes from 128 to 4096 by 128, which is 31 steps; starting at 0 would allow a range in
// which nothing could be picked.
constexpr MenuItem kAutoaim[] = {
    choice("Mode", "assist_autoaim_mode", kAutoaimMode),
    toggle("Lock Indicator", "assist_autoaim_indicator"),
    toggle("Reacquire While Held", "assist_autoaim_reacquire"),
    slider("Acquisition Cone", "assist_autoaim_cone", 1, 30, 1),
    slider("Maximum Range", "assist_autoaim_range", 128, 4096, 128),
};

constexpr MenuChoice kArcStyle[] = {{"solid", 0}, {"dashed", 1}};

// Uses the crosshair's colour list, so a stored 0 is white here as well.
constexpr MenuItem kGrenadeArc[] = {
    choice("Style", "assist_grenadearc_style", kArcStyle),
    choice("Color", "assist_grenadearc_color", kColours),
    slider("Opacity", "assist_grenadearc_alpha", 0.1f, 1, 0.1f),
};

constexpr MenuChoice kReflections[] = {{"off", 0}, {"planar", 1}, {"ray traced", 2}};

// Opacity may go to 0, but the ripple, caustic and reflection strengths may not. Those three are
// turned off by their own rows: two toggles, and the "off" entry of Reflections.
constexpr MenuItem kWater[] = {
    choice("Water Quality", "r_water_quality", kLowHigh),
    toggle("Translucent Water", "r_watertranslucency"),
    slider("Water Opacity", "r_wateralpha", 0, 1, 0.1f),
    toggle("Ripples", "r_waterripples"),
    slider("Ripple Intensity", "r_waterripples_amount", 0.1f, 2, 0.1f),
    toggle("Splashes", "r_watersplash"),
    toggle("Caustics", "r_watercaustics"),
    slider("Caustic Intensity", "r_watercaustics_amount", 0.1f, 2, 0.1f),
    choice("Reflections", "r_water_reflections", kReflections),
    slider("Reflection Strength", "r_water_reflections_amount", 0.25f, 1.5f, 0.25f),
};

constexpr MenuItem kBloom[] = {
    choice("Bloom Quality", "r_bloom_quality", kLowHigh),
    slider("Bloom Intensity", "r_bloom_intensity", 0.25f, 3, 0.25f),
    slider("Bloom Size", "r_bloom_size", 0.5f, 2, 0.1f),
    slider("Bright Surfaces", "r_bloom_bright", 0, 1, 0.1f),
};

// The switch for the lights themselves is on page 4; the toggle here covers only their shadows.
constexpr MenuItem kRealtimeLights[] = {
    toggle("Shadows", "r_shadow_realtime_dlight_shadows"),
    choice("Shadow Quality", "r_shadow_quality", kLowMedHigh),
};

constexpr MenuItem kDebris[] = {
    choice("Debris Quality", "r_debris_quality", kLowMedHigh),
    toggle("Gibs", "r_debris_gibs"),
    toggle("Shrapnel", "r_debris_shrapnel"),
    toggle("Hit Doors & Lifts", "r_debris_movers"),
    slider("Push Strength", "r_debris_force", 0, 6, 0.25f),
};

// Page 25 is two levels down: page 4 links to 26, and 26 to this one. The r_blood toggle sits on
// page 26, just above that link. The mark limit runs from 32 to 2048 by 32, so this row can't set
// it to 0.
constexpr MenuItem kBlood[] = {
    choice("Blood Quality", "r_blood_quality", kLowMedHigh),
    slider("Splatter Amount", "r_blood_amount", 1, 12, 1),
    slider("Splatter Size", "r_blood_size", 0.25f, 3, 0.25f),
    slider("Lifetime (seconds)", "r_blood_lifetime", 5, 600, 5),
    slider("Maximum Marks", "r_blood_maxmarks", 32, 2048, 32),
    toggle("Enemy Wounds", "r_blood_wounds"),
    toggle("Gib Surface Painting", "r_blood_gibs"),
};

constexpr MenuChoice kImpactFx[] = {
    {"off", 0}, {"subtle", 1}, {"normal", 2}, {"intense", 3}, {"spectacle", 4}};

// Lifetime and limit use the same ranges as the blood page but different variables, so impacts and
// blood marks are limited separately.
constexpr MenuItem kFx[] = {
    toggle("Enhanced Particles", "r_enhancedparticles"),
    choice("Particle Quality", "r_particle_quality", kLowMedHigh),
    choice("Surface Hit Effects", "r_impact_fx", kImpactFx),
    toggle("Shotgun Bullet Decals", "r_impact_bullets"),
    toggle("Physical Nail Impacts", "r_impact_nails"),
    toggle("Explosion Scorch Marks", "r_impact_scorches"),
    slider("Impact Lifetime", "r_impact_lifetime", 5, 600, 5),
    slider("Maximum Impacts", "r_impact_limit", 32, 2048, 32),
    toggle("Enhanced Blood Splatter", "r_blood"),
    submenu("Blood Splatter Settings", 25),
};

constexpr MenuChoice kShaderScope[] = {{"3D view", 0}, {"whole screen", 1}};
constexpr MenuChoice kShaderScale[] = {{"fit output", 0}, {"3D resolution", 1}};

// The preset row is a special kind and has no fixed list here, unlike the two rows after it. Reset
// stays last, as on the control pages.
constexpr MenuItem kScreenShader[] = {
    special(K::ShaderPreset, "r_shader_preset"),
    choice("Apply To", "r_shader_scope", kShaderScope),
    choice("Input Scale", "r_shader_scale", kShaderScale),
    special(K::ResetShader),
};

} // namespace

// Only page 1 looks at addon_bindings; for the other pages it has no effect. The explicit span in
// that case is needed: the two control arrays differ in length, 28 and 24 rows, so without it both
// would decay to plain pointers and the row count would be lost. The spans refer to static arrays
// and stay valid after the return. Numbers from 28 up also give an empty span, so an empty result
// doesn't by itself mean page 17.
std::span<const MenuItem> settings_page_items(MenuPage page, bool addon_bindings) {
    switch (page) {
    case 0:
        return kGameplay;
    case 1:
        return addon_bindings ? std::span<const MenuItem>(kControlsAddons) : kControls;
    case 2:
        return kInput;
    case 3:
        return kGraphics;
    case 4:
        return kEnhancements;
    case 5:
        return kAudio;
    case 6:
        return kVolumeMix;
    case 7:
        return kHitSound;
    case 8:
        return kKillSound;
    case 9:
        return kAccessibility;
    case 10:
        return kHud;
    case 11:
        return kCrosshair;
    case 12:
        return kMouse;
    case 13:
        return kController;
    case 14:
        return kGyro;
    case 15:
        return kTouchscreen;
    case 16:
        return kAutosave;
    case 18:
        return kAutomap;
    case 19:
        return kAutoaim;
    case 20:
        return kGrenadeArc;
    case 21:
        return kWater;
    case 22:
        return kBloom;
    case 23:
        return kRealtimeLights;
    case 24:
        return kDebris;
    case 25:
        return kBlood;
    case 26:
        return kFx;
    case 27:
        return kScreenShader;
    default:
        return {}; // 17: the weapon-priority page draws and takes keys itself
    }
}

// Gives code outside this file the "off" and "on" entries, since kOffOn is local to it. Position
// and value agree, so entry 0 is "off" and entry 1 is "on"; keep that order if the labels change.
// The span refers to a static array, so callers may hold on to it.
std::span<const MenuChoice> toggle_choices() {
    return kOffOn;
}

} // namespace zorva::menu
