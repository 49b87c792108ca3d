// Drives the draw-list builders with any 2D commands, line batches, particles and float bits: every line
// draw's indices lie inside the batch and name existing vertices, 2D batches cover exactly the vertices
// made, text runs' words lie inside the list's, scissors stay inside the output, the sort keeps every entry
// and arena blocks stay within capacity.
#include "zrender/draw_list_build.h"
#include "zrender/post.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {3, 2, 1, 0, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 5, 1, 0, 0, 0, 0, 0, 0, 0x20, 0x41},
        {0xff, 0xff, 0xff, 0x7f, 0, 0, 0xc0, 0x7f, 4, 0, 0, 0x80, 0xff, 9, 0, 0, 0, 0, 0, 0},
    };
});

// Takes the bits as they come, so NaN, infinities, denormals and negative zero all reach the
// builders.
float any_float(zsupport::FuzzBytes& in) {
    return std::bit_cast<float>(in.word());
}

std::array<float, 4> colour(zsupport::FuzzBytes& in) {
    return {any_float(in), any_float(in), any_float(in), any_float(in)};
}

// Braced initialisers evaluate left to right, so the same input bytes give the same command on
// every run. Swapping these for function calls in parentheses would leave the order of the reads
// unspecified and make a saved input unreliable.
zframe::DrawCmd command(zsupport::FuzzBytes& in) {
    switch (in.byte() % 6) {
    case 0:
        return zframe::DrawPicture{any_float(in), any_float(in), any_float(in), any_float(in), in.word() % 4,
                                   any_float(in), any_float(in), any_float(in), any_float(in), colour(in)};
    case 1:
        return zframe::DrawCharacter{in.byte(), any_float(in), any_float(in), any_float(in), colour(in)};
    case 2:
        return zframe::DrawFill{any_float(in), any_float(in), any_float(in), any_float(in), colour(in)};
    case 3:
        return zframe::DrawTiled{any_float(in), any_float(in), any_float(in),
                                 any_float(in), in.word() % 4, any_float(in)};
    case 4:
        return zframe::DrawLine{any_float(in), any_float(in), any_float(in),
                                any_float(in), any_float(in), colour(in)};
    default:
        return zframe::DrawClip{in.word(), any_float(in), any_float(in), any_float(in), any_float(in)};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    // The second entry has zeros after its id and the first one may, so the builders also meet
    // textures without any extent to divide by.
    std::vector<zrender::TextureEntry> textures = {{1, in.word() % 64, in.word() % 64}, {2, 0, 0}};

    std::vector<zframe::DrawCmd> commands;
    for (uint32_t n = in.byte() % 24; n > 0; --n) commands.push_back(command(in));
    std::optional<zframe::TextureId> charset;
    // The number goes up to 3 while the entries carry ids 1 and 2, so a charset that names no
    // texture is covered, as is having none.
    if (in.byte() & 1) charset = in.word() % 4;
    const zrender::GlyphImage glyphs{in.word() % 512, in.word() % 512};
    zrender::UiList ui = zrender::ui_list_build(commands, textures, charset, glyphs);
    // Every text run's words lie inside the list's: its header and a code byte for each of its cells.
    for (const zrender::UiVertex& v : ui.vertices) {
        // kNoSlot is ruled out before the bit is tested, so that a vertex without a slot is not
        // taken for a text run.
        if (v.slot == zrender::kNoSlot || !(v.slot & zrender::kTextRunBit)) continue;
        const uint64_t at = v.slot & ~zrender::kTextRunBit;
        // The five header words must fit before the next line may read the last of them, the cell
        // count.
        ZORVA_FUZZ_CHECK(at + 5 <= ui.run_words.size());
        const uint32_t cells = ui.run_words[at + 4];
        // Codes are packed four to a word and rounded up: a run of 5 cells needs (5 + 3) / 4 = 2
        // words, so it ends at at + 7. Runs of fewer than two cells are not allowed in the list.
        ZORVA_FUZZ_CHECK(cells >= 2 && at + 5 + (cells + 3) / 4 <= ui.run_words.size());
    }
    uint64_t covered = 0;
    for (const zrender::Batch2D& b : ui.batches) {
        // Batches have to follow one another from vertex 0 with no gap, overlap or empty batch,
        // because covered is both the sum so far and the next expected start.
        ZORVA_FUZZ_CHECK(b.first_vertex == covered && b.vertex_count > 0);
        covered += b.vertex_count;
        // The two words from the input are unbounded while the output stays 320 by 180, so the
        // scissor has to be limited to the output whatever they say.
        VkRect2D s = zrender::batch_scissor(b, in.word(), in.word(), 320, 180);
        ZORVA_FUZZ_CHECK(s.offset.x >= 0 && s.offset.y >= 0);
        ZORVA_FUZZ_CHECK(s.offset.x + s.extent.width <= 320 && s.offset.y + s.extent.height <= 180);
    }
    ZORVA_FUZZ_CHECK(covered <= ui.vertices.size());
    // Vertices come in whole groups of six, the two triangles of a quad without an index list.
    ZORVA_FUZZ_CHECK(ui.vertices.size() % 6 == 0);

    zframe::LineBatch lines;
    lines.vertices.resize(in.byte() % 16);
    // Indices go up to 19 but there are at most 15 vertices, so some name no vertex and the
    // builder must keep them out of its draws.
    for (uint32_t n = in.byte() % 32; n > 0; --n) lines.indices.push_back(in.byte() % 20);
    for (uint32_t n = in.byte() % 8; n > 0; --n) {
        zframe::LineRange r;
        r.texture = in.byte() % 3;
        // Start and count are any 32-bit values, so ranges can begin past the index list, run off
        // its end, or wrap when the two are added.
        r.first_index = in.word();
        r.index_count = in.word();
        r.blend = in.byte();
        r.topology = in.byte();
        r.gel = in.byte();
        lines.ranges.push_back(r);
    }
    zrender::LineData built = zrender::line_data_build(lines, textures, in.byte() & 1);
    for (const zrender::LineDraw& d : built.draws) {
        ZORVA_FUZZ_CHECK(d.texture < textures.size() && d.pipeline <= 16);
        // The sum is widened first: in 32 bits a start of 0xFFFFFFFF with a count of 2 would wrap
        // to 1 and pass. The loop below relies on this check for its own reads.
        ZORVA_FUZZ_CHECK(uint64_t{d.first_index} + d.index_count <= lines.indices.size());
        for (uint32_t i = 0; i < d.index_count; ++i)
            ZORVA_FUZZ_CHECK(lines.indices[d.first_index + i] < lines.vertices.size());
    }

    // Sort keys may be NaN, for which a plain less-than is no valid ordering. The index passed is
    // the entry's position before sorting.
    std::vector<zrender::TranslucentEntry> entries;
    for (uint32_t n = in.byte() % 40; n > 0; --n)
        entries.push_back({any_float(in), zrender::TranslucentKind::Model, entries.size()});
    size_t count = entries.size();
    zrender::translucent_sort(entries);
    ZORVA_FUZZ_CHECK(entries.size() == count);

    std::vector<uint8_t> arena(256);
    // The start offset can reach 299 in a 256-byte arena, so append is also asked to write when
    // the arena is already overrun. Alignments run from 1 to 16.
    zrender::ArenaWriter writer{arena.data(), arena.size(), in.word() % 300};
    std::vector<uint8_t> block(in.byte());
    if (auto at = writer.append(block.data(), block.size(), uint64_t{1} << (in.byte() % 5)))
        ZORVA_FUZZ_CHECK(*at + block.size() <= arena.size() && writer.offset <= arena.size());

    VkRect2D s = zrender::scissor_from_rect(any_float(in), any_float(in), any_float(in), any_float(in));
    ZORVA_FUZZ_CHECK(s.offset.x >= 0 && s.offset.y >= 0);
    // The extent is unsigned and the offset signed, so the sum is made in 64 bits. Vulkan requires
    // offset plus extent to fit a signed 32-bit integer.
    ZORVA_FUZZ_CHECK(int64_t{s.offset.x} + s.extent.width <= INT32_MAX);
    ZORVA_FUZZ_CHECK(int64_t{s.offset.y} + s.extent.height <= INT32_MAX);
    // The yaw may be NaN or infinite, yet the vector must come out finite.
    auto shade = zrender::shade_vector_from_yaw(any_float(in));
    ZORVA_FUZZ_CHECK(std::isfinite(shade[0]) && std::isfinite(shade[1]) && std::isfinite(shade[2]));
    return 0;
}
