/*
 * Downloads are checked in three ways: addresses refused before curl is started, a shell script
 * posing as curl for outcomes chosen by the test, and the real curl against a small server on
 * loopback. In each, curl_run is given an address, a target path, an expected size and a progress
 * callback with its context. It has curl write to a .part file beside the target and puts that in
 * place on success, so a failed download leaves the old file as it was. The script picks its
 * behaviour from FAKE_CURL, which must be set before curl_run starts it.
 */
#include "src/mods/vaultrix/downloads.h"

#include "zcore/platform.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using namespace zorva::vaultrix;
using zsupport::TempDir;

TEST(Downloads, OnlyHttpAndHttpsAddressesReachCurl) {
    TempDir t;
    t.write("archive/index.zip", "old");
    // Each address fails in its own way: another scheme, a word curl would read as an option, a
    // single slash, nothing at all, and a scheme that merely begins with "http". They share one
    // fixed error text.
    for (const char* address : {"file:///etc/passwd", "-x", "ftp://host/a.zip", "http:/x", "", "httpx://a"}) {
        auto r = curl_run(address, t / "archive/index.zip", 0, nullptr, nullptr);
        ASSERT_FALSE(r) << address;
        EXPECT_EQ(r.error(), "download failed") << address;
    }
    // The old content is still there and no .part file exists, so a refusal happens before
    // anything on disk is touched.
    EXPECT_EQ(t.read("archive/index.zip"), "old");
    EXPECT_FALSE(t.exists("archive/index.part"));
}

TEST(Downloads, CurlIsAskedForHttpAndHttpsAlone) {
    const auto args = curl_arguments("a/index.part", "https://example.invalid/index.zip");
    EXPECT_EQ(args, (std::vector<std::string>{"-fsSL", "--retry", "2", "--connect-timeout", "20", "--proto",
                                              "=http,https", "--proto-redir", "=http,https", "-o",
                                              "a/index.part", "https://example.invalid/index.zip"}));
}

#ifndef _WIN32

// The callback is a plain function, so the vector that collects the fractions travels through the
// context pointer.
void count_calls(float fraction, void* context) {
    auto* seen = static_cast<std::vector<float>*>(context);
    seen->push_back(fraction);
}

// A stand-in curl on a search path of its own, for the outcomes a real server cannot be made to give
// at will: it records its arguments, then acts as FAKE_CURL says.
class FakeCurl : public ::testing::Test {
protected:
    void SetUp() override {
        old_path_ = zcore::env_get("PATH").value_or("");
        // The arguments are logged one per line, replacing those of the run before. "slow" adds 10
        // bytes five times with 0.1 s between, so the .part file grows while it is being watched.
        // "fail404" leaves a partial file behind, "silent" fails without a word, and "noisy" mixes
        // escape, bell and carriage return into its error line.
        t_.write("bin/curl",
                 "#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > \"$FAKE_CURL_LOG\"\n"
                 "out=''; while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                 "case \"$FAKE_CURL\" in\n"
                 "  ok) printf 'new bytes' > \"$out\" ;;\n"
                 "  slow) i=0; while [ $i -lt 5 ]; do printf '0123456789' >> \"$out\"; sleep 0.1;"
                 " i=$((i+1)); done ;;\n"
                 "  fail404) printf 'partial' > \"$out\"; echo 'curl: (22) The requested URL returned "
                 "error: 404' >&2; exit 22 ;;\n"
                 "  silent) exit 6 ;;\n"
                 "  noisy) printf 'curl: (6) Could not resolve \\033[31mhost\\007: a\\r\\n' >&2; exit 6 ;;\n"
                 "esac\n");
        std::filesystem::permissions(t_ / "bin/curl", std::filesystem::perms::owner_all);
        ::setenv("PATH", ((t_ / "bin").string() + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_CURL_LOG", (t_ / "args.txt").c_str(), 1);
    }
    // Both variables outlive the test object, and the last test in this file needs the system's
    // own curl again.
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("FAKE_CURL");
    }
    TempDir t_;
    std::string old_path_;
};

TEST_F(FakeCurl, ASuccessReplacesTheFileAndLeavesNoPart) {
    ::setenv("FAKE_CURL", "ok", 1);
    t_.write("archive/index.zip", "old");
    std::vector<float> seen;
    // The upper-case scheme is accepted, and the address reaches curl exactly as it was given.
    ASSERT_TRUE(curl_run("HTTPS://host/index.zip", t_ / "archive/index.zip", 0, count_calls, &seen));
    EXPECT_EQ(t_.read("archive/index.zip"), "new bytes");
    EXPECT_FALSE(t_.exists("archive/index.part"));
    EXPECT_TRUE(seen.empty()); // no size given: no progress
    EXPECT_NE(t_.read("args.txt")
                  .find("-o\n" + (t_ / "archive/index.part").string() + "\nHTTPS://host/index.zip\n"),
              std::string::npos);
}

TEST_F(FakeCurl, ProgressNeverPassesOne) {
    ::setenv("FAKE_CURL", "slow", 1);
    std::vector<float> seen;
    // The script writes 50 bytes against an expected 20, so the bare ratio would reach 2.5. The
    // target's folders do not exist yet and have to be made by the call.
    ASSERT_TRUE(curl_run("http://host/r.zip", t_ / "new/folder/abc.zip", 20, count_calls, &seen));
    EXPECT_EQ(t_.read("new/folder/abc.zip").size(), 50u); // more than expected
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(seen.empty());
    for (float f : seen) EXPECT_LE(f, 1.0f);
}

TEST_F(FakeCurl, AFailureKeepsTheOldFileAndReturnsCurlsLine) {
    t_.write("archive/index.zip", "old");
    ::setenv("FAKE_CURL", "fail404", 1);
    auto r = curl_run("http://host/index.zip", t_ / "archive/index.zip", 0, nullptr, nullptr);
    ASSERT_FALSE(r);
    // The leading "curl: " is cut off; the rest of curl's own line is the error.
    EXPECT_EQ(r.error(), "(22) The requested URL returned error: 404");
    EXPECT_EQ(t_.read("archive/index.zip"), "old");
    // The script had already written "partial" here before it failed, so the file must have been
    // removed.
    EXPECT_FALSE(t_.exists("archive/index.part"));
    ::setenv("FAKE_CURL", "silent", 1);
    r = curl_run("http://host/index.zip", t_ / "archive/index.zip", 0, nullptr, nullptr);
    ASSERT_FALSE(r);
    // With nothing on stderr there is no line to pass on, and the general text takes its place.
    EXPECT_EQ(r.error(), "download failed");
}

TEST_F(FakeCurl, TheErrorLineHoldsNoControlCharacters) {
    ::setenv("FAKE_CURL", "noisy", 1);
    auto r = curl_run("http://a/index.zip", t_ / "archive/index.zip", 0, nullptr, nullptr);
    ASSERT_FALSE(r);
    // The control bytes themselves are dropped, while the printable rest of the escape sequence,
    // "[31m", stays as ordinary text.
    EXPECT_EQ(r.error(), "(6) Could not resolve [31mhost: a");
}

TEST_F(FakeCurl, WithoutCurlDownloadsSaySo) {
    ::setenv("PATH", (t_ / "empty").c_str(), 1);
    auto r = curl_run("http://host/index.zip", t_ / "archive/index.zip", 0, nullptr, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "downloading needs the curl program");
}

// A web server on loopback that answers every request with 503, which curl retries.
class BusyServer {
public:
    // The port is left at 0 so that the system picks a free one, which getsockname then reports.
    // If a step fails, no thread is started and port() stays 0, which the test checks before going
    // on.
    BusyServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the thread is told to stop and joined before the socket is closed, as it
    // may still be polling that descriptor. After a failed setup there is no thread to join.
    ~BusyServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    int answered() const { return answered_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The wait ends after 50 ms at the latest, so stop_ is noticed soon even when nobody
            // connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buf[512];
            // The request is read up to the blank line that ends its headers. Closing a socket
            // with unread input can reset the connection, and curl might then report that instead
            // of the 503.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // "Connection: close" makes each try a new connection, so the count of answers is the
            // count of tries.
            const std::string answer =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::send(c, answer.data(), answer.size(), 0);
            ::close(c);
            ++answered_;
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    // Set by the destructor's thread and read by the serving one; answered_ goes the other way.
    // Both are atomic for that reason.
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// curl itself, retrying a busy server: its error comes once per try, and the page has room for one.
TEST(Downloads, ARetriedFailureGivesOneLine) {
    if (std::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no curl on this machine";
    BusyServer server;
    ASSERT_NE(server.port(), 0);
    TempDir t;
    auto r = curl_run("http://127.0.0.1:" + std::to_string(server.port()) + "/index.zip",
                      t / "archive/index.zip", 0, nullptr, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(server.answered(), 3); // the first try and two retries
    // All three tries fail in the same way, yet the result holds the message once and without a
    // line break.
    EXPECT_EQ(r.error(), "(22) The requested URL returned error: 503");
    EXPECT_FALSE(t.exists("archive/index.part"));
}

#endif

} // namespace
