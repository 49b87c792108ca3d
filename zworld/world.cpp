#include "zworld/world.h"

#include "zworld/vec.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zworld {

namespace {

constexpr uint32_t kHeads = 64;

bool boxes_meet(Vec3 amin, Vec3 amax, Vec3 bmin, Vec3 bmax) {
    for (int i = 0; i < 3; ++i)
        if (amin[i] > bmax[i] || bmin[i] > amax[i]) return false;
    return true;
}

} // namespace

void world_structure_fault() {
    std::fprintf(stderr, "world: the area-node tree or link table is damaged\n");
    std::abort();
}

void edict_word_fault(uint64_t index, uint64_t words) {
    std::fprintf(stderr, "world: entity field word %llu is past the end of the store (%llu words)\n",
                 static_cast<unsigned long long>(index), static_cast<unsigned long long>(words));
    std::abort();
}

World world_new(std::shared_ptr<const HullModel> map) {
    World w;
    w.models.resize(2);
    w.models[1] = {map, 0};
    w.links.resize(kHeads);
    for (uint32_t i = 0; i < kHeads; ++i) w.links[i] = {i, i};
    Vec3 mins{}, maxs{};
    if (map && !map->submodels.empty()) {
        mins = map->submodels[0].mins;
        maxs = map->submodels[0].maxs;
    }
    w.map = std::move(map);
    world_create_areanodes(w, 0, mins, maxs);
    return w;
}

void world_set_model_hulls(World& world, uint64_t model_index, std::shared_ptr<const HullModel> model,
                           uint64_t submodel) {
    if (model_index >= world.models.size()) world.models.resize(static_cast<size_t>(model_index) + 1);
    world.models[static_cast<size_t>(model_index)] = {std::move(model), submodel};
}

uint32_t world_create_areanodes(World& world, int32_t depth, Vec3 mins, Vec3 maxs) {
    if (world.node_count >= kAreaNodes) world_structure_fault();
    uint32_t index = static_cast<uint32_t>(world.node_count++);
    if (depth >= static_cast<int32_t>(kAreaDepth)) {
        world.nodes[index] = {-1, 0, 0, 0};
        return index;
    }
    int32_t axis = (maxs.x - mins.x) > (maxs.y - mins.y) ? 0 : 1;
    float dist = (maxs[axis] + mins[axis]) * 0.5f;
    Vec3 mins1 = mins, maxs2 = maxs;
    mins1[axis] = dist;
    maxs2[axis] = dist;
    uint32_t c0 = world_create_areanodes(world, depth + 1, mins1, maxs);
    uint32_t c1 = world_create_areanodes(world, depth + 1, mins, maxs2);
    world.nodes[index] = {axis, dist, static_cast<uint8_t>(c0), static_cast<uint8_t>(c1)};
    return index;
}

int32_t world_point_contents(const World& world, Vec3 p) {
    if (!world.map) return kContentsSolid;
    Hull h = model_hull(*world.map, 0, 0);
    int32_t c = hull_point_contents(h, 0, p);
    if (c <= kContentsCurrent0 && c >= kContentsCurrentDown) return kContentsWater;
    return c;
}

void world_unlink_edict(World& world, uint32_t e) {
    uint64_t i = uint64_t{kHeads} + e;
    if (i >= world.links.size() || world.links[static_cast<size_t>(i)].prev == kUnlinked) return;
    LinkEntry& l = world.links[static_cast<size_t>(i)];
    if (l.prev >= world.links.size() || l.next >= world.links.size()) world_structure_fault();
    world.links[l.prev].next = l.next;
    world.links[l.next].prev = l.prev;
    l = {kUnlinked, kUnlinked};
}

void world_insert_link(World& world, uint32_t e, uint32_t head) {
    size_t i = size_t{kHeads} + e;
    if (i >= world.links.size()) world.links.resize(i + 1);
    if (head >= kHeads) world_structure_fault();
    uint32_t p = world.links[head].prev;
    if (p >= world.links.size()) world_structure_fault();
    world.links[i] = {p, head};
    world.links[p].next = static_cast<uint32_t>(i);
    world.links[head].prev = static_cast<uint32_t>(i);
}

void world_touch_list(const World& world, const EdictAccess& ents, uint32_t e, uint32_t node,
                      std::vector<uint32_t>& out) {
    const ServerFieldOffsets& f = ents.fields;
    bool in_range = e < ents.edict_count();
    Vec3 emin = in_range ? ents.vec(e, f.absmin) : Vec3{};
    Vec3 emax = in_range ? ents.vec(e, f.absmax) : Vec3{};
    for (;;) {
        uint32_t head = 2 * node;
        if (node >= kAreaNodes || head >= world.links.size()) world_structure_fault();
        uint32_t x = world.links[head].next;
        while (x != head) {
            if (x >= world.links.size()) world_structure_fault();
            uint32_t next = world.links[x].next;
            uint32_t t = x - kHeads;
            x = next;
            if (t == e || t >= ents.edict_count()) continue;
            if (ents.word(t, f.touch) == 0 || ents.integer(t, f.solid) != kSolidTrigger) continue;
            if (!boxes_meet(ents.vec(t, f.absmin), ents.vec(t, f.absmax), emin, emax)) continue;
            out.push_back(t);
        }
        const AreaNode& n = world.nodes[node];
        if (n.axis == -1) return;
        if (n.axis < 0 || n.axis > 2) world_structure_fault();
        if (emax[n.axis] > n.dist) world_touch_list(world, ents, e, n.child0, out);
        if (!(emin[n.axis] < n.dist)) return;
        node = n.child1;
    }
}

void world_link_edict(World& world, EdictAccess ents, WorldHost& host, uint32_t e, bool touch_triggers) {
    world_unlink_edict(world, e);
    if (e == 0 || e >= ents.edict_count() || !ents.store.in_use(e)) return;
    const ServerFieldOffsets& f = ents.fields;

    Vec3 origin = ents.vec(e, f.origin);
    Vec3 absmin = vadd(origin, ents.vec(e, f.mins));
    Vec3 absmax = vadd(origin, ents.vec(e, f.maxs));
    if (ents.integer(e, f.flags) & kFlagItem) {
        absmin.x -= 15;
        absmin.y -= 15;
        absmax.x += 15;
        absmax.y += 15;
    } else {
        absmin = vsub(absmin, {1, 1, 1});
        absmax = vadd(absmax, {1, 1, 1});
    }
    ents.set_vec(e, f.absmin, absmin);
    ents.set_vec(e, f.absmax, absmax);

    world.leaf_scratch.clear();
    if (ents.number(e, f.modelindex) != 0.0f && world.map && !world.map->node_children.empty())
        hull_touched_leafs(*world.map, 0, absmin, absmax, world.leaf_scratch, kMaxEdictLeafs);
    host.set_edict_leafs(e, world.leaf_scratch);

    int32_t solid = ents.integer(e, f.solid);
    if (solid == kSolidNot) return;

    uint32_t n = 0;
    for (;;) {
        const AreaNode& node = world.nodes[n];
        if (node.axis == -1) break;
        if (node.axis < 0 || node.axis > 2) world_structure_fault();
        if (absmin[node.axis] > node.dist)
            n = node.child0;
        else if (absmax[node.axis] < node.dist)
            n = node.child1;
        else
            break;
        if (n >= kAreaNodes) world_structure_fault();
    }
    world_insert_link(world, e, solid == kSolidTrigger ? 2 * n : 2 * n + 1);

    if (!touch_triggers) return;
    std::vector<uint32_t> list = std::move(world.touch_scratch);
    world.touch_scratch = {};
    list.clear();
    world_touch_list(world, ents, e, 0, list);
    for (uint32_t t : list) {
        if (t == e || t >= ents.edict_count()) continue;
        if (ents.word(t, f.touch) == 0 || ents.integer(t, f.solid) != kSolidTrigger) continue;
        bool e_in = e < ents.edict_count();
        Vec3 emin = e_in ? ents.vec(e, f.absmin) : Vec3{};
        Vec3 emax = e_in ? ents.vec(e, f.absmax) : Vec3{};
        if (!boxes_meet(ents.vec(t, f.absmin), ents.vec(t, f.absmax), emin, emax)) continue;
        host.run_touch(world, t, e);
    }
    list.clear();
    world.touch_scratch = std::move(list);
}

} // namespace zworld
