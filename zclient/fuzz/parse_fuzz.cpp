// Fuzzed messages against fuzzed start states: the first bytes pick the protocol, its flags, the extensions
// and the sign-on stage; the rest is cut into messages. Every result is success or one of the parser's
// texts, the lists stay within their limits, and the same bytes on a restored snapshot give the same state.
#include "tests/support/fuzz.h"
#include "tests/support/std_msg_builder.h"
#include "zclient/parse.h"
#include "zclient/relink.h"
#include "zclient/snapshot.h"

#include <span>
#include <string_view>

namespace {

using namespace zclient;

// Plays the same messages through the standard parser twice and fails when the two end states
// differ. The entry point builds a state from five header bytes, takes a snapshot, runs the body
// on that state, then runs it again on a new state restored from the snapshot. A refused message
// does not end a run: the next one is parsed on whatever the failed one left behind. Limits are
// checked after each message, once time has moved on, and the digests are compared when both runs
// are through.
constexpr std::string_view kErrorPrefixes[] = {
    "CL_ParseServerMessage: ",
    "Illegible server message ",
    "svc_updatestat: ",
    "Server returned ",
    "svc_lightstyle > MAX_LIGHTSTYLES",
    "Received signon ",
    "CL_ParseStartSoundPacket: ",
    "CL_ParseLocalSound: ",
    "CL_ParseTEnt: bad type ",
    "Bad maxclients (",
    "Server sent too many ",
    "bad serverinfo",
    "CL_EntityNum: ",
    "CL_ParseModel: bad modnum",
    "CL_ParseUpdate: truncated",
    "Too many static entities",
    "unsupported entity delta info",
    "svcpxf_updateentities: truncated",
};

// Compares only the start of the text, since the rest may vary with the input. A parser error with
// a new opening needs an entry in the table, or the first input that provokes it fails the fuzzer.
bool listed(const std::string& e) {
    for (std::string_view p : kErrorPrefixes)
        if (std::string_view(e).starts_with(p)) return true;
    return false;
}

// Runs after refused messages too, so the parser has to keep every limit even when it gives up
// halfway through a message.
void check_bounds(const ClientState& s) {
    ZORVA_FUZZ_CHECK(s.entities.size() <= kMaxEntities);
    ZORVA_FUZZ_CHECK(s.static_entities.size() <= kMaxStaticEntities);
    ZORVA_FUZZ_CHECK(s.model_precache.size() <= kMaxModels);
    ZORVA_FUZZ_CHECK(s.sound_precache.size() <= kMaxSounds);
    ZORVA_FUZZ_CHECK(s.particle_precache.size() <= kMaxParticleEffects);
    ZORVA_FUZZ_CHECK(s.beams.size() <= kMaxBeams);
    ZORVA_FUZZ_CHECK(s.dlights.size() <= kMaxDlights);
    ZORVA_FUZZ_CHECK(s.particles.size() <= kMaxParticles);
    ZORVA_FUZZ_CHECK(s.beam_segments.size() <= kMaxBeamSegments);
    ZORVA_FUZZ_CHECK(s.frame_acks.size() <= kMaxFrameAcks);
    ZORVA_FUZZ_CHECK(s.signon >= 0 && s.signon <= 4);
    ZORVA_FUZZ_CHECK(s.stufftext_pending.size() <= kStufftextPendingMax);
    ZORVA_FUZZ_CHECK(s.reliable.data.size() <= kReliableMax);
    ZORVA_FUZZ_CHECK(s.scoreboard.size() <= kMaxClients);
}

// The state as bytes, floats by their bit patterns, so that two runs that both made a NaN compare equal
// (a NaN is never == itself). Covers every area the parser and the effects write.
class Digest {
public:
    void add(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    // Copies the raw bytes of the value, so T has to be trivially copyable; padding or pointers
    // inside it could differ between states that are otherwise equal.
    template <typename T> void pod(const T& v) { add(&v, sizeof v); }
    void vec(const Vec3& v) {
        pod(v.x);
        pod(v.y);
        pod(v.z);
    }
    // The length goes in first so that neighbouring texts cannot run together: "ab", "c" and "a",
    // "bc" hold the same letters but give different digests.
    void text(const std::string& t) {
        pod(t.size());
        out_ += t;
    }
    // The size goes in even for an empty column; the bytes are skipped then because data() of an
    // empty vector may be null.
    template <typename T> void column(const std::vector<T>& v) {
        pod(v.size());
        if (!v.empty()) add(v.data(), v.size() * sizeof(T));
    }
    void entity(const ClientEntity& e) {
        pod(e.baseline.origin);
        pod(e.baseline.angles);
        pod(e.baseline.modelindex);
        pod(e.state.origin);
        pod(e.state.angles);
        pod(e.state.modelindex);
        pod(e.state.velocity);
        pod(e.active);
        pod(e.msg_time);
        for (const Vec3& v : e.msg_origins) vec(v);
        for (const Vec3& v : e.msg_angles) vec(v);
        vec(e.origin);
        vec(e.angles);
        pod(e.model);
        pod(e.frame);
        pod(e.effects);
        pod(e.flags);
        vec(e.trail_origin);
        pod(e.trail_time);
        pod(e.snapped);
    }
    // Moves the buffer out, so it has to be the last call on a digest.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

std::string digest(const ClientState& s) {
    Digest d;
    for (const auto& e : s.entities) d.entity(e);
    for (const auto& e : s.static_entities) d.entity(e);
    d.entity(s.view_model);
    for (const auto& t : s.model_precache) d.text(t);
    for (const auto& t : s.sound_precache) d.text(t);
    for (const auto& t : s.particle_precache) d.text(t);
    d.pod(s.stats);
    d.pod(s.stat_floats);
    for (const auto& t : s.string_stats) d.text(t);
    d.pod(s.mtime);
    d.pod(s.time);
    d.pod(s.old_time);
    d.vec(s.velocity);
    d.vec(s.view_angles);
    d.pod(s.signon);
    d.pod(s.protocol);
    d.pod(s.pext2);
    d.column(s.frame_acks);
    d.pod(s.ack_move_sequence);
    d.pod(s.effect_seed);
    d.column(s.particles.ox);
    d.column(s.particles.vz);
    d.column(s.particles.color);
    d.column(s.particles.die);
    d.column(s.particles.ramp);
    for (const auto& l : s.dlights) {
        d.pod(l.die);
        d.pod(l.key);
        d.vec(l.origin);
        d.pod(l.radius);
    }
    for (const auto& b : s.beams) {
        d.vec(b.start);
        d.vec(b.end);
        d.pod(b.entity);
        d.pod(b.start_time);
    }
    for (const auto& b : s.beam_segments) {
        d.vec(b.origin);
        d.pod(b.roll);
    }
    // Events, and the effect requests below, count by number, kind and order; what each one
    // carries is left out.
    d.pod(s.events.size());
    for (const auto& e : s.events) d.pod(e.index());
    d.pod(s.effect_requests.size());
    for (const auto& e : s.effect_requests) d.pod(e.index());
    d.column(s.visible_entities);
    d.text(s.stufftext_pending);
    d.column(s.reliable.data);
    for (const auto& p : s.temp_entity_points) d.vec(p.origin);
    for (const auto& h : s.hooks) d.vec(h.position);
    for (const auto& c : s.cables) d.vec(c.first);
    for (const auto& p : s.portal_ends) d.pod(p.vectors);
    return d.take();
}

// Needs five readable bytes. The header 2, 0x10, 0x29, 3, 4 gives protocol 999 (2 % 3 = 2), flags
// 0x10, pext2 0x28, pext1 set by bit 0 of 0x29, sign-on stage 3 and 1 + 4 = 5 clients.
ClientState start_state(const uint8_t* h) {
    ClientState s = client_state_new();
    static constexpr int32_t protocols[] = {15, 666, 999};
    s.protocol = protocols[h[0] % 3];
    s.protocol_flags = s.protocol == 999 ? h[1] & 0x9E : 0;
    s.pext2 = h[2] & 0x28;
    s.pext1 = (h[2] & 1) ? 0x40000000 : 0;
    s.signon = h[3] % 5;
    s.max_clients = 1 + h[4] % 16;
    s.scoreboard.resize(s.max_clients);
    s.model_precache = {"", "maps/a.bsp", "*1", "progs/player.mdl"};
    // Runs parallel to model_precache, so the two lists must keep the same length; only the last
    // model gets flags from the input.
    s.model_flags = {0, 0, 0, h[4]};
    s.particle_precache = {"", "blood", "sparks"};
    // Bit 0 lies outside the 0x9E mask used for the protocol flags, so the effect names come and
    // go independently of them.
    if (h[1] & 1) s.effect_names = {"te_gunshot", "tr_rocket", "pe_default"};
    s.defer_temp_entities = h[2] & 2;
    s.incoming_sequence = h[3];
    return s;
}

void run(ClientState& s, std::span<const uint8_t> body) {
    // Each message is a length byte and that many bytes (cut short at the end of the input).
    size_t at = 0;
    int messages = 0;
    // Each turn uses up at least the length byte, so even a message of length 0 moves on, and the
    // cap of eight bounds the work for one input.
    while (at < body.size() && messages < 8) {
        size_t len = body[at++];
        // The two bytes after 255 hold the length, low byte first: 255, 44, 1 means 44 + 256 =
        // 300. With fewer than two bytes left, 255 is taken as a plain length and cut below.
        if (len == 255 && at + 2 <= body.size()) { // a long message
            len = size_t{body[at]} | (size_t{body[at + 1]} << 8);
            at += 2;
        }
        len = std::min(len, body.size() - at);
        auto r = CL_ParseServerMessage(s, body.subspan(at, len));
        if (!r) ZORVA_FUZZ_CHECK(listed(r.error()));
        at += len;
        ++messages;
        cl_advance_time(s, 0.013);
        check_bounds(s);
    }
}

} // namespace

static zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    // Writes the long form that run() reads, even for a short message, so a seed may hold up to
    // 65535 bytes.
    auto with_header = [](std::vector<uint8_t> header, std::vector<uint8_t> msg) {
        header.push_back(255);
        header.push_back(static_cast<uint8_t>(msg.size()));
        header.push_back(static_cast<uint8_t>(msg.size() >> 8));
        header.insert(header.end(), msg.begin(), msg.end());
        return header;
    };
    zsupport::StdMsgBuilder a;
    a.time(1).print("x").stufftext("echo\n//vem_hook 1 1 1 2 3\n").temp_entity_point(3, {1, 2, 3});
    a.temp_entity_beam(5, 1, {0, 0, 0}, {0, 0, 90})
        .particle({0, 0, 0}, {1, 1, 1}, 20, 73)
        .u8(0x80 | 0x02)
        .u8(1);
    a.f32(0).spawnbaseline(2, 1, 0, 0, 0, {1, 1, 1}, {0, 0, 0}).signonnum(4);
    out.push_back(with_header({0, 0, 0, 0, 1}, a.take()));

    // The builder's 0x10 and the 0x28 passed to its calls have to match the header below, from
    // which start_state takes flags 0x10 and pext2 0x29 & 0x28 = 0x28. Otherwise builder and
    // parser would disagree on the layout.
    zsupport::StdMsgBuilder b(0x10);
    zsupport::EntityFrameMsg f;
    f.ack = 3;
    f.time = 2;
    zsupport::DeltaMsg d;
    d.model = 3;
    d.origin_xy = std::array<float, 2>{1, 2};
    d.pred = zsupport::DeltaMsg::Pred{uint8_t{3}, std::array<int16_t, 2>{8, 8}, int16_t{0}};
    d.trail = 1;
    f.entries = {{1, false, d}, {2, false, d}, {0, true, {}}, {3, false, d}};
    b.entity_frame(f, 0x28).float_stat(3, 1e10f).string_stat(2, "s").updatestat_byte(1, 1);
    b.sound({.volume = 1, .entity = 1, .sound = 2, .ext80 = 1}, 0x28);
    out.push_back(with_header({2, 0x10, 0x29, 3, 4}, b.take()));

    // Here the header leaves flags and pext2 at 0, and the message itself brings 0x10 and 0x28.
    zsupport::StdMsgBuilder c;
    zsupport::ServerInfoMsg si;
    si.pxf2 = 0x28;
    si.protocol = 999;
    si.protocol_flags = 0x10;
    si.models = {"maps/x.bsp", "*1"};
    c.serverinfo(si);
    out.push_back(with_header({2, 0, 0, 0, 0}, c.take()));

    zsupport::StdMsgBuilder e;
    zsupport::ClientDataMsg cd;
    cd.view_height = 10;
    cd.weapon = 300;
    cd.cells = 400;
    cd.weapon_alpha = 3;
    // Weapon 300, cells 400 and entity 300 do not fit in one byte. Model 3 is the last entry that
    // start_state puts in the precache.
    zsupport::EntityUpdateMsg eu;
    eu.number = 300;
    eu.model = 3;
    eu.origin = {1.0f, 2.0f, 3.0f};
    eu.alpha_floats = std::array<float, 2>{2.0f, 0.5f};
    e.clientdata(cd).entity_update(eu, 15).spawnstatic2(2, 300, 0, 0, {1, 1, 1}, {0, 0, 0}, 5, 8);
    e.stufftext("//vem_rail 1 1 1 2 3 4 5 6 7 8 9\n//vem_cable 1 1 1 1 2 3 4 5 6 7 8 9 100\n");
    e.stufftext("//vem_portal 1 0 1 2 3 0 0 1 0 1 0\n//vem_sticky 3 1 2 3\n//zhit 1\n");
    out.push_back(with_header({0, 0, 0, 3, 2}, e.take()));
    return out;
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    std::span<const uint8_t> body(data + 5, size - 5);
    ClientState a = start_state(data);
    // Has to come before the first run, which changes the state in place.
    ClientSnapshot snap = client_snapshot_take(a);
    run(a, body);

    ClientState b = client_state_new();
    // The snapshot is moved from and cannot be used again. State that it fails to carry over shows
    // up as a digest mismatch if the digest covers it or the parser depends on it.
    client_snapshot_restore(b, std::move(snap));
    run(b, body);
    ZORVA_FUZZ_CHECK(digest(a) == digest(b));
    return 0;
}
