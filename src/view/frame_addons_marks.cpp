/*
 * Draws the boomerang's target marks and stun stars as camera-facing tiles from one small atlas
 * painted in code. Each frame first removes finished stuns from the caller's list, then returns
 * early if nothing is left to show. The atlas is painted and uploaded when it is first needed, and
 * its texture is kept for later frames. Marks and stars then go into the batch back to back, so a
 * single range draws them.
 */
#include "src/view/frame_addons_marks.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"

#include <cmath>
#include <numbers>
#include <string>

namespace zorva::view {

namespace {

using namespace geometry;

constexpr int kAtlas = 64;

// Tiles are 16 pixels square, four to a row: tile 11 sits in column 3, row 2, so its corner is
// pixel (48, 32), byte 8384. Nothing is checked here; callers keep x and y within 0 to 15.
void put(std::vector<uint8_t>& px, int tile, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const int ax = (tile % 4) * 16 + x, ay = (tile / 4) * 16 + y;
    uint8_t* p = &px[static_cast<std::size_t>((ay * kAtlas + ax) * 4)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

void digit_tile(std::vector<uint8_t>& px, int digit) {
    static constexpr uint8_t kRows[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    bool white[16][16] = {};
    // Each cell of the 3 x 5 digit is blown up to 3 x 3 pixels, starting at column 3. Pixels 0 to
    // 2 of a row read bit 2, the leftmost cell, and pixels 6 to 8 read bit 0.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 9; ++x) white[y][x + 3] = (kRows[digit][y / 3] >> (2 - x / 3)) & 1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (white[y][x]) {
                put(px, digit, x, y, 255, 255, 255, 255);
                continue;
            }
            // A pixel that isn't white but has a white one among its eight neighbours becomes the
            // dark outline. Reading from `white` rather than the atlas keeps outline pixels from
            // growing outlines of their own.
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < 16 && ny >= 0 && ny < 16 && white[ny][nx]) touches = true;
                }
            if (touches) put(px, digit, x, y, 0, 0, 0, 230);
        }
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::vector<uint8_t> glyph_atlas_pixels() {
    std::vector<uint8_t> px(kAtlas * kAtlas * 4, 0);
    for (int d = 0; d < 10; ++d) digit_tile(px, d);
    constexpr float kPi = std::numbers::pi_v<float>;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The centre lies between pixels 7 and 8, so those two columns and rows are left empty
            // and cut the ring into four arcs.
            if (!(std::fabs(dx) < 1 || std::fabs(dy) < 1)) {
                if (d >= 5 && d < 7.5f)
                    put(px, 10, x, y, 255, 255, 255, 255);
                else if (d >= 4 && d < 5)
                    put(px, 10, x, y, 0, 0, 0, 200);
            }
            const float a = std::atan2(dy, dx);
            // The cosine peaks five times around the circle, first at -90 degrees, the top of the
            // tile. The radius runs from 3.2 between the points to 7.2 at their tips; cubing slims
            // the points, so a lobe of 0.5 reaches just 3.7.
            const float lobe = std::cos((a + kPi / 2) * 5) * 0.5f + 0.5f;
            const float r = lobe * lobe * lobe * 4 + 3.2f;
            if (d < r)
                put(px, 11, x, y, 255, 255, 255, 255);
            else if (d < r + 1)
                put(px, 11, x, y, 40, 40, 40, 220);
        }
    return px;
}

void boomerang_marks_frame(const std::vector<std::vector<MarkItem>>& marks, std::vector<StunRecord>& stuns,
                           const zclient::ClientState& client, double now, const BeamView& view,
                           GlyphAtlas& atlas, FrameRenderPort* port, zframe::LineBatch& lines) {
    const uint64_t entities = client.entities.size();
    std::erase_if(stuns, [&](const StunRecord& s) {
        // Written as a negated "keep" test so that NaN times drop the stun too. The entity check
        // here is what lets the star loop below index the client's entities without testing again.
        return !(now < s.end && now >= s.start - 0.1 && s.entity < entities);
    });
    const bool any_mark = std::any_of(marks.begin(), marks.end(), [](const auto& l) { return !l.empty(); });
    // The rings pulse and the stars turn with the clock: without a clock they have no place.
    if ((stuns.empty() && !any_mark) || !std::isfinite(now)) return;
    if (!atlas.texture) {
        if (!port) return;
        auto made = port->create_texture(kAtlas, kAtlas, glyph_atlas_pixels(), zframe::kSamplerNearestRepeat);
        if (!made) return; // tried again next frame
        atlas.texture = *made;
    }
    const auto first = static_cast<uint32_t>(lines.indices.size());
    const auto t = static_cast<float>(now);
    for (const auto& list : marks)
        for (std::size_t i = 0; i < list.size(); ++i) {
            const MarkItem& item = list[i];
            if (item.entity >= entities || !std::isfinite(item.height)) continue;
            const Vec3 o = client.entities[item.entity].origin;
            if (!finite(o)) continue;
            const BatchMark mark = batch_mark(lines);
            const Vec3 p = add(o, {0, 0, item.height + 4});
            // The pulse takes the ring's size between 7.92 and 10.08, about once every 0.79 s.
            line_batch_tile_quad(lines, p, view.right, view.up, (std::sin(8 * t) * 0.12f + 1) * 9, 10,
                                 pack_colour(255, 60, 40, 0), 1);
            // The number is the place in the list, so a target skipped above leaves a gap and the
            // others keep their numbers.
            const std::string digits = std::to_string(i + 1);
            const auto n = static_cast<float>(digits.size());
            for (std::size_t k = 0; k < digits.size(); ++k) {
                // Centres the number over the ring with 7 units per digit: one digit sits at 0,
                // two at -3.5 and 3.5.
                const float across = 7 * static_cast<float>(k) - 3.5f * n + 3.5f;
                line_batch_tile_quad(lines, add(add(p, mul(view.right, across)), mul(view.up, 14)),
                                     view.right, view.up, 5, static_cast<uint32_t>(digits[k] - '0'),
                                     pack_colour(255, 230, 90, 0), 1);
            }
            batch_keep_finite(lines, mark);
        }
    constexpr float kFifth = 2 * std::numbers::pi_v<float> / 5;
    for (const StunRecord& s : stuns) {
        const Vec3 o = client.entities[s.entity].origin;
        if (!finite(o) || !std::isfinite(s.height)) continue;
        // Fades in over 0.15 s and out over the last half second. For a stun from 10 to 12, alpha
        // is 0.5 at 10.075 and again at 11.75; before the start it is 0.
        const float alpha = std::clamp(static_cast<float>(2 * (s.end - now)), 0.0f, 1.0f) *
                            std::clamp(static_cast<float>((now - s.start) / 0.15), 0.0f, 1.0f);
        const BatchMark mark = batch_mark(lines);
        for (int k = 0; k < 5; ++k) {
            // Five stars 72 degrees apart turn at 4 radians a second, and each bobs up and down
            // twice per turn.
            const float angle = 4 * t + static_cast<float>(k) * kFifth;
            const Vec3 p = add(
                o, {13 * std::cos(angle), 13 * std::sin(angle), s.height + 8 + 2.5f * std::sin(2 * angle)});
            line_batch_tile_quad(lines, p, view.right, view.up, 3.5f, 11, pack_colour(255, 235, 60, 0),
                                 alpha);
        }
        batch_keep_finite(lines, mark);
    }
    lines.ranges.push_back(zframe::LineRange{
        *atlas.texture, first, static_cast<uint32_t>(lines.indices.size()) - first, 0, 0, 0, 0});
}

} // namespace zorva::view
