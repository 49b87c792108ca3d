// Random input record streams through the split-screen dispatch, with gamepads added and removed: no
// removed gamepad stays anyone's device, player 1's key target follows the menu (only a page the menus
// draw), console and chat, and the only texts queued are bindings (the touch buttons' among them),
// gestures, chat lines, lines typed at the console and the commands of the menu pages the keys reached.
#include "src/program/dispatch.h"
#include "src/program/fuzz/fuzz_host.h"
#include "src/program/split.h"

#include "tests/support/fuzz.h"
#include "zinput/bindings.h"
#include "zinput/touch.h"
#include "zserver/connect.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zorva::program;
using zinput::InputEventKind;
using zinput::InputRecord;
using zinput::RecordTag;

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {5, 1, 0, 6, 1, 5, 6, 1, 6, 1, 6, 0, 0, 96, 1, 7, 1},
        {5, 2, 0, 6, 2, 5, 6, 2, 6, 0, 2, 1, 0, 13, 1, 7, 2, 6, 2, 5, 6},
    };
});

// Menus that draw their pages or not, as the harness's bytes say.
class FuzzMenus final : public MenuPort {
public:
    bool draws = false;
    bool draws_page(const Host&, uint32_t) const override { return draws; }
};

bool allowed(std::string_view line) {
    for (std::string_view p :
         {"echo Quicksaving...", "echo Quickloading...", "wait", "save quick", "load quick", "screenshot",
          "say \"", "say_team \"", "+showscores", "-showscores", "echo bound", "menu_main"})
        if (line.starts_with(p)) return true;
    // The touch overlay's buttons are bindings of their own (the MENU button queues "togglemenu"), and a
    // held "+" button's release queues its "-" command.
    for (const zinput::TouchButton& b : zinput::kTouchButtons) {
        std::string_view command = b.command;
        if (line.starts_with(command)) return true;
        if (command.starts_with('+') && line.starts_with('-') &&
            line.substr(1).starts_with(command.substr(1)))
            return true;
    }
    return false;
}

// Every input starts from the same host: what one input's keys, menus and touches left behind (held keys,
// pressed buttons, a touch in progress, settings an option page changed, queued text) would otherwise
// make the next input's outcome depend on the inputs before it.
FuzzMenus& reset(Host& host) {
    static const zcore::CvarRegistry settings = host.cvars;
    host.cvars = settings;
    zinput::InputState input;
    input.cvars = host.input.cvars;
    host.input = std::move(input);
    host.split_command_buffer = {};
    host.delayed_commands.clear();
    host.command_player.reset();
    host.quit_requested = false;
    host.show_scores = false;
    host.intermission_continue = false;
    host.menu_touch = {};
    host.automap = {};
    auto menus = std::make_unique<FuzzMenus>();
    FuzzMenus& out = *menus;
    host.menus = std::move(menus);
    host.split_players.clear();
    zcore::cvar_set(host.cvars, "cl_splitscreen", "1");
    for (uint64_t s = 1; s < zserver::sv_slot_count(*host.server); ++s)
        if (zserver::sv_slot_active(*host.server, s)) zserver::sv_drop_client(*host.server, s, true);
    host.menu = zorva::menu::MenuState{}; // nothing of the last input's menus stays
    host.menu_page = 53;
    host.console.open = host.console.forced = host.console.chat_active = false;
    host.console.chat_text.clear();
    host.console.input_line.clear();
    host.console.cursor = 0;
    host.automap_open = false;
    host.demo_exporting = host.demo_playing = false;
    host.main_device = 0;
    host.pad_families.clear();
    host.open_pads.clear();
    host.gestures = {};
    host.command_buffer = {};
    zinput::key_bind(host.input, 'k', "echo bound", zcore::CmdOrigin::user_config);
    zinput::key_bind(host.input, 218, "+showscores", zcore::CmdOrigin::user_config);
    zinput::key_bind(host.input, 219, "menu_main", zcore::CmdOrigin::user_config);
    input_mode_sync(host); // the key target of this input's start, not of the last input's end
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& rig = fuzzing::fuzz_host();
    Host& host = *rig.host;
    FuzzMenus& menus = reset(host);
    zsupport::FuzzBytes in{data, size};
    std::vector<uint32_t> removed;
    // Once the console is up, a line typed there and entered is the user's own command; once a menu page
    // shows, the menus' own commands for the keys pressed on it are too.
    bool console_used = false, menu_used = false;
    for (int n = 0; n < 256 && !in.done(); ++n) {
        InputRecord r;
        r.tag = static_cast<RecordTag>(in.byte() % 9);
        r.instance = 1 + in.byte() % 4;
        r.family = in.byte() % 4;
        r.event.kind = static_cast<InputEventKind>(in.byte() % 10);
        r.event.down = in.byte() % 2;
        r.event.code = in.byte() % 24;
        r.event.key = static_cast<int32_t>(in.byte()) - (in.byte() % 8 == 0 ? 300 : 0);
        r.event.x = fuzzing::fuzz_float(in);
        r.event.y = fuzzing::fuzz_float(in);
        switch (in.byte() % 8) {
        case 0:
            host.menu_page = host.menu_page == 53 ? 54 : 53;
            break;
        case 1:
            host.console.chat_active = !host.console.chat_active;
            break;
        case 2:
            host.automap_open = !host.automap_open;
            break;
        case 3:
            menus.draws = !menus.draws;
            break;
        default:
            break;
        }
        host.realtime += (in.byte() % 64) / 100.0;
        if (r.tag == RecordTag::pad_added) std::erase(removed, r.instance);
        // A page that shows when the key arrives takes it, even when the key closes that page.
        if (menu_shown(host)) menu_used = true;
        split_input_dispatch(host, r);
        gamepad_hold_check(host);
        if (r.tag == RecordTag::pad_removed) removed.push_back(r.instance);
        for (uint32_t g : removed) {
            ZORVA_FUZZ_CHECK(!(host.main_device == 1 && host.main_pad == g));
            for (const auto& p : host.split_players)
                ZORVA_FUZZ_CHECK(!(p.device == SplitDeviceKind::gamepad && p.pad == g));
            ZORVA_FUZZ_CHECK(std::find(host.open_pads.begin(), host.open_pads.end(), g) ==
                             host.open_pads.end());
        }
        input_mode_sync(host);
        if (host.console.open || host.console.forced) console_used = true;
        if (menu_shown(host)) menu_used = true;
        const uint8_t want = menu_shown(host)                             ? zinput::KEY_MENU
                             : (host.console.open || host.console.forced) ? zinput::KEY_CONSOLE
                             : host.console.chat_active                   ? zinput::KEY_CHAT
                                                                          : zinput::KEY_GAME;
        ZORVA_FUZZ_CHECK(host.key_target == want);
        ZORVA_FUZZ_CHECK(host.input.key_destination == want);
        ZORVA_FUZZ_CHECK(host.console.chat_text.size() <= 255 * 4);
    }
    while (auto c = zcore::cbuf_next_command(host.command_buffer)) {
        std::string_view line = c->text;
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.empty()) ZORVA_FUZZ_CHECK(allowed(line) || console_used || menu_used);
    }
    return 0;
}
