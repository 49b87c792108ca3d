/*
 * Draws the portal shots, rail beams and hook chains as textured quads appended to the frame's
 * line batch, with textures computed in code. Each frame function drops or skips the records it
 * cannot draw, gets its textures, notes the batch's index count, writes its quads and closes them
 * with a range starting at that count. The portal and rail functions erase expired records from
 * the caller's vector; the hook function only reads the client state. Rail and hook quads go
 * through `QuadSpan`, which makes the batch longer than its contents, so it must be flushed before
 * anything else measures or extends the batch.
 */
#include "src/view/frame_addons_beams.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::view {

namespace {

using namespace geometry;

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Truncated toward zero and held to 0..cap; NaN gives 0.
uint32_t count_of(float v, uint32_t cap) {
    if (!(v > 0)) return 0;
    // The cap is tested before the cast because converting a float too large for the integer type
    // is undefined; infinity therefore gives `cap`.
    if (v >= static_cast<float>(cap)) return cap;
    return static_cast<uint32_t>(v);
}

uint32_t rgb(const std::array<uint8_t, 3>& c) {
    return pack_colour(c[0], c[1], c[2], 0);
}

uint32_t first_index(const zframe::LineBatch& b) {
    return static_cast<uint32_t>(b.indices.size());
}

// The stages that say so close with a range even when every record was skipped.
void push_range_always(zframe::LineBatch& b, zframe::TextureId texture, uint32_t first, uint8_t blend) {
    // The count is what the batch gained since `first`, so room that a `QuadSpan` has not yet
    // given back would be counted as quads.
    b.ranges.push_back(zframe::LineRange{texture, first, first_index(b) - first, blend, 0, 0, 0});
}

// Two unit vectors perpendicular to `d` and to each other (zero when `d` is).
std::pair<Vec3, Vec3> perpendiculars(Vec3 d) {
    // The reference axis must not be nearly parallel to `d`, or the cross product shrinks to
    // nothing. For d = (0, 0, 1) the x axis is taken and the first result is (0, 1, 0).
    const Vec3 ref = std::fabs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 c = cross(d, ref);
    const float l = length(c);
    // A huge surface normal overflows its cross product: no fan rather than a broken one.
    if (!(l > 0) || !std::isfinite(l)) return {};
    const Vec3 u = mul(c, 1 / l);
    return {u, cross(d, u)};
}

// In radians, about 137.5 degrees. Steps of this angle spread points round a circle without lining
// them up; the portal burst and the rail sparks both use it.
constexpr float kGoldenAngle = 2.39996f;

// Quads laid out as `line_batch_quad` lays them but written in place: a 3000-unit beam makes some 1,800
// quads. The batch grows a block at a time, small enough to stay in the cache while the block's quads
// overwrite its fresh storage, and checks its room once a block rather than once a vertex. `flush` gives
// back the room no quad took, before anything else touches the batch.
class QuadSpan {
public:
    // A quad's look: its two half-axes and its colour with alpha.
    struct Shape {
        // The corners lie at the centre plus or minus `a` and `b`, so a quad is twice as long as
        // each axis. The hook links set these along and across the chain instead of taking the
        // view's axes.
        Vec3 a, b;
        uint32_t colour = 0;
    };
    QuadSpan(zframe::LineBatch& b, const BeamView& view) : b_(b), right_(view.right), up_(view.up) {}
    // A copy would flush the same batch again from its own counts and cut it at the wrong length.
    QuadSpan(const QuadSpan&) = delete;
    QuadSpan& operator=(const QuadSpan&) = delete;
    ~QuadSpan() { flush(); }
    // A camera-facing quad of half-size `size`.
    Shape facing(float size, uint32_t rgb, float alpha) const {
        return {mul(right_, size), mul(up_, size),
                (rgb & 0x00FFFFFFu) | uint32_t{colour_alpha_byte(std::clamp(alpha, 0.0f, 1.0f))} << 24};
    }
    void put(Vec3 c, float size, uint32_t rgb, float alpha) { put(c, facing(size, rgb, alpha)); }
    void put(Vec3 c, const Shape& s) {
        // Both are 0 at the start and after a flush, so the first quad also goes through `grow`,
        // which reads where the batch ends. The pointers below are taken after it because a resize
        // can move the storage.
        if (v_ == v_end_) grow();
        zframe::LineVertex* v = &b_.vertices[v_];
        auto at = [&](zframe::LineVertex& out, Vec3 p, float u, float w) {
            out.position = {p.x, p.y, p.z};
            out.uv = {u, w};
            out.colour = s.colour;
        };
        at(v[0], sub(sub(c, s.a), s.b), 0, 0);
        at(v[1], sub(add(c, s.a), s.b), 1, 0);
        at(v[2], add(add(c, s.a), s.b), 1, 1);
        at(v[3], add(sub(c, s.a), s.b), 0, 1);
        // Indices count from the start of the batch, not of the block: a quad whose first vertex
        // is 8 writes 8, 9, 10 and 8, 10, 11.
        const auto n = static_cast<uint32_t>(v_);
        uint32_t* i = &b_.indices[i_];
        i[0] = n, i[1] = n + 1, i[2] = n + 2, i[3] = n, i[4] = n + 2, i[5] = n + 3;
        v_ += 4;
        i_ += 6;
    }
    void flush() {
        // `v_end_` is nonzero only while the span holds room. Without this test the destructor,
        // which runs after the closing range is pushed, would cut an already flushed batch down to
        // nothing.
        if (v_end_ == 0) return;
        b_.vertices.resize(v_);
        b_.indices.resize(i_);
        v_ = v_end_ = i_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 128; // quads: 12 KB of vertices
    void grow() {
        if (v_end_ == 0)
            v_ = b_.vertices.size(), i_ = b_.indices.size(); // after a flush the batch may change
        // A batch of 40 vertices and 60 indices grows to 552 and 828; if one quad is then put,
        // `flush` leaves 44 and 66.
        v_end_ = v_ + 4 * kBlock;
        b_.vertices.resize(v_end_);
        b_.indices.resize(i_ + 6 * kBlock);
    }
    zframe::LineBatch& b_;
    Vec3 right_, up_;
    std::size_t v_ = 0, v_end_ = 0, i_ = 0; // the next quad's first vertex and index; the block's end
};

// Past this size a coordinate is nowhere near a map, and the sums of a beam's quads could stop being
// numbers: only then are its corners checked one by one.
constexpr float kSafeCoordinate = 1e15f;

// NaN fails these comparisons too, so a broken value also sends its beam to the corner check.
bool within_safe(Vec3 v) {
    return std::fabs(v.x) < kSafeCoordinate && std::fabs(v.y) < kSafeCoordinate &&
           std::fabs(v.z) < kSafeCoordinate;
}

// The spiral turns a sixteenth of a circle every point: its angles repeat, and so do their sines.
struct SpiralTurn {
    std::array<float, 16> cos{}, sin{};
    SpiralTurn() {
        constexpr float kTurn = 2 * std::numbers::pi_v<float>;
        for (uint32_t k = 0; k < 16; ++k) {
            // Points stand 3 units apart and a full turn takes 48 units: k = 4 is a quarter turn
            // and k = 16 would be back at the start, which is why the reader can index with `k %
            // 16`.
            const float angle = 3 * static_cast<float>(k) / 48 * kTurn;
            cos[k] = std::cos(angle);
            sin[k] = std::sin(angle);
        }
    }
};

} // namespace

std::vector<uint8_t> addon_glow_pixels() {
    std::vector<uint8_t> px(16 * 16 * 4, 255);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // The centre falls between the four middle pixels, which get an alpha of 209. The
            // outermost rows and columns lie more than 7.5 away and get 0, so clamped sampling has
            // no bright edge to smear.
            const float d = std::sqrt((j - 7.5f) * (j - 7.5f) + (i - 7.5f) * (i - 7.5f));
            const float a = std::max(0.0f, 1 - d / 7.5f);
            px[static_cast<std::size_t>((i * 16 + j) * 4 + 3)] =
                static_cast<uint8_t>(std::clamp(a * a * 255, 0.0f, 255.0f));
        }
    return px;
}

namespace {

uint8_t shade_byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

template <typename F> std::vector<uint8_t> hook_pixels(F&& pixel) {
    std::vector<uint8_t> px(16 * 16 * 4, 0);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Pixel centres map to -0.9375 through 0.9375 on both axes. The buffer starts fully
            // transparent, so a callback that returns early leaves its pixel empty.
            const float x = (static_cast<float>(j) + 0.5f) * 0.125f - 1;
            const float y = (static_cast<float>(i) + 0.5f) * 0.125f - 1;
            pixel(x, y, &px[static_cast<std::size_t>((i * 16 + j) * 4)]);
        }
    return px;
}

} // namespace

std::vector<uint8_t> hook_link_pixels() {
    return hook_pixels([](float x, float y, uint8_t* p) {
        // Dividing y by 0.62 makes the ring an ellipse, longer along x. The band from 0.55 to 0.98
        // is kept, brightest near its middle at 0.76 and lighter toward negative y.
        const float e = std::sqrt(x * x + (y / 0.62f) * (y / 0.62f));
        if (e < 0.55f || e >= 0.98f) return;
        const float s = 1 - 3 * std::fabs(e - 0.76f) - 0.25f * y;
        p[0] = shade_byte(92 * s);
        p[1] = shade_byte(78 * s);
        p[2] = shade_byte(62 * s);
        p[3] = 255;
    });
}

std::vector<uint8_t> hook_head_pixels() {
    return hook_pixels([](float x, float y, uint8_t* p) {
        // The shaft narrows toward positive x, from a half-width of about 0.48 at x = -0.9 to 0.06
        // at x = 1. The two barbs start near x = 0.1 and slant back as they leave the middle line.
        const bool shaft = x > -0.9f && std::fabs(y) < 0.22f * std::max(1 - x, 0.0f) + 0.06f;
        const float up = y - 0.15f, down = -0.15f - y;
        const bool upper = up > 0 && up < 0.75f && std::fabs(0.9f * up + (x - 0.1f)) < 0.16f;
        const bool lower = down > 0 && down < 0.75f && std::fabs((x - 0.1f) + 0.9f * down) < 0.16f;
        if (!shaft && !upper && !lower) return;
        const float s = 0.7f + 0.3f * (1 - std::fabs(y));
        p[0] = shade_byte(120 * s);
        p[1] = shade_byte(112 * s);
        p[2] = shade_byte(100 * s);
        p[3] = 255;
    });
}

BatchMark batch_mark(const zframe::LineBatch& lines) {
    return {lines.vertices.size(), lines.indices.size()};
}

void batch_keep_finite(zframe::LineBatch& lines, BatchMark mark) {
    for (std::size_t v = mark.vertices; v < lines.vertices.size(); ++v) {
        const auto& p = lines.vertices[v].position;
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
        // One bad corner takes out everything since the mark. Vertices and indices go together, so
        // no index is left pointing at a removed vertex.
        lines.vertices.resize(mark.vertices);
        lines.indices.resize(mark.indices);
        return;
    }
}

BeamView beam_view_of(const ViewBlock& view) {
    const auto av = zcore::angle_vectors(view.angles.x, view.angles.y, view.angles.z);
    return {view.origin, av.forward, av.right, av.up};
}

bool addon_texture_ensure(std::optional<zframe::TextureId>& slot, FrameRenderPort* port, uint32_t size,
                          const std::function<std::vector<uint8_t>()>& pixels) {
    if (slot) return true;
    if (!port) return false;
    // `pixels` runs only when a texture has to be made, and its buffer must hold size x size RGBA
    // pixels. The slot is filled only on success, which is what allows another try.
    auto made = port->create_texture(size, size, pixels(), zframe::kSamplerLinearClamp);
    if (!made) return false;
    slot = *made;
    return true;
}

void portal_effects_frame(std::vector<PortalEvent>& events, double now, const BeamView& view,
                          BeamTextures& textures, FrameRenderPort* port, const PortalSoundFn& sound,
                          zframe::LineBatch& lines) {
    // A record with a broken point or time never draws nor sounds.
    std::erase_if(events, [&](const PortalEvent& e) {
        // The range test is negated so that a NaN age is erased as well; a record timed after
        // `now` goes too.
        const double age = now - e.time;
        return !(age >= 0 && age < 0.8) || !finite(e.start) || !finite(sub(e.end, e.start));
    });
    if (events.empty()) return;
    std::vector<const PortalEvent*> arrived;
    for (PortalEvent& e : events)
        if (!e.sound_played && e.kind <= 1 && now - e.time >= 0.12) {
            // Marked once the shot has arrived, even if no sound function was given, so it cannot
            // sound twice. This comes before the texture check: a missing glow texture does not
            // silence the arrival.
            e.sound_played = true;
            arrived.push_back(&e);
        }
    if (sound)
        for (const PortalEvent* e : arrived) sound(e->kind == 1 ? 1 : 2, e->portal & 1, e->end);
    if (!addon_texture_ensure(textures.glow, port, 16, addon_glow_pixels)) return;
    static constexpr uint8_t kColours[8][3] = {{40, 130, 255}, {255, 140, 20}, {60, 230, 90},
                                               {180, 70, 255}, {40, 230, 230}, {240, 50, 50},
                                               {250, 230, 40}, {240, 60, 200}};
    const uint32_t first = first_index(lines);
    for (const PortalEvent& e : events) {
        const BatchMark mark = batch_mark(lines);
        const auto a = static_cast<float>(now - e.time);
        // Each colour set holds two neighbouring entries, and kind 2 takes the opposite one of the
        // pair: set 1 with portal 0 gives index 2 for kinds 0 and 1, but index 3 for kind 2.
        const std::size_t index = (e.colour_set & 3u) * 2u + (((e.kind == 2) ? 1u : 0u) ^ (e.portal & 1u));
        const uint32_t colour = pack_colour(kColours[index][0], kColours[index][1], kColours[index][2], 0);
        const Vec3 span = sub(e.end, e.start);
        if (e.kind <= 1 && a < 0.12f) {
            // Named, not bound: clang 14 lambdas cannot capture structured bindings.
            const std::pair<Vec3, Vec3> axes = perpendiculars(normalize_or_zero(span));
            const Vec3 u = axes.first, v = axes.second;
            // The flight lasts 0.12 seconds, so at a = 0.06 the head is halfway. The 31 trailing
            // quads each sit 0.006 of the path further back on a helix of radius 2, held at the
            // start point while the shot is young.
            const float p = std::max(a / 0.12f, 0.0f);
            auto at = [&](float along, float phase) {
                return add(add(e.start, mul(span, along)),
                           mul(add(mul(u, std::sin(phase)), mul(v, std::cos(phase))), 2));
            };
            line_batch_quad(lines, at(p, 65 * a), view.right, view.up, 7, colour, 1);
            for (int i = 1; i <= 31; ++i) {
                const float fi = static_cast<float>(i);
                line_batch_quad(lines, at(std::max(p - 0.006f * fi, 0.0f), 65 * a + 0.65f * fi), view.right,
                                view.up, 2.5f, colour, 1 - fi / 35);
            }
            batch_keep_finite(lines, mark);
            continue;
        }
        // Time since the burst began: kind 2 bursts at once, the others after their flight. Alpha
        // reaches 0 at b = 0.55 and is held there until the record expires.
        const float b = e.kind == 2 ? a : a - 0.12f;
        const float fade = 1 - b / 0.55f;
        // Kind 0 closes in from radius 12 to 0, while the others open from 8 to about 49 over the
        // fade.
        const float radius = e.kind == 0 ? 12 * fade : 75 * b + 8;
        const float size = e.kind == 0 ? 2.0f : 3.5f;
        for (int i = 0; i < 40; ++i) {
            const float fi = static_cast<float>(i);
            // z runs from 1 down to -0.95 in even steps while the angle turns, which spreads the
            // 40 points over a sphere.
            const float phi = kGoldenAngle * fi, z = 1 - fi / 20;
            const float r = std::sqrt(std::max(1 - z * z, 0.0f));
            const Vec3 p = add(e.end, mul(Vec3{r * std::cos(phi), r * std::sin(phi), z}, radius));
            line_batch_quad(lines, p, view.right, view.up, size, colour, std::max(fade, 0.0f));
        }
        batch_keep_finite(lines, mark);
    }
    push_range_always(lines, *textures.glow, first, 2);
}

void rail_beams_frame(std::vector<RailBeam>& beams, double now, const BeamView& view, BeamTextures& textures,
                      FrameRenderPort* port, zframe::LineBatch& lines) {
    std::erase_if(beams, [&](const RailBeam& b) {
        // The difference is tested as well as the ends, since two finite ends can lie further
        // apart than a float can hold.
        return !(b.time <= now && now - b.time < 2) || !finite(b.start) || !finite(sub(b.end, b.start)) ||
               !finite(b.normal);
    });
    if (beams.empty()) return;
    if (!addon_texture_ensure(textures.glow, port, 16, addon_glow_pixels)) return;
    const uint32_t first = first_index(lines);
    QuadSpan quads(lines, view);
    for (const RailBeam& beam : beams) {
        const auto age = static_cast<float>(now - beam.time);
        // Beams stay in the list for two seconds but are drawn only during the first.
        if (!(age < 1)) continue;
        const BatchMark mark = batch_mark(lines);
        bool safe = within_safe(beam.start) && within_safe(beam.end) && within_safe(beam.normal);
        const Vec3 span = sub(beam.end, beam.start);
        const float len = length(span);
        const std::size_t bodies = std::min(beam.pierce_points.size(), kMaxRailBurstPoints);
        const float core = std::max(0.0f, 1 - 2 * age);
        // One core quad about every 4 units: a 3000-unit beam has n = 750 and 751 quads, plus 1000
        // for the spiral. `n` is at least 2, so the division by it below is defined. Past the cap
        // the core spreads out but still reaches the end, whereas the spiral stops after 1024
        // points, about 3072 units.
        uint32_t n = count_of(len * 0.25f, 2048);
        if (n < 3) n = 2;
        const uint32_t spiral = len >= 1 ? count_of(len / 3, 1024) : 0;
        if (core > 0) {
            const QuadSpan::Shape look = quads.facing(1.6f, rgb(beam.core_colour), core);
            for (uint32_t k = 0; k <= n; ++k)
                quads.put(add(beam.start, mul(span, static_cast<float>(k) / static_cast<float>(n))), look);
        }
        if (len >= 1) {
            static const SpiralTurn turn;
            const Vec3 d = mul(span, 1 / len);
            const auto [u, w] = perpendiculars(d);
            const float radius = 4 + 6 * age;
            const QuadSpan::Shape look = quads.facing(2.2f, rgb(beam.spiral_colour), (1 - age) * 0.8f);
            for (uint32_t k = 0; k < spiral; ++k) {
                const float s = 3 * static_cast<float>(k);
                const Vec3 p = add(add(beam.start, mul(d, s)),
                                   mul(add(mul(u, turn.cos[k % 16]), mul(w, turn.sin[k % 16])), radius));
                quads.put(p, look);
            }
        }
        // A zero normal means there is no surface to mark, so neither flare nor sparks are drawn.
        if (length(beam.normal) > 0.5f) {
            const float fade = std::max(0.0f, 1 - 0.5f * age);
            const Vec3 at = add(beam.end, beam.normal);
            quads.put(at, 6, rgb(beam.spiral_colour), fade * 0.7f);
            quads.put(at, 2.5f, rgb(beam.core_colour), fade);
            if (age < 0.6f) {
                const auto [p, q] = perpendiculars(beam.normal);
                for (int r = 0; r < 16; ++r) {
                    const float angle = static_cast<float>(r) * kGoldenAngle;
                    // Speeds run from 60 to 200 in steps of 14. Multiplying by 37 before the
                    // remainder scrambles their order, so neighbouring sparks differ: r = 0 gives
                    // 60 and r = 1 gives 116.
                    const auto speed = static_cast<float>(60 + 14 * ((37 * r) % 11));
                    Vec3 pos = add(beam.end, mul(add(add(mul(p, std::cos(angle)), mul(q, std::sin(angle))),
                                                     mul(beam.normal, 1.2f)),
                                                 speed * age));
                    pos.z -= 400 * age * age;
                    quads.put(pos, 1.4f, pack_colour(255, 220, 150, 0), 1 - age / 0.6f);
                }
            }
        }
        if (age < 0.5f) {
            // The points come from a server's line: a beam bursts at no more than 256 bodies.
            for (std::size_t i = 0; i < bodies; ++i) {
                const Vec3 pp = beam.pierce_points[i];
                if (!finite(pp)) continue;
                // Pierce points count toward the beam's safety too, because their quads are
                // covered by the same corner check.
                safe = safe && within_safe(pp);
                for (int k = 0; k < 8; ++k) {
                    const float angle = 0.785f * static_cast<float>(k);
                    const Vec3 pos =
                        add(pp, {std::cos(angle) * 50 * age, std::sin(angle) * 50 * age, 25 * age});
                    quads.put(pos, 2.5f, pack_colour(160, 10, 10, 0), 1 - 2 * age);
                }
            }
        }
        // Must come before the corner check and the next beam's mark; both read the batch's sizes,
        // which include unused room until now.
        quads.flush();
        if (!safe) batch_keep_finite(lines, mark);
    }
    push_range_always(lines, *textures.glow, first, 2);
}

void hook_chains_frame(const zclient::ClientState& client, uint64_t local_player, const BeamView& view,
                       BeamTextures& textures, FrameRenderPort* port, zframe::LineBatch& lines) {
    if (client.hooks.empty()) return;
    if (!textures.hook_link || !textures.hook_head) {
        // Both or neither: a half-made pair is made again whole next frame.
        BeamTextures made;
        if (!addon_texture_ensure(made.hook_link, port, 16, hook_link_pixels) ||
            !addon_texture_ensure(made.hook_head, port, 16, hook_head_pixels))
            return;
        textures.hook_link = made.hook_link;
        textures.hook_head = made.hook_head;
    }
    const Vec3 hand = sub(add(add(view.eye, mul(view.forward, 40)), mul(view.right, 4)), mul(view.up, 11));
    struct Head {
        Vec3 at, d, side;
    };
    std::vector<Head> heads;
    const uint32_t first = first_index(lines);
    QuadSpan links(lines, view);
    for (const zclient::Hook& hook : client.hooks) {
        if (!finite(hook.position)) continue;
        Vec3 start;
        // A key is one less than its owner's entity index, so key 0 reads `entities[1]`. The local
        // player's chain starts at the hand point below the eye instead.
        if (hook.key == local_player)
            start = hand;
        else if (uint64_t owner = uint64_t{hook.key} + 1; owner < client.entities.size())
            start = add(client.entities[owner].origin, {0, 0, 16});
        else
            continue;
        const Vec3 span = sub(hook.position, start);
        const float len = length(span);
        if (!(len >= 1) || !std::isfinite(len)) continue;
        const Vec3 d = mul(span, 1 / len);
        // `side` is perpendicular to both the chain and the line to the eye, which turns the flat
        // links toward the viewer. Looking straight along the chain leaves it zero, and the view's
        // right axis stands in.
        Vec3 side = normalize_or_zero(cross(d, sub(view.eye, start)));
        if (!(dot(side, side) > 0.5f)) side = view.right;
        // One link per 6 units, centred at 3, 9, 15 and so on. A chain shorter than 6 gets only
        // its head, and one beyond 4800 units stops at 800 links with its head still at the hook.
        const uint32_t n = count_of(len / 6, 800);
        // Links are 8.8 long at a spacing of 6, so neighbours overlap by 2.8. Every second one is
        // drawn at 0.55 of the width, like a chain link seen nearer its edge.
        const QuadSpan::Shape wide{mul(d, 4.4f), mul(side, 2.6f), 0xFFFFFFFFu};
        const QuadSpan::Shape narrow{wide.a, mul(side, 1.43f), 0xFFFFFFFFu};
        for (uint32_t k = 0; k < n; ++k)
            links.put(add(start, mul(d, 6 * (static_cast<float>(k) + 0.5f))), k % 2 == 0 ? wide : narrow);
        // Heads wait until all links are written, because they use another texture and each range
        // must cover one unbroken run of indices.
        heads.push_back({hook.position, d, side});
    }
    // Gives back the unused room before the range is measured and the heads are appended.
    links.flush();
    line_batch_push_range(lines, *textures.hook_link, first, 0, 0);
    const uint32_t head_first = first_index(lines);
    for (const Head& h : heads)
        line_batch_white_quad(lines, sub(h.at, mul(h.d, 2.8f)), mul(h.d, 7), mul(h.side, 7));
    line_batch_push_range(lines, *textures.hook_head, head_first, 0, 0);
}

} // namespace zorva::view
