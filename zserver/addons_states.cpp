// The lasting add-on states (portals, sticky bombs, gel splats): their operations, their sends to the
// clients (the whole state once to a client that has just signed on, then the changes) and their lines in
// a saved game's add-on block.
#include "zserver/addon_block.h"
#include "zserver/addons_internal.h"
#include "zserver/server.h"
#include "zworld/vec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zserver {

static_assert(kMaxPortalPairs == kMaxClients, "one portal pair per client slot");

namespace {

using zcore::Vec3;

// The numbers of a save line's words, words that are no number skipped. Reading stops one past the count
// a line needs, so a line of a million words costs no more than a short one.
std::vector<float> line_numbers(std::string_view text, size_t needed) {
    std::vector<float> out;
    for (std::string_view word : save_split_words(text)) {
        if (auto v = save_parse_f32(word)) out.push_back(*v);
        if (out.size() > needed) break;
    }
    return out;
}

bool all_finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// Truncated to an unsigned number: negative (and not-a-number) gives 0. Finite input only.
double truncated_unsigned(float v) {
    return v > 0 ? std::trunc(static_cast<double>(v)) : 0.0;
}

Vec3 vec_at(const std::vector<float>& v, size_t i) {
    return {v[i], v[i + 1], v[i + 2]};
}

bool is_zero(Vec3 v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The rest of a line after "keyword ", or none.
std::optional<std::string_view> after_keyword(std::string_view line, std::string_view keyword) {
    if (line.size() <= keyword.size() || line.substr(0, keyword.size()) != keyword ||
        line[keyword.size()] != ' ')
        return std::nullopt;
    return line.substr(keyword.size() + 1);
}

std::optional<std::string> sticky_position_line(const StickyRecord& s) {
    return AddonLine("//vem_sticky").integer(s.serial).vec(s.position).done();
}

std::optional<std::string> gel_a_line(const GelSplat& s) {
    return AddonLine("//vem_gel a")
        .integer(s.serial)
        .integer(s.kind)
        .vec_fixed(s.surface.centre, 2)
        .vec_fixed(s.surface.normal, 4)
        .fixed(s.surface.radius, 1)
        .done();
}

void write_lines(Client& c, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) addon_write_stufftext(c, line);
}

// How much of the splat stream one client gets per frame: all 1024 "a" lines together (about 72 KB) are
// more than a reliable message holds, so the stream takes a few frames and leaves room for the rest.
constexpr size_t kGelSyncLinesPerFrame = 160;

bool gel_a_line_is(std::string_view line) {
    return line.starts_with("//vem_gel a ");
}

// The serial of a "//vem_gel a" line.
uint32_t gel_a_line_serial(std::string_view line) {
    line.remove_prefix(std::string_view("//vem_gel a ").size());
    uint32_t v = 0;
    for (char ch : line) {
        if (ch < '0' || ch > '9') break;
        v = v * 10 + static_cast<uint32_t>(ch - '0');
    }
    return v;
}

// The send loop of a lasting state: a client that is not in the game loses its sync mark; a synced one
// gets the pending change lines; any other gets the whole state once (`send_whole`) and is marked.
template <typename SendWhole>
void send_to_clients(std::vector<uint8_t>& synced, std::vector<Client>& clients,
                     const std::vector<std::string>& pending, SendWhole&& send_whole) {
    for (size_t i = 0; i < clients.size(); ++i) {
        Client& c = clients[i];
        if (!c.spawned) {
            synced[i] = 0;
            continue;
        }
        if (synced[i]) {
            write_lines(c, pending);
            continue;
        }
        synced[i] = 1;
        send_whole(c);
    }
}

} // namespace

// Portals

void portal_resize(PortalState& state, size_t n) {
    state.pairs.resize(n);
    state.button_history.resize(n, 0);
    state.synced.resize(n, 0);
}

void portal_place(PortalState& state, uint64_t pair, uint8_t end, const PortalEnd& record) {
    // A pair is a client slot: a larger number (from a damaged save, say) would size the list by itself.
    if (pair >= kMaxPortalPairs || end > 1) return;
    if (state.pairs.size() < pair + 1) portal_resize(state, pair + 1);
    state.pairs[pair].ends[end] = record;
    if (auto line = portal_line(pair, end, &record)) state.pending_lines.push_back(std::move(*line));
}

std::optional<std::string> portal_line(uint64_t pair, uint8_t end, const PortalEnd* record) {
    AddonLine line("//vem_portal");
    line.integer(static_cast<int64_t>(pair)).integer(end);
    if (record && record->placed) line.vec(record->origin).vec(record->n).vec(record->u);
    return line.done();
}

void portal_collect_active(const PortalState& state, Server& sv) {
    sv.active_portals.clear();
    auto frame = [](const PortalEnd& e) { return PortalFrame{e.origin, e.n, e.u, e.v}; };
    for (const PortalPair& pair : state.pairs) {
        if (pair.ends[0].placed == 0 || pair.ends[1].placed == 0) continue;
        sv.active_portals.push_back({frame(pair.ends[0]), frame(pair.ends[1])});
        sv.active_portals.push_back({frame(pair.ends[1]), frame(pair.ends[0])});
    }
}

void portal_send_updates(PortalState& state, std::vector<Client>& clients) {
    portal_resize(state, clients.size());
    send_to_clients(state.synced, clients, state.pending_lines, [&](Client& c) {
        for (size_t p = 0; p < state.pairs.size(); ++p)
            for (uint8_t e = 0; e < 2; ++e) {
                const PortalEnd& end = state.pairs[p].ends[e];
                if (!end.placed) continue;
                if (auto line = portal_line(p, e, &end)) addon_write_stufftext(c, *line);
            }
    });
    state.pending_lines.clear();
}

std::optional<std::string> portal_save_state(const PortalState& state) {
    std::string out;
    constexpr size_t kKeyword = std::string_view("//vem_portal ").size();
    for (size_t p = 0; p < state.pairs.size(); ++p)
        for (uint8_t e = 0; e < 2; ++e) {
            const PortalEnd& end = state.pairs[p].ends[e];
            if (!end.placed) continue;
            if (auto line = portal_line(p, e, &end)) out += line->substr(kKeyword);
        }
    if (out.empty()) return std::nullopt;
    return out;
}

void portal_load_state(PortalState& state, std::string_view text) {
    for (std::string_view line : save_text_lines(text)) {
        std::vector<float> v = line_numbers(line, 11);
        if (v.size() != 11 || !all_finite(v)) continue;
        double pair = truncated_unsigned(v[0]), end = truncated_unsigned(v[1]);
        if (end > 1 || pair >= static_cast<double>(kMaxPortalPairs)) continue;
        PortalEnd record;
        record.placed = 1;
        record.origin = vec_at(v, 2);
        record.n = vec_at(v, 5);
        record.u = vec_at(v, 8);
        if (is_zero(record.n) || is_zero(record.u)) continue;
        record.v = zworld::vcross(record.u, record.n);
        // Finite axes of huge length still cross into an infinite one.
        if (!std::isfinite(record.v.x) || !std::isfinite(record.v.y) || !std::isfinite(record.v.z)) continue;
        portal_place(state, static_cast<uint64_t>(pair), static_cast<uint8_t>(end), record);
    }
}

// Sticky bombs

void sticky_ensure_clients(StickyState& state, size_t n) {
    if (state.button_history.size() >= n && state.next_fire_time.size() >= n && state.charge.size() >= n &&
        state.synced.size() >= n)
        return;
    n = std::max(n, state.button_history.size());
    state.button_history.resize(n, 0);
    state.next_fire_time.resize(n, 0);
    state.charge.resize(n);
    state.synced.resize(n, 0);
}

void sticky_send_updates(StickyState& state, std::vector<Client>& clients) {
    for (StickyRecord& s : state.stickies) {
        Vec3 d = zworld::vsub(s.position, s.last_sent);
        if (s.announced != 0 && !(zworld::vdot(d, d) > 0.01f)) continue;
        s.announced = 1;
        s.last_sent = s.position;
        if (auto line = sticky_position_line(s)) state.pending_events.push_back(std::move(*line));
    }
    sticky_ensure_clients(state, clients.size());
    send_to_clients(state.synced, clients, state.pending_events, [&](Client& c) {
        addon_write_stufftext(c, "//vem_sticky clear\n");
        for (const StickyRecord& s : state.stickies)
            if (auto line = sticky_position_line(s)) addon_write_stufftext(c, *line);
    });
    state.pending_events.clear();
}

void sticky_remove_at(StickyState& state, size_t i) {
    if (i >= state.stickies.size()) return;
    if (state.stickies[i].announced != 0)
        addon_queue(state.pending_events, AddonLine("//vem_sticky").integer(state.stickies[i].serial));
    state.stickies.erase(state.stickies.begin() + static_cast<std::ptrdiff_t>(i));
}

void sticky_send_events(StickyState& state, std::vector<Client>& clients) {
    for (const StickyRecord& s : state.stickies)
        if (s.announced != 0) addon_queue(state.pending_events, AddonLine("//vem_sticky").integer(s.serial));
    state.stickies.clear();
    sticky_send_updates(state, clients);
}

std::optional<std::string> sticky_save_state(const StickyState& state) {
    std::string out;
    for (const StickyRecord& s : state.stickies) {
        AddonLine line("sticky");
        line.integer(static_cast<int64_t>(std::min<uint64_t>(s.owner, INT64_MAX)))
            .vec(s.position)
            .vec(s.velocity);
        if (s.attached)
            line.integer(s.attached_entity).vec(s.attach_offset);
        else
            line.integer(-1).vec({});
        if (auto text = line.done()) out += *text;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void sticky_load_state(StickyState& state, std::string_view text) {
    for (std::string_view line : save_text_lines(text)) {
        if (state.stickies.size() >= kMaxStickies) break;
        auto rest = after_keyword(line, "sticky");
        if (!rest) continue;
        std::vector<float> v = line_numbers(*rest, 11);
        if (v.size() != 11 || !all_finite(v)) continue;
        double owner = truncated_unsigned(v[0]);
        // An owner is a client slot; the blast names its player as the attacker.
        if (owner >= static_cast<double>(kMaxStickyOwners)) continue;
        StickyRecord s;
        s.owner = static_cast<uint64_t>(owner);
        s.position = vec_at(v, 1);
        s.velocity = vec_at(v, 4);
        if (v[7] >= 0) {
            s.attached = 1;
            double e = std::trunc(static_cast<double>(v[7]));
            s.attached_entity =
                e >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(e);
            s.attach_offset = vec_at(v, 8);
        }
        s.serial = ++state.last_serial;
        state.stickies.push_back(s);
    }
}

// Gel splats

void gel_ensure_clients(GelState& state, size_t n) {
    if (state.synced.size() >= n && state.syncing.size() >= n && state.sync_cursor.size() >= n &&
        state.next_fire_time.size() >= n && state.next_step_time.size() >= n)
        return;
    n = std::max(n, state.synced.size());
    state.synced.resize(n, 0);
    state.syncing.resize(n, 0);
    state.sync_cursor.resize(n, 0);
    state.next_fire_time.resize(n, 0);
    state.next_step_time.resize(n, 0);
}

void gel_add_splat(GelState& state, uint8_t kind, Vec3 position, Vec3 normal, float radius) {
    auto remove = [&](size_t i) {
        addon_queue(state.pending_lines, AddonLine("//vem_gel d").integer(state.splats[i].serial));
        state.splats.erase(state.splats.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (size_t i = 0; i < state.splats.size();) {
        const GelSplat& old = state.splats[i];
        Vec3 d = zworld::vsub(old.surface.centre, position);
        float distance = zworld::vlength(d);
        float threshold = radius * (old.kind == kind ? 0.45f : 0.8f);
        if (threshold > distance && zworld::vdot(old.surface.normal, normal) > 0.9f &&
            std::fabs(zworld::vdot(normal, d)) < 4.0f)
            remove(i);
        else
            ++i;
    }
    while (state.splats.size() >= kMaxGelSplats) remove(0);
    GelSplat s;
    s.surface = {position, normal, radius};
    s.normal_z = normal.z;
    s.kind = kind;
    s.serial = ++state.last_serial;
    if (auto line = gel_a_line(s)) state.pending_lines.push_back(std::move(*line));
    state.splats.push_back(s);
}

void gel_send_updates(GelState& state, std::vector<Client>& clients) {
    gel_ensure_clients(state, clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        Client& c = clients[i];
        if (!c.spawned) {
            state.synced[i] = 0;
            state.syncing[i] = 0;
            continue;
        }
        if (state.synced[i]) {
            write_lines(c, state.pending_lines);
            continue;
        }
        if (!state.syncing[i]) {
            // The stream starts: the client drops what it knew, and this frame's changes are in the
            // splats it is about to get.
            state.syncing[i] = 1;
            state.sync_cursor[i] = 0;
            addon_write_stufftext(c, "//vem_gel c\n");
        } else {
            // While the stream runs a change goes out unless it is a splat the stream will bring.
            for (const std::string& line : state.pending_lines)
                if (!gel_a_line_is(line) || gel_a_line_serial(line) <= state.sync_cursor[i])
                    addon_write_stufftext(c, line);
        }
        size_t sent = 0;
        bool more = false;
        for (const GelSplat& s : state.splats) {
            if (s.serial <= state.sync_cursor[i]) continue;
            if (sent == kGelSyncLinesPerFrame) {
                more = true;
                break;
            }
            if (auto line = gel_a_line(s)) addon_write_stufftext(c, *line);
            state.sync_cursor[i] = s.serial;
            ++sent;
        }
        if (!more) {
            state.synced[i] = 1;
            state.syncing[i] = 0;
        }
    }
    state.pending_lines.clear();
}

std::optional<std::string> gel_save_state(const GelState& state) {
    std::string out;
    for (const GelSplat& s : state.splats)
        if (auto line = AddonLine("gel")
                            .integer(s.kind)
                            .vec(s.surface.centre)
                            .vec(s.surface.normal)
                            .number(s.surface.radius)
                            .done())
            out += *line;
    if (out.empty()) return std::nullopt;
    return out;
}

void gel_load_state(GelState& state, std::string_view text) {
    for (std::string_view line : save_text_lines(text)) {
        auto rest = after_keyword(line, "gel");
        if (!rest) continue;
        std::vector<float> v = line_numbers(*rest, 8);
        if (v.size() != 8 || !all_finite(v)) continue;
        auto kind = static_cast<uint8_t>(std::trunc(std::clamp(v[0], 0.0f, 255.0f)) != 0.0f ? 1 : 0);
        gel_add_splat(state, kind, vec_at(v, 1), vec_at(v, 4), std::clamp(v[7], 4.0f, 128.0f));
    }
    state.pending_lines.clear();
}

// Boomerang lines

void addon_flush_text(AddonTextQueue& state, std::vector<Client>& clients) {
    for (Client& c : clients)
        if (c.spawned) write_lines(c, state.pending_lines);
    state.pending_lines.clear();
}

} // namespace zserver
