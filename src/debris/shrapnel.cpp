/*
 * Compares the box entities seen in this frame with those of the frame before and bursts the ones
 * that were destroyed. A box that is gone or has changed model breaks only if an explosion, an
 * impact or the model change itself supplies a centre for the burst. The shards are pieces using a
 * generated model, which is built and registered at the first break. Tracks and their order list
 * carry over from call to call and are replaced together at the end. The model has its own random
 * seed, while the shards' flight draws on the generator state shared through the system.
 */
#include "src/debris/shrapnel.h"

#include "src/debris/caps.h"
#include "src/debris/math/rotation.h"
#include "src/debris/math/vec.h"
#include "src/debris/rng.h"

#include "zformats/bsp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorva::debris {

namespace {

// Feeds only the shard model, so building it does not disturb the system's random sequence.
inline constexpr uint32_t kShardSeed = 0x5eed1234u;

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Inverts the model's scale of 0.08 and offset of -10: 0 becomes 125 and 2 becomes 150. Values
// outside -10 to 10.4 are clamped, so a corner at 12 is drawn in to 10.4.
uint8_t pack(float v) {
    const float q = std::round((v + 10) / 0.08f);
    return static_cast<uint8_t>(std::clamp(zcore::float_to_int(q), 0, 255));
}

// The faces count as inside, and a position with a NaN coordinate fails every comparison and is
// outside.
bool inside_grown(Vec3 p, const BoxTrack& t, float g) {
    return t.mins.x - g <= p.x && p.x <= t.maxs.x + g && t.mins.y - g <= p.y && p.y <= t.maxs.y + g &&
           t.mins.z - g <= p.z && p.z <= t.maxs.z + g;
}

} // namespace

// Needs in.client to be set, since it is used without a test; debris_shrapnel checks it first.
const BoxInfo& debris_box_info(DebrisSystem& s, const DebrisFrameInput& in, uint64_t row) {
    if (auto it = s.box_info.find(row); it != s.box_info.end()) return it->second;
    BoxInfo info;
    const zclient::ClientState& cl = *in.client;
    if (row < cl.model_precache.size()) {
        const std::string& name = cl.model_precache[static_cast<std::size_t>(row)];
        if (name.size() >= 4 && std::string_view(name).ends_with(".bsp")) {
            const std::string l = lowered(name);
            // The name decides before any file is read, so other brush models cost no load. Case
            // is ignored for these words but not for the .bsp ending.
            const bool word = l.find("expl") != std::string::npos || l.find("exbox") != std::string::npos ||
                              l.find("barrel") != std::string::npos;
            if (word && in.services) {
                if (auto bytes = in.services->load_file(name)) {
                    if (auto map = zformats::bsp_read(*bytes); map && !map->models.empty()) {
                        // These corners are relative to the entity; the tracks add its origin to
                        // get world coordinates.
                        info.is_box = true;
                        info.mins = map->models[0].mins;
                        info.maxs = map->models[0].maxs;
                    }
                }
            }
        }
    }
    return s.box_info.emplace(row, info).first->second;
}

// Builds a slab of 8 vertices and 12 triangles in six random shapes. The order of the draws is
// part of the result: adding or moving one changes every later shape and the skin.
zformats::AliasModel shard_model_build() {
    zformats::AliasModel m;
    m.scale = {0.08f, 0.08f, 0.08f};
    m.translate = {-10, -10, -10};
    m.bounding_radius = 12;
    m.skin_width = 16;
    m.skin_height = 16;
    m.num_verts = 8;
    m.size = 4;
    static constexpr int32_t kSt[8][2] = {{1, 1}, {14, 1}, {14, 14}, {1, 14},
                                          {2, 1}, {15, 1}, {15, 14}, {2, 14}};
    for (const auto& st : kSt) m.tex_coords.push_back({0, st[0], st[1]});
    // Vertices 0 to 3 are the upper face and 4 to 7 the lower one, in the order the loop over the
    // sides appends them.
    static constexpr int32_t kTris[12][3] = {{0, 2, 1}, {0, 3, 2}, {7, 5, 6}, {7, 4, 5},
                                             {0, 5, 4}, {0, 1, 5}, {1, 6, 5}, {1, 2, 6},
                                             {2, 7, 6}, {2, 3, 7}, {3, 4, 7}, {3, 0, 4}};
    for (const auto& t : kTris) m.triangles.push_back({1, {t[0], t[1], t[2]}});

    DebrisRng rng{kShardSeed};
    const uint8_t up = mdl_normal_index({0, 0, 1}), down = mdl_normal_index({0, 0, -1});
    for (int f = 0; f < 6; ++f) {
        // Half length is 3 to 9, half width 2 to 7 and half thickness 0.3 to 0.6. The full
        // thickness of at least 0.6 spans several steps of 0.08, so the two faces stay apart after
        // packing.
        const float a = 6 * rng.unit() + 3;
        const float b = 5 * rng.unit() + 2;
        const float c = 2.5f * rng.signed_unit();
        const float h = (0.6f * rng.unit() + 0.6f) * 0.5f;
        static constexpr float kSign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        Vec3 corners[4];
        for (int i = 0; i < 4; ++i) {
            const float jx = 1 + 0.35f * rng.signed_unit();
            const float jy = 1 + 0.35f * rng.signed_unit();
            const float x = kSign[i][0] * a * jx, y = kSign[i][1] * b * jy;
            // t is plus or minus jx, so the corner is lifted by c times jx squared: c = 2 and jx =
            // 1.2 give 2.88, before up to 0.6 of noise either way.
            const float t = x / a;
            corners[i] = {x, y, c * t * t + 0.6f * rng.signed_unit()};
        }
        zformats::AliasFrame frame;
        frame.name = "shard" + std::to_string(f);
        frame.bbox_min = {0, 0, 0, 0};
        frame.bbox_max = {250, 250, 250, 0};
        for (int side = 0; side < 2; ++side)
            for (const Vec3& k : corners) {
                const float z = side == 0 ? k.z + h : k.z - h;
                frame.verts.push_back({pack(k.x), pack(k.y), pack(z), side == 0 ? up : down});
            }
        zformats::AliasFrameGroup group;
        group.bbox_min = frame.bbox_min;
        group.bbox_max = frame.bbox_max;
        group.frames.push_back(std::move(frame));
        m.frames.push_back(std::move(group));
    }
    zformats::AliasSkin skin;
    std::vector<uint8_t> texels(256);
    for (uint8_t& t : texels) {
        const float u = rng.unit();
        const float v = rng.unit();
        // About 70 percent of the texels get a value from 3 to 7, the rest one from 84 to 89.
        const float base = u < 0.7f ? 3 : 84, span = u < 0.7f ? 5 : 6;
        t = static_cast<uint8_t>(std::clamp(base + std::trunc(span * v), 0.0f, 255.0f));
    }
    skin.images.push_back(std::move(texels));
    m.skins.push_back(std::move(skin));
    return m;
}

namespace {

// Registration waits for the first break, so a game without one never builds the model; afterwards
// the stored handle is reused.
bool shard_model_ready(DebrisSystem& s, const DebrisFrameInput& in) {
    if (s.shard_built) return true;
    if (!in.services) return false;
    auto id = in.services->register_alias_model(shard_model_build());
    if (!id) return false; // the next break tries again
    s.shard_model = *id;
    s.shard_built = 1;
    return true;
}

void spawn_shards(DebrisSystem& s, const BoxTrack& box, Vec3 centre, const DebrisQualityProfile& profile) {
    DebrisRng rng{s.rng_seeded ? s.rng_state : kDebrisSeed};
    const Vec3 size = box.maxs - box.mins;
    for (uint32_t i = 0; i < profile.shards_per_box; ++i) {
        DebrisPiece p;
        // Starts each shard at a random point of the box's volume, not at the centre of the burst.
        const float px = rng.unit(), py = rng.unit(), pz = rng.unit();
        p.position = {box.mins.x + px * size.x, box.mins.y + py * size.y, box.mins.z + pz * size.z};
        Vec3 d = normalise(p.position - centre);
        d.x += 0.4f * rng.signed_unit();
        d.y += 0.4f * rng.signed_unit();
        d.z += 0.4f * rng.signed_unit();
        // The jitter changes the vector's length, so it is normalised again; otherwise v would not
        // be the outward speed.
        d = normalise(d);
        const float v = 250 * rng.unit() + 250;
        const float w = 200 * rng.unit() + 120;
        const float ax = rng.signed_unit(), ay = rng.signed_unit(), az = rng.signed_unit();
        const Vec3 axis = normalise({ax, ay, az});
        const float theta = 6 * rng.unit();
        const float sh = std::sin(theta / 2);
        // A quaternion takes the half angle: theta = 3 gives sin 1.5 = 0.997 along the axis and
        // cos 1.5 = 0.071 as the last part.
        p.orientation = {axis.x * sh, axis.y * sh, axis.z * sh, std::cos(theta / 2)};
        // Must match the number of frames that shard_model_build makes.
        p.frame = rng.next() % 6;
        p.life = rng.unit() * profile.shard_spread + profile.shard_life;
        const float sx = rng.signed_unit(), sy = rng.signed_unit(), sz = rng.signed_unit();
        p.spin = {18 * sx, 18 * sy, 18 * sz};
        p.model = s.shard_model;
        // The outward speed is 250 to 500, and 120 to 320 is added upwards, so most shards rise
        // before they fall.
        p.velocity = {d.x * v, d.y * v, d.z * v + w};
        p.radius = 1.2f;
        p.last_trail = p.position;
        s.pieces.push_back(p);
    }
    s.rng_state = rng.state;
    s.rng_seeded = 1;
    // Trims once after the whole burst, shortest life first: lives of 5, 1, 3 and 2 under a cap of
    // 2 leave 5 and 3.
    debris_trim_shrapnel(s, profile.shard_cap);
}

} // namespace

void debris_shrapnel(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile) {
    if (!in.client) return;
    const zclient::ClientState& cl = *in.client;
    std::unordered_map<uint64_t, BoxTrack> now_tracks;
    std::vector<uint64_t> order;
    for (const uint64_t e : cl.visible_entities) {
        if (e >= cl.entities.size()) continue;
        const zclient::ClientEntity& ent = cl.entities[static_cast<std::size_t>(e)];
        if (ent.model >= in.models.size()) continue;
        const DebrisModelResult& r = in.models[static_cast<std::size_t>(ent.model)];
        if (r.replaced == 2 || r.kind != 0) continue;
        const BoxInfo& info = debris_box_info(s, in, ent.model);
        if (!info.is_box || !finite(ent.origin)) continue;
        // An entity listed twice enters the order once. The list exists because the hash map has
        // no dependable order, and the order of breaks decides which random numbers each box gets.
        if (now_tracks.emplace(e, BoxTrack{ent.model, ent.origin + info.mins, ent.origin + info.maxs}).second)
            order.push_back(e);
    }
    for (const uint64_t e : s.box_track_order) {
        // The lookup cannot miss, because an id joins the order only when its track was inserted
        // and both are stored together.
        const BoxTrack& t = s.box_tracks.at(e);
        if (auto it = now_tracks.find(e); it != now_tracks.end() && it->second.model_row == t.model_row)
            continue;
        // Sources are tried in turn and the first match wins: explosion marks, then impacts, each
        // within 48 units of the box's last bounds. A box that merely left view usually finds none
        // and throws nothing.
        std::optional<Vec3> centre;
        for (const ExplosionMark& x : s.explosions)
            if (inside_grown(x.position, t, 48)) {
                centre = x.position;
                break;
            }
        if (!centre)
            for (const zclient::Impact& i : in.impacts)
                if (i.kind == 2 && inside_grown(i.origin, t, 48)) {
                    centre = i.origin;
                    break;
                }
        if (!centre && debris_entity_present(cl, e)) {
            const uint64_t row = cl.entities[static_cast<std::size_t>(e)].model;
            // Puts the burst a tenth of the height above the bottom, so shards fly mostly up and
            // out. A box from z = 0 to 64 gives 32 - 25.6 = 6.4.
            if (row != 0 && row != t.model_row)
                centre = Vec3{(t.mins.x + t.maxs.x) / 2, (t.mins.y + t.maxs.y) / 2,
                              (t.mins.z + t.maxs.z) / 2 - 0.4f * (t.maxs.z - t.mins.z)};
        }
        // If the model cannot be registered this break is lost, not postponed, because the old
        // track is replaced below.
        if (!centre || !shard_model_ready(s, in)) continue;
        spawn_shards(s, t, *centre, profile);
    }
    // Replaced only after the comparison, which needs the previous frame's boxes; on the first
    // call there are none, so nothing can break.
    s.box_tracks = std::move(now_tracks);
    s.box_track_order = std::move(order);
}

} // namespace zorva::debris
