/*
 * Files edicts in a binary tree of area nodes and finds the ones whose boxes meet a given box.
 * Each node has two lists, even for triggers and odd for solids, and each list is kept twice: as
 * circular links that hold the order and as dense arrays of boxes that can be scanned quickly.
 * Linking an edict removes it, computes its absolute box, reports its leaves, picks a node, files
 * it and may then run touches. Both forms of a list must change together, and indices that do not
 * fit stop the program.
 */
#include "zworld/world.h"

#include "zworld/vec.h"

#include <fmt/format.h>

#include <bit>
#include <cstdio>
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// The wide scan relies on a per-function target attribute and a run-time processor query, so it is
// built only for the compilers that offer both.
#define ZWORLD_AVX2_SCAN 1
#include <immintrin.h>
#else
#define ZWORLD_AVX2_SCAN 0
#endif
#include <cstdlib>
#include <limits>
#include <utility>

namespace zworld {

namespace {

// The heads fill the start of the link table, so edict e has entry 64 + e, and node n owns heads
// 2n and 2n + 1.
constexpr uint32_t kHeads = 64;

// Boxes that only share a face meet. Written out without branches: this test runs once per candidate
// of every list walk.
bool boxes_meet(Vec3 amin, Vec3 amax, Vec3 bmin, Vec3 bmax) {
    // Negating the tests for being apart means a NaN bound never separates two boxes. The scans
    // below must keep the same rule, or they would drop candidates this test accepts.
    return !((amin.x > bmax.x) | (bmin.x > amax.x) | (amin.y > bmax.y) | (bmin.y > amax.y) |
             (amin.z > bmax.z) | (bmin.z > amax.z));
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes e out of its dense list: a hole with a box that meets nothing finite, and a pack once holes
// are an eighth of the list, so a scan reads few holes and packing costs a few moves per removal.
void area_remove(World& world, uint32_t e) {
    if (e >= world.area_position.size()) return;
    AreaPosition& at = world.area_position[e];
    if (at.head >= kHeads) return;
    AreaList& list = world.area_lists[at.head];
    // The position table and the list must name each other. A mismatch means one was changed
    // without the other, and going on would erase some other edict's box.
    if (at.index >= list.size() || list.edict[at.index] != e) world_structure_fault();
    list.edict[at.index] = kUnlinked;
    list.set_box(at.index, {kInf, kInf, kInf}, {-kInf, -kInf, -kInf});
    at = {};
    // Size counts holes too. A list of 20 keeps 8 holes and packs at the ninth; a list of 100
    // keeps 12, since 96 is not above 100, and packs at the thirteenth.
    if (++list.holes <= 8 || list.holes * 8 <= list.size()) return;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const uint32_t c = list.edict[i];
        if (c == kUnlinked) continue;
        // Packing works in place because kept never passes i, so no entry is overwritten before it
        // is read. The position of each edict moves along with its box.
        world.area_position[c].index = static_cast<uint32_t>(kept);
        list.edict[kept] = c;
        list.min_x[kept] = list.min_x[i];
        list.max_x[kept] = list.max_x[i];
        list.min_y[kept] = list.min_y[i];
        list.max_y[kept] = list.max_y[i];
        list.min_z[kept] = list.min_z[i];
        list.max_z[kept] = list.max_z[i];
        ++kept;
    }
    for (auto* v : {&list.min_x, &list.max_x, &list.min_y, &list.max_y, &list.min_z, &list.max_z})
        v->resize(kept);
    list.edict.resize(kept);
    list.holes = 0;
}

#if ZWORLD_AVX2_SCAN
// Eight candidates per compare where the processor has AVX2, chosen once at run time; the result is the
// same as the portable scan's. _CMP_GT_OQ is false for NaN, like the scalar test.
__attribute__((target("avx2"))) size_t scan_avx2(const AreaList& list, size_t i, Vec3 mins, Vec3 maxs) {
    const size_t n = list.size();
    const float *lx = list.min_x.data(), *hx = list.max_x.data(), *ly = list.min_y.data(),
                *hy = list.max_y.data(), *lz = list.min_z.data(), *hz = list.max_z.data();
    const __m256 max_x = _mm256_set1_ps(maxs.x), min_x = _mm256_set1_ps(mins.x),
                 max_y = _mm256_set1_ps(maxs.y), min_y = _mm256_set1_ps(mins.y),
                 max_z = _mm256_set1_ps(maxs.z), min_z = _mm256_set1_ps(mins.z);
    // Each of the six comparisons sets the lanes that are apart on one side. Flipping the mask
    // leaves the lanes that meet, and the lowest set bit is the earliest entry: if only lane 2
    // meets, the result is i + 2.
    for (; i + 8 <= n; i += 8) {
        __m256 out = _mm256_or_ps(_mm256_cmp_ps(_mm256_loadu_ps(lx + i), max_x, _CMP_GT_OQ),
                                  _mm256_cmp_ps(min_x, _mm256_loadu_ps(hx + i), _CMP_GT_OQ));
        out = _mm256_or_ps(out, _mm256_cmp_ps(_mm256_loadu_ps(ly + i), max_y, _CMP_GT_OQ));
        out = _mm256_or_ps(out, _mm256_cmp_ps(min_y, _mm256_loadu_ps(hy + i), _CMP_GT_OQ));
        out = _mm256_or_ps(out, _mm256_cmp_ps(_mm256_loadu_ps(lz + i), max_z, _CMP_GT_OQ));
        out = _mm256_or_ps(out, _mm256_cmp_ps(min_z, _mm256_loadu_ps(hz + i), _CMP_GT_OQ));
        const unsigned meet = static_cast<unsigned>(_mm256_movemask_ps(out)) ^ 0xFFu;
        if (meet) return i + static_cast<size_t>(std::countr_zero(meet));
    }
    // Up to seven entries are left, too few to load eight at a time without reading past the
    // arrays.
    for (; i < n; ++i) {
        if ((lx[i] > maxs.x) | (mins.x > hx[i]) | (ly[i] > maxs.y) | (mins.y > hy[i]) | (lz[i] > maxs.z) |
            (mins.z > hz[i]))
            continue;
        return i;
    }
    return n;
}
#endif

} // namespace

// Returns the first index from i onwards whose box meets the given one, or the list size if there
// is none. The start must not exceed the size, because n - i is unsigned and would wrap; equal to
// it is fine.
size_t area_scan(const AreaList& list, size_t i, Vec3 mins, Vec3 maxs) {
    const size_t n = list.size();
    const float *lx = list.min_x.data(), *hx = list.max_x.data(), *ly = list.min_y.data(),
                *hy = list.max_y.data(), *lz = list.min_z.data(), *hz = list.max_z.data();
    // Short runs, the common case with few entities, are cheaper tested one by one than set up wide.
    if (n - i >= 8) {
#if ZWORLD_AVX2_SCAN
        // The processor is asked once, on the first long scan, and the answer is kept for later
        // calls.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) return scan_avx2(list, i, mins, maxs);
#endif
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
        // Four candidates per step: in a room full of entities nearly all are ruled out, so the scan is the
        // whole cost of a move. cmpgt is false for NaN, exactly like the scalar test below.
        const __m128 max_x = _mm_set1_ps(maxs.x), min_x = _mm_set1_ps(mins.x), max_y = _mm_set1_ps(maxs.y),
                     min_y = _mm_set1_ps(mins.y), max_z = _mm_set1_ps(maxs.z), min_z = _mm_set1_ps(mins.z);
        auto missed = [&](size_t k) {
            __m128 out = _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(lx + k), max_x),
                                   _mm_cmpgt_ps(min_x, _mm_loadu_ps(hx + k)));
            out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_loadu_ps(ly + k), max_y));
            out = _mm_or_ps(out, _mm_cmpgt_ps(min_y, _mm_loadu_ps(hy + k)));
            out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_loadu_ps(lz + k), max_z));
            out = _mm_or_ps(out, _mm_cmpgt_ps(min_z, _mm_loadu_ps(hz + k)));
            return static_cast<unsigned>(_mm_movemask_ps(out));
        };
        for (; i + 8 <= n; i += 8) {
            // The second group of four lands in bits 4 to 7, so the lowest set bit still gives the
            // earliest entry across all eight.
            const unsigned meet = (missed(i) | missed(i + 4) << 4) ^ 0xFFu;
            if (meet) return i + static_cast<size_t>(std::countr_zero(meet));
        }
        // After the steps of eight, at most one group of four is left to do here.
        for (; i + 4 <= n; i += 4) {
            const unsigned meet = missed(i) ^ 0xFu;
            if (meet) return i + static_cast<size_t>(std::countr_zero(meet));
        }
#endif
    }
    // Handles short runs, the last few entries after the wide steps, and whole lists on processors
    // without either instruction set.
    for (; i < n; ++i) {
        if ((lx[i] > maxs.x) | (mins.x > hx[i]) | (ly[i] > maxs.y) | (mins.y > hy[i]) | (lz[i] > maxs.z) |
            (mins.z > hz[i]))
            continue;
        return i;
    }
    return n;
}

// Called wherever a stored index or axis is out of range, before it is used to reach memory. It
// does not return, so callers need no path after it.
void world_structure_fault() {
    std::fprintf(stderr, "world: the area-node tree or link table is damaged\n");
    std::abort();
}

// Checks that each field lies wholly within one entity, counting three words for a vector, and
// names the first that does not, in table order.
zcore::Result<void> world_check_fields(const ServerFieldOffsets& fields, uint32_t entity_fields) {
    struct Field {
        const char* name;
        uint32_t offset, width;
    };
    const Field all[] = {
        {"modelindex", fields.modelindex, 1},
        {"absmin", fields.absmin, 3},
        {"absmax", fields.absmax, 3},
        {"solid", fields.solid, 1},
        {"origin", fields.origin, 3},
        {"mins", fields.mins, 3},
        {"maxs", fields.maxs, 3},
        {"size", fields.size, 3},
        {"touch", fields.touch, 1},
        {"flags", fields.flags, 1},
        {"owner", fields.owner, 1},
    };
    for (const Field& f : all)
        if (uint64_t{f.offset} + f.width > entity_fields)
            return zcore::Error{
                fmt::format("entity field {} at word {} lies outside the {} words of an entity", f.name,
                            f.offset, entity_fields)};
    return zcore::ok();
}

// Starts a world with the map as model 1. Without a map, or with one that has no submodels, the
// extents are zero and the tree is still built in full, with each split at 0.
World world_new(std::shared_ptr<const HullModel> map) {
    World w;
    w.models.resize(2);
    w.models[1] = {map, 0};
    w.links.resize(kHeads);
    // A head that points to itself is an empty list, so linking and unlinking need no special case
    // for the first or last entry.
    for (uint32_t i = 0; i < kHeads; ++i) w.links[i] = {i, i};
    Vec3 mins{}, maxs{};
    if (map && !map->submodels.empty()) {
        mins = map->submodels[0].mins;
        maxs = map->submodels[0].maxs;
    }
    // The pointer is moved away last, after the model table has its copy and the bounds have been
    // read.
    w.map = std::move(map);
    world_create_areanodes(w, 0, mins, maxs);
    return w;
}

void world_set_model_hulls(World& world, uint64_t model_index, std::shared_ptr<const HullModel> model,
                           uint64_t submodel) {
    // Growing the table leaves any slots skipped over in their default state; an index already in
    // use is simply replaced.
    if (model_index >= world.models.size()) world.models.resize(static_cast<size_t>(model_index) + 1);
    world.models[static_cast<size_t>(model_index)] = {std::move(model), submodel};
}

uint32_t world_create_areanodes(World& world, int32_t depth, Vec3 mins, Vec3 maxs) {
    if (world.node_count >= kAreaNodes) world_structure_fault();
    // The number is taken before the children are made, so parents come before children and the
    // root is node 0, where each walk starts.
    uint32_t index = static_cast<uint32_t>(world.node_count++);
    if (depth >= static_cast<int32_t>(kAreaDepth)) {
        world.nodes[index] = {-1, 0, 0, 0};
        return index;
    }
    // A tie goes to y. The split is halfway: y from -100 to 300 splits at 100, child0 gets 100 to
    // 300 and child1 gets -100 to 100.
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
    // With no map, every point counts as solid.
    if (!world.map) return kContentsSolid;
    Hull h = model_hull(*world.map, 0, 0);
    int32_t c = hull_point_contents(h, 0, p);
    // Contents values run downwards, so the currents lie between kContentsCurrentDown and
    // kContentsCurrent0. Callers see them all as water.
    if (c <= kContentsCurrent0 && c >= kContentsCurrentDown) return kContentsWater;
    return c;
}

void world_unlink_edict(World& world, uint32_t e) {
    uint64_t i = uint64_t{kHeads} + e;
    // An edict that was never linked, or is already out, is left alone, so unlinking twice does no
    // harm.
    if (i >= world.links.size() || world.links[static_cast<size_t>(i)].prev == kUnlinked) return;
    LinkEntry& l = world.links[static_cast<size_t>(i)];
    // Both neighbours are checked before either is written. For the only entry of a list both are
    // the head, which then points to itself again.
    if (l.prev >= world.links.size() || l.next >= world.links.size()) world_structure_fault();
    world.links[l.prev].next = l.next;
    world.links[l.next].prev = l.prev;
    l = {kUnlinked, kUnlinked};
    area_remove(world, e);
}

void world_insert_link(World& world, uint32_t e, uint32_t head) {
    size_t i = size_t{kHeads} + e;
    if (i >= world.links.size()) world.links.resize(i + 1);
    if (head >= kHeads) world_structure_fault();
    // Inserting just before the head puts the edict at the tail, so lists are walked in the order
    // of linking.
    uint32_t p = world.links[head].prev;
    if (p >= world.links.size()) world_structure_fault();
    world.links[i] = {p, head};
    world.links[p].next = static_cast<uint32_t>(i);
    world.links[head].prev = static_cast<uint32_t>(i);
    // Unbounded until world_link_edict records the real box, so that no walk skips an edict linked
    // directly.
    if (e >= world.area_position.size()) world.area_position.resize(static_cast<size_t>(e) + 1);
    area_remove(world, e); // only when the caller inserts an edict twice
    AreaList& list = world.area_lists[head];
    // The index is taken before the push, when the list's size is exactly the slot the new entry
    // will get.
    world.area_position[e] = {head, static_cast<uint32_t>(list.size())};
    list.push(e, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
}

// Gathers the triggers that meet e, first those of the node itself, then child0 by recursion and
// child1 by looping. It only collects: no callback runs here, so the lists cannot change during
// the walk.
void world_touch_list(const World& world, const EdictAccess& ents, uint32_t e, uint32_t node,
                      std::vector<uint32_t>& out) {
    const ServerFieldOffsets& f = ents.fields;
    bool in_range = e < ents.edict_count();
    Vec3 emin = in_range ? ents.vec(e, f.absmin) : Vec3{};
    Vec3 emax = in_range ? ents.vec(e, f.absmax) : Vec3{};
    for (;;) {
        uint32_t head = 2 * node;
        if (node >= kAreaNodes || head >= world.links.size()) world_structure_fault();
        const AreaList& list = world.area_lists[head];
        for (size_t i = area_next_meeting(list, 0, emin, emax); i < list.size();
             i = area_next_meeting(list, i + 1, emin, emax)) {
            uint32_t t = list.edict[i];
            if (t == e || t >= ents.edict_count()) continue;
            if (ents.word(t, f.touch) == 0 || ents.integer(t, f.solid) != kSolidTrigger) continue;
            // The list holds the box from the last link, while the fields may have been changed
            // since, so the current bounds decide.
            if (!boxes_meet(ents.vec(t, f.absmin), ents.vec(t, f.absmax), emin, emax)) continue;
            out.push_back(t);
        }
        const AreaNode& n = world.nodes[node];
        if (n.axis == -1) return;
        if (n.axis < 0 || n.axis > 2) world_structure_fault();
        // Strict comparisons are enough, as a trigger is filed in child0 only if its absmin is
        // above the split. If e ends exactly at the split, it cannot reach one; a trigger that
        // touches the split was kept at this node.
        if (emax[n.axis] > n.dist) world_touch_list(world, ents, e, n.child0, out);
        if (!(emin[n.axis] < n.dist)) return;
        node = n.child1;
    }
}

void world_link_edict(World& world, EdictAccess ents, WorldHost& host, uint32_t e, bool touch_triggers) {
    // Comes first because the old place may be wrong for the new box. An edict that is turned away
    // just below therefore ends up in no list.
    world_unlink_edict(world, e);
    if (e == 0 || e >= ents.edict_count() || !ents.store.in_use(e)) return;
    const ServerFieldOffsets& f = ents.fields;

    Vec3 origin = ents.vec(e, f.origin);
    Vec3 absmin = vadd(origin, ents.vec(e, f.mins));
    Vec3 absmax = vadd(origin, ents.vec(e, f.maxs));
    // Items grow by 15 units on x and y and not at all on z, so x 34 to 66 becomes 19 to 81.
    // Everything else grows by one unit on all sides, so two boxes exactly two units apart still
    // meet.
    if (ents.integer(e, f.flags) & kFlagItem) {
        absmin.x -= 15;
        absmin.y -= 15;
        absmax.x += 15;
        absmax.y += 15;
    } else {
        absmin = vsub(absmin, {1, 1, 1});
        absmax = vadd(absmax, {1, 1, 1});
    }
    // The bounds must be stored before touches are looked for, because the search reads them back
    // from the fields.
    ents.set_vec(e, f.absmin, absmin);
    ents.set_vec(e, f.absmax, absmax);

    // Clearing first means the host gets an empty list when there is no model index or no map,
    // which replaces any leaves reported earlier.
    world.leaf_scratch.clear();
    if (ents.number(e, f.modelindex) != 0.0f && world.map && !world.map->node_children.empty())
        hull_touched_leafs(*world.map, 0, absmin, absmax, world.leaf_scratch, kMaxEdictLeafs);
    host.set_edict_leafs(e, world.leaf_scratch);

    int32_t solid = ents.integer(e, f.solid);
    // Non-solid edicts have their bounds and leaves by now, but they join no list and set off no
    // triggers.
    if (solid == kSolidNot) return;

    uint32_t n = 0;
    for (;;) {
        const AreaNode& node = world.nodes[n];
        if (node.axis == -1) break;
        if (node.axis < 0 || node.axis > 2) world_structure_fault();
        // Goes down only while the box lies strictly on one side. With a split at 0, y 1 to 5 goes
        // to child0, while y 0 to 5 touches the plane and stays here.
        if (absmin[node.axis] > node.dist)
            n = node.child0;
        else if (absmax[node.axis] < node.dist)
            n = node.child1;
        else
            break;
        if (n >= kAreaNodes) world_structure_fault();
    }
    world_insert_link(world, e, solid == kSolidTrigger ? 2 * n : 2 * n + 1);
    const AreaPosition at = world.area_position[e];
    // Narrows the unbounded box given by the insertion, so that later scans can rule this edict
    // out.
    world.area_lists[at.head].set_box(at.index, absmin, absmax);

    if (!touch_triggers) return;
    // The buffer is taken out of the world because a touch may link another edict and come back
    // through here. The nested call then fills its own list and leaves this one intact.
    std::vector<uint32_t> list = std::move(world.touch_scratch);
    world.touch_scratch = {};
    list.clear();
    world_touch_list(world, ents, e, 0, list);
    for (uint32_t t : list) {
        if (t == e || t >= ents.edict_count()) continue;
        // An earlier touch may have freed, moved or changed either edict, so the numbers, the
        // fields and both boxes are read afresh before each call.
        if (ents.word(t, f.touch) == 0 || ents.integer(t, f.solid) != kSolidTrigger) continue;
        bool e_in = e < ents.edict_count();
        Vec3 emin = e_in ? ents.vec(e, f.absmin) : Vec3{};
        Vec3 emax = e_in ? ents.vec(e, f.absmax) : Vec3{};
        if (!boxes_meet(ents.vec(t, f.absmin), ents.vec(t, f.absmax), emin, emax)) continue;
        host.run_touch(world, t, e);
    }
    list.clear();
    // Hands the buffer back so that its storage can be reused by the next link.
    world.touch_scratch = std::move(list);
}

// Links with a default host that lives only for this call, and with touches off, for callers that
// need just the bounds and the list entry.
void world_link_edict(World& world, EdictAccess ents, uint32_t e) {
    WorldHost none;
    world_link_edict(world, ents, none, e, false);
}

} // namespace zworld
