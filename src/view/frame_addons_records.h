// The add-on effect records as the frame reads them. The client's event step keeps them in the host; the
// program lends them to the frame each frame in this form, and `source` names the host record each came
// from, so the survivors and what the frame wrote (sound flags, modes) go back to it.
//
//   PortalEvent      one portal-gun shot or opening effect
//   RailBeam         one railgun shot
//   MarkItem         one target a boomerang marked
//   StunRecord       one stunned target
//   WasherStream     one player's power-washer jets
//   WaterDroplet     one loose droplet
//   GelBlob          one flying gel blob (kind 0 blue, 1 orange)
//   AddonRecords     all of them for one frame
#pragma once

#include "zcore/mathlib.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorva::view {

using zcore::Vec3;

struct PortalEvent {
    double time = 0;
    Vec3 start, end;
    uint8_t colour_set = 0, portal = 0, kind = 0;
    bool sound_played = false;
    uint32_t source = 0;
};

struct RailBeam {
    std::vector<Vec3> pierce_points;
    Vec3 start, end, normal;
    double time = 0;
    std::array<uint8_t, 3> core_colour{}, spiral_colour{};
    uint32_t source = 0;
};

struct MarkItem {
    uint64_t entity = 0;
    float height = 0;
};

struct StunRecord {
    uint64_t entity = 0;
    double start = 0, end = 0;
    float height = 0;
    uint32_t source = 0;
};

struct WasherStream {
    std::array<Vec3, 8> points{};
    double last_time = 0;
    uint8_t mode = 0;
    uint8_t point_count = 0; // at most 8 by the record's meaning, but it comes from a server's line
};

struct WaterDroplet {
    double spawn = 0;
    Vec3 position, velocity;
};

struct GelBlob {
    double spawn = 0;
    Vec3 position, velocity;
    uint8_t kind = 0;
};

struct AddonRecords {
    std::vector<PortalEvent> portal_events;
    std::vector<RailBeam> rail_beams;
    std::vector<std::vector<MarkItem>> mark_lists; // one list per boomerang
    std::vector<StunRecord> stuns;
    std::vector<WasherStream> washer_streams; // by player slot
    std::vector<WaterDroplet> droplets;
    std::vector<GelBlob> gel_blobs;
    std::vector<double> spray_times; // per player: its last spray event, -1 when not spraying
    bool gel_hits_pending = false;   // the coat has hits to be made from
    bool gel_hits_changed = false;   // since the last frame
    bool gel_coat_reset = false;     // the level's effects were reset: the coat and its mesh go
};

} // namespace zorva::view
