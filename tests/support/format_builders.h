// In-memory builders of asset files for tests: MDL and SPR with groups, PCX, TGA, WAV (RIFF), WAD and
// lighting files.
//
//   MdlSpec / MdlSkinSpec / MdlFrameSpec / MdlPoseSpec, build_mdl(spec); mdl_small_spec(...) to start
//   SprSpec / SprEntrySpec / SprPictureSpec, build_spr(spec)
//   PcxSpec, build_pcx(spec); pcx_encode(rows, line) run-length encodes lines; pcx_run(n, v) one run
//   TgaSpec, build_tga(spec); tga_rle_encode(pixels, pixel_size) packs stored pixels into packets
//   RiffChunk, build_riff(chunks); wav_fmt / wav_cue / wav_mark_list / wav_data chunk makers;
//   build_wav_pcm(...) a plain sound
//   WadEntrySpec, build_wad(magic, entries)
//   build_lit(magic, version, samples)
//   build_lmp(width, height, pixels)   a raw palette picture
//   ClipSpec, build_zav1(spec)   a preview clip: header fields as given, each frame's RGB bytes as a zlib
//   stream (or the stored bytes given for it)
//   ffmpeg_available(), run_command(cmd)   for cross-checks against files an outside encoder writes
//   (into a TempDir)
//   k*Header* field offsets for patching damaged files
//
// The builders write what they are told, consistent or not (counts come from the vectors unless an
// override is set), so tests can describe broken files too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zsupport {

// ---- MDL ----

using MdlVertex = std::array<uint8_t, 4>; // x, y, z, normal index

struct MdlSkinSpec {
    bool group = false;
    uint32_t group_type = 1; // the type word written for a group
    std::vector<float> intervals;
    std::vector<std::vector<uint8_t>> images; // a single skin writes images[0]
    std::optional<int32_t> count_override;
};

struct MdlPoseSpec {
    MdlVertex bbox_min{}, bbox_max{};
    std::string name = "frame";
    std::vector<MdlVertex> verts;
};

struct MdlFrameSpec {
    bool group = false;
    uint32_t group_type = 1;
    MdlVertex bbox_min{}, bbox_max{}; // group corners
    std::vector<float> intervals;
    std::vector<MdlPoseSpec> poses; // a single frame writes poses[0]
    std::optional<int32_t> count_override;
};

struct MdlSpec {
    std::string magic = "KXPO";
    int32_t version = 6;
    std::array<float, 3> scale{1, 1, 1}, translate{}, eye{};
    float radius = 0;
    int32_t skin_width = 8, skin_height = 4;
    int32_t num_verts = 0;
    uint32_t sync_type = 0, flags = 0;
    float size = 0;
    std::vector<MdlSkinSpec> skins;
    std::vector<std::array<int32_t, 3>> tex_coords; // on_seam, s, t
    std::vector<std::array<int32_t, 4>> triangles;  // faces_front, three indices
    std::vector<MdlFrameSpec> frames;
    std::optional<int32_t> num_skins, num_tris, num_frames; // override the counts written
};

inline constexpr size_t kMdlHeaderVersion = 4;
inline constexpr size_t kMdlHeaderNumSkins = 48;
inline constexpr size_t kMdlHeaderSkinWidth = 52;
inline constexpr size_t kMdlHeaderNumVerts = 60;
inline constexpr size_t kMdlHeaderNumTris = 64;
inline constexpr size_t kMdlHeaderNumFrames = 68;
inline constexpr size_t kMdlHeaderSize = 84;

std::vector<uint8_t> build_mdl(const MdlSpec& spec);
// A valid model: `verts` vertices in a fan of triangles, one single skin, `frames` single frames
// (named frame0...) whose vertex i is (i, 2i, 3i, i).
MdlSpec mdl_small_spec(int verts, int frames);
// mdl_small_spec with one frame per name and these header flags (4: a gib trail).
MdlSpec mdl_named_frames_spec(const std::vector<std::string>& names, uint32_t flags = 0, int verts = 4);
// Separate triangle strips of these vertex counts (piece k starts where piece k-1 ends), one single frame
// per name. Pieces other than `moving` stay put; the moving piece is shifted by (f mod 32, 2 (f mod 32), 0)
// in frame f and turned a quarter about z in every frame whose name begins with "death". Positions are whole
// units (scale 1, no offset), so the motion is exactly rigid.
MdlSpec mdl_pieces_spec(const std::vector<int>& pieces, const std::vector<std::string>& frame_names,
                        size_t moving = 1);
// The player model the visible weapons rig: pieces 149, 38, 16 and 9 (body, gun, axe, head) with frame
// groups axrun1, shotatt1, death1 and axdeth1.
MdlSpec mdl_vwep_player_spec();
// A weapon model: one strip of `verts` vertices from x = x0 forward by one unit per vertex, in one frame.
MdlSpec mdl_strip_weapon_spec(int verts, int x0, uint32_t flags = 0);

// ---- SPR ----

struct SprPictureSpec {
    int32_t origin_x = 0, origin_y = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // written as given
};

struct SprEntrySpec {
    bool group = false;
    uint32_t group_type = 1;
    std::vector<float> intervals;
    std::vector<SprPictureSpec> pictures; // a single frame writes pictures[0]
    std::optional<int32_t> count_override;
};

struct SprSpec {
    std::string magic = "KXSP";
    int32_t version = 1;
    uint32_t sprite_type = 0, sync_type = 0;
    float radius = 0, beam_length = 0;
    int32_t width = 0, height = 0;
    std::vector<SprEntrySpec> entries;
    std::optional<int32_t> num_frames;
};

inline constexpr size_t kSprHeaderSize = 36;

std::vector<uint8_t> build_spr(const SprSpec& spec);

// ---- PCX ----

struct PcxSpec {
    uint8_t manufacturer = 10, encoding = 1, bits_per_pixel = 8;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint16_t bytes_per_line = 0;
    uint8_t planes = 1;
    std::vector<uint8_t> stream;                 // run-length data, written from offset 128
    std::optional<std::vector<uint8_t>> palette; // 768 bytes appended; nothing when unset
};

std::vector<uint8_t> build_pcx(const PcxSpec& spec);
// Encodes each line of `line_length` bytes with runs that never cross a line end, or, with
// `runs_cross_lines`, the whole picture as one stream as careless encoders do (a reader drops the part of
// a run beyond the end of its line).
std::vector<uint8_t> pcx_encode(const std::vector<uint8_t>& pixels, size_t line_length,
                                bool runs_cross_lines = false);
// One run of n (0..63) copies of v.
std::vector<uint8_t> pcx_run(uint8_t n, uint8_t v);
// A grey ramp palette: entry i is (i, 255 - i, i / 2).
std::vector<uint8_t> pcx_test_palette();

// ---- TGA ----

struct TgaSpec {
    std::vector<uint8_t> id;
    uint8_t map_type = 0, image_type = 2;
    uint16_t map_first = 0, map_length = 0;
    uint8_t map_entry_bits = 0;
    uint16_t width = 0, height = 0;
    uint8_t depth = 24, descriptor = 0;
    std::vector<uint8_t> map;    // colour-map bytes as stored
    std::vector<uint8_t> pixels; // pixel data as stored (raw or packets)
};

std::vector<uint8_t> build_tga(const TgaSpec& spec);
// Run-length packets over stored pixels of `pixel_size` bytes: repeats become run packets, the rest raw
// packets, none longer than 128 pixels.
std::vector<uint8_t> tga_rle_encode(const std::vector<uint8_t>& pixels, size_t pixel_size);

// ---- RIFF / WAV ----

struct RiffChunk {
    std::string name;
    std::vector<uint8_t> data;
    std::optional<uint32_t> size_override; // the size word written; data is written as given
};

// "RIFF", size, "WAVE", then each chunk with its pad byte after odd sizes.
std::vector<uint8_t> build_riff(const std::vector<RiffChunk>& chunks);
RiffChunk wav_fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0);
// The 40-byte extensible layout (tag 0xFFFE) as other tools write it, with the 16-byte sub-format GUID
// whose first two bytes are `sub_tag` (1 is PCM, 3 is float) and the standard tail.
RiffChunk wav_fmt_extensible(uint16_t sub_tag, uint16_t channels, uint32_t rate, uint16_t bits);
// A cue chunk of one cue point at `sample_offset`.
RiffChunk wav_cue(uint32_t sample_offset);
// A LIST "adtl" chunk holding one labelled-text entry of purpose `purpose` and `length` frames.
RiffChunk wav_mark_list(uint32_t length, const char* purpose = "mark");
RiffChunk wav_data(std::vector<uint8_t> samples);
std::vector<uint8_t> build_wav_pcm(uint16_t channels, uint32_t rate, uint16_t bits,
                                   const std::vector<uint8_t>& samples);

// ---- WAD ----

struct WadEntrySpec {
    std::string name;
    std::vector<uint8_t> data;
    uint8_t type = 0x44, compression = 0;
    std::optional<uint32_t> file_pos, disk_size; // where the data lands and its length when unset
    uint32_t size = 0;                           // the unused size field
};

// Header, entry data, then the directory.
std::vector<uint8_t> build_wad(const std::string& magic, const std::vector<WadEntrySpec>& entries);

// ---- Lighting files ----

std::vector<uint8_t> build_lit(const std::string& magic, uint32_t version,
                               const std::vector<uint8_t>& samples);

// ---- Palette pictures ----

// Width, height, then the palette indices as given (their count is not checked against the size).
std::vector<uint8_t> build_lmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

// ---- Preview clips ----

struct ClipSpec {
    uint16_t width = 4, height = 2, frame_count = 48, header_size = 12;
    std::string magic = "ZAV1";
    // Per frame: its RGB bytes, compressed here; `stored` replaces the compressed stream when set.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::optional<std::vector<uint8_t>>> stored;
};
std::vector<uint8_t> build_zav1(const ClipSpec& spec);
// A clip of `frames` frames of width x height whose frame f has every byte equal to f.
ClipSpec clip_spec_plain(uint16_t width, uint16_t height, uint16_t frames = 48);

// ---- Outside encoders ----

bool ffmpeg_available();
// Runs a shell command line; true when it exits with status 0.
bool run_command(const std::string& command);

} // namespace zsupport
