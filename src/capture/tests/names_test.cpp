/*
 * Pins exact results for the naming helpers and the settings reader, using literal inputs and,
 * where there are many, tables whose failing rows print their input. The settings tests follow one
 * chain: console variables become a clamped CaptureSettings, an encoder name becomes ffmpeg
 * arguments, and sizes plus extra filters become one filter string. Only the output path test
 * needs a temporary directory, because a free name depends on what is already there.
 */
#include "src/capture/names.h"
#include "src/capture/settings.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::capture;

TEST(CaptureNames, TimeStamps) {
    EXPECT_EQ(utc_timestamp_of(0), "19700101-000000");
    // A time before the epoch gives the epoch itself, not a date in 1969.
    EXPECT_EQ(utc_timestamp_of(-5), "19700101-000000");
    // One second before February 2024 in UTC, so an error of a second, a day or a local time zone
    // would show.
    EXPECT_EQ(utc_timestamp_of(1706745599), "20240131-235959");
    EXPECT_EQ(utc_timestamp_of(951782400), "20000229-000000"); // a leap day of a century
    // The current time has no fixed answer, so only the length is checked: 8 digits, a dash and 6
    // digits.
    EXPECT_EQ(utc_timestamp_now().size(), 15u);
}

TEST(CaptureNames, Sanitize) {
    // Dots at the ends are dropped, so ".." ends up empty. Replacement works on characters rather
    // than bytes: the three bytes of the last row give one underscore, while a byte that is not
    // valid UTF-8 gives one of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a&b", "a_b"},
        {"my clip!", "my_clip_"},
        {"..", ""},
        {".hidden.", "hidden"},
        {"x-y_z.1", "x-y_z.1"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"a/b\\c", "a_b_c"},
        {"\xff"
         "a",
         "_a"},
        {"\xe2\x82\xac", "_"}, // a symbol is not a letter
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(video_file_name_sanitize(in), out) << in;
}

TEST(CaptureNames, OutputPathTakesTheFirstFreeName) {
    zsupport::TempDir dir;
    EXPECT_EQ(capture_output_path(dir.path(), "c", ".mp4"), dir / "c.mp4");
    dir.write("c.mp4", "x");
    EXPECT_EQ(capture_output_path(dir.path(), "c", ".mp4"), dir / "c_2.mp4");
    // A directory takes the name just as a file does, so the count moves on to 3.
    dir.mkdir("c_2.mp4");
    EXPECT_EQ(capture_output_path(dir.path(), "c", ".mp4"), dir / "c_3.mp4");
    // The extension is part of the name tested, so c.webm is free although c.mp4 exists.
    EXPECT_EQ(capture_output_path(dir.path(), "c", ".webm"), dir / "c.webm");
}

TEST(CaptureNames, ExportNameClean) {
    // Here bad characters vanish instead of turning into underscores. The extension is cut only
    // when it equals the given one, case included: "A.MP4" keeps its ending.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"my:clip?.mp4", ".mp4", "myclip"},
        {"my:clip?.mp4", ".webm", "myclip.mp4"},
        {"...name...", ".mp4", "name"},
        {"...", ".mp4", ""},
        {"  a.mp4  ", ".mp4", "a"},
        {"a/../b", ".mp4", "a..b"},
        {"x\x01y\x7f\xc2\x85z", ".mp4", "xyz"},
        {"A.MP4", ".mp4", "A.MP4"},
    };
    for (const auto& [in, ext, out] : cases) EXPECT_EQ(export_file_name_clean(in, ext), out) << in;
}

TEST(CaptureNames, EncoderNames) {
    EXPECT_TRUE(capture_encoder_name_ok("h264_vaapi"));
    EXPECT_TRUE(capture_encoder_name_ok("libvpx-vp9"));
    for (const char* bad : {"", "a b", "-y /etc/x", "x;y", "a\nb"})
        EXPECT_FALSE(capture_encoder_name_ok(bad)) << bad;
}

TEST(CaptureSettings, FromTheVariables) {
    zcore::CvarRegistry reg;
    auto set = [&](const char* n, const char* v) { zcore::cvar_register(reg, n, v, 0); };
    set("capture_fps", "1000");
    set("capture_codec", "7");
    set("capture_size", "2.4");
    set("capture_quality", "9");
    set("capture_ffmpeg", "  ffmpeg ");
    // Out-of-range values are treated differently: fps 1000 and quality 9 are pulled to their
    // limits, but codec 7 falls back to 0 rather than to 3.
    auto s = capture_settings(reg);
    EXPECT_EQ(s.fps, 240);
    EXPECT_EQ(s.codec, 0);
    EXPECT_EQ(s.size, (std::pair<uint32_t, uint32_t>{1920, 1080}));
    EXPECT_EQ(s.quality, 2);
    EXPECT_EQ(s.ffmpeg, "ffmpeg");
    EXPECT_FALSE(s.audio); // a missing variable is 0
    zcore::CvarRegistry empty;
    // With nothing registered fps reads as 0 and is raised to 10; the 60 in the struct does not
    // apply.
    EXPECT_EQ(capture_settings(empty).fps, 10);
}

TEST(CaptureSettings, EncoderArguments) {
    using V = std::vector<std::string>;
    EXPECT_EQ(capture_encoder_args("libx264", 0, 8).output,
              (V{"-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p", "-threads", "6"}));
    // 2 processors less 2 would leave no thread, so the count is raised to 1.
    EXPECT_EQ(capture_encoder_args("libx265", 5, 2).output,
              (V{"-preset", "fast", "-crf", "30", "-tag:v", "hvc1", "-pix_fmt", "yuv420p", "-threads", "1"}));
    EXPECT_EQ(capture_encoder_args("libx264", 1, 0).output.back(), "2"); // 0 processors counts as 4
    // VAAPI encodes frames held by the device, so the filters convert and upload them and no
    // -pix_fmt follows the encoder name.
    auto vaapi = capture_encoder_args("h264_vaapi", 1, 8);
    EXPECT_EQ(vaapi.input, (V{"-vaapi_device", "/dev/dri/renderD128"}));
    EXPECT_EQ(vaapi.filters, (V{"format=nv12", "hwupload"}));
    EXPECT_EQ(vaapi.output, (V{"-qp", "25"}));
    EXPECT_EQ(capture_encoder_args("hevc_v4l2m2m", 2, 8).output, (V{"-b:v", "6M", "-pix_fmt", "yuv420p"}));
    EXPECT_EQ(capture_encoder_args("h264_qsv", 0, 8).output,
              (V{"-global_quality", "20", "-pix_fmt", "nv12"}));
    EXPECT_EQ(capture_encoder_args("mpeg4", 0, 8).output, (V{"-pix_fmt", "yuv420p"}));
}

TEST(CaptureSettings, ScaleAndPad) {
    const std::vector<std::string> none;
    EXPECT_EQ(capture_scale_pad_filter(std::pair<uint32_t, uint32_t>{1920, 1080}, 1280, 720, none),
              "scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos,pad=1920:1080:(ow-iw)/"
              "2:(oh-ih)/2");
    // A source already at the preset's size needs no chain at all.
    EXPECT_FALSE(capture_scale_pad_filter(std::pair<uint32_t, uint32_t>{1920, 1080}, 1920, 1080, none));
    EXPECT_FALSE(capture_scale_pad_filter(std::nullopt, 1280, 720, none));
    const std::vector<std::string> extra{"format=nv12", "hwupload"};
    EXPECT_EQ(capture_scale_pad_filter(std::nullopt, 256, 256, extra), "format=nv12,hwupload");
}

} // namespace
