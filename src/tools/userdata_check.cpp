// Helper of userdata_check.sh, which runs the built program on a user's own configuration and a mod's.
//
//   zorva_userdata_check pack <file>           writes a pack with the game's start-up script (it execs
//                                              default.cfg, config.cfg and autoexec.cfg, as a game's does)
//                                              and a default.cfg with a few bindings
//   zorva_userdata_check viewhud <file>        writes a pack with a client-side program whose view call
//                                              leaves the engine's view and fills a 4 x 4 dark red square
//                                              at the top left of the screen
//   zorva_userdata_check press <title> <key>...   under an X server: waits for the window of that title,
//                                              gives it the focus and presses and releases each key in
//                                              turn, as a person at the keyboard does ("button1" is the
//                                              left mouse button, "move:X,Y" moves the pointer to that
//                                              pixel of the window, "until:N:TEXT" waits up to a minute
//                                              until the file ZORVA_PRESS_LOG names holds N lines with
//                                              TEXT, "_" standing for a space, "MOD+KEY" holds the X key
//                                              MOD (Control_L, Shift_L) down while KEY is pressed,
//                                              anything else is an X key name; one on a shifted level is
//                                              typed with Shift)
#include "tests/support/cszc_programs.h"
#include "tests/support/pack_writer.h"

#include "zcore/fs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#if defined(ZORVA_HAVE_XTEST)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

int write_pack(const char* file) {
    zsupport::PackWriter pak;
    pak.file("zorva.rc", "exec default.cfg\nexec config.cfg\nexec autoexec.cfg\nstuffcmds\n");
    pak.file("default.cfg", "unbindall\nbind w +forward\nbind s +back\nbind MOUSE1 +attack\n");
    auto written = zcore::write_file_mkdirs(std::filesystem::path(file), pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_userdata_check: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

int write_view_hud_pack(const char* file) {
    zsupport::PackWriter pak;
    pak.file("csprogs.dat", zsupport::view_program(false, 90, 3, true));
    auto written = zcore::write_file_mkdirs(std::filesystem::path(file), pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_userdata_check: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

#if defined(ZORVA_HAVE_XTEST)
// The first mapped window below `w` whose name is `title`, or 0.
Window find_window(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool hit = std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes a;
        if (hit && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find_window(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// The lines of the file at `path` that hold `text`; none when it cannot be read.
int lines_holding(const char* path, const std::string& text) {
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    int n = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, text.c_str())) ++n;
    std::fclose(f);
    return n;
}

// "until:N:TEXT": waits (a minute at most) for the program's log to hold N lines with TEXT, so that a key
// meant for a loaded level is not pressed while a busy machine is still loading it.
bool wait_until(const char* key) {
    int want = 0, used = 0;
    if (std::sscanf(key, "until:%d:%n", &want, &used) != 1 || used == 0) return false;
    std::string text = key + used;
    std::replace(text.begin(), text.end(), '_', ' ');
    const char* log = std::getenv("ZORVA_PRESS_LOG");
    for (int tries = 0; tries < 600 && lines_holding(log, text) < want; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

int press(const char* title, int count, char** keys) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "zorva_userdata_check: no X display\n");
        return 1;
    }
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "zorva_userdata_check: the X server has no XTEST\n");
        return 1;
    }
    Window w = 0;
    for (int tries = 0; tries < 600 && !w; ++tries) {
        w = find_window(d, DefaultRootWindow(d), title);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!w) {
        std::fprintf(stderr, "zorva_userdata_check: no window \"%s\"\n", title);
        return 1;
    }
    // The program reads its start-up configs in its first frames; give it those before pressing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // ZORVA_PRESS_MS sets the time each key is held and let go (150 ms): a fast typist's few ms put a
    // line's keys into one frame of a slow program.
    const char* ms = std::getenv("ZORVA_PRESS_MS");
    const int delay_ms = ms ? std::clamp(std::atoi(ms), 1, 2000) : 150;
    for (int i = 0; i < count; ++i) {
        if (wait_until(keys[i])) continue;
        int mx = 0, my = 0;
        if (std::sscanf(keys[i], "move:%d,%d", &mx, &my) == 2) {
            XTranslateCoordinates(d, w, DefaultRootWindow(d), mx, my, &x, &y, &child);
            XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            continue;
        }
        // "MOD+KEY": the modifier held across the key's press and release.
        std::string name = keys[i];
        KeyCode held = 0;
        if (const std::size_t plus = name.find('+');
            plus != std::string::npos && plus > 0 && plus + 1 < name.size()) {
            const KeySym mod = XStringToKeysym(name.substr(0, plus).c_str());
            held = mod == NoSymbol ? 0 : XKeysymToKeycode(d, mod);
            if (!held) {
                std::fprintf(stderr, "zorva_userdata_check: no modifier in \"%s\"\n", keys[i]);
                return 1;
            }
            name = name.substr(plus + 1);
            XTestFakeKeyEvent(d, held, True, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        }
        bool button = name == "button1";
        KeyCode code = 0;
        bool shift = false;
        if (!button) {
            KeySym sym = XStringToKeysym(name.c_str());
            code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            if (!code) {
                std::fprintf(stderr, "zorva_userdata_check: no key \"%s\"\n", keys[i]);
                return 1;
            }
            // A symbol on the key's shifted level (underscore, say) is typed with Shift held.
            shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
        }
        const KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
        for (bool down : {true, false}) {
            if (shift && down) XTestFakeKeyEvent(d, shift_code, True, CurrentTime);
            if (button)
                XTestFakeButtonEvent(d, 1, down, CurrentTime);
            else
                XTestFakeKeyEvent(d, code, down, CurrentTime);
            if (shift && !down) XTestFakeKeyEvent(d, shift_code, False, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        }
        if (held) {
            XTestFakeKeyEvent(d, held, False, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        }
    }
    XCloseDisplay(d);
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "pack") == 0) return write_pack(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "viewhud") == 0) return write_view_hud_pack(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "press") == 0) {
#if defined(ZORVA_HAVE_XTEST)
        return press(argv[2], argc - 3, argv + 3);
#else
        std::fprintf(stderr, "zorva_userdata_check: built without XTEST\n");
        return 77;
#endif
    }
    std::fprintf(
        stderr, "usage: zorva_userdata_check pack <file> | viewhud <file> | press <window title> <key>...\n");
    return 2;
}
