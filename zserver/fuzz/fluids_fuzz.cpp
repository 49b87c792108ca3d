// The gel sprayer and power washer over frames of any entity state the game program can leave: views,
// velocities and origins of any bits, move types, buttons and the washer's push. The lists keep their
// caps (256 blobs, 1024 splats), every splat and blob the step made is finite, and every gel and water
// line a client was sent holds finite numbers only.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/addon_rig.h"

#include <bit>
#include <cmath>
#include <string>

namespace {

// Reads past the end give 0 and leave p alone, so a short input still finishes the frame it
// started, with zeros for the rest.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // All 32 bits come from the input, so NaN, infinities and denormals are reachable.
    float any() {
        uint32_t w = u8() | (u8() << 8) | (u8() << 16) | (static_cast<uint32_t>(u8()) << 24);
        return std::bit_cast<float>(w);
    }
    // The signed byte gives -512 to 508 in steps of 4; 0xFF is -1 and becomes -4.
    float small() { return static_cast<float>(static_cast<int8_t>(u8())) * 4.0f; }
    // The low bit of a leading byte chooses the kind, so a number costs five bytes as raw bits and
    // two as a small value. With the input used up it is 0.
    float value() { return (u8() & 1) ? any() : small(); }
    // Braces fix the order of the reads: x, then y, then z.
    zcore::Vec3 vec() { return {value(), value(), value()}; }
};

bool finite(zcore::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::AddonRigOptions o = zsupport::rig_options(2);
    o.max_edicts = 48;
    zsupport::AddonRig r(o);
    Bytes in{data, size};
    r.cvar("addon_gel", "1");
    r.cvar("addon_washer", "1");
    const char* pushes[] = {"0", "1", "4", "10", "nan", "-inf"};
    r.cvar("addon_washer_push", pushes[in.u8() % 6]);
    r.cvar("sv_gravity", (in.u8() & 1) ? "800" : "0");
    uint32_t p0 = r.player(0, {0, 0, 24});
    uint32_t p1 = r.player(1, {-100, 50, 24});
    // The two players come first and the six monsters are added below, so the per-frame changes
    // can hit either kind.
    std::vector<uint32_t> things{p0, p1};
    for (int k = 0; k < 6; ++k) {
        uint32_t m = r.monster({static_cast<float>(k) * 40 - 120, -60, 24});
        r.f.set(m, "movetype", static_cast<float>(in.u8() % 12));
        things.push_back(m);
    }
    // This refers into loaded_map, so the same map has to stay loaded until the last check.
    zserver::GelState& gel = r.sv().loaded_map->addons.gel;
    // Gel of both kinds lies on the floor before the first step, with normals pointing up.
    for (int k = 0; k < 8; ++k)
        zserver::gel_add_splat(gel, in.u8() & 1, {in.small(), in.small(), 0}, {0, 0, 1}, 30);

    for (int frame = 0; frame < 12 && in.n > 0; ++frame) {
        for (uint64_t slot = 0; slot < 2; ++slot) {
            r.hold(slot, 6 + (in.u8() & 1), static_cast<uint16_t>(in.u8() & 12));
            if (in.u8() & 1) r.f.set_vec(zsupport::ServerFixture::player(slot), "v_angle", in.vec());
        }
        uint32_t e = things[in.u8() % things.size()];
        switch (in.u8() % 4) {
        case 0:
            r.f.set_vec(e, "velocity", in.vec());
            break;
        case 1:
            r.f.place(e, in.vec());
            break;
        case 2:
            // A multiple of 4 from 0 to 1020, so the two lowest flag bits stay clear.
            r.f.set(e, "flags", static_cast<float>(in.u8()) * 4);
            break;
        default:
            // Queued directly, so the step handles a candidate with any position and velocity
            // bits, whether or not the entity really hit something.
            r.sv().gel_bounce_candidates.push_back(
                {e, in.vec(), in.vec(), static_cast<uint8_t>(in.u8() & 1)});
            break;
        }
        // Steps run from 0.01 to 0.10 seconds; byte 23 gives 0.04.
        r.step(0.01 + (in.u8() % 10) * 0.01);

        ZORVA_FUZZ_CHECK(gel.blobs.size() <= zserver::kMaxGelBlobs);
        ZORVA_FUZZ_CHECK(gel.splats.size() <= zserver::kMaxGelSplats);
        for (uint64_t slot = 0; slot < 2; ++slot)
            for (const std::string& line : r.lines(slot)) {
                if (!line.starts_with("//vem_gel") && !line.starts_with("//vem_water")) continue;
                // A non-finite float prints as nan or inf, so searching the text finds one in
                // whichever number of the line it sits.
                ZORVA_FUZZ_CHECK(line.find("nan") == std::string::npos &&
                                 line.find("inf") == std::string::npos);
                ZORVA_FUZZ_CHECK(line.ends_with('\n'));
            }
        for (const zserver::GelSplat& s : gel.splats)
            ZORVA_FUZZ_CHECK(finite(s.surface.centre) && finite(s.surface.normal));
        for (const zserver::GelBlob& b : gel.blobs)
            ZORVA_FUZZ_CHECK(finite(b.position) && finite(b.velocity));
    }
    return 0;
}
