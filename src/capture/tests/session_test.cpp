/*
 * Drives a capture from its start, through the frames sent and the encoder's join, to the mux.
 * Most tests use a fake ffmpeg whose recorded runs show the arguments it got; two write their own
 * script for an encoder that dies or floods its error output, and one uses the real program when
 * it is there. The order matters throughout: frames go in while the session is open, the join
 * waits for the encoder to finish, and only then are its files read or muxed.
 */
#include "src/capture/session.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_capture/capture_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

// The fake ffmpeg is a shell script.
#ifndef _WIN32
namespace {

using namespace zorva::capture;
using V = std::vector<std::string>;

// With gpu off no hardware encoder is probed, so the choice is libx264 and the list of recorded
// runs stays short. The size is left unset, which means no scaling.
CaptureSettings plain(const std::string& ffmpeg) {
    CaptureSettings s;
    s.ffmpeg = ffmpeg;
    s.gpu = false;
    s.codec = 0;
    s.quality = 0;
    s.fps = 60;
    s.audio = true;
    return s;
}

// Every byte gets the value, alpha included.
std::vector<uint8_t> frame(uint32_t w, uint32_t h, uint8_t v) {
    return std::vector<uint8_t>(std::size_t{w} * h * 4, v);
}

bool has(const V& v, const std::string& a) {
    return std::find(v.begin(), v.end(), a) != v.end();
}

// Receives the one message of a mux job. The promise is behind a shared_ptr because std::function
// needs a copyable callable and a promise can only be moved. A second message would throw from
// set_value, so each job needs its own Messages.
struct Messages {
    std::shared_ptr<std::promise<std::string>> p = std::make_shared<std::promise<std::string>>();
    std::function<void(std::string)> sender() {
        return [p = p](std::string m) { p->set_value(std::move(m)); };
    }
    // Blocks until the message is there; a future can be taken only once, so call this once.
    std::string get() { return p->get_future().get(); }
};

class CaptureSessionTest : public ::testing::Test {
protected:
    // Probe results outlive a session, so without this a test could see those of an earlier one.
    void SetUp() override { capture_probe_cache_clear(); }
    zsupport::TempDir dir;
};

TEST_F(CaptureSessionTest, TheEncoderGetsExactlyItsArguments) {
    zsupport::FakeFfmpeg fake(dir / "bin");
    auto s =
        capture_encoder_start(dir / "videos/clip.mp4", 1280, 720, plain(fake.program()), false, 48000, 8);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->mode, CaptureMode::ffmpeg);
    EXPECT_EQ(s->output_path, dir / "videos/clip.mp4");
    // The encoder writes a video-only file beside the output; the file at output_path is made
    // later by the mux.
    EXPECT_EQ(s->encoded_path, dir / "videos/clip.video.mkv");
    ASSERT_EQ(capture_send_frame(*s, frame(1280, 720, 7)), SendResult::sent);
    // The join returns a message only on failure. It has to come before the read below, as the
    // encoder may still be writing until then.
    EXPECT_FALSE(capture_join_encoder(*s));
    // The fake stores what it reads, so the size is that of one RGBA frame, 3686400 bytes.
    EXPECT_EQ(dir.read_bytes("videos/clip.video.mkv").size(), 1280u * 720 * 4);
    auto runs = fake.runs();
    ASSERT_EQ(runs.size(), 2u);
    // The program is tried with -version before it is given the encode.
    EXPECT_EQ(runs[0], (V{"-version"}));
    EXPECT_EQ(runs[1], (V{"-hide_banner",
                          "-loglevel",
                          "error",
                          "-y",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "rgba",
                          "-s",
                          "1280x720",
                          "-r",
                          "60",
                          "-i",
                          "-",
                          "-an",
                          "-c:v",
                          "libx264",
                          "-preset",
                          "veryfast",
                          "-crf",
                          "16",
                          "-pix_fmt",
                          "yuv420p",
                          "-threads",
                          "6",
                          (dir / "videos/clip.video.mkv").string()}));
}

TEST_F(CaptureSessionTest, SizePresetsAndEncoderOverrides) {
    zsupport::FakeFfmpeg fake(dir / "bin");
    auto settings = plain(fake.program());
    settings.size = std::pair<uint32_t, uint32_t>{1920, 1080};
    const std::string scaled = "scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos,pad=1920:"
                               "1080:(ow-iw)/2:(oh-ih)/2";
    {
        // 1280x720 differs from the preset, so the chain must be there although both have the same
        // shape.
        auto s = capture_encoder_start(dir / "a.mp4", 1280, 720, settings, false, 48000, 8);
        ASSERT_TRUE(s);
        capture_join_encoder(*s);
        auto r = fake.runs().back();
        auto vf = std::find(r.begin(), r.end(), "-vf");
        ASSERT_NE(vf, r.end());
        EXPECT_EQ(*(vf + 1), scaled);
    }
    {
        auto s = capture_encoder_start(dir / "b.mp4", 1920, 1080, settings, false, 48000, 8);
        ASSERT_TRUE(s);
        capture_join_encoder(*s);
        EXPECT_FALSE(has(fake.runs().back(), "-vf"));
    }
    // Without a preset, the chain holds only what the encoder itself adds.
    settings.size.reset();
    settings.encoder = "h264_vaapi";
    {
        auto s = capture_encoder_start(dir / "c.mp4", 1280, 720, settings, false, 48000, 8);
        ASSERT_TRUE(s);
        capture_join_encoder(*s);
        auto r = fake.runs().back();
        const auto device = std::find(r.begin(), r.end(), "-vaapi_device");
        const auto raw = std::find(r.begin(), r.end(), "rawvideo");
        ASSERT_NE(device, r.end());
        // The device is an input-side option, so it has to stand before the raw video's own
        // options.
        EXPECT_LT(device, raw);
        EXPECT_EQ(*(device + 1), "/dev/dri/renderD128");
        EXPECT_EQ(*(std::find(r.begin(), r.end(), "-vf") + 1), "format=nv12,hwupload");
        EXPECT_FALSE(has(r, "yuv420p"));
    }
    settings.encoder = "libx264 -y";
    auto refused = capture_encoder_start(dir / "d.mp4", 1280, 720, settings, false, 48000, 8);
    // A bad override fails the start instead of falling back to the automatic choice.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not an encoder name"), std::string::npos);
}

TEST_F(CaptureSessionTest, AFailedProbeRunsOncePerProgram) {
    zsupport::FakeFfmpeg fake(dir / "bin");
    auto settings = plain(fake.program());
    settings.gpu = true;
    // Both starts use the same program, so the second must take the failed results from the cache.
    for (int i = 0; i < 2; ++i) {
        auto s = capture_encoder_start(dir / "a.mp4", 64, 64, settings, false, 48000, 8);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->encoder, "libx264"); // every hardware probe failed
        capture_join_encoder(*s);
    }
    int probes = 0;
    // A probe is told from an encode by its lavfi source; each matching run adds 1, and without
    // the cache the sum would be 2.
    for (const auto& r : fake.runs()) probes += has(r, "lavfi") && has(r, "h264_nvenc");
    EXPECT_EQ(probes, 1);
}

TEST_F(CaptureSessionTest, TheMuxCopiesAndLeavesOnlyTheOutput) {
    zsupport::FakeFfmpeg fake(dir / "bin");
    for (int codec : {0, 3}) {
        for (bool sound : {false, true}) {
            // Written anew in each round, because a successful mux deletes its inputs.
            dir.write("v.video.mkv", "video");
            if (sound) dir.write("v.video.wav", "wav");
            MuxJob job{fake.program(),
                       dir / "v.video.mkv",
                       dir / (codec == 3 ? "v.webm" : "v.mp4"),
                       codec,
                       sound ? std::optional(dir / "v.video.wav") : std::nullopt,
                       2.0,
                       {}};
            const V args = capture_mux_args(job);
            // Without sound everything is copied with a single -c copy. With sound the track has
            // to be encoded, so the blanket copy must not appear.
            EXPECT_EQ(has(args, "-c") && has(args, "copy"), !sound);
            // faststart moves an MP4's index to the front and has no meaning for WebM.
            EXPECT_EQ(has(args, "+faststart"), codec != 3);
            EXPECT_EQ(has(args, "libopus"), sound && codec == 3);
            Messages m;
            // The arguments do not depend on the callback, so it is set only now, before the run.
            job.send = m.sender();
            capture_mux_run(job);
            EXPECT_EQ(m.get(), "Wrote " + job.output.string() + " (2.0s)\n");
            EXPECT_FALSE(dir.exists("v.video.mkv"));
            EXPECT_FALSE(dir.exists("v.video.wav"));
            EXPECT_TRUE(dir.exists(codec == 3 ? "v.webm" : "v.mp4"));
        }
    }
}

TEST_F(CaptureSessionTest, WithoutFfmpegFramesBecomePngsBesideTheirSound) {
    // An empty program and one that cannot be run must both end in PNG mode.
    for (const std::string& program : {std::string(), (dir / "no-such-ffmpeg").string()}) {
        // A new directory per round, so the first round's frames cannot satisfy the second's
        // checks.
        zsupport::TempDir out;
        auto s = capture_encoder_start(out / "videos/cap.mp4", 5, 3, plain(program), true, 48000, 8);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->mode, CaptureMode::png);
        // Odd sides are rounded down: 5 x 3 becomes 4 x 2.
        EXPECT_EQ(s->width, 4u); // even sizes
        EXPECT_EQ(s->height, 2u);
        // Frames are fitted to the session's size before they are sent. Files are numbered from 1,
        // so the value 20 is in frame 2.
        for (uint8_t v : {10, 20})
            ASSERT_EQ(capture_send_frame(*s, capture_frame_fit(frame(5, 3, v), 5, 3, 4, 2)),
                      SendResult::sent);
        EXPECT_FALSE(capture_join_encoder(*s));
        ASSERT_TRUE(s->wav);
        EXPECT_EQ(s->wav->path(), out / "videos/cap_frames/audio.wav");
        auto second = zsupport::png_decode_rgb(out.read_bytes("videos/cap_frames/frame_000002.png"));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->width, 4u);
        EXPECT_EQ(second->rgb[0], 20);
        EXPECT_TRUE(out.exists("videos/cap_frames/frame_000001.png"));
    }
}

// A sound track that cannot be made fails the start with its path; the writer thread already running is
// joined, not dropped (a dropped joinable thread would end the program).
TEST_F(CaptureSessionTest, ASoundTrackThatCannotBeMadeFailsTheStartCleanly) {
    zsupport::FakeFfmpeg fake(dir / "bin");
    // A directory under the track's name makes opening it fail even for a user whom file
    // permissions would not stop.
    dir.mkdir("clip.video.wav");
    auto s = capture_encoder_start(dir / "clip.mp4", 64, 64, plain(fake.program()), true, 48000, 8);
    ASSERT_FALSE(s);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check.
    EXPECT_EQ(s.error().rfind((dir / "clip.video.wav").string() + ": ", 0), 0u) << s.error();
}

TEST_F(CaptureSessionTest, TooSmallAFrameIsNothingToCapture) {
    // A width of 1 rounds down to 0, which leaves no pixels whatever the height.
    auto s = capture_encoder_start(dir / "a.mp4", 1, 720, plain(""), false, 48000, 8);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "nothing to capture");
}

TEST_F(CaptureSessionTest, FramesOfAnotherSizeAreCroppedOrBordered) {
    // 3 x 2 of value 9 onto 2 x 3: the last column is lost, the last row is black, alpha opaque.
    auto out = capture_frame_fit(frame(3, 2, 9), 3, 2, 2, 3);
    // Three rows of two pixels. The source's alpha is 9, so the 255 shows that alpha is set rather
    // than copied.
    const std::vector<uint8_t> want = {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255,
                                       9, 9, 9, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(out, want);
    // A short buffer for its size never reads past its end.
    EXPECT_EQ(capture_frame_fit(std::vector<uint8_t>(5, 1), 3, 2, 2, 1).size(), 8u);
}

// A dead encoder: the next sends fail (no SIGPIPE ends the test) and the join gives ffmpeg's last line.
TEST_F(CaptureSessionTest, AnEncoderThatDiesIsReportedByItsLastLine) {
    // The script passes the -version check, then prints two lines and exits without reading a
    // frame.
    dir.write("bin/ffmpeg",
              "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\necho first >&2\necho 'bad size' >&2\nexit 3\n");
    std::filesystem::permissions(dir / "bin/ffmpeg", std::filesystem::perms::owner_all);
    auto s =
        capture_encoder_start(dir / "a.mp4", 640, 360, plain((dir / "bin/ffmpeg").string()), false, 48000, 8);
    ASSERT_TRUE(s);
    SendResult r = SendResult::sent;
    // The first sends may still succeed, since the child takes time to exit. The loop goes on
    // until one fails, and the limit of 200 keeps it from running forever.
    for (int i = 0; i < 200 && r == SendResult::sent; ++i) r = capture_send_frame(*s, frame(640, 360, 1));
    EXPECT_EQ(r, SendResult::writer_gone);
    EXPECT_EQ(capture_join_encoder(*s), std::optional<std::string>("bad size"));
}

// A child that floods its error output while it reads: the drain keeps it from stalling.
TEST_F(CaptureSessionTest, AChattyEncoderNeverStallsTheFrames) {
    // 300000 bytes are more than a pipe usually holds. If nobody read them, the script would block
    // there and never reach the cat that takes the frames.
    dir.write("bin/ffmpeg", "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\n"
                            "head -c 300000 /dev/zero | tr '\\0' 'x' >&2\ncat > /dev/null\n");
    std::filesystem::permissions(dir / "bin/ffmpeg", std::filesystem::perms::owner_all);
    auto s =
        capture_encoder_start(dir / "a.mp4", 64, 64, plain((dir / "bin/ffmpeg").string()), false, 48000, 8);
    ASSERT_TRUE(s);
    // 20 frames of 16384 bytes make 327680, too much for a pipe alone, so the child must really be
    // reading.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(capture_send_frame(*s, frame(64, 64, 1)), SendResult::sent);
    EXPECT_FALSE(capture_join_encoder(*s));
}

TEST_F(CaptureSessionTest, ARealEncoderAndMuxMakeAPlayableFile) {
    if (std::system("ffmpeg -hide_banner -loglevel error -h encoder=libx264 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffmpeg with libx264";
    auto s = capture_encoder_start(dir / "real.mp4", 64, 48, plain("ffmpeg"), true, 48000, 4);
    ASSERT_TRUE(s) << s.error();
    double rem = 0;
    // 30 frames at 60 fps last half a second, the 0.5 given to the mux below. The largest value is
    // 29 * 8 = 232, which still fits a byte.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(capture_send_frame(*s, frame(64, 48, static_cast<uint8_t>(i * 8))), SendResult::sent);
        // 48000 / 60 is 800 sample frames, so 1600 samples with both channels.
        std::vector<int16_t> sound(std::size_t{capture_audio_frames(48000, 60, rem)} * 2, 100);
        ASSERT_TRUE(s->wav->append(sound));
    }
    ASSERT_FALSE(capture_join_encoder(*s));
    // The writer is moved out of the session and closed here, so the sizes in the header are final
    // before the mux reads the file.
    auto wav = wav_finish(std::move(*s->wav));
    ASSERT_TRUE(wav);
    Messages m;
    capture_mux_run({"ffmpeg", s->encoded_path, s->output_path, 0, *wav, 0.5, m.sender()});
    EXPECT_EQ(m.get().rfind("Wrote ", 0), 0u);
    const std::string probe = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                              (dir / "real.mp4").string() + "' > '" + (dir / "probe.txt").string() + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    // One line per stream, video first: the picture was copied and the sound became AAC.
    EXPECT_EQ(dir.read("probe.txt"), "h264\naac\n");
}

} // namespace
#endif
