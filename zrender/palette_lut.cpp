/*
 * Fills a table that gives, for each colour of 7 bits per channel, the index of the nearest
 * palette entry under one of three metrics. The palette is first converted into the metric's
 * space, then sorted by first coordinate so that each search can stop early. The table is cut into
 * runs of blue planes, which worker threads fill without locks because no two runs share a byte.
 * Points and table must be made with the same metric, since distances between different spaces
 * mean nothing.
 */
#include "zrender/palette_lut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace zrender {

namespace {

float srgb_to_linear(float c) {
    return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

// One 7-bit coordinate as the 8-bit channel it stands for: 0 stays 0 and 127 becomes 255.
uint8_t channel_of(uint32_t c7) {
    // Repeating the top bit at the bottom spreads the values over the full range: 64 becomes 128 +
    // 1 = 129.
    return static_cast<uint8_t>((c7 << 1) | (c7 >> 6));
}

// The distance's part from the first coordinate alone, computed exactly as the distance computes it, so
// that it never exceeds the whole distance (every term is non-negative and rounding is monotone).
float first_term(float a, float b, uint32_t metric) {
    float d = std::fabs(a - b);
    if (metric == 0) return d * d;
    // The full distance weights this term by 2 plus the mean of both first coordinates, which is
    // never negative, so 2 is a lower bound for any pair.
    if (metric == 1) return 2.0f * d * d;
    float l = 1.25f * d;
    return l * l;
}

// The palette points ordered by their first coordinate, so a search can walk outwards from the entry's
// own first coordinate and stop a side once that coordinate alone is farther than the best so far.
struct SortedPoints {
    // The three arrays run in parallel; `first` repeats each point's first coordinate so the
    // binary search can run on plain floats.
    std::vector<std::array<float, 3>> points;
    std::vector<uint8_t> index;
    std::vector<float> first;

    explicit SortedPoints(std::span<const std::array<float, 3>> all) {
        // Table entries are single bytes, so points past the 256th could not be named and are left
        // out.
        size_t n = std::min<size_t>(all.size(), 256);
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return all[a][0] < all[b][0]; });
        for (uint32_t i : order) {
            points.push_back(all[i]);
            index.push_back(static_cast<uint8_t>(i));
            first.push_back(all[i][0]);
        }
    }
};

// The same answer as trying every point in order: the smallest distance, the lowest index among equals.
uint8_t nearest(const SortedPoints& sp, const std::array<float, 3>& c, uint32_t metric) {
    size_t n = sp.points.size();
    if (n == 0) return 0;
    // `hi` is the first point not below the colour, and the downward walk starts just under it.
    // For first coordinates 0.1, 0.4, 0.7 and a colour at 0.5, `hi` is 2 and the walk down begins
    // at 1.
    size_t hi =
        static_cast<size_t>(std::lower_bound(sp.first.begin(), sp.first.end(), c[0]) - sp.first.begin());
    size_t lo = hi;
    float best_d = std::numeric_limits<float>::infinity();
    uint32_t best = 256;
    auto consider = [&](size_t k) {
        float d = palette_color_distance(c, sp.points[k], metric);
        if (d < best_d || (d == best_d && sp.index[k] < best)) {
            best_d = d;
            best = sp.index[k];
        }
    };
    bool down = lo > 0, up = hi < n;
    while (down || up) {
        if (up) {
            // Only a strictly greater bound ends a side. At equality a point could still tie with
            // the best and win by its lower index.
            if (first_term(c[0], sp.first[hi], metric) > best_d) {
                up = false;
            } else {
                consider(hi);
                up = ++hi < n;
            }
        }
        if (down) {
            if (first_term(c[0], sp.first[lo - 1], metric) > best_d) {
                down = false;
            } else {
                consider(lo - 1);
                down = --lo > 0;
            }
        }
    }
    return static_cast<uint8_t>(best);
}

void fill_chunk(const SortedPoints& points, uint32_t metric, uint8_t* table, uint32_t first_plane,
                uint32_t planes) {
    for (uint32_t b7 = first_plane; b7 < first_plane + planes; ++b7) {
        for (uint32_t g7 = 0; g7 < 128; ++g7) {
            // Blue picks the plane, green the row and red the byte: red 1, green 2, blue 3 lands
            // at 3 * 16384 + 2 * 128 + 1 = 49409.
            uint8_t* row = table + (uint64_t{b7} << 14) + (uint64_t{g7} << 7);
            for (uint32_t r7 = 0; r7 < 128; ++r7) {
                auto c = palette_color_convert(channel_of(r7), channel_of(g7), channel_of(b7), metric);
                row[r7] = nearest(points, c, metric);
            }
        }
    }
}

} // namespace

std::optional<int32_t> palette_lut_wanted_metric(uint32_t softemu, int32_t softemu_metric,
                                                 bool world_coloured_light) {
    if (softemu == 0) return std::nullopt;
    // An explicit choice above 2 is lowered to 2; a negative one falls through to the automatic
    // rule.
    if (softemu_metric >= 0) return std::min(softemu_metric, 2);
    // Automatic: the classic software look on white-lit maps, the perceptual metric for coloured light.
    return softemu == 3 && !world_coloured_light ? 0 : 2;
}

std::array<float, 3> palette_color_convert(uint8_t r, uint8_t g, uint8_t b, uint32_t metric) {
    std::array<float, 3> c{r / 255.0f, g / 255.0f, b / 255.0f};
    if (metric == 0) return c;
    for (float& v : c) v = srgb_to_linear(v);
    if (metric == 1) return c;
    // Both matrices have rows that keep grey neutral, so white comes out as about (1, 0, 0) and
    // the first coordinate, the one the search sorts by, follows lightness.
    float l = 0.4122214708f * c[0] + 0.5363325363f * c[1] + 0.0514459929f * c[2];
    float m = 0.2119034982f * c[0] + 0.6806995451f * c[1] + 0.1073969566f * c[2];
    float s = 0.0883024619f * c[0] + 0.2817188376f * c[1] + 0.6299787005f * c[2];
    l = std::cbrt(l);
    m = std::cbrt(m);
    s = std::cbrt(s);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float palette_color_distance(const std::array<float, 3>& a, const std::array<float, 3>& b, uint32_t metric) {
    float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    if (metric == 0) return d0 * d0 + d1 * d1 + d2 * d2;
    if (metric == 1) {
        // The weights shift with the mean red of the pair. Black against white has w = 0.5 and
        // gives 2.5 + 4 + 2.5 = 9. Distances stay squared, as only their order matters.
        float w = (a[0] + b[0]) / 2.0f;
        return (2.0f + w) * d0 * d0 + 4.0f * d1 * d1 + (3.0f - w) * d2 * d2;
    }
    float l = 1.25f * d0, bb = 1.5f * d2;
    return l * l + d1 * d1 + bb * bb;
}

uint32_t palette_lut_threads(uint32_t processors) {
    if (processors == 0) return 4;
    return std::min(processors, 16u);
}

// A power of two always divides the 128 planes evenly, so none is left over: 6 threads give 8
// chunks of 16 planes, and 200 give 128 chunks of one.
PaletteLutChunks palette_lut_chunks(uint32_t threads) {
    uint32_t count = 1;
    while (count < threads && count < 128) count <<= 1;
    return {count, 128 / count};
}

bool palette_lut_start_thread(std::vector<std::thread>& workers, std::function<void()> job) {
    try {
        // If the thread cannot start, its constructor throws and the vector keeps only the workers
        // that did, so the later joins stay correct.
        workers.emplace_back(std::move(job));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

PaletteLutBuild palette_lut_build(std::span<const std::array<float, 3>> points, uint32_t metric,
                                  uint32_t threads, const PaletteLutStart& start) {
    PaletteLutBuild out;
    out.table.assign(kPaletteLutBytes, 0);
    PaletteLutChunks chunks = palette_lut_chunks(std::max(threads, 1u));
    out.chunks = chunks.count;
    uint8_t* table = out.table.data();
    // Workers read this by reference and write through `table`, so neither may move or go away
    // before the joins.
    const SortedPoints sorted(points);
    if (chunks.count == 1) {
        fill_chunk(sorted, metric, table, 0, 128);
        out.filled_inline = 1;
        return out;
    }
    std::vector<std::thread> workers;
    workers.reserve(chunks.count);
    for (uint32_t k = 0; k < chunks.count; ++k) {
        uint32_t first = k * chunks.planes;
        auto job = [&sorted, metric, table, first, planes = chunks.planes] {
            fill_chunk(sorted, metric, table, first, planes);
        };
        // `job` is copied into the call, so it can still run below if the start fails. An empty
        // `start` makes every chunk run inline.
        if (start && start(workers, job)) {
            ++out.started;
        } else {
            // No worker for this chunk: fill it here rather than leave a hole in the table.
            job();
            ++out.filled_inline;
        }
    }
    // Also the point after which the table is complete; returning earlier would hand out bytes
    // still being written.
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
    return out;
}

std::vector<std::array<float, 3>> palette_lut_points(std::span<const uint8_t, 768> palette, uint32_t metric) {
    std::vector<std::array<float, 3>> points(256);
    for (uint32_t i = 0; i < 256; ++i)
        points[i] = palette_color_convert(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], metric);
    return points;
}

} // namespace zrender
