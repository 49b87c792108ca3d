/*
 * Turns a precached model name into the box, and for maps the hulls and surfaces, that the server
 * keeps. sv_model_load sorts first by name and then by content: a name without the map suffix only
 * has to exist and gets its box from other_model_info, while a .bsp name is read at once and
 * parsed as a map unless its first bytes belong to another format. Alias and MD3 vertices run
 * through one box accumulator, and a box that cannot be worked out becomes the default one. A map
 * load also writes to the world and to the level's surface list, under the same model index.
 */
#include "zserver/model_load.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/path.h"
#include "zformats/bsp.h"
#include "zformats/izm.h"
#include "zformats/skeletal_bounds.h"
#include "zformats/spr.h"
#include "zserver/server.h"
#include "zserver/surface_query.h"
#include "zworld/hull.h"

#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <utility>

namespace zserver {

namespace {

using zcore::Vec3;

// The closing zero is part of the magic, so the comparison goes by length and not as a C string.
constexpr uint8_t kSkeletalMagic[16] = {'V', 'U', 'Z', 'E', 'D', 'I', 'D', 'A',
                                        'D', 'A', 'Z', 'U', 'D', 'A', 'R', 0};

// The size test comes first, so a file shorter than the magic is not read past its end.
bool starts_with(std::span<const uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

bool is_skeletal(std::span<const uint8_t> bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), kSkeletalMagic, 16) == 0;
}

// These are the formats other_model_box can measure; a file under a .bsp name that matches one is
// not handed to the map parser.
bool is_other_model(std::span<const uint8_t> bytes) {
    return starts_with(bytes, "KXPO") || starts_with(bytes, "KXSP") || starts_with(bytes, "KXP3") ||
           is_skeletal(bytes);
}

// A NaN coordinate leaves the running value as it is.
struct BoxAccumulator {
    Vec3 mins, maxs;
    bool any = false;
    // The first point sets both corners. Growing from a zero box instead would pull the origin
    // into the box of a model that lies away from it.
    void add(Vec3 p) {
        if (!any) {
            mins = maxs = p;
            any = true;
            return;
        }
        for (int i = 0; i < 3; ++i) {
            if (p[i] < mins[i]) mins[i] = p[i];
            if (p[i] > maxs[i]) maxs[i] = p[i];
        }
    }
    // No points gives no box, which differs from the zero-size box of a single point.
    std::optional<ModelBox> box() const {
        if (!any) return std::nullopt;
        return ModelBox{mins, maxs};
    }
};

// A file that does not parse and a model without vertices both end in the fallback, so the caller
// gets a box in either case and no error.
ModelBox other_model_box(std::span<const uint8_t> bytes) {
    const ModelBox fallback{kDefaultModelMins, kDefaultModelMaxs};
    if (starts_with(bytes, "KXSP")) {
        auto spr = zformats::spr_read(bytes);
        if (!spr) return fallback;
        float hw = static_cast<float>(spr->width / 2);
        float hh = static_cast<float>(spr->height / 2);
        // The width serves both horizontal axes and the height the vertical one: a 64 by 32 sprite
        // gives -32 -32 -16 to 32 32 16.
        return {{-hw, -hw, -hh}, {hw, hw, hh}};
    }
    if (starts_with(bytes, "KXP3")) {
        auto md3 = zformats::md3_read(bytes);
        if (!md3) return fallback;
        return md3_bounds(*md3).value_or(fallback);
    }
    if (starts_with(bytes, "KXPO")) {
        auto mdl = zformats::mdl_read(bytes);
        if (!mdl) return fallback;
        return mdl_bounds(*mdl).value_or(fallback);
    }
    if (is_skeletal(bytes)) {
        auto izm = zformats::izm_read(bytes);
        if (!izm) return fallback;
        zformats::ModelBounds b = zformats::model_compute_bounds(*izm);
        return {{b.mins.x, b.mins.y, b.mins.z}, {b.maxs.x, b.maxs.y, b.maxs.z}};
    }
    return fallback;
}

zvm::VmResult<std::optional<ModelInfo>> not_found(const zvm::Vm& vm, std::string_view name) {
    return zvm::vm_error_traced(vm, fmt::format("Mod_LoadModel: {} not found", name));
}

ModelInfo other_model_info(const Server& sv, std::string_view name) {
    ModelInfo info{std::string(name), kDefaultModelMins, kDefaultModelMaxs, 0};
    auto bytes = zcore::fs_load_file(sv.fs, name);
    // A failed read here keeps the default box. For a name without the map suffix, only the path
    // and lookup checks in sv_model_load raise an error.
    if (!bytes) return info;
    ModelBox box = other_model_box(*bytes);
    info.mins = box.mins;
    info.maxs = box.maxs;
    return info;
}

} // namespace

// Vertices are stored packed and unpacked per axis as value * scale + translate: a stored 10 with
// scale 0.5 and translate -20 becomes -15. Frames of every group count, so the box covers the
// whole animation and not just the first pose.
std::optional<ModelBox> mdl_bounds(const zformats::AliasModel& model) {
    BoxAccumulator acc;
    auto add_frame = [&](const zformats::AliasFrame& frame) {
        for (const zformats::AliasVertex& v : frame.verts)
            acc.add({v.x * model.scale.x + model.translate.x, v.y * model.scale.y + model.translate.y,
                     v.z * model.scale.z + model.translate.z});
    };
    for (const zformats::AliasFrameGroup& group : model.frames)
        for (const zformats::AliasFrame& frame : group.frames) add_frame(frame);
    return acc.box();
}

// MD3 coordinates are fixed-point in 1/64 unit, so a stored 640 is 10 units.
std::optional<ModelBox> md3_bounds(const zformats::Md3Model& model) {
    BoxAccumulator acc;
    for (const zformats::Md3Surface& s : model.surfaces)
        for (const zformats::Md3XyzNormal& v : s.xyz_normals)
            acc.add({v.x * (1.0f / 64.0f), v.y * (1.0f / 64.0f), v.z * (1.0f / 64.0f)});
    return acc.box();
}

ModelBox sv_model_box(const std::vector<std::optional<ModelInfo>>& infos, uint64_t index) {
    // The index is compared at 64 bits before it is narrowed, so a huge one cannot wrap round to a
    // valid slot.
    if (index >= infos.size() || !infos[static_cast<size_t>(index)]) return {};
    const ModelInfo& info = *infos[static_cast<size_t>(index)];
    ModelBox box{info.mins, info.maxs};
    // An axis stored as 8 to 7 comes out as 7 to 8.
    if (info.brush)
        for (int i = 0; i < 3; ++i)
            if (box.mins[i] > box.maxs[i]) std::swap(box.mins[i], box.maxs[i]);
    return box;
}

zvm::VmResult<std::optional<ModelInfo>> sv_model_load(Server& sv, zworld::World& world, const zvm::Vm& vm,
                                                      std::string_view name, uint64_t index) {
    // An empty result is a success here: nothing is loaded or registered for the submodel name.
    if (!name.empty() && name[0] == '*') return std::optional<ModelInfo>{};
    // The suffix is matched without regard to case. The length test must come first, since size()
    // - 4 would wrap for a shorter name.
    const bool brush_name = name.size() >= 4 && zcore::ascii_lower(name.substr(name.size() - 4)) == ".bsp";
    if (!brush_name) {
        if (!zcore::game_path_ok(name) || !zcore::fs_find(sv.fs.entries, name)) return not_found(vm, name);
        return std::optional<ModelInfo>{other_model_info(sv, name)};
    }

    auto bytes = zcore::fs_load_file(sv.fs, name);
    if (!bytes) return not_found(vm, name);
    // Content overrules the name: such a file keeps brush 0 and registers neither hulls nor
    // surfaces.
    if (is_other_model(*bytes)) {
        ModelInfo info{std::string(name), kDefaultModelMins, kDefaultModelMaxs, 0};
        ModelBox box = other_model_box(*bytes);
        info.mins = box.mins;
        info.maxs = box.maxs;
        return std::optional<ModelInfo>{std::move(info)};
    }
    auto bsp = zformats::bsp_read(*bytes);
    if (!bsp)
        return zvm::vm_error_traced(vm, fmt::format("Mod_LoadModel: {}: {}", name, bsp.error().display()));

    auto hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*bsp));
    auto surfaces = std::make_shared<const SurfaceSet>(model_surfaces_build(*bsp));
    // The box stays zero if the map has no submodels.
    ModelInfo info{std::string(name), {}, {}, 1};
    if (!hulls->submodels.empty()) {
        info.mins = hulls->submodels[0].mins;
        info.maxs = hulls->submodels[0].maxs;
    }
    // Registration waits until the parse has succeeded, so a bad map leaves the world and the
    // surface list untouched. The 0 picks submodel 0, the one whose box was taken above.
    zworld::world_set_model_hulls(world, index, hulls, 0);
    auto& list = sv.level.model_surfaces;
    // The list only grows; slots skipped on the way to this index stay default-made.
    if (list.size() <= index) list.resize(static_cast<size_t>(index) + 1);
    list[static_cast<size_t>(index)] = SurfaceRef{std::move(surfaces), 0};
    return std::optional<ModelInfo>{std::move(info)};
}

} // namespace zserver
