// Model load costs: reading an MD3, reading and baking an IZM, parsing and baking an MD5 mesh with an
// animation. All of it runs once per model at load time.
#include "zformats/izm.h"
#include "zformats/izm_pose.h"
#include "zformats/md3.h"
#include "zformats/md5_mesh.h"

#include "tests/support/model_builders.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 40 frames of 4 surfaces with 500 vertices and 900 triangles each.
std::vector<uint8_t> md3_file() {
    zsupport::Md3Spec spec = zsupport::md3_triangle_spec(40, 4);
    for (auto& s : spec.surfaces) {
        s.st.assign(500, {0.5f, 0.5f});
        s.triangles.assign(900, {0, 1, 2});
        s.xyz.assign(40 * 500, {1, 2, 3, 4, 5});
    }
    return zsupport::build_md3(spec).bytes;
}

// 2000 vertices, 64 joints in a chain with a pose each, 200 frames of every channel.
std::vector<uint8_t> izm_file() {
    zsupport::IzmSpec s;
    s.num_vertexes = 2000;
    std::vector<float> pos(2000 * 3, 1.0f);
    s.arrays.push_back(zsupport::izm_array(0, 7, 3, zsupport::izm_f32_data(pos)));
    s.arrays.push_back(zsupport::izm_array(4, 1, 4, std::vector<uint8_t>(2000 * 4, 3)));
    s.arrays.push_back(zsupport::izm_array(5, 1, 4, std::vector<uint8_t>(2000 * 4, 64)));
    for (uint32_t t = 0; t + 2 < 2000; t += 3) s.triangles.push_back({t, t + 1, t + 2});
    for (int j = 0; j < 64; ++j) {
        s.joints.push_back({0, j - 1, {0, 0, 1}, {0, 0, 0.1f, 1}, {1, 1, 1}});
        zsupport::IzmPoseSpec p;
        p.parent = j - 1;
        p.channel_mask = 0x3FF;
        p.channel_scale.fill(0.001f);
        s.poses.push_back(p);
    }
    s.num_frames = 200;
    s.num_framechannels = 640;
    s.frames.assign(200 * 640, 500);
    return zsupport::build_izm(s);
}

// 2000 vertices of two weights over 32 joints, 100 animation frames.
std::pair<std::string, std::string> md5_texts() {
    std::string mesh = "MD5Version 10\nnumJoints 32\nnumMeshes 1\njoints {\n";
    for (int j = 0; j < 32; ++j)
        mesh += "\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " ( 0 0 " + std::to_string(j) +
                " ) ( 0 0 0.1 )\n";
    mesh += "}\nmesh {\nshader \"s\"\nnumverts 2000\n";
    for (int v = 0; v < 2000; ++v)
        mesh += "vert " + std::to_string(v) + " ( 0.5 0.5 ) " + std::to_string(2 * v) + " 2\n";
    mesh += "numtris 666\n";
    for (int t = 0; t < 666; ++t)
        mesh += "tri " + std::to_string(t) + " " + std::to_string(3 * t) + " " + std::to_string(3 * t + 1) +
                " " + std::to_string(3 * t + 2) + "\n";
    mesh += "numweights 4000\n";
    for (int w = 0; w < 4000; ++w)
        mesh += "weight " + std::to_string(w) + " " + std::to_string(w % 32) + " 0.5 ( 1 " +
                std::to_string(w % 7) + " 2 )\n";
    mesh += "}\n";

    std::string anim =
        "MD5Version 10\nnumFrames 100\nnumJoints 32\nframeRate 24\nnumAnimatedComponents 192\nhierarchy {\n";
    for (int j = 0; j < 32; ++j)
        anim +=
            "\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " 63 " + std::to_string(6 * j) + "\n";
    anim += "}\nbounds {\n}\nbaseframe {\n";
    for (int j = 0; j < 32; ++j) anim += "( 0 0 1 ) ( 0 0 0 )\n";
    anim += "}\n";
    for (int f = 0; f < 100; ++f) {
        anim += "frame " + std::to_string(f) + " {\n";
        for (int c = 0; c < 192; ++c) anim += std::to_string((c % 6) * 0.01 + f * 0.001) + " ";
        anim += "\n}\n";
    }
    return {mesh, anim};
}

std::span<const uint8_t> view(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void BM_Md3Read(benchmark::State& state) {
    const auto file = md3_file();
    for (auto _ : state) benchmark::DoNotOptimize(zformats::md3_read(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Md3Read);

void BM_IzmReadAndBake(benchmark::State& state) {
    const auto file = izm_file();
    for (auto _ : state) {
        auto model = zformats::izm_read(file);
        benchmark::DoNotOptimize(zformats::izm_bake_frames(*model));
    }
}
BENCHMARK(BM_IzmReadAndBake);

void BM_Md5ReadAndBake(benchmark::State& state) {
    const auto [mesh, anim] = md5_texts();
    for (auto _ : state) benchmark::DoNotOptimize(zformats::md5_read(view(mesh), view(anim)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (mesh.size() + anim.size())));
}
BENCHMARK(BM_Md5ReadAndBake);

} // namespace
