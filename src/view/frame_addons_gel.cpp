/*
 * Runs one frame of the gel sprayer: it ends stale spray sounds, moves the flying blobs, has the
 * coat refreshed, then appends coat and blobs to the caller's line batch. State lasts between
 * frames in GelState, while the blob and spray-time lists belong to the caller and are edited in
 * place. Reset and quality change come first, so the later steps see a coat of the right size.
 * Drawing needs the stroke texture, which is made on the first frame that has work for it.
 */
#include "src/view/frame_addons_gel.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using namespace geometry;

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A new gel quality throws the coat away; the hits still pending make it again at once.
void coat_quality_set(GelCoat& coat, bool high, const GelInputs& in) {
    coat.quality = high;
    coat.resolution = high ? 2048 : 1024;
    coat.surfaces.clear();
    // Four bytes a pixel: 4,194,304 at 1024 and 16,777,216 at 2048. The braces widen the first
    // factor, so the whole product is taken in size_t.
    coat.coverage.assign(std::size_t{coat.resolution} * coat.resolution * 4, 0);
    coat.polygons.clear();
    if (coat.texture && in.set_texture_size) in.set_texture_size(*coat.texture, coat.resolution);
    if (in.hits_pending) {
        coat.dirty = true;
        // With a clock at or above zero, -1 lies at least a second back, which is longer than
        // either wait, so the rebuild is due this frame.
        coat.last_update = -1;
    }
}

void coat_draw(const GelCoat& coat, zframe::LineBatch& lines) {
    if (!coat.texture) return;
    const auto first = static_cast<uint32_t>(lines.indices.size());
    for (const auto& polygon : coat.polygons) {
        const auto base = static_cast<uint32_t>(lines.vertices.size());
        lines.vertices.insert(lines.vertices.end(), polygon.begin(), polygon.end());
        // Each polygon becomes a fan around its first vertex: five vertices give (0,1,2), (0,2,3),
        // (0,3,4). Fewer than three give no triangle, and writing k + 1 on the left keeps an empty
        // polygon from wrapping the unsigned size.
        for (uint32_t k = 1; k + 1 < polygon.size(); ++k)
            lines.indices.insert(lines.indices.end(), {base, base + k, base + k + 1});
    }
    line_batch_push_range(lines, *coat.texture, first, 0, 0, 0, 1);
}

void blobs_draw(const std::vector<GelBlob>& blobs, zframe::TextureId stroke, const BeamView& view,
                zframe::LineBatch& lines) {
    const auto first = static_cast<uint32_t>(lines.indices.size());
    // On the 256-pixel stroke texture these are 129/256 and 255/256: one quarter of the image, one
    // pixel in from its edges, so linear filtering doesn't blend in the neighbouring quarter.
    constexpr float lo = 0.50390625f, hi = 0.99609375f;
    const Vec3 r = mul(view.right, 4.5f), u = mul(view.up, 4.5f);
    for (const GelBlob& b : blobs) {
        const uint32_t colour = b.kind == 0
                                    ? pack_colour(35, 127, 255, 255)
                                    : pack_colour(255, 119, 15, 255); // (0.14, 0.5, 1) and (1, 0.47, 0.06)
        const BatchMark mark = batch_mark(lines);
        const auto n = static_cast<uint32_t>(lines.vertices.size());
        vertex(lines, sub(sub(b.position, r), u), lo, hi, colour);
        vertex(lines, sub(add(b.position, r), u), hi, hi, colour);
        vertex(lines, add(add(b.position, r), u), hi, lo, colour);
        vertex(lines, add(sub(b.position, r), u), lo, lo, colour);
        lines.indices.insert(lines.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
        batch_keep_finite(lines, mark);
    }
    line_batch_push_range(lines, stroke, first, 0, 0, 0, 1);
}

} // namespace

void gel_effects_frame(GelState& state, std::vector<GelBlob>& blobs, std::vector<double>& spray_times,
                       const GelInputs& in, zframe::LineBatch& lines) {
    const double now = in.now;
    const double step = now - state.last_time;
    // A clock that stands still, runs backwards or isn't finite moves nothing, and a long gap
    // counts as 0.1 s: a step of 0.25 becomes 0.1.
    const auto dt = static_cast<float>(std::isfinite(step) ? std::clamp(step, 0.0, 0.1) : 0.0);
    state.last_time = now;
    GelCoat& coat = state.coat;
    if (in.coat_reset) {
        // The coat lies at the old level's coordinates; its texture is kept and filled again.
        coat.surfaces.clear();
        std::fill(coat.coverage.begin(), coat.coverage.end(), uint8_t{0});
        coat.polygons.clear();
    }
    // An empty quality compares unequal to both true and false, so the first frame comes through
    // here and gives the coverage its size.
    if (coat.quality != in.high_quality) coat_quality_set(coat, in.high_quality, in);

    // A player whose last spray event is more than 0.12 s old stopped spraying: its sound stops once.
    for (std::size_t i = 0; i < spray_times.size(); ++i) {
        double& t = spray_times[i];
        // The negated tests also skip a NaN time. A spray at 10.0 is stopped at 10.13, and the -1
        // written then keeps later frames from stopping it again.
        if (!(t >= 0) || !(now - t > 0.12)) continue;
        t = -1;
        if (in.sound_stop) in.sound_stop(static_cast<int32_t>(std::min<std::size_t>(i + 1, INT32_MAX)), 7);
    }

    const bool busy = in.hits_pending || !blobs.empty();
    if (!in.world || !(busy || !coat.polygons.empty() || coat.dirty)) return;
    // A blob that struck something goes: the hit records make the coat, not the blobs.
    std::vector<uint8_t> gone(blobs.size(), 0);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        GelBlob& b = blobs[i];
        // Gravity changes the velocity before the move uses it: at 800 and a 0.1 s step the blob
        // loses 80 units a second and falls 8 units further.
        b.velocity.z -= in.gravity * dt;
        const Vec3 target = add(b.position, mul(b.velocity, dt));
        if (!finite(b.position) || !finite(target) || !(now - b.spawn < 3)) {
            gone[i] = 1;
            continue;
        }
        const zpart::FxTrace t = in.world->fx_trace_line({b.position.x, b.position.y, b.position.z},
                                                         {target.x, target.y, target.z});
        b.position = {t.end[0], t.end[1], t.end[2]};
        if (!(t.fraction >= 1)) gone[i] = 1;
    }
    std::size_t index = 0;
    // The flags are matched to the blobs by counting calls, so `gone` must keep the blobs' order
    // and nothing may be added or removed between the two loops.
    std::erase_if(blobs, [&](const GelBlob&) { return gone[index++] != 0; });

    if (!state.stroke) {
        std::optional<std::vector<uint8_t>> px = in.stroke_pixels ? in.stroke_pixels() : std::nullopt;
        if (!px || px->size() != 256u * 256u * 4u || !in.port) return;
        auto made = in.port->create_texture(256, 256, *px, zframe::kSamplerLinearClamp);
        if (!made) return; // tried again next frame
        state.stroke = *made;
    }
    const double wait = in.high_quality ? 0.1 : 0.2;
    // A clock set back behind the last update counts as due; otherwise a coat updated at 500 would
    // wait for the clock to pass 500 again. The returns above leave dirty set, so a missing stroke
    // texture only delays the update.
    if (coat.dirty && (now < coat.last_update || now - coat.last_update >= wait)) {
        coat.dirty = false;
        coat.last_update = now;
        if (in.coat_update) in.coat_update(coat);
    }
    coat_draw(coat, lines);
    blobs_draw(blobs, *state.stroke, in.view, lines);
}

} // namespace zorva::view
