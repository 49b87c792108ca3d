// Stufftext lines and the add-on effect lines carried in them.
#include "zclient/stufftext.h"

#include "zclient/parse.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>

namespace zclient {

namespace {

constexpr float kMaxMagnitude = 1000000.0f;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Splits at whitespace into views of the text; at most `limit` tokens are kept (the callers refuse more).
struct Tokens {
    std::vector<std::string_view> items;
    size_t count = 0; // every token, also those past the limit
};

// Calls fn with every whitespace-separated token of the text, in order.
template <typename Fn> void for_each_token(std::string_view text, Fn&& fn) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) break;
        size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        fn(text.substr(start, i - start));
    }
}

Tokens split(std::string_view text, size_t limit) {
    Tokens t;
    for_each_token(text, [&](std::string_view tok) {
        if (t.items.size() < limit) t.items.push_back(tok);
        ++t.count;
    });
    return t;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// An unsigned byte: optional '+', digits only, at most 255; `max_digits` 0 means any number of digits.
std::optional<uint8_t> parse_u8(std::string_view t, size_t max_digits = 0) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || (max_digits && t.size() > max_digits)) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
        if (v > 255) return std::nullopt;
    }
    return static_cast<uint8_t>(v);
}

std::optional<int32_t> parse_i32(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return v;
}

// The text form of an f32, infinity and not-a-number words included.
std::optional<float> parse_f32(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (end != t.data() + t.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars refuses what does not fit; the text form rounds it to infinity or zero.
        double d = 0;
        auto [e2, ec2] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (e2 != t.data() + t.size() || ec2 != std::errc()) return std::nullopt;
        return static_cast<float>(d);
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

std::optional<float> parse_number(std::string_view t) {
    auto v = parse_f32(t);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > kMaxMagnitude) return std::nullopt;
    return v;
}

bool parse_numbers(const std::vector<std::string_view>& tokens, size_t from, size_t to,
                   std::vector<float>& out) {
    for (size_t i = from; i < to; ++i) {
        auto v = parse_number(tokens[i]);
        if (!v) return false;
        out.push_back(*v);
    }
    return true;
}

Vec3 vec3_at(const std::vector<float>& n, size_t i) {
    return {n[i], n[i + 1], n[i + 2]};
}

std::vector<Vec3> collect_points(const std::vector<float>& n, size_t first, size_t count) {
    std::vector<Vec3> out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) out.push_back(vec3_at(n, first + 3 * k));
    return out;
}

void parse_hitstop(ClientState& s, std::string_view text) {
    Tokens t = split(text, 4);
    if (t.items.size() < 4) return;
    auto killed = parse_u8(t.items[0]);
    auto damage = parse_i32(t.items[1]);
    auto category = parse_u8(t.items[2]);
    auto health = parse_i32(t.items[3]);
    if (!killed || !damage || !category || !health) return;
    s.events.push_back(ev::HitStop{*damage, *health, *category, *killed != 0});
}

void parse_portalfx(ClientState& s, std::string_view text) {
    Tokens t = split(text, 9);
    if (t.count != 9) return;
    ev::PortalEffect fx;
    for (int i = 0; i < 3; ++i) {
        auto b = parse_u8(t.items[i]);
        if (!b) return;
        fx.bytes[i] = *b;
    }
    if (fx.bytes[1] >= 2 || fx.bytes[2] >= 3) return;
    for (int i = 0; i < 6; ++i) {
        auto v = parse_number(t.items[3 + i]);
        if (!v) return;
        fx.values[i] = *v;
    }
    s.events.push_back(fx);
}

void parse_hook(ClientState& s, std::string_view text) {
    Tokens t = split(text, 5);
    if (t.count != 5) return;
    auto key = parse_u8(t.items[0]);
    auto state = parse_u8(t.items[1]);
    if (!key || !state || *state >= 4) return;
    Vec3 pos;
    for (int i = 0; i < 3; ++i) {
        auto v = parse_number(t.items[2 + i]);
        if (!v) return;
        pos[i] = *v;
    }
    uint8_t old = 0;
    auto it = std::find_if(s.hooks.begin(), s.hooks.end(), [&](const Hook& h) { return h.key == *key; });
    if (it != s.hooks.end()) {
        old = it->state;
        s.hooks.erase(it);
    }
    if (*state != 0) s.hooks.push_back(Hook{pos, *key, *state});
    if (*state != old) s.events.push_back(ev::HookState{pos, *key, *state});
}

void parse_sticky(ClientState& s, std::string_view text) {
    if (trim_end(text) == "clear") {
        s.sticky_bombs.clear();
        return;
    }
    // Only the first five numbers matter: four make a bomb, more only remove.
    std::array<float, 5> nums_kept{};
    size_t count = 0;
    for_each_token(text, [&](std::string_view tok) {
        auto v = parse_f32(tok);
        if (!v) return;
        if (count < nums_kept.size()) nums_kept[count] = *v;
        ++count;
    });
    if (count == 0) return;
    std::span<const float> nums(nums_kept.data(), std::min(count, nums_kept.size()));
    float first = nums[0];
    uint32_t number =
        !(first > 0.0f) ? 0u : (first >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(first));
    // At most one record per number, so the first match is the only one.
    auto it = std::find_if(s.sticky_bombs.begin(), s.sticky_bombs.end(),
                           [&](const StickyBomb& b) { return b.number == number; });
    if (it != s.sticky_bombs.end()) s.sticky_bombs.erase(it);
    if (nums.size() != 4) return;
    if (s.sticky_bombs.size() >= kMaxStickyBombs) s.sticky_bombs.erase(s.sticky_bombs.begin());
    s.sticky_bombs.push_back(StickyBomb{number, {nums[1], nums[2], nums[3]}});
}

// "//st N V": stat N (0..255) takes the value V, as an update-stat message would set it. A recorder
// sends the stats beyond the update-stat message's reach this way.
void parse_stat(ClientState& s, std::string_view text) {
    Tokens t = split(text, 2);
    if (t.count != 2) return;
    auto number = parse_u8(t.items[0]);
    auto value = parse_i32(t.items[1]);
    if (!number || !value) return;
    s.stats[*number] = *value;
    s.stat_floats[*number] = static_cast<float>(*value);
    cl_stat_changed(s, *number);
}

void handle_line(ClientState& s, std::string_view line) {
    if (s.protocol == 15 && !line.empty() && line[0] == 1) return;
    if (line == "//zhit 1\n" || line == "//zhit 0\n") {
        s.events.push_back(ev::HitMarker{line[7] == '1'});
        return;
    }
    struct Prefix {
        std::string_view text;
        int kind;
    };
    static constexpr Prefix prefixes[] = {
        {"//vem_hitstop ", 0}, {"//vem_portalfx ", 1}, {"//vem_rail ", 2}, {"//vem_cable ", 3},
        {"//vem_hook ", 4},    {"//vem_sticky ", 5},   {"//vem_gel ", 6},  {"//vem_water ", 7},
        {"//vem_boom ", 8},    {"//vem_portal ", 9},
    };
    for (const Prefix& p : prefixes) {
        if (!line.starts_with(p.text)) continue;
        std::string rest = zcore::utf8_lossy(line.substr(p.text.size()));
        switch (p.kind) {
        case 0:
            parse_hitstop(s, rest);
            break;
        case 1:
            parse_portalfx(s, rest);
            break;
        case 2:
            cl_parse_rail_line(s, rest);
            break;
        case 3:
            cl_parse_cable_line(s, rest);
            break;
        case 4:
            parse_hook(s, rest);
            break;
        case 5:
            parse_sticky(s, rest);
            break;
        case 6:
            s.events.push_back(ev::Gel{std::string(trim_end(rest))});
            break;
        case 7:
            s.events.push_back(ev::Water{std::string(trim_end(rest))});
            break;
        case 8:
            s.events.push_back(ev::Boomerang{std::string(trim_end(rest))});
            break;
        default:
            cl_parse_portal_line(s, rest);
            break;
        }
        return;
    }
    // Every other "//" line is an extension message: the stat lines a recorder writes are the client's
    // to apply, and one this client does not know runs nothing and says nothing, as a comment would.
    if (line.starts_with("//")) {
        if (line.starts_with("//st ")) parse_stat(s, line.substr(5));
        return;
    }
    zcore::CmdOrigin origin = s.demo_playback ? zcore::CmdOrigin::demo : zcore::CmdOrigin::server;
    s.events.push_back(ev::StuffText{zcore::utf8_lossy(line), origin});
}

} // namespace

void cl_filter_stufftext(ClientState& s, std::string_view bytes) {
    // What was pending holds no line break, so only the new bytes are searched for the first one.
    size_t scan = s.stufftext_pending.size();
    s.stufftext_pending.append(bytes);
    size_t start = 0;
    for (;;) {
        size_t nl = s.stufftext_pending.find('\n', scan);
        if (nl == std::string::npos) break;
        // The line handlers never touch the pending text, so a view into it stays valid.
        std::string_view line(s.stufftext_pending.data() + start, nl + 1 - start);
        start = scan = nl + 1;
        handle_line(s, line);
    }
    s.stufftext_pending.erase(0, start);
    if (s.stufftext_pending.size() > kStufftextPendingMax) {
        s.events.push_back(ev::Print{fmt::format(
            "Dropped {} bytes of server command text without a line break\n", s.stufftext_pending.size())});
        s.stufftext_pending.clear();
    }
}

void cl_parse_rail_line(ClientState& s, std::string_view text) {
    Tokens t = split(text, 60);
    size_t n = t.count;
    if (n < 11 || n >= 60 || (n - 11) % 3 != 0) return;
    auto key = parse_u8(t.items[0], 3);
    auto flag = parse_u8(t.items[1], 3);
    if (!key || !flag || *flag >= 2) return;
    std::vector<float> nums;
    if (!parse_numbers(t.items, 2, n, nums)) return;
    RailShot shot;
    shot.first = vec3_at(nums, 0);
    shot.second = vec3_at(nums, 3);
    shot.third = vec3_at(nums, 6);
    shot.points = collect_points(nums, 9, (nums.size() - 9) / 3);
    shot.key = *key;
    shot.flag = *flag;
    s.events.push_back(ev::Rail{std::move(shot)});
}

void cl_parse_cable_line(ClientState& s, std::string_view text) {
    Tokens t = split(text, 110);
    size_t n = t.count;
    if (n < 13 || n >= 110 || (n - 13) % 3 != 0) return;
    auto key = parse_u8(t.items[0], 3);
    auto state = parse_u8(t.items[1], 3);
    if (!key || !state || *state > 2) return;
    std::vector<float> nums;
    if (!parse_numbers(t.items, 3, n, nums)) return;
    CableRecord c;
    c.attached = t.items[2] == "1";
    c.first = vec3_at(nums, 0);
    c.second = vec3_at(nums, 3);
    c.third = vec3_at(nums, 6);
    c.length = nums[9];
    c.points = collect_points(nums, 10, (nums.size() - 10) / 3);
    c.key = *key;
    c.state = *state;

    std::optional<CableRecord> removed;
    auto it =
        std::find_if(s.cables.begin(), s.cables.end(), [&](const CableRecord& r) { return r.key == c.key; });
    if (it != s.cables.end()) {
        removed = std::move(*it);
        s.cables.erase(it);
    }
    switch (c.state) {
    case 0:
        if (removed) s.events.push_back(ev::Cable{std::move(c)});
        break;
    case 1:
        if (!(removed && (removed->attached || !c.attached))) s.events.push_back(ev::Cable{c});
        s.cables.push_back(std::move(c));
        break;
    default:
        s.events.push_back(ev::Cable{std::move(c)});
        break;
    }
}

void cl_parse_portal_line(ClientState& s, std::string_view text) {
    // Eleven numbers make a portal end; a twelfth only tells that there are too many.
    std::array<float, 12> kept{};
    size_t count = 0;
    for_each_token(text, [&](std::string_view tok) {
        auto v = parse_f32(tok);
        if (!v) return;
        if (count < kept.size()) kept[count] = *v;
        ++count;
    });
    std::span<const float> nums(kept.data(), std::min(count, kept.size()));
    if (nums.size() < 2) return;
    auto to_byte = [](float v) -> uint8_t {
        if (!(v > 0.0f)) return 0;
        return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
    };
    uint8_t pair = to_byte(nums[0]);
    uint8_t end = to_byte(nums[1]);
    // Every line replaces at most one record of its (pair, end), so there is never a second one.
    auto it = std::find_if(s.portal_ends.begin(), s.portal_ends.end(),
                           [&](const PortalEnd& p) { return p.pair == pair && p.end == end; });
    if (it != s.portal_ends.end()) s.portal_ends.erase(it);
    if (nums.size() != 11) return;
    PortalEnd p;
    for (size_t i = 0; i < 9; ++i) {
        float v = nums[2 + i];
        // Like rail and cable lines: a portal end is drawn from these numbers, so only sane ones are kept.
        if (!std::isfinite(v) || std::fabs(v) > kMaxMagnitude) return;
        p.vectors[i] = v;
    }
    p.pair = pair;
    p.end = end;
    if (s.portal_ends.size() >= kMaxPortalEnds) s.portal_ends.erase(s.portal_ends.begin());
    s.portal_ends.push_back(p);
}

} // namespace zclient
