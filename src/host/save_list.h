// What the save pages list: each save's summary read from its text without loading it, its thumbnail,
// the order and filters of the Save Game, Load Game and Autosaves pages, and other engines' saves.
//
//   SaveOrigin, SaveSummary, SaveListEntry      one card: the save's own folder or another engine's
//   save_summary_read(text, modified)           the summary of a save text (Latin-1 bytes), none when
//                                               the text is no save this engine reads
//   save_field_value(text)                      a block's number as the cards count it (i32, saturated)
//   save_info_get(summary, field)               a player field as an unsigned number
//   ItemNameMap, item_bit_test(...)             the program's item bits by name, the classic bit else
//   item_names_from_program(progs)              the IT_ / IT2_ constants of a game program
//   kThumbnailBytes, thumbnail_pixels(bytes)    the "ZTHB" 160 x 90 picture beside a save
//   ThumbnailPort, ThumbnailCache               the textures of the thumbnails, made once per save name
//   save_dir_scan(folder)                       the own saves of a folder with their summaries
//   SaveListPage, SaveListInputs, save_list_entries_build(in, cache)   the page's cards in order
//   is_autosave_name(name)                      "autosave" and digits
//   save_list_clamp(page, count, cursor, scroll)  the cursor and scroll the page can show
//   pb_category(hud_pb_100), pb_colour(hud_pb_color)   the personal-best label and its colour
//   SaveListState                               what the save pages draw from, kept by the host
#pragma once

#include "src/host/player_stats.h"
#include "zvm/progs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

enum class SaveOrigin : uint8_t { own = 0, game_folder = 1, tessavel = 2, rerelease = 3 };

struct SaveSummary {
    std::string title; // Latin-1 bytes, as the save holds them
    std::string map;
    std::optional<std::string> autosave_trigger;
    bool customized = false;
    std::map<std::string, std::string, std::less<>> player_fields;
    double time = 0;
    int32_t killed_monsters = 0, total_monsters = 0, found_secrets = 0, total_secrets = 0;
    uint64_t split_players = 1, player_slots = 1;
    std::optional<int64_t> modified; // the file's modification time, in the file system's ticks
    int32_t skill = 1;
    int32_t health = 0, armor = 0;
    uint32_t items = 0;
};

std::optional<SaveSummary> save_summary_read(std::string_view text, std::optional<int64_t> modified);
int32_t save_field_value(std::string_view text);
uint32_t save_info_get(const SaveSummary& summary, std::string_view field);

using ItemNameMap = std::map<std::string, uint32_t, std::less<>>;
bool item_bit_test(const SaveSummary& summary, const ItemNameMap& items, std::string_view field,
                   std::string_view constant, uint32_t default_bit);
ItemNameMap item_names_from_program(const zvm::Progs& progs);

inline constexpr uint32_t kThumbnailWidth = 160, kThumbnailHeight = 90;
inline constexpr std::size_t kThumbnailPixelBytes = std::size_t{kThumbnailWidth} * kThumbnailHeight * 4;
inline constexpr std::size_t kThumbnailBytes = 8 + kThumbnailPixelBytes;
// The RGBA pixels of a thumbnail file, or none unless it starts with the magic and says 160 x 90.
std::optional<std::string_view> thumbnail_pixels(std::string_view bytes);

using ThumbnailTexture = uint32_t;
class ThumbnailPort {
public:
    virtual ~ThumbnailPort() = default;
    virtual std::optional<ThumbnailTexture> create(std::string_view rgba) = 0;
    virtual bool update(ThumbnailTexture texture, std::string_view rgba) = 0;
};

struct ThumbnailCache {
    struct Slot {
        ThumbnailTexture texture = 0;
        int64_t modified = 0;
    };
    std::map<std::string, Slot, std::less<>> by_name; // lower-cased save name
};

struct SaveListEntry {
    std::string name; // the file stem as on disk
    SaveSummary summary;
    std::optional<ThumbnailTexture> thumbnail;
    SaveOrigin origin = SaveOrigin::own;
};

std::vector<SaveListEntry> save_dir_scan(const std::filesystem::path& folder);

enum class SaveListPage : uint8_t { save, load, autosaves };

struct SaveListInputs {
    std::filesystem::path folder;                                         // the game's own save folder
    std::vector<std::pair<std::filesystem::path, SaveOrigin>> other_dirs; // other engines' folders
    std::string game = "kx1";                                             // the current game folder's name
    SaveListPage page = SaveListPage::load;
    ThumbnailPort* thumbnails = nullptr; // none: no pictures
};

struct SaveListBuilt {
    std::vector<SaveListEntry> entries;
    std::optional<SaveListEntry> latest; // the newest own save, the Load Game page's first card
};

SaveListBuilt save_list_entries_build(const SaveListInputs& in, ThumbnailCache& cache);
bool is_autosave_name(std::string_view name);

struct SaveListView {
    uint32_t cursor = 0;
    float scroll = 0;
};
SaveListView save_list_clamp(SaveListPage page, std::size_t count, SaveListView view);

uint8_t pb_category(double hud_pb_100);
std::array<float, 4> pb_colour(double hud_pb_color);

// Everything the save pages draw from, replaced by each build except the thumbnails' textures.
struct SaveListState {
    std::vector<SaveListEntry> entries;
    std::optional<SaveListEntry> latest;
    ThumbnailCache thumbnails;
    ItemNameMap items;
    // The status-bar pack kind, the program's custom keys (fields moditems and ckeyname1),
    // weaponismoditems, items_zbj, and whether the game has the hammer's weapon picture.
    std::array<uint8_t, 5> item_flags{};
    PlayerStats stats;
    uint8_t pb_category = 0;
    std::array<float, 4> pb_colour{1, 1, 1, 1};
};

} // namespace zorva::host
