// Drives view set-up with any float bits (NaN, infinities, huge values) and any sizes: render sizes stay
// within 1..the target side, the tangents stay defined, scissors stay inside the render area and
// animation frames come from the texture's list.
#include "zrender/view.h"
#include "zrender/world_draw.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {0, 0, 0, 0, 0, 0, 0xb4, 0x42, 0x40, 0x01, 0, 0, 0xc8, 0, 0, 0, 0x18, 0, 0, 0},
        {0xff, 0xff, 0xff, 0x7f, 0, 0, 0x80, 0x7f, 0, 0, 0xc0, 0x7f, 2, 0, 0, 0},
    };
});

// Reinterprets the raw 32 bits instead of converting a number, so NaN and the infinities turn up
// as readily as ordinary values.
float any_float(zsupport::FuzzBytes& in) {
    return std::bit_cast<float>(in.word());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zframe::ViewDesc v;
    v.kind = (in.byte() & 1) ? 2 : 0;
    v.fov = any_float(in);
    v.time = any_float(in);
    for (float& f : v.origin) f = any_float(in);
    for (float& f : v.angles) f = any_float(in);
    v.width = in.word();
    v.height = in.word();
    v.status_rows = in.word();
    uint32_t dw = in.word(), dh = in.word();
    // The remainder can be 0, so max lifts it to 1: the target sides run from 1 to 19999 and the
    // range check on w and h can be met.
    uint32_t tw = std::max(in.word() % 20000, 1u), th = std::max(in.word() % 20000, 1u);
    auto [w, h] = zrender::view_render_size(v.width, v.height, v.status_rows, dw, dh, tw, th);
    ZORVA_FUZZ_CHECK(w >= 1 && w <= tw && h >= 1 && h <= th);
    auto m = zrender::view_matrices(v, w, h);
    ZORVA_FUZZ_CHECK(std::isfinite(m.tan_x) && std::isfinite(m.tan_y) && m.tan_x > 0 && m.tan_y > 0);
    auto t = zrender::view_fov_tangents(v, dw, dh, any_float(in));
    ZORVA_FUZZ_CHECK(std::isfinite(t.first) && t.first > 0);
    // The second size is the first with its sides swapped, so the bounds swap too: with tw 1920
    // and th 1080, rs.first may reach 1080 and rs.second 1920.
    auto rs = zrender::size_rescale(in.word(), in.word(), {tw, th}, {th, tw});
    ZORVA_FUZZ_CHECK(rs.first >= 1 && rs.first <= th && rs.second >= 1 && rs.second <= tw);
    zrender::Vec3f lo{any_float(in), any_float(in), any_float(in)},
        hi{any_float(in), any_float(in), any_float(in)};
    auto sc = zrender::destination_scissor(lo, hi, m.view_projection, w, h, any_float(in));
    // The sums are made in 64 bits, since a 32-bit x + width could wrap round and pass.
    ZORVA_FUZZ_CHECK(uint64_t{sc.x} + sc.width <= w && uint64_t{sc.y} + sc.height <= h);
    zrender::TextureAnim anim;
    // One to five frames, each holding 3. The 9 passed below is not in the list, so an answer of 9
    // fails the check.
    anim.primary.resize(in.byte() % 5 + 1, 3);
    anim.random = in.byte() & 1;
    ZORVA_FUZZ_CHECK(zrender::texture_anim_frame(anim, 9, in.word(), false, double(any_float(in)) * 1e10) ==
                     3);
    return 0;
}
