/*
 * Keeps the favourite and recent server lists and stores both in one text file. Each line holds a
 * list tag and one server, with tabs between the fields; favourites_text writes what
 * favourites_parse reads, so the field order of the two must change together. Addresses are stored
 * and compared without their scheme. recent_server_add changes the lists in memory, and nothing
 * reaches the disk until favourites_save is called.
 */
#include "src/program/favourites.h"

#include "src/program/paths.h"

#include "src/host/atomic_file.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace zorva::program {

namespace {

std::string_view trim(std::string_view s) {
    return zclient::server_text_trim(s);
}

std::string_view without_scheme(std::string_view a) {
    return zclient::server_address_without_scheme(a);
}

// Tabs and line ends inside a field would split the line when it is read back.
std::string field(std::string_view s) {
    // Each such character becomes one blank, so the field keeps its length.
    std::string out(s);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

} // namespace

// Reads the fields by position: tag, address, protocol, game, mode, name, map. Lines that are
// empty, start with '#', lack an address or have another tag are skipped, so one bad line does not
// cost the rest.
FavouriteServers favourites_parse(std::string_view text) {
    FavouriteServers out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        // After a last line without a line end this is one past text.size(), which ends the loop.
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        for (std::size_t at = 0;;) {
            std::size_t tab = line.find('\t', at);
            // Two tabs in a row give an empty field, which is kept so that later fields stay at
            // their index.
            fields.push_back(
                line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
            if (tab == std::string_view::npos) break;
            at = tab + 1;
        }
        if (fields.size() < 2) continue;
        // Blanks may stand on either side of the scheme. A scheme written twice is no address; taking
        // it would lose one scheme on every save.
        std::string_view address = trim(without_scheme(trim(fields[1])));
        if (address.empty() || address != without_scheme(address)) continue;
        ServerListEntry e;
        e.address = std::string(address);
        std::string_view proto = fields.size() > 2 ? fields[2] : "";
        // Anything but the two known tags, a missing field included, gives protocol 0. Mixed case
        // such as "Zw" does not match.
        e.protocol = proto == "zw" || proto == "ZW" ? 1 : proto == "pxf" || proto == "PXF" ? 2 : 0;
        e.game = fields.size() > 3 ? std::string(fields[3]) : std::string();
        std::string_view mode = fields.size() > 4 ? fields[4] : "";
        e.mode = mode == "coop" || mode == "COOP" ? 1 : mode == "team" || mode == "TEAM" ? 2 : 0;
        // The address stands in when the name field is missing; a field that is there but empty
        // stays empty.
        e.name = fields.size() > 5 ? std::string(fields[5]) : e.address;
        e.map = fields.size() > 6 ? std::string(fields[6]) : std::string();
        std::vector<ServerListEntry>* list = nullptr;
        if (fields[0] == "fav") {
            e.is_favourite = true;
            list = &out.favourites;
        } else if (fields[0] == "rec") {
            e.is_recent = true;
            list = &out.recents;
        } else {
            continue;
        }
        // The first line for an address wins. Each list is checked on its own, so a server may be
        // both a favourite and a recent one.
        bool dup = std::any_of(list->begin(), list->end(), [&](const ServerListEntry& x) {
            return without_scheme(x.address) == address;
        });
        if (!dup) list->push_back(std::move(e));
    }
    return out;
}

FavouriteServers favourites_load(const std::filesystem::path& path) {
    auto text = zcore::read_text_file(path);
    // A file that cannot be read, as on a first start, gives two empty lists and no error.
    if (!text) return {};
    // Bytes that are not UTF-8 are replaced, as in every other outside text.
    std::string clean = lossy_utf8(std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    return favourites_parse(clean);
}

std::string favourites_text(const FavouriteServers& lists) {
    std::string out;
    auto line = [&](std::string_view tag, const ServerListEntry& e) {
        // An empty game is written as the protocol's default, so it reads back as "zw" or "kx1"
        // and not as empty.
        const std::string_view game = !e.game.empty()   ? std::string_view(e.game)
                                      : e.protocol == 1 ? "zw"
                                                        : "kx1";
        const std::string_view mode = e.mode == 1 ? "COOP" : e.mode == 2 ? "TEAM" : "DM";
        out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", tag, field(without_scheme(e.address)),
                           zclient::server_protocol_tag(e.protocol), field(game), mode, field(e.name),
                           field(e.map));
    };
    for (const auto& e : lists.favourites) line("fav", e);
    for (const auto& e : lists.recents) line("rec", e);
    return out;
}

zcore::Result<void> favourites_save(const FavouriteServers& lists, const std::filesystem::path& path) {
    // A failure to make the folder is not reported here; the write that follows then fails and its
    // result reaches the caller.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    const std::string text = favourites_text(lists);
    return host::write_file_replace(path,
                                    std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Puts a server at the front of the recent list, with the details of the first entry in the known
// lists that has its address. With recents a, b, c, adding b gives b, a, c. Null lists in known
// are skipped.
void recent_server_add(FavouriteServers& lists, std::span<const std::vector<ServerListEntry>* const> known,
                       std::string_view address, bool zorvaworld) {
    const std::string key(without_scheme(trim(address)));
    ServerListEntry e;
    bool found = false;
    for (const auto* list : known) {
        if (!list || found) continue;
        for (const auto& k : *list)
            if (k.address == key) {
                // A copy, so known may point at the recent list itself, which is changed below.
                e = k;
                found = true;
                break;
            }
    }
    // A server that no list knows gets its address as name, and zorvaworld decides its game and
    // protocol.
    if (!found) {
        e = ServerListEntry{};
        e.name = key;
        e.game = zorvaworld ? "zw" : "kx1";
        e.protocol = zorvaworld ? 1 : 0;
    }
    e.address = key;
    e.is_recent = true;
    // Looked up again, because a copied entry brings the flag of the list it came from.
    e.is_favourite = zclient::server_list_find(lists.favourites, key);
    // The old entry goes before the new one is inserted, ignoring letter case, so the server moves
    // to the front and is not listed twice.
    std::erase_if(lists.recents, [&](const ServerListEntry& r) {
        return zcore::ascii_iequals(without_scheme(r.address), key);
    });
    lists.recents.insert(lists.recents.begin(), std::move(e));
    // The newest stand first, so the cut drops the oldest.
    if (lists.recents.size() > zclient::kMaxRecentServers) lists.recents.resize(zclient::kMaxRecentServers);
}

} // namespace zorva::program
