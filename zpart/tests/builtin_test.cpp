/*
 * Loads the built-in vem_enhanced config text through the ordinary config loader and checks the
 * effects it defines. builtin() serves that text from an in-memory file source and returns the
 * loaded library. One test covers the whole set with a table, one pins values the table has no
 * column for, and the last two follow links and name lookups across effects. Changing a tested
 * value in the built-in text means changing it here as well.
 */
#include "fixtures.h"

#include "zpart/file_source.h"
#include "zpart/textures.h"

#include <cmath>

namespace {

using namespace zpart;
using zpart_test::def;
using zpart_test::id_of;

EffectLibrary builtin() {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add(std::string(kBuiltinConfigPath), part_builtin_vem_enhanced());
    EXPECT_TRUE(part_load_config(lib, "vem_enhanced", false, true, files));
    // The streamed messages[0] is evaluated only when the check fails, so an empty list is not
    // indexed on success.
    EXPECT_TRUE(lib.messages.empty()) << lib.messages[0];
    return lib;
}

TEST(PartBuiltin, EveryBlockOfTheEnhancedSet) {
    // Each value stands for a pair checked below: the texture name in the config and the
    // procedural image behind it.
    enum Tex { glow, puff };
    // The -1 marker works because the expected counts, lives and scales are all non-negative. A
    // negative value could not be checked through this table.
    struct Row {
        const char* name;
        const char* chains_to; // "" for none
        Tex texture;
        uint8_t type, blend;
        float count, die, scale; // -1: not checked
    } rows[] = {
        {"vem_spark", "", glow, kTypeTexturedSpark, kBlendAdd, 1, 0.6f, 1.6f},
        {"vem_spark_bounce", "", glow, kTypeTexturedSpark, kBlendAdd, -1, 0.3f, 1.2f},
        {"vem_dust", "", puff, kTypeNormal, kBlendAlpha, 3, 0.8f, 7},
        {"TE_GUNSHOT", "vem_gunshot_flash", glow, kTypeTexturedSpark, kBlendAdd, 0.3f, 0.45f, -1},
        {"vem_gunshot_flash", "vem_gunshot_dust", glow, kTypeNormal, kBlendAdd, 1, 0.1f, 10},
        {"vem_gunshot_dust", "", puff, kTypeNormal, kBlendAlpha, 0.1f, 0.7f, 5},
        {"TE_SPIKE", "vem_dust", glow, kTypeTexturedSpark, kBlendAdd, 6, 0.5f, -1},
        {"TE_SUPERSPIKE", "TE_SPIKE", glow, kTypeNormal, kBlendAdd, 1, 0.1f, 14},
        {"TE_WIZSPIKE", "vem_wizspike_flash", glow, kTypeNormal, kBlendAdd, 18, -1, -1},
        {"vem_wizspike_flash", "", glow, kTypeNormal, kBlendAdd, -1, 0.15f, 22},
        {"TE_KNIGHTSPIKE", "vem_knightspike_flash", glow, kTypeNormal, kBlendAdd, 18, -1, -1},
        {"vem_knightspike_flash", "", glow, kTypeNormal, kBlendAdd, -1, 0.15f, 22},
        {"TE_EXPLOSION", "vem_explosion_sparks", glow, kTypeNormal, kBlendAdd, 40, -1, 22},
        {"vem_explosion_sparks", "vem_explosion_smoke", glow, kTypeTexturedSpark, kBlendAdd, 130, 1.0f, -1},
        {"vem_explosion_embers", "vem_explosion_flash", glow, kTypeNormal, kBlendAdd, 560, 1.1f, -1},
        {"vem_explosion_smoke", "vem_explosion_embers", puff, kTypeNormal, kBlendAlpha, 22, 1.8f, 28},
        {"vem_explosion_flash", "", glow, kTypeNormal, kBlendAdd, 1, 0.2f, 120},
        {"TE_TAREXPLOSION", "vem_tarexplosion_flash", glow, kTypeNormal, kBlendAdd, 70, -1, -1},
        {"vem_tarexplosion_flash", "", glow, kTypeNormal, kBlendAdd, -1, -1, 110},
        {"TE_EXPLOSION2", "vem_explosion_smoke", glow, kTypeNormal, kBlendAdd, 60, -1, -1},
        {"TE_LAVASPLASH", "vem_lavasplash_smoke", glow, kTypeNormal, kBlendAdd, 260, 2.4f, -1},
        {"vem_lavasplash_smoke", "", puff, kTypeNormal, kBlendAlpha, 40, -1, -1},
        {"TE_TELEPORT", "", glow, kTypeNormal, kBlendAdd, 140, -1, -1},
        {"TR_ROCKET", "vem_rocket_smoke", glow, kTypeNormal, kBlendAdd, -1, 0.25f, 7},
        {"vem_rocket_smoke", "", puff, kTypeNormal, kBlendAlpha, -1, 1.0f, -1},
        {"TR_GRENADE", "", puff, kTypeNormal, kBlendAlpha, -1, 0.8f, -1},
        {"TR_BLOOD", "", puff, kTypeNormal, kBlendAlpha, -1, -1, -1},
        {"TR_SLIGHTBLOOD", "", puff, kTypeNormal, kBlendAlpha, -1, -1, -1},
        {"TR_WIZSPIKE", "", glow, kTypeNormal, kBlendAdd, -1, -1, -1},
        {"TR_KNIGHTSPIKE", "", glow, kTypeNormal, kBlendAdd, -1, -1, -1},
        {"TR_VORESPIKE", "", glow, kTypeNormal, kBlendAdd, -1, -1, -1},
        {"pe_73", "", puff, kTypeNormal, kBlendAlpha, 0.6f, -1, -1},
        {"PE_DEFAULT", "", glow, kTypeNormal, kBlendAdd, 0.6f, -1, -1},
    };
    EffectLibrary lib = builtin();
    std::size_t defined = 0;
    // Only protected entries count as defined. Comparing their number with the table makes a block
    // added to the built-in text fail here until it gets a row, which the loop over the rows alone
    // would not notice.
    for (const auto& d : lib.effects) defined += d.state == kProtected;
    EXPECT_EQ(defined, std::size(rows));
    for (const Row& r : rows) {
        // Names the row in any failure below, since the checks share the same lines for all
        // effects.
        SCOPED_TRACE(r.name);
        const EffectDef& d = def(lib, "vem_enhanced", r.name);
        EXPECT_EQ(d.state, kProtected);
        EXPECT_EQ(d.texture, r.texture == glow ? "vem_glow" : "vem_puff");
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.blend, r.blend);
        EXPECT_EQ(d.premultiplied, 0);
        // An empty name means the effect must have no follow-up at all, which is checked too, so a
        // stray assoc fails the row.
        if (*r.chains_to) {
            EXPECT_EQ(d.assoc, id_of(lib, "vem_enhanced", r.chains_to));
        } else {
            EXPECT_FALSE(d.assoc);
        }
        if (r.count >= 0) {
            // The comparison allows a few units of rounding, since values such as 0.3 have no
            // exact binary form.
            EXPECT_FLOAT_EQ(d.count, r.count);
        }
        if (r.die >= 0) {
            EXPECT_FLOAT_EQ(d.die, r.die);
        }
        if (r.scale >= 0) {
            EXPECT_FLOAT_EQ(d.scale, r.scale);
        }
        // The name alone does not show what will be drawn, so follow the slot index into the
        // library. Both textures must resolve to generated images; the file source in builtin()
        // holds nothing but the config text.
        EXPECT_EQ(lib.texture_slots[*d.texture_slot],
                  (TextureSlot{ProceduralSlot{r.texture == glow ? kTexSoftDisc : kTexFuzzyBlob}}));
    }
}

TEST(PartBuiltin, DistinguishingValues) {
    EffectLibrary lib = builtin();
    // The explicit return type keeps this a reference into lib; plain auto would copy the whole
    // definition on each call.
    auto d = [&](const char* n) -> const EffectDef& { return def(lib, "vem_enhanced", n); };
    // Turns the stored fractions back into the byte values written in the config. Rounding
    // matters: 200/255 times 255 may land just under 200, and a plain cast would then give 199.
    auto rgb255 = [](const EffectDef& e) {
        return std::array<int, 3>{static_cast<int>(std::lround(e.rgb[0] * 255)),
                                  static_cast<int>(std::lround(e.rgb[1] * 255)),
                                  static_cast<int>(std::lround(e.rgb[2] * 255))};
    };
    EXPECT_EQ(rgb255(d("vem_spark")), (std::array<int, 3>{255, 200, 120}));
    EXPECT_EQ(d("vem_spark").gravity, 600.0f);
    EXPECT_FLOAT_EQ(d("vem_spark").stretch_factor[0], 0.04f);
    // Sparks turn into a separate bounce effect on impact, and TE_GUNSHOT below shares it, so
    // editing vem_spark_bounce changes both.
    EXPECT_EQ(d("vem_spark").clip_effect, id_of(lib, "vem_enhanced", "vem_spark_bounce"));
    EXPECT_FLOAT_EQ(d("vem_spark").clip_bounce, 0.4f);
    // The sign is opposite to that of the sparks, so dust drifts the other way.
    EXPECT_EQ(d("vem_dust").gravity, -8.0f);
    EXPECT_EQ(d("TE_GUNSHOT").clip_effect, id_of(lib, "vem_enhanced", "vem_spark_bounce"));
    EXPECT_EQ(rgb255(d("TE_WIZSPIKE")), (std::array<int, 3>{90, 255, 40}));
    EXPECT_EQ(d("TE_WIZSPIKE").spawn_mode, kSpawnBall);
    EXPECT_EQ(d("TE_WIZSPIKE").spawn_org[0], 4.0f);
    // Here the clip effect is the effect itself, so a spark that hits something carries on with
    // the same definition.
    EXPECT_EQ(d("vem_explosion_sparks").clip_effect, id_of(lib, "vem_enhanced", "vem_explosion_sparks"));
    EXPECT_EQ(d("vem_explosion_sparks").gravity, 500.0f);
    // Base 0 and range 8 are the colours for the plain name; the numbered form looked up in the
    // explosion chain test replaces the base.
    EXPECT_EQ(d("TE_EXPLOSION2").color_index, 0);
    EXPECT_EQ(d("TE_EXPLOSION2").color_index_rand, 8);
    EXPECT_EQ(d("TE_LAVASPLASH").spawn_mode, kSpawnLavaSplash);
    EXPECT_EQ(d("TE_LAVASPLASH").spawn_org, (Vec2{128, 64}));
    EXPECT_EQ(d("vem_lavasplash_smoke").spawn_mode, kSpawnCircle);
    EXPECT_EQ(d("vem_lavasplash_smoke").spawn_org, (Vec2{110, 16}));
    EXPECT_EQ(d("TE_TELEPORT").spawn_org, (Vec2{16, 28}));
    // Trails are spaced by step, which also fills count with its reciprocal, here 1/3. That is why
    // the table leaves count unchecked for them.
    EXPECT_EQ(d("TR_ROCKET").step, 3.0f);
    EXPECT_EQ(d("vem_rocket_smoke").step, 6.0f);
    EXPECT_EQ(rgb255(d("TR_BLOOD")), (std::array<int, 3>{96, 8, 4}));
    EXPECT_EQ(d("TR_BLOOD").gravity, 400.0f);
    EXPECT_EQ(d("TR_SLIGHTBLOOD").step, 12.0f);
    EXPECT_EQ(rgb255(d("TR_VORESPIKE")), (std::array<int, 3>{190, 80, 255}));
    EXPECT_EQ(rgb255(d("pe_73")), (std::array<int, 3>{110, 10, 6}));
    EXPECT_EQ(d("pe_73").spawn_org[0], 4.0f);
    EXPECT_EQ(d("PE_DEFAULT").gravity, 120.0f);
    EXPECT_EQ(d("PE_DEFAULT").spawn_org[0], 6.0f);
}

TEST(PartBuiltin, TheExplosionChain) {
    EffectLibrary lib = builtin();
    MemoryFileSource files;
    // The lower-case spelling must still find TE_EXPLOSION, and without a config prefix. The file
    // source is empty, so the answer comes from the library already loaded.
    auto at = part_find_effect(lib, "te_explosion", files);
    std::vector<std::string> chain;
    // The walk ends at the first effect with no assoc. The limit of 10 is twice the expected
    // length of five, so a loop in the links would fail the comparison instead of hanging the
    // test.
    for (int steps = 0; at && steps < 10; ++steps) {
        chain.push_back(lib.effects[*at].name);
        at = lib.effects[*at].assoc;
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"TE_EXPLOSION", "vem_explosion_sparks", "vem_explosion_smoke",
                                               "vem_explosion_embers", "vem_explosion_flash"}));
    // No block has this name. The lookup builds the effect from TE_EXPLOSION2 and the numbers in
    // the suffix: 64 replaces colour index 0, while the link to the smoke is carried over from the
    // base.
    auto clone = part_find_effect(lib, "TE_EXPLOSION2_64_16", files);
    // Must stop the test on failure, because the id is dereferenced next.
    ASSERT_TRUE(clone);
    EXPECT_EQ(lib.effects[*clone].color_index, 64);
    EXPECT_EQ(lib.effects[*clone].assoc, id_of(lib, "vem_enhanced", "vem_explosion_smoke"));
}

TEST(PartBuiltin, EarlierConfigsWinOverTheEnhancedSet) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/mine.cfg", "r_part TE_GUNSHOT\n{\ncount 99\n}\n");
    files.add(std::string(kBuiltinConfigPath), part_builtin_vem_enhanced());
    // The order of these two loads is what is tested: mine has to come first for its TE_GUNSHOT to
    // win the plain name.
    part_reload_configs(lib, "mine", std::nullopt, files);
    part_load_config(lib, "vem_enhanced", false, true, files);
    auto id = part_find_effect(lib, "TE_GUNSHOT", files);
    ASSERT_TRUE(id);
    // The value 99 identifies the definition from mine, as the enhanced one has 0.3.
    EXPECT_EQ(lib.effects[*id].count, 99.0f);
    // The losing definition is kept, not overwritten, and the config prefix still reaches it.
    EXPECT_EQ(part_find_effect(lib, "vem_enhanced.TE_GUNSHOT", files),
              id_of(lib, "vem_enhanced", "TE_GUNSHOT"));
}

} // namespace
