/*
 * Carries particle work through a frame in three stages. The client's effect requests are first
 * converted into a queue; the queue is then drained into the particle system, together with trails
 * and emitters bound to entities and surfaces; last, the system's frame is run and its geometry,
 * lights and sounds are handed on. The state object holds what must last between frames, such as
 * trail handles, last origins, cached lookups and uploaded textures, and a map change or script
 * reload resets the parts that would go stale. Output comes last because it draws what the earlier
 * stages spawned.
 */
#include "src/view/frame_particles.h"

#include "src/view/frame_assembly.h"
#include "src/view/view_settings.h"

#include "zclient/effects.h"
#include "zcore/cmd.h"
#include "zcore/mathlib.h"
#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::view {

namespace {

zpart::Vec3 a3(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only s is folded to lower case, so tail must already be lower case or it never matches.
bool ends_with_ci(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && ascii_lower(s.substr(s.size() - tail.size())) == tail;
}

// A time difference that is not a number counts as no time at all.
double frame_step(double now, double before) {
    // A clock that went backwards, as from 12.0 to 0.5, also gives 0 rather than a negative step.
    const double d = now - before;
    return std::isfinite(d) && d > 0 ? d : 0;
}

std::optional<zpart::EffectId> find(ParticleFrameIo& io, std::string_view name) {
    return zpart::part_find_effect(io.library, name, io.files);
}

void spawn_keyed(ParticleFrameState& state, ParticleFrameIo& io, int32_t key, const zpart::Vec3& origin,
                 const zpart::Vec3& direction, float count, zpart::EffectId effect) {
    // The record under the key lives across frames and lends its trail handle to each spawn, so an
    // emitter continues from one frame to the next instead of starting over. The origin is stored
    // only when the key is first seen.
    auto [it, fresh] = state.keyed.try_emplace(key);
    if (fresh) it->second.origin = origin;
    zpart::FxDir dir{true, direction};
    zpart::part_spawn_effect(io.system, io.library, io.world, origin, dir, count, effect, &it->second.trail);
}

zpart::ModelEffects model_effects_cached(ParticleFrameState& state, ParticleFrameIo& io,
                                         const std::string& model) {
    // A result without any effect is cached too, so a model with no binding is looked up once. The
    // cache is emptied when the scripts are reloaded, since bindings may then differ.
    auto it = state.model_effects.find(model);
    if (it != state.model_effects.end()) return it->second;
    zpart::ModelEffects e = zpart::part_model_effects(io.library, model, io.files);
    state.model_effects.emplace(model, e);
    return e;
}

// Forward from pitch and yaw; alias models (".mdl") pitch the other way.
zpart::Vec3 forward_of(const zcore::Vec3& angles, bool mdl) {
    const float p = angles.x * std::numbers::pi_v<float> / 180,
                y = angles.y * std::numbers::pi_v<float> / 180;
    // With a pitch of 30 degrees, z is -0.5 for most models and +0.5 for an alias model.
    const float z = mdl ? std::sin(p) : -std::sin(p);
    return {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), z};
}

std::optional<zpart::EffectId> emit_number(ParticleFrameIo& io, uint16_t n) {
    if (n == 0 || n > io.client.particle_precache.size()) return std::nullopt;
    // The precache list keeps its unused slot 0, so number n names entry n.
    if (n >= io.client.particle_precache.size() || io.client.particle_precache[n].empty())
        return std::nullopt;
    return find(io, io.client.particle_precache[n]);
}

// Decals and stains on a door, lift or plat were laid in its own coordinates: they are drawn where the
// frame's world has it now. A brush entity the world does not place this frame draws none.
class WorldBrushOffsets final : public zpart::BrushOffsetLookup {
public:
    explicit WorldBrushOffsets(zpart::FxWorld& world) : world_(world) {}
    std::optional<zpart::Vec3> offset(int32_t entity) const override {
        return world_.fx_brush_model_origin(entity);
    }

private:
    // Held by reference, so the world must outlive this object.
    zpart::FxWorld& world_;
};

void drain(ParticleFrameState& state, ParticleFrameIo& io, double dt) {
    std::vector<ParticleRequest> queue;
    // The queue is swapped out first, so a request added while this one runs goes into io.requests
    // and cannot disturb the loop.
    queue.swap(io.requests);
    state.requests_drained += queue.size();
    for (auto& r : queue) {
        if (auto* e = std::get_if<preq::Effect>(&r)) {
            if (auto id = find(io, e->name)) {
                zpart::FxDir dir{e->has_direction, e->direction};
                zpart::part_spawn_effect(io.system, io.library, io.world, e->origin, dir, e->count, *id,
                                         nullptr);
            }
        } else if (auto* t = std::get_if<preq::Trail>(&r)) {
            if (auto id = find(io, t->name)) {
                // Creates an empty handle the first time a key is seen and reuses it afterwards,
                // so successive segments with one key continue the same trail.
                zpart::TrailHandle& h = state.trails[t->key];
                // A request that brings no step of its own advances by the frame time.
                const float step = t->has_step ? t->step : static_cast<float>(dt);
                zpart::part_run_trail(io.system, io.library, io.world, t->start, t->end, *id, step, t->key,
                                      &h);
            }
        } else if (auto* b = std::get_if<preq::Burst>(&r)) {
            zpart::part_run_particle_effect(io.system, io.library, io.files, io.world, b->origin,
                                            b->direction, b->colour, b->count);
        } else if (auto* w = std::get_if<preq::Weather>(&r)) {
            zpart::part_run_te_effect(io.system, io.library, io.files, io.world, w->mins, w->maxs,
                                      w->velocity, static_cast<float>(w->count), w->colour,
                                      w->snow ? "snow" : "rain");
        }
    }
    // The storage goes back for the next frame's requests.
    queue.clear();
    // Skipped when new requests arrived during the drain, as the swap would take them out of
    // io.requests.
    if (io.requests.empty()) io.requests.swap(queue);
}

void entity_effects(ParticleFrameState& state, ParticleFrameIo& io, double dt) {
    zclient::ClientState& cl = io.client;
    // A cheap scan that leaves early when no model has a binding and no entity names an effect,
    // before any per-entity lookups.
    bool any = !io.library.model_bindings.empty();
    for (const auto& e : cl.entities) any = any || e.state.trail_effect != 0 || e.state.emit_effect != 0;
    for (const auto& e : cl.static_entities) any = any || e.state.emit_effect != 0;
    if (!any) return;
    const bool bindings = !io.library.model_bindings.empty();
    for (uint64_t n : cl.visible_entities) {
        if (n >= cl.entities.size()) continue;
        const zclient::ClientEntity& en = cl.entities[n];
        if (en.model >= cl.model_precache.size() || cl.model_precache[en.model].empty()) continue;
        const std::string& model = cl.model_precache[en.model];
        zpart::ModelEffects me;
        if (bindings) me = model_effects_cached(state, io, model);
        // A flag and a value, not a copied optional: GCC 12 at -O2 takes the copy for uninitialised.
        const bool has_trail = en.state.trail_effect == 0 && me.trail.has_value();
        // An entity that names its own trail effect gets no trail from its model's binding here.
        const zpart::EffectId trail = has_trail ? *me.trail : zpart::EffectId{};
        const bool mdl = ends_with_ci(model, ".mdl");
        std::optional<zpart::EffectId> emitter;
        zpart::Vec3 dir{};
        // The entity's own emitter number wins over the effect bound to its model. A number that
        // is 0, out of range or names no known effect falls through to the binding.
        if (auto numbered = emit_number(io, en.state.emit_effect)) {
            emitter = numbered;
            dir = forward_of(en.angles, mdl);
        } else if (me.effect) {
            emitter = me.effect;
            if (me.flags & zpart::kBindForward) {
                dir = forward_of(en.angles, mdl);
            } else {
                // Without the forward flag a bound emitter points opposite to the model's up
                // vector: straight down for an unrotated entity.
                const auto av = zcore::angle_vectors(en.angles.x, en.angles.y, en.angles.z);
                dir = {-av.up.x, -av.up.y, -av.up.z};
            }
        }
        const auto key = static_cast<int32_t>(n);
        const zpart::Vec3 now = a3(en.origin);
        // An entity seen for the first time starts with its current position, so its first trail
        // segment has no length instead of reaching across the map.
        auto [last, fresh] = state.last_origins.try_emplace(key, now);
        zpart::Vec3 from = last->second;
        // Stored even when there is no trail now, so that one starting later begins at the last
        // recorded position.
        last->second = now;
        (void)fresh;
        if (has_trail)
            zpart::part_run_trail(io.system, io.library, io.world, from, now, trail, static_cast<float>(dt),
                                  key, &state.trails[key]);
        if (emitter) spawn_keyed(state, io, key, now, dir, static_cast<float>(dt), *emitter);
    }
    // A long frame must not make every static emitter burst at once.
    const float still = static_cast<float>(std::min(dt, 0.1));
    for (std::size_t i = 0; i < cl.static_entities.size(); ++i) {
        const zclient::ClientEntity& en = cl.static_entities[i];
        auto id = emit_number(io, en.state.emit_effect);
        if (!id) continue;
        const bool mdl =
            en.model < cl.model_precache.size() && ends_with_ci(cl.model_precache[en.model], ".mdl");
        zpart::Vec3 dir = forward_of(en.angles, false);
        if (mdl) dir[2] = -dir[2];
        // Static emitters take keys from -2 downwards and visible entities use their own index, so
        // the two share the keyed map without clashing. The first static entity gets -2 and the
        // second -3; the cap on the index keeps the subtraction within 32 bits.
        spawn_keyed(state, io, -2 - static_cast<int32_t>(std::min<std::size_t>(i, 1u << 30)), a3(en.origin),
                    dir, still, *id);
    }
}

} // namespace

// Converts each client request into the queue's own form and empties the client's list. The
// requests are consumed: names are moved out rather than copied.
void particle_requests_take(zclient::ClientState& client, std::vector<ParticleRequest>& queue) {
    for (auto& r : client.effect_requests) {
        if (auto* t = std::get_if<zclient::fx::Trail>(&r)) {
            preq::Trail out;
            out.name = std::move(t->name);
            // The trail message gives its own step; the relink's trails move with the frame.
            out.has_step = t->source == 1;
            // Read by the drain only when has_step is set, so for other trails the value has no
            // effect.
            out.step = t->scale;
            out.start = a3(t->start);
            out.end = a3(t->end);
            out.key = t->entity;
            queue.emplace_back(std::move(out));
        } else if (auto* n = std::get_if<zclient::fx::Named>(&r)) {
            preq::Effect out;
            out.name = std::move(n->name);
            // Only source 1 carries a direction in its values; for any other source the direction
            // is left at its default and flagged as absent.
            out.has_direction = n->source == 1;
            if (out.has_direction) out.direction = n->values;
            out.origin = a3(n->origin);
            out.count = n->count;
            queue.emplace_back(std::move(out));
        } else if (auto* b = std::get_if<zclient::fx::ColorBurst>(&r)) {
            preq::Burst out;
            out.origin = a3(b->origin);
            out.direction = a3(b->direction);
            // Limited before the cast, because a larger unsigned value would turn negative:
            // 4294967295 becomes 2147483647.
            out.colour = static_cast<int32_t>(std::min<uint32_t>(b->color, INT32_MAX));
            out.count = static_cast<int32_t>(std::min<uint32_t>(b->count, INT32_MAX));
            queue.emplace_back(out);
        } else if (auto* beam = std::get_if<zclient::fx::BeamRequest>(&r)) {
            // A beam is queued only if it describes weather; otherwise this adds nothing.
            if (auto w = zclient::cl_beam_request_weather(*beam))
                queue.emplace_back(
                    preq::Weather{a3(w->mins), a3(w->maxs), a3(w->velocity), w->count, w->colour, w->snow});
        }
    }
    // Clearing keeps a request from being queued again next frame, and also drops the beams that
    // gave no weather.
    client.effect_requests.clear();
}

// Reads key and value pairs from the first braced block of the entity text only. A key such as
// _texpart_LAVA1 with the value fire gives the entry lava1 to fire. Text that does not begin with
// a brace gives an empty map, and a block cut short gives the pairs read so far.
std::map<std::string, std::string> texpart_bindings(std::string_view text) {
    std::map<std::string, std::string> out;
    auto t = zcore::cmd_parse_token(text);
    if (!t || t->token != "{") return out;
    text = t->rest;
    while (true) {
        auto key = zcore::cmd_parse_token(text);
        if (!key || key->token == "}") break;
        auto value = zcore::cmd_parse_token(key->rest);
        if (!value || value->token == "}") break;
        text = value->rest;
        std::string_view k = key->token;
        if (!k.empty() && k.front() == '_') k.remove_prefix(1);
        // The prefix is 8 characters long, so a key of 8 or fewer names no texture and is skipped.
        if (k.size() <= 8 || ascii_lower(k.substr(0, 8)) != "texpart_") continue;
        // Texture names are stored in lower case to match the lookup made when surfaces are built;
        // for a repeated key the last value wins.
        out[ascii_lower(k.substr(8))] = std::string(value->token);
    }
    return out;
}

// Collects, per submodel, the triangles of each face whose texture has an effect. Every index read
// from the map is checked before use, so damaged data loses faces or points rather than reading
// outside the lists.
std::map<uint64_t, std::vector<zpart::SurfaceTriangle>> surface_emitters_build(const zformats::BspFile& map,
                                                                               const EffectFinder& find) {
    std::map<uint64_t, std::vector<zpart::SurfaceTriangle>> out;
    const auto bindings = texpart_bindings(map.entities);
    // The effect of each texture, decided once per build.
    std::vector<std::optional<std::optional<zpart::EffectId>>> by_texture(map.textures.size());
    auto texture_effect = [&](std::size_t tex) -> std::optional<zpart::EffectId> {
        if (tex >= map.textures.size() || !map.textures[tex]) return std::nullopt;
        auto& cached = by_texture[tex];
        // The outer optional says whether the texture has been looked up and the inner one whether
        // an effect was found, so a failed search is remembered and not repeated for each face.
        if (cached) return *cached;
        const std::string name = ascii_lower(map.textures[tex]->name);
        std::optional<zpart::EffectId> effect;
        // A binding from the map's entity text comes first. If there is none, or its effect is
        // unknown, the name tex_ followed by the texture's own name is tried, this time with its
        // case unchanged.
        if (auto b = bindings.find(name); b != bindings.end()) effect = find(b->second);
        if (!effect) effect = find("tex_" + map.textures[tex]->name);
        cached = effect;
        return effect;
    };
    std::vector<zpart::Vec3> points;
    for (std::size_t m = 0; m < map.models.size(); ++m) {
        const zformats::BspModel& model = map.models[m];
        // 64-bit sums: a damaged header's first face and count must not wrap around.
        const int64_t first = model.first_face, count = model.num_faces;
        if (first < 0 || count <= 0) continue;
        // Clips the range to the faces that exist: first 10 and count 5 in a list of 12 covers
        // faces 10 and 11.
        const int64_t last = std::min<int64_t>(first + count, static_cast<int64_t>(map.faces.size()));
        for (int64_t f = first; f < last; ++f) {
            const zformats::BspFace& face = map.faces[static_cast<std::size_t>(f)];
            if (face.texinfo >= map.texinfo.size() || face.plane >= map.planes.size()) continue;
            auto effect = texture_effect(map.texinfo[face.texinfo].miptex);
            if (!effect) continue;
            points.clear();
            for (uint64_t e = 0; e < face.num_edges; ++e) {
                const uint64_t se = uint64_t{face.first_edge} + e;
                // Later edges only have higher indices, so the walk can stop here, unlike the bad
                // edge or vertex below, which is skipped alone.
                if (se >= map.surf_edges.size()) break;
                const int64_t ref = map.surf_edges[se];
                // A negative reference walks the edge backwards: -7 means edge 7 starting at its
                // second vertex. The 64-bit type makes negating the lowest 32-bit value harmless.
                const uint64_t edge = static_cast<uint64_t>(ref < 0 ? -ref : ref);
                if (edge >= map.edges.size()) continue;
                const uint32_t v = map.edges[edge].vertices[ref < 0 ? 1 : 0];
                if (v >= map.vertexes.size()) continue;
                points.push_back(a3(map.vertexes[v]));
            }
            zcore::Vec3 n = map.planes[face.plane].normal;
            // A face on the back of its plane points the other way, so the normal is reversed
            // before the triangles are made.
            if (face.side) n = {-n.x, -n.y, -n.z};
            auto tris = zpart::part_surface_triangles(points, *effect, a3(n));
            // Tested before the list is fetched, so a submodel without triangles gets no entry in
            // the result.
            if (tris.empty()) continue;
            auto& list = out[m];
            list.insert(list.end(), tris.begin(), tris.end());
        }
    }
    return out;
}

// Brings the particle system up to date with this frame's requests, map and scripts. Returns false
// when there are no effects, requests or live particles, and true once the steps have run.
bool particle_requests_frame(ParticleFrameState& state, ParticleFrameIo& io) {
    const double dt = frame_step(io.client.time, state.previous_time);
    // Updated before the early return below, so idle frames do not add up to one long step when
    // particles come back.
    state.previous_time = io.client.time;
    // A reload emptied the system's trail slots: the handles kept here name slots it hands out afresh,
    // and two entities must not come to share one trail.
    if (io.scripts_reloaded) {
        state.trails.clear();
        // Only the trail handle is reset; the emitter's stored origin remains.
        for (auto& [key, emitter] : state.keyed) emitter.trail = {};
    }
    // Leaving here keeps scripts_reloaded set and the old map name stored, so the reload and map
    // steps still happen on the first later frame that gets past this test.
    if (io.library.effects.empty() && io.requests.empty() && io.system.live_particles == 0) {
        // Nothing could draw them: they must not wait for a later frame.
        io.requests.clear();
        return false;
    }
    // 1. Map check.
    if (state.map_name != io.map_name) {
        // Handles and origins are keyed by entity number, which may stand for something else on
        // the new map, so they are dropped. The flag stays set until the surface emitters have
        // been rebuilt.
        state.map_name = std::string(io.map_name);
        state.trails.clear();
        state.last_origins.clear();
        state.keyed.clear();
        state.map_changed = true;
    }
    // 3. The effectinfo script, loaded once the client knows its models.
    if (io.client.model_precache.size() > 1 &&
        std::find(io.library.loaded_configs.begin(), io.library.loaded_configs.end(), "effectinfo") ==
            io.library.loaded_configs.end())
        zpart::part_load_config(io.library, "effectinfo", true, false, io.files);
    // 5-6.
    drain(state, io, dt);
    zpart::part_load_textures(io.library, io.files);
    // 7. Classic handles.
    const bool reloaded = io.scripts_reloaded;
    if (reloaded) {
        io.scripts_reloaded = false;
        const char* names[] = {"PE_DEFAULT", "PE_SIZE2", "PE_SIZE3", "PE_DEFAULTTRAIL"};
        // The order of the names fixes which slot of default_effects each takes. A name that is
        // not found leaves its slot empty.
        for (std::size_t i = 0; i < 4; ++i) io.system.default_effects[i] = find(io, names[i]);
        if (io.names_refresh) io.names_refresh();
        // Entity effects run later in this function, so they refill the cache from the new scripts
        // in this same frame.
        state.model_effects.clear();
    }
    // 8. Surface emitters: only on a new map or new scripts.
    if (reloaded || state.map_changed) {
        state.map_changed = false;
        // Removes only the submodels recorded by the last build; other entries in the system's
        // emitters are left alone.
        for (uint64_t m : state.emitter_submodels) io.system.surface_emitters.erase(m);
        state.emitter_submodels.clear();
        // With no map loaded the old emitters are still gone and nothing replaces them.
        if (io.map) {
            auto built =
                surface_emitters_build(*io.map, [&](std::string_view name) { return find(io, name); });
            for (auto& [m, tris] : built) {
                // Recorded so that the next rebuild knows which entries to erase.
                state.emitter_submodels.insert(m);
                zpart::part_entity_state(io.system, m, std::move(tris));
            }
        }
    }
    // 9-10.
    entity_effects(state, io, dt);
    return true;
}

// Blend kinds 4 to 6 come first, then 0 and 1, and the remaining values, such as 2, 3 or 7, come
// last.
uint8_t particle_sort_key(uint8_t blend) {
    if (blend >= 4 && blend <= 6) return 0;
    if (blend <= 1) return 1;
    return 2;
}

// Uploads new textures, runs the system's frame into the batch, then passes on lights and sounds.
// An empty batch lends its arrays to be filled directly; one that already has lines gets the
// particles appended with shifted indices.
void particle_frame_output(ParticleFrameState& state, ParticleFrameIo& io, const ParticleOutputIo& out,
                           zframe::LineBatch& lines) {
    // 3. Textures the library asked for since the last frame, one table entry each, in slot order.
    while (state.textures.size() < io.library.texture_slots.size()) {
        const zpart::TextureSlot& slot = io.library.texture_slots[state.textures.size()];
        std::optional<zformats::RgbaImage> image;
        uint8_t filter = 3;
        if (auto* p = std::get_if<zpart::ProceduralSlot>(&slot)) {
            image = zpart::part_procedural_texture(p->kind);
        } else if (auto* i = std::get_if<zpart::ImageSlot>(&slot)) {
            image = zpart::part_load_image(io.files, i->path, io.library.palette, i->premultiply);
            if (i->nearest) filter = 1;
        }
        ParticleTexture entry;
        if (image && out.port) {
            auto made = out.port->create_texture(image->width, image->height, image->pixels, filter);
            if (made) entry = {true, *made};
        }
        // An entry is added even when the image or the upload failed, or there is no port. Draws
        // refer to textures by slot number, so skipping one would shift those after it, and the
        // loop would not end.
        state.textures.push_back(entry);
    }
    // 4-5. The view and the system's frame into the batch's own arrays.
    zpart::ParticleGeometry g;
    // The geometry keeps a pointer to this object, so it has to live until part_frame has
    // returned.
    const WorldBrushOffsets offsets(io.world);
    g.brush_offsets = &offsets;
    const std::size_t base_vertex = lines.vertices.size();
    const bool appended = base_vertex != 0 || !lines.indices.empty();
    // Swapping reuses the storage the batch already has; the arrays are swapped back at the end.
    if (!appended) {
        g.vertices.swap(lines.vertices);
        g.indices.swap(lines.indices);
    }
    // Borrows last frame's draw list for its storage; the old draws are cleared before the system
    // fills it.
    g.draws.swap(state.draws);
    g.draws.clear();
    const auto av = zcore::angle_vectors(out.view.angles.x, out.view.angles.y, out.view.angles.z);
    g.view_origin = a3(out.view.origin);
    g.forward = a3(av.forward);
    g.right = a3(av.right);
    g.up = a3(av.up);
    if (out.tangents_valid && out.width > 0 && out.height > 0) {
        auto [fx, fy] =
            fov_for_viewport(out.view.fov, static_cast<int32_t>(std::min<uint32_t>(out.width, INT32_MAX)),
                             static_cast<int32_t>(std::min<uint32_t>(out.height, INT32_MAX)));
        // Dividing by 360 rather than 180 gives half the angle in radians, so a field of view of
        // 90 degrees has a tangent of 1.
        g.tan_horizontal = std::tan(fx * std::numbers::pi_v<float> / 360);
        g.tan_vertical = std::tan(fy * std::numbers::pi_v<float> / 360);
        g.cull_horizontal = g.cull_vertical = 1;
        g.culling = true;
    }
    zpart::FrameInput frame;
    frame.time = io.client.time;
    frame.view_origin = g.view_origin;
    for (const BrushInstance& b : out.brushes)
        frame.brushes.push_back(
            zpart::BrushInstance{b.submodel, {a3(b.forward), a3(b.right), a3(b.up)}, a3(b.origin)});
    // The system counts this frame's geometry for the profile; the host zeroes the counts when a frame
    // starts, so a frame without particles reports none.
    zpart::part_frame(io.system, io.library, io.world, frame, g);
    // 6. Lights: the same key updates its light in place.
    for (const auto& l : io.system.light_requests) {
        zclient::Dlight& d = zclient::cl_alloc_dlight(io.client, l.key);
        d.die = l.die_time;
        d.origin = {l.origin[0], l.origin[1], l.origin[2]};
        d.radius = l.radius;
        d.decay = l.decay;
        d.color = {l.colour[0], l.colour[1], l.colour[2]};
    }
    // Cleared once applied, so a light is not set again next frame from an old request.
    io.system.light_requests.clear();
    // 7. Sounds with no entity.
    for (const auto& s : io.system.sound_requests)
        if (out.sound && out.sound->precache(s.name))
            out.sound->start(s.name, static_cast<uint32_t>(-1), 0, {s.origin[0], s.origin[1], s.origin[2]},
                             s.volume, s.attenuation);
    // Sounds that could not be precached, or that came while there was no sound port, are dropped
    // here as well rather than kept for later.
    io.system.sound_requests.clear();
    // 8. Ranges: additive kinds first, a stable sort, failed textures dropped.
    std::stable_sort(g.draws.begin(), g.draws.end(),
                     [](const zpart::ParticleDraw& a, const zpart::ParticleDraw& b) {
                         // Draws with equal keys keep the order the system gave them.
                         return particle_sort_key(a.blend) < particle_sort_key(b.blend);
                     });
    // Must be read before the particle indices are appended below, as it marks where they will
    // begin.
    const auto index_base = static_cast<uint32_t>(lines.indices.size());
    for (const auto& d : g.draws) {
        // Only the range is left out; the vertices and indices stay in the arrays, so the other
        // draws' first_index values remain right.
        if (d.texture >= state.textures.size() || !state.textures[d.texture].loaded) continue;
        zframe::LineRange r;
        r.texture = state.textures[d.texture].texture;
        r.first_index = d.first_index + (appended ? index_base : 0);
        r.index_count = d.index_count;
        r.blend = d.blend;
        r.topology = d.line;
        r.soft = d.normal;
        lines.ranges.push_back(r);
    }
    // 9. The geometry becomes the frame's.
    if (!appended) {
        lines.vertices.swap(g.vertices);
        lines.indices.swap(g.indices);
    } else {
        // The system numbers its vertices from 0, so each index moves up by what the batch already
        // held: with 100 vertices there, index 3 becomes 103.
        const auto vbase = static_cast<uint32_t>(base_vertex);
        lines.vertices.insert(lines.vertices.end(), g.vertices.begin(), g.vertices.end());
        for (uint32_t i : g.indices) lines.indices.push_back(i + vbase);
    }
    // The emptied list goes back to the state, so its storage serves the next frame.
    g.draws.clear();
    state.draws.swap(g.draws);
}

} // namespace zorva::view
