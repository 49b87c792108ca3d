/*
 * Turns a choice of the death menu into a plan for the caller to carry out; nothing here switches
 * a page or runs a command. For choice 1 it scans the save folder, passes the files through one
 * filter and keeps the newest that survives, whose stem then goes into a quoted console command.
 * The filter checks the name before it touches the disk, and the size before it reads the
 * contents. No state is kept between calls, so each choice 1 looks at the folder afresh.
 */
#include "src/host/death_prompt.h"

#include "src/host/save_list.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"

#include <fmt/format.h>

#include <charconv>

namespace zorva::host {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxReadBytes = 64ull << 20;
constexpr uint32_t kPageClosed = 53, kPageMain = 54, kPageLoad = 56;

// A stem that goes between the double quotes of a `load` command and stays one plain argument there.
bool quotable_stem(std::string_view stem) {
    if (stem.empty() || !zcore::is_valid_utf8(stem)) return false;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const auto c = static_cast<unsigned char>(stem[i]);
        // A double quote would end the argument early, and a line feed would end the command
        // itself.
        if (c < 0x20 || c == 0x7F || c == '"' || c == ';' || c == '\\') return false;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < stem.size()) {
            const auto next = static_cast<unsigned char>(stem[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

} // namespace

std::optional<DeathCandidate> death_save_candidate(const fs::path& path) {
    const std::string name = zcore::path_text(path.filename());
    if (name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    // The last dot counts, so "a.b.sav" has the stem "a.b", while ".sav" has none and is refused.
    // The extension test below is case-sensitive.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext != "sav" && ext != "zsa") return std::nullopt;
    std::string stem = name.substr(0, dot);
    if (!quotable_stem(stem)) return std::nullopt;
    // The error-code overloads turn a file that vanished after the listing into "no candidate"
    // instead of an exception.
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxReadBytes) return std::nullopt;
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto summary = save_summary_read(text, std::nullopt);
    // A save made while the player was dead or dying would only die again.
    if (!summary || summary->health < 1) return std::nullopt;
    // The time is a raw tick count of the file clock, good for comparing saves with each other but
    // not as a calendar date.
    return DeathCandidate{static_cast<int64_t>(time.time_since_epoch().count()), std::move(stem)};
}

std::optional<DeathCandidate> death_newest_save(const fs::path& folder) {
    std::optional<DeathCandidate> best;
    auto listing = zcore::list_dir(folder);
    if (!listing) return best;
    for (const auto& item : *listing) {
        if (item.is_dir) continue;
        auto c = death_save_candidate(item.path);
        if (!c) continue;
        // Equal times fall back to the greater stem, so the result does not depend on listing
        // order. The comparison is by characters: "s9" beats "s10".
        if (!best || c->modified > best->modified || (c->modified == best->modified && c->stem > best->stem))
            best = std::move(c);
    }
    return best;
}

DeathPlan death_prompt_plan(uint32_t choice, const fs::path& folder) {
    DeathPlan plan;
    switch (choice) {
    case 1:
        if (auto newest = death_newest_save(folder)) {
            plan.page = kPageClosed;
            plan.command = fmt::format("load \"{}\"\n", newest->stem);
        } else {
            plan.message = kDeathNoSaveMessage;
        }
        break;
    case 2:
        plan.page = kPageLoad;
        plan.load_page = true;
        break;
    case 3:
        plan.page = kPageClosed;
        plan.command = "restart\n";
        break;
    case 4:
        plan.command = "disconnect\n";
        plan.page = kPageMain;
        break;
    default:
        break;
    }
    return plan;
}

// Takes one optional '+' and then digits to the very end: "+2" gives 2, while "++2", "2x", "-1",
// an empty text and 4294967296 all give 0.
uint32_t death_choice_arg(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

} // namespace zorva::host
