/*
 * Turns joint transforms given as translation, quaternion and scale into 3x4 matrices, chains them
 * through parent indexes into world matrices, and bakes one skinning matrix per joint and frame.
 * izm_bake_frames drives the rest: it inverts the world matrices of the base pose once, then
 * decodes each frame's channels into local matrices, chains those the same way and multiplies each
 * result by the inverse base. The chaining keeps its state in two arrays shared by successive
 * walks, the world matrices and a mark per entry, so a parent resolved for one joint is reused by
 * the next.
 */
#include "zformats/izm_pose.h"

#include <algorithm>
#include <cmath>

namespace zformats {

namespace {

enum : uint8_t { kNotStarted = 0, kInProgress = 1, kDone = 2 };

// A negative parent is caught before the cast, which would otherwise turn it into a huge index. An
// index of n or more also makes a root, so parents[t] is safe to use as an index once this returns
// false.
bool is_root(size_t i, int32_t parent, size_t n) {
    return parent < 0 || static_cast<size_t>(parent) == i || static_cast<size_t>(parent) >= n;
}

} // namespace

JointMatrix joint_matrix_identity() {
    JointMatrix r;
    r.m[0] = r.m[5] = r.m[10] = 1.0f;
    return r;
}

JointMatrix joint_matrix_multiply(const JointMatrix& a, const JointMatrix& b) {
    JointMatrix r;
    for (int row = 0; row < 3; ++row) {
        const float* ar = &a.m[row * 4];
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col];
        // The implied fourth row gives b's last column a 1, so only this column also picks up a's
        // translation.
        r.m[row * 4 + 3] += ar[3];
    }
    return r;
}

JointMatrix joint_matrix_inverse(const JointMatrix& a) {
    const auto& m = a.m;
    const float d = m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
                    m[2] * (m[4] * m[9] - m[5] * m[8]);
    // The threshold is on the determinant, so a joint scaled to zero on one axis lands here. The
    // whole result becomes the identity, translation included.
    if (!std::isfinite(d) || std::fabs(d) < 1e-12f) return joint_matrix_identity();
    JointMatrix r;
    auto& o = r.m;
    // The 3x3 part is the matrix of cofactors, transposed, over the determinant. With 2 on the
    // diagonal, d is 8 and o[0] is 4 / 8 = 0.5.
    o[0] = (m[5] * m[10] - m[6] * m[9]) / d;
    o[1] = (m[2] * m[9] - m[1] * m[10]) / d;
    o[2] = (m[1] * m[6] - m[2] * m[5]) / d;
    o[4] = (m[6] * m[8] - m[4] * m[10]) / d;
    o[5] = (m[0] * m[10] - m[2] * m[8]) / d;
    o[6] = (m[2] * m[4] - m[0] * m[6]) / d;
    o[8] = (m[4] * m[9] - m[5] * m[8]) / d;
    o[9] = (m[1] * m[8] - m[0] * m[9]) / d;
    o[10] = (m[0] * m[5] - m[1] * m[4]) / d;
    // Runs after the 3x3 part is filled, because the new translation is the old one sent through
    // that inverse and negated: a scale of 2 with m[3] = 6 gives -(0.5 * 6) = -3.
    for (int row = 0; row < 3; ++row)
        o[row * 4 + 3] = -(o[row * 4] * m[3] + o[row * 4 + 1] * m[7] + o[row * 4 + 2] * m[11]);
    return r;
}

JointMatrix joint_local_matrix(const zcore::Vec3& t, const std::array<float, 4>& rotate,
                               const zcore::Vec3& s) {
    float x = rotate[0], y = rotate[1], z = rotate[2], w = rotate[3];
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    // Written as "greater than" so that a NaN length fails the test and takes the identity branch
    // too.
    if (len > 1e-8f) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    } else {
        x = y = z = 0;
        w = 1;
    }
    JointMatrix r;
    auto& m = r.m;
    // Each scale factor multiplies a whole column of the rotation, which is what makes the scale
    // act before the rotation.
    m[0] = (1 - 2 * (y * y + z * z)) * s.x;
    m[1] = 2 * (x * y - z * w) * s.y;
    m[2] = 2 * (x * z + y * w) * s.z;
    m[3] = t.x;
    m[4] = 2 * (x * y + z * w) * s.x;
    m[5] = (1 - 2 * (x * x + z * z)) * s.y;
    m[6] = 2 * (y * z - x * w) * s.z;
    m[7] = t.y;
    m[8] = 2 * (x * z - y * w) * s.x;
    m[9] = 2 * (y * z + x * w) * s.y;
    m[10] = (1 - 2 * (x * x + y * y)) * s.z;
    m[11] = t.z;
    return r;
}

void pose_world_matrix_at(size_t i, std::span<const JointMatrix> local, std::span<const int32_t> parents,
                          std::vector<JointMatrix>& world, std::vector<uint8_t>& marks) {
    // The parent walk with an explicit stack: chains of thousands of joints cost no call depth.
    const size_t n = local.size();
    // An entry finished during an earlier walk is kept, so the total work grows with the number of
    // entries and not with the depth of the chains.
    if (marks[i] != kNotStarted) return;
    std::vector<size_t> stack{i};
    while (!stack.empty()) {
        const size_t t = stack.back();
        const int32_t p = parents[t];
        if (is_root(t, p, n)) {
            world[t] = local[t];
            marks[t] = kDone;
            stack.pop_back();
            continue;
        }
        const auto pi = static_cast<size_t>(p);
        if (marks[t] == kNotStarted) {
            marks[t] = kInProgress;
            // The entry stays on the stack below its parent and is looked at again once the parent
            // is done. With 0 and 1 as each other's parent, the walk from 0 pushes 1, finds 0 in
            // progress and sets world[1] = identity x local[1], then world[0] = world[1] x
            // local[0].
            if (marks[pi] == kNotStarted) {
                stack.push_back(pi);
                continue;
            }
        }
        // The parent is done, or still in progress on a cycle (its world matrix is then the identity).
        world[t] = joint_matrix_multiply(world[pi], local[t]);
        marks[t] = kDone;
        stack.pop_back();
    }
}

std::vector<JointMatrix> pose_world_matrices(std::span<const JointMatrix> local,
                                             std::span<const int32_t> parents) {
    const size_t n = std::min(local.size(), parents.size());
    local = local.first(n);
    parents = parents.first(n);
    // The identity fill is needed: on a cycle an entry is read before its own matrix has been
    // written.
    std::vector<JointMatrix> world(n, joint_matrix_identity());
    std::vector<uint8_t> marks(n, kNotStarted);
    for (size_t i = 0; i < n; ++i) pose_world_matrix_at(i, local, parents, world, marks);
    return world;
}

std::vector<JointMatrix> izm_bake_frames(const IzmModel& model) {
    const size_t J = model.joints.size();
    const size_t P = model.poses.size();
    const size_t F = model.num_frames;
    if (J == 0 || P == 0 || F == 0)
        return std::vector<JointMatrix>(std::max<size_t>(J, 1), joint_matrix_identity());

    std::vector<JointMatrix> base_local;
    std::vector<int32_t> joint_parents;
    base_local.reserve(J);
    joint_parents.reserve(J);
    for (const IzmJoint& j : model.joints) {
        base_local.push_back(joint_local_matrix(j.translate, j.rotate, j.scale));
        joint_parents.push_back(j.parent);
    }
    std::vector<JointMatrix> inverse_base = pose_world_matrices(base_local, joint_parents);
    for (JointMatrix& m : inverse_base) m = joint_matrix_inverse(m);

    // Poses pair with joints by index. Only the first L poses get a matrix, and a pose whose
    // parent is L or higher becomes a root.
    const size_t L = std::min(P, J);
    std::vector<int32_t> pose_parents;
    pose_parents.reserve(L);
    for (size_t p = 0; p < L; ++p) pose_parents.push_back(model.poses[p].parent);

    std::vector<JointMatrix> out;
    out.reserve(F * J);
    std::vector<JointMatrix> local(L);
    size_t k = 0; // runs through every frame's values without reset
    for (size_t f = 0; f < F; ++f) {
        std::fill(local.begin(), local.end(), joint_matrix_identity());
        for (size_t p = 0; p < P; ++p) {
            const IzmPose& pose = model.poses[p];
            float ch[10];
            for (int c = 0; c < 10; ++c) {
                ch[c] = pose.channel_offset[c];
                // Only channels with their bit set take a value from the stream. Mask 0b101 uses
                // two values, for translate x and z, and leaves the other eight at their offsets.
                // An offset of -1, a scale of 0.01 and a stored 100 give 0.
                if (pose.channel_mask & (1u << c)) {
                    // Past the end of the data the value counts as 0, so the channel rests at its
                    // offset.
                    const float v = k < model.frames.size() ? static_cast<float>(model.frames[k]) : 0.0f;
                    ch[c] += v * pose.channel_scale[c];
                    ++k;
                }
            }
            // Poses beyond the joint count are still decoded above, since their values must be
            // consumed to keep k in step for the next frame.
            if (p < L)
                local[p] = joint_local_matrix({ch[0], ch[1], ch[2]}, {ch[3], ch[4], ch[5], ch[6]},
                                              {ch[7], ch[8], ch[9]});
        }
        const std::vector<JointMatrix> world = pose_world_matrices(local, pose_parents);
        // The inverse base takes a vertex into the joint's own space and the frame's world matrix
        // brings it back out posed. A joint without a pose gets the identity, which keeps J
        // matrices per frame.
        for (size_t j = 0; j < J; ++j)
            out.push_back(j < P ? joint_matrix_multiply(world[j], inverse_base[j]) : joint_matrix_identity());
    }
    return out;
}

} // namespace zformats
