/*
 * Resolves the folder that holds the user's data and moves it at run time. The root comes from the
 * command line, else from the userdata.path file, else from the environment, and the program
 * folder is added unless the root already ends in it. user_dir_startup fills the two override
 * roots, and later lookups read them under their locks. apply_user_data_dir copies the old tree if
 * asked, switches the roots and records the choice in the default directory, where the next start
 * looks for it.
 */
#include "src/host/user_dir.h"

#include "zcore/platform.h"

#include "src/host/atomic_file.h"
#include "src/host/path_text.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace zorva::host {

namespace fs = std::filesystem;

namespace {

// A trailing separator adds an empty last component; the folder it names is the one before it.
fs::path without_trailing_separator(const fs::path& path) {
    // A bare root such as "/" has no filename either, but it has no relative path, so it is
    // returned whole.
    if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
    return path;
}

// Compares the text of the components only, without asking the file system. Callers that must see
// through links canonicalise first.
bool same_components(const fs::path& a, const fs::path& b) {
    return without_trailing_separator(a) == without_trailing_separator(b);
}

// fs::canonical needs an existing path; when it fails, the path is used as given.
fs::path canonical_or_self(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    return ec ? path : out;
}

// Applying this twice changes nothing: "/data" becomes "/data/zorva-source-port", which is then
// returned as it is.
fs::path with_program_folder(const fs::path& root) {
    if (ends_in_program_folder(root)) return root;
    return without_trailing_separator(root) / std::string(kProgramFolder);
}

// A variable set to the empty string counts as unset, so the next candidate gets its turn.
std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Trees deeper than this are not the user's data; the budget keeps the recursion off the stack's end.
constexpr int kCopyDepthLimit = 256;

zcore::Result<void> copy_tree(const fs::path& source, const fs::path& dest, const fs::path& skip,
                              bool top_level, int depth) {
    // The top folder has depth 0, so a folder at depth 256 is still copied and one at 257 ends the
    // copy with an error.
    if (depth > kCopyDepthLimit)
        return zcore::Error{fmt::format("{}: folder tree too deep", path_text(source))};
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return zcore::Error{fmt::format("{}: {}", path_text(dest), ec.message())};
    fs::directory_iterator it(source, ec);
    if (ec) return zcore::Error{fmt::format("{}: {}", path_text(source), ec.message())};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& entry = it->path();
        const fs::path name = entry.filename();
        const std::string name_text = path_text(name);
        // Only a userdata.path at the top is left behind; one in a subfolder is copied like other
        // files.
        if (top_level && zcore::is_valid_utf8(name_text) &&
            zcore::ascii_iequals(name_text, kUserDataPathFile))
            continue;
        std::error_code canon_ec;
        // When the new folder lies inside the old one, the listing comes upon it, and without this
        // test the copy would descend into its own output. A failure here, as on a dangling link,
        // is no error: the checks below still see the entry.
        const fs::path canonical = fs::canonical(entry, canon_ec);
        if (!canon_ec && same_components(canonical, skip)) continue;
        std::error_code st_ec;
        // symlink_status looks at the link itself, so a link is recognised and passed over instead
        // of being followed out of the tree or round a loop.
        const fs::file_status st = fs::symlink_status(entry, st_ec);
        if (st_ec) return zcore::Error{fmt::format("{}: {}", path_text(entry), st_ec.message())};
        if (fs::is_symlink(st)) continue;
        // The name is one component from the listing itself, so joining it cannot leave the folder.
        const fs::path target = dest / name;
        if (fs::is_directory(st)) {
            if (auto copied = copy_tree(entry, target, skip, false, depth + 1); !copied) return copied;
            continue;
        }
        std::error_code copy_ec;
        // A file the new folder already holds is the user's newer data there: it is kept. (Looked for
        // here, not left to `skip_existing`, which the MinGW library reports as a failure.)
        std::error_code there_ec;
        const fs::file_status there = fs::symlink_status(target, there_ec);
        // A link already at the target counts as present too, even if it dangles. A folder in the
        // way is not skipped: copy_file then reports it as an error.
        if (fs::exists(there) && !fs::is_directory(there)) continue;
        fs::copy_file(entry, target, fs::copy_options::none, copy_ec);
        if (copy_ec) return zcore::Error{format_path_error(entry, target, copy_ec.message())};
    }
    // A failed increment leaves the iterator at the end, so the loop stops as if the listing were
    // complete; only this check tells the two apart.
    if (ec) return zcore::Error{fmt::format("{}: {}", path_text(source), ec.message())};
    return zcore::ok();
}

} // namespace

bool ends_in_program_folder(const fs::path& path) {
    const std::string last = path_text(without_trailing_separator(path).filename());
    return zcore::is_valid_utf8(last) && last.size() == kProgramFolder.size() &&
           zcore::ascii_iequals(last, kProgramFolder);
}

EnvLookup process_env() {
    // As UTF-8 on every platform (a Windows profile folder may hold any character).
    return [](std::string_view name) -> std::optional<std::string> { return zcore::env_get(name); };
}

// The choice goes by which variable is set, not by the platform: with HOME set, APPDATA is not
// consulted. The last resort is relative to the working directory.
fs::path platform_data_dir(const EnvLookup& env) {
    if (auto xdg = non_empty(env, "XDG_DATA_HOME")) return path_from_text(*xdg);
    if (auto home = non_empty(env, "HOME")) return path_from_text(*home) / ".local" / "share";
    if (auto appdata = non_empty(env, "APPDATA")) return path_from_text(*appdata);
    return fs::path(".");
}

fs::path user_dir_default(const EnvLookup& env) {
    return with_program_folder(platform_data_dir(env));
}

// Undoes with_program_folder, so the user may name either folder: "/data/zorva-source-port" gives
// "/data". A bare "zorva-source-port" has no parent to return and stays as it is, and
// with_program_folder then adds nothing to it.
fs::path user_dir_normalise(const fs::path& path) {
    if (!ends_in_program_folder(path)) return path;
    const fs::path parent = without_trailing_separator(path).parent_path();
    return parent.empty() ? path : parent;
}

std::optional<fs::path> UserDirOverrides::command_line_root() const {
    // The root is returned by value, so the caller's copy stays valid after the lock is released.
    // No method here holds both locks, so there is no lock order to keep.
    std::shared_lock lock(command_line_lock_);
    return command_line_root_;
}

std::optional<fs::path> UserDirOverrides::file_root() const {
    std::shared_lock lock(file_lock_);
    return file_root_;
}

void UserDirOverrides::set_command_line_root(std::optional<fs::path> root) {
    std::unique_lock lock(command_line_lock_);
    command_line_root_ = std::move(root);
}

void UserDirOverrides::set_file_root(std::optional<fs::path> root) {
    std::unique_lock lock(file_lock_);
    file_root_ = std::move(root);
}

UserDirOverrides& user_dir_overrides() {
    // Constructed at the first call; the language makes that initialisation thread-safe.
    static UserDirOverrides overrides;
    return overrides;
}

fs::path user_dir(const UserDirOverrides& overrides, const EnvLookup& env) {
    if (auto root = overrides.command_line_root()) return with_program_folder(*root);
    if (auto root = overrides.file_root()) return with_program_folder(*root);
    return user_dir_default(env);
}

fs::path user_data_root(const UserDirOverrides& overrides, const EnvLookup& env) {
    if (auto root = overrides.command_line_root()) return *root;
    if (auto root = overrides.file_root()) return *root;
    return platform_data_dir(env);
}

zcore::Result<fs::path> user_file_path(const fs::path& dir, std::string_view name) {
    // Lower-casing makes "Config.CFG" and "config.cfg" the same file on case-sensitive file
    // systems too.
    return zcore::user_path_join(dir, zcore::ascii_lower(name));
}

zcore::Result<fs::path> download_folder_path(const fs::path& dir, std::string_view server_game_dir) {
    if (!zcore::game_dir_name_ok(server_game_dir)) return zcore::Error{"not a game folder name"};
    return zcore::user_path_join(dir / path_from_text(kDownloadsFolder), zcore::ascii_lower(server_game_dir));
}

std::optional<fs::path> read_user_data_path(const fs::path& file) {
    auto text = zcore::read_text_file(file);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline leaves `rest` empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view trimmed = zcore::trim_unicode_white_space(line);
        if (!trimmed.empty()) return user_dir_normalise(path_from_text(trimmed));
    }
    return std::nullopt;
}

void user_dir_startup(UserDirOverrides& overrides, std::optional<std::string_view> userdir_option,
                      const EnvLookup& env) {
    // An absent or empty option clears the command-line root, so the file root can take effect.
    if (userdir_option && !userdir_option->empty())
        overrides.set_command_line_root(user_dir_normalise(path_from_text(*userdir_option)));
    else
        overrides.set_command_line_root(std::nullopt);
    // The file is looked for in the default directory, not in the one in use, because it is what
    // names the latter.
    overrides.set_file_root(read_user_data_path(user_dir_default(env) / std::string(kUserDataPathFile)));
}

std::string format_path_error(const fs::path& source, const fs::path& dest, std::string_view error) {
    return fmt::format("{} -> {}: {}", path_text(source), path_text(dest), error);
}

bool paths_nested(const fs::path& a, const fs::path& b) {
    auto resolved = [](const fs::path& p) -> std::optional<fs::path> {
        std::error_code ec;
        const fs::path abs = fs::absolute(p, ec);
        if (ec) return std::nullopt;
        // weakly_canonical resolves the part that exists and keeps the rest, so a folder not yet
        // created can be tested. A path that cannot be resolved makes the answer false.
        fs::path out = fs::weakly_canonical(abs, ec);
        if (ec) return std::nullopt;
        return without_trailing_separator(out);
    };
    const auto ox = resolved(a), oy = resolved(b);
    if (!ox || !oy) return false;
    const fs::path &x = *ox, &y = *oy;
    // Compares whole components, so "/a/bc" is not inside "/a/b". `inner` must have a component
    // left over once `outer` runs out, so equal paths are not nested.
    auto inside = [](const fs::path& inner, const fs::path& outer) {
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
            if (i == inner.end() || *i != *o) return false;
        return i != inner.end();
    };
    return inside(x, y) || inside(y, x);
}

// `skip` is compared with canonical paths, so it must be canonical itself to match.
zcore::Result<void> copy_dir_recursive(const fs::path& source, const fs::path& dest, const fs::path& skip,
                                       bool top_level) {
    return copy_tree(source, dest, skip, top_level, 0);
}

zcore::Result<fs::path> apply_user_data_dir(UserDirOverrides& overrides, const EnvLookup& env,
                                            const UserDirRequest& request, bool headless) {
    // Read before the roots change below; afterwards user_dir would give the new directory.
    const fs::path old_dir = user_dir(overrides, env);
    const fs::path new_dir = with_program_folder(request.folder);

    std::error_code ec;
    const fs::file_status old_status = fs::symlink_status(old_dir, ec);
    // If the old directory is missing or is itself a link, nothing is copied and the move goes on.
    if (request.copy_existing && !ec && fs::is_directory(old_status)) {
        // The new folder must exist before canonical_or_self can resolve it for the comparison and
        // the skip.
        if (auto made = make_dirs(new_dir); !made) return zcore::Error{made.error()};
        const fs::path canonical_new = canonical_or_self(new_dir);
        if (!same_components(canonical_or_self(old_dir), canonical_new)) {
            if (auto copied = copy_dir_recursive(old_dir, new_dir, canonical_new, true); !copied)
                return zcore::Error{copied.error()};
        }
    }

    // For the request "/data/zorva-source-port", the root kept is "/data", while new_dir is the
    // full path.
    const fs::path root = user_dir_normalise(request.folder);
    if (auto made = make_dirs(with_program_folder(root)); !made) return zcore::Error{made.error()};

    const fs::path default_dir = user_dir_default(env);
    std::error_code eq_ec;
    const bool is_default =
        same_components(new_dir, default_dir) || fs::equivalent(new_dir, default_dir, eq_ec);

    // A command-line root left in place would win over the new file root. The switch comes after
    // the copy and the folder creation, so an error from those leaves the old directory in use.
    overrides.set_command_line_root(std::nullopt);
    overrides.set_file_root(is_default ? std::nullopt : std::optional<fs::path>(root));

    if (!headless) {
        const fs::path file = default_dir / std::string(kUserDataPathFile);
        // The default needs no record, so the file goes; its absence is not an error.
        if (is_default) {
            std::error_code ignored;
            fs::remove(file, ignored);
        } else {
            if (auto made = make_dirs(default_dir); !made) return zcore::Error{made.error()};
            // The root is stored without the program folder, and user_dir adds that again after
            // the next start.
            const std::string content = zcore::utf8_lossy(path_text(root)) + "\n";
            if (auto written = write_file_replace(file, text_bytes(content)); !written)
                return zcore::Error{written.error()};
        }
    }
    return new_dir;
}

void remove_userdir_option(std::vector<std::string>& args) {
    std::vector<std::string> kept;
    kept.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (zcore::ascii_iequals(args[i], "-userdir")) {
            // A trailing -userdir without a value just steps past the end, and the loop stops.
            ++i; // its value goes with it
            continue;
        }
        kept.push_back(std::move(args[i]));
    }
    args = std::move(kept);
}

} // namespace zorva::host
