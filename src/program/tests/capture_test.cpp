#include "src/host/path_text.h"
#include "src/program/capture.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_host/host_doubles.h"

#include "zui/exec.h"

#include <gtest/gtest.h>

#include <array>

namespace zorva::program {
namespace {

std::vector<uint8_t> frame_of(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(std::size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 7;
        }
    return px;
}

const uint8_t* thumb_pixel(const std::vector<uint8_t>& block, uint32_t x, uint32_t y) {
    return &block[8 + (std::size_t{y} * kThumbWidth + x) * 4];
}

TEST(Thumbnail, HeaderAndCentredCrop) {
    struct Case {
        uint32_t w, h;
        uint8_t first_red, first_green; // the mean of the first output pixel's box
    } cases[] = {
        {1920, 1080, 5, 5},   // 12 x 12 boxes from the top-left corner
        {1280, 1024, 3, 155}, // full width, rows 152..871: boxes 8 x 8 starting at row 152
        {640, 200, 142, 0},   // full height, columns 142..496: the first box covers columns 142 and 143
        {100, 50, 6, 0},      // 88 columns from column 6: boxes of one pixel, some used twice
    };
    for (const auto& c : cases) {
        auto block = thumbnail_block(frame_of(c.w, c.h), c.w, c.h);
        ASSERT_EQ(block.size(), kThumbBlockSize);
        ASSERT_EQ(block.size(), 57608u);
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "ZTHB");
        EXPECT_EQ(block[4] | block[5] << 8, 160);
        EXPECT_EQ(block[6] | block[7] << 8, 90);
        EXPECT_EQ(thumb_pixel(block, 0, 0)[0], c.first_red) << c.w << "x" << c.h;
        EXPECT_EQ(thumb_pixel(block, 0, 0)[1], c.first_green) << c.w << "x" << c.h;
        EXPECT_EQ(thumb_pixel(block, 159, 89)[3], 255);
    }
}

using zcore::CmdOrigin;

constexpr std::array kUserOrigins{CmdOrigin::console, CmdOrigin::command_line, CmdOrigin::user_config};
constexpr std::array kOutsideOrigins{CmdOrigin::content, CmdOrigin::game_program, CmdOrigin::demo,
                                     CmdOrigin::server};

ScreenshotRequest user_request(std::string path) {
    return ScreenshotRequest{std::move(path), false};
}

// An absolute path as the user writes one on this system ("/tmp" alone is not absolute on Windows).
std::string absolute(std::string_view rest) {
#ifdef _WIN32
    return "C:" + std::string(rest);
#else
    return std::string(rest);
#endif
}

TEST(Screenshot, NumberedNamesAndRequestedPaths) {
    zsupport::TempDir dir;
    dir.write("kx1/krask0000.png", "x");
    dir.write("kx1/krask0001.png", "x");
    EXPECT_EQ(screenshot_path(ScreenshotRequest{}, dir / "kx1")->filename(), "krask0002.png");
    EXPECT_EQ(*screenshot_path(user_request("mine"), dir / "kx1"), dir / "kx1" / "mine.png");
    EXPECT_EQ(*screenshot_path(user_request("shot.jpg"), dir / "kx1"), dir / "kx1" / "shot.jpg");
    // A request that did not come through the name rule is held to it at the write all the same.
    for (const std::string& name :
         {absolute("/tmp/x/shot"), std::string("../shot"), std::string("a/../../b")})
        EXPECT_FALSE(screenshot_path(user_request(name), dir / "kx1")) << name;
}

// `screenshot NAME` by origin: every name stays in the game's user-data folder; the user's own text may
// name sub-folders and any extension, anything else may only add a picture there.
TEST(Screenshot, TheNameRuleByOrigin) {
    const std::filesystem::path game = "/u/zorva-source-port/mymod";
    const std::string mine = absolute("/tmp/shots/mine");
    struct Case {
        std::string name;
        const char* users;   // where the user's own text writes, in the game's folder; nullptr: refused
        const char* outside; // the file outside text writes in the game's folder; nullptr: refused
    } cases[] = {
        {"shot", "shot.png", "shot.png"},
        {"shot.png", "shot.png", "shot.png"},
        {"config.cfg", "config.cfg", "config.png"},
        {"quick.sav", "quick.sav", "quick.png"},
        {"a/b", "a/b.png", nullptr},
        {"shots/e1m1/start.png", "shots/e1m1/start.png", nullptr},
        {"a\\b", "a/b.png", nullptr}, // a Windows separator is a separator
        {"shots/", nullptr, nullptr},
        {"../x", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {"a/../../x", nullptr, nullptr},
        {"..\\..\\x", nullptr, nullptr},
        {"\\x", nullptr, nullptr},
        {"/home/user/.profile", nullptr, nullptr},
        {mine, nullptr, nullptr},
        {"C:x", nullptr, nullptr},
        {"C:\\Windows\\x", nullptr, nullptr},
        {"con", nullptr, nullptr},
        {"con.png", nullptr, nullptr},
        {"shot?.png", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (CmdOrigin origin : kUserOrigins) {
            auto request = screenshot_request(c.name, origin);
            ASSERT_EQ(request.ok(), c.users != nullptr) << c.name;
            if (!request) {
                EXPECT_FALSE(request.error().empty());
                continue;
            }
            EXPECT_FALSE(request->outside);
            auto path = screenshot_path(*request, game);
            ASSERT_TRUE(path) << c.name << ": " << path.error();
            EXPECT_EQ(path->generic_string(), (game / c.users).generic_string()) << c.name;
        }
        for (CmdOrigin origin : kOutsideOrigins) {
            auto request = screenshot_request(c.name, origin);
            ASSERT_EQ(request.ok(), c.outside != nullptr)
                << c.name << " from " << zcore::cmd_origin_name(origin);
            if (!request) {
                EXPECT_FALSE(request.error().empty());
                continue;
            }
            EXPECT_TRUE(request->outside);
            auto path = screenshot_path(*request, game);
            ASSERT_TRUE(path) << c.name << ": " << path.error();
            EXPECT_EQ(*path, game / c.outside) << c.name;
        }
    }
    // Without a name: the next numbered file, for everyone; outside text still replaces nothing.
    auto numbered = screenshot_request("", CmdOrigin::server);
    ASSERT_TRUE(numbered);
    EXPECT_FALSE(numbered->path);
    EXPECT_TRUE(numbered->outside);
}

// Where the picture lands on disk: inside the game's folder, sub-folders made on the way, and nothing
// beside that folder.
TEST(Screenshot, TheFileLandsInTheGamesFolder) {
    zsupport::TempDir dir;
    const auto game = dir / "user" / "kx1";
    struct Case {
        const char* name;
        const char* file; // relative to the game's folder; nullptr: refused, nothing written
    } cases[] = {
        {"", "krask0000.png"},        {"shot1", "shot1.png"},
        {"shot2.jpg", "shot2.jpg"},   {"sub/deeper/shot3", "sub/deeper/shot3.png"},
        {"../shot4", nullptr},        {"../../shot5.png", nullptr},
        {"sub/../../shot6", nullptr},
    };
    for (const Case& c : cases) {
        auto request = screenshot_request(c.name, CmdOrigin::console);
        ASSERT_EQ(request.ok(), c.file != nullptr) << c.name;
        if (!request) continue;
        auto line = screenshot_write(frame_of(4, 4), 4, 4, *request, game);
        // The written path uses the system's separators (backslashes on Windows).
        EXPECT_EQ(line, "Wrote " + host::path_text((game / c.file).make_preferred()) + "\n") << c.name;
        EXPECT_EQ(dir.read(std::string("user/kx1/") + c.file).substr(1, 3), "PNG") << c.name;
    }
    std::string beside;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && host::path_text(e.path().lexically_relative(game)).starts_with(".."))
            beside += host::path_text(e.path()) + "\n";
    EXPECT_EQ(beside, "");
}

TEST(Screenshot, OutsideNamesAreForcedToThePictureExtension) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"shot", "shot.png"},
        {"shot.png", "shot.png"},
        {"Shot.PNG", "Shot.PNG"},
        {"shot.jpg", "shot.png"},
        {"autoexec.cfg", "autoexec.png"},
        {"s0.sav", "s0.png"},
        {"demo1.dem", "demo1.png"},
        {"a.tar.gz", "a.tar.png"},
        {".hidden", ".hidden.png"},
        {"v1.2 final", "v1.png"},
        {"x..cfg", "x..png"},
        {"caf\xc3\xa9", "caf\xc3\xa9.png"},
    };
    for (const Case& c : cases) {
        auto request = screenshot_request(c.name, CmdOrigin::demo);
        ASSERT_TRUE(request) << c.name << ": " << request.error();
        EXPECT_EQ(request->path, c.file) << c.name;
    }
}

TEST(Screenshot, AnOutsideRequestIsCheckedAgainAtTheWrite) {
    for (const char* name : {"../config.cfg", "a/b.png", "C:x.png", "con.png", ""}) {
        ScreenshotRequest bad{std::string(name), true};
        EXPECT_FALSE(screenshot_path(bad, "/u/kx1")) << name;
    }
}

TEST(Screenshot, OutsideTextNeverReplacesAFile) {
    zsupport::TempDir dir;
    const auto game = dir / "kx1";
    dir.write("kx1/config.cfg", "bind w +forward\n");
    dir.write("kx1/config.png", "mine");
    dir.write("kx1/krask0000.png", "mine too");

    auto request = screenshot_request("config.cfg", CmdOrigin::server);
    ASSERT_TRUE(request);
    auto line = screenshot_write(frame_of(4, 4), 4, 4, *request, game);
    EXPECT_EQ(line.rfind("screenshot: ", 0), 0u) << line;
    EXPECT_EQ(dir.read("kx1/config.png"), "mine");
    EXPECT_EQ(dir.read("kx1/config.cfg"), "bind w +forward\n");
    EXPECT_FALSE(dir.exists("kx1/config.png.tmp"));

    auto fresh = screenshot_request("fresh", CmdOrigin::content);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(screenshot_write(frame_of(4, 4), 4, 4, *fresh, game),
              "Wrote " + host::path_text(game / "fresh.png") + "\n");
    EXPECT_EQ(dir.read("kx1/fresh.png").substr(1, 3), "PNG");
    EXPECT_EQ(screenshot_write(frame_of(4, 4), 4, 4, *fresh, game).rfind("screenshot: ", 0), 0u);

    auto numbered = screenshot_request("", CmdOrigin::demo);
    ASSERT_TRUE(numbered);
    EXPECT_EQ(screenshot_write(frame_of(4, 4), 4, 4, *numbered, game),
              "Wrote " + host::path_text(game / "krask0001.png") + "\n");
    EXPECT_EQ(dir.read("kx1/krask0000.png"), "mine too");

    // The user's own text replaces what it names, as it always did.
    auto own = user_request("config.png");
    EXPECT_EQ(screenshot_write(frame_of(4, 4), 4, 4, own, game).rfind("Wrote ", 0), 0u);
    EXPECT_EQ(dir.read("kx1/config.png").substr(1, 3), "PNG");
}

// The command itself, as console text of each origin reaches it.
TEST(Screenshot, TheCommandKeepsTheRuleOfItsText) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    zui::host_cmd_execute(*host, "screenshot config.cfg", CmdOrigin::server);
    ASSERT_TRUE(host->screenshot_request);
    EXPECT_EQ(host->screenshot_request->path, "config.png");
    EXPECT_TRUE(host->screenshot_request->outside);

    host->screenshot_request.reset();
    zui::host_cmd_execute(*host, "screenshot ../../config.cfg", CmdOrigin::content);
    EXPECT_FALSE(host->screenshot_request);
    EXPECT_NE(out.text_.find("screenshot: "), std::string::npos) << out.text_;

    zui::host_cmd_execute(*host, "screenshot config.cfg", CmdOrigin::console);
    ASSERT_TRUE(host->screenshot_request);
    EXPECT_EQ(host->screenshot_request->path, "config.cfg");
    EXPECT_FALSE(host->screenshot_request->outside);

    // The user's own text is held to the folder too: a typo or a pasted line cannot overwrite a file
    // elsewhere with picture bytes.
    for (const char* line :
         {"screenshot /home/user/.profile", "screenshot ../../x", "screenshot \"..\\x\""}) {
        host->screenshot_request.reset();
        out.text_.clear();
        zui::host_cmd_execute(*host, line, CmdOrigin::console);
        EXPECT_FALSE(host->screenshot_request) << line;
        EXPECT_EQ(out.text_.rfind("screenshot: ", 0), 0u) << line << ": " << out.text_;
    }
    host->console.error_sink = &zui::stderr_sink();
}

TEST(ProfStop, ANamedFileIsTheUsersAndHeldToTheNameRule) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    zsupport::TempDir dir;
    struct Case {
        std::string file;
        CmdOrigin origin;
        bool written;
    } cases[] = {
        {host::path_text(dir / "sub" / "prof.json"), CmdOrigin::console, true},
        {host::path_text(dir / "prof?.json"), CmdOrigin::console, false},
        {"con", CmdOrigin::user_config, false},
        {"../prof.json", CmdOrigin::command_line, false},
        {host::path_text(dir / "outside.json"), CmdOrigin::server, false},
        {host::path_text(dir / "content.json"), CmdOrigin::content, false},
    };
    for (const Case& c : cases) {
        out.text_.clear();
        host->profile.emplace();
        // The handler gates the write itself, whoever calls it.
        zui::CommandArgs args = zcore::cmd_tokenize("prof_stop \"" + c.file + "\"", c.origin);
        auto& entry = host->commands.commands.at("prof_stop");
        entry.handler(*host, args);
        EXPECT_FALSE(host->profile) << c.file;
        EXPECT_EQ(zcore::disk_path_exists(host::path_from_text(c.file)), c.written) << c.file;
        EXPECT_EQ(out.text_.empty(), c.written) << c.file << ": " << out.text_;
    }
    host->console.error_sink = &zui::stderr_sink();
}

TEST(Screenshot, PngOpensInAnOutsideDecoder) {
    if (!zsupport::run_command("python3 -c 'import zlib' >/dev/null 2>&1")) GTEST_SKIP() << "no python3";
    zsupport::TempDir dir;
    auto line = screenshot_write(frame_of(33, 17), 33, 17, ScreenshotRequest{}, dir / "kx1");
    ASSERT_EQ(line, "Wrote " + (dir / "kx1" / "krask0000.png").string() + "\n");
    // A reader written from the file format: chunks with checked CRCs, inflated rows of filter 0 and RGB.
    auto script = dir.write("check.py", R"(import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); kind = data[pos+4:pos+8]; body = data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, kind
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h = ihdr[0], ihdr[1]
assert ihdr[2:] == (8, 2, 0, 0, 0)
raw = zlib.decompress(idat)
assert len(raw) == h * (1 + 3 * w)
row = raw[5 * (1 + 3 * w):6 * (1 + 3 * w)]
assert row[0] == 0 and tuple(row[1 + 3 * 4:1 + 3 * 5]) == (4, 5, 9), tuple(row[1 + 3 * 4:1 + 3 * 5])
print('ok', w, h)
)");
    EXPECT_TRUE(zsupport::run_command("python3 " + script.string() + " " +
                                      (dir / "kx1" / "krask0000.png").string() + " >/dev/null"));
}

TEST(Screenshot, FailuresAreReported) {
    EXPECT_EQ(screenshot_write({}, 0, 0, ScreenshotRequest{}, "/nonexistent"), "screenshot: empty frame\n");
    zsupport::TempDir dir;
    dir.write("file", "x");
    auto line = thumbnail_write(frame_of(16, 9), 16, 9, dir / "file" / "save.thumb");
    EXPECT_EQ(line.rfind("couldn't write " + host::path_text(dir / "file" / "save.thumb") + ": ", 0), 0u)
        << line;
    EXPECT_EQ(line.find(host::path_text(dir / "file" / "save.thumb"), 16), std::string::npos)
        << "the path is named once: " << line;
}

// A full disk, as the writers see it: the write stops short, and the picture that was there comes
// through whole, with no temporary file left beside it.
TEST(Screenshot, AShortWriteKeepsTheOldPictureAndThumbnail) {
    ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    zsupport::TempDir dir;
    dir.write("kx1/s0.thumb", "old thumbnail");
    dir.write("kx1/shot.png", "old shot");
    std::string line;
    auto r = zsupport::run_with_file_size_limit(4096, [&]() -> zcore::Result<void> {
        line = thumbnail_write(frame_of(320, 180), 320, 180, dir / "kx1" / "s0.thumb");
        if (!line.empty()) return zcore::Error{line};
        return zcore::ok();
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write failed") << "the short write was reported as success";
    EXPECT_EQ(dir.read("kx1/s0.thumb"), "old thumbnail");
    EXPECT_FALSE(dir.exists("kx1/s0.thumb.tmp"));

    // Noise does not compress: the PNG is well past the limit.
    std::vector<uint8_t> noise(256 * 256 * 4);
    uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    auto shot = user_request(host::path_text(dir / "kx1" / "shot.png"));
    r = zsupport::run_with_file_size_limit(4096, [&]() -> zcore::Result<void> {
        line = screenshot_write(noise, 256, 256, shot, dir / "kx1");
        if (line.starts_with("Wrote ")) return zcore::ok();
        return zcore::Error{line};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write failed") << "the short write was reported as success";
    EXPECT_EQ(dir.read("kx1/shot.png"), "old shot");
    EXPECT_FALSE(dir.exists("kx1/shot.png.tmp"));
}

} // namespace
} // namespace zorva::program
