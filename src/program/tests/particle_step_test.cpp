/*
 * Covers how particle settings are read from cvars, when a frame step reloads the effects, and
 * which effect names reach the client state. The reload test carries one state object through a
 * sequence of steps, so each expectation depends on the calls before it. The other tests build
 * fresh inputs and compare results directly.
 */
#include "src/program/particle_step.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// Gives each caller its own registry, so a value set for one case cannot leak into the next.
zcore::CvarRegistry particle_cvars() {
    zcore::CvarRegistry c;
    const std::pair<const char*, const char*> defaults[] = {
        {"r_part_maxparticles", "65536"}, {"r_part_maxdecals", "8192"},     {"r_part_density", "1"},
        {"r_particle_quality", "1"},      {"r_particle_tracelimit", "100"}, {"r_part_rain_quantity", "1"},
        {"r_particledesc", "classic"},    {"r_pxfparticles", "0"},          {"r_enhancedfx", "0"},
        {"r_enhancedparticles", "0"}};
    for (const auto& [n, v] : defaults) zcore::cvar_register(c, n, v, 0);
    return c;
}

TEST(ParticleSettings, EachSettingKeepsItsRule) {
    struct Case {
        const char* name;
        const char* value;
        uint64_t max_particles;
        float density;
        uint32_t trace_limit;
    };
    // Out-of-range values are clamped: the particle limit bottoms out at 1, the trace limit at 0,
    // and 1e30 and 1e12 stop at the largest value of their integer type. C++ leaves converting an
    // out-of-range float to an integer undefined, so the clamp has to come before the cast.
    // Quality acts as a switch on density: 0.4 halves 1 to 0.5, while 0.5 already leaves it at 1.
    const Case cases[] = {
        {"r_part_maxparticles", "0", 1, 1, 100},
        {"r_part_maxparticles", "-3", 1, 1, 100},
        {"r_part_maxparticles", "1e30", UINT64_MAX, 1, 100},
        {"r_particle_quality", "0.4", 65536, 0.5f, 100},
        {"r_particle_quality", "0.5", 65536, 1, 100},
        {"r_particle_tracelimit", "-5", 65536, 1, 0},
        {"r_particle_tracelimit", "1e12", 65536, 1, UINT32_MAX},
    };
    for (const auto& c : cases) {
        auto cvars = particle_cvars();
        zcore::cvar_set(cvars, c.name, c.value);
        const zpart::ParticleSettings s = particle_settings_read(cvars);
        EXPECT_EQ(s.max_particles, c.max_particles) << c.name << " " << c.value;
        EXPECT_FLOAT_EQ(s.density, c.density) << c.name << " " << c.value;
        EXPECT_EQ(s.trace_limit, c.trace_limit) << c.name << " " << c.value;
    }
    // An absent quality cvar behaves like a low one: density 1 is halved to 0.5.
    zcore::CvarRegistry bare;
    zcore::cvar_register(bare, "r_part_density", "1", 0);
    EXPECT_FLOAT_EQ(particle_settings_read(bare).density, 0.5f); // no quality setting at all
}

TEST(ParticleSettings, ReloadsOnlyWhenTheSignatureChanges) {
    auto cvars = particle_cvars();
    zpart::MemoryFileSource files;
    files.add("particles/classic.cfg", std::string_view("r_part Blood.Big\n{\n}\n"));
    ParticleState st;
    zclient::ClientState cs = zclient::client_state_new();
    std::vector<std::string> printed;
    auto print = [&](std::string_view t) { printed.emplace_back(t); };
    EXPECT_TRUE(particle_settings_step(st, cvars, "e1m1", 0, files, cs, print)); // the first frame loads
    EXPECT_FALSE(particle_settings_step(st, cvars, "e1m1", 0, files, cs, print));
    // The description text counts only while the switch is on.
    zcore::cvar_set(cvars, "r_particledesc", "classic other");
    EXPECT_FALSE(particle_settings_step(st, cvars, "e1m1", 0, files, cs, print));
    zcore::cvar_set(cvars, "r_pxfparticles", "1");
    EXPECT_TRUE(particle_settings_step(st, cvars, "e1m1", 0, files, cs, print));
    // The limits are part of the signature too, though the library's own key leaves them out.
    zcore::cvar_set(cvars, "r_part_maxdecals", "10");
    EXPECT_TRUE(particle_settings_step(st, cvars, "e1m1", 0, files, cs, print));
    // Only the map name differs from the previous step, and that alone is enough to reload.
    EXPECT_TRUE(particle_settings_step(st, cvars, "e1m2", 0, files, cs, print));
    EXPECT_TRUE(st.effects_reloaded);
    // A missing palette is asked for again at the next reload.
    std::size_t palette_asks = 0;
    // The comparison yields 0 or 1, so the sum counts how often the palette path was requested.
    // Four of the six steps above reload, and the source never holds a palette; a single request
    // would mean that the first miss had been remembered.
    for (const auto& a : files.asked) palette_asks += a == "gfx/palette.lmp";
    EXPECT_GE(palette_asks, 2u);
}

TEST(ParticleSettings, DefinedEffectsBecomeLowerCaseNamesAndPlaceholdersNothing) {
    std::vector<zpart::EffectDef> effects(2);
    effects[0].name = "Blood.BIG";
    effects[0].namespace_ = "Gore";
    effects[0].state = zpart::kDefined;
    // This entry keeps its default state, which is why neither of its possible names appears
    // below.
    effects[1].name = "placeholder";
    zclient::ClientState cs = zclient::client_state_new();
    cs.effect_names.insert("stale");
    flagged_names_set(effects, cs);
    // Each defined effect yields two names, with and without its namespace. The set is replaced,
    // not extended, so "stale" is gone.
    EXPECT_EQ(cs.effect_names, (std::set<std::string, std::less<>>{"gore.blood.big", "blood.big"}));
    // An empty namespace still contributes its dot, giving ".blood.big" beside the plain name.
    effects[0].namespace_.clear();
    flagged_names_set(effects, cs);
    EXPECT_EQ(cs.effect_names, (std::set<std::string, std::less<>>{".blood.big", "blood.big"}));
}

} // namespace
} // namespace zorva::program
