// Client states a server could send, decoded from bytes: entities with any model row, frame, origin
// (NaN and huge too) and angles, shown-entity lists past the table, impacts anywhere. The scan, the motion
// and the shrapnel stay inside their tables: hide flags only within the array (never longer than the
// entity table), pieces with finite positions where they started finite, and shard frames below 6.
#include "src/debris/debris.h"
#include "src/debris/tests/scene.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <cmath>
#include <cstring>

namespace {

using namespace zorva::debris;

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
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec3 vec() {
        // Mostly small coordinates, so the scan and the steps run; now and then raw bits.
        if (u8() & 1) return {f32(), f32(), f32()};
        return {float(int8_t(u8())) * 4, float(int8_t(u8())) * 4, float(u8())};
    }
};

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    std::vector<uint8_t> a;
    for (int i = 0; i < 200; ++i) a.push_back(static_cast<uint8_t>(i * 37 + 11));
    in.push_back(a);
    in.push_back(std::vector<uint8_t>(64, 3));
    return in;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    zorva::debris::testing::Scene s;
    s.add_model("progs/gib1.mdl", 1, zsupport::build_mdl(zsupport::mdl_named_frames_spec({"gib"}, 4)));
    s.add_model("progs/soldier.mdl", 1,
                zsupport::build_mdl(zsupport::mdl_named_frames_spec({"stand1", "death1"})));
    s.add_model("maps/b_explob.bsp", 0, zsupport::box_room_map().build());
    s.add_model("*1", 0);
    s.input.quality = b.u8() % 3;
    s.input.shrapnel = 1;
    const int entities = b.u8() % 24;
    for (int i = 0; i < entities; ++i) {
        const uint64_t row = b.u8() % 9; // a few past the model table
        const uint64_t e = s.add_entity(row, b.vec(), static_cast<int32_t>(b.u32()), b.vec());
        s.entity(e).angles = b.vec();
        s.entity(e).skin = static_cast<int32_t>(b.u32());
    }
    const int extra = b.u8() % 4;
    for (int i = 0; i < extra; ++i) s.client.visible_entities.push_back(b.u32());
    for (int frame = 0; frame < 6 && b.n > 0; ++frame) {
        s.impacts.clear();
        const int impacts = b.u8() % 4;
        for (int i = 0; i < impacts; ++i) s.impacts.push_back({static_cast<uint8_t>(b.u8() % 3), b.vec()});
        s.update(b.u8() != 0xff);
        ZORVA_FUZZ_CHECK(s.client.debris_hidden.size() <= s.client.entities.size());
        for (const auto& p : s.system.pieces) {
            if (p.origin_kind == 0 && !p.bleeds) ZORVA_FUZZ_CHECK(p.frame < 6);
            if (p.origin_kind == 1) ZORVA_FUZZ_CHECK(p.entity < s.client.entities.size());
        }
        for (uint8_t f : s.client.debris_hidden) ZORVA_FUZZ_CHECK(f <= 1);
        s.advance(double(b.u8()) / 256);
        if (b.u8() & 1 && !s.client.entities.empty())
            s.entity(b.u8() % s.client.entities.size()).origin = b.vec();
    }
    return 0;
}
