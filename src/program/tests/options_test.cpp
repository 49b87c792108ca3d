/*
 * Checks how a list of command-line words becomes either start options or a refusal. Both helpers
 * call start_options_read and unpack the variant it returns: one flattens a refusal into text that
 * tables can compare, the other hands back the options for checks on single fields.
 */
#include "src/program/options.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using Args = std::vector<std::string>;

// Joins message and exit code with a bar, so one comparison covers both; an accepted list gives
// the empty string.
std::string refusal(const Args& args) {
    auto r = start_options_read(args);
    auto* s = std::get_if<StartRefusal>(&r);
    return s ? s->message + "|" + std::to_string(s->exit_code) : "";
}

// A refusal fails the test with its text but does not stop it: the caller goes on with default
// options.
StartOptions options(const Args& args) {
    auto r = start_options_read(args);
    EXPECT_TRUE(std::holds_alternative<StartOptions>(r)) << refusal(args);
    return std::holds_alternative<StartOptions>(r) ? std::get<StartOptions>(r) : StartOptions{};
}

TEST(StartOptions, FixedStepRefusals) {
    const std::string freq = "-fixedstep needs a frequency from 1 to 1000 Hz|2";
    const std::string combo = "-fixedstep cannot be combined with -realtime or -dedicated|2";
    struct Case {
        Args args;
        std::string expected;
    } cases[] = {
        {{"-fixedstep", "0"}, freq},
        {{"-fixedstep", "1001"}, freq},
        {{"-fixedstep", "inf"}, freq},
        {{"-fixedstep", "nan"}, freq},
        {{"-fixedstep"}, freq},
        {{"-fixedstep", "60", "-dedicated"}, combo},
        {{"-dedicated", "-fixedstep", "60"}, combo},
        {{"-fixedstep", "60", "-realtime"}, combo},
        {{"-FixedStep", "60"}, ""},
        {{"-fixedstep", "1000"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.expected) << c.args[0];
    // The step is the period of the frequency: 1 / 50 Hz = 0.02 s.
    EXPECT_DOUBLE_EQ(*options({"-FixedStep", "50"}).fixed_step, 0.02);
}

TEST(StartOptions, NumbersAreStrict) {
    EXPECT_EQ(options({"-width", "abc"}).width, 1280u);
    EXPECT_EQ(options({"-width", "+800"}).width, 800u);
    EXPECT_EQ(options({"-width", "-800"}).width, 1280u);
    EXPECT_EQ(options({"-width", "+"}).width, 1280u);
    // Too big for 32 bits, so it counts as no number and leaves the default; 4294967295 still fits
    // and is refused for its size in the next test.
    EXPECT_EQ(options({"-height", "99999999999"}).height, 720u);
    EXPECT_EQ(options({"-port", "65536"}).port, std::nullopt);
    EXPECT_EQ(options({"-port", "27500"}).port, 27500);
    EXPECT_FALSE(options({"-autoquit", "soon"}).autoquit);
    EXPECT_DOUBLE_EQ(*options({"-autoquit", "1.5"}).autoquit, 1.5);
}

TEST(StartOptions, OversizedFramesAreRefused) {
    struct Case {
        Args args;
        std::string expected;
    } cases[] = {
        {{"-width", "16384", "-height", "16384"}, ""},
        {{"-width", "16385"}, "-width 16385 is too large: at most 16384 pixels|2"},
        {{"-headless", "-height", "100000"}, "-height 100000 is too large: at most 16384 pixels|2"},
        {{"-width", "4294967295", "-height", "4294967295"},
         "-width 4294967295 is too large: at most 16384 pixels|2"},
        {{"-dedicated", "-width", "20000"}, "-width 20000 is too large: at most 16384 pixels|2"},
        // A value that is no number is no size: the default stands.
        {{"-width", "99999999999"}, ""},
    };
    // The second word labels a failure, so each row needs at least two.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.expected) << c.args[1];
}

TEST(StartOptions, FlagsAndPlayerCounts) {
    auto none = options({});
    EXPECT_FALSE(none.headless);
    EXPECT_FALSE(none.realtime);
    EXPECT_TRUE(none.maxplayers.empty());

    auto ded = options({"-DEDICATED"});
    EXPECT_TRUE(ded.dedicated && ded.realtime && ded.headless);
    EXPECT_EQ(ded.maxplayers, std::vector<uint32_t>{16});
    EXPECT_EQ(options({"-dedicated", "4"}).maxplayers, std::vector<uint32_t>{4});
    EXPECT_EQ(options({"-listen"}).maxplayers, std::vector<uint32_t>{8});
    // Each flag adds its own entry in command-line order: 4 from -listen, then the 16 that
    // -dedicated takes without a number.
    EXPECT_EQ(options({"-listen", "4", "-dedicated"}).maxplayers, (std::vector<uint32_t>{4, 16}));
    EXPECT_FALSE(options({"-userdir"}).userdir);
    // The word after -basedir is its value even when it looks like a flag.
    EXPECT_EQ(*options({"-basedir", "-headless"}).basedir, "-headless");
}

} // namespace
} // namespace zorva::program
