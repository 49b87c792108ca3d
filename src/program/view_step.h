// The view step and the menu upkeep: the frame's zoom, console slide, main view and status inset, and
// the menus' per-frame facts and key repeat.
//
//   zoom_advance(fraction, direction, speed, dt)   one frame of the zoom animation
//   status_inset(height, bottoms)                  pixels of the 3D view the status elements cover
//   view_step(host, dt)                            zoom, console slide, the main player's view
//   menu_repeat_step(host)                         the held direction key repeated to the menu
//   menu_upkeep(host)                              a page set that nothing draws closed, the menus'
//                                                  facts, bindings copy, music and key repeat
//   menu_music_step(host)                          the main menu's music track
//   kMenuRepeatDelay, kMenuRepeatInterval          the repeat's timing
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace zorva::program {

struct Host;

inline constexpr double kMenuRepeatDelay = 0.35;
inline constexpr double kMenuRepeatInterval = 0.09;

struct ZoomState {
    float fraction = 0, direction = 0;
};

ZoomState zoom_advance(ZoomState z, float speed, float dt);
// Each status element as (top, height) in the virtual screen of the drawable's height.
uint32_t status_inset(uint32_t drawable_height, std::span<const std::pair<float, float>> elements);
void view_step(Host& host, double dt);
// The key that the repeat sends this frame, if any (the caller hands it to the menus).
int32_t menu_repeat_step(Host& host);
void menu_upkeep(Host& host);
// The main menu's music: track 2 while no game runs and `menu_music` is on, stopped when a game starts.
void menu_music_step(Host& host);

} // namespace zorva::program
