/*
 * Runs the console commands that play, stop, pause and remap music tracks, play a music file by
 * name, choose a soundtrack and silence sounds. Each handler gets the Host from the console and
 * works on its state. Numbered tracks from cd and music_track share one helper that adds the
 * soundtrack setting, the search path and the sound device, while music hands a file name straight
 * to the player. host.cd_audio keeps the track, loop mode and pause flag that pause, resume, next,
 * prev and info consult. The sound device may be absent, so mixer messages go out only when there
 * is one.
 */
#include "src/program/music_commands.h"

#include "src/host/soundtrack.h"
#include "src/host/user_dir.h"
#include "src/program/host.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zserver/local_game.h"
#include "zsound/sound.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

void print_no_music_file(Host& host, std::string_view name) {
    print(host, zcore::lang_format(
                    zcore::lang_translate(zcore::lang_current(), "Couldn't handle music file {}\n"), {name}));
}

// A missing cvar gives an empty view. The view borrows the cvar's text, so copy it before anything
// changes the cvar.
std::string_view soundtrack_value(const Host& host) {
    const zcore::Cvar* cvar = zcore::cvar_get(host.cvars, "s_soundtrack");
    return cvar ? std::string_view(cvar->text) : std::string_view();
}

// The soundtrack setting and search path are read on every call, so each track starts with their
// values of that moment. The sound pointer passed on may be null.
bool play_track(Host& host, uint8_t track, bool loop) {
    return host::music_play_track(host.cd_audio, host.music, track, loop, soundtrack_value(host),
                                  zserver::sv_search_path(*host.server), host.sound.get());
}

// Forgetting the remembered track keeps a later soundtrack change from starting it again.
void music_stop_all(Host& host) {
    host.music.loop = host::kMusicNone;
    host.cd_audio.loop = host::kMusicNone;
    host.cd_audio.paused = false;
    if (host.sound) host.sound->stop();
}

// Forces n into low..255 so that the cast to a byte cannot wrap: with low 1, 300 becomes 255 and
// -3 becomes 1.
uint8_t clamp_track(int32_t n, int32_t low) {
    return static_cast<uint8_t>(std::clamp(n, low, 255));
}

// Returns a reference, so a missing argument needs the static string; a local one would be gone on
// return.
const std::string& arg(const zui::CommandArgs& args, std::size_t i) {
    static const std::string empty;
    return i < args.argv.size() ? args.argv[i] : empty;
}

void cmd_cd(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    host::CdAudioState& cd = host.cd_audio;
    if (args.argv.size() < 2) {
        print(host,
              "commands: on, off, reset, remap, play, stop, loop, pause, resume, eject, info, next, prev\n");
        return;
    }
    const std::string sub = zcore::ascii_lower(args.argv[1]);
    // A paused track still counts as playing: only the loop mode is looked at, and pausing leaves
    // it alone.
    const bool playing = cd.loop != host::kMusicNone;
    if (sub == "on") {
        cd.enabled = true;
    } else if (sub == "off") {
        music_stop_all(host);
        cd.enabled = false;
    } else if (sub == "reset") {
        cd.enabled = true;
        music_stop_all(host);
        cd.remap_reset();
    } else if (sub == "remap") {
        if (args.argv.size() == 2) {
            std::string text;
            // Entry 0 is skipped and only entries that differ from their index are listed, so an
            // identity table prints nothing.
            for (std::size_t i = 1; i < cd.remap.size(); ++i)
                if (cd.remap[i] != i) text += fmt::format("  {} -> {}\n", i, cd.remap[i]);
            if (!text.empty()) print(host, text);
            return;
        }
        // Numbers fill the table from entry 1 and surplus ones are ignored. "cd remap 5 150" sets
        // entry 1 to 5 and entry 2 to 99, and leaves the others as they were.
        const std::size_t given = std::min<std::size_t>(args.argv.size() - 2, cd.remap.size() - 1);
        for (std::size_t k = 0; k < given; ++k)
            cd.remap[1 + k] = static_cast<uint8_t>(std::clamp(lenient_int(args.argv[2 + k]), 0, 99));
    } else if (sub == "play") {
        play_track(host, clamp_track(lenient_int(arg(args, 2)), 1), false);
    } else if (sub == "loop") {
        play_track(host, clamp_track(lenient_int(arg(args, 2)), 0), true);
    } else if (sub == "stop" || sub == "eject") {
        music_stop_all(host);
    } else if (sub == "pause") {
        // A repeated pause sends no second message. The flag is set even without a sound device,
        // so info still reports the pause.
        if (playing && !cd.paused) {
            cd.paused = true;
            if (host.sound) zsound::mixer_send(*host.sound, zsound::MusicPause{true});
        }
    } else if (sub == "resume") {
        if (playing && cd.paused) {
            cd.paused = false;
            if (host.sound) zsound::mixer_send(*host.sound, zsound::MusicPause{false});
        }
    } else if (sub == "next") {
        // The sum is an int, so track 255 stays at 255 instead of wrapping to 0 in the cast. The
        // new track keeps the loop mode.
        if (playing)
            play_track(host, static_cast<uint8_t>(std::min(cd.track + 1, 255)),
                       cd.loop == host::kMusicLooped);
    } else if (sub == "prev") {
        if (playing)
            play_track(host, static_cast<uint8_t>(std::max(cd.track - 1, 1)), cd.loop == host::kMusicLooped);
    } else if (sub == "info") {
        if (!cd.enabled)
            print(host, "CD audio is disabled\n");
        else if (!playing)
            print(host, "Not playing\n");
        else
            print(host, fmt::format(fmt::runtime(cd.paused ? "Currently paused track {} ({})\n"
                                                           : "Currently playing track {} ({})\n"),
                                    cd.track, cd.loop == host::kMusicLooped ? "looping" : "once"));
    } else {
        print(host, fmt::format("cd: unknown command \"{}\"\n", sub));
    }
}

// Digits only, with one optional leading '+': a typed track number, never a cvar-style guess.
std::optional<unsigned> strict_track(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    // With at most three digits the sum below cannot overflow. "+12" gives 12, "0012" is refused
    // for its length, and "300" passes the digit test but fails the range test.
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 255) return std::nullopt;
    return n;
}

void cmd_music_track(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto track = args.argv.size() >= 2 ? strict_track(args.argv[1]) : std::nullopt;
    if (!track) {
        print(host, "usage: music_track <track number>\n");
        return;
    }
    // The number is already within 0..255, so the cast is exact. A failure names the track with at
    // least two digits, 5 as "track05".
    if (!play_track(host, static_cast<uint8_t>(*track), true))
        print_no_music_file(host, fmt::format("track{:02}", *track));
}

void cmd_music(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.sound) return;
    const std::string& name = arg(args, 1);
    if (!host::music_play(*host.sound, zserver::sv_search_path(*host.server), name, true))
        print_no_music_file(host, name);
}

void cmd_music_stop(zui::ConsoleHost& h, const zui::CommandArgs&) {
    music_stop_all(host_of(h));
}

void cmd_soundtrack(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const auto user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    // The scan runs ahead of both branches, so the choices are refreshed whether the command lists
    // or sets.
    host.soundtrack_choices =
        host::soundtrack_scan(host.music, zserver::sv_search_path(*host.server), user_dir);
    if (args.argv.size() < 2) {
        std::string current(zcore::trim_unicode_white_space(soundtrack_value(host)));
        print(host,
              host::soundtrack_list_text(current.empty() ? "default" : current, host.music.soundtracks));
        return;
    }
    const std::string& value = args.argv[1];
    // Either word, in any case, is stored as an empty setting, which the listing above shows as
    // "default".
    const bool automatic = zcore::ascii_iequals(value, "default") || zcore::ascii_iequals(value, "auto");
    zcore::cvar_set(host.cvars, "s_soundtrack", automatic ? std::string() : value);
}

void cmd_stopsound(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // Unlike music_stop, this leaves the remembered track and the pause flag as they are.
    if (host.sound) zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::StopAll{}});
}

constexpr zui::CommandBinding kMusicBindings[] = {
    {"cd", cmd_cd},
    {"music_track", cmd_music_track},
    {"music", cmd_music},
    {"music_stop", cmd_music_stop},
    {"soundtrack", cmd_soundtrack},
    {"stopsound", cmd_stopsound},
};

} // namespace

// NaN is handled first because clamp lets it through and casting it is undefined; clamping before
// the cast avoids the same for large values. 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int32_t lenient_int(std::string_view text) {
    const double v = zcore::cvar_parse_value(text);
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

std::span<const zui::CommandBinding> music_command_bindings() {
    return kMusicBindings;
}

} // namespace zorva::program
