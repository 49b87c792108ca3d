#include "zclient/client_state.h"
#include "zclient/effects.h"
#include "zformats/mdl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace zclient;

TEST(VertexNormals, NewStateHoldsTheModelTableAndResetKeepsIt) {
    ClientState s = client_state_new();
    auto table = zformats::mdl_vertex_normals();
    ASSERT_EQ(s.vertex_normals.size(), table.size());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), s.vertex_normals.begin()));
    client_state_reset(s);
    EXPECT_EQ(s.vertex_normals.size(), 162u);

    // The bright field then puts one particle 64 units out along each normal (give or take its 16-unit
    // swing).
    s.time = 1.0;
    cl_entity_particles(s, {0, 0, 0});
    ASSERT_EQ(s.particles.size(), 162u);
    for (size_t i = 0; i < s.particles.size(); ++i) {
        const Vec3& n = s.vertex_normals[i];
        float along = s.particles.ox[i] * n.x + s.particles.oy[i] * n.y + s.particles.oz[i] * n.z;
        EXPECT_GT(along, 64.0f - 16.0f) << i;
    }
}

} // namespace
