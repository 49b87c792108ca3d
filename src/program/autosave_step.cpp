/*
 * Opens the death menu when the local player dies and writes an autosave when something worth
 * keeping has happened in the level. The step first settles the menu, then syncs the input mode,
 * then looks at the triggers, so a menu opened in this frame already holds back the autosave. Both
 * halves keep their memory in host.autosave: a latch for the menu, and the previous counters with
 * the time of the last trigger for the saves. A trigger compares the counters with those of the
 * last frame it looked at, and its label ends up in the comment line of the written save.
 */
#include "src/program/autosave_step.h"

#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/save_commands.h"
#include "src/program/save_pages.h"
#include "src/program/settings.h"

#include "src/host/saves.h"
#include "src/host/user_dir.h"
#include "zcore/lang.h"
#include "zserver/addon_block.h"
#include "zserver/local_game.h"
#include "zserver/save_game.h"
#include "zui/console.h"
#include "zvm/progs.h"
#include "zvm/vm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::program {

namespace {

constexpr uint32_t kNoMenu = 53, kDeathMenu = 61;
constexpr std::size_t kStatHealth = 0;

uint32_t key_bits(uint64_t keys) {
    return static_cast<uint32_t>(keys & 0xFFFFFFFFu);
}
// Counter 0 sits in bits 32 to 35 and counter 1 in bits 40 to 43. With keys = 0x20100000000 the
// first shift leaves 0x201, masked to 1, and the second leaves 2.
uint32_t key_counter(uint64_t keys, int which) {
    return static_cast<uint32_t>((keys >> (32 + 8 * which)) & 0xFu);
}

// A progs without this global, or a NaN in it, counts as 0, and a total of 0 switches off the "all
// killed" and "all found" triggers. The clamp runs in double, where both int32 limits are exact,
// because casting a float outside the range is undefined.
int32_t global_count(const zvm::Vm& vm, std::string_view name) {
    const zvm::ProgsDef* def = zvm::progs_find_global(vm.progs, name);
    if (!def) return 0;
    const float v = zvm::vm_gfloat(vm, def->offset);
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(
        std::clamp<double>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

std::optional<std::string_view> autosave_trigger(AutosaveMemory& m, const AutosaveWatch& now,
                                                 const AutosaveSwitches& sw, bool entered_by_load) {
    const std::optional<AutosaveWatch> prev = std::exchange(m.watch, now);
    // With no earlier watch, or when time has run backwards as after a new level or a load, the
    // old counters can't be compared. The interval timer starts afresh here whether or not a label
    // is returned.
    if (!prev || now.time < prev->time) {
        m.last_trigger = now.time;
        if (sw.entry && !entered_by_load) return "Level entry";
        return std::nullopt;
    }
    // Only gains count: going from bits 01 to 11 leaves 10 and triggers, while losing a key leaves
    // 0. The counters likewise trigger on a rise and not when a key is spent.
    const bool new_key_bit = (key_bits(now.keys) & ~key_bits(prev->keys)) != 0;
    const bool first_counter = key_counter(now.keys, 0) > key_counter(prev->keys, 0);
    const bool second_counter = key_counter(now.keys, 1) > key_counter(prev->keys, 1);
    std::optional<std::string_view> label;
    // The first match wins and the watch is already replaced, so a lower match in the same frame
    // is lost, not delayed. Finding the last secret with both switches on gives "Secret found" and
    // never "All secrets found". An interval of 5 minutes fires once 300 seconds have passed since
    // the last trigger; zero, negative and NaN intervals turn the timer off.
    if (sw.secret && now.found_secrets > prev->found_secrets)
        label = "Secret found";
    else if (sw.key && (new_key_bit || first_counter || second_counter))
        label = "Key picked up";
    else if (sw.monsters && now.total_monsters > 0 && now.killed_monsters >= now.total_monsters &&
             prev->killed_monsters < now.total_monsters)
        label = "All enemies killed";
    else if (sw.secrets && now.total_secrets > 0 && now.found_secrets >= now.total_secrets &&
             prev->found_secrets < now.total_secrets)
        label = "All secrets found";
    else if (const double interval = std::max(0.0f, sw.interval_minutes) * 60.0;
             interval > 0 && now.time - m.last_trigger >= interval)
        label = "Timer";
    // Any label restarts the interval, so a timer save doesn't follow closely on a save for
    // another reason.
    if (label) m.last_trigger = now.time;
    return label;
}

std::string autosave_text_tagged(std::string_view text, std::string_view label) {
    // The add-on block stands in front of the classic text, whose second line is the comment.
    std::size_t classic = 0;
    if (auto read = zserver::addon_block_read(text); read && read->block)
        classic = static_cast<std::size_t>(read->classic.data() - text.data());
    const std::size_t first_end = text.find('\n', classic);
    // Without a first newline there is no comment line to replace, and the text comes back
    // unchanged.
    if (first_end == std::string_view::npos) return std::string(text);
    const std::size_t second_end = text.find('\n', first_end + 1);
    std::string out(text.substr(0, first_end + 1));
    out += host::autosave_comment(label);
    // The rest starts at the second newline itself, which keeps the line break: "5\nold\nrest"
    // becomes "5\n", the new comment, then "\nrest".
    if (second_end != std::string_view::npos) out += text.substr(second_end);
    return out;
}

namespace {

bool local_game_running(const Host& host) {
    return !host.dedicated && !host.demo.loaded && !host.demo_playing && host.client.local_slot &&
           zserver::sv_map_running(*host.server);
}

void death_menu_open(Host& host, bool allowed) {
    const zclient::ClientState& cs = host.client.state;
    // The client's copy of the health arrives a frame after the sign-on completes; the local server's own
    // player must agree, or a living player would get the death menu on entering every level.
    const auto player = host.client.local_slot
                            ? zserver::sv_slot_player(*host.server, *host.client.local_slot)
                            : std::nullopt;
    // The negated comparison makes a NaN health count as dead. Without a local slot there is no
    // player to ask, and the menu stays closed.
    const bool dead = allowed && cvar_number(host.cvars, "deathmatch") == 0 &&
                      cvar_number(host.cvars, "coop") == 0 && cs.signon == 4 && cs.intermission == 0 &&
                      cs.stats[kStatHealth] < 1 && player && !(player->health >= 1);
    // Any frame that isn't a death, including one where the menu isn't allowed, clears the latch
    // so that the next death prompts again.
    if (!dead) {
        host.autosave.death_prompt_shown = false;
        return;
    }
    // The menu opens once per death; without the latch it would come back every frame after the
    // player had left it.
    if (host.autosave.death_prompt_shown) return;
    host.autosave.death_prompt_shown = true;
    host.pending_buttons[0] = 0;
    host.pending_buttons[2] = 0;
    host.pending_impulse = 0;
    host.console.open = false;
    host.menu_page = kDeathMenu;
    // cl_deathaction 0 asks: the menu stays for the player's choice; any of the menu's choices is made at
    // once.
    const double action = cvar_number(host.cvars, "cl_deathaction");
    // The range test comes before the cast, which would be undefined for NaN or a huge value. 2.7
    // acts as choice 2, while 4.5 is outside the range and leaves the menu waiting.
    if (std::isfinite(action) && action >= 1 && action <= 4)
        death_prompt(host, static_cast<uint32_t>(action));
}

void autosave_write_now(Host& host, std::string_view label, int keep) {
    zserver::Server& sv = *host.server;
    std::string text = host::save_text_build(zserver::save_game_write(sv), host.client.state.damage_taken,
                                             host.level_damage_tracked);
    text = autosave_text_tagged(text, label);
    auto folder = host::save_folder(host::user_dir(host::user_dir_overrides(), host::process_env()),
                                    zserver::sv_search_path(sv).game_dirs);
    const std::string_view ext = host::save_extension(save_kind(host));
    // A missing save folder becomes the same kind of error as a failed write, so one message below
    // covers both.
    zcore::Result<void> written = folder ? host::autosave_write(*folder, keep, text, ext)
                                         : zcore::Result<void>(zcore::Error{folder.error()});
    if (!written) {
        zui::console_print(host.console, zcore::tr("ERROR: autosave failed: {}\n", {written.error()}));
        return;
    }
    zui::console_print(host.console, zcore::tr("Autosaved.\n", {}));
    // A successful write implies that the folder was found, so it can be dereferenced here. After
    // a failure no thumbnail is asked for.
    host.thumbnail_request = *folder / "autosave0.thumb";
}

void autosave_triggers(Host& host, bool allowed) {
    const zclient::ClientState& cs = host.client.state;
    const zserver::Server& sv = *host.server;
    const zvm::Vm* vm = zserver::sv_loaded_vm(sv);
    // A skipped frame leaves the stored watch untouched, so a change made meanwhile is still
    // noticed against the older counters at the next frame that passes.
    if (!allowed || cvar_number(host.cvars, "deathmatch") != 0 || cs.signon != 4 || cs.intermission != 0 ||
        cs.stats[kStatHealth] < 1 || host.menu_page != kNoMenu || zserver::sv_paused(sv) || !vm)
        return;
    const int keep = host::autosave_keep(host.cvars);
    AutosaveSwitches sw;
    sw.entry = cvar_flag(host.cvars, "sv_autosave_entry");
    sw.secret = cvar_flag(host.cvars, "sv_autosave_secret");
    sw.monsters = cvar_flag(host.cvars, "sv_autosave_monsters");
    sw.secrets = cvar_flag(host.cvars, "sv_autosave_secrets");
    sw.key = cvar_flag(host.cvars, "sv_autosave_key");
    sw.interval_minutes = cvar_number(host.cvars, "sv_autosave_interval");
    AutosaveWatch w;
    w.total_secrets = global_count(*vm, "total_secrets");
    w.found_secrets = global_count(*vm, "found_secrets");
    w.total_monsters = global_count(*vm, "total_monsters");
    w.killed_monsters = global_count(*vm, "killed_monsters");
    w.time = zserver::sv_time(sv);
    w.keys = zserver::sv_local_player_hud_bits(sv);
    // The trigger is evaluated even when keep is 0, so the watch and timer move on and raising
    // keep later doesn't save for an event long past.
    auto label = autosave_trigger(host.autosave, w, sw, zserver::sv_level_restored(sv));
    if (label && keep > 0) autosave_write_now(host, *label, keep);
}

} // namespace

void death_prompt_autosave_step(Host& host) {
    const bool local = local_game_running(host);
    // The death menu is for a game of one slot; autosaves only ask that one player plays on this machine,
    // so a co-op or listen host has them too.
    death_menu_open(host, local && zserver::sv_slot_count(*host.server) == 1);
    input_mode_sync(host);
    autosave_triggers(host, local && local_player_slots(host) == 1);
}

void Subsystems::death_prompt_autosave(Host& host) {
    death_prompt_autosave_step(host);
}

} // namespace zorva::program
