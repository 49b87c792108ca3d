/*
 * Keeps command aliases in a table and puts their text back into a command buffer. Define, find
 * and remove lower-case the name first, so "Foo" and "foo" share one entry. Expansion takes an
 * entry already looked up and only queues its text.
 */
#include "zcore/alias.h"

#include "zcore/ascii.h"

#include <algorithm>

namespace zcore {

void alias_define(AliasTable& table, const CmdArgs& args) {
    if (args.argv.size() < 3) return;
    std::string text;
    for (std::size_t i = 2; i < args.argv.size(); ++i) {
        if (i > 2) text.push_back(' ');
        text += args.argv[i];
    }
    text.push_back('\n');
    // A second definition replaces name, text and origin together, so the old origin never applies
    // to new text.
    table.by_key[ascii_lower(args.argv[1])] = AliasEntry{args.argv[1], std::move(text), args.origin};
}

const AliasEntry* alias_find(const AliasTable& table, std::string_view name) {
    auto it = table.by_key.find(ascii_lower(name));
    // The pointer leads into the table and dangles once that alias is removed.
    return it == table.by_key.end() ? nullptr : &it->second;
}

void alias_remove(AliasTable& table, std::string_view name) {
    table.by_key.erase(ascii_lower(name));
}

std::vector<std::string> alias_names_matching(const AliasTable& table, std::string_view prefix) {
    const std::string p = ascii_lower(prefix);
    std::vector<std::string> out;
    for (const auto& [key, entry] : table.by_key)
        if (key.starts_with(p)) out.push_back(entry.name);
    return out;
}

std::vector<std::string> alias_listing(const AliasTable& table) {
    std::vector<std::string> lines;
    lines.reserve(table.by_key.size());
    for (const auto& [key, entry] : table.by_key) lines.push_back(entry.name + " : " + entry.text);
    // The hash map has no useful order, so the lines are sorted here.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool alias_expand(CommandBuffer& buffer, const AliasEntry& alias, CmdOrigin by) {
    // Checked before inserting, so a refusal leaves the buffer untouched.
    if (buffer.size() + alias.text.size() + 1 > kMaxAliasPendingBytes) return false;
    cbuf_insert_front(buffer, alias.text, cmd_origin_weaker(alias.origin, by));
    return true;
}

} // namespace zcore
