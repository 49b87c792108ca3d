// Temporary entities, beams and the particle messages.
#include "zclient/effects.h"
#include "zclient/parse_detail.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <algorithm>

namespace zclient {

using detail::read_u16;
using detail::read_u8;
using zcore::Error;
using zcore::Result;

namespace {

constexpr std::string_view kExplosionSound = "weapons/r_exp3.wav";

void effect_sound(ClientState& s, std::string_view name, Vec3 origin) {
    s.events.push_back(ev::EffectSound{name, origin});
}

// Four remainders out of five give the plain tink. The fifth draws again for a ricochet: of the
// four values of the low two bits, 1 and 2 pick ric1 and ric2, while 0 and 3 share ric3.
void spike_sound(ClientState& s, Vec3 origin) {
    if (effect_random(s) % 5 != 0) {
        effect_sound(s, "weapons/tink1.wav", origin);
        return;
    }
    switch (effect_random(s) & 3) {
    case 1:
        effect_sound(s, "weapons/ric1.wav", origin);
        break;
    case 2:
        effect_sound(s, "weapons/ric2.wav", origin);
        break;
    default:
        effect_sound(s, "weapons/ric3.wav", origin);
        break;
    }
}

// While defer_temp_entities is set, the entity is only queued, and its points, hits, impacts,
// particles and light wait until cl_temp_entity_effects runs on it. The sounds are not held back:
// parse_temp_entity pushes them itself right after this call.
void temp_entity(ClientState& s, const TempEntity& te) {
    if (s.defer_temp_entities)
        s.temp_entity_queue.push_back(te);
    else
        cl_temp_entity_effects(s, te);
}

// Built in place in the request list: no temporary request is moved or copied.
void named(ClientState& s, std::string_view name, const TempEntity& te, float count) {
    auto& n = std::get<fx::Named>(s.effect_requests.emplace_back(std::in_place_type<fx::Named>));
    n.name.assign(name);
    n.source = 0;
    // With source 0 the values are the entity kind and its colour range. parse_point_particles
    // sets source 1 and stores a velocity here instead, so source tells which meaning applies.
    n.values = {static_cast<float>(te.kind), static_cast<float>(te.color_start),
                static_cast<float>(te.color_length)};
    n.origin = te.origin;
    n.count = count;
}

} // namespace

// Reads the whole payload before choosing a slot, so the reader ends at the same place even if the
// beam is dropped. The entity's own beam is replaced first, then one that is not live, and only
// then does the list grow.
void cl_parse_beam(ClientState& s, znet::MsgReader& r, std::string_view model) {
    int32_t entity = znet::msg_read_short(r);
    Vec3 start = detail::read_vec3(r, s.protocol_flags);
    Vec3 end = detail::read_vec3(r, s.protocol_flags);
    // The start lies slightly in the past and the end 0.2 s ahead: a beam parsed at time 10.0 is
    // live from 9.999 to 10.2.
    Beam beam{model, s.time - 0.001, s.time + 0.2, entity, start, end};
    for (Beam& b : s.beams)
        if (b.entity == entity) {
            b = beam;
            return;
        }
    // Testing both ends also frees beams that start in the future, as happens when time has moved
    // back: at time 5.0 a beam from 9.999 to 10.2 may be overwritten.
    for (Beam& b : s.beams)
        if (!(b.start_time <= s.time && s.time <= b.end_time)) {
            b = beam;
            return;
        }
    // With kMaxBeams live beams of other entities, the new one is dropped silently.
    if (s.beams.size() < kMaxBeams) s.beams.push_back(beam);
}

// The reads must stay in this order, which is the order of the fields in the message. The kind
// comes from the type byte the caller has already consumed.
void cl_te_beam_request(ClientState& s, znet::MsgReader& r, uint32_t kind) {
    fx::BeamRequest b;
    b.start = detail::read_vec3(r, s.protocol_flags);
    b.end = detail::read_vec3(r, s.protocol_flags);
    b.extra = detail::read_vec3(r, s.protocol_flags);
    b.value = static_cast<float>(read_u16(r));
    b.byte = static_cast<uint8_t>(read_u8(r));
    b.kind = kind;
    s.effect_requests.push_back(b);
}

std::optional<WeatherBox> cl_beam_request_weather(const fx::BeamRequest& b) {
    using namespace znet::proto;
    if (b.kind != te_beam_request1 && b.kind != te_beam_request2) return std::nullopt;
    WeatherBox w;
    w.mins = b.start;
    w.maxs = b.end;
    w.velocity = b.extra;
    // The range test comes before the cast because converting a float that does not fit an int32_t
    // is undefined. A value out of range, or not a number, gives a count of 0.
    w.count = b.value >= 0 && b.value <= 65535 ? static_cast<int32_t>(b.value) : 0; // a 16-bit count
    w.colour = b.byte;
    w.snow = b.kind == te_beam_request2;
    return w;
}

// Does everything for one entity except its sound: records the point, hit and impact, then asks
// for a named effect or falls back to built-in particles, and last adds a light for two of the
// explosions.
void cl_temp_entity_effects(ClientState& s, const TempEntity& te) {
    const bool explosion = te.kind == kTeExplosion || te.kind == kTeTarExplosion || te.kind == kTeExplosion2;
    s.temp_entity_points.push_back(TempEntityPoint{te.origin, explosion});
    static constexpr uint8_t kHitKind[] = {0, 1, 1, 3, 3, 2, 2, 2};
    // The bound matches the eight entries of kHitKind; a higher kind records no hit.
    if (te.kind < 8) s.hits.push_back(Hit{kHitKind[te.kind], te.origin});
    switch (te.kind) {
    case kTeGunshot:
        s.impacts.push_back(Impact{0, te.origin});
        break;
    case kTeSpike:
    case kTeSuperSpike:
        s.impacts.push_back(Impact{1, te.origin});
        break;
    case kTeExplosion:
    case kTeTarExplosion:
    case kTeExplosion2:
        s.impacts.push_back(Impact{2, te.origin});
        break;
    default:
        break;
    }

    struct Classic {
        std::string_view name, lower; // the lower-case form skips the case folding of every lookup
        float count;
        uint8_t color;
        int32_t classic_count;
    };
    const Vec3 zero{};
    // A loaded effect wins over the built-in particles. The lookup uses the lower-case form while
    // the request carries the original name, so both spellings in a Classic must match. A gunshot,
    // for example, becomes a TE_GUNSHOT request with count 20, or else 20 particles of colour 0.
    auto simple = [&](const Classic& c) {
        if (!s.effect_names.empty() && s.effect_names.find(c.lower) != s.effect_names.end())
            named(s, c.name, te, c.count);
        else
            cl_particle_effect(s, te.origin, zero, c.color, c.classic_count);
    };
    switch (te.kind) {
    case kTeGunshot:
        simple({"TE_GUNSHOT", "te_gunshot", 20.0f, 0, 20});
        break;
    case kTeSpike:
        simple({"TE_SPIKE", "te_spike", 1.0f, 0, 10});
        break;
    case kTeSuperSpike:
        simple({"TE_SUPERSPIKE", "te_superspike", 1.0f, 0, 20});
        break;
    case kTeWizSpike:
        simple({"TE_WIZSPIKE", "te_wizspike", 1.0f, 20, 30});
        break;
    case kTeKnightSpike:
        simple({"TE_KNIGHTSPIKE", "te_knightspike", 1.0f, 226, 20});
        break;
    case kTeExplosion:
        simple({"TE_EXPLOSION", "te_explosion", 1.0f, 0, 1024});
        break;
    case kTeTarExplosion:
        if (cl_find_effect(s, "TE_TAREXPLOSION"))
            named(s, "TE_TAREXPLOSION", te, 1.0f);
        else
            cl_blob_explosion(s, te.origin);
        break;
    case kTeExplosion2: {
        // The colour range is part of the effect name: start 40 and length 8 look for
        // TE_EXPLOSION2_40_8. Any range without an effect of its own gets the built-in explosion
        // in those colours.
        std::string name = fmt::format("TE_EXPLOSION2_{}_{}", te.color_start, te.color_length);
        if (cl_find_effect(s, name))
            named(s, name, te, 1.0f);
        else
            cl_explosion2(s, te.origin, te.color_start, static_cast<int32_t>(te.color_length));
        break;
    }
    default:
        break;
    }
    // A tar explosion gets no light. The half second counts from s.time when this function runs,
    // which for a queued entity can be later than its parsing.
    if (te.kind == kTeExplosion || te.kind == kTeExplosion2) {
        Dlight& d = cl_alloc_dlight(s, 0);
        d.origin = te.origin;
        d.radius = 350;
        d.decay = 300;
        d.die = s.time + 0.5;
    }
}

namespace detail {

using namespace znet::proto;

// Reads the type byte and then exactly the payload of that type. An unknown type has to be an
// error, because its length is unknown and the bytes after it could not be told apart.
Result<void> parse_temp_entity(ClientState& s, znet::MsgReader& r) {
    const uint32_t pf = s.protocol_flags;
    int32_t kind = znet::msg_read_byte(r);
    // Each call consumes one vector from the message, so a case calls it once and keeps the
    // result.
    auto origin = [&] { return read_vec3(r, pf); };
    switch (kind) {
    case te_spike: {
        TempEntity te{kTeSpike, 0, 0, origin()};
        temp_entity(s, te);
        spike_sound(s, te.origin);
        return zcore::ok();
    }
    case te_superspike: {
        TempEntity te{kTeSuperSpike, 0, 0, origin()};
        temp_entity(s, te);
        spike_sound(s, te.origin);
        return zcore::ok();
    }
    case te_gunshot:
        temp_entity(s, TempEntity{kTeGunshot, 0, 0, origin()});
        return zcore::ok();
    case te_explosion:
    case te_tarexplosion: {
        TempEntity te{kind == te_explosion ? kTeExplosion : kTeTarExplosion, 0, 0, origin()};
        temp_entity(s, te);
        effect_sound(s, kExplosionSound, te.origin);
        return zcore::ok();
    }
    case te_lightning1:
        cl_parse_beam(s, r, "progs/bolt.mdl");
        return zcore::ok();
    case te_lightning2:
        cl_parse_beam(s, r, "progs/bolt2.mdl");
        return zcore::ok();
    case te_wizspike:
    case te_knightspike: {
        TempEntity te{kind == te_wizspike ? kTeWizSpike : kTeKnightSpike, 0, 0, origin()};
        temp_entity(s, te);
        effect_sound(s, kind == te_wizspike ? "wizard/hit.wav" : "hknight/hit.wav", te.origin);
        return zcore::ok();
    }
    case te_lightning3:
        cl_parse_beam(s, r, "progs/bolt3.mdl");
        return zcore::ok();
    case te_lavasplash:
    case te_teleport: {
        Vec3 o = origin();
        const char* name = kind == te_lavasplash ? "TE_LAVASPLASH" : "TE_TELEPORT";
        if (cl_find_effect(s, name)) {
            // These two bypass temp_entity, so they are never deferred and leave no point, hit or
            // impact. The kind stored here is the message's own type number.
            named(s, name, TempEntity{static_cast<uint32_t>(kind), 0, 0, o}, 1.0f);
        } else if (kind == te_lavasplash) {
            cl_lava_splash(s, o);
        } else {
            cl_teleport_splash(s, o);
        }
        return zcore::ok();
    }
    case te_explosion2: {
        Vec3 o = origin();
        uint32_t start = read_u8(r);
        uint32_t length = read_u8(r);
        TempEntity te{kTeExplosion2, start, length, o};
        temp_entity(s, te);
        effect_sound(s, kExplosionSound, o);
        return zcore::ok();
    }
    case te_beam:
        cl_parse_beam(s, r, "progs/beam.mdl");
        return zcore::ok();
    case te_beam_request1:
    case te_beam_request2:
        cl_te_beam_request(s, r, static_cast<uint32_t>(kind));
        return zcore::ok();
    default:
        return Error{fmt::format("CL_ParseTEnt: bad type {}", kind)};
    }
}

void parse_particle(ClientState& s, znet::MsgReader& r) {
    Vec3 o = read_vec3(r, s.protocol_flags);
    Vec3 dir;
    // Each component is a signed byte in sixteenths: 24 becomes 1.5 and -8 becomes -0.5.
    for (int i = 0; i < 3; ++i) dir[i] = static_cast<float>(znet::msg_read_char(r)) / 16.0f;
    uint32_t count = read_u8(r);
    uint32_t color = read_u8(r);
    // Comes before the count is looked at, so colour 73 leaves a blood point on every path below.
    if (color == 73) s.blood_points.push_back(o);
    // A count of 255 stands for an explosion, not for 255 particles. The named effect ignores
    // direction and colour; the fallback uses both, with 1024 particles.
    if (count == 255) {
        if (cl_find_effect(s, "TE_EXPLOSION")) {
            fx::Named n;
            n.name = "TE_EXPLOSION";
            n.origin = o;
            n.count = 1.0f;
            s.effect_requests.push_back(std::move(n));
        } else {
            cl_particle_effect(s, o, dir, static_cast<uint8_t>(color), 1024);
        }
        return;
    }
    // One matching name is enough, for colour 73 pe_73 or any of the three general ones. The
    // request does not say which one matched; it carries colour and count instead. With no effects
    // loaded, the first test saves building the name.
    if (!s.effect_names.empty() &&
        (cl_find_effect(s, fmt::format("pe_{}", color)) || cl_find_effect(s, "pe_default") ||
         cl_find_effect(s, "pe_size2") || cl_find_effect(s, "pe_size3"))) {
        s.effect_requests.push_back(fx::ColorBurst{o, dir, color, count});
        return;
    }
    cl_particle_effect(s, o, dir, static_cast<uint8_t>(color), static_cast<int32_t>(count));
}

namespace {
// Gives null for a negative index, one past the end, or an empty slot, and both callers then make
// no request. The pointer refers into particle_precache, so it must not be kept across a change of
// that list.
const std::string* precache_name(const ClientState& s, int32_t effect) {
    if (effect < 0 || static_cast<size_t>(effect) >= s.particle_precache.size()) return nullptr;
    const std::string& name = s.particle_precache[static_cast<size_t>(effect)];
    return name.empty() ? nullptr : &name;
}
} // namespace

void parse_trail_particles(ClientState& s, znet::MsgReader& r) {
    int32_t entity = znet::msg_read_short(r);
    int32_t effect = znet::msg_read_short(r);
    Vec3 start = read_vec3(r, s.protocol_flags);
    Vec3 end = read_vec3(r, s.protocol_flags);
    // Looked up only after all fields are read, so an unknown effect still leaves the reader at
    // the next message.
    if (const std::string* name = precache_name(s, effect))
        s.effect_requests.push_back(fx::Trail{*name, 1, 1.0f, start, end, entity});
}

void parse_point_particles(ClientState& s, znet::MsgReader& r, bool with_velocity) {
    int32_t effect = znet::msg_read_short(r);
    Vec3 o = read_vec3(r, s.protocol_flags);
    Vec3 vel;
    // The short form of the message has no count field and means one. In the long form the count
    // is a signed short and is passed on unchanged.
    int32_t count = 1;
    if (with_velocity) {
        vel = read_vec3(r, s.protocol_flags);
        count = znet::msg_read_short(r);
    }
    const std::string* name = precache_name(s, effect);
    if (!name) return;
    std::string lower = *name;
    // Folds ASCII letters only, independent of the locale, and only for the search below: an
    // effect named "BloodSpray" leaves a blood point, while the request keeps its spelling.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.find("blood") != std::string::npos) s.blood_points.push_back(o);
    fx::Named n;
    n.name = *name;
    n.source = 1;
    n.values = {vel.x, vel.y, vel.z};
    n.origin = o;
    n.count = static_cast<float>(count);
    s.effect_requests.push_back(std::move(n));
}

} // namespace detail
} // namespace zclient
