// Personal-best ghosts from outside: any bytes as the time-stamped part of a ghost file's name, and as a
// demo (first a real run with a broken tail, then the bytes as they come) through the track build and a
// sweep of playback times. None may crash, hang, allocate without bound or give a pose off the track.
#include "src/view/frame_aids_ghost.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/fuzz.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

std::vector<uint8_t> run_bytes() {
    zsupport::DemoFileBuilder d;
    zsupport::demo_run(d, "e1m1", {{1, {0, 0, 0}, 0}, {2, {200, 0, 0}, 170}, {3, {210, 0, 0}, -170}});
    d.close();
    return d.bytes();
}

zsupport::FuzzSeeds seeds([] {
    std::string names = "1m05s30";
    return zsupport::FuzzInputs{run_bytes(), std::vector<uint8_t>(names.begin(), names.end())};
});

void check(const zorva::view::GhostTrack& track) {
    if (track.samples.size() > zorva::view::kGhostMaxSamples) std::abort();
    for (double t = -1; t < 5; t += 0.25)
        if (auto pose = zorva::view::ghost_pose_at(track, t, true))
            if (pose->sample.model > track.models.size() && pose->sample.model != 65535) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::view;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto t = ghost_name_time(text); t && text.size() < 7) std::abort(); // the shortest time is 7 bytes
    std::vector<uint8_t> spliced = run_bytes();
    spliced.insert(spliced.end() - 17, data, data + size);
    check(ghost_track_build(spliced, "e1m1"));
    check(ghost_track_build(std::span<const uint8_t>(data, size), "e1m1"));
    return 0;
}
