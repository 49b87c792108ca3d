#include "src/program/shader_preset_choices.h"

#include "src/view/shader_presets.h"

#include <algorithm>
#include <system_error>

namespace zorva::program {

namespace {

// Folders walked below one preset folder: a deep or looping tree costs no more than this.
constexpr std::size_t kMaxFolders = 4096;

std::string relative_name(const std::filesystem::path& file, const std::filesystem::path& root) {
    std::filesystem::path rel = file.lexically_relative(root);
    rel.replace_extension();
    const std::u8string text = rel.generic_u8string();
    return {text.begin(), text.end()};
}

void walk(const std::filesystem::path& root, std::vector<std::string>& out) {
    std::vector<std::filesystem::path> stack{root};
    std::size_t folders = 0;
    while (!stack.empty() && folders++ < kMaxFolders) {
        const std::filesystem::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec), end;
        // A folder's files as they are listed, its sub-folders afterwards, the last one first; linked
        // folders are not entered.
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            const auto status = it->symlink_status(sec);
            if (sec) continue;
            if (std::filesystem::is_directory(status)) {
                stack.push_back(it->path());
            } else if (std::filesystem::is_regular_file(status) && it->path().extension() == ".slangp") {
                std::string name = relative_name(it->path(), root);
                if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
            }
        }
    }
}

} // namespace

std::vector<std::string> shader_preset_choices(std::span<const std::filesystem::path> folders) {
    std::vector<std::string> out = view::shader_preset_builtin_list();
    for (const auto& folder : folders) walk(folder, out);
    return out;
}

} // namespace zorva::program
