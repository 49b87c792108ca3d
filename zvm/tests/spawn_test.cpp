/*
 * Loads entity text into a small program's VM and checks what reaches the fields, what the host is
 * told and how entities are counted. spawn_program supplies the fields and spawn functions, load
 * runs one text and leaves VM, host and counts in a Loaded, and field reads a value back by name.
 * Later tests call ed_load_entities, ED_ParseEdict and ED_ParseGlobals directly. Block order
 * matters: the first block fills entity 0, the world, and later ones start at entity 1.
 */
#include "zvm/spawn.h"

#include "zvm/edict.h"

#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"

#include <gtest/gtest.h>

using namespace zvm;
using zsupport::ProgramBuilder;
using zsupport::RecordingHost;
namespace op = zsupport::op;

namespace {

ProgramBuilder spawn_program() {
    ProgramBuilder b;
    b.add_system_defs();
    b.field("light_lev", zsupport::kFloat);
    b.field("message", zsupport::kString);
    b.field("target_field", zsupport::kField);
    b.field("use", zsupport::kFunction);
    b.field("owner", zsupport::kEntity);
    b.global_float("skill");
    b.global_string("mapname", "");
    uint16_t count = b.global_float("spawn_count");
    uint16_t one = b.constant(1);
    for (const char* name : {"light", "worldspawn", "monster_army", "monster", "item_health"}) {
        b.begin_function(name);
        // Each spawn function adds 1 to spawn_count, so that global tells how many really ran.
        b.op(op::add_float, count, one, count);
        b.ret();
        b.end_function();
    }
    return b;
}

struct Loaded {
    std::unique_ptr<Vm> vm;
    RecordingHost host;
    VmResult<EntityLoadCounts> counts = EntityLoadCounts{};
};

void load(Loaded& l, std::string_view text, EntityLoadFlags flags = {}) {
    l.vm = zsupport::make_vm(spawn_program(), 64, 0);
    l.counts = ed_load_from_file(*l.vm, l.host, text, flags);
}

std::string fmt_entities(const std::string& classname, int spawnflags) {
    return "{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"" + classname + "\" \"spawnflags\" \"" +
           std::to_string(spawnflags) + "\" }";
}

float field(const Vm& vm, uint32_t e, std::string_view name, uint32_t k = 0) {
    return vm.edicts.word_float(e, progs_find_field(vm.progs, name)->offset + k);
}

} // namespace

TEST(Spawn, KeysBecomeFields) {
    Loaded l;
    // light is stored in light_lev, and angle becomes the second word of angles. Splitting "1  3"
    // at single spaces gives "1", "" and "3", so origin ends as 1, 0, 3; the space after the key
    // name is dropped. The exact developer text also shows that wad is reported while skyname and
    // _color are passed over silently.
    load(l, "{ \"classname\" \"worldspawn\" \"wad\" \"gfx.wad\" \"skyname\" \"x\" }\n"
            "{ \"classname\" \"light\" \"origin\" \"0 0 64\" \"angle\" \"90\" \"light\" \"200\" "
            "\"_color\" \"1 0 0\" \"message\" \"a\\nb\" \"origin \" \"1  3\" }");
    ASSERT_TRUE(l.counts) << l.counts.error().message;
    EXPECT_EQ(l.counts->spawned, 2u);
    const Vm& vm = *l.vm;
    EXPECT_EQ(field(vm, 1, "origin", 0), 1.0f); // the later "origin " key wins, with an empty piece
    EXPECT_EQ(field(vm, 1, "origin", 1), 0.0f);
    EXPECT_EQ(field(vm, 1, "origin", 2), 3.0f);
    EXPECT_EQ(field(vm, 1, "angles", 1), 90.0f);
    EXPECT_EQ(field(vm, 1, "light_lev"), 200.0f);
    EXPECT_EQ(*ed_get_string(vm, 1, progs_find_field(vm.progs, "message")->offset), "a\nb");
    EXPECT_EQ(l.host.dev_text(), "\"wad\" is not a field\n0 entities inhibited\n");
    EXPECT_EQ(vm_gfloat(vm, progs_find_global(vm.progs, "spawn_count")->offset), 2.0f);
}

TEST(Spawn, FiltersBySkillModeAndMonsters) {
    struct Case {
        std::string classname;
        int spawnflags;
        EntityLoadFlags flags;
        bool spawned;
    };
    // The first flag is the skill: 256 drops an entity at skill 0, 512 at 1 and 1024 at 5, while
    // skill -1 does not match 1024. The second flag selects a mode where 2048 counts and 256 does
    // not. The third drops classnames starting with "monster_", so plain "monster" stays.
    const std::vector<Case> cases = {
        {"light", 256, {0, false, false}, false},  {"light", 256, {1, false, false}, true},
        {"light", 512, {1, false, false}, false},  {"light", 1024, {5, false, false}, false},
        {"light", 1024, {-1, false, false}, true}, {"light", 256, {0, true, false}, true},
        {"light", 2048, {1, true, false}, false},  {"monster_army", 0, {1, false, true}, false},
        {"monster", 0, {1, false, true}, true},    {"item_health", 0, {1, false, true}, true},
    };
    for (const Case& c : cases) {
        Loaded l;
        load(l, fmt_entities(c.classname, c.spawnflags), c.flags);
        ASSERT_TRUE(l.counts) << l.counts.error().message;
        EXPECT_EQ(l.counts->spawned, c.spawned ? 2u : 1u) << c.classname << " " << c.spawnflags;
        EXPECT_EQ(l.counts->inhibited, c.spawned ? 0u : 1u);
        EXPECT_EQ(l.vm->edicts.in_use(1), c.spawned);
    }
}

TEST(Spawn, DroppedEntitiesAreReportedAndCounted) {
    Loaded l;
    // The first empty block frees entity 0. The second one and the nosuch block take entity 1 in
    // turn and give it back, so light ends up there too. An entity without keys prints as FREE;
    // one with keys prints its number and its set fields.
    load(l, "{ }\n{ }\n{ \"classname\" \"nosuch\" \"origin\" \"1 2 3\" }\n{ \"classname\" \"light\" }");
    ASSERT_TRUE(l.counts) << l.counts.error().message;
    EXPECT_EQ(l.counts->spawned, 1u);
    EXPECT_EQ(l.counts->no_classname, 2u);
    EXPECT_EQ(l.counts->no_spawn_function, 1u);
    EXPECT_EQ(l.host.print_text(), "No classname for:FREE\n"
                                   "No classname for:FREE\n"
                                   "No spawn function for:\nEDICT 1:\n"
                                   "classname       nosuch\n"
                                   "origin          '  1.0   2.0   3.0'\n");
    EXPECT_FALSE(l.vm->edicts.in_use(0)); // the world block had no classname
    // Entity 1 was freed during the first two seconds each time and so handed out again at once.
    EXPECT_TRUE(l.vm->edicts.in_use(1));
    EXPECT_TRUE(l.vm->edicts.free_queue.empty());
    // The freed world is never handed out.
    EXPECT_NE(*ED_Alloc(*l.vm), 0u);
}

TEST(Spawn, ParseErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A name that does not resolve to a field or function fails the whole load instead of dropping
    // one entity. The third text is itself broken, and just the start of its message is compared
    // because the parser's detail follows.
    const std::vector<Case> cases = {
        {"{ \"classname\" \"light\" \"target_field\" \"nofield\" }", "ED_ParseEdict: parse error"},
        {"{ \"classname\" \"light\" \"use\" \"nofunction\" }", "ED_ParseEdict: parse error"},
        {"{ \"classname\" \"light\" ", "ED_LoadFromFile: Error { format: \"entities\", msg: "},
    };
    for (const Case& c : cases) {
        Loaded l;
        load(l, c.text);
        ASSERT_FALSE(l.counts) << c.text;
        EXPECT_EQ(l.counts.error().message.substr(0, c.error.size()), c.error);
    }
    Loaded ok;
    load(ok,
         "{ \"classname\" \"worldspawn\" \"target_field\" \"origin\" \"use\" \"light\" \"owner\" \"3.7\" }");
    ASSERT_TRUE(ok.counts) << ok.counts.error().message;
    const Vm& vm = *ok.vm;
    uint32_t tf = progs_find_field(vm.progs, "target_field")->offset;
    // A field value stores the global word whose index is the named field's offset.
    EXPECT_EQ(vm.edicts.word(0, tf), vm_gint(vm, progs_find_field(vm.progs, "origin")->offset));
    // use holds a function index, and owner keeps the whole part of 3.7 as an entity number.
    EXPECT_EQ(vm.edicts.word(0, progs_find_field(vm.progs, "use")->offset),
              *progs_find_function(vm.progs, "light"));
    EXPECT_EQ(vm.edicts.word(0, progs_find_field(vm.progs, "owner")->offset), 3u);
}

TEST(Spawn, AFailedLoadSaysWhichEntityWhereAndWhatCameBefore) {
    auto vm = zsupport::make_vm(spawn_program(), 64, 0);
    RecordingHost host;
    const std::string text = "{ \"classname\" \"worldspawn\" }\n"
                             "{ \"classname\" \"light\" }\n"
                             "{ \"classname\" \"nothing_spawns_this\" }\n"
                             "\n"
                             "  { \"classname\" \"light\"\n \"use\" \"nofunction\" }\n"
                             "{ \"classname\" \"light\" }\n";
    EntityLoadReport r = ed_load_entities(*vm, host, text, {});
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "ED_ParseEdict: parse error");
    EXPECT_EQ(r.failed_entity, 3u);
    EXPECT_EQ(r.failed_line, 5u);
    EXPECT_EQ(r.counts.spawned, 2u);
    EXPECT_EQ(r.counts.no_spawn_function, 1u);

    // A whole load reports no failure; a text that does not parse names no entity.
    auto whole = zsupport::make_vm(spawn_program(), 64, 0);
    EntityLoadReport ok = ed_load_entities(*whole, host, "{ \"classname\" \"worldspawn\" }", {});
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.counts.spawned, 1u);
    auto broken = zsupport::make_vm(spawn_program(), 64, 0);
    EntityLoadReport bad = ed_load_entities(*broken, host, "{ \"classname\" ", {});
    ASSERT_TRUE(bad.error);
    // Lines count from 1, so 0 marks a failure that belongs to no block.
    EXPECT_EQ(bad.failed_line, 0u);
}

TEST(Spawn, LongValuesAreCut) {
    Loaded l;
    std::string long_value(1500, 'a');
    load(l, "{ \"classname\" \"worldspawn\" \"message\" \"" + long_value + "\" }");
    ASSERT_TRUE(l.counts);
    auto s = ed_get_string(*l.vm, 0, progs_find_field(l.vm->progs, "message")->offset);
    EXPECT_EQ(s->size(), 1023u);
    // The limit is 1023 characters, not bytes: one two-byte character plus 1022 letters takes 1024
    // bytes.
    EXPECT_EQ(ed_cut_text("\xC3\xA9" + std::string(1100, 'b')).size(), 2u + 1022u);
    EXPECT_EQ(ed_cut_text("short"), "short");
}

TEST(Spawn, EffectsAlphaAndGlobals) {
    auto vm = zsupport::make_vm(spawn_program(), 64, 0);
    RecordingHost host;
    host.effects["TE_FIRE"] = 12;
    auto e = *ED_Alloc(*vm);
    // An effect name is looked up in the host and its number goes to emiteffectnum. A name the
    // host lacks is reported under its key and parsing goes on. fog leaves no message, and alpha
    // is both stored in the field and returned.
    auto r = ED_ParseEdict(
        *vm, host, e,
        {{"emiteffect", "TE_FIRE"}, {"traileffect", "unknown"}, {"alpha", "0.5"}, {"fog", "1"}});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->alpha_seen);
    EXPECT_EQ(r->alpha, 0.5f);
    EXPECT_TRUE(r->had_keys);
    EXPECT_EQ(field(*vm, e, "emiteffectnum"), 12.0f);
    EXPECT_EQ(field(*vm, e, "alpha"), 0.5f);
    EXPECT_EQ(host.dev_text(), "\"traileffect\" is not a field\n");

    // An unknown global is printed to the normal output and the call still succeeds, whereas a
    // known global whose value cannot be resolved fails it.
    auto g = ED_ParseGlobals(*vm, host, {{"skill", "2"}, {"mapname", "e1m1"}, {"nosuch", "1"}});
    ASSERT_TRUE(g);
    EXPECT_EQ(vm_gfloat(*vm, progs_find_global(vm->progs, "skill")->offset), 2.0f);
    EXPECT_EQ(*vm_global_string(*vm, progs_find_global(vm->progs, "mapname")->offset), "e1m1");
    EXPECT_EQ(host.print_text(), "'nosuch' is not a global\n");
    auto bad = ED_ParseGlobals(*vm, host, {{"think", "nothing"}});
    // "think" is a field-typed global (the field's offset holder) in this program: a missing field fails.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "ED_ParseGlobals: parse error");
}
