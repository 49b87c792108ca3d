/*
 * Turns plain spec structs into the bytes of model, sprite, image, sound, archive and lighting
 * files for tests. The build functions write fields in file order through a ByteWriter and check
 * nothing, so a spec can describe a broken file as easily as a good one. Helpers return ready-made
 * specs, chunks or encoded pixels that a test can alter before building. Offsets and sizes known
 * late are written as zero and patched once the data is in place.
 */
#include "tests/support/format_builders.h"

#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace zsupport {

namespace {

void write_vertex(ByteWriter& w, const MdlVertex& v) {
    w.u8(v[0]).u8(v[1]).u8(v[2]).u8(v[3]);
}

// Takes 24 + 4 * n bytes for n vertices: two corners of 4, a 16-byte name, then the vertices. It
// writes what p.verts holds, so that length has to match the header's vertex count for a readable
// file.
void write_pose(ByteWriter& w, const MdlPoseSpec& p) {
    write_vertex(w, p.bbox_min);
    write_vertex(w, p.bbox_max);
    w.str_fixed(p.name, 16);
    for (const auto& v : p.verts) write_vertex(w, v);
}

// Lets a header count disagree with the data: an override of 1000 on two frames writes 1000, and
// two frames still follow.
int32_t count_of(const std::optional<int32_t>& override_count, size_t size) {
    return override_count ? *override_count : static_cast<int32_t>(size);
}

} // namespace

// ---- MDL ----

std::vector<uint8_t> build_mdl(const MdlSpec& s) {
    // The fixed header comes to 84 bytes. Skins, texture coordinates, triangles and frames follow
    // in that order without offsets, so a reader finds a section by walking through those before
    // it.
    ByteWriter w;
    w.str_fixed(s.magic, 4).i32(s.version);
    for (float f : s.scale) w.f32(f);
    for (float f : s.translate) w.f32(f);
    w.f32(s.radius);
    for (float f : s.eye) w.f32(f);
    w.i32(count_of(s.num_skins, s.skins.size())).i32(s.skin_width).i32(s.skin_height);
    w.i32(s.num_verts)
        .i32(count_of(s.num_tris, s.triangles.size()))
        .i32(count_of(s.num_frames, s.frames.size()));
    w.u32(s.sync_type).u32(s.flags).f32(s.size);
    for (const auto& skin : s.skins) {
        // A single skin is a zero tag and the first image; further images are ignored, and with
        // none the tag stands alone. A group writes its own tag and count, then the intervals,
        // then the images.
        if (!skin.group) {
            w.u32(0);
            if (!skin.images.empty()) w.bytes(skin.images[0]);
            continue;
        }
        w.u32(skin.group_type).i32(count_of(skin.count_override, skin.images.size()));
        for (float f : skin.intervals) w.f32(f);
        for (const auto& image : skin.images) w.bytes(image);
    }
    for (const auto& st : s.tex_coords) w.i32(st[0]).i32(st[1]).i32(st[2]);
    for (const auto& t : s.triangles) w.i32(t[0]).i32(t[1]).i32(t[2]).i32(t[3]);
    for (const auto& f : s.frames) {
        if (!f.group) {
            w.u32(0);
            if (!f.poses.empty()) write_pose(w, f.poses[0]);
            continue;
        }
        // Unlike a single frame, a group carries a bounding box of its own ahead of the intervals.
        // The number of intervals written is that of the spec, whatever the count field says.
        w.u32(f.group_type).i32(count_of(f.count_override, f.poses.size()));
        write_vertex(w, f.bbox_min);
        write_vertex(w, f.bbox_max);
        for (float v : f.intervals) w.f32(v);
        for (const auto& p : f.poses) write_pose(w, p);
    }
    return w.take();
}

// Small regular model whose values can be computed by hand. Up to 85 vertices the tripled
// coordinates, box included, fit in a byte; beyond that they wrap.
MdlSpec mdl_small_spec(int verts, int frames) {
    MdlSpec s;
    s.num_verts = verts;
    std::vector<uint8_t> skin(static_cast<size_t>(s.skin_width * s.skin_height));
    for (size_t i = 0; i < skin.size(); ++i) skin[i] = static_cast<uint8_t>(i);
    MdlSkinSpec single;
    single.images.push_back(std::move(skin));
    s.skins.push_back(std::move(single));
    // The fields are the seam flag, s and t, so odd vertices lie on the seam.
    for (int i = 0; i < verts; ++i) s.tex_coords.push_back({i % 2, i, 2 * i});
    // A fan around vertex 0, with the leading 1 marking a front face: four vertices give (0, 1, 2)
    // and (0, 2, 3). Fewer than three give no triangle.
    for (int i = 1; i + 1 < verts; ++i) s.triangles.push_back({1, 0, i, i + 1});
    for (int f = 0; f < frames; ++f) {
        MdlPoseSpec pose;
        pose.name = "frame" + std::to_string(f);
        pose.bbox_min = {0, 0, 0, 0};
        pose.bbox_max = {static_cast<uint8_t>(verts), static_cast<uint8_t>(2 * verts),
                         static_cast<uint8_t>(3 * verts), 0};
        // Frames differ in x alone: vertex 2 is (2, 4, 6) in frame 0 and (3, 4, 6) in frame 1.
        for (int i = 0; i < verts; ++i)
            pose.verts.push_back({static_cast<uint8_t>(i + f), static_cast<uint8_t>(2 * i),
                                  static_cast<uint8_t>(3 * i), static_cast<uint8_t>(i)});
        MdlFrameSpec frame;
        frame.poses.push_back(std::move(pose));
        s.frames.push_back(std::move(frame));
    }
    return s;
}

MdlSpec mdl_named_frames_spec(const std::vector<std::string>& names, uint32_t flags, int verts) {
    MdlSpec s = mdl_small_spec(verts, static_cast<int>(names.size()));
    s.flags = flags;
    // Indexing poses[0] relies on mdl_small_spec giving every frame one pose.
    for (size_t f = 0; f < names.size(); ++f) s.frames[f].poses[0].name = names[f];
    return s;
}

// Builds a model of separate pieces, each a run of consecutive vertices joined by a strip of
// triangles. No triangle spans two pieces, so they can be told apart by connectivity. The piece at
// index `moving` shifts from frame to frame and the others stay still; an index past the last
// piece moves nothing.
MdlSpec mdl_pieces_spec(const std::vector<int>& pieces, const std::vector<std::string>& frame_names,
                        size_t moving) {
    MdlSpec s;
    int total = 0;
    for (int n : pieces) total += n;
    s.num_verts = total;
    s.skins.push_back(
        MdlSkinSpec{false, 1, {}, {std::vector<uint8_t>(size_t(s.skin_width * s.skin_height), 3)}, {}});
    for (int i = 0; i < total; ++i) s.tex_coords.push_back({0, i % 8, i % 4});
    int start = 0;
    std::vector<std::pair<int, int>> ranges;
    for (int n : pieces) {
        // A piece of n vertices gets n - 2 triangles, and one of fewer than three gets none.
        // Indices are global, hence the offset by start.
        for (int i = start; i + 2 < start + n; ++i) s.triangles.push_back({1, i, i + 1, i + 2});
        ranges.push_back({start, start + n});
        start += n;
    }
    for (size_t f = 0; f < frame_names.size(); ++f) {
        MdlPoseSpec pose;
        pose.name = frame_names[f];
        // Tests for a prefix: "death1" is turned, while "axdeth1" is not.
        const bool turned = frame_names[f].rfind("death", 0) == 0;
        for (size_t p = 0; p < ranges.size(); ++p) {
            for (int i = ranges[p].first; i < ranges[p].second; ++i) {
                // k restarts at 0 in each piece and lays its points out twelve to a row. Pieces
                // begin 40 apart in y and rows are 3 apart, so up to 168 vertices fit before a
                // piece reaches the start of the next.
                const int k = i - ranges[p].first;
                // Each piece on its own row so that no two share a point; the moving piece around (80, 80).
                int x = 10 + (k % 12) * 3, y = 10 + int(p) * 40 + (k / 12) * 3, z = 20 + (k % 5);
                if (p == moving) {
                    // A quarter turn about (40, 50), before the frame shift. With piece 1 moving,
                    // its vertex 13 starts at (13, 53), turns to (37, 23) and in frame 2 ends at
                    // (39, 27).
                    if (turned) {
                        const int dx = x - 40, dy = y - 50;
                        x = 40 - dy;
                        y = 50 + dx;
                    }
                    // The remainder limits the shift to 31 in x and 62 in y, so frame 32 has the
                    // same shift as frame 0.
                    x += int(f % 32);
                    y += 2 * int(f % 32);
                }
                pose.verts.push_back({uint8_t(x), uint8_t(y), uint8_t(z), uint8_t(i % 162)});
            }
        }
        pose.bbox_max = {255, 255, 255, 0};
        MdlFrameSpec frame;
        frame.poses.push_back(std::move(pose));
        s.frames.push_back(std::move(frame));
    }
    return s;
}

// Adds up to 212 vertices and 204 triangles. Of the four frames, "death1" alone gets the turned
// pose.
MdlSpec mdl_vwep_player_spec() {
    return mdl_pieces_spec({149, 38, 16, 9}, {"axrun1", "shotatt1", "death1", "axdeth1"});
}

MdlSpec mdl_strip_weapon_spec(int verts, int x0, uint32_t flags) {
    MdlSpec s;
    s.num_verts = verts;
    s.flags = flags;
    // Cancels the 128 added to the vertex bytes below, so at a scale of 1 vertex i lies at x = x0
    // + i. To avoid wrapping, x0 must be at least -128 and x0 + verts - 1 at most 127.
    s.translate = {-128, -128, -128};
    s.skins.push_back(
        MdlSkinSpec{false, 1, {}, {std::vector<uint8_t>(size_t(s.skin_width * s.skin_height), 5)}, {}});
    for (int i = 0; i < verts; ++i) s.tex_coords.push_back({0, i % 8, i % 4});
    for (int i = 0; i + 2 < verts; ++i) s.triangles.push_back({1, i, i + 1, i + 2});
    MdlPoseSpec pose;
    pose.name = "frame0";
    for (int i = 0; i < verts; ++i)
        pose.verts.push_back({uint8_t(128 + x0 + i), uint8_t(128 + (i % 2)), uint8_t(128 + (i % 3)), 0});
    MdlFrameSpec frame;
    frame.poses.push_back(std::move(pose));
    s.frames.push_back(std::move(frame));
    return s;
}

// ---- SPR ----

std::vector<uint8_t> build_spr(const SprSpec& s) {
    ByteWriter w;
    w.str_fixed(s.magic, 4).i32(s.version).u32(s.sprite_type).f32(s.radius).i32(s.width).i32(s.height);
    w.i32(count_of(s.num_frames, s.entries.size())).f32(s.beam_length).u32(s.sync_type);
    // Width and height come from the spec and the pixels go out uncut, so the two may disagree.
    auto picture = [&](const SprPictureSpec& p) {
        w.i32(p.origin_x).i32(p.origin_y).u32(p.width).u32(p.height).bytes(p.pixels);
    };
    for (const auto& e : s.entries) {
        if (!e.group) {
            w.u32(0);
            if (!e.pictures.empty()) picture(e.pictures[0]);
            continue;
        }
        w.u32(e.group_type).i32(count_of(e.count_override, e.pictures.size()));
        for (float f : e.intervals) w.f32(f);
        for (const auto& p : e.pictures) picture(p);
    }
    return w.take();
}

// ---- PCX ----

std::vector<uint8_t> build_pcx(const PcxSpec& s) {
    ByteWriter w;
    w.u8(s.manufacturer).u8(5).u8(s.encoding).u8(s.bits_per_pixel);
    w.u16(s.xmin).u16(s.ymin).u16(s.xmax).u16(s.ymax);
    w.u16(72).u16(72).fill(48); // resolution, 16-colour palette
    w.u8(0).u8(s.planes).u16(s.bytes_per_line).u16(1);
    // Pads the 70 bytes written so far to the fixed 128-byte header, after which the encoded
    // stream starts.
    w.fill(128 - w.size());
    w.bytes(s.stream);
    // Nothing is put in front of the palette. The 0x0C marker byte that PCX expects there has to
    // be part of s.palette; pcx_test_palette returns the 768 colour bytes without it.
    if (s.palette) w.bytes(*s.palette);
    return w.take();
}

// Run-length encodes the pixels. Runs stop at line ends unless runs_cross_lines is set or
// line_length is 0, which treat everything as one line. The bytes 5, 5, 5, 200 become C3 05 C1 C8.
std::vector<uint8_t> pcx_encode(const std::vector<uint8_t>& pixels, size_t line_length,
                                bool runs_cross_lines) {
    if (runs_cross_lines || line_length == 0) line_length = std::max<size_t>(pixels.size(), 1);
    std::vector<uint8_t> out;
    for (size_t start = 0; start < pixels.size(); start += line_length) {
        const size_t end = std::min(pixels.size(), start + line_length);
        size_t i = start;
        while (i < end) {
            size_t n = 1;
            while (i + n < end && n < 63 && pixels[i + n] == pixels[i]) ++n;
            // A lone byte of 0xC0 or more would read as a run count, so it is written as a run of
            // one. The count has six bits, hence the limit of 63.
            if (n == 1 && pixels[i] < 0xC0) {
                out.push_back(pixels[i]);
            } else {
                out.push_back(static_cast<uint8_t>(0xC0 | n));
                out.push_back(pixels[i]);
            }
            i += n;
        }
    }
    return out;
}

// Makes a single run by hand, including the zero-length one the encoder does not produce: n = 0 or
// 64 gives C0.
std::vector<uint8_t> pcx_run(uint8_t n, uint8_t v) {
    return {static_cast<uint8_t>(0xC0 | (n & 0x3F)), v};
}

std::vector<uint8_t> pcx_test_palette() {
    std::vector<uint8_t> p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<uint8_t>(i));
        p.push_back(static_cast<uint8_t>(255 - i));
        p.push_back(static_cast<uint8_t>(i / 2));
    }
    return p;
}

// ---- TGA ----

std::vector<uint8_t> build_tga(const TgaSpec& s) {
    ByteWriter w;
    // The id length is a single byte, so an id has to stay within 255 bytes for the rest to line
    // up.
    w.u8(static_cast<uint8_t>(s.id.size())).u8(s.map_type).u8(s.image_type);
    w.u16(s.map_first).u16(s.map_length).u8(s.map_entry_bits);
    w.u16(0).u16(0).u16(s.width).u16(s.height).u8(s.depth).u8(s.descriptor);
    w.bytes(s.id).bytes(s.map).bytes(s.pixels);
    return w.take();
}

// Writes run packets (high bit set) and raw packets, both storing the pixel count minus one in
// seven bits, hence the limit of 128. One-byte pixels 7, 7, 7, 1, 2 become 82 07 01 01 02.
// pixel_size must not be 0, and a trailing partial pixel is dropped.
std::vector<uint8_t> tga_rle_encode(const std::vector<uint8_t>& pixels, size_t pixel_size) {
    const size_t count = pixels.size() / pixel_size;
    auto same = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + a * pixel_size, pixels.begin() + (a + 1) * pixel_size,
                          pixels.begin() + b * pixel_size);
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * pixel_size, pixels.begin() + (i + 1) * pixel_size);
            i += run;
            continue;
        }
        // The raw packet stops before a pixel that equals its successor, leaving that pair to a
        // run packet: 1, 2, 2 becomes 00 01 81 02.
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        out.insert(out.end(), pixels.begin() + i * pixel_size, pixels.begin() + (i + raw) * pixel_size);
        i += raw;
    }
    return out;
}

// ---- RIFF / WAV ----

std::vector<uint8_t> build_riff(const std::vector<RiffChunk>& chunks) {
    ByteWriter w;
    w.str("RIFF").u32(0).str("WAVE");
    for (const auto& c : chunks) {
        const uint32_t size = c.size_override ? *c.size_override : static_cast<uint32_t>(c.data.size());
        w.str_fixed(c.name, 4).u32(size).bytes(c.data);
        // Chunks start on even offsets. The pad byte follows the real data length, not an
        // overridden size, and is not counted in the chunk's size field.
        if (c.data.size() % 2 == 1) w.u8(0);
    }
    // The RIFF size leaves out the 8 bytes of the tag and the size field itself.
    w.patch_u32(4, static_cast<uint32_t>(w.size() - 8));
    return w.take();
}

RiffChunk wav_fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra) {
    ByteWriter w;
    // Bytes per sample frame: 16-bit stereo gives 4, and at 44100 Hz a byte rate of 176400.
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    w.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    // The first two extra bytes hold the length of what follows, so extra = 2 writes a zero
    // length. With less than 2 there is no room for that field.
    if (extra >= 2)
        w.u16(static_cast<uint16_t>(extra - 2)).fill(extra - 2);
    else
        w.fill(extra);
    return {"fmt ", w.take(), std::nullopt};
}

RiffChunk wav_fmt_extensible(uint16_t sub_tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    ByteWriter w;
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    w.u16(0xFFFE).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    // The 22 covers 2 bytes of valid bits, 4 of speaker mask and the 16-byte sub-format id, whose
    // first two bytes carry the actual format tag.
    w.u16(22).u16(bits).u32(channels == 1 ? 0x4 : 0x3); // extra size, valid bits, speaker mask
    w.u16(sub_tag).u16(0).u16(0).u16(0x0010);
    for (uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) w.u8(b);
    return {"fmt ", w.take(), std::nullopt};
}

RiffChunk wav_cue(uint32_t sample_offset) {
    ByteWriter w;
    w.u32(1);                                  // cue points
    w.u32(1).u32(0).str("data").u32(0).u32(0); // id, position, chunk, chunk start, block start
    w.u32(sample_offset);
    return {"cue ", w.take(), std::nullopt};
}

RiffChunk wav_mark_list(uint32_t length, const char* purpose) {
    ByteWriter w;
    // The 20 counts the bytes from the cue id to the code page. The id 1 ties this length to the
    // cue point that wav_cue writes.
    w.str("adtl").str("ltxt").u32(20).u32(1).u32(length).str_fixed(purpose, 4);
    w.u16(0).u16(0).u16(0).u16(0); // country, language, dialect, code page
    return {"LIST", w.take(), std::nullopt};
}

RiffChunk wav_data(std::vector<uint8_t> samples) {
    return {"data", std::move(samples), std::nullopt};
}

std::vector<uint8_t> build_wav_pcm(uint16_t channels, uint32_t rate, uint16_t bits,
                                   const std::vector<uint8_t>& samples) {
    return build_riff({wav_fmt(1, channels, rate, bits), wav_data(samples)});
}

// ---- WAD ----

std::vector<uint8_t> build_wad(const std::string& magic, const std::vector<WadEntrySpec>& entries) {
    ByteWriter w;
    w.str_fixed(magic, 4).i32(static_cast<int32_t>(entries.size())).u32(0);
    std::vector<uint32_t> at;
    for (const auto& e : entries) {
        at.push_back(static_cast<uint32_t>(w.size()));
        w.bytes(e.data);
    }
    // The directory goes behind the data, so its offset is patched here. Entries of 10 and 6 bytes
    // start at 12 and 22, and the directory at 28.
    w.patch_u32(8, static_cast<uint32_t>(w.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        w.u32(e.file_pos ? *e.file_pos : at[i])
            .u32(e.disk_size ? *e.disk_size : static_cast<uint32_t>(e.data.size()));
        w.u32(e.size).u8(e.type).u8(e.compression).u16(0).str_fixed(e.name, 16);
    }
    return w.take();
}

// ---- Lighting files ----

std::vector<uint8_t> build_lmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    ByteWriter w;
    w.u32(width).u32(height).bytes(pixels);
    return w.take();
}

std::vector<uint8_t> build_zav1(const ClipSpec& spec) {
    ByteWriter w;
    w.str_fixed(spec.magic, 4).u16(spec.width).u16(spec.height).u16(spec.frame_count).u16(spec.header_size);
    for (std::size_t f = 0; f < spec.frames.size(); ++f) {
        std::vector<uint8_t> z;
        // Stored bytes replace the compressed frame as they are, which allows damaged streams. The
        // list may be shorter than the frames; the rest are compressed normally.
        if (f < spec.stored.size() && spec.stored[f]) {
            z = *spec.stored[f];
        } else {
            const auto& raw = spec.frames[f];
            // Reserves the worst case; compress2 then sets n to the real length and the second
            // resize trims the buffer.
            uLongf n = compressBound(static_cast<uLong>(raw.size()));
            z.resize(n);
            EXPECT_EQ(compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
            z.resize(n);
        }
        w.u32(static_cast<uint32_t>(z.size())).bytes(z);
    }
    return w.take();
}

ClipSpec clip_spec_plain(uint16_t width, uint16_t height, uint16_t frames) {
    ClipSpec spec;
    spec.width = width;
    spec.height = height;
    // Every byte of frame f is f modulo 256, so a decoded frame reveals its index. The size_t cast
    // keeps the size product out of int arithmetic.
    for (uint16_t f = 0; f < frames; ++f)
        spec.frames.emplace_back(static_cast<std::size_t>(width) * height * 3, static_cast<uint8_t>(f));
    return spec;
}

std::vector<uint8_t> build_lit(const std::string& magic, uint32_t version,
                               const std::vector<uint8_t>& samples) {
    ByteWriter w;
    w.str_fixed(magic, 4).u32(version).bytes(samples);
    return w.take();
}

// ---- Outside encoders ----

bool ffmpeg_available() {
    return run_command("ffmpeg -version > /dev/null 2>&1");
}

bool run_command(const std::string& command) {
    // The text goes through the shell, so paths with spaces need quoting. A program that cannot be
    // found gives a nonzero status and so false.
    return std::system(command.c_str()) == 0;
}

} // namespace zsupport
