// The demo console commands: their argument rules and messages; the work is demo_play.cpp's.
#include "src/demo/names.h"
#include "src/demo/zw.h"
#include "src/menu/menu_demos_list.h"
#include "src/program/demo_play.h"
#include "src/program/demos_page.h"
#include "src/program/host.h"

#include "zclient/receive.h"
#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <thread>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

// A missing argument reads as empty, so callers can test the text without checking the count
// first. Index 0 is the command's own name.
std::string_view arg(const zui::CommandArgs& a, size_t i) {
    return i < a.argv.size() ? std::string_view(a.argv[i]) : std::string_view();
}

// Matches two dots anywhere, so "a..b" is refused as well as "../x".
bool parent_reference(std::string_view s) {
    return s.find("..") != std::string_view::npos;
}

// A word that becomes part of queued command text: a quote, a ';' or a control byte would let it end
// the command and start another.
bool command_word_ok(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == ';' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::optional<int32_t> parse_i32(std::string_view s) {
    // from_chars does not accept a leading plus, so one is removed first. The whole word has to be
    // used up: "+5" gives 5, while "5x", an empty word or a number too large for int32_t gives
    // nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::tm utc_now() {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
#if defined(_WIN32)
    // The Windows function takes the result first and the time second, the reverse of gmtime_r.
    gmtime_s(&out, &t);
#else
    gmtime_r(&t, &out);
#endif
    return out;
}

// Text from outside the user (a server, a demo, the game, a mod) may add a demo, never replace one.
bool may_replace(Host& host, const zui::CommandArgs& args, const fs::path& path) {
    if (zcore::cmd_origin_is_user(args.origin) || !zcore::disk_path_exists(path)) return true;
    print(host, fmt::format("record: {} exists; text from {} may not replace it\n",
                            zcore::path_text(path.filename()), zcore::cmd_origin_name(args.origin)));
    return false;
}

// There are three ways on from here. In a running game the recording starts at once; in a local
// game not yet joined the path waits in demo_rec.pending; with a map name the path waits there too
// and the map command is queued.
void cmd_record(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (host.demo.loaded) {
        print(host, zcore::tr("Can't record during demo playback\n"));
        return;
    }
    // A recording in progress ends here, ahead of the argument checks, so a command that is
    // refused below stops it as well.
    demo_stop_recording(host);
    const size_t n = args.argv.size() - 1;
    if (n < 1 || n > 3) {
        print(host, "record <demoname> [<map> [cd track]]\n");
        return;
    }
    const std::string_view name = arg(args, 1);
    if (parent_reference(name)) {
        print(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    // The map name is pasted into the text of a map command further down, so it has to pass this
    // test before anything is queued.
    if (n >= 2 && !command_word_ok(arg(args, 2))) {
        print(host, "record: refused map name\n");
        return;
    }
    // Naming a map makes this false even in the middle of a game, because the recording then
    // belongs to the map about to start.
    const bool running = n == 1 && demo_game_running(host);
    if (running && host.client.state.signon < 2) {
        print(host, zcore::tr("Can't record - try again when connected\n"));
        return;
    }
    // A track that is not a number counts as -1, the same as no track at all.
    const int32_t track = n == 3 ? parse_i32(arg(args, 3)).value_or(-1) : -1;
    const std::string_view ext = running && host.client.zw ? "zwd" : "dem";
    auto path = demo_user_path(host, demo::demo_record_file_name(name, ext));
    if (!path) {
        print(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    // Asked once the final path is known and before any of the three ways can use it, so none of
    // them gets round the rule.
    if (!may_replace(host, args, *path)) return;
    // A local map that the player has not joined yet (the map command of the same line): the demo
    // records from the join, as the map form does, instead of ending empty when the join comes.
    const bool joining = n == 1 && !running && zserver::sv_map_running(*host.server) && !host.dedicated &&
                         !host.client.local_slot && !host.client.connection && !host.client.zw;
    if (joining) {
        host.demo_rec.pending = std::make_pair(*path, -1);
        return;
    }
    if (n >= 2) {
        // The pending path is set before the map command is queued, so it is in place when that
        // command runs.
        host.demo_rec.pending = std::make_pair(*path, track);
        // Goes to the front of the buffer, ahead of commands already waiting, and carries the
        // origin of the record command rather than the user's.
        zcore::cbuf_insert_front(host.command_buffer, fmt::format("map {}", arg(args, 2)), args.origin);
        return;
    }
    demo_record_start(host, *path, -1, running);
}

void cmd_record_toggle(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // Only a manual recording or a zw demo is stopped by the toggle; an automatic demo in progress
    // is not looked at.
    if (host.demo_rec.manual || host.zw_demo) {
        demo_stop_recording(host);
        return;
    }
    if (host.demo.loaded) {
        print(host, zcore::tr("Can't record during demo playback\n"));
        return;
    }
    if (!demo_game_running(host) || host.client.state.signon < 2) {
        print(host, zcore::tr("Can't record - try again when connected\n"));
        return;
    }
    std::string base = zclient::map_name_sanitize(host.client.state.map_name);
    // A map name with nothing left after the clean-up would make a file name starting with the
    // underscore.
    if (base.empty()) base = "demo";
    const std::string stamp = zclient::autodemo_stamp(utc_now());
    const std::string_view ext = host.client.zw ? "zwd" : "dem";
    auto path = demo_user_path(host, fmt::format("{}_{}.{}", base, stamp, ext));
    // Looks for a free name by counting from 2: base_stamp.dem, then base_stamp_2.dem,
    // base_stamp_3.dem and so on. An empty path ends the search and is reported below.
    for (uint32_t k = 2; path && zcore::disk_path_exists(*path) && k < 100000; ++k)
        path = demo_user_path(host, fmt::format("{}_{}_{}.{}", base, stamp, k, ext));
    if (!path) {
        print(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    demo_record_start(host, *path, -1, true);
}

void cmd_stop(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // The message does not end the command: demo_stop_recording runs in either case.
    if (!host.demo_rec.manual && !host.zw_demo) print(host, zcore::tr("Not recording a demo.\n"));
    demo_stop_recording(host);
}

void cmd_demo_convert(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string name(arg(args, 1));
    if (args.argv.size() != 2 || parent_reference(name)) {
        print(host, "demo_convert <demoname> : rewrite a demo so other source ports can play it\n");
        return;
    }
    // The suffix is added only when absent, so "run" and "run.dem" name the same file.
    if (!name.ends_with(".dem")) name += ".dem";
    auto path = demo_user_path(host, name);
    if (!path) {
        print(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    demo_convert_spawn(host, *path);
}

void cmd_playdemo(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() < 2) {
        print(host, "playdemo <demoname> : plays a demo\n");
        return;
    }
    // Playing a demo by hand leaves the startdemos loop, so it has to be reset before playback
    // starts; a position of 0 or more would keep the bar and its keys off.
    host.demo_rec.loop_pos = -1;
    demo_play_start(host, args.argv[1]);
}

// Unlike playdemo, leaves loop_pos as it is, so the demo still counts as part of the loop.
void cmd_playdemo_loop(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    demo_play_start(host_of(h), arg(args, 1));
}

void cmd_timedemo(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() != 2) {
        print(host, "timedemo <demoname> : gets demo speeds\n");
        return;
    }
    // The timing state is touched only when the start succeeded and a demo is really loaded.
    if (!demo_play_start(host, args.argv[1]) || !host.demo.loaded) return;
    host.timedemo = Timedemo{};
    host.timedemo.running = true;
    // Taken last, so opening the demo is not part of the measured time.
    host.timedemo.start = std::chrono::steady_clock::now();
}

void cmd_stopdemo(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (host.demo.loaded) cl_disconnect(host);
}

void cmd_startdemos(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    DemoRecorder& r = host.demo_rec;
    // Each name is queued later as a quoted word: one that could close the quote is left out.
    r.loop.clear();
    for (std::size_t i = 1; i < args.argv.size(); ++i)
        if (command_word_ok(args.argv[i])) r.loop.push_back(args.argv[i]);
    print(host, zcore::tr("{} demo(s) in loop\n", {fmt::format("{}", r.loop.size())}));
    const bool idle = !demo_game_running(host) && !host.dedicated && !host.demo.loaded;
    // A position of -1 means that the loop was left, by playdemo for example; the new list is then
    // stored without starting it. Otherwise the position goes to 0, and playback begins only if
    // cl_startdemos is not zero.
    if (idle && r.loop_pos != -1) {
        r.loop_pos = 0;
        if (zcore::cvar_value(host.cvars, "cl_startdemos").value_or(0) != 0) demo_startdemos_next(host);
        return;
    }
    r.loop_pos = -1;
}

void cmd_demos(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // Brings back a loop that was left, at position 1; any other position is kept.
    if (host.demo_rec.loop_pos == -1) host.demo_rec.loop_pos = 1;
    // The local session has to end before the next demo starts.
    host_shutdown_local_session(host);
    demo_startdemos_next(host);
}

// Every whitespace character of the time text and every double quote goes, so "1 : 30" reads as 1:30.
std::string seek_text(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '"' || b == ' ' || (b >= 0x09 && b <= 0x0D)) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        // The lead byte gives the length of the UTF-8 sequence. A byte that cannot lead, or a
        // sequence cut off by the end of the text, is handled as a single byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + len > raw.size()) len = 1;
        // Keeps the payload bits of the lead byte, and the loop below adds six bits for each
        // further byte: E2 80 83 becomes 0x2003, a space character, and is dropped.
        cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(raw[i + k]) & 0x3F);
        // For a single byte the code is the byte itself, so a lone 0x85 or 0xA0 is dropped too.
        const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
        if (!space) out.append(raw.substr(i, len));
        i += len;
    }
    return out;
}

void cmd_demo_seek(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // Reads the raw argument text rather than the split words, as a time written with spaces would
    // be several words.
    const auto t = demo::demo_parse_time_arg(seek_text(args.args));
    if (!t) {
        print(host, "demo_seek <time> : jump to a time in the playing demo (90, 1:30, +10, -10)\n");
        return;
    }
    if (!host.demo.loaded) {
        print(host, zcore::tr("Not playing a demo.\n"));
        return;
    }
    using Mode = demo::TimeArg::Mode;
    if (t->mode == Mode::absolute)
        demo_seek_absolute(host, t->seconds);
    else
        demo_seek_relative(host, t->mode == Mode::forward ? t->seconds : -t->seconds);
    if (host.demo.loaded) demo_show_bar(host);
}

void cmd_demo_speed(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.demo.loaded) {
        print(host, zcore::tr("Not playing a demo.\n"));
        return;
    }
    float v = 0;
    const std::string_view a = arg(args, 1);
    // The word must be a number from its first character to its last. The finite test below is
    // needed as well, because from_chars accepts "inf" and "nan".
    auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
    if (args.argv.size() != 2 || a.empty() || ec != std::errc() || end != a.data() + a.size() ||
        !std::isfinite(v)) {
        print(host, fmt::format("demo_speed <speed> : playback speed, {} to {} (0 pauses); now {}\n", 0.25f,
                                8.0f, host.demo.speed));
        return;
    }
    // Zero and negative values pause but keep the old speed for when playback resumes. Other
    // values are clamped: 0.1 becomes 0.25 and 20 becomes 8.
    if (v <= 0) {
        host.demo.paused = true;
    } else {
        host.demo.speed = std::clamp(v, 0.25f, 8.0f);
        host.demo.paused = false;
    }
    demo_show_bar(host);
}

void cmd_demo_pause(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!host.demo.loaded) return;
    host.demo.paused = !host.demo.paused;
    demo_show_bar(host);
}

void cmd_demo_mark_in(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!host.demo.loaded) return;
    demo_mark_set(host, 0);
    demo_show_bar(host);
}

void cmd_demo_mark_out(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!host.demo.loaded) return;
    demo_mark_set(host, 1);
    demo_show_bar(host);
}

void cmd_demo_mark_clear(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!host.demo.loaded) return;
    host.demo.mark_in.reset();
    host.demo.mark_out.reset();
}

void cmd_demo_pov(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    demo_pov_select(host_of(h), args.argv.size() > 1 ? arg(args, 1) : std::string_view("next"));
}

// Bad names are refused without a message. The list is scanned again even if the keep fails.
void cmd_demo_keep_file(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string_view name = arg(args, 1);
    if (name.empty() || parent_reference(name)) return;
    auto path = demo_user_path(host, name);
    if (!path) return;
    (void)autodemo_keep(host, *path, demo::demo_display_name(zcore::path_text(path->stem())));
    demos_scan_start(host);
}

// Returns a view into the same text, so the result must not outlive it. The casts to unsigned char
// matter because isspace is undefined for negative values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The demos page follows a renamed demo: the list that now holds it (a kept automatic demo moves to the
// saved one) becomes the current tab, with the demo selected and scrolled into view.
void demos_page_select(menu::DemosPage& page, const fs::path& path) {
    for (uint8_t tab = 0; tab < 2; ++tab) {
        const auto& rows = page.filtered[tab];
        for (uint32_t row = 0; row < rows.size(); ++row) {
            // The filtered rows are indexes into entries; one that points past the end is skipped
            // rather than followed.
            if (rows[row] >= page.entries[tab].size() || page.entries[tab][rows[row]].path != path) continue;
            page.tab = tab;
            page.cursor[tab] = row;
            // Scrolls no further than needed. If kDemosRows were 10, row 14 with scroll 0 would
            // set the scroll to 5, making it the last visible row.
            if (row < page.scroll[tab]) page.scroll[tab] = row;
            if (row >= page.scroll[tab] + menu::kDemosRows) page.scroll[tab] = row - (menu::kDemosRows - 1);
            return;
        }
    }
}

void cmd_demo_rename(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string_view fresh = trim(arg(args, 2));
    // A name that is only ".dem" becomes empty here and is refused below.
    if (fresh.size() > 3 && fresh.ends_with(".dem")) fresh.remove_suffix(4);
    // Trimmed again because removing the suffix can leave a space at the end: "run .dem" becomes
    // "run " and then "run".
    fresh = trim(fresh);
    if (fresh.empty() || fresh.find_first_of("\"/\\:") != std::string_view::npos || parent_reference(fresh)) {
        print(host, zcore::tr("Not a valid demo name.\n"));
        return;
    }
    const std::string_view old = arg(args, 1);
    if (old.empty() || parent_reference(old)) return;
    auto old_path = demo_user_path(host, old);
    if (!old_path) return;
    fs::path target;
    // The folder decides the way: a demo in autodemos is kept under the new name, any other is
    // moved by demo_keep_move.
    if (old_path->parent_path().filename() == "autodemos") {
        auto kept = autodemo_keep(host, *old_path, fresh);
        if (!kept) return;
        target = *kept;
    } else {
        auto moved = demo::demo_keep_move(demo_game_folder(host), *old_path, fresh);
        if (!moved) {
            print(host, fmt::format("rename: {}\n", moved.error()));
            return;
        }
        target = *moved;
        // Nothing is announced when the new name leads to the same file.
        if (!demo::same_file_path(target, *old_path))
            print(host, zcore::tr("Renamed demo to {}\n", {zcore::path_text(target.filename())}));
    }
    if (host.demo.loaded) {
        auto playing = demo_user_path(host, host.demo.name);
        auto no_ext = [](fs::path p) { return p.replace_extension(); };
        // When the renamed demo is the one playing, its stored name must follow, since demo_keep
        // and the bar's title use it. Extensions are left out of the comparison because a demo and
        // its .zsd original share the rest of the name.
        if (playing && demo::same_file_path(no_ext(*playing), no_ext(*old_path))) {
            // The playing name keeps its own extension: with "run.zsd" playing, a rename to "best"
            // gives "best.zsd".
            std::string ext = zcore::path_text(fs::path(host.demo.name).extension());
            if (ext.empty()) ext = ".dem";
            host.demo.name = zcore::path_text(fs::path(target).replace_extension(ext).filename());
            host.demo.automatic = false;
        }
    }
    demos_scan_start(host);
    demos_page_select(host.menu.demos, target);
}

// Windows refuses to remove a file that another thread has open, and the demos page's scan reads each
// demo once it starts (a delete starts a new scan): a few short retries let that read end.
void remove_demo_file(const fs::path& file) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ec;
        // For a file that does not exist, remove returns false without an error, so the loop ends
        // at once. Only an error leads to another try, up to 20 with 10 milliseconds after each,
        // and the caller waits for about 200 milliseconds at worst.
        if (fs::remove(file, ec) || !ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void cmd_demo_delete(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string_view name = arg(args, 1);
    if (name.empty() || parent_reference(name)) return;
    auto path = demo_user_path(host, name);
    if (!path) return;
    // The entry's own file; a standard demo and its .zsd original go together, whichever of the two the
    // entry names (the demos page names the original when there is one).
    fs::path file = *path;
    // A bare name means the standard demo: "run" deletes "run.dem".
    if (!file.has_extension()) file.replace_extension("dem");
    remove_demo_file(file);
    const std::string ext = zcore::path_text(file.extension());
    // One of the two is the file just handled; calling again for a missing file costs nothing, as
    // remove_demo_file returns at once.
    if (zcore::ascii_iequals(ext, ".dem") || zcore::ascii_iequals(ext, ".zsd")) {
        remove_demo_file(fs::path(file).replace_extension("dem"));
        remove_demo_file(fs::path(file).replace_extension("zsd"));
    }
    auto& last = host.demo_rec.last_autodemo;
    auto no_ext = [](fs::path p) { return p.replace_extension(); };
    // Forgets the last automatic demo once its file is deleted, so that a later demo_keep does not
    // reach for it.
    if (last && demo::same_file_path(no_ext(*last), no_ext(*path))) last.reset();
    demos_scan_start(host);
}

// Looks for a demo in a fixed order, and the first that applies ends the command: the demo being
// played, then the automatic demo being recorded, then the last one recorded.
void cmd_demo_keep(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string_view name = arg(args, 1);
    if (parent_reference(name) || name.find('/') != std::string_view::npos) {
        print(host, zcore::tr("Relative pathnames are not allowed.\n"));
        return;
    }
    if (host.demo.loaded) {
        if (!host.demo.automatic) {
            print(host, zcore::tr("This demo is already saved.\n"));
            return;
        }
        // The path is worked out from the old name first, because host.demo.name is replaced
        // below.
        auto source = demo_user_path(host, host.demo.name);
        if (!source) return;
        host.demo.automatic = false;
        std::string keep = demo::demo_keep_default_name(name, *source);
        // The suffix is cut off so that adding ".dem" on the next line does not double it.
        if (keep.size() > 3 && keep.ends_with(".dem")) keep.resize(keep.size() - 4);
        host.demo.name = keep + ".dem";
        (void)autodemo_keep(host, *source, keep);
        return;
    }
    if (auto& ad = host.client.receive.autodemo) {
        // Only the name is noted here, as the level's demo is still being recorded.
        ad->keep_name = demo::demo_keep_default_name(name, ad->path);
        print(host, zcore::tr("This level's demo will be kept when it ends.\n"));
        return;
    }
    const auto& last = host.demo_rec.last_autodemo;
    if (!last || !zcore::disk_path_exists(*last)) {
        print(host, zcore::tr("No auto-demo to keep.\n"));
        return;
    }
    // A copy, so the path stays valid whatever autodemo_keep does to last_autodemo through the
    // host.
    const fs::path p = *last;
    (void)autodemo_keep(host, p, demo::demo_keep_default_name(name, p));
}

constexpr zui::CommandBinding kDemoBindings[] = {
    {"record", cmd_record},
    {"record_toggle", cmd_record_toggle},
    {"stop", cmd_stop},
    {"demo_convert", cmd_demo_convert},
    {"playdemo", cmd_playdemo},
    {"_playdemo_loop", cmd_playdemo_loop},
    {"timedemo", cmd_timedemo},
    {"stopdemo", cmd_stopdemo},
    {"startdemos", cmd_startdemos},
    {"demos", cmd_demos},
    {"demo_seek", cmd_demo_seek},
    {"demo_speed", cmd_demo_speed},
    {"demo_pause", cmd_demo_pause},
    {"demo_mark_in", cmd_demo_mark_in},
    {"demo_mark_out", cmd_demo_mark_out},
    {"demo_mark_clear", cmd_demo_mark_clear},
    {"demo_pov", cmd_demo_pov},
    {"track", cmd_demo_pov},
    {"_demo_keep_file", cmd_demo_keep_file},
    {"_demo_rename", cmd_demo_rename},
    {"_demo_delete", cmd_demo_delete},
    {"demo_keep", cmd_demo_keep},
};

} // namespace

// The span points into the constant table above, which lives as long as the program, so callers
// may keep it.
std::span<const zui::CommandBinding> demo_command_bindings() {
    return kDemoBindings;
}

} // namespace zorva::program
