/*
 * Checks the LMP, PCX and TGA readers against pictures built in memory, comparing decoded pixels
 * on success and the exact error text on failure. Small helpers fill a PcxSpec or TgaSpec,
 * build_pcx and build_tga turn it into file bytes, and the reader under test gets those bytes.
 * Failure texts include the byte offset where reading stopped, so they also pin down the order in
 * which a reader consumes and checks its input. The last tests compare the readers with ffmpeg's
 * decoding of files that ffmpeg wrote, and are skipped when it is not on PATH.
 */
#include "zformats/picture.h"

#include "tests/support/byte_writer.h"
#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace zsupport;
using zformats::lmp_read;
using zformats::pcx_read;
using zformats::tga_read;
using Bytes = std::vector<uint8_t>;

// ---- LMP ----

TEST(LmpRead, ReadsIndicesAndIgnoresTrailingBytes) {
    // Two 32-bit sizes, then 3 * 2 = 6 indices; the 99 is a seventh byte that must not show up in
    // the pixels.
    auto bytes = ByteWriter().u32(3).u32(2).bytes(Bytes{1, 2, 3, 4, 5, 6, 99}).take();
    auto r = lmp_read(bytes);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->width, 3u);
    EXPECT_EQ(r->height, 2u);
    EXPECT_EQ(r->pixels, (Bytes{1, 2, 3, 4, 5, 6}));

    struct Case {
        Bytes bytes;
        std::string want;
    };
    // The first case has 5 of 6 pixel bytes, so reading fails at offset 8, just after the sizes.
    // The second has only two bytes of the height, so it fails at offset 4. In the third, the
    // product of the two sizes still fits in 64 bits, and the message shows it unwrapped.
    const std::vector<Case> cases = {
        {ByteWriter().u32(3).u32(2).fill(5).take(),
         "lmp: unexpected end of data reading 6 bytes (at offset 8)"},
        {ByteWriter().u32(3).u16(2).take(), "lmp: unexpected end of data reading 4 bytes (at offset 4)"},
        // A claimed size far beyond the data is refused before anything is allocated.
        {ByteWriter().u32(0xFFFFFFFF).u32(0xFFFFFFFF).take(),
         "lmp: unexpected end of data reading 18446744065119617025 bytes (at offset 8)"},
    };
    for (const auto& c : cases) {
        auto bad = lmp_read(c.bytes);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().display(), c.want);
    }
}

// ---- PCX ----

PcxSpec pcx_spec(uint16_t width, uint16_t height, Bytes stream) {
    // PCX stores inclusive corners, so the size is max - min + 1: width 4 gives xmin 10 and xmax
    // 13. The origin is not zero, so a reader that took xmax + 1 for the width would fail these
    // tests.
    PcxSpec s;
    s.xmin = 10;
    s.ymin = 20;
    s.xmax = static_cast<uint16_t>(10 + width - 1);
    s.ymax = static_cast<uint16_t>(20 + height - 1);
    s.bytes_per_line = width;
    s.stream = std::move(stream);
    s.palette = pcx_test_palette();
    return s;
}

// Joins literal bytes and encoded runs into one stream, in the order given.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PcxRead, DecodesRunsPerLine) {
    struct Case {
        const char* name;
        PcxSpec spec;
        Bytes want;
    };
    PcxSpec padded = pcx_spec(2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    padded.bytes_per_line = 4; // each line decodes fully; only the first two bytes are kept
    // A byte with its top two bits set is a run count in the low six bits, and the next byte is
    // the value. This is why 0xC7 cannot stand as a literal and needs a run even for a single
    // pixel, and why a count of 0 still uses up its value byte.
    const std::vector<Case> cases = {
        {"one pixel", pcx_spec(1, 1, {42}), {42}},
        {"literals and a run", pcx_spec(4, 1, cat({{1}, pcx_run(3, 9)})), {1, 9, 9, 9}},
        // 0xC5 7 with two bytes left fills the line; the rest of the run is dropped.
        {"run cut at line end",
         pcx_spec(4, 2, cat({{1, 2}, pcx_run(5, 7), {3, 4, 5, 6}})),
         {1, 2, 7, 7, 3, 4, 5, 6}},
        {"zero-length run adds nothing", pcx_spec(2, 1, cat({pcx_run(0, 5), {8, 9}})), {8, 9}},
        {"run value above 0xC0", pcx_spec(2, 1, pcx_run(2, 0xC7)), {0xC7, 0xC7}},
        {"bytes per line beyond width", padded, {1, 2, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = pcx_read(build_pcx(c.spec));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->pixels, c.want);
        // The size must follow the picture and not the stored line length: the padded case decodes
        // 8 bytes but keeps 2 * 2 = 4.
        EXPECT_EQ(r->pixels.size(), size_t{r->width} * r->height);
        EXPECT_EQ(Bytes(r->palette.begin(), r->palette.end()), pcx_test_palette());
    }
}

TEST(PcxRead, EncodedImageRoundTrips) {
    // A run holds at most 63 pixels, so the 66 equal pixels at the start of each row need at least
    // two. Their values, 0xD0 to 0xD4, lie in the run-count range and cannot be stored as
    // literals; the last four, 66 to 69, can.
    const uint16_t w = 70, h = 5; // lines longer than one run
    Bytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(static_cast<uint8_t>(x < 66 ? 0xD0 + y : x));
    auto r = pcx_read(build_pcx(pcx_spec(w, h, pcx_encode(pixels, w))));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->width, w);
    EXPECT_EQ(r->height, h);
    EXPECT_EQ(r->pixels, pixels);
}

TEST(PcxRead, RunAcrossALineEndIsCut) {
    const Bytes pixels = {1, 1, 1, 7, 7, 7, 2, 2};
    // With the last argument true the encoder lets runs cross row ends, so the three 7s become one
    // run although only the first belongs to row 0. The assertion on the stream makes sure that
    // the reader really meets such a run.
    const Bytes stream = pcx_encode(pixels, 4, true);
    ASSERT_EQ(stream, (Bytes{0xC3, 1, 0xC3, 7, 0xC2, 2}));
    auto r = pcx_read(build_pcx(pcx_spec(4, 2, stream)));
    ASSERT_TRUE(r) << r.error().display();
    // The run of 7s ends with the first line; the second line goes on with the 2s and then the palette
    // bytes 0 and 255 (a run of the following 0).
    EXPECT_EQ(r->pixels, (Bytes{1, 1, 1, 7, 2, 2, 0, 0}));
}

TEST(PcxRead, PaletteIsTheLast768Bytes) {
    // 897 bytes: one stream byte, and the pixels decode from the palette area itself.
    PcxSpec s = pcx_spec(2, 1, {});
    // Without a palette the builder adds nothing after the stream, so the file is the 128-byte
    // header plus the 769 bytes of tail. The palette then starts at 897 - 768 = 129, which is
    // tail[1], while pixel decoding starts at 128 with tail[0]. The two areas overlap, and pixel 1
    // is also the first palette byte.
    s.palette = std::nullopt;
    Bytes tail(769);
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(i);
    s.stream = tail;
    auto bytes = build_pcx(s);
    ASSERT_EQ(bytes.size(), 897u);
    auto r = pcx_read(bytes);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->pixels, (Bytes{0, 1}));
    EXPECT_EQ(r->palette[0], 1);
    EXPECT_EQ(r->palette[767], 0); // byte 768 of the tail
}

TEST(PcxRead, FailuresGiveExactMessages) {
    struct Case {
        const char* name;
        std::function<void(PcxSpec&)> change; // of a valid 1 x 1 picture
        std::string want;
    };
    // Each change breaks one thing in a 1 x 1 picture of 128 + 1 + 768 = 897 bytes. Clearing the
    // stream leaves 896, one below the least size with a palette. Header faults are reported at
    // offset 128 because the whole header has been read by the time its fields are checked.
    const std::vector<Case> cases = {
        {"manufacturer", [](PcxSpec& s) { s.manufacturer = 5; },
         "pcx: unsupported pcx (need 8-bit RLE) (at offset 128)"},
        {"encoding", [](PcxSpec& s) { s.encoding = 0; },
         "pcx: unsupported pcx (need 8-bit RLE) (at offset 128)"},
        {"depth", [](PcxSpec& s) { s.bits_per_pixel = 4; },
         "pcx: unsupported pcx (need 8-bit RLE) (at offset 128)"},
        {"three colour planes", [](PcxSpec& s) { s.planes = 3; },
         "pcx: unsupported pcx (3 colour planes, need 1) (at offset 128)"},
        {"no colour plane", [](PcxSpec& s) { s.planes = 0; },
         "pcx: unsupported pcx (0 colour planes, need 1) (at offset 128)"},
        {"xmax below xmin", [](PcxSpec& s) { s.xmax = 9; }, "pcx: bad dimensions (at offset 128)"},
        {"ymax below ymin", [](PcxSpec& s) { s.ymax = 0; }, "pcx: bad dimensions (at offset 128)"},
        {"896 bytes", [](PcxSpec& s) { s.stream.clear(); }, "pcx: missing palette (at offset 128)"},
        {"65536 x 65536",
         [](PcxSpec& s) {
             // Both sides come to 65535 - 0 + 1 = 65536, which no longer fits in the 16 bits of
             // the stored corners.
             s.xmin = s.ymin = 0;
             s.xmax = s.ymax = 65535;
         },
         "pcx: image too large (at offset 128)"},
        {"stream runs out",
         [](PcxSpec& s) {
             // The picture needs 10000 pixels, but the one stream byte and the 768 palette zeros
             // give only 769 literals. Decoding runs through the palette area and stops at the end
             // of the file, offset 897.
             s = pcx_spec(100, 100, {0});
             s.palette = Bytes(768, 0);
         },
         "pcx: unexpected end of data reading 1 bytes (at offset 897)"},
        {"run value missing",
         [](PcxSpec& s) {
             // Every count here is 1, so two bytes give one pixel. The first pair and 383 pairs of
             // 0xC1 make 384 of the 400 pixels; the last 0xC1, at offset 896, is then read as a
             // count with no value after it.
             s = pcx_spec(400, 1, {0xC1, 1});
             s.palette = Bytes(767, 0xC1);
         },
         "pcx: unexpected end of data reading 1 bytes (at offset 897)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcxSpec spec = pcx_spec(1, 1, {0});
        c.change(spec);
        auto r = pcx_read(build_pcx(spec));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
    // One byte less than a header: it is read as a single block, so the failure is reported at
    // offset 0.
    auto short_header = pcx_read(Bytes(127, 10));
    ASSERT_FALSE(short_header);
    EXPECT_EQ(short_header.error().display(), "pcx: unexpected end of data reading 128 bytes (at offset 0)");
}

// ---- TGA ----

// A 3 x 2 test picture, top row first, as RGBA.
const Bytes kRgba = {10, 20, 30, 255, 10, 20, 30, 255, 1, 2, 3, 4, //
                     5,  6,  7,  8,   5,  6,  7,  8,   5, 6, 7, 8};

// The pixel layouts that the TGA tests cover; the number is the bits per map entry or per pixel,
// and grey has 8.
enum class Kind { mapped24, mapped32, true24, true32, grey };

// The stored form of kRgba (grey uses the red channel) for a kind, rows in file order.
struct Stored {
    // The map holds entries in file byte order and stays empty for unmapped kinds. The pixel size
    // is in bytes and sets the unit for run-length encoding, while the two bit counts go into the
    // header.
    Bytes map, pixels;
    size_t pixel_size = 0;
    uint8_t type = 0, depth = 0, map_bits = 0;
};

// Converts the picture in file row order, collecting distinct colours for mapped kinds on the way,
// and fills in the header values last. For mapped24 from the top, the pixels become 1, 1, 2, 3, 3,
// 3 and the map has four entries, counting the unused one.
Stored store(Kind kind, bool top_down) {
    Stored s;
    std::vector<std::array<uint8_t, 4>> palette;
    for (int row = 0; row < 2; ++row) {
        // A bottom-up file starts with the lowest row, so file row 0 is picture row 1.
        const int y = top_down ? row : 1 - row;
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = &kRgba[4 * (3 * y + x)];
            switch (kind) {
            case Kind::mapped24:
            case Kind::mapped32: {
                // A 24-bit entry has no alpha, so 255 goes into the lookup key; colours that
                // differ only in alpha would then share one entry.
                std::array<uint8_t, 4> e{p[0], p[1], p[2], kind == Kind::mapped24 ? uint8_t{255} : p[3]};
                size_t i = 0;
                while (i < palette.size() && palette[i] != e) ++i;
                if (i == palette.size()) palette.push_back(e);
                s.pixels.push_back(static_cast<uint8_t>(i + 1)); // entry 0 stays unused
                break;
            }
            case Kind::true24:
                s.pixels.insert(s.pixels.end(), {p[2], p[1], p[0]});
                break;
            case Kind::true32:
                s.pixels.insert(s.pixels.end(), {p[2], p[1], p[0], p[3]});
                break;
            case Kind::grey:
                s.pixels.push_back(p[0]);
                break;
            }
        }
    }
    if (kind == Kind::mapped24 || kind == Kind::mapped32) {
        // This filler moves the colours up by one to match the i + 1 stored above. A reader that
        // is off by one entry would return 99s or a neighbouring colour.
        palette.insert(palette.begin(), {99, 99, 99, 99});
        for (const auto& e : palette) {
            // TGA stores colours as blue, green, red, both in map entries and in true-colour
            // pixels.
            s.map.insert(s.map.end(), {e[2], e[1], e[0]});
            if (kind == Kind::mapped32) s.map.push_back(e[3]);
        }
    }
    // The numbers are pixel size, image type, depth and map bits. Types 1, 2 and 3 are mapped,
    // true colour and grey. The braced value is built in full, with copies of the old vectors,
    // before it replaces s.
    switch (kind) {
    case Kind::mapped24:
        s = {s.map, s.pixels, 1, 1, 8, 24};
        break;
    case Kind::mapped32:
        s = {s.map, s.pixels, 1, 1, 8, 32};
        break;
    case Kind::true24:
        s = {{}, s.pixels, 3, 2, 24, 0};
        break;
    case Kind::true32:
        s = {{}, s.pixels, 4, 2, 32, 0};
        break;
    case Kind::grey:
        s = {{}, s.pixels, 1, 3, 8, 0};
        break;
    }
    return s;
}

// Applies what each kind loses in storage: grey repeats red in all three colours, and kinds
// without stored alpha become opaque. As grey, {1, 2, 3, 4} turns into {1, 1, 1, 255}.
Bytes expected_rgba(Kind kind) {
    Bytes out = kRgba;
    for (size_t i = 0; i < out.size(); i += 4) {
        if (kind == Kind::grey) out[i + 1] = out[i + 2] = out[i];
        if (kind != Kind::mapped32 && kind != Kind::true32) out[i + 3] = 255;
    }
    return out;
}

TEST(TgaRead, EveryKindWithAndWithoutRunsInBothOrientations) {
    const Kind kinds[] = {Kind::mapped24, Kind::mapped32, Kind::true24, Kind::true32, Kind::grey};
    for (Kind kind : kinds)
        for (bool rle : {false, true})
            for (bool top_down : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << static_cast<int>(kind) << " rle " << rle << " top " << top_down);
                Stored st = store(kind, top_down);
                TgaSpec spec;
                // A two-byte id moves the data after the header from offset 18 to 20, so the
                // reader has to skip it to find the map or pixels.
                spec.id = {'h', 'i'};
                spec.map_type = st.map.empty() ? 0 : 1;
                // The header counts entries, not bytes: 12 map bytes at 24 bits give 4. The inner
                // choice of 1 avoids a division by zero for kinds without a map.
                spec.map_length =
                    static_cast<uint16_t>(st.map.size() / (st.map_bits / 8 ? st.map_bits / 8 : 1));
                spec.map_entry_bits = st.map_bits;
                spec.map = st.map;
                // Adding 8 to a type marks its run-length form, so 1, 2 and 3 become 9, 10 and 11.
                spec.image_type = static_cast<uint8_t>(st.type | (rle ? 8 : 0));
                spec.width = 3;
                spec.height = 2;
                spec.depth = st.depth;
                // Bit 0x20 means that the top row comes first. The value 0x08 leaves it clear and
                // sets only the alpha-bit count, so the reader must test that single bit rather
                // than compare the byte with zero.
                spec.descriptor = top_down ? 0x20 : 0x08;
                spec.pixels = rle ? tga_rle_encode(st.pixels, st.pixel_size) : st.pixels;
                auto r = tga_read(build_tga(spec));
                ASSERT_TRUE(r) << r.error().display();
                EXPECT_EQ(r->width, 3u);
                EXPECT_EQ(r->height, 2u);
                EXPECT_EQ(r->pixels, expected_rgba(kind));
            }
}

// A top-down picture whose image type and depth stay at the TgaSpec defaults, which the edge cases
// below rely on being uncompressed 24-bit true colour.
TgaSpec true24(uint16_t w, uint16_t h, Bytes pixels) {
    TgaSpec s;
    s.width = w;
    s.height = h;
    s.descriptor = 0x20;
    s.pixels = std::move(pixels);
    return s;
}

TEST(TgaRead, EdgeCases) {
    struct Case {
        const char* name;
        TgaSpec spec;
        Bytes want;
    };
    // In a packet byte the top bit marks a run and the low seven bits hold the count less one, so
    // 0x85 is a run of 5 + 1 = 6.
    TgaSpec overrun = true24(2, 1, {0x85, 10, 20, 30}); // one run of six for two pixels
    overrun.image_type = 10;
    TgaSpec raw_overrun = true24(2, 1, {0x02, 1, 2, 3, 4, 5, 6}); // raw packet of three, third not stored
    raw_overrun.image_type = 10;
    // Stored bottom row first: A A, then A B; the run of three crosses the row end.
    TgaSpec across_rows = true24(2, 2, {0x82, 1, 2, 3, 0x00, 7, 8, 9});
    // The packets give A A A B. File row 0 (A A) is the bottom one, so the result, top row first,
    // is A B A A. A decoder that ended the run with the row would misread what follows.
    across_rows.image_type = 10;
    across_rows.descriptor = 0;
    TgaSpec ignored_map = true24(1, 1, {10, 20, 30});
    // The map's three bytes lie between header and pixels, so they must be stepped over even
    // though no pixel refers to them.
    ignored_map.map_type = 1;
    ignored_map.map_entry_bits = 24;
    ignored_map.map_length = 1;
    ignored_map.map = {1, 2, 3};
    const std::vector<Case> cases = {
        {"24-bit pixel is BGR", true24(1, 1, {10, 20, 30}), {30, 20, 10, 255}},
        {"width 0", true24(0, 5, {}), {}},
        {"height 0", true24(7, 0, {}), {}},
        {"last packet longer than the picture", overrun, {30, 20, 10, 255, 30, 20, 10, 255}},
        {"raw packet cut at the picture end", raw_overrun, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"run across rows of a bottom-up picture",
         across_rows,
         {3, 2, 1, 255, 9, 8, 7, 255, 3, 2, 1, 255, 3, 2, 1, 255}},
        {"colour map of a true-colour picture is skipped", ignored_map, {30, 20, 10, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = tga_read(build_tga(c.spec));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->pixels, c.want);
    }
}

// Overrides only the type and depth, so the pixel bytes can be made to disagree with the header on
// purpose.
TgaSpec typed(TgaSpec s, uint8_t image_type, uint8_t depth) {
    s.image_type = image_type;
    s.depth = depth;
    return s;
}

// A 2 x 1 picture with one index byte per pixel. The length goes into the header as given, not
// taken from the map bytes, so a case can claim more entries than it has.
TgaSpec mapped(uint8_t entry_bits, uint16_t length, Bytes map, Bytes pixels) {
    TgaSpec s = typed(true24(2, 1, std::move(pixels)), 1, 8);
    s.map_type = 1;
    s.map_entry_bits = entry_bits;
    s.map_length = length;
    s.map = std::move(map);
    return s;
}

TEST(TgaRead, FailuresGiveExactMessages) {
    struct Case {
        const char* name;
        TgaSpec spec;
        std::string want;
    };
    // Offset 18 is the end of the header, and later offsets show how far reading got. Map entries
    // are read one at a time: with 4 bytes for two 24-bit entries, the second fails at 21. The
    // early size check is looser than three bytes per pixel: 2 bytes for three pixels are refused
    // at once, but 4 bytes for two pixels pass it and fail on the second pixel. An unsupported
    // depth is reported ahead of a missing map, as the 16-bit mapped case shows.
    const std::vector<Case> cases = {
        {"16-bit colour map", mapped(16, 1, {0, 0}, {0, 0}),
         "tga: unsupported colormap depth 16 (at offset 18)"},
        {"short colour map", mapped(24, 2, {1, 2, 3, 4}, {}),
         "tga: unexpected end of data reading 3 bytes (at offset 21)"},
        {"short 32-bit colour map", mapped(32, 1, {1, 2, 3}, {}),
         "tga: unexpected end of data reading 4 bytes (at offset 18)"},
        {"mapped without a map", typed(true24(2, 1, {0, 0}), 1, 8),
         "tga: colormapped tga without colormap (at offset 18)"},
        {"mapped with an empty map", mapped(24, 0, {}, {0, 0}),
         "tga: colormapped tga without colormap (at offset 18)"},
        {"index beyond the map", mapped(24, 1, {1, 2, 3}, {0, 1}), "tga: colormap index out of range"},
        {"run-length 16-bit mapped", typed(true24(1, 1, {0, 0}), 9, 16),
         "tga: unsupported tga type 9 / 16 bits (at offset 18)"},
        {"16-bit true colour", typed(true24(1, 1, {0, 0}), 2, 16),
         "tga: unsupported tga type 2 / 16 bits (at offset 18)"},
        {"24-bit grey", typed(true24(1, 1, {0, 0, 0}), 3, 24),
         "tga: unsupported tga type 3 / 24 bits (at offset 18)"},
        {"unknown kind", typed(true24(1, 1, {0, 0}), 32, 24),
         "tga: unsupported tga type 32 / 24 bits (at offset 18)"},
        {"65535 x 65535 in a few bytes", typed(true24(65535, 65535, {0x80, 1, 2, 3}), 10, 24),
         "tga: image too large (at offset 18)"},
        {"raw image larger than data", true24(3, 1, {1, 2}), "tga: image larger than data (at offset 18)"},
        {"run-length image larger than data", typed(true24(129, 1, {}), 10, 24),
         "tga: image larger than data (at offset 18)"},
        {"raw pixels end early", true24(2, 1, {1, 2, 3, 4}),
         "tga: unexpected end of data reading 3 bytes (at offset 21)"},
        {"run-length packet byte missing", typed(true24(3, 1, {0x80, 1, 2, 3}), 10, 24),
         "tga: unexpected end of data reading 1 bytes (at offset 22)"},
        {"run-length pixel missing", typed(true24(3, 1, {0x81, 1, 2}), 10, 32),
         "tga: unexpected end of data reading 4 bytes (at offset 19)"},
        {"raw packet pixel missing", typed(true24(3, 1, {0x02, 1, 2, 3, 4}), 10, 24),
         "tga: unexpected end of data reading 3 bytes (at offset 22)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = tga_read(build_tga(c.spec));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
    auto short_id = build_tga(true24(0, 0, {}));
    // Byte 0 is the id length. The file ends right after its header, so the five claimed bytes are
    // missing, and this must fail even though the picture itself is 0 x 0.
    short_id[0] = 5;
    struct Raw {
        Bytes bytes;
        std::string want;
    };
    // The TGA header is read field by field, unlike the PCX one, so ten bytes get as far as the
    // two-byte field at offset 10.
    const Raw raws[] = {{Bytes(10, 0), "tga: unexpected end of data reading 2 bytes (at offset 10)"},
                        {short_id, "tga: unexpected end of data reading 5 bytes (at offset 18)"}};
    for (const auto& c : raws) {
        auto r = tga_read(c.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.want);
    }
}

// ---- Files written by ffmpeg ----

class FfmpegPictures : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies need no check of
        // their own.
        if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg is not on PATH";
    }
    // Writes testsrc as `file` with the given output options, and ffmpeg's own decoding of that file as
    // raw pixels of `raw_format`.
    void encode(const std::string& file, const std::string& options, const std::string& raw_format) {
        const std::string path = (dir / file).string();
        // The ASSERT macros return without a value, so encode has to stay void. The options are
        // left unquoted so that the shell splits them into words; only the paths are quoted.
        ASSERT_TRUE(run_command("ffmpeg -v error -y -f lavfi -i testsrc=s=37x23 -frames:v 1 " + options +
                                " '" + path + "'"));
        ASSERT_TRUE(run_command("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt " + raw_format +
                                " '" + (dir / "raw").string() + "'"));
        encoded = dir.read_bytes(file);
        raw = dir.read_bytes("raw");
        // Two empty results would compare equal later on, so missing output has to fail here.
        ASSERT_FALSE(encoded.empty());
        ASSERT_FALSE(raw.empty());
    }
    TempDir dir;
    // Results of the latest encode call; the next call replaces both.
    Bytes encoded, raw;
};

TEST_F(FfmpegPictures, TgaMatchesFfmpegDecoding) {
    for (std::string fmt : {"bgr24", "bgra", "gray", "pal8"})
        for (int rle : {0, 1}) {
            // Four pixel formats, each plain and run-length encoded, give eight files. Asking
            // ffmpeg for rgba each time matches the layout tga_read returns whatever the stored
            // format.
            SCOPED_TRACE(fmt + " rle " + std::to_string(rle));
            encode("t.tga", "-pix_fmt " + fmt + " -rle " + std::to_string(rle), "rgba");
            auto r = tga_read(encoded);
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(r->width, 37u);
            EXPECT_EQ(r->height, 23u);
            EXPECT_EQ(r->pixels, raw);
        }
}

TEST_F(FfmpegPictures, PcxMatchesFfmpegDecoding) {
    encode("t.pcx", "-pix_fmt pal8", "rgb24");
    auto r = pcx_read(encoded);
    ASSERT_TRUE(r) << r.error().display();
    // The sizes are asserted first because a wrong one would make the pixel comparison below hard
    // to read.
    ASSERT_EQ(r->width, 37u);
    ASSERT_EQ(r->height, 23u);
    // ffmpeg's output is colours while pcx_read returns indices, so each index i is replaced by
    // the three palette bytes from 3 * i. The highest index, 255, ends exactly at byte 768.
    Bytes rgb;
    for (uint8_t i : r->pixels)
        rgb.insert(rgb.end(), r->palette.begin() + 3 * i, r->palette.begin() + 3 * i + 3);
    EXPECT_EQ(rgb, raw);
}

} // namespace
