// The add-on weapons in the frame: the goggles' heat classes, portal shots, rail beams, hookshot chains,
// boomerang marks and stun stars, and power-washer jets, checked on the batch they leave.
#include "src/view/frame_addons.h"
#include "src/view/frame_lines.h"

#include "tests/support/zorva_view/addon_doubles.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zorva::view {
namespace {

using testing::FakeRenderer;

// Drives each add-on effect at chosen times and measures what it leaves in the line batch. Each
// rig holds the records and textures its stage keeps between frames, and its frame method empties
// the batch but not the records, so fading, expiry and one-time sounds can be followed over
// several calls. Quads are told apart by colour, by texture tile or by their order in the batch.
// The goggles tests check entity classes instead, and the last tests run the stages together
// through host_render_frame.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The view looks along +x from the origin: right is -y, up is +z.
BeamView straight_view() {
    return beam_view_of(ViewBlock{0, 0, {0, 0, 0}, {0, 0, 0}});
}

// The quads (four vertices each) whose colour's RGB is `rgb`.
std::size_t quads_of(const zframe::LineBatch& b, uint32_t rgb) {
    std::size_t n = 0;
    // Only a quad's first vertex is read, and alpha is masked off on both sides, so a fading quad
    // still counts under its colour. This needs vertices in whole groups of four; the washer's
    // ribbons share vertex pairs and cannot be counted this way.
    for (std::size_t v = 0; v < b.vertices.size(); v += 4)
        if ((b.vertices[v].colour & 0xFFFFFFu) == (rgb & 0xFFFFFFu)) ++n;
    return n;
}

uint8_t alpha_of(const zframe::LineVertex& v) {
    // Alpha is the top byte of the packed colour, above the 24 bits that quads_of compares.
    return static_cast<uint8_t>(v.colour >> 24);
}

Vec3 centre_of(const zframe::LineBatch& b, std::size_t quad) {
    Vec3 c{};
    // The mean of the four corners gives the same point whatever order the stage writes them in.
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& p = b.vertices[quad * 4 + k].position;
        c = {c.x + p[0] / 4, c.y + p[1] / 4, c.z + p[2] / 4};
    }
    return c;
}

// ---- Rail beams ----

struct RailRig {
    FakeRenderer renderer;
    BeamTextures textures;
    // The stage erases ended or broken beams from this list itself, so its size after a frame
    // shows what was kept.
    std::vector<RailBeam> beams;
    zframe::LineBatch lines;
    void frame(double now) {
        line_batch_clear(lines);
        rail_beams_frame(beams, now, straight_view(), textures, &renderer, lines);
    }
};

// The alpha of 0 has no effect here, because quads_of compares only the RGB part.
const uint32_t kCore = pack_colour(200, 230, 255, 0), kSpiral = pack_colour(40, 110, 250, 0);

TEST(RailBeams, CoreSpritesAndSpiralPointsFollowTheLength) {
    const struct {
        float length;
        // The rows fit one core sprite per 4 units plus one, with 2 to 2048 steps, and one spiral
        // point per full 3 units, at most 1024. So 100 units give 25 + 1 = 26 sprites and 33
        // points, while 10000 units reach both caps, 2049 and 1024.
        std::size_t core, spiral;
    } cases[] = {{1, 3, 0},          {100, 26, 33},       {3000, 751, 1000},
                 {4000, 1001, 1024}, {10000, 2049, 1024}, {0.5f, 3, 0}};
    for (const auto& c : cases) {
        RailRig rig;
        rig.beams.push_back(testing::rail_beam({0, 0, 0}, {c.length, 0, 0}, 10));
        rig.frame(10.1);
        EXPECT_EQ(quads_of(rig.lines, kCore), c.core) << c.length;
        EXPECT_EQ(quads_of(rig.lines, kSpiral), c.spiral) << c.length;
        // No surface: neither flash nor sparks.
        EXPECT_EQ(rig.lines.vertices.size(), (c.core + c.spiral) * 4) << c.length;
        ASSERT_EQ(rig.lines.ranges.size(), 1u);
        // One range covers the whole batch, so core and spiral go out in a single draw with the
        // same texture.
        EXPECT_EQ(rig.lines.ranges[0].index_count, rig.lines.indices.size());
        EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 2u);
        EXPECT_EQ(rig.lines.ranges[0].texture, 1u);
    }
}

TEST(RailBeams, AgeFadesTheCoreThenTheSpiralAndRemovesTheBeam) {
    RailRig rig;
    rig.beams.push_back(testing::rail_beam({0, 0, 0}, {300, 0, 0}, 10));
    // At age 0.5 s the core is gone, so vertex 0 belongs to the spiral: 300 / 3 = 100 points, each
    // with alpha 0.5 x 0.8 x 255 = 102.
    rig.frame(10.5);
    EXPECT_EQ(quads_of(rig.lines, kCore), 0u);
    ASSERT_EQ(quads_of(rig.lines, kSpiral), 100u);
    EXPECT_EQ(alpha_of(rig.lines.vertices[0]), 102); // (1 - 0.5) x 0.8
    // Drawing ends at age 1 s but the record outlives it. At age 2 s the record is erased as well.
    rig.frame(11);
    EXPECT_TRUE(rig.lines.vertices.empty());
    ASSERT_EQ(rig.lines.ranges.size(), 1u); // the range comes, empty
    EXPECT_EQ(rig.lines.ranges[0].index_count, 0u);
    EXPECT_EQ(rig.beams.size(), 1u);
    rig.frame(12);
    EXPECT_TRUE(rig.beams.empty());
    // A beam from the future (a time reset) goes at once.
    rig.beams.push_back(testing::rail_beam({0, 0, 0}, {300, 0, 0}, 50));
    rig.frame(12);
    EXPECT_TRUE(rig.beams.empty());
}

TEST(RailBeams, ASurfaceFlashesAndSparksAndBodiesBurstAtMost256) {
    RailRig rig;
    RailBeam b = testing::rail_beam({0, 0, 0}, {1, 0, 0}, 10);
    // The normal gives the beam a surface to flash on; the beams without one draw core and spiral
    // only.
    b.normal = {-1, 0, 0};
    // Far more points than the stage will draw: 256 bursts of 8 quads are the limit, which bounds
    // the batch for one beam.
    b.pierce_points.assign(10000, Vec3{0, 0, 0});
    rig.beams.push_back(b);
    rig.frame(10.1);
    EXPECT_EQ(quads_of(rig.lines, pack_colour(255, 220, 150, 0)), 16u);
    EXPECT_EQ(quads_of(rig.lines, pack_colour(160, 10, 10, 0)), 256u * 8u);
    // The flash's two quads sit one unit off the surface.
    EXPECT_EQ(quads_of(rig.lines, kSpiral), 1u);
    // A beam of length 1 has three core sprites and no spiral point. The fourth core-coloured quad
    // and the single spiral-coloured one are therefore the flash.
    EXPECT_EQ(quads_of(rig.lines, kCore), 4u);
    // Quad 3 follows the three core sprites, so it is the flash's first quad. The beam ends at x =
    // 1 and the normal points to -x, which puts the centre at 1 - 1 = 0.
    const Vec3 flash = centre_of(rig.lines, 3);
    EXPECT_NEAR(flash.x, 0, 1e-5);
    // At 0.6 s the sparks are gone, the flash stays.
    rig.frame(10.6);
    EXPECT_EQ(quads_of(rig.lines, pack_colour(255, 220, 150, 0)), 0u);
    EXPECT_EQ(quads_of(rig.lines, pack_colour(160, 10, 10, 0)), 0u);
    EXPECT_EQ(quads_of(rig.lines, kSpiral), 1u);
}

TEST(RailBeams, BrokenRecordsAreDroppedAndAFailedTextureKeepsThem) {
    RailRig rig;
    rig.beams.push_back(testing::rail_beam({kNaN, 0, 0}, {300, 0, 0}, 10));
    rig.beams.push_back(testing::rail_beam({0, 0, 0}, {300, 0, 0}, kNaN));
    RailBeam pierced = testing::rail_beam({0, 0, 0}, {30, 0, 0}, 10);
    // A bad pierce point costs only its own burst. The beam stays, and the good point still gives
    // 8 quads.
    pierced.pierce_points = {{kNaN, 0, 0}, {5, 0, 0}};
    rig.beams.push_back(pierced);
    rig.frame(10.1);
    ASSERT_EQ(rig.beams.size(), 1u);
    EXPECT_EQ(quads_of(rig.lines, pack_colour(160, 10, 10, 0)), 8u);
    for (const auto& v : rig.lines.vertices) ASSERT_TRUE(std::isfinite(v.position[0]));

    // Numbers too large to add up: the beam's broken quads are taken back, the others stay.
    RailRig huge;
    // These numbers are finite, so a check of the record alone lets them through, but 3e38 + 3e38
    // passes the largest float, about 3.4e38, and becomes infinite. The result has to be checked
    // after the quads are computed.
    RailBeam far = testing::rail_beam({3e38f, 0, 0}, {3e38f, 10, 0}, 10);
    far.normal = {3e38f, 0, 0};
    huge.beams = {far, testing::rail_beam({0, 0, 0}, {30, 0, 0}, 10)};
    huge.frame(10.1);
    EXPECT_EQ(quads_of(huge.lines, kCore), 8u); // the second beam's core only
    for (const auto& v : huge.lines.vertices) ASSERT_TRUE(std::isfinite(v.position[0]));
    // When broken vertices are taken back, their indices must go too, or the range would point
    // past the end of the batch.
    for (uint32_t i : huge.lines.indices) ASSERT_LT(i, huge.lines.vertices.size());

    RailRig none;
    none.beams.push_back(testing::rail_beam({0, 0, 0}, {300, 0, 0}, 10));
    // Without a renderer no texture can be made. The stage then adds no range and leaves the beam
    // in the list, so a later frame can still draw it.
    rail_beams_frame(none.beams, 10.1, straight_view(), none.textures, nullptr, none.lines);
    EXPECT_TRUE(none.lines.ranges.empty());
    EXPECT_EQ(none.beams.size(), 1u);
}

// ---- Portal shots ----

struct PortalRig {
    FakeRenderer renderer;
    BeamTextures textures;
    std::vector<PortalEvent> events;
    zframe::LineBatch lines;
    // Not cleared between frames, so a sound played twice would show up as an extra entry.
    std::vector<std::pair<uint8_t, uint8_t>> sounds;
    void frame(double now) {
        line_batch_clear(lines);
        portal_effects_frame(
            events, now, straight_view(), textures, &renderer,
            [&](uint8_t kind, uint8_t portal, Vec3) { sounds.emplace_back(kind, portal); }, lines);
    }
};

PortalEvent portal_event(uint8_t kind, double time) {
    PortalEvent e;
    e.time = time;
    e.start = {0, 0, 0};
    // All events run 200 units along +x, which makes the head's x easy to predict from the time.
    e.end = {200, 0, 0};
    e.kind = kind;
    return e;
}

TEST(PortalEffects, AShotSoundsOnceOnArrivalAndAnEffectNever) {
    PortalRig rig;
    // Kinds 0 and 1 are shots that fly first, and kind 2 is an effect that bursts at once and
    // makes no sound.
    rig.events = {portal_event(0, 5), portal_event(2, 5), portal_event(1, 5)};
    rig.events[2].portal = 1;
    rig.frame(5.1);
    EXPECT_TRUE(rig.sounds.empty());
    // In flight: a head and 31 trail quads for each shot, 40 for the effect.
    EXPECT_EQ(rig.lines.vertices.size(), (32u + 40u + 32u) * 4u);
    // The flight takes 0.12 s whatever the kind of shot, so both arrive in this frame. Kind 0
    // reports sound 2, and kind 1 reports sound 1 with its portal number.
    rig.frame(5.12);
    ASSERT_EQ(rig.sounds.size(), 2u);
    EXPECT_EQ(rig.sounds[0], std::make_pair(uint8_t{2}, uint8_t{0})); // a spark burst
    EXPECT_EQ(rig.sounds[1], std::make_pair(uint8_t{1}, uint8_t{1})); // an opening, portal 1
    rig.frame(5.3);
    EXPECT_EQ(rig.sounds.size(), 2u);
    // After arrival each of the three events is a burst of 40 quads.
    EXPECT_EQ(rig.lines.vertices.size(), 3u * 40u * 4u);
    // Events end 0.8 s after their start, so 5.81 removes them.
    rig.frame(5.81);
    EXPECT_TRUE(rig.events.empty());
}

TEST(PortalEffects, ALateBurstIsDrawnAtAlphaZeroAndTheRangeStays) {
    PortalRig rig;
    rig.events = {portal_event(0, 5)};
    // Only 0.01 s is left of the 0.8 s, and the alpha comes down to 0. The 40 quads are still
    // written with 6 indices each, so the range does not vanish before the event does.
    rig.frame(5.79);
    ASSERT_EQ(rig.lines.vertices.size(), 40u * 4u);
    for (const auto& v : rig.lines.vertices) EXPECT_EQ(alpha_of(v), 0);
    ASSERT_EQ(rig.lines.ranges.size(), 1u);
    EXPECT_EQ(rig.lines.ranges[0].index_count, 40u * 6u);
    EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 2u);
}

TEST(PortalEffects, ColoursFollowTheSetTheKindAndThePortal) {
    const struct {
        uint8_t set, portal, kind;
        // Kind 2 takes the other portal's colour, so portal 0 shows orange and portal 1 blue in
        // set 0. Set 6 is binary 110, whose low two bits select set 2.
        uint32_t rgb;
    } cases[] = {{0, 0, 0, pack_colour(40, 130, 255, 0)},
                 {0, 1, 0, pack_colour(255, 140, 20, 0)},
                 {0, 0, 2, pack_colour(255, 140, 20, 0)},
                 {0, 1, 2, pack_colour(40, 130, 255, 0)},
                 {3, 1, 1, pack_colour(240, 60, 200, 0)},
                 {6, 0, 1, pack_colour(40, 230, 230, 0)}}; // only the low two bits of the set count
    for (const auto& c : cases) {
        PortalRig rig;
        PortalEvent e = portal_event(c.kind, 5);
        e.colour_set = c.set;
        e.portal = c.portal;
        rig.events = {e};
        rig.frame(5.01);
        // All quads of the batch must have the expected colour, so a stray one from the other
        // portal fails the row.
        EXPECT_EQ(quads_of(rig.lines, c.rgb), rig.lines.vertices.size() / 4) << int(c.set) << int(c.kind);
    }
}

TEST(PortalEffects, TheFlightHeadTravelsAlongTheShot) {
    PortalRig rig;
    rig.events = {portal_event(0, 5)};
    // 0.06 s of the 0.12 s flight puts the head at x = 100 on the 200-unit path.
    rig.frame(5.06); // halfway
    const Vec3 head = centre_of(rig.lines, 0);
    EXPECT_NEAR(head.x, 100, 1e-3);
    EXPECT_NEAR(std::sqrt(head.y * head.y + head.z * head.z), 2, 1e-3); // on the spiral's radius
    PortalRig broken;
    broken.events = {portal_event(0, 5), portal_event(0, kNaN)};
    broken.events[0].end = {kNaN, 0, 0};
    // At 5.2 a good shot would already have landed and sounded. The silence therefore shows that
    // broken events are dropped before the arrival check can play anything.
    broken.frame(5.2);
    EXPECT_TRUE(broken.events.empty());
    EXPECT_TRUE(broken.sounds.empty());
}

// ---- Hookshot chains ----

struct HookRig {
    FakeRenderer renderer;
    BeamTextures textures;
    // Entities 1 and 2 belong to the players, and the first player is the local one in the frame
    // call below.
    zclient::ClientState client = testing::frame_client(2);
    zframe::LineBatch lines;
    void frame(BeamView view = straight_view()) {
        line_batch_clear(lines);
        hook_chains_frame(client, 0, view, textures, &renderer, lines);
    }
};

TEST(HookChains, LinksFollowTheLengthAndTheHeadComesLast) {
    const BeamView view = straight_view();
    const Vec3 hand{40, -4, -11}; // forward 40, right 4, down 11
    const struct {
        float length;
        uint32_t links;
        // One link covers 6 units: 60 gives 10 and 4800 gives 800, which is also the cap. At 5
        // units there is no full link but still a head, and at 0.5 nothing is drawn.
        bool head;
    } cases[] = {{0.5f, 0, false}, {5, 0, true}, {60, 10, true}, {4800, 800, true}, {10000, 800, true}};
    for (const auto& c : cases) {
        HookRig rig;
        // The hook hangs straight below the hand, so lengths can be read on z alone and widths on
        // x and y alone.
        rig.client.hooks = {zclient::Hook{{hand.x, hand.y, hand.z - c.length}, 0, 1}};
        rig.frame(view);
        EXPECT_EQ(rig.lines.vertices.size(), (c.links + (c.head ? 1u : 0u)) * 4u) << c.length;
        // Links and head use different textures and so need a range each, and a part with no quads
        // gets no range.
        EXPECT_EQ(rig.lines.ranges.size(), (c.links ? 1u : 0u) + (c.head ? 1u : 0u)) << c.length;
        if (c.links) {
            EXPECT_EQ(rig.lines.ranges[0].texture, 1u);
            EXPECT_EQ(rig.lines.ranges[0].index_count, c.links * 6u);
            EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 0u);
            // The first link's half-widths: 4.4 along the chain, 2.6 across, the second 1.43.
            const auto& v = rig.lines.vertices;
            EXPECT_NEAR(std::fabs(v[1].position[2] - v[0].position[2]), 8.8f, 1e-3);
            EXPECT_NEAR(std::hypot(v[2].position[0] - v[1].position[0], v[2].position[1] - v[1].position[1]),
                        5.2f, 1e-3);
            if (c.links > 1) {
                // Vertices 5 and 6 are corners 1 and 2 of the second quad. Its width is 2 x 1.43 =
                // 2.86, against 5.2 for the first link.
                EXPECT_NEAR(
                    std::hypot(v[6].position[0] - v[5].position[0], v[6].position[1] - v[5].position[1]),
                    2.86f, 1e-3);
            }
        }
        if (c.head) {
            EXPECT_EQ(rig.lines.ranges.back().texture, 2u);
        }
    }
}

TEST(HookChains, OthersHooksStartAtTheirOwnerAndAMissingOwnerIsSkipped) {
    HookRig rig;
    // Player 2 is entity 2.
    rig.client.entities[2].origin = {100, 0, 0};
    // Owner numbers count from 0 while player entities count from 1, so owner 1 is entity 2. The
    // hand is 16 above the owner's origin, which leaves 76 - 16 = 60 units of chain. Owner 200 has
    // no entity.
    rig.client.hooks = {zclient::Hook{{100, 0, 76}, 1, 1}, zclient::Hook{{0, 0, 0}, 200, 1}};
    rig.frame();
    // 60 units from the owner's hand height: ten links and one head; the other hook draws nothing.
    EXPECT_EQ(rig.lines.vertices.size(), 11u * 4u);
    // Vertices 0 and 2 are opposite corners, so their sum is twice the centre: 2 x 100.
    EXPECT_NEAR(rig.lines.vertices[0].position[0] + rig.lines.vertices[2].position[0], 200, 1e-3);
}

TEST(HookChains, AChainPointingAtTheEyeUsesTheViewsRight) {
    HookRig rig;
    // From the hand straight toward the eye, which sits behind it.
    BeamView view = straight_view();
    // This point is -2.5 times the hand's position, so eye, hand and hook lie on one line. The
    // chain and the line of sight are then parallel and give no sideways direction of their own,
    // which is why the stage needs the view's right as a fallback.
    rig.client.hooks = {zclient::Hook{{-100, 10, 27.5f}, 0, 1}};
    // The hand is at (40, -4, -11); the hook lies on the line through the eye and the hand.
    rig.frame(view);
    ASSERT_GE(rig.lines.vertices.size(), 4u);
    const auto& v = rig.lines.vertices;
    const Vec3 across{v[2].position[0] - v[1].position[0], v[2].position[1] - v[1].position[1],
                      v[2].position[2] - v[1].position[2]};
    EXPECT_NEAR(std::fabs(across.y), 5.2f, 1e-3); // the view's right is -y
}

TEST(HookChains, TexturesMatchTheirFormulas) {
    const auto link = hook_link_pixels(), head = hook_head_pixels();
    // The images are 16 pixels wide with 4 bytes per pixel, so row 8, column 14 starts at byte (8
    // x 16 + 14) x 4 = 568.
    auto px = [](const std::vector<uint8_t>& p, int row, int col) { return &p[(row * 16 + col) * 4]; };
    // Centre of the link: inside the hole, clear. Row 8, column 14: x = 0.8125, y = 0.0625, e = 0.817.
    EXPECT_EQ(px(link, 8, 8)[3], 0);
    const float s =
        1 - 3 * std::fabs(std::sqrt(0.8125f * 0.8125f + (0.0625f / 0.62f) * (0.0625f / 0.62f)) - 0.76f) -
        0.25f * 0.0625f;
    // The shade comes to about 0.808, and 92 x 0.808 = 74.35 is cut to 74. The expected value uses
    // the same cast, since rounding could differ by one.
    EXPECT_EQ(px(link, 8, 14)[0], static_cast<uint8_t>(92 * s));
    EXPECT_EQ(px(link, 8, 14)[3], 255);
    EXPECT_EQ(px(link, 0, 0)[3], 0);
    // The head's shaft runs along the middle rows; its far corner is clear.
    EXPECT_EQ(px(head, 8, 4)[3], 255);
    // Row 8 lies 0.0625 from the middle, giving 120 x 0.98125 = 117.75, stored as 117.
    EXPECT_EQ(px(head, 8, 4)[0], static_cast<uint8_t>(120 * (0.7f + 0.3f * (1 - 0.0625f))));
    EXPECT_EQ(px(head, 0, 15)[3], 0);
    const auto glow = addon_glow_pixels();
    EXPECT_EQ(px(glow, 0, 0)[3], 0);
    // Pixel (7, 7) is half a pixel from the centre on both axes. That makes a about 0.906, and its
    // square times 255 is stored as 209.
    const float a = 1 - std::sqrt(0.5f) / 7.5f;
    EXPECT_EQ(px(glow, 7, 7)[3], static_cast<uint8_t>(a * a * 255));
    EXPECT_EQ(px(glow, 7, 7)[0], 255);
}

// ---- Boomerang marks and stun stars ----

struct MarkRig {
    FakeRenderer renderer;
    GlyphAtlas atlas;
    // The client must hold entity 13, the last one marked in the numbering test.
    zclient::ClientState client = testing::frame_client(14);
    std::vector<std::vector<MarkItem>> marks;
    std::vector<StunRecord> stuns;
    zframe::LineBatch lines;
    void frame(double now) {
        line_batch_clear(lines);
        boomerang_marks_frame(marks, stuns, client, now, straight_view(), atlas, &renderer, lines);
    }
};

// The tile a quad shows, from its first vertex's texture coordinate.
uint32_t tile_of(const zframe::LineBatch& b, std::size_t quad) {
    const auto& uv = b.vertices[quad * 4].uv;
    // The atlas has four tiles per row, so each tile is 0.25 wide in texture coordinates.
    // Coordinates (0.5, 0.5) give 2 + 4 x 2 = 10, the ring. Rounding absorbs small float errors.
    return static_cast<uint32_t>(std::lround(uv[0] * 4)) + 4 * static_cast<uint32_t>(std::lround(uv[1] * 4));
}

TEST(BoomerangMarks, TwelveMarksAreNumberedInOrder) {
    MarkRig rig;
    rig.marks.resize(1);
    // Entities 2 to 13 make twelve marks, and the number shown is the position in the list, not
    // the entity number.
    for (uint64_t e = 2; e < 14; ++e) rig.marks[0].push_back({e, 20});
    rig.frame(1);
    // Twelve rings, nine one-digit and three two-digit numbers.
    ASSERT_EQ(rig.lines.vertices.size(), (12u + 9u + 6u) * 4u);
    std::vector<uint32_t> shown;
    for (std::size_t q = 0; q < rig.lines.vertices.size() / 4; ++q) shown.push_back(tile_of(rig.lines, q));
    EXPECT_EQ(shown[0], 10u);
    EXPECT_EQ(shown[1], 1u);
    // The last mark, "12": its ring, then 1 and 2 at -3.5 and +3.5 along the right vector (-y).
    const std::size_t last = shown.size() - 3;
    EXPECT_EQ(shown[last], 10u);
    EXPECT_EQ(shown[last + 1], 1u);
    EXPECT_EQ(shown[last + 2], 2u);
    const Vec3 ring = centre_of(rig.lines, last), one = centre_of(rig.lines, last + 1),
               two = centre_of(rig.lines, last + 2);
    // Right is -y, so the leading digit on the left has the larger y.
    EXPECT_NEAR(one.y - ring.y, 3.5f, 1e-3);
    EXPECT_NEAR(two.y - ring.y, -3.5f, 1e-3);
    // Heights stack up: the ring is 24 above the entity's origin and the digits are 14 above the
    // ring.
    EXPECT_NEAR(one.z - ring.z, 14, 1e-3);
    EXPECT_NEAR(ring.z - rig.client.entities[13].origin.z, 24, 1e-3);
    ASSERT_EQ(rig.lines.ranges.size(), 1u);
    EXPECT_EQ(rig.lines.ranges[0].index_count, rig.lines.indices.size());
    EXPECT_EQ(rig.renderer.textures.at(0).sampler, zframe::kSamplerNearestRepeat);
}

TEST(BoomerangMarks, StunStarsFadeInAndOutAndEndedStunsGo) {
    const struct {
        double start, end;
        // The rows fit a fade-in of 0.15 s and a fade-out of 0.5 s: 0.05 / 0.15 x 255 = 85, and
        // 0.25 / 0.5 x 255 = 127.5, cut to 127.
        uint8_t alpha;
        bool kept;
    } cases[] = {{9.95, 20, 85, true},  // began 0.05 s ago: 1/3
                 {5, 10.25, 127, true}, // ends in 0.25 s: 0.5
                 {10.2, 20, 0, false},  // more than 0.1 s ahead
                 {10.05, 20, 0, true},  // ahead, but within 0.1 s: alpha 0
                 {5, 10, 0, false}};
    for (const auto& c : cases) {
        MarkRig rig;
        rig.stuns = {StunRecord{3, c.start, c.end, 30, 0}};
        rig.frame(10);
        ASSERT_EQ(rig.stuns.size(), c.kept ? 1u : 0u) << c.start;
        if (!c.kept) {
            // Ended stuns are removed before the atlas is asked for, so a frame left with none
            // makes no texture.
            EXPECT_TRUE(rig.renderer.textures.empty());
            continue;
        }
        // Five stars of four vertices each.
        ASSERT_EQ(rig.lines.vertices.size(), 20u);
        EXPECT_EQ(alpha_of(rig.lines.vertices[0]), c.alpha) << c.start;
        EXPECT_EQ(tile_of(rig.lines, 0), 11u);
    }
    MarkRig gone;
    gone.stuns = {StunRecord{99, 9, 20, 30, 0}}; // no such entity
    gone.frame(10);
    EXPECT_TRUE(gone.stuns.empty());
}

TEST(BoomerangMarks, NothingToShowMakesNoAtlas) {
    MarkRig rig;
    // Three lists exist but all are empty, so the stage has to look for marks and not just for
    // lists.
    rig.marks.resize(3);
    rig.frame(1);
    EXPECT_TRUE(rig.renderer.textures.empty());
    EXPECT_TRUE(rig.lines.ranges.empty());
}

TEST(BoomerangMarks, TheAtlasMatchesItsFormulas) {
    const auto px = glyph_atlas_pixels();
    auto at = [&](int tile, int x, int y) {
        // Tiles are 16 pixels square in an image 64 pixels wide. Tile 1 starts at x = 16, so its
        // pixel (5, 0) is column 21 of row 0.
        return &px[(((tile / 4) * 16 + y) * 64 + (tile % 4) * 16 + x) * 4];
    };
    // The digit 1 (rows 2 6 2 2 7): its top row is lit in the middle column only.
    EXPECT_EQ(at(1, 6, 0)[3], 255);
    EXPECT_EQ(at(1, 3, 0)[3], 0);
    EXPECT_EQ(at(1, 5, 0)[3], 230); // the outline beside it
    EXPECT_EQ(at(1, 5, 0)[0], 0);
    // A digit cell is 3 pixels high, so five rows fill y 0 to 14 and y = 15 can only hold the
    // outline.
    EXPECT_EQ(at(8, 3, 14)[3], 255);
    EXPECT_EQ(at(8, 3, 15)[3], 230);
    EXPECT_EQ(at(8, 0, 0)[3], 0);
    // The ring: white at radius 6, black at 4.5, and a gap on each axis.
    EXPECT_EQ(at(10, 13, 10)[3], 255); // dx 5.5, dy 2.5
    EXPECT_EQ(at(10, 11, 10)[3], 200); // dx 3.5, dy 2.5: d 4.3
    EXPECT_EQ(at(10, 7, 1)[3], 0);     // dx -0.5: the gap
    // The star: white at its centre, its outline past a point's tip.
    EXPECT_EQ(at(11, 7, 7)[0], 255);
    EXPECT_EQ(at(11, 0, 0)[3], 0);
}

// ---- Power washer ----

struct WasherRig {
    FakeRenderer renderer;
    WasherState state;
    // Streams are listed by player; index 1 belongs to entity 2, as the remote jet test shows.
    std::vector<WasherStream> streams;
    std::vector<WaterDroplet> droplets;
    zclient::ClientState client = testing::frame_client(3);
    testing::RecordingAddonPort port;
    zframe::LineBatch lines;
    bool low = false;
    void frame(double now) {
        line_batch_clear(lines);
        WasherInputs in;
        in.now = now;
        in.low_quality = low;
        in.local_player = 0;
        in.view = straight_view();
        in.client = &client;
        // Textures are made through the renderer, while the recording port supplies the stroke
        // image and notes the washes.
        in.port = &renderer;
        in.stroke_pixels = [this] { return port.stroke_texture_pixels(); };
        in.wash = [this](Vec3 p, float r) { port.blood_marks_wash(p, r); };
        power_washer_frame(state, streams, droplets, in, lines);
    }
};

WasherStream stream(uint8_t mode, double time, std::vector<Vec3> points) {
    WasherStream s;
    s.mode = mode;
    s.last_time = time;
    s.point_count = static_cast<uint8_t>(points.size());
    // A stream has room for eight points, so the copy stops there even when a longer list is
    // passed.
    for (std::size_t i = 0; i < points.size() && i < 8; ++i) s.points[i] = points[i];
    return s;
}

TEST(PowerWasher, JetsSprayAndWashPerQuality) {
    for (bool low : {false, true}) {
        WasherRig rig;
        rig.low = low;
        rig.streams = {stream(1, 10, {{200, 0, 0}, {200, 50, 0}})};
        rig.frame(10.05);
        const uint32_t samples = low ? 10 : 16, spray = low ? 6 : 14;
        // Each point gets its own jet: a ribbon of samples + 1 vertex pairs and a set of spray
        // quads. High quality gives 2 x (34 + 56) = 180 vertices, low quality 2 x (22 + 24) = 92.
        EXPECT_EQ(rig.lines.vertices.size(), 2 * (2 * (samples + 1) + 4 * spray)) << low;
        if (low) {
            ASSERT_EQ(rig.lines.ranges.size(), 1u);
            EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 0u);
            EXPECT_EQ(rig.lines.ranges[0].index_count, rig.lines.indices.size());
        } else {
            // High quality draws the ribbons in a mode of their own, so the spray needs a second
            // range. Low quality puts both in one range.
            ASSERT_EQ(rig.lines.ranges.size(), 2u);
            EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 16777216u);
            EXPECT_EQ(rig.lines.ranges[0].index_count, 2u * samples * 6u);
            EXPECT_EQ(line_range_mode_word(rig.lines.ranges[1]), 0u);
        }
        // There is one wash per point, in the order of the points.
        ASSERT_EQ(rig.port.washes.size(), 2u);
        EXPECT_FLOAT_EQ(rig.port.washes[1].point.y, 50);
        EXPECT_FLOAT_EQ(rig.port.washes[1].radius, 44);
        // The jet ends where the water reaches, the ribbon's first pair at the nozzle.
        const auto& v = rig.lines.vertices;
        // The first jet's ribbon comes first in the batch, so its last vertex pair starts at 2 x
        // samples. The middle of a pair is the jet's centre line.
        const std::size_t end = 2 * samples;
        EXPECT_NEAR((v[end].position[0] + v[end + 1].position[0]) / 2, 200, 1e-2);
        EXPECT_NEAR((v[0].position[0] + v[1].position[0]) / 2, 34, 1e-3);
    }
}

TEST(PowerWasher, NoPointsDrawAndWashNothingAndACountPastEightStopsAtEight) {
    WasherRig none;
    none.streams = {stream(1, 10, {})};
    none.frame(10.05);
    EXPECT_TRUE(none.lines.indices.empty());
    EXPECT_TRUE(none.port.washes.empty());

    WasherRig many;
    many.streams = {stream(1, 10, {{200, 0, 0}})};
    // The count claims more points than the stream can hold. The stage caps it at eight, which
    // keeps it from reading past the array.
    many.streams[0].point_count = 255;
    many.frame(10.05);
    EXPECT_EQ(many.port.washes.size(), 8u);
}

TEST(PowerWasher, DropletsAgeFallAndKeepTheNewestByQuality) {
    WasherRig rig;
    for (int i = 0; i < 130; ++i) rig.droplets.push_back({10 + i * 0.001, {0, 0, static_cast<float>(i)}, {}});
    // Sets the time step of the next frame to 0.1 s.
    rig.state.last_time = 10.2;
    rig.frame(10.3);
    ASSERT_EQ(rig.droplets.size(), 120u);
    // The ten oldest of the 130 are dropped, so the first one left began at z = 10. Speed is
    // updated before position: -800 x 0.1 = -80, then 10 - 80 x 0.1 = 2.
    EXPECT_FLOAT_EQ(rig.droplets[0].velocity.z, -80); // 800 x 0.1
    EXPECT_NEAR(rig.droplets[0].position.z, 10 - 8, 1e-4);
    rig.low = true;
    // Calling again at the same time moves nothing, so only the lower limit of 48 changes the
    // list.
    rig.frame(10.3);
    EXPECT_EQ(rig.droplets.size(), 48u);
    // The newest droplet was born at 10.129 and is now about 0.47 s old, past the lifetime of them
    // all.
    rig.frame(10.6);
    EXPECT_TRUE(rig.droplets.empty());
}

TEST(PowerWasher, ARemoteJetIsStraightAndEqualTimesGiveEqualFrames) {
    WasherRig rig;
    rig.client.entities[2].origin = {0, 100, 0};
    // The first stream is off and only holds player 0's place. The target is 16 above the owner's
    // origin, the height at which a remote jet starts, so the whole ribbon should stay level.
    rig.streams = {WasherStream{}, stream(2, 10, {{200, 100, 16}})};
    rig.frame(10.05);
    const auto& v = rig.lines.vertices;
    for (std::size_t k = 0; k <= 16; ++k) {
        const float mid_y = (v[2 * k].position[1] + v[2 * k + 1].position[1]) / 2;
        EXPECT_NEAR(mid_y, 100, 1e-3) << k;
        EXPECT_NEAR((v[2 * k].position[2] + v[2 * k + 1].position[2]) / 2, 16, 1e-3) << k;
    }
    // This has to be a copy, because the next frame clears the batch that `v` refers to.
    const auto first = rig.lines.vertices;
    // The spray is byte for byte the same at the same time, so it depends on the time and the
    // records, not on how many frames have run.
    rig.frame(10.05);
    ASSERT_EQ(rig.lines.vertices.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(&first[i], &rig.lines.vertices[i], sizeof first[i]), 0) << i;
    // Half a second after the last spray event the stream turns off.
    rig.frame(10.6);
    EXPECT_EQ(rig.streams[1].mode, 0);
    EXPECT_TRUE(rig.lines.indices.empty());
}

TEST(PowerWasher, WithoutTheStrokeTextureItDrawsNothingButStillWashes) {
    WasherRig rig;
    rig.port.stroke_fails = true;
    rig.streams = {stream(1, 10, {{200, 0, 0}})};
    rig.frame(10.05);
    EXPECT_TRUE(rig.lines.indices.empty());
    EXPECT_EQ(rig.port.washes.size(), 1u);
    rig.port.stroke_fails = false;
    // A failed texture is not remembered as final: the next frame asks again and the jet appears.
    rig.frame(10.06);
    EXPECT_FALSE(rig.lines.indices.empty());
}

// ---- Gel ----

// Open space with a wall at x = 100.
class WallWorld final : public zpart::FxWorld {
public:
    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& a, const zpart::Vec3& b) override {
        ++traces;
        zpart::FxTrace t;
        t.end = b;
        // Only a line that goes from below 100 to 100 or beyond is stopped. From x = 90 to 110 the
        // fraction is 10 / 20 = 0.5, and y and z are taken at that same point.
        if (b[0] >= 100 && a[0] < 100) {
            t.fraction = (100 - a[0]) / (b[0] - a[0]);
            t.end = {100, a[1] + (b[1] - a[1]) * t.fraction, a[2] + (b[2] - a[2]) * t.fraction};
        }
        return t;
    }
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
    int traces = 0;
};

struct GelRig {
    FakeRenderer renderer;
    WallWorld world;
    GelState state;
    std::vector<GelBlob> blobs;
    // Holds the time of the last spray event per player, with -1 for none.
    std::vector<double> sprays;
    testing::RecordingAddonPort port;
    AddonRecords records;
    zframe::LineBatch lines;
    // Tests flip these between frames to change the quality, report waiting hits or take the world
    // away.
    bool high = true, pending = false, has_world = true;
    void frame(double now) {
        line_batch_clear(lines);
        GelInputs in;
        in.now = now;
        in.high_quality = high;
        in.hits_pending = pending;
        in.view = straight_view();
        in.world = has_world ? &world : nullptr;
        in.port = &renderer;
        in.stroke_pixels = [this] { return port.stroke_texture_pixels(); };
        in.sound_stop = [this](int32_t e, int32_t c) { port.sound_stop(e, c); };
        in.coat_update = [this](GelCoat& coat) { port.gel_coat_update(coat, records, nullptr); };
        in.set_texture_size = [this](zframe::TextureId t, uint32_t n) { port.texture_size_set(t, n); };
        gel_effects_frame(state, blobs, sprays, in, lines);
    }
};

TEST(GelEffects, BlobsFlyAtMostATenthOfASecondAFrameAndGoAtTheWallOrAtThree) {
    GelRig rig;
    rig.blobs = {GelBlob{10, {0, 0, 0}, {100, 0, 0}, 0}, GelBlob{10, {90, 0, 0}, {200, 0, 0}, 1},
                 GelBlob{7.5, {0, 50, 0}, {0, 0, 0}, 1}};
    // The gap to 10.5 is 0.5 s, but the step is cut to 0.1 s. The first blob therefore moves 100 x
    // 0.1 = 10 units and not 50, and the second goes from 90 toward 110 and meets the wall at 100.
    rig.state.last_time = 10;
    rig.frame(10.5);
    ASSERT_EQ(rig.blobs.size(), 1u); // the second struck the wall, the third is 3 s old
    EXPECT_NEAR(rig.blobs[0].position.x, 10, 1e-4);
    EXPECT_NEAR(rig.blobs[0].velocity.z, -80, 1e-4);
    EXPECT_NEAR(rig.blobs[0].position.z, -8, 1e-4);
    ASSERT_EQ(rig.lines.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(rig.lines.ranges[0]), 16777216u);
    const auto& v = rig.lines.vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour, pack_colour(35, 127, 255, 255));
    EXPECT_FLOAT_EQ(v[0].uv[0], 0.50390625f);
    EXPECT_FLOAT_EQ(v[0].uv[1], 0.99609375f);
    EXPECT_NEAR(std::fabs(v[1].position[1] - v[0].position[1]), 9, 1e-4); // 4.5 each side along the right
    // Without a world the blobs neither move nor draw.
    rig.has_world = false;
    rig.frame(10.6);
    EXPECT_NEAR(rig.blobs[0].position.x, 10, 1e-4);
    EXPECT_TRUE(rig.lines.ranges.empty());
}

TEST(GelEffects, AQualityChangeEmptiesTheCoatAndPendingHitsRebuildItAtOnce) {
    GelRig rig;
    rig.frame(1);
    EXPECT_EQ(rig.state.coat.coverage.size(), 2048u * 2048u * 4u);
    // A polygon, a texture and a recent update time are planted here, so the quality change has
    // something to clear, resize and override.
    rig.state.coat.polygons.push_back({{}, {}, {}});
    rig.state.coat.texture = 5;
    rig.state.coat.last_update = 0.99;
    rig.high = false;
    rig.pending = true;
    // Only 0.02 s has passed since the last update, which would normally be too soon at low
    // quality. The change of size lifts that wait, so the pending hits are not left off the new
    // coat.
    rig.frame(1.01);
    EXPECT_EQ(rig.state.coat.coverage.size(), 4u * 1024u * 1024u);
    EXPECT_TRUE(rig.state.coat.polygons.empty());
    ASSERT_EQ(rig.port.sizes.size(), 1u);
    EXPECT_EQ(rig.port.sizes[0], std::make_pair(zframe::TextureId{5}, 1024u));
    ASSERT_EQ(rig.port.coat_updates.size(), 1u); // at once, not 0.2 s later
    EXPECT_EQ(rig.port.coat_updates[0], 1024u);
    EXPECT_FALSE(rig.state.coat.dirty);
    // Marked dirty again, the low quality waits 0.2 s between updates.
    rig.state.coat.dirty = true;
    // 1.1 is 0.09 s after the update at 1.01 and must wait; 1.22 is 0.21 s after it.
    rig.frame(1.1);
    EXPECT_EQ(rig.port.coat_updates.size(), 1u);
    rig.frame(1.22);
    EXPECT_EQ(rig.port.coat_updates.size(), 2u);
}

TEST(GelEffects, TheSpraySoundStopsOnceAfterTheLastEvent) {
    GelRig rig;
    rig.sprays = {-1, 5.0, 5.0};
    rig.frame(5.1);
    EXPECT_TRUE(rig.port.stops.empty());
    rig.sprays[2] = 5.1; // still spraying
    // Entry 1 is now 0.13 s old and stops, while entry 2 is only 0.03 s old. The entity passed to
    // the sound call is the index plus one, so entry 1 stops entity 2.
    rig.frame(5.13);
    ASSERT_EQ(rig.port.stops.size(), 1u);
    EXPECT_EQ(rig.port.stops[0], std::make_pair(2, 7));
    rig.frame(5.5);
    ASSERT_EQ(rig.port.stops.size(), 2u);
    EXPECT_EQ(rig.port.stops[1], std::make_pair(3, 7));
    rig.frame(6);
    EXPECT_EQ(rig.port.stops.size(), 2u);
    // A stopped entry goes back to -1, which is why the frame at 6 sends no further stop.
    EXPECT_EQ(rig.sprays, (std::vector<double>{-1, -1, -1}));
}

// ---- Goggles ----

struct GogglesRig {
    GogglesClassMap map;
    // Names and models go by the same index: entry 1 is the flame with model id 11, entry 3 the
    // model that failed to load.
    std::vector<std::string> names{"", "progs/flame.mdl", "progs/player.mdl", "progs/broken.mdl"};
    std::vector<ModelLoadResult> models{{0, 0, 0}, {11, 1, 1}, {12, 1, 1}, {13, 1, kModelFailed}};
    std::vector<NamedModel> cached;
    // Notes the names whose heat class was asked for; an empty list proves that no map was built.
    std::vector<std::string> asked;
    uint8_t frame(uint8_t mode, std::vector<EntityInstance>& instances, bool intermission = false) {
        GogglesInputs in;
        in.mode = mode;
        in.intermission = intermission;
        in.map_name = "start";
        in.model_names = names;
        in.models = models;
        in.cached = cached;
        in.heat_class = [this](std::string_view n) -> uint8_t {
            asked.emplace_back(n);
            return n == "progs/flame.mdl" || n == "progs/bolt.mdl" ? 3 : n == "progs/player.mdl" ? 2 : 1;
        };
        return goggles_frame(map, in, instances);
    }
};

EntityInstance instance(zframe::ModelId model, uint8_t highlight = 0, uint8_t view_model = 0) {
    EntityInstance e;
    e.model = model;
    e.highlight = highlight;
    e.is_view_model = view_model;
    // 9 is none of the classes expected from the stage, so finding it afterwards means the
    // instance was left alone.
    e.goggles_class = 9;
    return e;
}

TEST(Goggles, ThermalClassesComeFromTheModelsAndHighlight) {
    GogglesRig rig;
    std::vector<EntityInstance> list{instance(11), instance(12), instance(13), instance(12, 1),
                                     instance(11, 0, 1)};
    EXPECT_EQ(rig.frame(2, list), 2);
    EXPECT_EQ(list[0].goggles_class, 3);
    EXPECT_EQ(list[1].goggles_class, 2);
    EXPECT_EQ(list[2].goggles_class, 0); // failed to load: not in the map
    EXPECT_EQ(list[3].goggles_class, 3); // highlighted
    EXPECT_EQ(list[4].goggles_class, 9); // view models keep theirs
    EXPECT_EQ(rig.map.builds, 1u);
    // Nothing changed between the two frames, so the class map is reused and the build count stays
    // at 1.
    rig.frame(2, list);
    EXPECT_EQ(rig.map.builds, 1u);
    // A model loaded by name mid-map rebuilds the map on the next frame.
    rig.cached.push_back({"progs/bolt.mdl", {14, 1, 1}});
    std::vector<EntityInstance> bolt{instance(14)};
    rig.frame(2, bolt);
    EXPECT_EQ(rig.map.builds, 2u);
    EXPECT_EQ(bolt[0].goggles_class, 3);
}

TEST(Goggles, ModesOffNightAndIntermission) {
    GogglesRig rig;
    std::vector<EntityInstance> list{instance(11)};
    EXPECT_EQ(rig.frame(1, list), 1);
    EXPECT_EQ(rig.frame(0, list), 0);
    EXPECT_EQ(rig.frame(2, list, true), 0);
    EXPECT_EQ(list[0].goggles_class, 9); // untouched outside the thermal view
    // Outside the thermal view the stage returns before it looks at the models, which saves
    // building the map.
    EXPECT_TRUE(rig.asked.empty());
    // An empty map: highlighted instances 3, others 0, view models too unless marked 1.
    GogglesRig empty;
    empty.names.clear();
    empty.models.clear();
    // The third instance has a view-model mark of 2. Only mark 1 keeps its class, so this one is
    // classed by its highlight like the others.
    std::vector<EntityInstance> some{instance(11, 1), instance(11), instance(11, 1, 2)};
    EXPECT_EQ(empty.frame(2, some), 2);
    EXPECT_EQ(some[0].goggles_class, 3);
    EXPECT_EQ(some[1].goggles_class, 0);
    EXPECT_EQ(some[2].goggles_class, 3);
}

// ---- The stages in the frame ----

struct AddonFrameRig {
    FrameAssemblyState state;
    FakeRenderer* renderer = nullptr;
    testing::RecordingAddonPort* port = nullptr;
    zcore::CvarRegistry cvars;
    zclient::ClientState client = testing::frame_client(3);
    AddonFrameRig() {
        // Fills in the renderer pointer and returns the port, so it has to run before a frame is
        // asked for.
        port = testing::addon_stages_install(state, renderer);
        state.client = &client;
        for (const char* name : {"addon_goggles_intensity", "addon_goggles_noise", "addon_goggles_quality",
                                 "addon_washer_quality"})
            zcore::cvar_register(cvars, name, "1", 0);
    }
    const zframe::FrameDesc& frame(uint8_t goggles) {
        FrameInputs in = testing::addon_frame_inputs(cvars, client);
        in.goggles_mode = goggles;
        EXPECT_TRUE(host_render_frame(state, in));
        return renderer->frames.back();
    }
};

TEST(FrameAddons, TheGogglesModeReachesTheSettingsButNotInTheIntermission) {
    AddonFrameRig rig;
    EXPECT_EQ(rig.frame(1).settings.goggles_mode, 1u);
    EXPECT_EQ(rig.frame(2).settings.goggles_mode, 2u);
    rig.client.intermission = 1;
    EXPECT_EQ(rig.frame(2).settings.goggles_mode, 0u);
}

TEST(FrameAddons, TheEffectsDrawTheLentRecords) {
    AddonFrameRig rig;
    // Puts the clock 0.1 s after the beam and the portal effect, while both are still drawn.
    rig.client.time = 10.1;
    rig.port->own.rail_beams.push_back(testing::rail_beam({0, 0, 0}, {300, 0, 0}, 10));
    rig.port->own.portal_events.push_back(portal_event(2, 10));
    rig.port->own.stuns.push_back({2, 9, 20, 30, 0});
    const zframe::FrameDesc& d = rig.frame(0);
    ASSERT_EQ(d.lines.ranges.size(), 3u); // portal, rail, stars
    // All stages share one batch, so each range must stay within the final index list.
    for (const auto& r : d.lines.ranges) EXPECT_LE(r.first_index + r.index_count, d.lines.indices.size());
    // The glow is made once for the portal and the rail; the atlas is the second texture.
    EXPECT_EQ(d.lines.ranges[0].texture, d.lines.ranges[1].texture);
    EXPECT_EQ(rig.renderer->textures.size(), 2u);
}

TEST(FrameAddons, AnExtraPlayerGetsItsWeaponAndItsOwnWaterBlend) {
    AddonFrameRig rig;
    for (const char* name : {"gl_polyblend", "gl_cshiftpercent", "gl_cshiftpercent_contents"})
        zcore::cvar_register(rig.cvars, name, "100", 0);
    zclient::ClientState second = testing::frame_client(3);
    ViewState second_view;
    // One plane at z = 0: water below it, air above.
    const std::vector<zworld::ClipNode> hull{zworld::ClipNode{{-1, -3}, 0}};
    const std::vector<zworld::Plane> planes{zworld::Plane{{0, 0, 1}, 0, 2}};
    auto frame = [&](bool invisible) {
        FrameInputs in;
        in.cvars = &rig.cvars;
        in.client = &rig.client;
        in.has_view = true;
        in.main_view.warp_mode = 0;
        in.main_view.origin = {0, 0, 50};
        in.view_weapon.kind = 2;
        in.local_server = true;
        in.have_server_hull = true;
        in.server_hull = hull;
        in.server_planes = planes;
        in.dt = 0.016f;
        FrameViewInput main;
        main.client = &rig.client;
        main.view_state = &rig.state.main_view;
        main.camera = in.main_view;
        FrameViewInput extra;
        extra.client = &second;
        extra.view_state = &second_view;
        extra.camera.warp_mode = 0;
        extra.camera.origin = {0, 0, -50};
        extra.player = 1;
        // Kind 2 hides the weapon, as it does for the main view above, and the model id 77 lets
        // the test look for it in the frame.
        extra.weapon.kind = invisible ? 2 : 0;
        extra.weapon.model = 77;
        extra.weapon.is_view_model = 1;
        in.views = {main, extra};
        EXPECT_TRUE(host_render_frame(rig.state, in));
        // The lambda returns a copy, so the first frame's description stays valid while the second
        // one is made.
        return rig.renderer->frames.back();
    };
    const zframe::FrameDesc d = frame(false);
    ASSERT_EQ(d.views.size(), 2u);
    EXPECT_EQ(d.views[0].blend[3], 0);
    EXPECT_GT(d.views[1].blend[3], 0); // under water: this viewport only
    const auto weapon =
        std::find_if(d.entities.begin(), d.entities.end(), [](const auto& e) { return e.model == 77; });
    ASSERT_NE(weapon, d.entities.end());
    // Bit 1 is set alone, so the weapon shows only in the extra player's view.
    EXPECT_EQ(weapon->view_mask, 2);
    const zframe::FrameDesc hidden = frame(true);
    EXPECT_TRUE(std::none_of(hidden.entities.begin(), hidden.entities.end(),
                             [](const auto& e) { return e.model == 77; }));
}

} // namespace
} // namespace zorva::view
