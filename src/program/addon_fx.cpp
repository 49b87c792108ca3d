/*
 * Turns client events into changes of AddonFxState and into sounds started through the context's
 * AddonSounds. addon_fx_apply picks a handler by event type: portal, rail, hook and cable events
 * arrive as parsed fields, while boomerang, gel and water lines are text that fx_numbers splits
 * into numbers first. Handlers stamp entries with ctx.now and compare it with stored times to
 * limit repeated sounds. cl_effects_reset must therefore run when that clock starts again, or old
 * stamps would lie in the future.
 */
#include "src/program/addon_fx.h"

#include "src/addons/effect_state.h"
#include "src/addons/sound_variants.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace zorva::program {

namespace {

// The first three bytes of a row become a beam's core colour and the last three its outer colour.
// rail() takes the row modulo 6, so a change in the number of rows must be made there too.
constexpr std::array<std::array<uint8_t, 6>, 6> kRailColours{{
    {200, 230, 255, 40, 110, 255},
    {210, 255, 210, 40, 220, 60},
    {255, 215, 200, 240, 40, 30},
    {255, 250, 200, 240, 200, 30},
    {245, 210, 255, 170, 50, 240},
    {255, 255, 255, 200, 200, 210},
}};

class SynthSounds final : public AddonSounds {
public:
    // Only a reference to the handle is kept, so it must outlive this object. An empty stop
    // function is allowed and makes stop() do nothing.
    SynthSounds(zsound::SoundHandle& sound, std::function<void(int32_t, int32_t)> stop)
        : sound_(sound), stop_(std::move(stop)) {}
    void start(AddonSound family, uint32_t v, int32_t entity, int32_t channel, const zcore::Vec3& origin,
               float volume, float attenuation) override {
        // Asked for at each start and handed to the cache lookups, so a changed output rate is
        // picked up by the next sound.
        const uint32_t rate = sound_.output_rate();
        zsound::SfxRef sfx;
        switch (family) {
        case AddonSound::portal:
            // Undoes the packing of portal_play: variant 7 is kind 3, side 1.
            sfx = addons::portal_sound_variant_get(caches_.portal, rate, v / 2, v % 2);
            break;
        case AddonSound::rail:
            sfx = addons::rail_sound_variant_get(caches_.rail, rate, v);
            break;
        case AddonSound::hookshot:
            sfx = addons::hookshot_sound_variant_get(caches_.hookshot, rate, v);
            break;
        case AddonSound::boomerang:
            sfx = addons::boomerang_sound_variant_get(caches_.boomerang, rate, v);
            break;
        case AddonSound::gel:
            sfx = addons::gel_sound_cache_get(caches_.gel, rate, v);
            break;
        case AddonSound::washer:
            sfx = addons::gel_sound_cache_get2(caches_.washer, rate, v);
            break;
        case AddonSound::cable:
            sfx = addons::cable_sound_variant_get(caches_.cable_tones, rate, v);
            break;
        }
        if (!sfx) return; // a variant the line named past the family's set
        zsound::mixer_send(sound_,
                           zsound::ChannelOp{zsound::Start(entity, channel, {origin[0], origin[1], origin[2]},
                                                           volume, attenuation, std::move(sfx))});
    }
    void stop(int32_t entity, int32_t channel) override {
        if (stop_) stop_(entity, channel);
    }

private:
    zsound::SoundHandle& sound_;
    std::function<void(int32_t, int32_t)> stop_;
    addons::AddonSoundCaches caches_;
};

// Plain comparisons take a char of any value, where std::isspace is undefined for a negative one
// and follows the locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The words handed to f are views into text, so they must not be kept longer than it.
template <typename F> void for_each_word(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !is_space(text[j])) ++j;
        // Trailing space ends the scan with j equal to i, and no empty word is passed on.
        if (j > i) f(text.substr(i, j - i));
        i = j;
    }
}

std::optional<float> parse_float(std::string_view w) {
    // std::from_chars takes a minus sign but not a plus.
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    float v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The whole word has to be used up, so "12x" is refused rather than read as 12. The isfinite
    // test is needed because from_chars accepts "inf" and "nan".
    if (ec != std::errc{} || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Truncated; negative and NaN give 0, values past the range the largest.
uint64_t to_unsigned(float v, uint64_t max) {
    // Comparisons with NaN are false, so the negated form catches it where v <= 0 would let it
    // reach the cast.
    if (!(v > 0)) return 0;
    // Tested before the cast, since converting a float too large for the integer type is
    // undefined. As a float UINT32_MAX rounds up to 4294967296, and a smaller float then fits.
    if (v >= static_cast<float>(max)) return max;
    return std::min<uint64_t>(static_cast<uint64_t>(v), max);
}

float dist(const zcore::Vec3& a, const zcore::Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Makes room before adding, so the list never passes max through this call: a full list of 32
// loses 32 - 32 + 1 = 1 entry from the front. Order stays oldest first. max must be at least 1.
template <typename T> void push_bounded(std::vector<T>& list, T item, std::size_t max) {
    if (list.size() >= max)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - max + 1));
    list.push_back(std::move(item));
}

// Without a sound player the handlers still update their tables; only the sound is left out.
void play(const AddonFxContext& ctx, AddonSound family, uint32_t variant, int32_t entity, int32_t channel,
          const zcore::Vec3& origin, float volume, float attenuation) {
    if (ctx.sounds) ctx.sounds->start(family, variant, entity, channel, origin, volume, attenuation);
}

// The portal gun's sounds carry the side of the shot; a side past the pair has none.
void portal_play(const AddonFxContext& ctx, uint32_t kind, uint8_t side, const zcore::Vec3& at) {
    // A side of 2 would spill into the next kind, since 0 * 2 + 2 is also kind 1, side 0.
    if (side <= 1) play(ctx, AddonSound::portal, kind * 2 + side, -1, 0, at, 0.8f, 0.7f);
}

void portal_fx(AddonFxState& fx, const zclient::ev::PortalEffect& e, const AddonFxContext& ctx) {
    const zcore::Vec3 a{e.values[0], e.values[1], e.values[2]}, b{e.values[3], e.values[4], e.values[5]};
    const uint8_t slot = e.bytes[0], portal = e.bytes[1], kind = e.bytes[2];
    if (kind == 2) {
        // A passage: the arrival's sound at the far end, and at the near one too when they lie apart.
        portal_play(ctx, 3, portal, b);
        if (dist(a, b) > 128) portal_play(ctx, 3, portal, a);
    } else {
        // The slot is a byte and the table has 256 entries, so the index is always in range. A
        // passage leaves the slot's last shot as it was.
        fx.portal_shots[slot] = std::pair{portal, ctx.now};
        portal_play(ctx, 0, portal, a);
    }
    // Passages and shots are both recorded, even when the portal byte names a side without a
    // sound.
    push_bounded(fx.portal_fx_records, PortalFxRecord{ctx.now, a, b, slot, portal, kind, false},
                 kPortalRecords);
}

void rail(AddonFxState& fx, const zclient::RailShot& shot, const AddonFxContext& ctx) {
    // The whole part of the setting, taken modulo 6 first so that no value can overflow.
    const double setting = ctx.rail_color > 0 ? std::trunc(static_cast<double>(ctx.rail_color)) : 0.0;
    // With setting 7.9 and key 5: 7.9 is cut to 7, 7 modulo 6 is 1, and 1 + 5 = 6 wraps to row 0.
    const auto row =
        static_cast<std::size_t>((static_cast<uint32_t>(std::fmod(setting, 6.0)) + shot.key) % 6);
    const bool fired = shot.flag == 1;
    // Any flag but 1 plays variant 2 and goes no further: no fire time and no beam. Keys count
    // from 0 and the sound's entity from 1.
    play(ctx, AddonSound::rail, fired ? 0 : 2, shot.key + 1, 7, shot.first, 1.0f, 0.5f);
    // The second sound, at the shot's second point, is skipped when the third vector is exactly
    // zero.
    if (fired && !(shot.third.x == 0 && shot.third.y == 0 && shot.third.z == 0))
        play(ctx, AddonSound::rail, 3, -1, 0, shot.second, 0.7f, 1.0f);
    if (!fired) return;
    fx.rail_fire_times[shot.key] = ctx.now;
    const auto& c = kRailColours[row];
    // The colours are copied into the beam, so a later change of the setting leaves beams already
    // fired alone.
    push_bounded(fx.rail_beams, RailBeam{shot, ctx.now, {c[0], c[1], c[2]}, {c[3], c[4], c[5]}}, kRailBeams);
}

void hook(AddonFxState& fx, const zclient::ev::HookState& e, const AddonFxContext& ctx) {
    // Grows to the highest key seen, with new entries in state 0 at time -100. This comes before
    // the reference below is taken, as a resize can move the entries.
    if (fx.hook_states.size() <= e.key) fx.hook_states.resize(e.key + 1u);
    HookFxEntry& h = fx.hook_states[e.key];
    const uint8_t previous = h.state;
    h.state = e.state;
    switch (e.state) {
    case 1:
        // Only state 1 sets the time; later states of the same hook keep it.
        h.time = ctx.now;
        play(ctx, AddonSound::hookshot, 0, -1, 0, e.position, 0.9f, 0.8f);
        break;
    case 2:
        play(ctx, AddonSound::hookshot, 1, -1, 0, e.position, 0.9f, 0.8f);
        break;
    case 3:
        // Going from 1 straight to 3 plays variant 3 and then 2; coming from state 2 plays only
        // variant 2. That is why the old state is read before it is overwritten.
        if (previous == 1) play(ctx, AddonSound::hookshot, 3, -1, 0, e.position, 0.9f, 0.8f);
        play(ctx, AddonSound::hookshot, 2, -1, 0, e.position, 0.9f, 0.8f);
        break;
    default:
        break;
    }
}

// A cable out sounds its tone once however often it is reported out; taking it back (0) or a one-shot
// (2) ends it, its rope with it.
void cable(AddonFxState& fx, const zclient::CableRecord& c, const AddonFxContext& ctx) {
    if (fx.cable_active.size() <= c.key) fx.cable_active.resize(c.key + 1u);
    uint8_t& active = fx.cable_active[c.key];
    if (c.state == 1) {
        if (active != 1) play(ctx, AddonSound::cable, 0, -1, 0, c.first, 1, 1);
        active = 1;
        return;
    }
    // Reached for every state but 1, so a state above 2 also ends the cable and its rope, only
    // silently.
    active = 0;
    std::erase_if(fx.cable_ropes, [&](const addons::CableWorldRope& r) { return r.slot == c.key; });
    if (c.state == 0 || c.state == 2)
        play(ctx, AddonSound::cable, c.state == 0 ? 1 : 2, -1, 0, c.first, 1, 1);
}

// Both boomerang lists grow together; a slot past 255 refuses the line.
std::optional<std::size_t> boom_slot(AddonFxState& fx, float n) {
    // Ties the table bound to the helper's own limit: the highest owner plus one is the number of
    // slots.
    static_assert(kBoomSlots == addons::kMaxFxOwner + 1);
    const auto [ok, slot] = addons::fx_entity_slots_ensure(fx.boom_marks, fx.boom_flights, n);
    if (!ok) return std::nullopt;
    return static_cast<std::size_t>(slot);
}

// Handles one line made of a single letter and numbers: m sets a slot's marks, t and f report a
// flight, c ends it and s stuns an entity. A wrong count of numbers drops the line before any
// table changes, except for m, which takes any count from one up.
void boom(AddonFxState& fx, std::string_view text, const AddonFxContext& ctx) {
    std::string_view cmd;
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_space(text[j])) ++j;
    cmd = text.substr(i, j - i);
    if (cmd.size() != 1) return;
    // Numbers of a million or more are left out, which shortens the list. "t 3 10 20 2000000"
    // keeps three numbers and then fails the count of four.
    const std::vector<float> n = fx_numbers(text.substr(j), true);
    switch (cmd[0]) {
    case 'm': {
        if (n.empty()) return;
        auto slot = boom_slot(fx, n[0]);
        if (!slot) return;
        auto& marks = fx.boom_marks[*slot];
        // The line replaces the old marks, so "m 4" alone empties slot 4.
        marks.clear();
        // Reads pairs after the slot and ignores an odd number at the end: 4 7 1.5 9 gives the
        // single mark (7, 1.5).
        for (std::size_t k = 1; k + 1 < n.size(); k += 2)
            marks.emplace_back(to_unsigned(n[k], UINT64_MAX), n[k + 1]);
        return;
    }
    case 't':
    case 'f': {
        if (n.size() != 4) return;
        auto slot = boom_slot(fx, n[0]);
        if (!slot) return;
        BoomFlight& f = fx.boom_flights[*slot];
        const zcore::Vec3 p{n[1], n[2], n[3]};
        // These two lines need the old active flag and position, so they come before the writes
        // below. On a flight's first report previous equals the new position, so no motion is left
        // over from an earlier flight.
        f.first_time = f.active ? f.first_time : ctx.now;
        f.previous = f.active ? f.position : p;
        f.position = p;
        f.time = ctx.now;
        f.active = true;
        // Both letters move the boomerang, but only t is heard.
        if (cmd[0] == 't') play(ctx, AddonSound::boomerang, 0, -1, 0, p, 0.9f, 0.8f);
        return;
    }
    case 'c': {
        if (n.size() != 1) return;
        auto slot = boom_slot(fx, n[0]);
        if (!slot) return;
        BoomFlight& f = fx.boom_flights[*slot];
        // The end is heard at the last reported position. A repeated c finds the flight inactive
        // and stays silent.
        if (f.active) play(ctx, AddonSound::boomerang, 2, -1, 0, f.position, 0.9f, 0.8f);
        f.active = false;
        return;
    }
    case 's': {
        if (n.size() != 3) return;
        const uint64_t e = to_unsigned(n[0], UINT64_MAX);
        if (e >= kFxEntityLimit) return;
        const double d = std::clamp(static_cast<double>(n[1]), 0.0, 60.0);
        // One entry per entity, and a new stun can only lengthen it: with until at 12, one second
        // more at time 10 gives 11 and 12 stays. Start and value remain those of the first.
        auto it = std::find_if(fx.boom_stuns.begin(), fx.boom_stuns.end(),
                               [e](const BoomStun& s) { return s.entity == e; });
        if (it != fx.boom_stuns.end())
            it->until = std::max(it->until, ctx.now + d);
        else
            push_bounded(fx.boom_stuns, BoomStun{e, ctx.now, ctx.now + d, n[2]}, kBoomStuns);
        // The stun is stored even when the client doesn't know the entity; only the sound needs
        // its origin.
        if (ctx.client && e < ctx.client->entities.size())
            play(ctx, AddonSound::boomerang, 1, -1, 0, ctx.client->entities[e].origin, 0.9f, 0.8f);
        return;
    }
    default:
        return;
    }
}

// The value is truncated first, so 0.9 and negatives give 0, while 1 and 300 give 1.
uint8_t gel_colour(float v) {
    return to_unsigned(v, 255) != 0 ? 1 : 0;
}

// The letter must be the very first character and end at a space or the end of the line; leading
// space makes the command empty and the line is ignored.
void gel(AddonFxState& fx, std::string_view text, const AddonFxContext& ctx) {
    const std::size_t space = text.find(' ');
    const std::string_view cmd = text.substr(0, space);
    if (cmd.size() != 1) return;
    // A bare "c" has no space, and substr at npos would throw.
    const std::vector<float> n =
        space == std::string_view::npos ? std::vector<float>{} : fx_numbers(text.substr(space));
    auto erase_number = [&](uint32_t number) {
        std::erase_if(fx.gel_blobs, [number](const GelBlob& b) { return b.number == number; });
    };
    switch (cmd[0]) {
    case 'a': {
        if (n.size() != 9) return;
        // The numbers are blob number, colour, position, normal and size.
        GelBlob b{static_cast<uint32_t>(to_unsigned(n[0], UINT32_MAX)),
                  {n[2], n[3], n[4]},
                  {n[5], n[6], n[7]},
                  std::clamp(n[8], 4.0f, 128.0f),
                  gel_colour(n[1])};
        // A number sent again replaces its old blob and moves to the end, so the list has no
        // duplicate numbers and stays in the order received.
        erase_number(b.number);
        // The first drop of the same colour within 160 units counts as the one that landed and is
        // removed. Without such a drop the blob appears silently.
        auto drop = std::find_if(fx.gel_drops.begin(), fx.gel_drops.end(), [&](const GelDrop& d) {
            return d.colour == b.colour && dist(d.position, b.position) < 160;
        });
        if (drop != fx.gel_drops.end()) {
            fx.gel_drops.erase(drop);
            // All impacts share one clock: after a sound at 10.00 one at 10.05 is silent and one
            // at 10.10 is heard.
            if (ctx.now - fx.gel_last_impact > 0.07) {
                fx.gel_last_impact = ctx.now;
                play(ctx, AddonSound::gel, 1, -1, 0, b.position, 0.55f, 1.0f);
            }
        }
        push_bounded(fx.gel_blobs, b, kGelBlobs);
        fx.gel_changed = true;
        return;
    }
    case 'b': {
        if (n.size() != 8) return;
        const uint64_t e = to_unsigned(n[0], UINT64_MAX);
        if (e >= kFxEntityLimit) return;
        // The entity limit above keeps this resize to at most 65536 entries. The fill of -1 lets a
        // first shot be heard even at time 0.
        if (fx.gel_fire_times.size() <= e) fx.gel_fire_times.resize(e + 1, -1.0);
        const zcore::Vec3 p{n[2], n[3], n[4]};
        if (ctx.now - 0.2 > fx.gel_fire_times[e])
            play(ctx, AddonSound::gel, 0, static_cast<int32_t>(e + 1), 7, p, 0.45f, 1.5f);
        // Updated by silent shots too, so a steady spray every 0.1 seconds is heard once, and
        // again only after a pause of more than 0.2.
        fx.gel_fire_times[e] = ctx.now;
        push_bounded(fx.gel_drops, GelDrop{ctx.now, p, {n[5], n[6], n[7]}, gel_colour(n[1])}, kGelDrops);
        return;
    }
    case 'c':
        fx.gel_blobs.clear();
        fx.gel_drops.clear();
        fx.gel_changed = true;
        return;
    case 'd':
        if (n.size() != 1) return;
        erase_number(static_cast<uint32_t>(to_unsigned(n[0], UINT32_MAX)));
        // Set even if no blob had that number; lines that touch only drops leave the flag alone.
        fx.gel_changed = true;
        return;
    case 'j':
        if (n.size() != 5) return;
        // Volume grows with the last number and stops at 1: 450 gives 0.775, and 900 or more gives
        // 1.
        play(ctx, AddonSound::gel, 3, -1, 0, {n[1], n[2], n[3]}, std::min(1.0f, n[4] / 2000 + 0.55f), 1.0f);
        return;
    case 's': {
        if (n.size() != 5) return;
        // A zero first number gives variant 2. Otherwise the last number chooses: 450 gives 4, 500
        // gives 5 and 800 gives 6.
        const uint32_t variant = n[0] == 0 ? 2u : 4u + (n[4] > 450 ? 1u : 0u) + (n[4] > 750 ? 1u : 0u);
        play(ctx, AddonSound::gel, variant, -1, 0, {n[1], n[2], n[3]}, 0.8f, 1.0f);
        return;
    }
    case 't':
        if (n.size() != 7) return;
        push_bounded(fx.gel_drops, GelDrop{ctx.now, {n[1], n[2], n[3]}, {n[4], n[5], n[6]}, gel_colour(n[0])},
                     kGelDrops);
        return;
    default:
        return;
    }
}

// Steps the generator and returns its new state; unsigned overflow wraps by definition. The low
// bits of such a generator repeat quickly, so the caller shifts them away.
uint32_t lcg(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

void water(AddonFxState& fx, std::string_view text, const AddonFxContext& ctx) {
    const std::vector<float> n = fx_numbers(text);
    // Also keeps size() - 2 below from wrapping round.
    if (n.size() < 2) return;
    const uint64_t slot = to_unsigned(n[0], UINT64_MAX);
    if (slot >= kWaterJets) return;
    const auto state = static_cast<uint8_t>(to_unsigned(n[1], 255));
    WaterJet jet;
    // Counts whole triples up to the array's 8: nine numbers leave seven after slot and state,
    // which make 2 points.
    jet.count = static_cast<uint8_t>(std::min<std::size_t>((n.size() - 2) / 3, 8));
    for (uint8_t k = 0; k < jet.count; ++k) jet.points[k] = {n[2 + 3 * k], n[3 + 3 * k], n[4 + 3 * k]};
    if (fx.water_jets.size() <= slot) fx.water_jets.resize(slot + 1);
    const uint8_t old = fx.water_jets[slot].state;
    const auto entity = static_cast<int32_t>(slot + 1);
    if (ctx.sounds) {
        // Repeats of a state are silent. A slot never seen starts at 0, so its first nonzero state
        // counts as a change, and going from 1 to 2 starts the other variant on the same channel.
        if (state != old) {
            if (state != 0)
                ctx.sounds->start(AddonSound::washer, state == 1 ? 7 : 8, entity, 7, jet.points[0], 0.55f,
                                  1.2f);
            else
                ctx.sounds->stop(entity, 7);
        }
        // One clock serves all the jets, so together they make at most one hit sound per 0.22
        // seconds.
        if (jet.count > 0 && ctx.now - fx.water_last_hit > 0.22) {
            fx.water_last_hit = ctx.now;
            ctx.sounds->start(AddonSound::washer, 9, -1, 0, jet.points[0], 0.5f, 1.2f);
        }
    }
    for (uint8_t k = 0; k < jet.count; ++k) {
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 gives a value
        // from 0 up to but not including 1.
        const float u1 = static_cast<float>(lcg(fx.water_rng) >> 8) / 16777216.0f;
        const float u2 = static_cast<float>(lcg(fx.water_rng) >> 8) / 16777216.0f;
        const float u3 = static_cast<float>(lcg(fx.water_rng) >> 8) / 16777216.0f;
        // A full list refuses new droplets rather than dropping old ones. The draws above are made
        // anyway, so the sequence does not depend on room here. Sideways speed lies within 130
        // either way, upward speed between 52 and 260.
        if (fx.water_droplets.size() < kWaterDroplets)
            fx.water_droplets.push_back(
                {ctx.now, jet.points[k], {(u1 - 0.5f) * 260, (u2 - 0.5f) * 260, (u3 * 0.8f + 0.2f) * 260}});
    }
    jet.time = ctx.now;
    jet.state = state;
    fx.water_jets[slot] = jet;
}

} // namespace

std::unique_ptr<AddonSounds> addon_sounds_synth(zsound::SoundHandle& sound,
                                                std::function<void(int32_t, int32_t)> stop) {
    return std::make_unique<SynthSounds>(sound, std::move(stop));
}

// Words that are not numbers are skipped, not treated as an error: "1 x 2" gives two numbers.
// Callers must check the count themselves.
std::vector<float> fx_numbers(std::string_view text, bool boom) {
    std::vector<float> out;
    for_each_word(text, [&](std::string_view w) {
        auto v = parse_float(w);
        if (!v || (boom && std::fabs(*v) >= 1000000.0f)) return;
        out.push_back(*v);
    });
    return out;
}

// An event type without a branch changes nothing. The tests must be constexpr because the lambda
// is compiled for every event type, and a handler's call only fits its own.
void addon_fx_apply(AddonFxState& fx, const zclient::ClientEvent& event, const AddonFxContext& ctx) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, zclient::ev::PortalEffect>)
                portal_fx(fx, e, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::Rail>)
                rail(fx, e.shot, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::HookState>)
                hook(fx, e, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::Cable>)
                cable(fx, e.cable, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::Boomerang>)
                boom(fx, e.text, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::Gel>)
                gel(fx, e.text, ctx);
            else if constexpr (std::is_same_v<T, zclient::ev::Water>)
                water(fx, e.text, ctx);
        },
        event);
}

void cl_effects_reset(AddonFxState& fx) {
    fx.portal_fx_records.clear();
    fx.portal_shots.fill(std::nullopt);
    fx.rail_beams.clear();
    fx.rail_hum_flags.fill(0);
    // A time of 0 would lie close to a new level's clock and could pass for a recent shot.
    fx.rail_fire_times.fill(-100.0);
    fx.hook_states.clear();
    fx.cable_active.clear();
    fx.cable_ropes.clear();
    fx.cable_rigs.clear();
    fx.boom_marks.clear();
    fx.boom_flights.clear();
    fx.boom_stuns.clear();
    fx.gel_blobs.clear();
    fx.gel_drops.clear();
    fx.gel_coat_drop = true;
    fx.gel_changed = false;
    // The clocks of the old level: the new one's starts again lower.
    fx.gel_fire_times.clear();
    // Left at 500, this would keep impacts silent until the new clock had passed 500 again.
    fx.gel_last_impact = -100;
    fx.water_jets.clear();
    fx.water_droplets.clear();
    fx.water_last_hit = -100;
}

} // namespace zorva::program
