// Drives the frame's draw lists with any frame description against a renderer record without a device:
// a model table of one classic model, one sprite and one brush model, entity records with any float bits
// and ids, particles, lines, water spray and drops (the glow quads) and 2D commands, and an arena of any
// room. Every block lies inside the arena,
// every record names an entry of its own lists, and the write offset never passes the capacity.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cstring>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {1, 0, 0, 0, 0, 0, 0x80, 0x3f, 2, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3},
        {3, 0xff, 0xff, 0, 0, 0xc0, 0x7f, 0xc0, 0x7f, 1, 1, 0, 0, 0, 0, 0x80, 0x7f, 9, 9, 9, 9, 9},
    };
});

float any_float(zsupport::FuzzBytes& in) {
    return std::bit_cast<float>(in.word());
}

// Yields zero to three values in no order, and the count is drawn apart from the frames or skins
// they belong to, so lookups meet lists that are too short, too long or unsorted.
std::vector<float> intervals(zsupport::FuzzBytes& in) {
    std::vector<float> out(in.byte() % 4);
    for (float& f : out) f = any_float(in);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    zrender::Renderer r;
    // The room beyond the fixed part is 0 to 69999 bytes, so some frames fit completely and others
    // run out part way. The checks further down hold in both cases.
    const uint64_t capacity = zrender::kArenaFixedBytes + in.word() % 70000;
    std::vector<uint8_t> arena(capacity);
    // Plain host memory takes the place of a mapped device buffer, so no device is needed. The
    // renderer keeps only the raw pointer, so the vector must not be resized after this.
    r.frames[0].arena.allocation.mapped = arena.data();
    r.frames[0].arena.size = capacity;
    // The added 1 keeps the drawable from having a zero side.
    r.width = in.byte() % 200 + 1;
    r.height = in.byte() % 200 + 1;
    r.textures = {{1, in.byte(), in.byte()}, {2, 8, 8}};
    if (in.byte() & 1) r.charset = in.byte() % 3;

    zrender::ModelEntry mesh_entry;
    mesh_entry.kind = zrender::ModelKind::Mesh;
    zrender::MeshModel mesh;
    mesh.radius = any_float(in);
    mesh.pose_encoding = in.byte() & 1;
    mesh.skeletal = in.byte() & 1;
    // The joint count is any 32-bit number, as are the frame group ranges below, so offsets
    // computed from them can be huge.
    mesh.joint_count = in.word();
    for (uint32_t n = in.byte() % 3; n > 0; --n)
        mesh.frame_groups.push_back({in.word(), in.word(), intervals(in)});
    for (uint32_t n = in.byte() % 3; n > 0; --n) {
        zrender::MeshPart part;
        // A part may have no indices. Such a part must not turn into an instance, since the checks
        // demand an index count above zero.
        part.index_count = in.word() % 4;
        part.vertex_count = in.word();
        part.pose_word_offset = in.word();
        for (uint32_t g = in.byte() % 3; g > 0; --g) {
            zrender::SkinGroup group;
            // The skin list may be empty, and its length is drawn separately from that of the
            // intervals.
            group.skins.resize(in.byte() % 3);
            group.intervals = intervals(in);
            part.skin_groups.push_back(group);
        }
        mesh.parts.push_back(part);
    }
    mesh_entry.mesh = mesh;
    zrender::ModelEntry sprite_entry;
    sprite_entry.kind = zrender::ModelKind::Sprite;
    zrender::SpriteEntry sprite;
    sprite.sprite_type = in.byte() % 6;
    sprite.radius = any_float(in);
    for (uint32_t n = in.byte() % 3; n > 0; --n) {
        zrender::SpriteGroupEntry group;
        // Groups without frames are made too, so picking a frame has to cope with an empty list.
        for (uint32_t f = in.byte() % 3; f > 0; --f)
            group.frames.push_back({in.word(), any_float(in), any_float(in), any_float(in), any_float(in)});
        group.intervals = intervals(in);
        sprite.groups.push_back(group);
    }
    sprite_entry.sprite = sprite;
    // The last entry is left at its defaults, which covers a model with no mesh or sprite data.
    // Entities pick from five model numbers for these three entries, so some name no model.
    r.models = {mesh_entry, sprite_entry, zrender::ModelEntry{}};

    zrender::FrameDesc desc;
    // The clock may be NaN, infinite or negative, which feeds into the choice of animation frames
    // from the intervals.
    desc.time = double(any_float(in));
    desc.settings.motion_blur_amount = any_float(in);
    desc.settings.particle_style = in.byte();
    desc.settings.soft_particle_distance = any_float(in);
    for (uint32_t n = in.byte() % 3; n > 0; --n) {
        zframe::ViewDesc v;
        // Kinds run from -1 to 1, so an unknown negative kind is included.
        v.kind = (in.byte() % 3) - 1;
        v.fov = any_float(in);
        v.time = any_float(in);
        for (float& f : v.origin) f = any_float(in);
        for (float& f : v.angles) f = any_float(in);
        // Sizes of zero are possible, and many are larger than the drawable, which is at most 200
        // by 200. With no views at all, frame_views supplies the default one.
        v.width = in.word() % 400;
        v.height = in.word() % 400;
        v.x = int32_t(in.word());
        desc.views.push_back(v);
    }
    desc.extra_words.resize(in.byte());
    // The offset is a multiple of four but otherwise unrelated to the size of extra_words or the
    // arena.
    if (in.byte() & 1) r.extra_words_offset = uint64_t{in.word()} * 4;
    for (uint32_t n = in.byte() % 12; n > 0; --n) {
        zframe::RenderEntity e;
        e.kind = in.byte() % 3;
        e.model = in.byte() % 5;
        for (float& f : e.origin) f = any_float(in);
        for (float& f : e.angles) f = any_float(in);
        e.frame = in.word();
        e.previous_frame = in.word();
        e.frame_blend = any_float(in);
        e.skin = in.word();
        e.alpha = any_float(in);
        e.time_offset = any_float(in);
        // With four keys and up to eleven entities, several often share one key. They then share
        // one motion record too, and the later write below replaces the earlier.
        e.key = in.byte() % 4;
        e.view_model = in.byte() & 1;
        e.view_mask = in.byte();
        e.vertex_word_offset = in.word();
        e.vertex_radius = any_float(in);
        e.colour_flag = in.byte() % 2;
        e.top_colour = in.byte();
        e.goggles_class = in.byte();
        desc.entities.push_back(e);
        // About half the entities get a previous transform, so both an entity seen last frame and
        // a new one are covered. The record must go into the previous map, because the current one
        // is for this frame's transforms.
        if (in.byte() & 1)
            r.motion_maps[r.motion_previous][e.key] = {{any_float(in), 0, 0}, {0, any_float(in), 0}};
    }
    for (uint32_t n = in.byte() % 8; n > 0; --n)
        desc.particles.push_back({{any_float(in), 0, 0}, any_float(in), in.byte()});
    desc.lines.vertices.resize(in.byte() % 8);
    // Indices reach 9 with at most seven vertices, and the ranges below can run past the at most
    // eleven indices.
    for (uint32_t n = in.byte() % 12; n > 0; --n) desc.lines.indices.push_back(in.byte() % 10);
    for (uint32_t n = in.byte() % 4; n > 0; --n)
        desc.lines.ranges.push_back(
            {in.byte() % 3u, in.word() % 16, in.word() % 16, in.byte(), in.byte(), in.byte(), in.byte()});
    for (uint32_t n = in.byte() % 6; n > 0; --n)
        desc.draw_commands.push_back(
            zframe::DrawCharacter{in.byte(), any_float(in), any_float(in), any_float(in), {1, 1, 1, 1}});

    if (in.byte() & 1) r.flare = in.byte() % 3;
    for (uint32_t n = in.byte() % 5; n > 0; --n) {
        zrender::SprayParticle p;
        p.start = double(any_float(in));
        p.x = any_float(in);
        p.size = any_float(in);
        p.kind = in.byte();
        p.lifetime = any_float(in);
        r.water.spray.push_back(p);
    }
    for (uint32_t n = in.byte() % 5; n > 0; --n)
        r.water_drops.push_back({any_float(in), any_float(in), 0, any_float(in), in.byte()});
    // Counted before the lists are built, as an upper bound for the extra line geometry checked
    // later.
    const uint64_t glows = r.water.spray.size() + r.water_drops.size();

    // The views come first because the draw lists are built against their matrices and sizes.
    // Setup must succeed for every description made here.
    auto views = zrender::frame_views(r, desc);
    ZORVA_FUZZ_CHECK(bool(views));
    zrender::FrameDrawLists lists = zrender::frame_draw_lists(r, desc, *views);
    ZORVA_FUZZ_CHECK(r.arena_offset <= capacity);
    ZORVA_FUZZ_CHECK(lists.views.size() == views->size());
    // Subtracts instead of adding so that nothing can wrap. With a capacity of 100, offset 2^64 -
    // 8 and 16 bytes would add up to 8 and look fine; here the first test already refuses it.
    auto inside = [&](uint64_t offset, uint64_t bytes) {
        return offset <= capacity && bytes <= capacity - offset;
    };
    for (const zrender::ViewDrawLists& v : lists.views) {
        for (const zrender::ModelInstance& m : v.models)
            ZORVA_FUZZ_CHECK(m.model < r.models.size() && m.index_count > 0);
        for (const zrender::SpriteDraw& s : v.sprites) ZORVA_FUZZ_CHECK(inside(s.vertex_offset, 120));
        for (const zrender::TranslucentEntry& t : v.translucent) {
            // The index belongs to a different list depending on the kind, so the limit has to be
            // chosen for each entry.
            size_t limit = t.kind == zrender::TranslucentKind::Sprite ? v.sprites.size() : v.models.size();
            ZORVA_FUZZ_CHECK(t.index < limit);
        }
        for (const zrender::MotionRecord& m : v.motion)
            ZORVA_FUZZ_CHECK(m.index < (m.kind == 0 ? v.models.size() : v.brushes.size()));
        if (v.particle_count) ZORVA_FUZZ_CHECK(inside(v.particle_offset, uint64_t{v.particle_count} * 16));
        // kNoLines marks a view without a line block, and its offsets are then not looked at.
        if (v.line_count != zrender::kNoLines) {
            // At most four vertices and six indices per glow behind the host's; glows that do not show
            // upload nothing, so the blocks are as long as what the draws name, not as the bound.
            const uint64_t vertices = desc.lines.vertices.size() + 4 * glows;
            const uint64_t indices = desc.lines.indices.size() + 6 * glows;
            for (const zrender::LineDraw& d : v.line_draws) {
                ZORVA_FUZZ_CHECK(uint64_t{d.first_index} + d.index_count <= indices);
                // Index positions are relative to the view's index block and four bytes wide: with
                // the block at 1000, first_index 6 starts at byte 1024.
                const uint64_t first = v.line_index_offset + uint64_t{d.first_index} * 4;
                // This has to pass before the loop, which reads the indices back from the arena.
                ZORVA_FUZZ_CHECK(inside(first, uint64_t{d.index_count} * 4));
                for (uint32_t k = 0; k < d.index_count; ++k) {
                    uint32_t index = 0;
                    // Copied by bytes because the address need not be aligned for a 32-bit read.
                    std::memcpy(&index, arena.data() + first + 4 * k, 4);
                    ZORVA_FUZZ_CHECK(index < vertices);
                    // Each vertex takes 24 bytes. Testing every named vertex needs no stored block
                    // length, so it holds even where fewer vertices were uploaded than the bound
                    // allows.
                    ZORVA_FUZZ_CHECK(inside(v.line_vertex_offset + uint64_t{index} * 24, 24));
                }
            }
        }
    }
    if (lists.ui_offset) {
        uint64_t vertices = 0;
        // The block must reach to the furthest batch end. Without batches this stays 0 and only
        // the offset itself is tested.
        for (const zrender::Batch2D& b : lists.batches)
            vertices = std::max<uint64_t>(vertices, uint64_t{b.first_vertex} + b.vertex_count);
        ZORVA_FUZZ_CHECK(inside(*lists.ui_offset, vertices * sizeof(zrender::UiVertex)));
    }
    return 0;
}
