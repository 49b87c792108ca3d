/*
 * Picks the weapon a player entity shows and turns its single body instance into a body without
 * the built-in gun, plus a weapon instance where one is needed. vwep_update drives this once the
 * body is the last instance: it takes a first-person model path from the server's names, the local
 * player's stat or the remembered sound, and maps it to a descriptor. The pose data comes from a
 * rig, made on first use by separating the gun's vertices from the player model and fitting a
 * rotation and translation to them in each frame. VwepState carries remembered and shown weapons
 * from frame to frame, while the cache keeps rigs, including those that failed.
 */
#include "src/vwep/vwep.h"

#include "src/debris/math/rotation.h"
#include "src/view/model_port.h"
#include "src/vwep/vwep_encode.h"
#include "src/vwep/vwep_md5.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zorva::vwep {

namespace {

// Both stems are bare names without folder or extension, in lower case because they are compared
// with a lowered path. The offset has an x part alone; y and z become 0.
struct WeaponRow {
    std::string_view view_stem, world_stem;
    float scale, offset_x;
};
// A row wins over the g_ fallback and is used without checking that the file exists. Keep the
// array size equal to the number of rows: a spare row would have an empty view_stem and match the
// path "progs/.mdl".
constexpr std::array<WeaponRow, 14> kWeaponTable = {{
    {"v_shot", "v_shot", 1.0f, 2},
    {"v_shot2", "g_shot", 0.7f, 4},
    {"v_nail", "g_nail", 0.8f, 3},
    {"v_nail2", "g_nail2", 0.7f, 4},
    {"v_rock", "g_rock", 0.8f, 3},
    {"v_rock2", "g_rock2", 0.65f, 5},
    {"v_light", "g_light", 0.75f, 4},
    {"v_laserg", "g_laserg", 0.6f, 4},
    {"v_prox", "g_prox", 0.8f, 3},
    {"v_lava", "g_nail", 0.8f, 3},
    {"v_lava2", "g_nail2", 0.7f, 4},
    {"v_multi", "g_rock", 0.8f, 3},
    {"v_multi2", "g_rock2", 0.65f, 5},
    {"v_plasma", "v_plasma", 1.0f, 2},
}};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only s is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == prefix;
}

constexpr uint32_t kStatWeaponModel = 2;
constexpr size_t kPlayerGunVerts = 38;

// Index 0 means no model. The sign is tested before the cast, since a negative index would turn
// into a huge unsigned one.
bool valid_model(const zclient::ClientState& cl, int64_t index) {
    return index > 0 && static_cast<uint64_t>(index) < cl.model_precache.size() &&
           !cl.model_precache[static_cast<size_t>(index)].empty();
}

} // namespace

VwepWeaponDesc vwep_weapon_desc_new(std::string_view stem, Vec3f offset) {
    VwepWeaponDesc d;
    d.model_path = fmt::format("progs/{}.mdl", stem);
    d.scale = 0.75f;
    d.offset = offset;
    d.from_view_model = stem.size() >= 2 && stem.substr(0, 2) == "v_" ? 1 : 0;
    return d;
}

VwepShown vwep_desc_for_model(std::string_view path_in, const zcore::SearchPath& fs) {
    const std::string path = ascii_lower(path_in);
    // The 10 characters are "progs/" and ".mdl", so the subtraction below cannot wrap.
    // "progs/v_shot2.mdl" has 17 and leaves the 7 of v_shot2.
    if (path.size() < 10 || !path.starts_with("progs/") || !path.ends_with(".mdl")) return std::monostate{};
    const std::string_view stem = std::string_view(path).substr(6, path.size() - 10);
    for (const auto& row : kWeaponTable) {
        if (row.view_stem != stem) continue;
        VwepWeaponDesc d;
        d.model_path = fmt::format("progs/{}.mdl", row.world_stem);
        d.scale = row.scale;
        d.offset = {row.offset_x, 0, 0};
        d.from_view_model = row.world_stem.starts_with("v_") ? 1 : 0;
        return d;
    }
    if (stem == "v_axe") return VwepAxe{};
    // These stems stop here so that the fallback below cannot show a matching g_ model for them.
    if (stem == "v_star" || stem == "v_hammer" || stem == "v_grpple") return std::monostate{};
    if (stem.starts_with("v_")) {
        const std::string world = "g_" + std::string(stem.substr(2));
        if (zcore::fs_exists(fs, fmt::format("progs/{}.mdl", world)))
            return vwep_weapon_desc_new(world, {3, 0, 0});
    }
    return std::monostate{};
}

// Describes the gun's motion as one rotation and translation per frame, relative to the first
// frame named shotatt1 in any case. Without that frame there is nothing to measure against and the
// result is empty. Groups and flags are pushed for empty groups too, so the indices stay equal to
// the player's frame numbers.
std::optional<RigMeasure> vwep_rig_from_frames(std::span<const RigFrameGroup> groups) {
    const RigFrame* ref = nullptr;
    for (const auto& g : groups) {
        for (const auto& f : g.frames)
            if (f.name.size() == 8 && ascii_lower(f.name) == "shotatt1") {
                ref = &f;
                break;
            }
        if (ref) break;
    }
    if (!ref) return std::nullopt;
    const auto& p = ref->positions;
    RigMeasure out;
    Vec3f c_ref{};
    if (!p.empty()) {
        Vec3f lo, hi;
        lo.fill(3.4028235e38f);
        hi.fill(-3.4028235e38f);
        for (const auto& v : p)
            for (int a = 0; a < 3; ++a) {
                c_ref[a] += v[a];
                if (std::isnan(v[a])) continue;
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        for (int a = 0; a < 3; ++a) {
            c_ref[a] /= static_cast<float>(p.size());
            // The anchor is the middle of the bounding box, not the mean used for the fit: x
            // values 0, 0 and 9 give an anchor of 4.5 but a mean of 3.
            out.anchor[a] = (lo[a] + hi[a]) / 2;
        }
    }
    // Declared outside the loops, so each extraction is handed the rotation of the frame before it
    // and replaces it with its own.
    debris::Quat q = debris::kQuatIdentity;
    for (const auto& g : groups) {
        const std::string first = g.frames.empty() ? std::string() : g.frames.front().name;
        // The first frame's name decides for the whole group. "axdeth1" sets both flags, since it
        // begins with "ax" as well as "axdeth".
        out.axe_group.push_back(!g.frames.empty() && starts_with_nocase(first, "ax") ? 1 : 0);
        out.death_group.push_back(
            !g.frames.empty() && (starts_with_nocase(first, "death") || starts_with_nocase(first, "axdeth"))
                ? 1
                : 0);
        RigPoseGroup pg;
        pg.intervals = g.intervals;
        for (const auto& f : g.frames) {
            const auto& qv = f.positions;
            Vec3f c{};
            for (const auto& v : qv)
                for (int a = 0; a < 3; ++a) c[a] += v[a];
            // A frame without vertices divides by 1, which keeps its centre at zero.
            const float count = qv.empty() ? 1.0f : static_cast<float>(qv.size());
            for (float& x : c) x /= count;
            const size_t m = std::min(p.size(), qv.size());
            Mat3 a{};
            // Sums the products of centred positions, with rows for this frame and columns for the
            // reference. That order makes the rotation lead from the reference to the frame;
            // swapping it would give the inverse.
            for (size_t i = 0; i < m; ++i)
                for (int r = 0; r < 3; ++r)
                    for (int s = 0; s < 3; ++s) a[r * 3 + s] += (qv[i][r] - c[r]) * (p[i][s] - c_ref[s]);
            debris::quat_extract_rotation(a, q, 200);
            const Mat3 rot = debris::quat_to_matrix(q);
            RigPose pose;
            pose.name = f.name;
            pose.rotation = rot;
            // Chosen so that the reference centre lands on this frame's centre. With no rotation,
            // centres at x 1 and x 4 give a translation of 3.
            for (int r = 0; r < 3; ++r)
                pose.translation[r] =
                    c[r] - (rot[r * 3] * c_ref[0] + rot[r * 3 + 1] * c_ref[1] + rot[r * 3 + 2] * c_ref[2]);
            pg.poses.push_back(std::move(pose));
        }
        out.groups.push_back(std::move(pg));
    }
    return out;
}

VwepRig vwep_rig_with_bodies(RigMeasure&& measure, zframe::ModelId body, zframe::ModelId body_gun_removed) {
    VwepRig rig;
    // Setting poses is what marks a rig as usable, so both body models must be registered before
    // this call.
    rig.poses = std::move(measure.groups);
    rig.axe_group = std::move(measure.axe_group);
    rig.death_group = std::move(measure.death_group);
    rig.anchor = measure.anchor;
    rig.body_model = body;
    rig.body_model_gun_removed = body_gun_removed;
    return rig;
}

// Each failure for kind 0 returns a rig without poses, which callers must test before using its
// models.
VwepRig vwep_rig_create(uint8_t kind, const zcore::SearchPath& fs, view::ModelRenderPort& port) {
    if (kind != 0) return vwep_md5_rig_create(fs, port);
    VwepRig rig;
    auto bytes = zcore::fs_load_file(fs, "progs/player.mdl");
    if (!bytes) return rig;
    auto model = zformats::mdl_read(*bytes);
    if (!model || !view::alias_model_consistent(*model)) return rig;
    const auto parts = mesh_split_parts(model->num_verts, model->triangles);
    // The four part sizes, longest first, identify the player mesh. The later steps pick parts by
    // position, so a model with any other split is refused rather than cut in the wrong place.
    const std::array<size_t, 4> sizes = {149, kPlayerGunVerts, 16, 9};
    if (parts.size() != 4) return rig;
    for (size_t i = 0; i < 4; ++i)
        if (parts[i].size() != sizes[i]) return rig;
    const auto& gun = parts[1];
    std::vector<RigFrameGroup> groups;
    for (const auto& g : model->frames) {
        RigFrameGroup rg;
        rg.intervals = g.intervals;
        for (const auto& f : g.frames) {
            RigFrame rf;
            rf.name = f.name;
            for (uint32_t i : gun) {
                const auto& v = f.verts[i]; // every frame holds num_verts vertices (checked above)
                // Positions are scaled before the fit because the axes may have different scales,
                // and a rotation would not stay rigid in the stored units.
                rf.positions.push_back({v.x * model->scale.x + model->translate.x,
                                        v.y * model->scale.y + model->translate.y,
                                        v.z * model->scale.z + model->translate.z});
            }
            rg.frames.push_back(std::move(rf));
        }
        groups.push_back(std::move(rg));
    }
    auto measure = vwep_rig_from_frames(groups);
    if (!measure) return rig;
    // The first body loses the gun and the 16-vertex part; the second loses the gun alone and is
    // the one shown for the axe.
    const std::vector<std::vector<uint32_t>> both = {parts[1], parts[2]}, gun_only = {parts[1]};
    auto body = port.register_alias(vwep_body_without_parts(*model, both));
    if (!body) return rig;
    auto body_gun = port.register_alias(vwep_body_without_parts(*model, gun_only));
    if (!body_gun) return rig;
    return vwep_rig_with_bodies(std::move(*measure), *body, *body_gun);
}

// Expects the entity's body as the last element of instances. Every early return leaves that
// instance unchanged, so a player whose weapon is unknown keeps the ordinary model.
void vwep_update(VwepState& state, uint64_t entity, const zclient::ClientState& cl,
                 std::span<const view::ModelLoadResult> models, VwepRigCache& cache,
                 const zcore::SearchPath& fs, view::ModelRenderPort& port,
                 std::vector<view::EntityInstance>& instances) {
    if (entity == 0 || !state.enabled || entity > cl.max_clients || entity >= cl.entities.size()) return;
    if (instances.empty()) return;
    const uint64_t model = cl.entities[entity].model;
    if (model >= cl.model_precache.size() || model >= models.size()) return;
    const std::string& name = cl.model_precache[model];
    if (name.size() != 16 || ascii_lower(name) != "progs/player.mdl") return;
    const view::ModelLoadResult& player = models[model];
    if (player.state == view::kModelFailed) return;

    const uint8_t kind = player.state;
    auto rig_it = cache.rigs.find(kind);
    // Stored whatever the outcome, so a player model that cannot be rigged is not loaded again on
    // each call.
    if (rig_it == cache.rigs.end()) rig_it = cache.rigs.emplace(kind, vwep_rig_create(kind, fs, port)).first;
    const VwepRig& rig = rig_it->second;
    if (!rig.poses) return;

    const size_t slot = entity - 1;
    if (state.remembered.size() <= slot) state.remembered.resize(slot + 1);
    if (state.shown.size() <= slot) state.shown.resize(slot + 1);
    view::EntityInstance& body = instances.back();
    const int64_t f = body.frame;
    // The frame number selects a group and may lie outside the rig's range, so it is checked
    // before either flag list is read.
    const bool in_groups = f >= 0 && static_cast<uint64_t>(f) < rig.death_group.size();
    const bool death = in_groups && rig.death_group[static_cast<size_t>(f)] != 0;
    const bool local = entity == cl.view_entity;
    // A remote player's weapon is a guess from sounds. The animation check and the forgetting at
    // death apply to this case alone.
    const bool remote = !state.server_models && !local;

    std::optional<std::string> path;
    if (state.server_models) {
        if (slot < state.server_models->size() && !(*state.server_models)[slot].empty())
            path = (*state.server_models)[slot];
    } else if (local) {
        const int64_t w = cl.stats[kStatWeaponModel];
        if (valid_model(cl, w)) path = cl.model_precache[static_cast<size_t>(w)];
    } else {
        path = state.remembered[slot];
    }
    VwepShown candidate = path ? vwep_desc_for_model(*path, fs) : VwepShown{};
    if (remote && !std::holds_alternative<std::monostate>(candidate)) {
        const bool axe = std::holds_alternative<VwepAxe>(candidate);
        // An axe needs an axe group and a gun a group without that flag: an axe in shotatt1's
        // group compares true with false and is dropped. Outside the known groups a gun passes and
        // an axe does not.
        const bool accepted = in_groups ? axe == (rig.axe_group[static_cast<size_t>(f)] != 0) : !axe;
        if (!accepted) candidate = std::monostate{};
    }

    VwepShown show;
    // Forgetting the sound here keeps the old weapon from returning after the respawn, while shown
    // still supplies it for the death frames. A player who is not remote gets the stored weapon in
    // death only when no current one is known.
    if (death && remote) {
        state.remembered[slot].reset();
        show = state.shown[slot];
    } else if (!std::holds_alternative<std::monostate>(candidate)) {
        state.shown[slot] = candidate;
        show = candidate;
    } else if (death) {
        show = state.shown[slot];
    } else {
        return;
    }
    if (std::holds_alternative<VwepAxe>(show)) {
        body.model = rig.body_model_gun_removed;
        return;
    }
    const auto* weapon = std::get_if<VwepWeaponDesc>(&show);
    // Empty when a player dies before any weapon was shown for the slot.
    if (!weapon) return;
    auto built = vwep_rig_build(cache, kind, *weapon, fs, port);
    if (!built) return;
    // The body is swapped only once the weapon model exists; otherwise a failed build would leave
    // the player with no gun at all.
    body.model = rig.body_model;
    view::EntityInstance gun = body; // `body` may move with the push below
    gun.model = *built;
    gun.skin = 0;
    // Entity 2 becomes 0x1000002, distinct from the body's number, while 0 stays 0.
    if (gun.entity != 0) gun.entity |= 0x1000000;
    gun.has_colours = 0;
    instances.push_back(gun);
}

void vwep_remember(VwepState& state, uint64_t entity, std::string_view path) {
    // Entity numbers come from the server's messages: only the player slots a game can have grow the list.
    constexpr uint64_t kMaxPlayerSlots = 255;
    if (entity == 0 || entity > kMaxPlayerSlots) return;
    const size_t slot = entity - 1;
    if (state.remembered.size() <= slot) state.remembered.resize(slot + 1);
    state.remembered[slot] = std::string(path);
}

// Matches the whole name exactly, so the caller must lower it first. The returned view points at a
// string literal and stays valid.
std::optional<std::string_view> vwep_sound_weapon_model(std::string_view lower_sound) {
    // A remote player's weapon is known only by the sounds it makes: each firing sound names its model.
    static constexpr std::pair<std::string_view, std::string_view> kSounds[] = {
        {"weapons/ax1.wav", "progs/v_axe.mdl"},        {"weapons/guncock.wav", "progs/v_shot.mdl"},
        {"weapons/shotgn2.wav", "progs/v_shot2.mdl"},  {"weapons/rocket1i.wav", "progs/v_nail.mdl"},
        {"weapons/spike2.wav", "progs/v_nail2.mdl"},   {"weapons/grenade.wav", "progs/v_rock.mdl"},
        {"weapons/sgun1.wav", "progs/v_rock2.mdl"},    {"weapons/lstart.wav", "progs/v_light.mdl"},
        {"weapons/lhit.wav", "progs/v_light.mdl"},     {"vorpweap/laserg.wav", "progs/v_laserg.mdl"},
        {"vorpweap/proxbomb.wav", "progs/v_prox.mdl"}, {"lavagun/snail.wav", "progs/v_lava.mdl"},
        {"plasma/fire.wav", "progs/v_plasma.mdl"},
    };
    for (const auto& [sound, model] : kSounds)
        if (sound == lower_sound) return model;
    return std::nullopt;
}

// Also drops the server's names and sets enabled back to false, so the caller must switch it on
// again. Cached rigs and weapon models are not part of this state.
void vwep_state_clear(VwepState& state) {
    state = VwepState{};
}

} // namespace zorva::vwep
