/*
 * Tests the alias table together with the tokenizer that feeds it and the command buffer it
 * expands into. Each test builds its own table from tokenized "alias ..." lines, so no state
 * passes from one test to another. The first follows entries through definition, lookup,
 * replacement and removal. The others expand an alias into a buffer, and check the origin its
 * commands carry and the limit on waiting text.
 */
#include "zcore/alias.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zcore::CmdOrigin;

zcore::CmdArgs line(std::string_view text, CmdOrigin origin) {
    return zcore::cmd_tokenize(text, origin);
}

TEST(AliasTable, DefineFindListRemove) {
    zcore::AliasTable table;
    // The quotes keep the ';' inside one word, so both commands become the text of a single alias.
    zcore::alias_define(table, line("alias Go \"echo a; echo b\"", CmdOrigin::user_config));
    zcore::alias_define(table, line("alias b echo \"two words\" three", CmdOrigin::console));
    zcore::alias_define(table, line("alias short", CmdOrigin::console)); // too few words: nothing
    ASSERT_EQ(table.by_key.size(), 2u);
    const zcore::AliasEntry* go = zcore::alias_find(table, "GO");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name, "Go");
    EXPECT_EQ(go->text, "echo a; echo b\n");
    EXPECT_EQ(go->origin, CmdOrigin::user_config);
    // The words after the name are joined with single blanks and the quotes are gone. A line break
    // ends the stored text.
    EXPECT_EQ(zcore::alias_find(table, "b")->text, "echo two words three\n");
    EXPECT_EQ(zcore::alias_listing(table),
              (std::vector<std::string>{"Go : echo a; echo b\n", "b : echo two "
                                                                 "words three\n"}));
    EXPECT_EQ(zcore::alias_names_matching(table, "g"), std::vector<std::string>{"Go"});
    // A later definition under other capitals replaces name, text and origin.
    zcore::alias_define(table, line("alias GO echo c", CmdOrigin::server));
    EXPECT_EQ(zcore::alias_find(table, "go")->name, "GO");
    EXPECT_EQ(zcore::alias_find(table, "go")->origin, CmdOrigin::server);
    zcore::alias_remove(table, "gO");
    // Removing a name that is not in the table changes nothing: only b is left afterwards.
    zcore::alias_remove(table, "nothing");
    EXPECT_EQ(zcore::alias_find(table, "go"), nullptr);
    EXPECT_EQ(table.by_key.size(), 1u);
}

// An alias runs with the less trusted of its definition's origin and the origin of the line that named it.
TEST(AliasTable, ExpansionTakesTheWeakerOrigin) {
    // The weaker origin stands on either side in these rows, so taking always the definition's
    // origin, or always the caller's, would fail at least one of them.
    struct Case {
        CmdOrigin defined, named, runs;
    } cases[] = {
        {CmdOrigin::console, CmdOrigin::console, CmdOrigin::console},
        {CmdOrigin::server, CmdOrigin::console, CmdOrigin::server},
        {CmdOrigin::user_config, CmdOrigin::demo, CmdOrigin::demo},
        {CmdOrigin::content, CmdOrigin::command_line, CmdOrigin::content},
    };
    for (const Case& c : cases) {
        zcore::AliasTable table;
        zcore::alias_define(table, line("alias go echo hi", c.defined));
        zcore::CommandBuffer buf;
        zcore::cbuf_add_text(buf, "echo later\n", CmdOrigin::console);
        ASSERT_TRUE(zcore::alias_expand(buf, *zcore::alias_find(table, "go"), c.named));
        // The expansion goes in front of the text already waiting, so "echo hi" runs before "echo
        // later". The empty line comes from the stored text's own line break followed by the one
        // that the expansion adds.
        EXPECT_EQ(buf.text(), "echo hi\n\necho later\n");
        auto first = zcore::cbuf_next_command(buf);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->origin, c.runs)
            << zcore::cmd_origin_name(c.defined) << " / " << zcore::cmd_origin_name(c.named);
    }
}

TEST(AliasTable, ExpansionPastTheCapIsRefused) {
    zcore::AliasTable table;
    // The stored text is 1000 letters and a line break, 1001 bytes, so each expansion adds 1002
    // bytes to the buffer. The loop below ends only when an expansion is refused.
    zcore::alias_define(table, line("alias go " + std::string(1000, 'x'), CmdOrigin::console));
    const zcore::AliasEntry& go = *zcore::alias_find(table, "go");
    zcore::CommandBuffer buf;
    std::size_t expansions = 0;
    while (zcore::alias_expand(buf, go, CmdOrigin::console)) ++expansions;
    // Each expansion queues the text and the line break that ends it.
    EXPECT_EQ(expansions, zcore::kMaxAliasPendingBytes / (go.text.size() + 1));
    EXPECT_LE(buf.size(), zcore::kMaxAliasPendingBytes);
    // A refused expansion must leave the buffer as it was, with no part of the text queued.
    const std::size_t before = buf.size();
    EXPECT_FALSE(zcore::alias_expand(buf, go, CmdOrigin::console));
    EXPECT_EQ(buf.size(), before);
}

} // namespace
