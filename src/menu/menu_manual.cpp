// The built-in manual. One text per language in the order of the language table; a language that has no
// text of its own shows the English one.
#include "src/menu/menu_help_page.h"

namespace zorva::menu {

namespace {

// The text is a raw string literal, so backslashes and line breaks reach the reader exactly as
// typed, and the first closing parenthesis directly followed by a double quote ends it; that pair
// can't appear inside the manual. The heading marks, bold stars, numbered steps and table bars are
// part of the text itself. The last paragraph promises that help with a word opens the first
// section whose title starts with it, which makes titles and their order matter: by that rule
// "help c" means Controllers, as it stands before Customize the game and Command line and console.
constexpr std::string_view kManualEnglish = R"(# Zorva manual

Zorva plays the game from its own data: the base game in the kx1 folder, the mission packs, episodes and community mods. Press Escape to open the menu at any time, and the console key (the key left of 1) to type commands.

## Getting started

- Put the game's data folder (with its pak0.pak) beside the program, or point the program at it with -basedir or the ZORVA_BASEDIR environment variable.
- Choose **Single Player**, then **New Game** to start at the entrance map, or **Level Select** to start any map of the game or of an installed mod.
- The first start asks for a graphics preset: Classic keeps the look of the original renderer, Enhanced turns on the new lighting and effects, Low-End keeps the frame rate up on a small machine. You can change it later under Options, Graphics.
- Your settings, saves, demos and downloaded maps live in your user data folder. Options, Gameplay, User Data Directory shows it and lets you move it.

## Language

The menus, the console's own messages and this manual follow the Language row of Options, Gameplay. Every language of the list can be chosen; texts that are not translated yet are shown in English. Right-to-left languages are drawn from the right.

## Map packs

The **Map Packs** row of the main menu lists the installed mods and the maps of each. The online map archive can be browsed from there: pick a release and install it, and its maps join the list at once.

- Type to filter a list; the best matches come first.
- The sort box at the top right changes the order of the list.
- Starting a map of another mod restarts the program with that mod.

## Split-screen

Up to six players can share the screen. Set the number of local players on the Host Game page and give each player a controller; the first player may use the keyboard and mouse. Each player has their own view, HUD and key bindings.

## Controllers

Controllers work in every menu: the A button accepts, B goes back, the shoulder buttons change tabs and pages, and the button pictures follow the controller you use.

- Options, Input, Controller sets the sticks, dead zones and rumble.
- Gyro & Flick Stick turns on aiming by motion for controllers with a gyroscope.
- Options, Controls binds every action to a key or a button.

## Saving

Open Single Player, Save to save the game on a new card or over an old one, and Load to continue. Autosaves are made at the start of each level and at checkpoints; their card on the Load page opens the list of autosaves. After a death the menu offers to load the newest save, open the Load page, restart the level or return to the main menu.

## Gameplay and camera

- Options, Gameplay sets the field of view, the view bobbing, automatic weapon switching and the weapon priority.
- The automap (bound to a key under Controls) shows the explored map; it is not available in deathmatch.
- The HUD editor (Options, HUD) lets you move, scale and hide every element of the HUD and save the layout as a preset.

## Customize the game

A new game can be customized before it starts: choose **Customize** in the new-game popup.

1. Gameplay Modifiers change the rules: damage, health, enemy counts, horde mode, no manual saves and more.
2. Add-ons give new weapons and abilities (see the Add-ons section).
3. Start the game: the customizations stay with it and with its saves.

While a customized game runs, the main menu shows a Customize row for its add-ons.

## Demos

A demo records a game so it can be watched later. Type record followed by a name in the console to start recording and stop to end it. The **Demos** row of the main menu lists saved demos and the automatic recordings of each level; from there a demo can be played, renamed, kept, deleted or exported as a video.

- While a demo plays, the demo bar shows its length and lets you seek.
- Options, Demos turns the automatic recording on or off.

## Accessibility

Options, Accessibility sets the text size, subtitles for the game's sounds, reduced screen flashes and view shake, colour filters and the hold or toggle behaviour of buttons. Auto-aim settings help aiming with a controller.

## Enhancements

Options, Enhancements turns on what the original game did not have: coloured and real-time lighting, bloom, water effects, particle effects, blood and debris, impact effects and screen shaders. Each has its own page of settings; turning them off gives the classic look.

## Add-ons

Add-ons are weapons and abilities that a customized game adds to the player. Each is switched on with its row on the Add-ons page and has its own page of settings.

### Weapons

| Add-on | Fire | Notes |
|---|---|---|
| Portal Gun | Two portals | Walk or shoot through them |
| Boomerang | Throw | Comes back to you |
| Stickybomb Launcher | Stick and detonate | — |
| Hookshot | Pull yourself | Swing across gaps |
| Railgun | Piercing shot | Passes through enemies |
| Gel Sprayer | Coat surfaces | Bouncy and slippery gels |
| Powerwasher | Wash away gel | — |
| Male-to-Male Cable | Connect two things | — |

### Abilities

- Dodge: a quick side step.
- Bullet Time: slows the world while you aim.
- Hitstop: a short pause on heavy hits.
- Projectile Shotguns: shotgun pellets fly as projectiles.

## Multiplayer

- **Join Game** connects to a server by its address, or opens the server browser: its LAN tab lists servers on your network, the Internet tab those of the master servers. Filter the list by typing, sort it with Tab, mark favourites with * and connect with Enter.
- **Host Game** starts a server on your machine that others can join; choose the map, the game type and the limits.
- **Player Setup** sets your name and colours.

## Command line and console

The program takes options on its command line and commands after a '+'.

| Option | Meaning |
|---|---|
| -basedir folder | the game's data folder |
| -userdir folder | the user data folder for this run |
| -game name | play a mod |
| -dedicated | run a server without a window |
| -listen n | host a game for n players |
| -port n | the network port |
| -width n, -height n | the window size |
| +command | run a console command after start-up |

In the console, Tab completes commands and settings, the up and down keys go through the history and Ctrl+R searches it. help opens this manual; help followed by a word opens the first section whose title starts with it.
)";

} // namespace

// The parameter has no name because the language index isn't read: every value, even one beyond
// the language table, gets the same view, and no bounds check is needed. The view points at a
// string literal, which lives as long as the program, so a caller may keep it or views cut from it
// without copying. A text added for another language has to keep that lifetime; a view of a string
// built inside this function would dangle as soon as it returned.
std::string_view manual_text(uint8_t) {
    // Only the English manual is written so far; the other languages show it (their own texts take its
    // place here as they are translated).
    return kManualEnglish;
}

} // namespace zorva::menu
