// Add-on block lines through the portal, sticky and gel readers, and portal_set with any arguments: the
// states stay inside their limits (16 pairs, 64 bombs, 1024 splats) with every stored number finite, and
// what the readers kept is written and read back the same.
#include "zserver/addons.h"
#include "zserver/commands.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"
#include "tests/support/zserver/server_fixture.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

// The mode goes in as the first byte, which LLVMFuzzerTestOneInput strips again: 0 sends the rest
// to readers, 1 to portal_commands.
std::vector<uint8_t> bytes(char mode, std::string_view s) {
    std::string text(1, mode);
    text += s;
    return {text.begin(), text.end()};
}

// The gel list has 1100 lines against a limit of 1024, and every third one starts with 2, above
// the highest kind check_limits accepts. In the portal_set text, 1e39 is too large for a float and
// 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds.
zsupport::FuzzSeeds seeds([] {
    std::string many_gel;
    for (int i = 0; i < 1100; ++i)
        many_gel += "gel " + std::to_string(i % 3) + " " + std::to_string(i * 40) + " 0 0 0 0 1 30\n";
    return zsupport::FuzzInputs{
        bytes(0, "0 0 240.5 -3 64 -1 0 0 0 0 1\n15 1 1 2 0 0 0 1 1 0 0\n1e9 0 0 0 0 1 0 0 0 0 1\n"
                 "0 1 nan 0 0 1 0 0 0 0 1\n"),
        bytes(0, "sticky 1 1.5 2 3 0 0 -100 -1 0 0 0\nsticky 99 5 6 7 0 0 0 12 0.25 0 8\n"
                 "sticky 0 5 6 7 0 0 0 1e30 inf 0 8\r\ngel 7 0 0 0 0 0 1 200\ngel 0.5 1 2 3 0 0 1 -1\n"),
        bytes(0, many_gel),
        bytes(1, "portal_set 1 1 2 3 0 0 1 1 0 0\nportal_set 0 nan inf -inf 0 0 0 1e39 0 0\nportal_set +1\n"
                 "portal_set 2\nportal_set 18446744073709551616 1 2 3 4 5 6 7 8 9\n"),
    };
});

bool finite(zcore::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Both modes end here, so a limit holds however the state was filled.
void check_limits(const zserver::PortalState& p, const zserver::StickyState& s, const zserver::GelState& g) {
    ZORVA_FUZZ_CHECK(p.pairs.size() <= zserver::kMaxPortalPairs);
    ZORVA_FUZZ_CHECK(s.stickies.size() <= zserver::kMaxStickies);
    ZORVA_FUZZ_CHECK(g.splats.size() <= zserver::kMaxGelSplats);
    // An end that was not placed is skipped, so its vectors may hold anything.
    for (const zserver::PortalPair& pair : p.pairs)
        for (const zserver::PortalEnd& e : pair.ends)
            if (e.placed) ZORVA_FUZZ_CHECK(finite(e.origin) && finite(e.n) && finite(e.u) && finite(e.v));
    for (const zserver::StickyRecord& b : s.stickies) {
        ZORVA_FUZZ_CHECK(b.owner < zserver::kMaxStickyOwners);
        ZORVA_FUZZ_CHECK(finite(b.position) && finite(b.velocity) && finite(b.attach_offset));
    }
    for (const zserver::GelSplat& splat : g.splats) {
        ZORVA_FUZZ_CHECK(finite(splat.surface.centre) && finite(splat.surface.normal));
        // A NaN radius fails both comparisons, so this also covers finiteness.
        ZORVA_FUZZ_CHECK(splat.surface.radius >= 4 && splat.surface.radius <= 128);
        ZORVA_FUZZ_CHECK(splat.kind <= 1);
    }
}

// The first load may drop or change input, so the round trip starts from the saved text, not from
// the input: saving, loading and saving again must give identical text. A state that saves as
// nullopt counts as empty text.
void readers(std::string_view text) {
    zserver::PortalState p;
    zserver::StickyState s;
    zserver::GelState g;
    zserver::portal_load_state(p, text);
    zserver::sticky_load_state(s, text);
    zserver::gel_load_state(g, text);
    check_limits(p, s, g);

    // What was kept writes out and reads back as the same text.
    std::string saved = zserver::portal_save_state(p).value_or("") +
                        zserver::sticky_save_state(s).value_or("") + zserver::gel_save_state(g).value_or("");
    zserver::PortalState p2;
    zserver::StickyState s2;
    zserver::GelState g2;
    zserver::portal_load_state(p2, zserver::portal_save_state(p).value_or(""));
    // The sticky and gel readers get the joined text, so each must pass over the other's lines and
    // the portal lines; the portal reader gets only its own.
    zserver::sticky_load_state(s2, saved);
    zserver::gel_load_state(g2, saved);
    std::string again = zserver::portal_save_state(p2).value_or("") +
                        zserver::sticky_save_state(s2).value_or("") +
                        zserver::gel_save_state(g2).value_or("");
    ZORVA_FUZZ_CHECK(again == saved);
}

void portal_commands(std::string_view text) {
    // Built once and kept for the whole run, so server state other than the portals reset below
    // carries over from one input to the next.
    static zsupport::ServerFixture* fixture = [] {
        zsupport::ServerOptions o;
        o.max_edicts = 32;
        static zsupport::ServerFixture f(o);
        f.connect(0, 0, true);
        return &f;
    }();
    zserver::Server& sv = fixture->sv;
    sv.loaded_map->addons.portals = {};
    size_t lines = 0;
    // At most 32 lines run per input, which bounds the time one input takes.
    while (!text.empty() && lines++ < 32) {
        size_t lf = text.find('\n');
        zserver::sv_cmd_execute(sv, text.substr(0, lf), zcore::CmdOrigin::console);
        // Without a final newline the whole rest is removed; npos + 1 would wrap to 0 and run the
        // same line again.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    const zserver::AddonStates& a = sv.loaded_map->addons;
    check_limits(a.portals, a.sticky, a.gel);
    // Each pair has two ends, so 16 pairs give at most 32 active portals.
    ZORVA_FUZZ_CHECK(sv.active_portals.size() <= 2 * zserver::kMaxPortalPairs);
    // The fixture outlives the input, so its console output would otherwise pile up over the run.
    if (sv.console_lines.size() > 64) sv.console_lines.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no mode byte, and size - 1 would wrap.
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Only the lowest bit counts, so every first byte selects a valid mode.
    if (data[0] & 1)
        portal_commands(text);
    else
        readers(text);
    return 0;
}
