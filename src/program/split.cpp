/*
 * Keeps the list of extra local players in step with `cl_splitscreen` and divides the drawable
 * among the players. split_players_sync connects and drops clients on the local server as it grows
 * and trims the list, and does nothing until a map runs and player 1 holds an active slot. Player
 * 1 is not in `Host::split_players`, which is why the counts here add or subtract one.
 */
#include "src/program/split.h"

#include "src/program/host.h"

#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/connect.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <span>

namespace zorva::program {

namespace {

// `text` is looked up for translation before the arguments go in, so callers pass the pattern with
// its {} unfilled.
void print(Host& host, std::string_view text, std::initializer_list<std::string_view> args) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text),
                                                        std::span(args.begin(), args.size())));
}

// An entry that is set but has empty text counts as unbound.
bool has_bound_key(const zinput::InputState& input) {
    return std::any_of(input.bindings.begin(), input.bindings.end(),
                       [](const auto& b) { return b && !b->text.empty(); });
}

} // namespace

SplitViewport split_viewport(std::size_t i, std::size_t n, int32_t width, int32_t height, bool side_by_side) {
    int64_t columns = 1, rows = 1;
    if (n == 2) {
        columns = side_by_side ? 2 : 1;
        rows = side_by_side ? 1 : 2;
    } else if (n == 3 || n == 4) {
        // Three players share the 2 x 2 grid and leave its fourth cell empty.
        columns = rows = 2;
    } else if (n >= 5) {
        columns = 3;
        rows = 2;
    }
    // 64-bit products: a drawable near the 32-bit limit times a column number would overflow.
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    const int64_t column = static_cast<int64_t>(i) % columns, row = static_cast<int64_t>(i) / columns;
    // Both edges come from one formula, so a cell's right edge is its neighbour's left and
    // rounding leaves no gap: width 1000 in 3 columns has edges 0, 333, 666, 1000 and widths 333,
    // 333, 334.
    const int64_t left = w * column / columns, right = w * (column + 1) / columns;
    const int64_t top = rows == 2 ? h * row / 2 : 0, bottom = rows == 2 ? h * (row + 1) / 2 : h;
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

std::vector<SplitViewport> split_viewports(std::size_t n, int32_t width, int32_t height, bool side_by_side) {
    std::vector<SplitViewport> out;
    const std::size_t cells = std::min(n, kMaxLocalPlayers);
    out.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) out.push_back(split_viewport(i, n, width, height, side_by_side));
    return out;
}

std::size_t split_players_in_game(const Host& host) {
    return 1 +
           static_cast<std::size_t>(std::count_if(host.split_players.begin(), host.split_players.end(),
                                                  [](const SplitPlayer& p) { return p.client.signon == 4; }));
}

void split_players_sync(Host& host) {
    zserver::Server& sv = *host.server;
    if (!zserver::sv_map_running(sv) || !host.client.local_slot ||
        !zserver::sv_slot_active(sv, *host.client.local_slot))
        return;
    std::size_t n = 1;
    if (auto v = zcore::cvar_value(host.cvars, "cl_splitscreen")) {
        // NaN counts as 1; the conversion saturates, so a huge value is simply "all of them".
        const int32_t i = zcore::float_to_int(*v);
        n = (*v != *v || i < 1) ? 1 : static_cast<std::size_t>(i);
    }
    const std::size_t slots = zserver::sv_slot_count(sv);
    // With one slot there is no place for a second player: the setting itself goes back to 1 and
    // the trimming below drops any extras.
    if (n >= 2 && slots <= 1) {
        zcore::cvar_set(host.cvars, "cl_splitscreen", "1");
        n = 1;
    }
    // Seats the server no longer has as spawned go first, so their places can be filled again in
    // this same call.
    std::erase_if(host.split_players,
                  [&](const SplitPlayer& p) { return !zserver::sv_slot_spawned(sv, p.slot); });
    // n is at least 1 here, so the unsigned subtraction cannot wrap; a setting of 9 gives 5.
    const std::size_t target = std::min(n, kMaxLocalPlayers) - 1;
    while (host.split_players.size() > target) {
        const uint64_t slot = host.split_players.back().slot;
        host.split_players.pop_back();
        zserver::sv_drop_client(sv, slot, false);
    }
    while (host.split_players.size() < target) {
        // The first extra player is number 2. The list holds at most 4 entries here, so k runs
        // from 2 to 6 and the colour from 68 to 204.
        const std::size_t k = host.split_players.size() + 2;
        const std::string name = fmt::format("player{}", k);
        const auto colour = static_cast<uint32_t>(34 * (k % 7));
        auto [ok, slot] = zserver::sv_connect_client(sv, name, colour);
        if (!ok) {
            // Lowering the setting to the players present keeps the next sync from trying and
            // printing again: a setting of 4 that stops after one extra player becomes 2.
            const std::string present = fmt::format("{}", host.split_players.size() + 1);
            print(host, "splitscreen: maxplayers {} leaves room for {} local players\n",
                  {fmt::format("{}", slots), present});
            zcore::cvar_set(host.cvars, "cl_splitscreen", present);
            break;
        }
        SplitPlayer p;
        p.slot = slot;
        p.client = zclient::client_state_new();
        // The sign-on replies send the client's own name and colours: the seat's, not the defaults.
        p.client.player_name = name;
        p.client.player_color = static_cast<decltype(p.client.player_color)>(colour);
        p.input = zinput::input_state_new(host.cvars);
        p.name = name;
        host.split_players.push_back(std::move(p));
    }
    for (auto& p : host.split_players) {
        // Checked for every seat at each sync, so a player left without any bound key gets player
        // 1's again.
        if (has_bound_key(p.input)) continue;
        p.input.bindings = host.input.bindings;
        p.bindings_copied = true;
    }
    zui::console_flush_queued(host);
}

void split_player_game_reset(SplitPlayer& p) {
    // The seat stays: its slot, device, keys and the name and colours its sign-on sends.
    zclient::ClientState fresh = zclient::client_state_new();
    // The name must be moved out before the old client state is overwritten below.
    fresh.player_name = std::move(p.client.player_name);
    fresh.player_color = p.client.player_color;
    p.client = std::move(fresh);
    p.view = PlayerView{};
    p.pending_buttons = 0;
    p.pending_impulse = 0;
    p.pending_move = {};
    p.movement = {};
    p.hit_marker = HitMarkerState{};
    p.hud_changes = {};
}

bool split_join_allowed(const Host& host) {
    const zserver::Server& sv = *host.server;
    // Player 1 takes a slot too: with 4 slots, two extra players leave room (3 < 4) and three do
    // not. Remote clients are not counted, so the connection in split_players_sync can still be
    // refused.
    return !host.dedicated && !host.demo_playing && zserver::sv_map_running(sv) && host.client.local_slot &&
           host.client.state.signon == 4 && host.split_players.size() < kMaxLocalPlayers - 1 &&
           host.split_players.size() + 1 < zserver::sv_slot_count(sv);
}

} // namespace zorva::program
