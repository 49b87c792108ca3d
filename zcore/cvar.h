// Console variable registry: named settings with a text value, a default, a float view and flags.
//
//   CvarFlags, Cvar, CvarRegistry        the data: cvars in registration order, indices never change
//   CvarHashIndex, cvar_name_hash        the name index: folded-name FNV-1a to the indices with that hash
//   cvar_find / cvar_get / cvar_value    lookups by name, ASCII case ignored; absence, never an error
//   cvar_register                        code registers its cvars (a value set earlier survives)
//   cvar_set_index / cvar_set            change a value; cvar_set never creates
//   cvar_set_float                       change to a number, formatted by cvar_format_value
//   cvar_name_refusal                    why a name cannot be given to a new cvar from command text
//   cvar_refuses_origin                  whether text of an origin may not change a CVAR_USER_ONLY cvar
//   cvar_set_or_create(_checked)         the work of the `set` and `seta` console commands
//   cvar_complete                        names starting with a prefix, sorted
//   cvar_archive_lines                   the configuration file lines of archived cvars
//   cvar_parse_value / cvar_format_value text to number and number to text
#pragma once

#include "zcore/cmd.h"
#include "zcore/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {

enum CvarFlags : uint32_t {
    CVAR_ARCHIVE = 0x01,  // written to the configuration file; `seta` adds it
    CVAR_RULE = 0x04,     // a server rule, reported to rule-info queries
    CVAR_READONLY = 0x10, // the console refuses to change it
    CVAR_USER = 0x20,     // created by `set`/`seta` before any code registered the name
    // A setting that names a program to run or a folder to write to: only the user's own text may change
    // it, never a server, a demo, a game program or a mod's configuration files (cvar_refuses_origin).
    // This engine's own bit, far from the ones above; flag words are never written to a file or sent.
    CVAR_USER_ONLY = 0x80000000u,
};

struct Cvar {
    std::string name; // as spelled at the first registration or creation
    std::string text;
    std::string default_text;
    float value = 0; // cvar_parse_value(text)
    uint32_t flags = 0;
};

// The indices of the cvars whose names share one hash, in registration order. Nearly every list holds
// one index; it is kept in place so a lookup touches no second allocation.
class CvarIndexList {
public:
    void push_back(uint32_t index) {
        if (size_ == 0)
            first_ = index;
        else
            more_.push_back(index);
        ++size_;
    }
    std::size_t size() const { return size_; }
    uint32_t operator[](std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }

private:
    uint32_t first_ = 0;
    uint32_t size_ = 0;
    std::vector<uint32_t> more_;
};

// Hash map from a name hash to its index list. The key is already a good hash and serves as the bucket
// hash itself: its low bits pick the slot of an open-addressed, power-of-two table (linear probing, at
// most half full), so a lookup is one slot read and no division.
class CvarHashIndex {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const CvarIndexList* find(uint64_t key) const;
    // Appends an index to the list of `key`, creating the list when the key is new.
    void add(uint64_t key, uint32_t index);

private:
    struct Slot {
        uint64_t key = 0;
        CvarIndexList list; // empty only in a free slot
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

struct CvarRegistry {
    std::vector<Cvar> cvars;
    CvarHashIndex by_hash; // folded-name FNV-1a
};

enum CvarSetStatus : uint8_t {
    CVAR_SET_UNCHANGED = 0,
    CVAR_SET_CHANGED = 1,
    CVAR_SET_MISSING = 2,
    CVAR_SET_REFUSED = 3, // set/seta asked to create a cvar under a name cvar_name_refusal refuses
};

struct CvarSetResult {
    uint32_t index = 0;
    uint32_t flags = 0;
    uint8_t status = CVAR_SET_MISSING;
};

// FNV-1a over the name with 'A'..'Z' folded to lower case.
uint64_t cvar_name_hash(std::string_view name);

std::optional<uint32_t> cvar_find(const CvarRegistry& reg, std::string_view name);
// Valid until the registry next changes.
const Cvar* cvar_get(const CvarRegistry& reg, std::string_view name);
std::optional<float> cvar_value(const CvarRegistry& reg, std::string_view name);

uint32_t cvar_register(CvarRegistry& reg, std::string_view name, std::string_view default_text,
                       uint32_t flags);
// A bad index is the caller's fault: it gives CVAR_SET_MISSING and changes nothing.
CvarSetResult cvar_set_index(CvarRegistry& reg, uint32_t index, std::string_view text);
CvarSetResult cvar_set(CvarRegistry& reg, std::string_view name, std::string_view text);
CvarSetResult cvar_set_float(CvarRegistry& reg, std::string_view name, float value);
// A name that command text could not name again as one word: empty, or holding blanks, control bytes,
// '"', ';', '|', the tokenizer's own characters { } ( ) ' :, a comment start ("//", "/*") or a leading
// '!'. Such a name, written into the configuration, would read back as other commands. Absent: usable.
std::optional<std::string> cvar_name_refusal(std::string_view name);

// The one gate of the CVAR_USER_ONLY settings: true when the named cvar (ASCII case ignored) carries the
// flag and the text that would change it did not come from the user (cmd_origin_is_user). Every path that
// changes a cvar from command text or from a game program asks here first.
bool cvar_refuses_origin(const CvarRegistry& reg, std::string_view name, CmdOrigin origin);
bool cvar_refuses_origin(const CvarRegistry& reg, uint32_t index, CmdOrigin origin);

// Creates only names that cvar_name_refusal accepts (CVAR_SET_REFUSED otherwise); an existing cvar is
// set whatever its name.
CvarSetResult cvar_set_or_create(CvarRegistry& reg, std::string_view name, std::string_view text,
                                 uint32_t extra_flags);
// The same, with a refused creation as the text to print.
Result<CvarSetResult> cvar_set_or_create_checked(CvarRegistry& reg, std::string_view name,
                                                 std::string_view text, uint32_t extra_flags);

// Views of the stored names, valid until the registry next changes.
std::vector<std::string_view> cvar_complete(const CvarRegistry& reg, std::string_view prefix);

// One line per archived cvar: name "text". Double quotes and line breaks are left out of the value so
// the line reads back as the one command it was; a cvar whose name cvar_name_refusal refuses (one that
// code, or a game program, registered) is not written at all.
std::vector<std::string> cvar_archive_lines(const CvarRegistry& reg);

float cvar_parse_value(std::string_view text);
std::string cvar_format_value(float value);

} // namespace zcore
