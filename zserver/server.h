// The server record, private to zserver: everything the game server keeps for the life of the program,
// per map and per client. Code outside zserver holds it through zserver/records.h and calls the call
// headers (zserver/local_game.h and the others); the layering check refuses this header anywhere else.
//
//   ServerCommandEntry, ServerCommandTable   the command layer's tables (zcore::AliasTable beside them)
//   CommandSource                            who issued the command being run
//   DatagramRing, Client                     one client slot (at most kMaxClients) and its outgoing ring
//   VisData, vis_data_build                  the map's visibility data for the entity sends
//   MapWatch                                 the watch over the running map's files
//   ServerLevel, sv_level_new                the per-map state, replaced whole by every spawn
//   LoadedMap                                what exists only while a map runs: the Vm, the World, add-ons
//   Server                                   the record itself
//   sv_init                                  registers the server cvars and commands, builds the record
//   sv_set_max_clients                       replaces the client slots with 1..16 fresh ones
//   sv_cmd_register                          adds a command under its lower-cased name
//   sv_edict_leafs_entry                     an edict's visibility record, growing the list on demand
//
// The command executor, sv_print and Host_Error live in zserver/commands.h; the tables of field and global
// offsets in zserver/binding.h; the plain records the calls take in zserver/records.h.
#pragma once

#include "zcore/alias.h"
#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "znet/msg.h"
#include "zserver/addons.h"
#include "zserver/baselines.h"
#include "zserver/binding.h"
#include "zserver/client_data.h"
#include "zserver/delta.h"
#include "zserver/file_builtins.h"
#include "zserver/loc.h"
#include "zserver/model_load.h"
#include "zserver/records.h"
#include "zserver/surface_query.h"
#include "zvm/vm.h"
#include "zworld/world.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zserver {

inline constexpr uint64_t kMaxClients = 16;
inline constexpr size_t kSignonBufferSize = 31500;
inline constexpr size_t kMaxSignonBuffers = 256;
inline constexpr size_t kMaxConsoleLines = 4096;
inline constexpr size_t kMaxOutgoing = 64;
inline constexpr uint32_t kLightStyles = 64;

struct ServerCommandEntry {
    std::string name; // as registered
    ServerCommandFn fn = nullptr;
};

struct ServerCommandTable {
    std::unordered_map<std::string, ServerCommandEntry> by_key; // ASCII-lower-cased name
};

struct CommandSource {
    uint64_t from_client = 0;
    uint64_t slot = 0;
};

// The ring of finished datagrams waiting for the host: at most kMaxOutgoing, the oldest dropped when a
// further one comes. Fixed slots, so queueing never allocates.
class DatagramRing {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    std::vector<uint8_t>& front() { return slots_[head_]; }
    const std::vector<uint8_t>& operator[](size_t i) const { return slots_[(head_ + i) % kMaxOutgoing]; }
    void push_back(std::vector<uint8_t> bytes) {
        if (count_ == kMaxOutgoing) pop_front();
        slots_[(head_ + count_) % kMaxOutgoing] = std::move(bytes);
        ++count_;
    }
    // The front buffer, moved out.
    std::vector<uint8_t> take_front() {
        std::vector<uint8_t> out = std::move(slots_[head_]);
        pop_front();
        return out;
    }
    void pop_front() {
        slots_[head_] = {};
        head_ = (head_ + 1) % kMaxOutgoing;
        --count_;
    }
    void clear() {
        while (count_ > 0) pop_front();
    }

private:
    std::array<std::vector<uint8_t>, kMaxOutgoing> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

struct Client {
    std::string name;
    znet::MsgWriter message{znet::kMaxMessage};
    std::vector<std::vector<uint8_t>> flushed_messages;
    DatagramRing outgoing;
    std::deque<std::string> incoming;
    // Byte buffers the host handed back after delivery; queued datagrams reuse them so a warm frame
    // allocates nothing.
    std::vector<std::vector<uint8_t>> spare_buffers;
    // The sequence the next queued datagram goes out with: every queued datagram counts, and the host
    // hands over the numbers its connection used for datagrams of its own (sv_client_datagram_sequence).
    uint32_t next_datagram_sequence = 0;
    // A local player's free camera (sv_client_set_free_camera): its origin's view is sent too.
    bool extra_view = false;
    zcore::Vec3 extra_view_origin;
    std::array<float, 16> spawn_parms{};
    uint64_t datagram_max = znet::kMaxMessage;
    uint64_t signon_next = 0;
    std::array<float, 16> ping_times{};
    uint64_t ping_count = 0;
    std::unique_ptr<ClientDelta> delta;
    uint32_t color = 0;
    int32_t old_frags = 0;
    ClientMove cmd;
    uint32_t pext_x = 0;
    uint32_t pext2 = 0;
    uint32_t entity_send_value = 0;
    bool active = false;
    bool spawned = false;
    bool local = false;
    bool new_move = false;
    bool pext_done = false;
    uint8_t signon_stage = 0;
    // The name and colour changes this client made in the second of level time from info_window_start:
    // a client may make only a few a second, as each one is printed and broadcast.
    double info_window_start = 0;
    uint32_t info_changes = 0;
};

struct VisData {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> leaf_offsets;
    std::shared_ptr<const zworld::HullModel> hulls;
    uint32_t visleafs = 0;
};

VisData vis_data_build(std::shared_ptr<const zworld::HullModel> hulls, const zformats::BspFile& map);

// The watch over the running map's files that the map reload drives.
struct MapWatch {
    enum class Mode : uint8_t { watching = 0, change_pending = 1, off = 2 };
    Mode mode = Mode::off;
    std::optional<MapFileState> stored;
    double next_poll = 0;
    double fire_at = 0;
};

// The client that checkclient last chose, when, and the visibility row of its view point.
struct CheckClientState {
    uint32_t client = 0;
    double time = 0;
    std::vector<uint8_t> row;
};

struct ServerLevel {
    EntityFieldOffsets fields;
    GlobalOffsets globals;
    uint32_t protocol = 999;
    znet::ProtocolFlags protocol_flags = 0;
    std::optional<uint32_t> parse_client_command_fn;
    uint32_t effects_mask = 0xFFFFFFFFu;
    std::string map_name;
    std::string world_model_name;
    std::vector<std::string> model_precache{""};
    std::vector<std::optional<ModelInfo>> model_info; // by model index, beside model_precache
    std::vector<SurfaceRef> model_surfaces;           // by model index; empty for non-brush models
    std::vector<std::string> sound_precache_names{""};
    std::vector<std::string> particle_effect_names{""};
    std::vector<std::string> light_styles = std::vector<std::string>(kLightStyles);
    znet::MsgWriter datagram{znet::kMaxMessage};
    znet::MsgWriter reliable_datagram{znet::kMaxMessage};
    std::vector<znet::MsgWriter> signon;
    bool signon_full_reported = false;
    std::vector<EdictLeafs> edict_leafs;
    VisData vis;
    std::optional<std::string> external_entities;
    ReloadSnapshot reload_slots;
    bool reload_spawn = false;
    std::optional<zformats::BspFile> reload_map; // the spawn's parse, kept for the local client's map load
    std::optional<zvm::VmError> pending_error;
    PhysicsSettings physics;
    CheckClientState check_client;
    ClientStatList client_stats;
    FileTable files; // closed (and written back) when the level is replaced
    std::array<float, 16> saved_spawn_parms{};
    bool loading = false;
    bool active = false;
    bool paused = false;
    bool loadgame = false;
};

ServerLevel sv_level_new();

struct LoadedMap {
    std::unique_ptr<zvm::Vm> vm;
    zworld::World world;
    AddonStates addons;
};

// Scratch lists of the entity sends, kept so a warm frame allocates nothing.
struct SendScratch {
    std::vector<uint8_t> fat_pvs;
    std::vector<uint32_t> visible;
    std::vector<DeltaEntity> states;
    znet::MsgWriter part{znet::kMaxMessage};
    znet::MsgWriter datagram{znet::kMaxMessage};
    ClientStats stats;
};

struct Server {
    ServerLevel level;
    CommandSource command_source;
    zcore::SearchPath fs;
    zcore::CvarRegistry cvars;
    zcore::CommandBuffer command_buffer;
    bool wait_flag = false;
    std::vector<Client> clients;
    std::vector<std::string> console_lines;
    std::vector<std::string> game_command_names;
    struct QueuedClientCommand {
        uint64_t slot = 0;
        std::string text;
    };
    std::vector<QueuedClientCommand> queued_client_commands;
    LocTable localisation;
    uint64_t spawn_count = 0;
    float saved_serverflags = 0;
    bool changelevel_issued = false;
    MapWatch map_watch;
    std::vector<DodgeRecord> dodges; // one per client slot, for the running map; reset by every spawn
    bool custom_game = false;
    bool standard_game = true;
    int32_t skill = 0; // the skill the running level was spawned at; `skill` may change under it
    std::optional<LoadedMap> loaded_map;
    ServerCommandTable commands;
    zcore::AliasTable aliases;
    SendScratch scratch;

    // Physics
    struct ModifierState {
        float shells = 0, nails = 0, rockets = 0, cells = 0;
        double last_hurt = 0;
        float health = 0;
        uint32_t air_jumps = 0;
        bool valid = false;
    };
    struct PremovePosition {
        uint32_t edict = 0;
        zcore::Vec3 origin, velocity;
    };
    struct GelBounceCandidate {
        uint32_t edict = 0;
        zcore::Vec3 origin, velocity;
        uint8_t on_ground = 0;
    };
    std::vector<ModifierState> modifier_states;
    std::vector<PremovePosition> portal_premove_positions;
    std::vector<GelBounceCandidate> gel_bounce_candidates;
    std::vector<PortalLink> active_portals;
    std::vector<uint32_t> portal_moved_this_frame;
};

// The field offsets the collision world reads, taken from the bound program.
zworld::ServerFieldOffsets sv_world_fields(const EntityFieldOffsets& f);

// Float to unsigned: negative and NaN give 0, values past the range 0xffffffff.
uint32_t sv_float_to_u32(float v);

Server sv_init(zcore::SearchPath fs, zcore::CvarRegistry cvars, uint64_t client_slots);
void sv_set_max_clients(Server& sv, uint64_t n);
void sv_cmd_register(ServerCommandTable& table, std::string_view name, ServerCommandFn fn);
EdictLeafs& sv_edict_leafs_entry(Server& sv, uint32_t e);

// Whether the last game directory names one of the mission packs (any ASCII case).
bool sv_is_standard_game(const zcore::SearchPath& fs);

} // namespace zserver
