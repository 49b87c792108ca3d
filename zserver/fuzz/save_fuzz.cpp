// Save texts of any shape go through the loader of a running server: no crash, a failed load leaves the
// running game as it was, no cvar outside the game settings changes, and a loaded level written and
// loaded once more writes the same text.
#include "tests/support/fuzz.h"
#include "tests/support/zserver/save_rig.h"
#include "zcore/ascii.h"
#include "zserver/addon_block.h"
#include "zserver/save_game.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

const zsupport::GameFolder& folder() {
    static zsupport::GameFolder* made = [] {
        static zsupport::GameFolder f;
        zsupport::save_rig_folder(f);
        return &f;
    }();
    return *made;
}

// Byte 0 picks the server: bit 0 two slots, bit 1 a custom game.
zserver::Server server_for(uint8_t mode) {
    zserver::Server sv = zsupport::save_rig_server(folder(), (mode & 1) ? 2 : 1);
    sv.custom_game = (mode & 2) != 0;
    return sv;
}

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    for (uint8_t mode = 0; mode < 4; ++mode) {
        zserver::Server sv = server_for(mode);
        zcore::cvar_set(sv.cvars, "addon_gel", "1");
        std::string text = zserver::save_game_write(sv);
        text.insert(text.begin(), static_cast<char>(mode));
        out.push_back(bytes(text));
    }
    zsupport::HandSave hand;
    hand.version = "6";
    hand.game = "Id1";
    hand.eol = "\r\n";
    hand.block({{"saved_float", "1e-7"}, {"saved_text", "a\\nb\\\\c \xC3\xA9"}}).block({{"classname", "x"}});
    out.push_back(
        bytes("\x01VEMADDONS 1 3\nplayers 2 9 1 0 1\ntoy gel\nsetting addon_dodge 1\n" + hand.text()));
    out.push_back(bytes("\x02VEMADDONS 1 18446744073709551615\nvanilla\n5\n"));
    // Texts that fail once they are read whole: a quote left open mid-save, a clock that cannot run.
    zsupport::HandSave open_quote;
    open_quote.block({{"saved_float", "2"}}).block({{"classname", "worldspawn"}}).block({{"netname", "two"}});
    open_quote.blocks.replace(open_quote.blocks.find("\"worldspawn\""), 12, "\"worldspawn");
    out.push_back(bytes(std::string(1, '\0') + open_quote.text()));
    zsupport::HandSave no_clock;
    no_clock.time = "nan";
    no_clock.block({});
    out.push_back(bytes(std::string(1, '\x01') + no_clock.text()));
    return out;
});

const std::set<std::string>& allowed_cvars() {
    static const std::set<std::string> names = [] {
        std::set<std::string> n = {"coop",           "deathmatch", "teamplay",
                                   "cl_splitscreen", "skill",      "custom_active"};
        for (const auto& s : zserver::kAddonSettings) n.emplace(s.name);
        for (std::string_view t : zserver::kAddonToggleCvars) n.emplace(t);
        for (const auto& m : zserver::kModifierRows) n.emplace(m.name);
        return n;
    }();
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    zserver::Server sv = server_for(data[0]);
    const zsupport::RunningGameSnapshot before = zsupport::running_game_snapshot(sv);

    auto loaded = zserver::save_game_load(sv, text);
    if (!loaded) {
        ZORVA_FUZZ_CHECK(!loaded.error().empty());
        ZORVA_FUZZ_CHECK(zsupport::running_game_snapshot(sv) == before);
    }

    ZORVA_FUZZ_CHECK(sv.cvars.cvars.size() == before.cvars.size());
    for (size_t i = 0; i < before.cvars.size(); ++i) {
        const auto& [name, old_text] = before.cvars[i];
        if (sv.cvars.cvars[i].text != old_text)
            ZORVA_FUZZ_CHECK(allowed_cvars().count(zcore::ascii_lower(name)));
    }

    if (loaded) {
        std::string first = zserver::save_game_write(sv);
        auto again = zserver::save_game_load(sv, first);
        ZORVA_FUZZ_CHECK(again);
        ZORVA_FUZZ_CHECK(zserver::save_game_write(sv) == first);
    }
    return 0;
}
