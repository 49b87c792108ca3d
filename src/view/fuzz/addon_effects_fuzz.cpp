// Add-on effect records from outside: the bytes become portal shots, rail beams with up to 10,000 pierce
// points, hooks of any owner, boomerang marks and stuns, gel blobs and spray times, washer streams with any
// point count and droplets, with NaN and huge numbers among them, and run through the add-on stages for a
// few frames. None may crash, read out of range or draw a quad with a broken corner, and every range must
// lie in the batch.
#include "src/view/frame_addons.h"
#include "src/view/frame_lines.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using namespace zorva::view;

// A render port with no device behind it: every call succeeds, so the stages go on to build their
// quads.
class Textures final : public FrameRenderPort {
public:
    zcore::Result<void> render(const zframe::FrameDesc&) override { return zcore::ok(); }
    std::pair<uint32_t, uint32_t> size() const override { return {320, 200}; }
    zcore::Result<zframe::TextureId> create_texture(uint32_t, uint32_t, std::span<const uint8_t>,
                                                    zframe::SamplerIndex) override {
        // Counts up before returning, so ids start at 1 and no two textures share one.
        return ++made;
    }
    zcore::Result<void> update_texture(zframe::TextureId, std::span<const uint8_t>, uint32_t) override {
        return zcore::ok();
    }
    uint32_t made = 0;
};

// Open space: every trace runs to its end.
class OpenWorld final : public zpart::FxWorld {
public:
    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& a, const zpart::Vec3& b) override {
        for (float x : {a[0], a[1], a[2], b[0], b[1], b[2]})
            if (!std::isfinite(x)) std::abort(); // a broken blob never reaches the world
        zpart::FxTrace t;
        t.end = b;
        return t;
    }
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
};

// Deals the input out as values. Past the end each byte reads as 0, which makes later counts 0, so
// the loops below stop, and makes later numbers and times NaN.
struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float number() {
        const uint8_t kind = byte();
        if (kind == 0) return std::numeric_limits<float>::quiet_NaN();
        if (kind == 1) return std::numeric_limits<float>::infinity();
        if (kind == 2) return 1e30f;
        if (kind == 3) return 3e38f;
        // One signed byte gives steps of 16 and another the sixteenths: -2 and 8 make -31.5. The
        // range is -2048 to just under 2048.
        return static_cast<float>(static_cast<int8_t>(byte())) * 16 + static_cast<float>(byte()) / 16;
    }
    Vec3 point() { return {number(), number(), number()}; }
    // A zero byte is NaN; others lie up to almost 4 seconds before the given time, so 64 means one
    // second ago.
    double time(double now) { return byte() == 0 ? std::nan("") : now - static_cast<double>(byte()) / 64; }
};

// The first seed runs through all 256 byte values twice, as 37 is odd. In the others each number
// comes out the same: -0.0625 from bytes of 255, 3e38 from bytes of 3.
zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> a(512);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 37 + 11);
    return zsupport::FuzzInputs{a, std::vector<uint8_t>(64, 255), std::vector<uint8_t>(64, 3)};
});

void check(const zframe::LineBatch& b) {
    for (const auto& v : b.vertices)
        if (!std::isfinite(v.position[0]) || !std::isfinite(v.position[1]) || !std::isfinite(v.position[2]))
            std::abort();
    for (uint32_t i : b.indices)
        if (i >= b.vertices.size()) std::abort();
    // Widened to 64 bits so that a huge first index plus its count cannot wrap round to a small
    // sum and pass.
    for (const auto& r : b.ranges)
        if (uint64_t{r.first_index} + r.index_count > b.indices.size()) std::abort();
    // Every list is bounded: 32 beams of 2049 + 1024 + 18 + 2048 quads and the rest well below.
    if (b.vertices.size() > 4u * 1000000u) std::abort();
}

} // namespace

// All records are read first, in a fixed order, and the frames then take a few more bytes each.
// Adding or moving a read shifts the meaning of every byte after it, saved inputs included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const double now = 10;
    zclient::ClientState cl = zclient::client_state_new();
    cl.entities.resize(1 + in.byte() % 16);
    for (auto& e : cl.entities) e.origin = in.point();
    // Any value from 0 to 255, while there are only 1 to 16 entities, so the view entity may lie
    // outside the list.
    cl.view_entity = in.byte();
    AddonRecords r;
    for (int i = in.byte() % 8; i > 0; --i)
        r.portal_events.push_back(
            {in.time(now), in.point(), in.point(), in.byte(), in.byte(), in.byte(), false, 0});
    for (int i = in.byte() % 4; i > 0; --i) {
        RailBeam b;
        b.start = in.point();
        b.end = in.point();
        b.normal = in.point();
        b.time = in.time(now);
        // A byte of 255 asks for 10000 points; otherwise a further byte gives 0 to 255. They are
        // all copies of one point.
        b.pierce_points.assign(in.byte() == 255 ? 10000 : in.byte(), in.point());
        r.rail_beams.push_back(b);
    }
    for (int i = in.byte() % 8; i > 0; --i) cl.hooks.push_back({in.point(), in.byte(), 1});
    r.mark_lists.resize(in.byte() % 4);
    for (auto& list : r.mark_lists)
        for (int i = in.byte() % 16; i > 0; --i) list.push_back({in.byte(), in.number()});
    // The second time counts back from two seconds ahead, so it can fall before, within or after
    // the frames run below.
    for (int i = in.byte() % 8; i > 0; --i)
        r.stuns.push_back({in.byte(), in.time(now), in.time(now + 2), in.number(), 0});
    for (int i = in.byte() % 4; i > 0; --i) {
        WasherStream s;
        for (auto& p : s.points) p = in.point();
        s.last_time = in.time(now);
        s.mode = in.byte() % 3;
        // Drawn apart from the points filled above, so the count need not agree with the array.
        s.point_count = in.byte();
        r.washer_streams.push_back(s);
    }
    for (int i = in.byte() % 200; i > 0; --i) r.droplets.push_back({in.time(now), in.point(), in.point()});

    for (int i = in.byte() % 64; i > 0; --i)
        r.gel_blobs.push_back({in.time(now), in.point(), in.point(), in.byte()});
    for (int i = in.byte() % 8; i > 0; --i) r.spray_times.push_back(in.time(now));

    Textures port;
    OpenWorld world;
    GelState gel;
    BeamTextures beams;
    GlyphAtlas atlas;
    WasherState washer;
    washer.last_time = in.time(now);
    // The view is the frame's own: finite.
    const float yaw = static_cast<float>(in.byte()) * 1.5f, pitch = static_cast<float>(in.byte() % 180) - 90;
    const BeamView view = beam_view_of(ViewBlock{0, 0, {0, 0, 40}, {pitch, yaw, 0}});
    // Entity 1 becomes player 0. Zero stays 0, because subtracting from it would give a huge
    // unsigned number.
    const uint64_t local = cl.view_entity > 0 ? cl.view_entity - 1 : 0;
    // The gel, washer, texture and glyph state outlives each pass, so later frames work on what
    // earlier ones left. NaN comes last, letting the three finite frames run before a NaN clock
    // reaches that state.
    for (double t : {now, now + 0.05, now + 0.3, std::nan("")}) {
        zframe::LineBatch lines;
        portal_effects_frame(
            r.portal_events, t, view, beams, &port, [](uint8_t, uint8_t, Vec3) {}, lines);
        rail_beams_frame(r.rail_beams, t, view, beams, &port, lines);
        hook_chains_frame(cl, local, view, beams, &port, lines);
        boomerang_marks_frame(r.mark_lists, r.stuns, cl, t, view, atlas, &port, lines);
        GelInputs g;
        g.now = t;
        // Read anew for each frame, so the quality can switch while gel state is already held.
        g.high_quality = in.byte() & 1;
        g.hits_pending = in.byte() & 1;
        g.view = view;
        g.world = &world;
        g.port = &port;
        // Supplies 256 by 256 texels of four zero bytes, 262144 in all, so the stage gets pixels
        // without reading an image.
        g.stroke_pixels = [] {
            return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(256 * 256 * 4));
        };
        gel_effects_frame(gel, r.gel_blobs, r.spray_times, g, lines);
        WasherInputs w;
        w.now = t;
        w.low_quality = in.byte() & 1;
        w.local_player = local;
        w.view = view;
        w.client = &cl;
        w.port = &port;
        w.stroke_pixels = [] {
            return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(256 * 256 * 4));
        };
        w.wash = [](Vec3 p, float) {
            if (!std::isfinite(p.x)) std::abort();
        };
        power_washer_frame(washer, r.washer_streams, r.droplets, w, lines);
        // Checked once all six stages have been given the same batch, so an index or range that
        // one of them spoils for another is caught too.
        check(lines);
    }
    return 0;
}
