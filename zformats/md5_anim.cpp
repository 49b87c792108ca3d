/*
 * Reads an MD5 animation and produces, for each frame, one model-space matrix per mesh joint.
 * md5_read_animation matches the hierarchy entries to mesh joints by name, fills the frames with
 * the parent-relative bind pose, overwrites the animated joints from the frame blocks and finally
 * has md5_compose_frames multiply parents into children. That last step relies on md5_pose_order,
 * which puts parents before children. Mesh joints the animation does not name keep their bind pose
 * relative to their mesh parent and so move along with it.
 */
#include "zformats/md5_anim.h"

#include "zformats/md5_lexer.h"

#include <fmt/format.h>

#include <bit>
#include <string_view>
#include <unordered_map>

namespace zformats {

namespace {

// Upper bounds for the counts in the header, applied as they are parsed and so before they size an
// allocation.
constexpr int64_t kMaxFrames = 65536;
constexpr int64_t kMaxJoints = 4096;
constexpr int64_t kMaxComponents = 1048576;

// One line of the hierarchy. The parent is an index into the entries, not into the mesh joints;
// mesh_joint makes that link and stays empty when the mesh has no joint of this name. The name is
// a view into the animation text.
struct HierarchyEntry {
    std::string_view name;
    int64_t parent = -1;
    uint32_t flags = 0;
    uint32_t start = 0;
    std::optional<size_t> mesh_joint;
};

// The values an entry uses for the components its flags leave out. The orientation holds x, y and
// z of a quaternion, whose w is worked out when the matrix is built.
struct BaseFrame {
    zcore::Vec3 position, orientation;
};

// bind(parent)^-1 x bind(joint), the parent taken as a rotation plus translation.
JointMatrix relative_bind(const JointMatrix& parent, const JointMatrix& child) {
    const auto& p = parent.m;
    JointMatrix inv;
    auto& o = inv.m;
    // The transpose is the inverse of a rotation, which holds only while the parent's bind has no
    // scale or shear.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) o[r * 4 + c] = p[c * 4 + r];
    // Elements 3, 7 and 11 are the translation, and the inverse moves by minus the turned
    // translation. With an unrotated parent at (1, 2, 3) and a child at (1, 2, 8), the result is a
    // child at (0, 0, 5).
    for (int r = 0; r < 3; ++r)
        o[r * 4 + 3] = -(o[r * 4] * p[3] + o[r * 4 + 1] * p[7] + o[r * 4 + 2] * p[11]);
    return joint_matrix_multiply(inv, child);
}

FormatError joint_error(std::string_view name, std::string_view what) {
    return md5_error(fmt::format("joint {} {}", md5_quoted(name), what));
}

} // namespace

// With 100 joints a frame takes 4800 bytes of matrices plus the caller's own per-frame bytes. A
// total exactly at the limit still passes.
bool md5_too_large(Md5BakeCost cost, uint64_t frame_count, uint64_t joint_count) {
    // Every term is far below 2^64: frames <= 65536, per-frame bytes a few GiB at most.
    const uint64_t per_frame = cost.per_frame_bytes + joint_count * sizeof(JointMatrix);
    return cost.fixed_bytes > kMd5MaxModelBytes || per_frame > kMd5MaxModelBytes ||
           cost.fixed_bytes + frame_count * per_frame > kMd5MaxModelBytes;
}

// Any negative parent becomes none. Indexes past the end are passed on as they are; md5_pose_order
// and md5_compose_frames treat those as having no parent.
std::vector<std::optional<size_t>> md5_joint_parents(std::span<const Md5Joint> joints) {
    std::vector<std::optional<size_t>> out;
    out.reserve(joints.size());
    for (const Md5Joint& j : joints)
        out.push_back(j.parent < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(j.parent)));
    return out;
}

// Climbs from each joint until it meets a root or a joint already placed, then appends the climb
// backwards so that parents come first. For parents {1, 2, none} the climb from joint 0 is 0, 1, 2
// and the order becomes 2, 1, 0. Each joint is climbed once, so the work is linear.
std::optional<std::vector<size_t>> md5_pose_order(std::span<const std::optional<size_t>> parents) {
    enum : uint8_t { kNone, kWalking, kPlaced };
    const size_t n = parents.size();
    std::vector<uint8_t> state(n, kNone);
    std::vector<size_t> order, walk;
    order.reserve(n);
    for (size_t j = 0; j < n; ++j) {
        walk.clear();
        size_t cur = j;
        for (;;) {
            if (state[cur] == kPlaced) break;
            // Finished climbs are marked kPlaced, so a joint still marked kWalking belongs to the
            // current climb, and meeting it again means a cycle.
            if (state[cur] == kWalking) return std::nullopt;
            state[cur] = kWalking;
            walk.push_back(cur);
            const auto& p = parents[cur];
            if (!p || *p >= n) break;
            cur = *p;
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            state[*it] = kPlaced;
            order.push_back(*it);
        }
    }
    return order;
}

void md5_compose_frames(std::span<JointMatrix> matrices, size_t joint_count,
                        std::span<const std::optional<size_t>> parents, std::span<const size_t> order) {
    // With zero joints the loop below would never advance.
    if (joint_count == 0) return;
    for (size_t base = 0; base + joint_count <= matrices.size(); base += joint_count) {
        JointMatrix* frame = matrices.data() + base;
        // Works in place: frame[*p] must already be in model space when its child is reached,
        // which is what the order provides. A joint without a parent is left alone, as its local
        // matrix is its model-space one.
        for (size_t j : order) {
            const auto& p = parents[j];
            if (p && *p < joint_count) frame[j] = joint_matrix_multiply(frame[*p], frame[j]);
        }
    }
}

FormatResult<Md5AnimFrames> md5_read_animation(std::span<const uint8_t> text,
                                               std::span<const Md5Joint> joints, Md5BakeCost cost) {
    Md5Lexer lx(text);
    const size_t joint_count = joints.size();
    ZCORE_TRY(bool header, md5_read_header(lx));
    (void)header;
    MD5_EXPECT(lx, "numFrames");
    ZCORE_TRY(int64_t num_frames, md5_parse_int(lx));
    if (num_frames < 0 || num_frames > kMaxFrames)
        return md5_error(fmt::format("count {} out of range", num_frames));
    MD5_EXPECT(lx, "numJoints");
    ZCORE_TRY(int64_t num_entries, md5_parse_count(lx, kMaxJoints));
    MD5_EXPECT(lx, "frameRate");
    ZCORE_TRY(std::string_view frame_rate, md5_expect_token(lx));
    (void)frame_rate;
    MD5_EXPECT(lx, "numAnimatedComponents");
    ZCORE_TRY(int64_t num_components, md5_parse_count(lx, kMaxComponents));
    // Zero passes the range check above and is refused here, after the remaining header counts
    // have been read, with a message of its own.
    if (num_frames == 0) return md5_error("animation has no frames");
    if (md5_too_large(cost, static_cast<uint64_t>(num_frames), joint_count))
        return md5_error("model too large");

    std::unordered_map<std::string_view, size_t> mesh_index;
    for (size_t j = joints.size(); j-- > 0;) mesh_index[joints[j].name] = j; // the first joint of a name wins

    MD5_EXPECT(lx, "hierarchy");
    MD5_EXPECT(lx, "{");
    std::vector<HierarchyEntry> entries;
    entries.reserve(static_cast<size_t>(num_entries));
    std::vector<bool> named(joint_count, false);
    for (int64_t i = 0; i < num_entries; ++i) {
        HierarchyEntry e;
        ZCORE_TRY(e.name, md5_expect_token(lx));
        ZCORE_TRY(e.parent, md5_parse_int(lx));
        // Six flag bits, one per component: position x, y, z, then orientation x, y, z.
        ZCORE_TRY(int64_t flags, md5_parse_count(lx, 63));
        ZCORE_TRY(int64_t start, md5_parse_count(lx, num_components));
        e.flags = static_cast<uint32_t>(flags);
        e.start = static_cast<uint32_t>(start);
        // A parent has to be an earlier entry or -1, which rules out cycles among the entries. The
        // set flags tell how many components are used from start on: start 4 with flags 7 needs
        // components 4 to 6, so a count of 6 is refused.
        if (e.parent < -1 || e.parent >= i || start + std::popcount(e.flags) > num_components)
            return md5_error(fmt::format("bad hierarchy entry {}", md5_quoted(e.name)));
        // An entry unknown to the mesh is kept, because later entries refer to it by index.
        // Repeated names are refused only where they match a mesh joint.
        if (auto it = mesh_index.find(e.name); it != mesh_index.end()) {
            if (named[it->second]) return md5_error(fmt::format("duplicate joint {}", md5_quoted(e.name)));
            named[it->second] = true;
            e.mesh_joint = it->second;
        }
        entries.push_back(e);
    }

    // Nearest named ancestor of every mesh joint, along the mesh's own parents.
    std::vector<std::optional<size_t>> ancestor(joint_count);
    for (size_t j = 0; j < joint_count; ++j) {
        int64_t p = joints[j].parent;
        size_t visited = 0;
        // Mesh joints the animation leaves out are skipped: if b hangs on a, a on root, and only
        // root and b are named, the ancestor of b is root. The visited count ends the climb when
        // unnamed joints form a loop.
        while (p >= 0 && static_cast<size_t>(p) < joint_count && !named[static_cast<size_t>(p)]) {
            if (++visited > joint_count) return joint_error(joints[j].name, "has bad parent chain");
            p = joints[static_cast<size_t>(p)].parent;
        }
        if (p >= 0 && static_cast<size_t>(p) < joint_count) ancestor[j] = static_cast<size_t>(p);
    }

    // Starts from the mesh's parents, and the loop replaces those of the named joints by the
    // ancestor their frame data is relative to. Unnamed joints keep the mesh parent, matching
    // their relative bind pose.
    std::vector<std::optional<size_t>> parents = md5_joint_parents(joints);
    for (const HierarchyEntry& e : entries) {
        if (!e.mesh_joint) continue;
        const size_t m = *e.mesh_joint;
        std::optional<size_t> want;
        if (e.parent >= 0) {
            const HierarchyEntry& pe = entries[static_cast<size_t>(e.parent)];
            if (!pe.mesh_joint) return joint_error(joints[m].name, "has unmapped parent");
            want = pe.mesh_joint;
        }
        if (ancestor[m] != want)
            return joint_error(joints[m].name, "has a different parent in the animation");
        parents[m] = want;
    }
    auto order = md5_pose_order(parents);
    if (!order) return md5_error("joint pose parents form a cycle");
    MD5_EXPECT(lx, "}");

    MD5_EXPECT(lx, "bounds");
    MD5_EXPECT(lx, "{");
    // The bounds are parsed to get past them and then dropped.
    while (md5_peek_token(lx) == "(") {
        ZCORE_TRY(zcore::Vec3 lo, md5_parse_vec3(lx));
        ZCORE_TRY(zcore::Vec3 hi, md5_parse_vec3(lx));
        (void)lo;
        (void)hi;
    }
    MD5_EXPECT(lx, "}");

    MD5_EXPECT(lx, "baseframe");
    MD5_EXPECT(lx, "{");
    std::vector<BaseFrame> base;
    base.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        BaseFrame b;
        ZCORE_TRY(b.position, md5_parse_vec3(lx));
        ZCORE_TRY(b.orientation, md5_parse_vec3(lx));
        base.push_back(b);
    }
    MD5_EXPECT(lx, "}");

    std::vector<JointMatrix> bind_pose(joint_count);
    // Composing later multiplies the parent back in, and parent x (parent^-1 x joint) gives the
    // joint's own bind again. Roots have nothing to divide out.
    for (size_t j = 0; j < joint_count; ++j) {
        const int64_t p = joints[j].parent;
        bind_pose[j] =
            p < 0 ? joints[j].bind : relative_bind(joints[static_cast<size_t>(p)].bind, joints[j].bind);
    }
    Md5AnimFrames out;
    out.frame_count = static_cast<uint32_t>(num_frames);
    out.matrices.reserve(static_cast<size_t>(num_frames) * joint_count);
    for (int64_t f = 0; f < num_frames; ++f)
        out.matrices.insert(out.matrices.end(), bind_pose.begin(), bind_pose.end());

    std::vector<float> components(static_cast<size_t>(num_components));
    // Blocks may come in any order, since the index picks the target frame, and a repeated index
    // overwrites the earlier block. The first token other than "frame" ends the reading.
    while (md5_peek_token(lx) == "frame") {
        md5_next_token(lx);
        ZCORE_TRY(int64_t index, md5_parse_count(lx, num_frames - 1));
        MD5_EXPECT(lx, "{");
        for (float& c : components) {
            ZCORE_TRY(c, md5_parse_float(lx));
        }
        MD5_EXPECT(lx, "}");
        JointMatrix* frame = out.matrices.data() + static_cast<size_t>(index) * joint_count;
        for (size_t i = 0; i < entries.size(); ++i) {
            const HierarchyEntry& e = entries[i];
            if (!e.mesh_joint) continue;
            float values[6] = {base[i].position.x,    base[i].position.y,    base[i].position.z,
                               base[i].orientation.x, base[i].orientation.y, base[i].orientation.z};
            size_t next = e.start;
            // Only flagged components are stored, packed in bit order. Flags 9 with start 10 put
            // component 10 into position x and component 11 into orientation x, while the other
            // four keep the base frame. The hierarchy check keeps next within the list.
            for (int bit = 0; bit < 6; ++bit)
                if (e.flags & (1u << bit)) values[bit] = components[next++];
            const zcore::Vec3 q{values[3], values[4], values[5]};
            frame[*e.mesh_joint] =
                md5_joint_matrix({values[0], values[1], values[2]}, {q.x, q.y, q.z, md5_quat_w(q)});
        }
    }

    // Must run once, after all blocks: composing a frame a second time would apply its parents
    // twice.
    md5_compose_frames(out.matrices, joint_count, parents, *order);
    return out;
}

} // namespace zformats
