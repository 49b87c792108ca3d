// The client's view of a standard-protocol game and the records it is made of.
//
//   ClientEntity, ScoreEntry, StaticSound      entities, scoreboard slots, static sounds
//   ClientEvent (ev::*)                        what a parsed message leaves for the client frame, by kind
//   EffectRequest (fx::*)                      requests for the particle system
//   TempEntity, Impact, Hit, TempEntityPoint   parsed temporary entities, their impact records and hits
//   Beam, BeamSegment, Dlight, ParticleStore   the client-side effect stores
//   Hook, StickyBomb, CableRecord, PortalEnd   the add-on lists kept from effect lines
//   MoveCommand, MoveRingEntry                 sent movement commands, for prediction
//   ClientState                                the whole record; plain data, so a copy is a snapshot
//   client_state_new / client_state_reset      a fresh record; the new-level reset
//   cl_signon_reply / cl_queue_string_cmd      client messages queued in `reliable`
//   text_list_resize                           grows or shortens a list of texts
//
// The parser lives in parse.h, entities in entities.h, effects in effects.h, relink in relink.h,
// movement in move.h and snapshots in snapshot.h.
#pragma once

#include "zcore/cmd.h"
#include "zcore/mathlib.h"
#include "znet/entity_delta.h"
#include "znet/msg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zclient {

using zcore::Vec3;

inline constexpr uint32_t kMaxEntities = 32000; // entity numbers 0..31999
inline constexpr size_t kMaxStaticEntities = 4096;
inline constexpr size_t kMaxModels = 4096;
inline constexpr size_t kMaxSounds = 2048;
inline constexpr size_t kMaxParticleEffects = 2048;
inline constexpr size_t kMaxBeams = 32;
inline constexpr size_t kMaxDlights = 64;
inline constexpr size_t kMaxParticles = 16384;
inline constexpr size_t kMaxFrameAcks = 8;
inline constexpr size_t kMaxBeamSegments = 256;
inline constexpr size_t kMaxLightStyles = 64;
inline constexpr size_t kMaxStats = 256;
inline constexpr size_t kMaxClients = 32;
inline constexpr size_t kMoveRing = 64;
inline constexpr size_t kReliableMax = 64000;
// A server that never ends its stufftext line must not grow the pending text without end.
inline constexpr size_t kStufftextPendingMax = 64 * 1024;
inline constexpr float kTrailStep = 1.0f / 72.0f;

// ClientEntity.flags
inline constexpr uint32_t kEntStep = 0x01;
inline constexpr uint32_t kEntLerpReset = 0x02;
inline constexpr uint32_t kEntLightFlash = 0x04;
inline constexpr uint32_t kEntLinkForced = 0x08;
inline constexpr uint32_t kEntLerpFinish = 0x10;

// The entity-frame state's flag byte: bit 7 is on-ground (prediction), bit 0 asks for no interpolation.
inline constexpr uint8_t kStateFlagNoLerp = 0x01;
inline constexpr uint8_t kStateFlagOnGround = 0x80;

struct ClientEntity {
    znet::EntityState baseline = znet::entity_state_neutral();
    znet::EntityState state = znet::entity_state_neutral();
    bool active = false;
    double msg_time = 0;
    std::array<Vec3, 2> msg_origins{};
    std::array<Vec3, 2> msg_angles{};
    Vec3 origin, angles;
    uint64_t model = 0;
    int32_t frame = 0, skin = 0, colormap = 0, effects = 0;
    double lerp_finish = 0;
    int32_t frame_start = 0;
    Vec3 trail_origin;
    float trail_time = kTrailStep;
    uint8_t alpha = 0;
    uint8_t scale = 16;
    uint32_t flags = 0;
    bool snapped = false;

    friend bool operator==(const ClientEntity&, const ClientEntity&) = default;
};

struct ScoreEntry {
    std::string name;
    int32_t frags = 0;
    int32_t colors = 0;
    int32_t ping = 0; // milliseconds, from the last reply to "ping"
    friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};

struct StaticSound {
    uint64_t sound = 0;
    Vec3 origin;
    uint32_t volume = 0;
    uint32_t attenuation = 0;
    friend bool operator==(const StaticSound&, const StaticSound&) = default;
};

// Add-on records (stufftext effect lines).
struct RailShot {
    std::vector<Vec3> points; // further points
    Vec3 first, second, third;
    uint8_t key = 0;
    uint8_t flag = 0;
    friend bool operator==(const RailShot&, const RailShot&) = default;
};

struct CableRecord {
    std::vector<Vec3> points;
    Vec3 first, second, third;
    float length = 0;
    bool attached = false;
    uint8_t key = 0;
    uint8_t state = 0;
    friend bool operator==(const CableRecord&, const CableRecord&) = default;
};

struct PortalEnd {
    std::array<float, 9> vectors{}; // origin, normal, up
    uint8_t pair = 0;
    uint8_t end = 0;
    friend bool operator==(const PortalEnd&, const PortalEnd&) = default;
};

struct Hook {
    Vec3 position;
    uint8_t key = 0;
    uint8_t state = 0;
    friend bool operator==(const Hook&, const Hook&) = default;
};

struct StickyBomb {
    uint32_t number = 0;
    Vec3 position;
    friend bool operator==(const StickyBomb&, const StickyBomb&) = default;
};

// Client events; the variant index is the event kind.
namespace ev {
#define ZCLIENT_EVENT(Name, ...)                                                                             \
    struct Name {                                                                                            \
        __VA_ARGS__                                                                                          \
        friend bool operator==(const Name&, const Name&) = default;                                          \
    }
ZCLIENT_EVENT(Print, std::string text;);
ZCLIENT_EVENT(CenterPrint, std::string text;);
// Command text from a server or a demo; `origin` lets the executor refuse what outside text may not run.
ZCLIENT_EVENT(StuffText, std::string text; zcore::CmdOrigin origin = zcore::CmdOrigin::server;);
ZCLIENT_EVENT(StartSound, uint64_t sound = 0; uint32_t entity = 0; uint32_t channel = 0; Vec3 origin;
              float volume = 0; float attenuation = 0;);
ZCLIENT_EVENT(EffectSound, std::string_view name; Vec3 origin;);
ZCLIENT_EVENT(LocalSound, uint64_t sound = 0;);
ZCLIENT_EVENT(HitMarker, bool killed = false;);
ZCLIENT_EVENT(HitStop, int32_t damage = 0; int32_t health = 0; uint8_t category = 0; bool killed = false;);
ZCLIENT_EVENT(PortalEffect, std::array<float, 6> values{}; std::array<uint8_t, 3> bytes{};);
ZCLIENT_EVENT(Rail, RailShot shot;);
ZCLIENT_EVENT(HookState, Vec3 position; uint8_t key = 0; uint8_t state = 0;);
ZCLIENT_EVENT(Cable, CableRecord cable;);
ZCLIENT_EVENT(Boomerang, std::string text;);
ZCLIENT_EVENT(Gel, std::string text;);
ZCLIENT_EVENT(Water, std::string text;);
ZCLIENT_EVENT(StopSound, int32_t entity = 0; int32_t channel = 0;);
ZCLIENT_EVENT(SpawnStaticSound, uint64_t sound = 0; Vec3 origin; uint32_t volume = 0;
              uint32_t attenuation = 0;);
ZCLIENT_EVENT(CdTrack, uint8_t track = 0; uint8_t loop = 0;);
ZCLIENT_EVENT(Damage, int32_t armour = 0; int32_t blood = 0; Vec3 source;);
ZCLIENT_EVENT(Pause, bool paused = false;);
ZCLIENT_EVENT(SkyBox, std::string name;);
ZCLIENT_EVENT(Fog, float density = 0; float red = 0; float green = 0; float blue = 0; float time = 0;);
ZCLIENT_EVENT(BonusFlash, );
ZCLIENT_EVENT(SellScreen, );
ZCLIENT_EVENT(ServerText, std::string text;);
ZCLIENT_EVENT(LightStyle, uint64_t style = 0;);
ZCLIENT_EVENT(ProgramMessage, std::vector<uint8_t> bytes;);
ZCLIENT_EVENT(SignonStage, int32_t stage = 0;);
ZCLIENT_EVENT(NewLevel, );
ZCLIENT_EVENT(Disconnect, );
#undef ZCLIENT_EVENT
} // namespace ev

using ClientEvent =
    std::variant<ev::Print, ev::CenterPrint, ev::StuffText, ev::StartSound, ev::EffectSound, ev::LocalSound,
                 ev::HitMarker, ev::HitStop, ev::PortalEffect, ev::Rail, ev::HookState, ev::Cable,
                 ev::Boomerang, ev::Gel, ev::Water, ev::StopSound, ev::SpawnStaticSound, ev::CdTrack,
                 ev::Damage, ev::Pause, ev::SkyBox, ev::Fog, ev::BonusFlash, ev::SellScreen, ev::ServerText,
                 ev::LightStyle, ev::ProgramMessage, ev::SignonStage, ev::NewLevel, ev::Disconnect>;

// Effect requests for the particle system.
namespace fx {
struct Trail {
    std::string name;
    uint32_t source = 0; // 1 from the trail-particles message, 0 from the relink
    float scale = 0;
    Vec3 start, end;
    int32_t entity = 0;
    friend bool operator==(const Trail&, const Trail&) = default;
};
struct Named {
    std::string name;
    uint32_t source = 0;           // 0 temporary entities and the particle message, 1 point particles
    std::array<float, 3> values{}; // source 0: kind, colour start, colour length; source 1: velocity
    Vec3 origin;
    float count = 1;
    friend bool operator==(const Named&, const Named&) = default;
};
struct ColorBurst {
    Vec3 origin, direction;
    uint32_t color = 0;
    uint32_t count = 0;
    friend bool operator==(const ColorBurst&, const ColorBurst&) = default;
};
struct BeamRequest {
    Vec3 start, end, extra;
    float value = 0;
    uint8_t byte = 0;
    uint32_t kind = 0;
    friend bool operator==(const BeamRequest&, const BeamRequest&) = default;
};
} // namespace fx

using EffectRequest = std::variant<fx::Trail, fx::Named, fx::ColorBurst, fx::BeamRequest>;

// TempEntity.kind
enum TempEntityKind : uint32_t {
    kTeGunshot = 0,
    kTeSpike = 1,
    kTeSuperSpike = 2,
    kTeWizSpike = 3,
    kTeKnightSpike = 4,
    kTeExplosion = 5,
    kTeTarExplosion = 6,
    kTeExplosion2 = 7,
};

struct TempEntity {
    uint32_t kind = 0;
    uint32_t color_start = 0;
    uint32_t color_length = 0;
    Vec3 origin;
    friend bool operator==(const TempEntity&, const TempEntity&) = default;
};

struct Impact {
    uint8_t kind = 0; // 0 bullet, 1 spike, 2 explosion
    Vec3 origin;
    friend bool operator==(const Impact&, const Impact&) = default;
};

// One strike of a bullet, nail or blast, for the hit sparks: kind 0 a bullet, 1 a nail (the heavy hit),
// 2 an explosion (no surface of its own: the sparks search around it), 3 a spell that struck.
struct Hit {
    uint8_t kind = 0;
    Vec3 origin;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct TempEntityPoint {
    Vec3 origin;
    bool explosion = false;
    friend bool operator==(const TempEntityPoint&, const TempEntityPoint&) = default;
};

struct Beam {
    std::string_view model; // one of the four bolt and beam model names
    double start_time = 0, end_time = 0;
    int32_t entity = 0;
    Vec3 start, end;
    friend bool operator==(const Beam&, const Beam&) = default;
};

struct BeamSegment {
    std::string_view model;
    Vec3 origin;
    float pitch = 0, yaw = 0, roll = 0;
    friend bool operator==(const BeamSegment&, const BeamSegment&) = default;
};

struct Dlight {
    double die = 0;
    int32_t key = 0;
    Vec3 origin;
    float radius = 0, decay = 0, minlight = 0;
    std::array<float, 3> color{1, 1, 1};
    friend bool operator==(const Dlight&, const Dlight&) = default;
};

// Classic particle types
enum ParticleType : uint8_t {
    kPtStatic = 0,
    kPtGrav = 1,
    kPtSlowGrav = 2,
    kPtFire = 3,
    kPtExplode = 4,
    kPtExplode2 = 5,
    kPtBlob = 6,
    kPtBlob2 = 7,
};

struct Particle {
    Vec3 origin, velocity;
    uint8_t color = 0;
    float die = 0;
    uint8_t type = 0;
    float ramp = 0;
};

// One column per field so the per-frame motion is a plain multiply-add over each column.
struct ParticleStore {
    std::vector<float> ox, oy, oz, vx, vy, vz;
    std::vector<uint8_t> color;
    std::vector<float> die;
    std::vector<uint8_t> type;
    std::vector<float> ramp;
    size_t max_size = 0;

    size_t size() const { return die.size(); }
    friend bool operator==(const ParticleStore&, const ParticleStore&) = default;
};

ParticleStore particle_store_new(size_t capacity);
bool particle_add(ParticleStore& store, const Particle& p);
Particle particle_at(const ParticleStore& store, size_t i);
void particle_remove(ParticleStore& store, size_t i); // the last particle moves into i
void particle_clear(ParticleStore& store);

struct MoveCommand {
    Vec3 angles;
    float forward_move = 0, side_move = 0, up_move = 0;
    uint16_t buttons = 0;
    uint8_t impulse = 0;
    friend bool operator==(const MoveCommand&, const MoveCommand&) = default;
};

struct MoveRingEntry {
    MoveCommand cmd;
    uint8_t msec = 0; // 0 marks an empty entry
    friend bool operator==(const MoveRingEntry&, const MoveRingEntry&) = default;
};

// The reliable client-message buffer; compared by content so whole states compare.
struct ReliableBuffer : znet::MsgWriter {
    ReliableBuffer() : znet::MsgWriter(kReliableMax) {}
    friend bool operator==(const ReliableBuffer& a, const ReliableBuffer& b) {
        return a.data == b.data && a.max_size == b.max_size && a.overflowed == b.overflowed;
    }
};

struct ClientState {
    // Level and precaches
    std::string level_name;
    std::string map_name;
    std::vector<std::string> model_precache{std::string()};
    std::vector<std::string> sound_precache{std::string()};
    std::vector<uint32_t> model_flags{0};
    std::vector<std::string> particle_precache;
    uint8_t game_type = 0;
    uint64_t max_clients = 1;
    std::vector<ScoreEntry> scoreboard{ScoreEntry{}};

    // Entities
    std::vector<ClientEntity> entities{ClientEntity{}};
    std::vector<ClientEntity> static_entities;
    std::vector<StaticSound> static_sounds;
    uint64_t view_entity = 0;
    ClientEntity view_model;

    // Stats and items
    std::array<int32_t, kMaxStats> stats{};
    std::array<float, kMaxStats> stat_floats{};
    std::array<std::string, kMaxStats> string_stats;
    uint32_t items = 0;
    std::array<double, 32> item_times{};

    // Time and view
    std::array<double, 2> mtime{};
    double time = 0, old_time = 0;
    std::array<Vec3, 2> mvelocity{};
    Vec3 velocity;
    Vec3 predicted_origin, predicted_velocity;
    bool prediction_valid = false;
    std::array<Vec3, 2> punch{};
    double punch_time = 0;
    Vec3 punch_received;
    float view_height = 22;
    float ideal_pitch = 0;
    Vec3 view_angles;
    bool fix_angle = false;
    bool on_ground = false, in_water = false;
    uint8_t intermission = 0;
    double intermission_time = 0;
    std::string centerprint;
    double centerprint_time = 0;
    bool paused = false;
    bool damage_taken = false;
    uint8_t cd_track = 0, cd_loop = 0;
    std::array<float, 4> fog{};
    float fog_time = 0;
    std::string skybox;
    std::array<std::string, kMaxLightStyles> light_styles;

    // Protocol and sign-on
    int32_t protocol = 15;
    uint32_t protocol_flags = 0;
    uint32_t pext1 = 0, pext2 = 0;
    std::string server_game_dir;
    int32_t signon = 0;
    std::vector<uint32_t> frame_acks;
    std::optional<int32_t> incoming_sequence;
    uint32_t move_sequence = 0;
    uint32_t ack_move_sequence = 0;
    std::array<MoveRingEntry, kMoveRing> move_ring{};
    bool standard_weapon_numbers = true;
    bool defer_temp_entities = false;
    bool demo_playback = false;
    std::array<Vec3, 2> demo_view_angles{};
    bool no_lerp = false;
    bool freeze_lerp = false;

    // Effects
    std::vector<EffectRequest> effect_requests;
    std::vector<uint64_t> visible_entities;
    std::vector<uint8_t> trail_flags;
    std::vector<BeamSegment> beam_segments;
    std::vector<Vec3> entity_particle_velocities;
    uint32_t trail_counter = 0;
    std::vector<Beam> beams;
    std::vector<Dlight> dlights;
    ParticleStore particles = particle_store_new(kMaxParticles);
    std::vector<TempEntity> temp_entity_queue;
    std::vector<Impact> impacts;
    std::vector<Hit> hits;
    std::vector<TempEntityPoint> temp_entity_points;
    std::vector<Vec3> blood_points;
    // One byte per entity number: set while the client's debris stands in for the entity (an adopted
    // gib, a body it took over), so the frame does not draw the entity itself.
    std::vector<uint8_t> debris_hidden;
    std::set<std::string, std::less<>> effect_names; // lower-case names
    // The model format's 162 vertex normals for the bright field, filled when the state is made.
    std::vector<Vec3> vertex_normals;
    int32_t effect_seed = 1;
    float gravity = 800;
    std::vector<Hook> hooks;
    std::vector<StickyBomb> sticky_bombs;
    std::vector<CableRecord> cables;
    std::vector<PortalEnd> portal_ends;

    // Events and outgoing text
    std::vector<ClientEvent> events;
    std::string stufftext_pending;
    ReliableBuffer reliable;
    std::string player_name = "player";
    int32_t player_color = 0;

    friend bool operator==(const ClientState&, const ClientState&) = default;
};

ClientState client_state_new();
void client_state_reset(ClientState& state);
void cl_signon_reply(ClientState& state);
// False when `reliable` overflowed: what was queued before is lost and the connection must end.
bool cl_queue_string_cmd(ClientState& state, std::string_view text);
void text_list_resize(std::vector<std::string>& list, size_t length, std::string_view fill);

// Small conversions between the wire state's arrays and vectors.
inline Vec3 to_vec3(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

} // namespace zclient
