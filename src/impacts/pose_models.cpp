/*
 * Scans a model once for what posing needs later: which frame groups show a death, how far its
 * vertices reach, and whether it counts as a gib.
 */
#include "src/impacts/pose_models.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace zorva::impacts {

namespace {

// The words match anywhere in the lowered name, so "Deathc4" counts.
bool death_name(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kWords{"death", "deth", "dth", "die", "dead"};
    const std::string lower = zcore::ascii_lower(name);
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

} // namespace

// A null model returns early with both flags set to the caller's and no groups. Otherwise
// `death_groups` has one entry per frame group, in the same order.
PoseModel model_death_frames(std::shared_ptr<const zformats::AliasModel> model, uint8_t caller_flag) {
    PoseModel p;
    p.caller_flag = caller_flag;
    p.gib_flag = caller_flag;
    if (!model) return p;
    const zformats::AliasModel& m = *model;
    float r2 = 0;
    for (const zformats::AliasFrameGroup& g : m.frames) {
        bool death = false;
        for (const zformats::AliasFrame& f : g.frames) {
            death = death || death_name(f.name);
            for (const zformats::AliasVertex& v : f.verts) {
                const float x = static_cast<float>(v.x) * m.scale.x + m.translate.x;
                const float y = static_cast<float>(v.y) * m.scale.y + m.translate.y;
                const float z = static_cast<float>(v.z) * m.scale.z + m.translate.z;
                // Distance is taken from the model's origin over all frames, so the radius holds
                // for any frame.
                r2 = std::max(r2, x * x + y * y + z * z);
            }
        }
        p.death_groups.push_back(death ? 1 : 0);
        if (death) p.has_death_frames = 1;
    }
    p.radius = std::sqrt(r2);
    const bool gib = (m.flags & 0x04) != 0 || (m.flags & 0x20) != 0;
    p.gib_or_death = gib || p.has_death_frames ? 1 : 0;
    p.gib_flag = gib ? 1 : caller_flag;
    // The move comes last because `m` refers to the object this pointer owns.
    p.model = std::move(model);
    return p;
}

} // namespace zorva::impacts
