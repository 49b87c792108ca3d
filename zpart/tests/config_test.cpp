/*
 * Checks how config text becomes effect definitions, redirects, model bindings and messages. Most
 * tests feed a script held in memory through the loader and then look up definitions by namespace
 * and exact name, while a few call the command parsers directly. Messages are compared as whole
 * lists, so their order and the absence of extra ones are part of what is checked. The library
 * carries state from one load to the next, which the reload and protection tests depend on.
 */
#include "fixtures.h"

namespace {

using namespace zpart;
using zpart_test::def;
using zpart_test::id_of;

TEST(PartConfig, LinesKeepTheirLineFeeds) {
    // The text mixes both line endings, a blank line and a last line without an ending. Each line
    // keeps its ending, so a blank line comes back as a line feed and cannot be mistaken for the
    // end of the text.
    LineCursor c{"a\nb\r\n\nc"};
    std::vector<std::string> lines;
    while (auto l = part_next_line(c)) lines.emplace_back(*l);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\r\n", "\n", "c"}));
    LineCursor empty{""};
    EXPECT_FALSE(part_next_line(empty));
}

TEST(PartConfig, AConfigIsReadOncePerReload) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("mine.cfg", "r_part a\n{\n}\n");
    EXPECT_TRUE(part_load_config(lib, "mine", false, true, files));
    // The particles/ path is tried first and the bare file name second, which is where this file
    // lies.
    EXPECT_EQ(files.asked, (std::vector<std::string>{"particles/mine.cfg", "mine.cfg"}));
    // The second load returns false without asking the source again, so the list of asked paths
    // stays at two.
    EXPECT_FALSE(part_load_config(lib, "mine", false, true, files));
    EXPECT_EQ(files.asked.size(), 2u);
    EXPECT_TRUE(part_load_config(lib, "classic", false, true, files));
    EXPECT_FALSE(part_load_config(lib, "", false, true, files));
    // A missing file returns false either way; the fourth argument decides whether a warning is
    // added, as absent2 shows below.
    EXPECT_FALSE(part_load_config(lib, "absent", false, false, files));
    EXPECT_TRUE(lib.messages.empty());
    EXPECT_FALSE(part_load_config(lib, "absent2", false, true, files));
    EXPECT_EQ(lib.messages,
              (std::vector<std::string>{"Warning: Couldn't find particle description absent2"}));
}

TEST(PartConfig, OnlyPlainNamesBecomePaths) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    // 64 characters is one too many. The name of 63 below passes the check and gets as far as the
    // file source.
    std::string long_name(64, 'a');
    for (std::string name : {"../evil", "a/b", "c:x", "sp ace", "dot.name", long_name.c_str(), "ok\x01"}) {
        files.asked.clear();
        EXPECT_FALSE(part_load_config(lib, name, true, false, files)) << name;
        // A missing file also gives false, so the empty list is what proves that the name was
        // refused before a path was built.
        EXPECT_TRUE(files.asked.empty()) << name;
    }
    files.add("particles/Good_name+-9.cfg", "");
    EXPECT_TRUE(part_load_config(lib, "Good_name+-9", true, false, files));
    files.asked.clear();
    EXPECT_FALSE(part_load_config(lib, std::string(63, 'b'), true, false, files));
    // Both paths were asked, so this false means that no file was found, not that the name was
    // refused.
    EXPECT_EQ(files.asked.size(), 2u);
}

TEST(PartConfig, TopLevelCommandsAndTheirMessages) {
    auto lib = zpart_test::loaded(R"(r_part foo {
rgb 1 2 3
}
r_part
r_part a b
r_part bar
rgb 1 1 1
r_part namespace
{
}
frob
r_partredirect x y
r_effect progs/player.mdl TE_GUNSHOT
r_effect progs/rocket.mdl TR_ROCKET 1 forward wobble
r_trail progs/rocket.mdl TR_ROCKET
// a comment
)");
    // Messages follow script order. With the brace on the name line, `r_part foo {` has one
    // argument too many, so its body and closing brace are then read as top-level commands.
    // `r_part bar` finds `rgb` where its brace should be and uses that line up, which is why no
    // second complaint about rgb follows.
    EXPECT_EQ(lib.messages, (std::vector<std::string>{
                                "No name for particle effect",
                                "Unknown particle command rgb\"",
                                "Unknown particle command }\"",
                                "No name for particle effect",
                                "No name for particle effect",
                                "This is a multiline command and should be used within config files",
                                "Unknown particle command frob\"",
                                "Sorry: Not allowed to attach effects to model progs/player.mdl\"",
                                "r_effect progs/rocket.mdl: unknown flag wobble",
                            }));
    // With one argument and a block, `namespace` is an ordinary effect name; with further
    // arguments, as in `r_part namespace base 1`, it switches the namespace.
    EXPECT_EQ(def(lib, "test", "namespace").state, kProtected);
    ASSERT_EQ(lib.redirects.size(), 1u);
    ASSERT_EQ(lib.model_bindings.size(), 2u);
    EXPECT_EQ(lib.model_bindings[0].kind, 0); // the trail, newest first
    // The `1` sets the replace flag and `forward` its own; the unknown `wobble` is reported but
    // does not cancel the binding.
    EXPECT_EQ(lib.model_bindings[1].flags, kBindReplace | kBindForward);
}

TEST(PartConfig, ChainsOfPlusBlocks) {
    const char* chain = "r_part foo\n{\ncount 1\n}\nr_part +foo\n{\ncount 2\n}\nr_part +foo\n{\ncount 3\n}\n";
    auto lib = zpart_test::loaded(chain);
    EXPECT_EQ(def(lib, "test", "+0foo").count, 2.0f);
    // The second `+foo` hangs off the end of the chain, so its name is built on that of +0foo. The
    // links run foo to +0foo to +1+0foo.
    EXPECT_EQ(def(lib, "test", "+1+0foo").count, 3.0f);
    EXPECT_EQ(def(lib, "test", "foo").assoc, id_of(lib, "test", "+0foo"));
    EXPECT_EQ(def(lib, "test", "+0foo").assoc, id_of(lib, "test", "+1+0foo"));
    EXPECT_TRUE(lib.messages.empty());
    // A plain block of the same name drops the chain behind it.
    auto again = zpart_test::loaded(std::string(chain) + "r_part foo\n{\ncount 4\n}\n");
    EXPECT_EQ(def(again, "test", "foo").count, 4.0f);
    // The dropped entries stay in the library and merely become undefined; def would fail the test
    // if they were gone.
    EXPECT_EQ(def(again, "test", "+0foo").state, kUndefined);
    EXPECT_EQ(def(again, "test", "+1+0foo").state, kUndefined);
    // A `+` block of an undefined name is that name itself.
    auto lone = zpart_test::loaded("r_part +solo\n{\ncount 5\n}\n");
    EXPECT_EQ(def(lone, "test", "solo").count, 5.0f);
    // The chain needs the assoc field of foo to reach its next part, so the script's own `assoc
    // bar` gives way with a warning.
    auto overridden = zpart_test::loaded("r_part foo\n{\nassoc bar\n}\nr_part +foo\n{\n}\n");
    EXPECT_EQ(overridden.messages,
              (std::vector<std::string>{"warning: assoc on particle chain foo overridden"}));
}

TEST(PartConfig, ProtectModeSkipsProtectedBlocksWhole) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("particles/base.cfg", "r_part foo\n{\ncount 1\n}\n");
    // The namespace line puts foo and new into `base`, where foo is already protected by the first
    // load. The nested braces of `shader` have to be counted while foo is skipped: stopping at the
    // first closing brace would leave the rest to be read as commands, and messages would appear.
    files.add("particles/late.cfg", "r_part namespace base 1\nr_part foo\n{\ncount 9\nshader\n{\n{\n}\n}\n}\n"
                                    "r_part new\n{\ncount 2\n}\n");
    ASSERT_TRUE(part_load_config(lib, "base", false, true, files));
    ASSERT_TRUE(part_load_config(lib, "late", true, true, files));
    EXPECT_EQ(def(lib, "base", "foo").count, 1.0f);
    EXPECT_EQ(def(lib, "base", "new").count, 2.0f);
    EXPECT_EQ(def(lib, "base", "new").state, kDefined);
    EXPECT_TRUE(lib.messages.empty()) << lib.messages[0];
}

TEST(PartConfig, TypeAndFadeDefaultsOfABlock) {
    auto lib = zpart_test::loaded("r_part fan\n{\nscale 3\n}\nr_part quad\n{\nscale 3\ntexture x\n}\n"
                                  "r_part spark\n{\n}\nr_part fade\n{\nalpha 0.5\ndie 2\n}\n"
                                  "r_part beam\n{\ntype beam\n}\nr_part few\n{\nclipcount 0\n}\n");
    // With no type given, a scale without a texture makes a spark fan, a scale with a texture a
    // normal particle, and neither of them a spark.
    EXPECT_EQ(def(lib, "test", "fan").type, kTypeSparkfan);
    EXPECT_EQ(def(lib, "test", "quad").type, kTypeNormal);
    EXPECT_EQ(def(lib, "test", "spark").type, kTypeSpark);
    // The fade is derived so that alpha reaches zero at the end of life: -0.5 / 2 s = -0.25 per
    // second.
    EXPECT_EQ(def(lib, "test", "fade").alpha_delta, -0.25f);
    EXPECT_EQ(def(lib, "test", "beam").rotation_start, 0.0078125f);
    // A clipcount of 0 is raised to 1.
    EXPECT_EQ(def(lib, "test", "few").clip_count, 1.0f);
}

TEST(PartConfig, AFileEndingInsideABlockKeepsWhatCameBefore) {
    auto lib = zpart_test::loaded("r_part a\n{\ncount 1\n}\nr_part b\n{\ncount 2\n");
    EXPECT_EQ(def(lib, "test", "a").state, kProtected);
    EXPECT_EQ(def(lib, "test", "b").state, kUndefined);
    // Fields are stored as they are read, so the 2 is there although b never reached its closing
    // brace and stays undefined.
    EXPECT_EQ(def(lib, "test", "b").count, 2.0f);
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"Unexpected end of buffer with effect b"}));
    // A text that ends before the opening brace gives no message, unlike one that ends inside the
    // block.
    auto last = zpart_test::loaded("r_part a\n");
    EXPECT_TRUE(last.messages.empty());
}

TEST(PartConfig, RedirectCommand) {
    EffectLibrary lib;
    // Two names store a mapping and return no lines, one name reports its mapping, and no names
    // list all of them, newest first.
    EXPECT_TRUE(part_parse_redirect(lib, {"a", "b"}).empty());
    part_parse_redirect(lib, {"c", "d"});
    EXPECT_EQ(part_parse_redirect(lib, {}), (std::vector<std::string>{"c -> d", "a -> b"}));
    // Names match without regard to case: `A` finds the mapping stored for `a`.
    EXPECT_EQ(part_parse_redirect(lib, {"A"}),
              (std::vector<std::string>{"particle a is currently remapped to b"}));
    EXPECT_TRUE(part_parse_redirect(lib, {"zz"}).empty());
    part_parse_redirect(lib, {"a", "A"}); // equal names: removed, none added
    EXPECT_EQ(part_parse_redirect(lib, {}), (std::vector<std::string>{"c -> d"}));
    // An empty target removes the mapping too.
    part_parse_redirect(lib, {"c", ""});
    EXPECT_TRUE(lib.redirects.empty());
}

TEST(PartConfig, ModelBindingsUpdateInPlace) {
    EffectLibrary lib;
    part_bind_model_effect(lib, {"r_effect", "progs/gib.mdl", "TR_BLOOD", "replace"});
    // The same command for the same model overwrites the effect in place, and as `replace` is not
    // repeated its flag is cleared.
    part_bind_model_effect(lib, {"r_effect", "progs/gib.mdl", "TR_OTHER"});
    // A trail is kept apart from the model's effect, in a binding of its own placed in front. The
    // `1` that means replace for r_effect sets no flag here.
    part_bind_model_effect(lib, {"r_trail", "progs/gib.mdl", "TR_BLOOD", "1"});
    // A model name of 64 characters is dropped without a binding or a message, while the map below
    // is refused with one.
    part_bind_model_effect(lib, {"r_effect", std::string(64, 'm'), "x"});
    part_bind_model_effect(lib, {"r_effect", "maps/e1m1.bsp", "x"});
    ASSERT_EQ(lib.model_bindings.size(), 2u);
    EXPECT_EQ(lib.model_bindings[1].effect, "TR_OTHER");
    EXPECT_EQ(lib.model_bindings[1].flags, 0u);
    EXPECT_EQ(lib.model_bindings[0].kind, 0);
    EXPECT_EQ(lib.model_bindings[0].flags, 0u);
    EXPECT_EQ(lib.messages,
              (std::vector<std::string>{"Sorry: Not allowed to attach effects to model maps/e1m1.bsp\""}));
}

TEST(PartConfig, EffectinfoConfigsReadTheirTextAndFont) {
    EffectLibrary lib = zpart_test::library();
    MemoryFileSource files;
    files.add("effectinfo.txt", "effect a\ntex 9 9\n");
    files.add("particles/particlefont.txt", "9 0.5 0.25 0.75 0.5\n");
    // The picture has no bytes, yet the font's cells are still used.
    files.add("particles/particlefont.png", std::vector<uint8_t>{});
    ASSERT_TRUE(part_load_config(lib, "effectinfo", false, true, files));
    EXPECT_EQ(def(lib, "effectinfo", "a").texcoords[0], 0.5f); // the font's cell, its picture found
    // A missing effectinfo text still returns true and leaves a message, where an ordinary missing
    // config returns false.
    EXPECT_TRUE(part_load_config(lib, "effectinfo_extra", false, true, files));
    EXPECT_EQ(lib.messages, (std::vector<std::string>{"effectinfo_extra.txt not found"}));
    // Without the underscore the name does not count as an effectinfo config, so this is an
    // ordinary miss.
    EXPECT_FALSE(part_load_config(lib, "effectinfox", false, false, files));
}

TEST(PartConfig, InvalidUtf8NeverStopsALoad) {
    // Each bad byte turns into one replacement character, EF BF BD in UTF-8, so the two-byte name
    // becomes two of them. The lone C3 must not swallow the line feed after it, or the closing
    // brace would join the count line and `ok` would never be finished.
    auto lib = zpart_test::loaded("r_part \xff\xfe\n{\ncount 1\n}\nr_part ok\n{\ncount \xc3\n}\n");
    EXPECT_EQ(def(lib, "test", "\xEF\xBF\xBD\xEF\xBF\xBD").count, 1.0f);
    EXPECT_EQ(def(lib, "test", "ok").state, kProtected);
}

} // namespace
