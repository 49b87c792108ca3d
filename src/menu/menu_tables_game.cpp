// The tables of the custom-game, add-on, demo and multiplayer pages (28 to 52).
#include "src/menu/menu_item_builders.h"
#include "src/menu/menu_tables.h"

namespace zorva::menu {

namespace {

using namespace rows;

// The Add-ons row opens page 31, the list without a Play row. The new-game table below opens page
// 32 instead, so swapping the two numbers would put Play in the wrong flow.
constexpr MenuItem kCustomize[] = {submenu("Gameplay Modifiers", 30), submenu("Add-ons", 31)};
// Play is action 3 here and again at the end of page 32, so the game can be started from either
// page. Page 30 is shared with kCustomize and has no Play row, so the player must go back from it
// to start.
constexpr MenuItem kNewGameCustomize[] = {submenu("Gameplay Modifiers", 30), submenu("Add-ons", 32),
                                          action("Play", 3)};

// Values are multipliers, so "125%" carries 1.25. The list serves both damage taken and enemy
// health, so a new entry shows up in both rows.
constexpr MenuChoice kScale8[] = {{"25%", 0.25f},  {"50%", 0.5f},  {"75%", 0.75f}, {"100%", 1},
                                  {"125%", 1.25f}, {"150%", 1.5f}, {"200%", 2},    {"300%", 3}};
constexpr MenuChoice kAmmo[] = {{"50%", 0.5f}, {"75%", 0.75f}, {"100%", 1}, {"150%", 1.5f},
                                {"200%", 2},   {"300%", 3},    {"400%", 4}};
constexpr MenuChoice kHealth[] = {{"50%", 0.5f}, {"75%", 0.75f}, {"100%", 1}, {"150%", 1.5f}, {"200%", 2}};
// The value is one less than the multiplier in the label: "3x monsters" carries 2, and 0 leaves
// the feature off. Code that reads modifier_horde must not take it for the multiplier itself.
constexpr MenuChoice kHorde[] = {{"off", 0}, {"2x monsters", 1}, {"3x monsters", 2}, {"4x monsters", 3}};
// Here the value is the number of jumps itself, so the ordinary setting is 1 and the list offers
// no 0.
constexpr MenuChoice kJumps[] = {{"single", 1}, {"double", 2}, {"triple", 3}};

// Page 30, reached from both page 28 and page 29. A modifier added here also needs to be covered
// by whatever handles action 9, or "Reset to Defaults" would leave it as it was.
constexpr MenuItem kModifiers[] = {
    choice("Damage Taken", "modifier_damagetaken", kScale8),
    choice("Enemy Health", "modifier_enemyhealth", kScale8),
    choice("Ammo Pickups", "modifier_ammo", kAmmo),
    choice("Health Pickups", "modifier_health", kHealth),
    choice("Extra Monsters", "modifier_horde", kHorde),
    toggle("Pistol Start", "modifier_pistolstart"),
    toggle("No Manual Saves", "modifier_nosaves"),
    toggle("Infinite Ammo", "modifier_infiniteammo"),
    toggle("Health Regeneration", "modifier_regen"),
    toggle("No Fall Damage", "modifier_nofalldamage"),
    toggle("No Drowning", "modifier_nodrown"),
    toggle("No Self Damage", "modifier_noselfdamage"),
    choice("Jumps", "modifier_jumps", kJumps),
    action("Reset to Defaults", 9),
};

// The rows are written once so that pages 31 and 32 can't drift apart. The list ends without a
// comma, which lets a table close right after it or go on with ", action(...)". Where an add-on
// has a settings row, that row follows its toggle, and its number must match a case in
// game_page_items: 38 gives kHookshot, 35 gives kRailgun. The numbers don't follow row order, so
// don't renumber them by position.
#define ZORVA_ADDON_ROWS                                                                                     \
    toggle("Portal Gun", "addon_portalgun"), submenu("Portal Gun Settings", 33),                             \
        toggle("Boomerang", "addon_boomerang"), submenu("Boomerang Settings", 34),                           \
        toggle("Stickybomb Launcher", "addon_sticky"), toggle("Hookshot", "addon_hookshot"),                 \
        submenu("Hookshot Settings", 38), toggle("Railgun", "addon_railgun"),                                \
        submenu("Railgun Settings", 35), toggle("Goggles", "addon_goggles"),                                 \
        submenu("Goggles Settings", 41), toggle("Dodge / Dive", "addon_dodge"),                              \
        toggle("Bullet Time", "addon_bullet_time"), submenu("Bullet Time Settings", 43),                     \
        toggle("Projectile Shotguns", "addon_projectile_shotguns"),                                          \
        submenu("Projectile Shotguns Settings", 42), toggle("Hitstop", "addon_hitstop"),                     \
        submenu("Hitstop Settings", 44)
constexpr MenuItem kAddons[] = {ZORVA_ADDON_ROWS};
// Same rows as kAddons plus Play, which stays last because it is appended after the macro.
constexpr MenuItem kNewGameAddons[] = {ZORVA_ADDON_ROWS, action("Play", 3)};
#undef ZORVA_ADDON_ROWS

// The settings tables hold their own kLowMedHigh and kLowHigh. Both sit in unnamed namespaces, so
// the names don't clash, but an edit to one copy doesn't reach the other. "r_portal_quality" is
// offered through both copies of this list, here on page 33 and on page 4, so the two must keep
// the same values.
constexpr MenuChoice kLowMedHigh[] = {{"low", 0}, {"medium", 1}, {"high", 2}};
constexpr MenuChoice kLowHigh[] = {{"low", 0}, {"high", 1}};
constexpr MenuChoice kPortalMax[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
// The steps are not even: after 4 comes 6, with no 5. "Off" is 0, whereas kPortalMax starts at 1
// and has no off entry.
constexpr MenuChoice kPortalDepth[] = {{"Off", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"6", 6}};

// Slider numbers are the low end, the high end and the step. The view distance runs from 512 to
// 8192 by 512, which is 15 steps and so 16 positions; a range that isn't a whole number of steps
// would leave the top end off the grid.
constexpr MenuItem kPortalGun[] = {
    toggle("See Through Portals", "addon_portal_view"),
    choice("Portal View Quality", "r_portal_quality", kLowMedHigh),
    choice("Live Portal Views", "addon_portal_max", kPortalMax),
    slider("Live View Distance", "addon_portal_dist", 512, 8192, 512),
    choice("Portal Recursion", "addon_portal_depth", kPortalDepth),
};
constexpr MenuItem kBoomerang[] = {
    slider("Stun Duration", "addon_boomerang_stun", 1, 10, 0.5f),
    slider("Flight Speed", "addon_boomerang_speed", 300, 1500, 100),
};
// The stored value is the colour's number, not a colour, so inserting an entry in the middle and
// renumbering would change what a saved setting means. Append new colours with the next number, 6.
constexpr MenuChoice kRailColour[] = {{"Blue", 0},   {"Green", 1},  {"Red", 2},
                                      {"Yellow", 3}, {"Purple", 4}, {"White", 5}};
constexpr MenuItem kRailgun[] = {
    slider("Damage", "addon_rail_damage", 25, 300, 25),
    choice("Trail Colour", "addon_rail_color", kRailColour),
};
constexpr MenuItem kGel[] = {choice("Gel Quality", "addon_gel_quality", kLowHigh)};
constexpr MenuItem kWasher[] = {
    slider("Push", "addon_washer_push", 0.25f, 3, 0.25f),
    choice("Jet Quality", "addon_washer_quality", kLowHigh),
};
// The range slider goes from 256 to 4096 by 128, which is 30 steps. The surface rows are separate
// switches, so they can be combined freely or all be off.
constexpr MenuItem kHookshot[] = {
    slider("Hookshot Range", "addon_hook_range", 256, 4096, 128),
    toggle("Hook Wood", "addon_hook_wood"),
    toggle("Hook Metal", "addon_hook_metal"),
    toggle("Hook Stone", "addon_hook_stone"),
    toggle("Hook Enemies", "addon_hook_enemies"),
};
constexpr MenuItem kCable[] = {
    slider("Cable Length", "addon_cable_length", 128, 2048, 64),
    toggle("Plug Into Metal", "addon_cable_metal"),
    slider("Bolt Damage", "addon_cable_damage", 5, 100, 5),
};
constexpr MenuItem kSticky[] = {slider("Explosion Damage", "addon_sticky_damage", 25, 300, 25)};
// Intensity stops at 0.25, so this row can't bring the effect down to nothing, while noise does go
// down to 0.
constexpr MenuItem kGoggles[] = {
    choice("Goggle Glow Quality", "addon_goggles_quality", kLowMedHigh),
    slider("Goggle Intensity", "addon_goggles_intensity", 0.25f, 3, 0.25f),
    slider("Goggle Noise", "addon_goggles_noise", 0, 2, 0.25f),
};
// Action 6 belongs to this page's reset. Bullet time uses 7, and the two hitstop pages share 8.
constexpr MenuItem kShotguns[] = {
    slider("Projectile Speed (units/s)", "addon_shotgun_speed", 100, 30000, 100),
    action("Reset to Defaults", 6),
};
constexpr MenuChoice kHoldToggle[] = {{"Hold", 0}, {"Toggle", 1}};
// Neither meter slider reaches 0: the duration starts at 1 and the regen at 0.1. Doing without the
// meter is the job of the toggle above them.
constexpr MenuItem kBulletTime[] = {
    choice("Activation", "addon_bullet_time_toggle", kHoldToggle),
    toggle("Use Bullet Time Meter", "addon_bullet_time_meter"),
    slider("Meter Duration (real seconds)", "addon_bullet_time_duration", 1, 60, 1),
    slider("Regen (seconds per second)", "addon_bullet_time_regen", 0.1f, 10, 0.1f),
    action("Reset to Defaults", 7),
};
constexpr MenuChoice kHitstopWeapons[] = {
    {"All", 0}, {"Melee only", 1}, {"Ranged only", 2}, {"Explosives only", 3}};
// Page 44 holds the common hitstop rows and links to page 45 for the rest. Both pages end in the
// same action 8, so a reset chosen on either one runs the same action, not one limited to the rows
// on display.
constexpr MenuItem kHitstop[] = {
    choice("Weapons", "addon_hitstop_weapons", kHitstopWeapons),
    slider("Freeze Duration (ms)", "addon_hitstop_duration", 10, 250, 10),
    slider("Kill Bonus (x)", "addon_hitstop_kill_bonus", 1, 4, 0.25f),
    slider("Screen Shake", "addon_hitstop_shake", 0, 1, 0.1f),
    submenu("Advanced Settings", 45),
    action("Reset to Defaults", 8),
};
constexpr MenuChoice kHitstopTargets[] = {{"All enemies", 0}, {"Tough enemies only", 1}};
// Extra time, minimum damage and cooldown may all be 0, but the longest freeze starts at 50.
constexpr MenuItem kHitstopAdvanced[] = {
    choice("Targets", "addon_hitstop_targets", kHitstopTargets),
    slider("Tough Enemy Health", "addon_hitstop_tough", 10, 1000, 10),
    slider("Extra Per 10 Damage (ms)", "addon_hitstop_scale_damage", 0, 50, 1),
    slider("Minimum Damage", "addon_hitstop_min_damage", 0, 100, 1),
    slider("Cooldown (ms)", "addon_hitstop_cooldown", 0, 1000, 10),
    slider("Longest Freeze (ms)", "addon_hitstop_max", 50, 1000, 10),
    action("Reset to Defaults", 8),
};

// Each number is the slot count itself, except that "unlimited" is 0. It is listed last, after
// 100, so the list isn't in numeric order and 0 must be handled before any "keep at most this
// many" comparison.
constexpr MenuChoice kDemoSlots[] = {{"5", 5},   {"10", 10},   {"20", 20},
                                     {"50", 50}, {"100", 100}, {"unlimited", 0}};
// Values don't follow the order of the rows, and 3 isn't offered: the third row, "no-hit", carries
// 4, while "100%" after it carries 2. Look entries up by value, never by position. The list serves
// both the personal-best row and the ghost row.
constexpr MenuChoice kBests[] = {{"off", 0}, {"any%", 1}, {"no-hit", 4}, {"100%", 2}, {"100% no-hit", 5}};
constexpr MenuChoice kDemoBar[] = {{"off", 0}, {"auto", 1}, {"always", 2}};
constexpr MenuItem kDemos[] = {
    toggle("Auto-Record Demos", "cl_autodemo"),
    choice("Auto-Demo Slots", "cl_autodemo_slots", kDemoSlots),
    choice("Keep Personal Bests", "cl_autodemo_pb", kBests),
    choice("Show Ghost", "cl_demo_ghost", kBests),
    choice("Playback Bar", "cl_demobar", kDemoBar),
    toggle("Pause at End", "cl_demo_endpause"),
    submenu("Video Recording", 47),
};

constexpr MenuChoice kFps[] = {{"30", 30}, {"60", 60}, {"120", 120}};
// Values are option numbers, not heights: "1080p" carries 2. Compare kFps, where "60" really
// carries 60.
constexpr MenuChoice kCaptureSize[] = {
    {"Same as window", 0}, {"720p", 1}, {"1080p", 2}, {"1440p", 3}, {"4K", 4}};
constexpr MenuChoice kCodec[] = {{"H.264 (MP4)", 0}, {"H.265 (MP4)", 1}, {"AV1 (MP4)", 2}, {"VP9 (WebM)", 3}};
// Here 0 is the best quality and 2 the lowest, the reverse of kLowMedHigh, so the two lists can't
// stand in for each other.
constexpr MenuChoice kQuality[] = {{"high", 0}, {"medium", 1}, {"small file", 2}};
constexpr MenuItem kVideoRecording[] = {
    choice("Frame Rate", "capture_fps", kFps),
    choice("Resolution", "capture_size", kCaptureSize),
    choice("Video Format", "capture_codec", kCodec),
    choice("Quality", "capture_quality", kQuality),
    toggle("GPU Encoding", "capture_gpu"),
    toggle("Record Audio", "capture_audio"),
    text_field("ffmpeg Program", "capture_ffmpeg", 60),
};
// Frame rate, resolution, format and GPU encoding use the same variables as page 47, so a change
// made while exporting also changes the recording settings. Quality, audio and the ffmpeg program
// can be set only on page 47. The two actions differ in scope: 10 exports the highlighted clip, 11
// the whole demo.
constexpr MenuItem kExportVideo[] = {
    choice("Frame Rate", "capture_fps", kFps),       choice("Resolution", "capture_size", kCaptureSize),
    choice("Video Format", "capture_codec", kCodec), toggle("GPU Encoding", "capture_gpu"),
    text_field("Destination", "_export_dest", 240),  text_field("File Name", "_export_name", 100),
    action("Export Highlighted Clip", 10),           action("Export Whole Demo", 11),
};
constexpr MenuItem kRenameDemo[] = {text_field("Name", "_demo_rename", 60), action("Rename", 12)};

// Action numbers are one series across pages: 0 and 1 here, 2 on the host page, 3 for Play. They
// are separate from page numbers, so action 2 has nothing to do with page 2.
constexpr MenuItem kJoinGame[] = {
    text_field("Address", "_mp_address", 40),
    action("Connect", 0),
    action("Server Browser", 1),
};
constexpr MenuChoice kMaxPlayers[] = {{"2", 2}, {"3", 3},   {"4", 4},  {"6", 6},
                                      {"8", 8}, {"12", 12}, {"16", 16}};
constexpr MenuChoice kLocalPlayers[] = {{"1", 1},
                                        {"2 split-screen", 2},
                                        {"3 split-screen", 3},
                                        {"4 split-screen", 4},
                                        {"5 split-screen", 5},
                                        {"6 split-screen", 6}};
// The variable is named for co-op, so deathmatch is its 0 and cooperative its 1.
constexpr MenuChoice kGameType[] = {{"deathmatch", 0}, {"cooperative", 1}};
constexpr MenuChoice kTeamplay[] = {{"off", 0}, {"no team damage", 1}, {"team damage", 2}};
constexpr MenuChoice kSkill[] = {{"easy", 0}, {"normal", 1}, {"hard", 2}, {"nightmare", 3}};
// A 0 means no limit, not a limit already reached; kTimeLimit below follows the same rule.
constexpr MenuChoice kFragLimit[] = {{"none", 0}, {"10", 10}, {"20", 20},  {"30", 30},
                                     {"50", 50},  {"75", 75}, {"100", 100}};
constexpr MenuChoice kTimeLimit[] = {{"none", 0}, {"5", 5},   {"10", 10}, {"15", 15},
                                     {"20", 20},  {"30", 30}, {"45", 45}, {"60", 60}};
// The map row is a special kind with no choice list in this table, unlike the rows above it, whose
// options are fixed here.
constexpr MenuItem kHostGame[] = {
    choice("Max Players", "_mp_maxplayers", kMaxPlayers),
    choice("Local Players", "_mp_localplayers", kLocalPlayers),
    choice("Game Type", "_mp_coop", kGameType),
    choice("Teamplay", "_mp_teamplay", kTeamplay),
    choice("Skill", "_mp_skill", kSkill),
    choice("Frag Limit", "_mp_fraglimit", kFragLimit),
    choice("Time Limit", "_mp_timelimit", kTimeLimit),
    special(K::MapChoice, "_mp_map"),
    action("Start Game", 2),
};
// Both colour rows use the same builder, and only the flag tells them apart: true is the shirt,
// false the pants.
constexpr MenuItem kPlayerSetup[] = {
    text_field("Name", "_cl_name", 15),
    colour("Shirt Color", true),
    colour("Pants Color", false),
};

} // namespace

// Maps a page number to its table. For example, submenu("Hitstop Settings", 44) leads to case 44
// and the six rows of kHitstop, whose own submenu row leads on to 45. The arrays have static
// storage, so the span stays valid after the return, and it takes its length from the array, so
// adding a row needs no change here. Other numbers, including the settings pages 0 to 27, give an
// empty span.
std::span<const MenuItem> game_page_items(MenuPage page) {
    switch (page) {
    case 28:
        return kCustomize;
    case 29:
        return kNewGameCustomize;
    case 30:
        return kModifiers;
    case 31:
        return kAddons;
    case 32:
        return kNewGameAddons;
    case 33:
        return kPortalGun;
    case 34:
        return kBoomerang;
    case 35:
        return kRailgun;
    case 36:
        return kGel;
    case 37:
        return kWasher;
    case 38:
        return kHookshot;
    case 39:
        return kCable;
    case 40:
        return kSticky;
    case 41:
        return kGoggles;
    case 42:
        return kShotguns;
    case 43:
        return kBulletTime;
    case 44:
        return kHitstop;
    case 45:
        return kHitstopAdvanced;
    case 46:
        return kDemos;
    case 47:
        return kVideoRecording;
    case 48:
        return kExportVideo;
    case 49:
        return kRenameDemo;
    case 50:
        return kJoinGame;
    case 51:
        return kHostGame;
    case 52:
        return kPlayerSetup;
    default:
        return {};
    }
}

} // namespace zorva::menu
