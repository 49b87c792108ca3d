/*
 * Turns the text of key bindings into player input and supplies the bindings used when the user
 * has none. A console command reaches a handler through kBindingTable, the handler asks
 * command_input whose InputState is meant, and then changes a button, the pending impulse or the
 * weapon slot there. Buttons remember which keys hold them, so presses and releases have to carry
 * the same key number to cancel out. Default bindings take two routes: paddefaults_merge writes
 * straight into player 1's empty keys, once per mark cvar, while the reset command queues text
 * that the command buffer runs later.
 */
#include "src/program/key_commands.h"

#include "src/program/host.h"
#include "src/program/host_init.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/game_text.h"
#include "zinput/bindings.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <array>
#include <charconv>

namespace zorva::program {

using zinput::KeyButton;
using zinput::KeyNum;

// A button has two key slots, where 0 means free and -1 stands for a holder that is no real key.
// With `toggle` a press flips the button. Otherwise each new key takes a slot, and the button
// stays down until both slots are free again.
void key_button_press(KeyButton& b, KeyNum k, bool toggle) {
    if (toggle) {
        // Second press of a toggle button: it goes up here, because key_button_release ignores
        // toggle buttons. The plain assignment also drops a KB_PRESSED that was still set.
        if (b.state & zinput::KB_HELD) {
            b.key0 = b.key1 = 0;
            b.state = zinput::KB_RELEASED;
            return;
        }
        if (k != b.key0 && k != b.key1 && (b.key0 == 0 || b.key1 == 0))
            b.state |= zinput::KB_HELD | zinput::KB_PRESSED;
        // The real key is not stored, so letting go of it has nothing to match. The holder becomes
        // -1, the number a release typed at the console carries.
        b.key0 = -1;
        b.key1 = 0;
        return;
    }
    if (k == b.key0 || k == b.key1) return; // a repeat of a held key
    if (b.key0 == 0)
        b.key0 = k;
    else if (b.key1 == 0)
        b.key1 = k;
    else
        return; // two keys hold it already
    // Only the first key makes a press edge. If W holds +forward and UPARROW joins it, the second
    // key fills key1 and KB_PRESSED is not raised again.
    if (!(b.state & zinput::KB_HELD)) b.state |= zinput::KB_HELD | zinput::KB_PRESSED;
}

void key_button_release(KeyButton& b, KeyNum k, bool toggle) {
    // A toggle button changes on presses alone, so the release that follows each press must do
    // nothing.
    if (toggle) return;
    if (k == -1) {
        // Typed at the console: whatever holds it lets go.
        b.key0 = b.key1 = 0;
        b.state = zinput::KB_RELEASED;
        return;
    }
    // Free the slot of this key, and let the button go up only if the other slot is free too. With
    // W in key0 and UPARROW in key1, releasing W leaves the button held by UPARROW.
    if (k == b.key0) {
        b.key0 = 0;
        if (b.key1 != 0) return;
    } else if (k == b.key1) {
        b.key1 = 0;
        if (b.key0 != 0) return;
    } else {
        return; // released without a matching press
    }
    // KB_PRESSED is left as it is, so a press and release between two reads of the state still
    // shows both edges.
    if (b.state & zinput::KB_HELD) {
        b.state &= static_cast<uint8_t>(~zinput::KB_HELD);
        b.state |= zinput::KB_RELEASED;
    }
}

// For example "+7" and "007" give 7, while "", "+", "++7", "-1" and "7a" give no value.
std::optional<uint8_t> strict_u8_arg(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so `value` is at most 255 before the next multiplication and
        // cannot overflow. "256" goes 2, 25, 256 and is refused at the last step.
        if (value > 255) return std::nullopt; // stops long digit runs early too
    }
    return static_cast<uint8_t>(value);
}

// Stands in for default.cfg in cmd_resetbinds. That path goes through resetbinds_text, which keeps
// the bind and alias lines only, so a reset does not run the settings at the end, such as gamma or
// volume.
const std::string_view kBuiltinDefaultCfg =
    "// Built-in default bindings, for games that bring no default.cfg.\r\n"
    "unbindall\r\n"
    "bind ALT +strafe\r\n"
    "bind , +moveleft\r\n"
    "bind a +moveleft\r\n"
    "bind . +moveright\r\n"
    "bind d +moveright\r\n"
    "bind DEL +lookdown\r\n"
    "bind PGDN +lookup\r\n"
    "bind END centerview\r\n"
    "bind e +moveup\r\n"
    "bind c +movedown\r\n"
    "bind SHIFT +speed\r\n"
    "bind CTRL +attack\r\n"
    "bind UPARROW +forward\r\n"
    "bind w +forward\r\n"
    "bind DOWNARROW +back\r\n"
    "bind s +back\r\n"
    "bind LEFTARROW +left\r\n"
    "bind RIGHTARROW +right\r\n"
    "bind SPACE +jump\r\n"
    "bind TAB +showscores\r\n"
    "bind 1 \"impulse 1\"\r\n"
    "bind 2 \"impulse 2\"\r\n"
    "bind 3 \"impulse 3\"\r\n"
    "bind 4 \"impulse 4\"\r\n"
    "bind 5 \"impulse 5\"\r\n"
    "bind 6 \"impulse 6\"\r\n"
    "bind 7 \"impulse 7\"\r\n"
    "bind 8 \"impulse 8\"\r\n"
    "bind 9 \"weapon_slot 9\"\r\n"
    "bind 0 \"weapon_slot 0\"\r\n"
    "bind / \"impulse 10\"\r\n"
    "bind MWHEELDOWN \"impulse 10\"\r\n"
    "bind MWHEELUP \"impulse 12\"\r\n"
    "alias zoom_in \"togglezoom\"\r\n"
    "alias zoom_out \"togglezoom\"\r\n"
    "bind F11 zoom_in\r\n"
    "bind F1 \"help\"\r\n"
    "bind F2 \"menu_save\"\r\n"
    "bind F3 \"menu_load\"\r\n"
    "bind F4 \"menu_options\"\r\n"
    "bind F5 \"menu_multiplayer\"\r\n"
    "bind F6 \"echo Quicksaving...; wait; save quick\"\r\n"
    "bind F8 \"record_toggle\"\r\n"
    "bind F9 \"echo Quickloading...; wait; load quick\"\r\n"
    "bind F10 \"quit\"\r\n"
    "bind F12 \"screenshot\"\r\n"
    "bind PRINTSCREEN \"screenshot\"\r\n"
    "bind \\ +mlook\r\n"
    "bind PAUSE \"pause\"\r\n"
    "bind ESCAPE \"togglemenu\"\r\n"
    "bind ~ \"toggleconsole\"\r\n"
    "bind ` \"toggleconsole\"\r\n"
    "bind t \"messagemode\"\r\n"
    "bind m \"automap\"\r\n"
    "bind + \"sizeup\"\r\n"
    "bind = \"sizeup\"\r\n"
    "bind - \"sizedown\"\r\n"
    "bind INS +klook\r\n"
    "bind MOUSE1 +attack\r\n"
    "bind MOUSE2 +jump\r\n"
    "gamma 0.95\r\n"
    "contrast 1.2\r\n"
    "volume 0.7\r\n"
    "sensitivity 3\r\n"
    "viewsize 110\r\n"
    "scr_autoscale\r\n"
    "+mlook\r\n";

// Read in two ways: paddefaults_merge takes it through bind_lines_parse, and cmd_resetbinds queues
// it as command text. A line that is not a plain "bind key command" would run on a reset but be
// skipped by the merge.
const std::string_view kBuiltinPadBindings = "// Built-in gamepad bindings (applied after default.cfg).\r\n"
                                             "bind RTRIGGER +attack\r\n"
                                             "bind LTRIGGER +jump\r\n"
                                             "bind ABUTTON +jump\r\n"
                                             "bind BBUTTON +movedown\r\n"
                                             "bind XBUTTON +weaponwheel\r\n"
                                             "bind YBUTTON +weaponwheel\r\n"
                                             "bind LSHOULDER \"impulse 12\"\r\n"
                                             "bind RSHOULDER \"impulse 10\"\r\n"
                                             "bind BACK +showscores\r\n"
                                             "bind LTHUMB +speed\r\n"
                                             "bind RTHUMB centerview\r\n"
                                             "\r\n"
                                             "// Extra weapon slots, separate from weapon cycling.\r\n"
                                             "bind 9 \"weapon_slot 9\"\r\n"
                                             "bind 0 \"weapon_slot 0\"\r\n"
                                             "bind F8 \"record_toggle\"\r\n";

namespace {

// Calls back with every line of a text, split at line feeds, a carriage return before one dropped.
template <typename Fn> void for_each_line(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Only a line ended by a line feed loses its carriage return: "a\r\nb\r" gives "a" and
        // then "b\r". Text that ends in a line feed gives no extra empty line.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// The first white-space character of a line (Unicode White_Space), as a byte offset, or npos.
std::size_t first_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        // If skipping white space shortens the rest, position `i` is on a white-space character.
        if (zcore::skip_unicode_white_space(rest).size() != rest.size()) return i;
        char32_t c = 0;
        std::size_t len = zcore::utf8_decode(rest, c);
        // Steps by whole characters, so the test above does not start inside a multi-byte one.
        // Bytes that do not decode advance by one, which keeps the loop moving.
        i += len ? len : 1;
    }
    return std::string_view::npos;
}

} // namespace

// Lines that do not fit are skipped without an error, and repeated keys stay in the result in text
// order. "bind" must be lower case and followed by a space. The line `bind LSHOULDER "impulse 12"`
// gives the key of LSHOULDER with the command impulse 12.
std::vector<std::pair<KeyNum, std::string>> bind_lines_parse(std::string_view text) {
    std::vector<std::pair<KeyNum, std::string>> out;
    for_each_line(text, [&](std::string_view line) {
        line = zcore::trim_unicode_white_space(line);
        if (!line.starts_with("bind ")) return;
        std::string_view rest = zcore::trim_unicode_white_space(line.substr(5));
        std::size_t ws = first_white_space(rest);
        // `rest` is already trimmed, so no white space means a key name without a command, and
        // there is nothing to bind.
        if (ws == std::string_view::npos) return;
        KeyNum key = zinput::key_from_name(rest.substr(0, ws));
        // Unknown key names end here, so callers may use the returned keys as array indices
        // without testing for negative ones.
        if (key < 0) return;
        std::string_view command = rest.substr(ws);
        command = zcore::trim_unicode_white_space(command);
        // Every leading and trailing quote goes, so "x" and ""x"" both give x.
        while (!command.empty() && command.front() == '"') command.remove_prefix(1);
        while (!command.empty() && command.back() == '"') command.remove_suffix(1);
        out.emplace_back(key, std::string(command));
    });
    return out;
}

// The leading "unbindall" replaces the one in the file, which the filter drops with every other
// command. It must come first, or it would clear the bindings that follow.
std::string resetbinds_text(std::string_view default_cfg) {
    std::string out = "unbindall\n";
    for_each_line(default_cfg, [&](std::string_view line) {
        // Six characters are enough for the longer of the two words, "alias ". Only this copy is
        // lower-cased for the test; the line itself is passed on unchanged.
        std::string lead(zcore::skip_unicode_white_space(line).substr(0, 6));
        for (char& c : lead) c = zcore::ascii_lower_char(c);
        if (lead.starts_with("bind ") || lead.starts_with("alias ")) {
            out += line;
            out += '\n';
        }
    });
    return out;
}

zinput::InputState& command_input(Host& host) {
    // The dispatch names the extra player whose key or gamepad text is running; everything else (the
    // console, configs, player 1's keys) acts on player 1.
    if (host.command_player && *host.command_player < host.split_players.size())
        return host.split_players[*host.command_player].input;
    // command_player indexes the extra players, so 0 means the first split player and not player
    // 1. An index past the end also lands here.
    return host.input;
}

namespace {

bool mark_set(const zcore::CvarRegistry& cvars, std::string_view name) {
    auto v = zcore::cvar_value(cvars, name);
    return v && *v >= 1;
}

void mark(Host& host, std::string_view name) {
    zcore::cvar_set(host.cvars, name, "1");
}

} // namespace

// Each block runs once and then sets its mark, even if it bound nothing, so a key the user unbinds
// later is not filled again. The tests look at the bindings as they stand, so the user's own binds
// have to be in place before this runs.
void paddefaults_merge(Host& host) {
    zinput::InputState& in = host.input;
    // These are the program's own defaults for the user's keys: they are saved like the user's binds.
    constexpr auto origin = zcore::CmdOrigin::user_config;
    auto empty = [&](KeyNum k) { return !in.bindings[static_cast<std::size_t>(k)].has_value(); };
    if (!mark_set(host.cvars, "cl_addonslotdefaults")) {
        for (auto [key, text] :
             {std::pair<KeyNum, std::string_view>{'9', "weapon_slot 9"}, {'0', "weapon_slot 0"}}) {
            const auto& slot = in.bindings[static_cast<std::size_t>(key)];
            // "impulse 0" is replaced like an empty key, since cmd_impulse stores the same 0 for
            // it as for a missing argument. Any other binding on 9 or 0 is kept.
            if (!slot || slot->text == "impulse 0") zinput::key_bind(in, key, std::string(text), origin);
        }
        mark(host, "cl_addonslotdefaults");
    }
    if (!mark_set(host.cvars, "cl_automapbind")) {
        if (empty('m')) zinput::key_bind(in, 'm', std::string("automap"), origin);
        mark(host, "cl_automapbind");
    }
    if (!mark_set(host.cvars, "cl_recordbind")) {
        constexpr KeyNum kF8 = 142;
        if (empty(kF8)) zinput::key_bind(in, kF8, std::string("record_toggle"), origin);
        mark(host, "cl_recordbind");
    }
    // This return leaves the whole function, so a new one-time merge has to go above it or it
    // would be skipped once the gamepad defaults are marked.
    if (mark_set(host.cvars, "cl_paddefaults")) return;
    // 9, 0 and F8 appear in this text as well. When the blocks above have just filled them, the
    // empty test passes over them here.
    for (auto& [key, text] : bind_lines_parse(kBuiltinPadBindings))
        if (empty(key)) zinput::key_bind(in, key, std::move(text), origin);
    mark(host, "cl_paddefaults");
}

namespace {

struct ButtonName {
    std::string_view name;
    zinput::Button button;
};

// Looked up by name, so the order is free. Every name in kBindingTable needs an entry here,
// otherwise cmd_button finds no match and the command does nothing.
constexpr std::array<ButtonName, zinput::kButtonCount> kButtonNames{{
    {"forward", zinput::Button::forward},
    {"back", zinput::Button::back},
    {"moveleft", zinput::Button::moveleft},
    {"moveright", zinput::Button::moveright},
    {"moveup", zinput::Button::moveup},
    {"movedown", zinput::Button::movedown},
    {"left", zinput::Button::left},
    {"right", zinput::Button::right},
    {"lookup", zinput::Button::lookup},
    {"lookdown", zinput::Button::lookdown},
    {"speed", zinput::Button::speed},
    {"strafe", zinput::Button::strafe},
    {"attack", zinput::Button::attack},
    {"jump", zinput::Button::jump},
    {"mlook", zinput::Button::mlook},
    {"klook", zinput::Button::klook},
    {"use", zinput::Button::use},
    {"gyroaction", zinput::Button::gyroaction},
    {"weaponwheel", zinput::Button::weaponwheel},
    {"lockon", zinput::Button::lockon},
    {"attack2", zinput::Button::attack2},
    {"equipwheel", zinput::Button::equipwheel},
    {"bullettime", zinput::Button::bullettime},
    {"dodge", zinput::Button::dodge},
}};

// A toggle cvar is on when its value is not the number 0; a text that is no number counts as on.
bool toggle_on(const zcore::CvarRegistry& cvars, std::string_view name) {
    auto index = zcore::cvar_find(cvars, name);
    if (!index) return false;
    std::string_view text = zcore::trim_unicode_white_space(cvars.cvars[*index].text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text. "0.0" is off, but "0abc" parses as 0 and stops early,
    // so it counts as on, as does a value out of range for a double.
    if (ec != std::errc() || end != text.data() + text.size()) return true;
    return v != 0;
}

// One handler serves all the +/- commands and works out the button and direction from the command
// word itself. The word is lower-cased first, because the names in kButtonNames are matched
// exactly.
void cmd_button(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.empty() || args.argv[0].size() < 2) return;
    const bool down = args.argv[0][0] == '+';
    std::string name = args.argv[0].substr(1);
    for (char& c : name) c = zcore::ascii_lower_char(c);
    for (const ButtonName& b : kButtonNames) {
        if (b.name != name) continue;
        // Only attack and speed can be toggles. The cvars are read on every command, so a changed
        // setting applies from the next press or release.
        bool toggle = (b.button == zinput::Button::attack && toggle_on(host.cvars, "in_toggleattack")) ||
                      (b.button == zinput::Button::speed && toggle_on(host.cvars, "in_togglerun"));
        KeyNum key = zinput::button_key_arg(args.argv);
        zinput::KeyButton& button = command_input(host).button(b.button);
        if (down)
            key_button_press(button, key, toggle);
        else
            key_button_release(button, key, toggle);
        return;
    }
}

void cmd_impulse(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    auto v = args.argv.size() >= 2 ? strict_u8_arg(args.argv[1]) : std::nullopt;
    // A missing or bad argument stores 0 and so clears a pending impulse: "impulse 300" ends as 0.
    // A later impulse replaces an earlier one not yet used.
    command_input(host_of(h)).impulse = v.value_or(0);
}

void cmd_weapon_slot(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    auto v = args.argv.size() >= 2 ? strict_u8_arg(args.argv[1]) : std::nullopt;
    // Unlike impulse, a bad argument leaves the pending slot as it was.
    if (!v || *v > 10) return;
    // Slot 0 is stored as 10, so the field receives 1 to 10 and never 0 from here. "weapon_slot 0"
    // and "weapon_slot 10" mean the same.
    command_input(host_of(h)).weapon_slot = *v == 0 ? 10 : *v;
}

// The flag belongs to the host and not to an InputState, so it is the same one whichever player's
// key ran the command.
void cmd_showscores_down(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).show_scores = true;
}

void cmd_showscores_up(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).show_scores = false;
}

// Having the merge as a command lets it be queued behind binding text, so that it sees the keys
// that text has bound.
void cmd_paddefaults_merge(zui::ConsoleHost& h, const zui::CommandArgs&) {
    paddefaults_merge(host_of(h));
}

// Nothing is bound yet when this returns; the two texts wait at the front of the command buffer,
// ahead of whatever was already queued.
void cmd_resetbinds(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const auto& search = zserver::sv_search_path(*host.server);
    std::string text;
    // The game's default.cfg keeps the trust of the place it comes from; the program's own texts run
    // with the trust of whoever asked for the reset. The base game's layout is saved as it was reset.
    zcore::CmdOrigin file_origin = default_layout_origin(host, nullptr, args.origin);
    if (auto bytes = zcore::fs_load_file(search, "default.cfg")) {
        // Invalid bytes are replaced, so the line and white-space scanning works on well-formed
        // UTF-8.
        text =
            zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        auto hit = zcore::fs_find(search.entries, "default.cfg");
        file_origin = default_layout_origin(host, hit ? hit->entry : nullptr, args.origin);
    } else {
        text = std::string(kBuiltinDefaultCfg);
    }
    // Inserted first but run second, because the next insertion goes in front of it. In the other
    // order, the "unbindall" of the layout text would wipe these gamepad bindings.
    zcore::cbuf_insert_front(host.command_buffer, kBuiltinPadBindings,
                             default_layout_origin(host, nullptr, args.origin));
    zcore::cbuf_insert_front(host.command_buffer, resetbinds_text(text), file_origin);
}

// Built at compile time with two entries per button and six others. Adding a command means raising
// that 6: too small a size fails to compile, while too large a one leaves an empty entry.
constexpr auto kBindingTable = [] {
    std::array<zui::CommandBinding, 2 * zinput::kButtonCount + 6> t{};
    std::size_t n = 0;
    constexpr std::string_view kDown[] = {
        "+forward",     "+back",   "+moveleft", "+moveright",  "+moveup",     "+movedown",
        "+left",        "+right",  "+lookup",   "+lookdown",   "+speed",      "+strafe",
        "+attack",      "+jump",   "+mlook",    "+klook",      "+use",        "+gyroaction",
        "+weaponwheel", "+lockon", "+attack2",  "+equipwheel", "+bullettime", "+dodge"};
    constexpr std::string_view kUp[] = {
        "-forward",     "-back",   "-moveleft", "-moveright",  "-moveup",     "-movedown",
        "-left",        "-right",  "-lookup",   "-lookdown",   "-speed",      "-strafe",
        "-attack",      "-jump",   "-mlook",    "-klook",      "-use",        "-gyroaction",
        "-weaponwheel", "-lockon", "-attack2",  "-equipwheel", "-bullettime", "-dodge"};
    // Both lists need kButtonCount names in the same order as each other. A list that is too short
    // fails to compile, since the index would run past its end.
    for (std::size_t i = 0; i < zinput::kButtonCount; ++i) {
        t[n++] = {kDown[i], cmd_button};
        t[n++] = {kUp[i], cmd_button};
    }
    t[n++] = {"impulse", cmd_impulse};
    t[n++] = {"weapon_slot", cmd_weapon_slot};
    t[n++] = {"+showscores", cmd_showscores_down};
    t[n++] = {"-showscores", cmd_showscores_up};
    t[n++] = {"_paddefaults_merge", cmd_paddefaults_merge};
    t[n++] = {"_resetbinds", cmd_resetbinds};
    return t;
}();

} // namespace

// Expects the bare name, without a sign, and does not fold case as cmd_button does: "attack" is
// found, "+attack" and "Attack" are not.
std::optional<zinput::Button> button_from_name(std::string_view name) {
    for (const ButtonName& b : kButtonNames)
        if (b.name == name) return b.button;
    return std::nullopt;
}

std::span<const zui::CommandBinding> key_command_bindings() {
    // The span views a constant with static lifetime, so callers may keep it.
    return kBindingTable;
}

} // namespace zorva::program
