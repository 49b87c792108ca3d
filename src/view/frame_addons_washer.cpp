/*
 * Ages the power washer's streams and droplets, turns the live streams into ribbons with spray
 * quads along them, and reports where water lands through the wash callback. A jet is first
 * reduced to a small curve, which the ribbon and its spray both sample, so they follow the same
 * path. Random-looking placement comes from a hash of jet and quad numbers plus the clock, so no
 * spray particles are stored. Washing doesn't depend on drawing: the early exits call it as well.
 */
#include "src/view/frame_addons_washer.h"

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

Vec3 lerp(Vec3 a, Vec3 b, float f) {
    return add(a, mul(sub(b, a), f));
}

struct Quality {
    std::size_t droplet_cap;
    uint32_t samples;
    float jet_alpha;
    uint32_t spray;
    uint8_t spray_alpha;
};
// Samples are segments per jet: low quality makes 22 vertices and 60 indices for each ribbon, high
// quality 34 and 96.
constexpr Quality kLow{48, 10, 225, 6, 195}, kHigh{120, 16, 200, 14, 185};

// One jet's curve from the nozzle: toward the aim first, then bending onto the point it reaches.
struct Jet {
    Vec3 n, c, p;
    float dist;
    // Blends two straight runs from the nozzle, one to c and one to p. The weight grows with
    // distance travelled and is full after 48 units: with dist 96 the jet is half bent at s = 0.25
    // and runs on the line to p from s = 0.5.
    Vec3 at(float s) const {
        return lerp(add(n, mul(sub(c, n), s)), add(n, mul(sub(p, n), s)), std::min(dist * s / 48, 1.0f));
    }
};

Jet jet_of(Vec3 nozzle, const std::optional<Vec3>& aim, Vec3 point) {
    const float dist = length(sub(point, nozzle));
    // With an aim, c lies at most 48 units ahead along it. Without one it is the midpoint, which
    // is on the line to the target, so the jet stays straight.
    const Vec3 c = aim ? add(nozzle, mul(*aim, std::min(dist, 48.0f))) : mul(add(nozzle, point), 0.5f);
    return {nozzle, c, point, dist};
}

uint8_t byte_clamped(float v) {
    // This form sends NaN to 0 as well, so the cast below sees just values a byte can hold.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

void jet_ribbon(const Jet& jet, uint32_t n, uint32_t j, float width, float alpha_scale,
                const WasherInputs& in, zframe::LineBatch& lines) {
    const auto base = static_cast<uint32_t>(lines.vertices.size());
    const auto now = static_cast<float>(in.now);
    for (uint32_t k = 0; k <= n; ++k) {
        const float s = static_cast<float>(k) / static_cast<float>(n);
        const Vec3 x = jet.at(s);
        // The direction is taken between the neighbouring samples; at both ends the missing
        // neighbour is replaced by the sample itself. Testing k == 0 keeps the unsigned k - 1 from
        // wrapping.
        const Vec3 t = sub(jet.at(static_cast<float>(std::min(k + 1, n)) / static_cast<float>(n)),
                           jet.at(static_cast<float>(k == 0 ? 0 : k - 1) / static_cast<float>(n)));
        Vec3 side = normalize_or_zero(cross(t, sub(in.view.eye, x)));
        // A normalized vector has squared length 1, a failed one 0. Looking straight along the jet
        // gives no sideways direction, so the ribbon falls back to the vertical.
        if (!(dot(side, side) > 0.5f)) side = {0, 0, 1};
        // Half the ribbon's width: it grows from 1.6 to 4.5 along the jet, with two waves running
        // toward the end and a flare over the last 15 percent. At s = 1 with both waves at zero it
        // is 2.5 * 4.5 = 11.25 times the width factor.
        const float w = (1 + 0.25f * std::sin(31 * s - 31 * now + static_cast<float>(j)) +
                         0.12f * std::sin(47 * s - 53 * now) + 1.5f * std::max(0.0f, (s - 0.85f) / 0.15f)) *
                        (1.6f + 2.9f * s) * width;
        const uint32_t colour = pack_colour(
            150, 200, 235, byte_clamped(std::min(6 * (1 - s), 1.0f) * std::min(12 * s, 1.0f) * alpha_scale));
        vertex(lines, sub(x, mul(side, w)), 0.50390625f, 0.75f, colour);
        vertex(lines, add(x, mul(side, w)), 0.99609375f, 0.75f, colour);
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t a = base + 2 * k;
        // Neighbouring segments share their pair of vertices; the first uses (0,1,3) and (0,3,2),
        // counted from base.
        lines.indices.insert(lines.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
}

} // namespace

uint32_t washer_hash(uint32_t x) {
    // Unsigned arithmetic wraps by definition, so the same input gives the same value from 0 to
    // 65535 in every frame.
    uint32_t h = x ^ 1540483477u;
    h ^= h >> 15;
    h *= 739982445u;
    return (h ^ (h >> 12)) & 65535u;
}

void power_washer_frame(WasherState& state, std::vector<WasherStream>& streams,
                        std::vector<WaterDroplet>& droplets, const WasherInputs& in,
                        zframe::LineBatch& lines) {
    const double now = in.now;
    const double step = now - state.last_time;
    const auto dt = static_cast<float>(std::isfinite(step) ? std::clamp(step, 0.0, 0.1) : 0.0);
    state.last_time = now;
    const Quality& q = in.low_quality ? kLow : kHigh;

    // A broken time turns the stream off: it neither draws nor washes.
    for (WasherStream& s : streams)
        if (s.mode != 0 && !(now - s.last_time <= 0.5)) s.mode = 0;
    for (WaterDroplet& d : droplets) {
        d.velocity.z -= in.gravity * dt;
        d.position = add(d.position, mul(d.velocity, dt));
    }
    std::erase_if(droplets, [&](const WaterDroplet& d) {
        return !(now - d.spawn < 0.45) || !finite(d.position) || !finite(d.velocity);
    });
    // Drops from the front of the list: with 130 droplets at high quality the first ten go.
    if (droplets.size() > q.droplet_cap)
        droplets.erase(droplets.begin(),
                       droplets.begin() + static_cast<std::ptrdiff_t>(droplets.size() - q.droplet_cap));

    const bool spraying =
        std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s.mode != 0; });
    auto wash = [&] {
        if (!in.wash) return;
        for (const WasherStream& s : streams) {
            // Washing stops 0.2 s after a stream's last update, while its jets stay visible up to
            // 0.5 s.
            if (s.mode == 0 || !(now - s.last_time < 0.2)) continue;
            const std::size_t count = std::min<std::size_t>(s.point_count, s.points.size());
            for (std::size_t j = 0; j < count; ++j)
                if (finite(s.points[j])) in.wash(s.points[j], 44);
        }
    };
    if (droplets.empty() && !spraying) return wash();
    if (!state.stroke) {
        std::optional<std::vector<uint8_t>> px = in.stroke_pixels ? in.stroke_pixels() : std::nullopt;
        if (!px || px->size() != 256u * 256u * 4u || !in.port) return wash();
        auto made = in.port->create_texture(256, 256, *px, zframe::kSamplerLinearClamp);
        if (!made) return wash(); // tried again next frame
        state.stroke = *made;
    }

    // Every spraying player's jets, by its nozzle; a player the client does not know is skipped.
    std::vector<std::pair<Jet, uint32_t>> jets;
    // Runs parallel to `jets`: an entry must be added to both or neither, as the ribbon loop reads
    // them by one index.
    std::vector<float> widths;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const WasherStream& s = streams[i];
        if (s.mode == 0) continue;
        Vec3 nozzle;
        std::optional<Vec3> aim;
        // The local nozzle is placed from the view, 34 units ahead and 9 below the eye. Other
        // players sit at entity slot + 1 and get no aim, hence straight jets.
        if (i == in.local_player) {
            nozzle = sub(add(in.view.eye, mul(in.view.forward, 34)), mul(in.view.up, 9));
            aim = in.view.forward;
        } else if (in.client && i + 1 < in.client->entities.size()) {
            nozzle = add(in.client->entities[i + 1].origin, {0, 0, 16});
        } else {
            continue;
        }
        if (!finite(nozzle)) continue;
        // The count comes from a server's line: no more than the record's eight points.
        const std::size_t count = std::min<std::size_t>(s.point_count, s.points.size());
        for (std::size_t j = 0; j < count; ++j) {
            // A point too far to measure makes no jet.
            if (!finite(s.points[j]) || !std::isfinite(length(sub(s.points[j], nozzle)))) continue;
            jets.emplace_back(jet_of(nozzle, aim, s.points[j]), static_cast<uint32_t>(j));
            widths.push_back(s.mode == 1 ? 1.0f : 0.7f);
        }
    }
    const auto first = static_cast<uint32_t>(lines.indices.size());
    for (std::size_t i = 0; i < jets.size(); ++i) {
        const BatchMark mark = batch_mark(lines);
        jet_ribbon(jets[i].first, q.samples, jets[i].second, widths[i], q.jet_alpha, in, lines);
        batch_keep_finite(lines, mark);
    }
    const zframe::TextureId stroke = *state.stroke;
    // High quality gives the ribbons a range of their own with other settings than the spray. At
    // low quality nothing is pushed here and sprays_first stays at `first`, so the last push
    // covers ribbons, spray and droplets together.
    if (!in.low_quality) line_batch_push_range(lines, stroke, first, 0, 0, 0, 1);
    const auto sprays_first = in.low_quality ? first : static_cast<uint32_t>(lines.indices.size());

    const auto now_f = static_cast<float>(now);
    for (const auto& [jet, j] : jets) {
        const BatchMark mark = batch_mark(lines);
        const uint32_t seed = 0u - 161265237u * j;
        for (uint32_t m = 0; m < q.spray; ++m) {
            const float r = static_cast<float>(washer_hash(seed + 1401181199u * m)) / 65535.0f;
            // Quads are spaced evenly along the jet and run its length three times a second; the
            // fraction wraps them back to the nozzle. With 6 quads, m = 3, time 0.25 and r = 0, v
            // is 1.25 and s is 0.25.
            const float v = r * 0.03f + 3 * now_f + static_cast<float>(m) / static_cast<float>(q.spray);
            const float s = v - std::floor(v);
            const uint32_t b = 2654435769u * m;
            const float q1 = static_cast<float>(washer_hash(b + 3964193269u)) / 65535.0f - 0.5f;
            const float q2 = static_cast<float>(washer_hash(b + 2175735113u)) / 65535.0f - 0.5f;
            // The scatter widens with the square of s: up to 1 unit each way at the nozzle, 5.5 at
            // the end.
            const Vec3 p =
                add(jet.at(s), mul(add(mul(in.view.right, q1), mul(in.view.up, q2)), 9 * s * s + 2));
            line_batch_tinted_quad(lines, p, in.view.right, in.view.up, 1.4f * s + 0.8f, q.spray_alpha);
        }
        batch_keep_finite(lines, mark);
    }
    for (const WaterDroplet& d : droplets) {
        const BatchMark mark = batch_mark(lines);
        // Age as a share of the 0.45 s life: the quad grows from 1.6 to 3.1 while its alpha falls
        // from 200 to 0.
        const auto t = static_cast<float>((now - d.spawn) / 0.45);
        line_batch_tinted_quad(lines, d.position, in.view.right, in.view.up, 1.5f * t + 1.6f,
                               byte_clamped((1 - t) * 200));
        batch_keep_finite(lines, mark);
    }
    line_batch_push_range(lines, stroke, sprays_first, 0, 0);
    wash();
}

} // namespace zorva::view
