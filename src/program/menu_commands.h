// The menus as the host reaches them, and the commands that serve the menus.
//
//   kMenuNoPage ...            the page numbers the host itself names
//   MenuPort                   the menus' calls (page changes, the preset chooser) and the pages they
//                              draw; ProgramMenus is the program's, over the host's MenuState; a test
//                              puts a recording one in its place
//   ProgramMenus, MainMenuOpener   the program's menu port and the console's "open the main menu" port
//   menu_page_open(host, page) asks for a page (kMenuNoPage closes it, directly); only a page the menus
//                              draw is kept, so a page that nothing draws never takes the keys or holds
//                              the world
//   menu_shown(host)           whether a page is up: asked for and drawn
//   menu_undrawn_close(host)   forgets a page set without asking that the menus do not draw
//   menu_key(host, key[, origin])   one key of the device to the menus: their actions queued as command
//                              text of the origin that pressed the key (the player's own device: console),
//                              their sounds played as local sounds; while the window makes text, the
//                              character of a printable key comes as typed text and the list filters take
//                              that (menu_keys feeds keys that type by their numbers)
//   menu_char(host, cp)        one typed character to the menus, their sounds played
//   menu_pointer_motion(host, x, y)   the pointer (window coordinates) to the menus, their sound played
//   menu_pointer_up(host)      the first button let go: the menus' drags end
//   menu_wants_text(host)      a menu text field is under the cursor, or a list filter or search is up:
//                              typed text goes to it
//   MenuTouch, menu_pointer_touch(host, finger, phase, x, y)   a touch on a menu page: a tap clicks, a
//                              vertical drag scrolls (x and y in 0..1 of the window)
//   menu_facts_sync(host)      what the menus draw from this frame (game, gamepad, glyphs, bindings) and
//                              the first-start prompt
//   menu_command_bindings()    togglemenu, menu_main, menu_keys, menu_text, _vid_menu, menu_preset, _netmaps
#pragma once

#include "zui/exec.h"
#include "zui/ports.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::program {

struct Host;

inline constexpr uint32_t kMenuNoPage = 53, kMenuMainPage = 54, kMenuDeathPage = 61, kMenuHudEditorPage = 69;

class MenuPort {
public:
    virtual ~MenuPort() = default;
    virtual void set_page(Host&, uint32_t) {}
    virtual bool draws_page(const Host&, uint32_t) const { return false; }
    // The chooser titled "Choose a Graphics Preset".
    virtual void open_preset_chooser(Host&) {}
};

class ProgramMenus final : public MenuPort {
public:
    void set_page(Host& host, uint32_t page) override;
    bool draws_page(const Host& host, uint32_t page) const override;
    void open_preset_chooser(Host& host) override;
};

class MainMenuOpener final : public zui::MenuPort {
public:
    explicit MainMenuOpener(Host& host) : host_(host) {}
    void open_main_menu() override;

private:
    Host& host_;
};

// True when the page is up afterwards (always for kMenuNoPage).
bool menu_page_open(Host& host, uint32_t page);
bool menu_shown(const Host& host);
void menu_undrawn_close(Host& host);
// Only the user's own text reaches here (menu_keys is a command of the user's only, zcore's gate).
void menu_key(Host& host, int32_t key, zcore::CmdOrigin origin = zcore::CmdOrigin::console);
void menu_char(Host& host, char32_t cp);
void menu_pointer_motion(Host& host, float x, float y);
void menu_pointer_up(Host& host);
bool menu_wants_text(const Host& host);

struct MenuTouch {
    bool active = false, released = true, dragging = false;
    uint64_t finger = 0;
    float start_x = 0, start_y = 0, wheel_y = 0; // pixels
};
void menu_pointer_touch(Host& host, uint64_t finger, uint8_t phase, float x, float y);
void menu_facts_sync(Host& host);
// A menu sound as a local sound; without a sound system it is dropped.
void menu_local_sound(Host& host, std::string_view name);

std::span<const zui::CommandBinding> menu_command_bindings();

} // namespace zorva::program
