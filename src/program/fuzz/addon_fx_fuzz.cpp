// The add-on effect lines as any server or demo could send them, through the client's line filter into
// the effect tables, and every other client event the filter makes through the captions: every table
// stays within its bound, whatever the numbers.
#include "src/program/addon_fx.h"
#include "src/program/captions.h"

#include "tests/support/fuzz.h"
#include "zclient/stufftext.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Each seed holds several whole lines, with some numbers far out of range on purpose: 4e9 doesn't
// fit a signed 32-bit integer, and 1e30 fits no 64-bit one. The terminating zero of the literal is
// left out.
zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    for (const char* text :
         {"//vem_gel b 4e9 0 0 0 0 0 0 0\n//vem_gel a 7 1 0 0 0 0 0 1 8\n//vem_gel t 1 0 0 0 0 0 0\n",
          "//vem_boom m 300 1 2\n//vem_boom s 5 1e30 1\n//vem_boom t 2 1 2 3\n//vem_boom c 2\n",
          "//vem_water 63 1 0 0 0 1 1 1\n//vem_water 2 0\n//vem_rail 7 1 0 0 0 1 1 1 0 0 1\n",
          "//vem_portalfx 3 1 2 0 0 0 128 0 0\n//vem_hook 4 1 0 0 0\n//vem_hook 4 3 0 0 0\n"})
        out.emplace_back(text, text + std::char_traits<char>::length(text));
    return out;
});

// Despite the name it counts nothing: both calls are dropped, so effects that make sounds can run
// without a sound system.
class CountingSounds final : public zorva::program::AddonSounds {
public:
    void start(zorva::program::AddonSound, uint32_t, int32_t, int32_t, const zcore::Vec3&, float,
               float) override {}
    void stop(int32_t, int32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::program;
    // All state is built anew for each input, so a failure depends on that input alone.
    zclient::ClientState client = zclient::client_state_new();
    AddonFxState fx;
    CountingSounds sounds;
    std::vector<CaptionEntry> captions;
    AddonFxContext ctx{1.0, &client, 2.5f, &sounds};
    zclient::cl_filter_stufftext(client, std::string_view(reinterpret_cast<const char*>(data), size));
    // The added newline ends a last line that the input left open, so that it is filtered too.
    zclient::cl_filter_stufftext(client, "\n");
    // The events are taken out of the client first, so the loop walks its own list while the
    // effects hold a pointer to the client.
    for (const auto& e : std::exchange(client.events, {})) {
        addon_fx_apply(fx, e, ctx);
        if (const auto* t = std::get_if<zclient::ev::StuffText>(&e)) caption_note(captions, t->text, ctx.now);
        // Time starts at 1.0 and moves on with each event, so 100 events span about one second.
        ctx.now += 0.01;
    }
    // A table exactly at its bound passes; only one entry more aborts, which the fuzzer records as
    // a crash.
    if (fx.gel_blobs.size() > kGelBlobs || fx.gel_drops.size() > kGelDrops ||
        fx.boom_stuns.size() > kBoomStuns || fx.gel_fire_times.size() > kFxEntityLimit ||
        fx.water_jets.size() > kWaterJets || fx.water_droplets.size() > kWaterDroplets ||
        fx.boom_flights.size() > kBoomSlots || fx.portal_fx_records.size() > kPortalRecords ||
        fx.rail_beams.size() > kRailBeams || captions.size() > kMaxCaptions || fx.hook_states.size() > 256 ||
        fx.cable_active.size() > 256)
        std::abort();
    // The reset is run on tables the input has filled, not just on empty ones.
    cl_effects_reset(fx);
    return 0;
}
