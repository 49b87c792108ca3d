/*
 * Creates the client record, clears it between levels, and draws lists of watchable players and
 * level files from it. The reset starts from a default record and carries chosen fields over, so a
 * field added to the struct is cleared unless it is copied here too. Both list functions leave the
 * record unchanged.
 */
#include "zclient/zw_state.h"

#include <fmt/format.h>

namespace zclient {

ZwClientState zw_client_state_new() {
    return ZwClientState{};
}

void zw_client_state_reset_for_level(ZwClientState& s) {
    ZwClientState fresh;
    fresh.parse_count = s.parse_count;
    fresh.outgoing_sequence = s.outgoing_sequence;
    fresh.demo_playback = s.demo_playback;
    fresh.mvd = s.mvd;
    fresh.pov_locked = s.pov_locked;
    fresh.players = std::move(s.players);
    fresh.server_info = std::move(s.server_info);
    fresh.server_address = std::move(s.server_address);
    // Without both flags the slot falls back to 0.
    if (s.mvd && s.pov_locked) fresh.player_num = s.player_num;
    s = std::move(fresh);
}

std::vector<std::pair<uint64_t, std::string>> zw_active_players(const ZwClientState& s) {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (uint64_t slot = 0; slot < kZwMaxClients; ++slot) {
        const ZwPlayerInfo& p = s.players[slot];
        if (p.is_spectator) continue;
        // An unnamed slot counts only with a valid player state; slot 0 then shows as "Player 1".
        if (!p.name.empty())
            out.emplace_back(slot, p.name);
        else if (s.player_states[slot].valid)
            out.emplace_back(slot, fmt::format("Player {}", slot + 1));
    }
    return out;
}

std::vector<std::string> zw_level_resources(const ZwClientState& s) {
    std::vector<std::string> out;
    // Index 0 starts out as an empty placeholder, so the names begin at 1.
    for (size_t i = 1; i < s.model_names.size(); ++i) {
        const std::string& m = s.model_names[i];
        if (!m.empty() && m[0] != '*') out.push_back(m);
    }
    for (size_t i = 1; i < s.sound_names.size(); ++i)
        if (!s.sound_names[i].empty()) out.push_back(fmt::format("sound/{}", s.sound_names[i]));
    return out;
}

} // namespace zclient
