// Blood frames over what a server or the console could hand the client, decoded from bytes: blood
// points, impacts and `blood_test` events anywhere (NaN and huge too), entities with any model row,
// frame and origin, pre-posed instances whose words do not cover their model, clocks that jump. No
// abort, and the drops and marks stay within their limits.
#include "src/blood/internal.h"

#include "tests/support/fuzz.h"
#include "tests/support/zorva_blood/blood_scene.h"

#include <cstring>

namespace {

using namespace zorva::blood;

// Decodes the input front to back. Once it runs out each read gives 0, so an input of any length,
// even an empty one, is valid.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    // Takes any bit pattern, so NaN, infinities and huge values all occur.
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec3 vec() {
        // An odd first byte picks three raw floats; an even one gives a point near the scene, x
        // and y from -512 to 508 and z from 0 to 255. The braces fix the reading order from left
        // to right.
        if (u8() & 1) return {f32(), f32(), f32()};
        return {float(int8_t(u8())) * 4, float(int8_t(u8())) * 4, float(u8())};
    }
};

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    std::vector<uint8_t> a;
    // 29 is odd, so the 240 bytes all differ.
    for (int i = 0; i < 240; ++i) a.push_back(static_cast<uint8_t>(i * 29 + 7));
    in.push_back(a);
    in.push_back(std::vector<uint8_t>(96, 1));
    return in;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    testing::Scene s;
    const auto body = zsupport::build_mdl(testing::blood_body_spec({"stand1", "death1"}));
    s.add_model("progs/soldier.mdl", body);
    s.add_model("progs/gib1.mdl", zsupport::build_mdl(testing::blood_body_spec({"g"}, 4)));
    s.add_model("progs/h_guard.mdl", body);
    s.add_model("*1");
    s.settings.quality = b.u8() % 3;
    s.settings.amount = 1 + b.u8() % 12;
    // Runs from 0.25 to 11 * 0.25 + 0.25 = 3 in quarter steps.
    s.settings.size = 0.25f + float(b.u8() % 12) * 0.25f;
    s.settings.max_marks = 32 + b.u8() * 8u;
    const int entities = b.u8() % 12;
    for (int i = 0; i < entities; ++i) {
        // Rows run from 0 to 6 though only four models are added above, so some entities can name
        // a row without one.
        const uint32_t e = s.add_entity(b.u8() % 7, b.vec(), static_cast<int32_t>(b.u32()));
        BloodInstance& inst = s.instances.back();
        if (b.u8() & 1) {
            inst.kind = 1;
            inst.radius = b.f32();
            s.services.poses.back().kind = 1;
            // The offset can reach 255 while at most 7 packed words are added below, so a pose may
            // point past its data.
            s.services.poses.back().vertex_word_offset = b.u8();
        }
        inst.secondary = b.u8() & 1;
        (void)e;
    }
    for (int i = b.u8() % 8; i > 0; --i) s.services.packed.push_back(b.u32());
    double time = 1;
    // The blood system carries over from frame to frame, so drops and marks pile up towards their
    // limits; points, impacts and pieces start afresh.
    for (int frame = 0; frame < 8 && b.n > 0; ++frame) {
        s.client.blood_points.clear();
        s.impacts.clear();
        for (int i = b.u8() % 4; i > 0; --i) s.client.blood_points.push_back(b.vec());
        for (int i = b.u8() % 4; i > 0; --i) s.impacts.push_back({static_cast<uint8_t>(b.u8() % 3), b.vec()});
        for (int i = b.u8() % 3; i > 0; --i) blood_test_queue(s.system, b.vec(), b.u8() & 1);
        s.pieces.clear();
        for (int i = b.u8() % 3; i > 0; --i) s.pieces.push_back({b.vec(), 1, 0});
        s.services.source = b.u8() & 1 ? std::optional<Vec3>(b.vec()) : std::nullopt;
        const uint8_t step = b.u8();
        // Steps run from -0.02 s for byte 0 to about 0.18 s for 254, so the clock can also run
        // back a little. Byte 255 adds a raw float, and after a NaN the time stays NaN.
        time += step == 0xff ? double(b.f32()) : step / 255.0 * 0.2 - 0.02;
        s.lines = {};
        s.frame(time);
        const BloodQuality q = blood_quality_apply(s.settings);
        ZORVA_FUZZ_CHECK(s.system.drops.size() <= q.drop_limit);
        ZORVA_FUZZ_CHECK(s.system.marks.size() <= q.mark_limit);
        // The sum is taken in 64 bits, since a 32-bit one could wrap and pass.
        for (const auto& r : s.lines.ranges)
            ZORVA_FUZZ_CHECK(uint64_t{r.first_index} + r.index_count <= s.lines.indices.size());
        for (uint32_t i : s.lines.indices) ZORVA_FUZZ_CHECK(i < s.lines.vertices.size());
    }
    return 0;
}
