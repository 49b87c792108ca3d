// zsound_render as a sound designer uses it: an event script in, a WAV out, measured by ffmpeg. The
// CTest entry zsound.render runs these with ZSOUND_RENDER naming the built tool; elsewhere they skip.
#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using zsupport::TempDir;

// Runs the built tool on small scripts in a temporary folder and checks the WAV it writes through
// the text that ffprobe and ffmpeg print. SetUp skips a test when the tool or ffmpeg is not there,
// so the helpers below can rely on both. capture collects a command's output, number_after picks a
// value out of it, and render and rms_db combine these steps for the tests.
std::string capture(const std::string& command) {
    std::string out;
#ifndef _WIN32
    // If the command cannot be started the result is empty, and the callers' searches in the text
    // then fail. The exit status is dropped.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
#else
    (void)command;
#endif
    return out;
}

// The number that follows `key` in `text`, if there is one.
std::optional<double> number_after(const std::string& text, const std::string& key) {
    // Uses the first match of key, so the text must not hold an earlier one with another meaning.
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* start = text.c_str() + at + key.size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // strtod leaves end at start when no number follows, which tells a missing value from a real
    // 0.
    if (end == start) return std::nullopt;
    return v;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tool = std::getenv("ZSOUND_RENDER");
        if (!tool) GTEST_SKIP() << "runs as zsound.render, with the built tool";
#ifdef _WIN32
        GTEST_SKIP() << "ffmpeg measures the output on the native builds";
#endif
        if (!zsupport::ffmpeg_available()) GTEST_SKIP() << "ffmpeg is not installed";
        // Set after the last check, since a skip returns from SetUp at once.
        tool_ = tool;
    }
    // Renders `script` and returns the WAV's path.
    std::string render(const std::string& name, const std::string& script) {
        dir_.write(name + ".txt", script);
        const std::string out = (dir_ / (name + ".wav")).string();
        const int rc =
            std::system(fmt::format("'{}' '{}' '{}'", tool_, (dir_ / (name + ".txt")).string(), out).c_str());
        // A fatal assertion cannot be used in a function that returns a value, so a failed run is
        // recorded and the path still returned.
        EXPECT_EQ(rc, 0) << script;
        return out;
    }
    // The overall RMS level in dB from 0.3 s on (after the under-water ramp).
    double rms_db(const std::string& wav) {
        // ffmpeg logs the statistics to stderr, hence the redirect. Turning off per-channel
        // figures leaves the overall level as the one that number_after finds.
        const std::string text = capture(fmt::format(
            "ffmpeg -hide_banner -nostdin -ss 0.3 -i '{}' -af astats=measure_perchannel=none -f null - 2>&1",
            wav));
        const auto v = number_after(text, "RMS level dB: ");
        EXPECT_TRUE(v) << text;
        return v.value_or(0.0);
    }
    std::string tool_;
    TempDir dir_;
};

TEST_F(Render, WritesTheScriptsLengthAtItsRate) {
    const std::string wav = render("len", "rate 44100\nsine tone 440 3 0.5\nat 0 listener 0 0 0\n"
                                          "at 0.1 start 5 1 100 0 0 1 1 tone\nend 1.5\n");
    const std::string info = capture(fmt::format(
        "ffprobe -v error -show_entries stream=sample_rate,channels,duration -of default=nw=1 '{}'", wav));
    EXPECT_NE(info.find("sample_rate=44100"), std::string::npos) << info;
    EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
    const auto duration = number_after(info, "duration=");
    ASSERT_TRUE(duration) << info;
    // A thousandth of a second is about 44 frames at this rate.
    EXPECT_NEAR(*duration, 1.5, 0.001);
    EXPECT_GT(rms_db(wav), -40.0) << "the tone is heard";
}

TEST_F(Render, UnderWaterHighTonesAreMuffledAndLowTonesPass) {
    auto level = [&](int hz, bool water) {
        // The file name includes the tone and the water flag, so the four renders do not overwrite
        // each other.
        return rms_db(render(fmt::format("w{}_{}", hz, water),
                             fmt::format("sine s {} 2 0.5\nat 0 volume 1\nat 0 listener 0 0 0 {}\n"
                                         "at 0 static 0 0 0 1 0 s\nend 1.2\n",
                                         hz, water ? 1 : 0)));
    };
    const double high_dry = level(4000, false), high_wet = level(4000, true);
    const double low_dry = level(100, false), low_wet = level(100, true);
    // 20 dB is a tenth of the amplitude.
    EXPECT_GE(high_dry - high_wet, 20.0) << high_dry << " " << high_wet;
    // The low-pass takes a steady signal to 0.86, about 1.3 dB down, so a low tone may lose a
    // little but less than 2 dB.
    EXPECT_LT(std::abs(low_dry - low_wet), 2.0) << low_dry << " " << low_wet;
}

TEST_F(Render, RefusesBrokenScriptsWithAMessage) {
    dir_.write("bad.txt", "rate 44100\nat 0 start 1 1 0 0 0 1 1 nosuch\n");
    const std::string cmd =
        fmt::format("'{}' '{}' '{}' 2>&1", tool_, (dir_ / "bad.txt").string(), (dir_ / "bad.wav").string());
    const std::string text = capture(cmd);
    EXPECT_NE(text.find("unknown sound nosuch"), std::string::npos) << text;
    // The command runs a second time because capture does not report the exit status.
    EXPECT_NE(std::system(cmd.c_str()), 0);
    dir_.write("bad2.txt", "frobnicate\n");
    EXPECT_NE(capture(fmt::format("'{}' '{}' '{}' 2>&1", tool_, (dir_ / "bad2.txt").string(),
                                  (dir_ / "bad2.wav").string()))
                  .find("line 1: unknown command frobnicate"),
              std::string::npos);
}

} // namespace
