/*
 * Fetches an address by running curl as a child process and watching the temporary file it writes.
 * curl_run prepares the folder, refuses other schemes, starts curl with curl_arguments and polls
 * until it ends. Only a zero exit status moves the temporary file onto the destination; otherwise
 * error_line reduces curl's output to one printable line for the caller.
 */
#include "src/mods/vaultrix/downloads.h"

#include "zcore/ascii.h"
#include "zcore/child_process.h"
#include "zcore/game_text.h"
#include "zcore/path.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace zorva::vaultrix {

namespace fs = std::filesystem;

namespace {

bool fetchable(std::string_view address) {
    for (std::string_view scheme : {"http://", "https://"})
        if (address.size() >= scheme.size() && zcore::ascii_iequals(address.substr(0, scheme.size()), scheme))
            return true;
    return false;
}

// curl writes its error once per try (the retries repeat it) and may pass on bytes a server sent: the
// page shows one line, so the last error is kept and every control character is dropped.
std::string error_line(std::string text) {
    // Text that isn't valid UTF-8 is dropped whole and ends as "download failed".
    if (!zcore::is_valid_utf8(text)) text.clear();
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::string_view t;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        // Blank lines don't replace the line kept, so a trailing newline can't wipe out the
        // message.
        if (!line.empty()) t = line;
    }
    while (t.starts_with("curl: ")) t.remove_prefix(6);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (b < 0x20 || b == 0x7f) continue;
        // U+0080..U+009F, the second set of control characters.
        if (b == 0xc2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) < 0xa0) {
            // Skips the second byte too; left alone it would be a stray continuation byte. U+00A0,
            // bytes c2 a0, is kept.
            ++i;
            continue;
        }
        out += t[i];
    }
    if (out.empty()) return "download failed";
    return out;
}

} // namespace

std::vector<std::string> curl_arguments(const fs::path& temp, std::string_view address) {
    // Fail on HTTP error statuses, print only errors, follow redirections, retry twice, give up
    // connecting after 20 s; and neither the address nor a redirection may reach any other protocol.
    return {"-fsSL",
            "--retry",
            "2",
            "--connect-timeout",
            "20",
            "--proto",
            "=http,https",
            "--proto-redir",
            "=http,https",
            "-o",
            zcore::path_text(temp),
            std::string(address)};
}

zcore::Result<void> curl_run(std::string_view address, const fs::path& destination, uint64_t expected_size,
                             DownloadProgress progress, void* context) {
    std::error_code ec;
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path(), ec);
        if (ec) return zcore::Error{zcore::path_text(destination.parent_path()) + ": " + ec.message()};
    }
    if (!fetchable(address)) return zcore::Error{"download failed"};
    // "index.zip" is fetched as "index.part" in the same folder, so the final rename stays within
    // one directory.
    fs::path temp = destination;
    temp.replace_extension(".part");

    zcore::ChildOptions options;
    // error_line needs curl's error output after a failure.
    options.capture_errors = true;
    const std::vector<std::string> args = curl_arguments(temp, address);
    auto child = zcore::ChildProcess::start("curl", args, options);
    if (!child) return zcore::Error{"downloading needs the curl program"};

    for (;;) {
        // Three answers are possible: an error, no value while curl runs, or its exit status.
        auto ended = child->poll();
        if (!ended) return zcore::Error{ended.error()};
        if (*ended) break;
        if (expected_size > 0 && progress) {
            std::error_code size_ec;
            // Until curl creates the file the size counts as 0. With 100,000,000 bytes expected,
            // 25,000,000 on disk report 0.25; the cap holds when the file outgrows the expected
            // size.
            const uint64_t size = fs::exists(temp, size_ec) ? fs::file_size(temp, size_ec) : 0;
            const double fraction = size_ec ? 0.0 : std::min(double(size) / double(expected_size), 1.0);
            progress(static_cast<float>(fraction), context);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop is left only after poll gave a status, and this line relies on poll giving it
    // again.
    const int status = **child->poll();
    if (status == 0) {
        // The destination is replaced only by a complete download, so no reader finds a partial
        // file under its name.
        fs::rename(temp, destination, ec);
        if (ec) return zcore::Error{ec.message()};
        return zcore::ok();
    }
    fs::remove(temp, ec);
    return zcore::Error{error_line(child->error_output())};
}

} // namespace zorva::vaultrix
