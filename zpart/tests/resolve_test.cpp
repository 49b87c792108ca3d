/*
 * Checks how a name finds its effect and how configs are loaded and reloaded. A lookup can go
 * through aliases and redirects, load a config named by the prefix, or clone the explosion effect
 * with colours taken from the name. Reloading undefines the records but keeps their ids, so ids
 * held elsewhere stay usable. The last test drives the reload step, which ties library, palette
 * and particle system together and acts only when its key changes. Files come from memory, so the
 * tests control which ones exist.
 */
#include "fixtures.h"

#include "zpart/file_source.h"

#include "tests/support/zpart/image_builders.h"

#include <fmt/format.h>

namespace {

using namespace zpart;
using zpart_test::def;
using zpart_test::id_of;

TEST(PartResolve, NamesFindTheFirstDefinedEffectOfAnyNamespace) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/one.cfg", "r_part TE_GUNSHOT\n{\ncount 1\n}\nr_part TR_BLOOD\n{\n}\n");
    files.add("particles/two.cfg", "r_part te_gunshot\n{\ncount 2\n}\n");
    // The order of loading decides: an unqualified name takes the first defined record in creation
    // order, so two wins over one. A prefix picks its namespace whatever the order.
    part_load_config(lib, "two", false, true, files);
    part_load_config(lib, "one", false, true, files);
    auto id = part_find_effect(lib, "te_gunshot", files);
    ASSERT_TRUE(id);
    EXPECT_EQ(lib.effects[*id].namespace_, "two"); // created first
    EXPECT_EQ(part_find_effect(lib, "one.TE_GUNSHOT", files), id_of(lib, "one", "TE_GUNSHOT"));
    // The old name t_gib is translated to TR_BLOOD before the search.
    EXPECT_EQ(part_find_effect(lib, "t_gib", files), id_of(lib, "one", "TR_BLOOD"));
    EXPECT_FALSE(part_find_effect(lib, "nothing", files));
}

TEST(PartResolve, RedirectsFollowAtMostFiveSteps) {
    EffectLibrary lib = zpart_test::loaded("r_part c\n{\n}\nr_part g\n{\n}\n");
    MemoryFileSource files;
    part_parse_redirect(lib, {"a", "b"});
    part_parse_redirect(lib, {"b", "c"});
    EXPECT_EQ(part_find_effect(lib, "a", files), id_of(lib, "test", "c"));
    // s0 -> s1 -> ... -> s5 -> g: six redirects.
    for (int i = 0; i < 5; ++i) part_parse_redirect(lib, {fmt::format("s{}", i), fmt::format("s{}", i + 1)});
    part_parse_redirect(lib, {"s5", "g"});
    // From s1 the path is s2, s3, s4, s5, g: five steps, just allowed. From s0 it is six, so the
    // lookup gives up.
    EXPECT_EQ(part_find_effect(lib, "s1", files), id_of(lib, "test", "g"));
    EXPECT_FALSE(part_find_effect(lib, "s0", files));
    // The step limit is also what ends a circle of redirects.
    part_parse_redirect(lib, {"loop", "loop2"});
    part_parse_redirect(lib, {"loop2", "loop"});
    EXPECT_FALSE(part_find_effect(lib, "loop", files));
}

TEST(PartResolve, QualifiedNamesLoadTheirConfigOnceAReload) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/extra.cfg", "r_part spark\n{\n}\n");
    // The prefix names a config that isn't loaded yet, so the lookup loads particles/extra.cfg and
    // then searches again.
    auto found = part_find_effect(lib, "extra.spark", files);
    ASSERT_TRUE(found);
    EXPECT_EQ(found, id_of(lib, "extra", "spark"));
    EXPECT_EQ(lib.effects[*found].state, kDefined); // on demand: replaceable
    EXPECT_FALSE(part_find_effect(lib, "foo.bar", files));
    // The failed config is remembered too, so the second lookup neither asks for the file again
    // nor repeats the warning.
    EXPECT_FALSE(part_find_effect(lib, "foo.bar", files));
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"Warning: Couldn't find particle description foo"}));
    // The next reload asks again, once.
    lib.messages.clear();
    part_reload_configs(lib, "", std::nullopt, files);
    EXPECT_FALSE(part_find_effect(lib, "foo.bar", files));
    EXPECT_FALSE(part_find_effect(lib, "foo.bar", files));
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"Warning: Couldn't find particle description foo"}));
    // A name from outside never becomes a path outside the particle folders.
    files.asked.clear();
    EXPECT_FALSE(part_find_effect(lib, "../../x.y", files));
    EXPECT_TRUE(files.asked.empty());
}

// Each unknown prefix costs a file request and an entry in the list, so their number is limited.
// Names beyond the limit fail without being recorded, even if their file exists, and a reload
// makes room again.
TEST(PartResolve, OnDemandNamesAreBoundedPerReload) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    for (uint32_t i = 0; i < kMaxOnDemandConfigs + 10; ++i)
        part_find_effect(lib, fmt::format("ns{}.x", i), files);
    EXPECT_EQ(lib.loaded_configs.size(), kMaxOnDemandConfigs);
    files.add("particles/late.cfg", "r_part x\n{\n}\n");
    EXPECT_FALSE(part_find_effect(lib, "late.x", files));
    part_reload_configs(lib, "", std::nullopt, files);
    EXPECT_TRUE(part_find_effect(lib, "late.x", files));
}

TEST(PartResolve, ExplosionClonesTakeTheirColoursFromTheName) {
    EffectLibrary lib =
        zpart_test::loaded("r_part TE_EXPLOSION2\n{\ncount 60\ncolorindex 0\ncolorrand 8\n}\n");
    MemoryFileSource files;
    // The name carries the first colour and the range, 16 and 8. Everything else, such as the
    // count of 60, is copied from the base effect.
    auto clone = part_find_effect(lib, "TE_EXPLOSION2_16_8", files);
    ASSERT_TRUE(clone);
    const EffectDef& d = lib.effects[*clone];
    EXPECT_EQ(d.name, "TE_EXPLOSION2_16_8");
    EXPECT_EQ(d.count, 60.0f);
    EXPECT_EQ(d.color_index, 16);
    EXPECT_EQ(d.color_index_rand, 8);
    EXPECT_EQ(d.state, kProtected);
    std::size_t count = lib.effects.size();
    // The clone is now an ordinary record, found in any letter case without making a second one.
    EXPECT_EQ(part_find_effect(lib, "te_explosion2_16_8", files), clone);
    EXPECT_EQ(lib.effects.size(), count);
    auto five = part_find_effect(lib, "TE_EXPLOSION2_5", files);
    ASSERT_TRUE(five);
    // A missing second number means a range of 0, not the base effect's 8.
    EXPECT_EQ(lib.effects[*five].color_index, 5);
    EXPECT_EQ(lib.effects[*five].color_index_rand, 0);
    auto scoped = part_find_effect(lib, "test.TE_EXPLOSION2_1_2", files);
    ASSERT_TRUE(scoped);
    EXPECT_EQ(lib.effects[*scoped].namespace_, "test");
}

// The base effect links to the very name the clone gets, so a plain copy would make the clone its
// own follow-up and spawn it without end. The clone drops both links, while the base keeps its
// link to the clone's id.
TEST(PartResolve, AnExplosionCloneNeverLinksToItself) {
    EffectLibrary lib = zpart_test::loaded(
        "r_part TE_EXPLOSION2\n{\nassoc TE_EXPLOSION2_1_1\ninwater TE_EXPLOSION2_1_1\n}\n");
    MemoryFileSource files;
    auto clone = part_find_effect(lib, "test.TE_EXPLOSION2_1_1", files);
    ASSERT_TRUE(clone);
    EXPECT_FALSE(lib.effects[*clone].assoc);
    EXPECT_FALSE(lib.effects[*clone].inwater_effect);
    EXPECT_EQ(def(lib, "test", "TE_EXPLOSION2").assoc, clone);
}

TEST(PartResolve, ExplosionClonesAreBoundedForTheLifeOfTheLibrary) {
    EffectLibrary lib = zpart_test::loaded("r_part TE_EXPLOSION2\n{\n}\n");
    MemoryFileSource files;
    // Uses up the whole allowance with distinct names. The next new name is not found and must not
    // leave a placeholder behind, hence the check of the record count.
    for (uint32_t i = 0; i < kMaxExplosionClones; ++i)
        ASSERT_TRUE(part_find_effect(lib, fmt::format("TE_EXPLOSION2_{}_1", i), files));
    std::size_t count = lib.effects.size();
    EXPECT_FALSE(part_find_effect(lib, "TE_EXPLOSION2_99999_1", files));
    EXPECT_EQ(lib.effects.size(), count);
    // Clones made before stay available, after a reload too.
    part_reload_configs(lib, "test", std::nullopt, files);
    EXPECT_FALSE(part_find_effect(lib, "TE_EXPLOSION2_99999_1", files));
}

TEST(PartResolve, ReloadUndefinesButKeepsIds) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/a.cfg", "r_part one\n{\ntexture t\nscale 3\n}\nr_part two\n{\n}\n");
    files.add("particles/b.cfg", "r_part one\n{\n}\n");
    files.add("particles/map_e1m1.cfg", "r_part mapfx\n{\n}\n");
    // The description list is split into words and quotes are removed, giving a and b. The map
    // name adds map_e1m1 after them.
    part_reload_configs(lib, "a \"b\"", std::string_view("e1m1"), files);
    auto one = id_of(lib, "a", "one");
    auto two = id_of(lib, "a", "two");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(part_find_effect(lib, "mapfx", files));
    EXPECT_EQ(lib.loaded_configs, (std::vector<std::string>{"a", "b", "map_e1m1"}));
    // Replaces the text of a.cfg with one that no longer defines two and gives one no fields.
    files.add("particles/a.cfg", "r_part one\n{\n}\n");
    part_reload_configs(lib, "a", std::nullopt, files);
    // The ids from before the reload still index the same records. Effect one is defined again,
    // while two remains as an undefined record that lookups skip.
    EXPECT_EQ(lib.effects[*one].name, "one");
    EXPECT_EQ(lib.effects[*one].state, kProtected);
    EXPECT_EQ(lib.effects[*two].state, kUndefined);
    EXPECT_FALSE(part_find_effect(lib, "two", files));
    EXPECT_FALSE(part_find_effect(lib, "mapfx", files));
    // A redefinition starts from the block defaults, so the texture of the earlier load doesn't
    // linger.
    EXPECT_EQ(lib.effects[*one].texture, "");
}

TEST(PartResolve, ModelEffectsAndDefaults) {
    EffectLibrary lib =
        zpart_test::loaded("r_part TR_ROCKET\n{\n}\nr_part PE_DEFAULT\n{\n}\nr_part PE_SIZE3\n{\n}\n"
                           "r_effect progs/missile.mdl TR_ROCKET replace\n"
                           "r_trail progs/missile.mdl TR_ROCKET\n");
    MemoryFileSource files;
    // The model binding holds effect and trail separately, and the later r_trail line leaves the
    // replace flag of r_effect in place.
    auto m = part_model_effects(lib, "progs/missile.mdl", files);
    EXPECT_EQ(m.effect, id_of(lib, "test", "TR_ROCKET"));
    EXPECT_EQ(m.trail, id_of(lib, "test", "TR_ROCKET"));
    EXPECT_EQ(m.flags, kBindReplace);
    // Unlike effect names, model names are matched with their letter case.
    auto none = part_model_effects(lib, "progs/MISSILE.mdl", files);
    EXPECT_FALSE(none.effect);
    ParticleSystem s = part_system_new({});
    part_default_effects(s, lib, files);
    // Slot 0 is the general default and slot 2 belongs to size 3. A slot whose effect isn't
    // defined stays empty and does not fall back to the general one.
    EXPECT_EQ(s.default_effects[0], id_of(lib, "test", "PE_DEFAULT"));
    EXPECT_FALSE(s.default_effects[1]);
    EXPECT_EQ(s.default_effects[2], id_of(lib, "test", "PE_SIZE3"));
    EXPECT_FALSE(s.default_effects[3]);
}

// Answers the built-in config path itself and hands all other paths to the inner source. Palette
// requests are counted before the load, so failed attempts would count as well.
class BuiltinOverlay final : public FileSource {
public:
    MemoryFileSource inner;
    int palette_loads = 0;
    std::optional<std::vector<uint8_t>> load(std::string_view path) override {
        if (path == "gfx/palette.lmp") ++palette_loads;
        if (path == kBuiltinConfigPath)
            return std::vector<uint8_t>(part_builtin_vem_enhanced().begin(),
                                        part_builtin_vem_enhanced().end());
        return inner.load(path);
    }
};

TEST(PartResolve, TheReloadStepRunsOnlyWhenItsKeyChanges) {
    EffectLibrary lib;
    ParticleSystem system = part_system_new({});
    ReloadState state;
    BuiltinOverlay files;
    files.inner.add("gfx/palette.lmp", zsupport::synthetic_palette());
    files.inner.add("particles/mine.cfg", "r_part mine\n{\nsparks\n}\nfrob\n");
    ReloadInputs in;
    in.descriptions = "mine";
    in.options = zpart_test::all_on();
    in.enhanced = true;
    in.now = 5;
    std::vector<std::string> messages;
    // The state starts without a key, so the first step always runs.
    ASSERT_TRUE(part_reload_step(state, lib, system, in, files, messages));
    EXPECT_EQ(messages, (std::vector<std::string>{"Unknown particle command frob\""}));
    // The step hands the library's messages to the caller and leaves the library's own list empty,
    // so nothing is reported twice.
    EXPECT_TRUE(lib.messages.empty());
    ASSERT_TRUE(lib.palette);
    // Byte 1 of entry 200 is its green value, 255 - 200 = 55 in the test palette.
    EXPECT_EQ((*lib.palette)[3 * 200 + 1], 55);
    // A reload also resets the particle system to the current time, since live particles refer to
    // effects that may have changed.
    EXPECT_EQ(system.time, 5.0);
    EXPECT_EQ(system.default_effects[0], id_of(lib, "vem_enhanced", "PE_DEFAULT"));
    EXPECT_EQ(lib.render_options, zpart_test::all_on());
    auto sparks_type = lib.effects[*id_of(lib, "vem_enhanced", "vem_spark")].type;
    EXPECT_EQ(sparks_type, kTypeTexturedSpark);

    // The enhanced switches are no part of the key.
    in.enhanced = false;
    in.now = 6;
    messages.clear();
    // With an unchanged key nothing is touched: the system time stays at 5 although now is 6.
    EXPECT_FALSE(part_reload_step(state, lib, system, in, files, messages));
    EXPECT_EQ(system.time, 5.0);
    // A changed sparks option reloads every config with it.
    in.options.sparks_textured = false;
    in.enhanced = true;
    EXPECT_TRUE(part_reload_step(state, lib, system, in, files, messages));
    // The type is fixed when a definition is finalised, so only loading the configs again can turn
    // the textured spark into a plain one.
    EXPECT_EQ(lib.effects[*id_of(lib, "vem_enhanced", "vem_spark")].type, kTypeSpark);
    EXPECT_EQ(files.palette_loads, 1); // held once it loaded
    in.map_name = "e1m2";
    EXPECT_TRUE(part_reload_step(state, lib, system, in, files, messages));
    // The map name is part of the key. Its config is listed although no such file exists here,
    // because the list holds every name that was tried.
    EXPECT_NE(std::find(lib.loaded_configs.begin(), lib.loaded_configs.end(), "map_e1m2"),
              lib.loaded_configs.end());
}

} // namespace
