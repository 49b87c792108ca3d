/*
 * Builds small programs and checks how sv_bind_entity_fields and sv_bind_globals turn names into
 * offsets. A missing required name fails the binding with an error, while a missing optional field
 * is only marked as not present. The last two tests use the offsets on a VM's entity store and
 * compare copies of all its words, to show that a refused access changes nothing. There the
 * binding is made before vm_new, which takes the program over by move.
 */
#include "zserver/binding.h"

#include "tests/support/program_builder.h"
#include "zvm/vm.h"

#include <gtest/gtest.h>

using namespace zserver;
using zsupport::ProgramBuilder;

namespace {

zvm::Progs load(const ProgramBuilder& b) {
    auto p = zvm::progs_load(b.build(), false);
    // The text after << is evaluated only when the expectation fails, so error() is not called on
    // a good load.
    EXPECT_TRUE(p) << p.error().message;
    return std::move(*p);
}

zvm::Progs program(std::vector<std::string> skip, bool optional = true) {
    ProgramBuilder b;
    b.add_server_defs(skip, optional);
    return load(b);
}

// The pointers lead into f, which must outlive the returned array.
std::array<const OptionalField*, 12> optional_fields(const EntityFieldOffsets& f) {
    return {&f.gravity,        &f.items2,           &f.alpha,     &f.scale,
            &f.traileffectnum, &f.emiteffectnum,    &f.viewzoom,  &f.moditems,
            &f.ckeyname1,      &f.weaponismoditems, &f.items_zbj, &f.worldtype};
}

} // namespace

TEST(ProgramBinding, ReportsTheFirstMissingName) {
    struct Case {
        std::vector<std::string> skip;
        std::string error; // empty: binds
    };
    // The name reported is the first in the binder's own order, not in the skip list: without
    // movedir and touch it is touch. A missing alpha is no error, so movedir is named in the case
    // that lacks both.
    const Case cases[] = {
        {{}, ""},
        {{"movedir", "touch"}, "progs.dat: missing touch"},
        {{"modelindex"}, "progs.dat: missing modelindex"},
        {{"movedir", "alpha"}, "progs.dat: missing movedir"},
        {{"SetChangeParms"}, "progs.dat: missing SetChangeParms"},
        {{"self", "SetChangeParms"}, "progs.dat: missing self"},
    };
    for (const Case& c : cases) {
        zvm::Progs p = program(c.skip);
        auto fields = sv_bind_entity_fields(p);
        auto globals = sv_bind_globals(p);
        if (c.error.empty()) {
            EXPECT_TRUE(fields);
            EXPECT_TRUE(globals);
            continue;
        }
        // A field error would hide a globals error, but no case here leaves out required names of
        // both kinds.
        std::string got = !fields ? fields.error().message : !globals ? globals.error().message : "";
        EXPECT_EQ(got, c.error);
        const zvm::VmError& e = !fields ? fields.error() : globals.error();
        EXPECT_TRUE(e.trace.empty());
    }
}

TEST(ProgramBinding, FieldNamesAreCaseSensitive) {
    ProgramBuilder b;
    b.add_server_defs({"origin"});
    // The type is right and only the case of the name differs, so the failure must come from the
    // name comparison.
    b.field("Origin", zsupport::kVector);
    auto fields = sv_bind_entity_fields(load(b));
    ASSERT_FALSE(fields);
    EXPECT_EQ(fields.error().message, "progs.dat: missing origin");
}

TEST(ProgramBinding, OptionalFieldsMayBeMissing) {
    zvm::Progs without = program({}, false);
    // The loader adds alpha, scale and the effect fields for the VM, but the program does not declare them.
    ASSERT_NE(zvm::progs_find_field(without, "alpha"), nullptr);
    auto f = sv_bind_entity_fields(without);
    ASSERT_TRUE(f);
    // Code that uses an optional field has to test present, because an offset of 0 can also belong
    // to a declared field.
    for (const OptionalField* o : optional_fields(*f)) {
        EXPECT_EQ(o->present, 0u);
        EXPECT_EQ(o->offset, 0u);
    }
    zvm::Progs with = program({});
    auto g = sv_bind_entity_fields(with);
    ASSERT_TRUE(g);
    for (const OptionalField* o : optional_fields(*g)) EXPECT_EQ(o->present, 1u);
    EXPECT_EQ(g->alpha.offset, zvm::progs_find_field(with, "alpha")->offset);
    EXPECT_EQ(g->traileffectnum.offset, zvm::progs_find_field(with, "traileffectnum")->offset);
    EXPECT_EQ(g->origin, zvm::progs_find_field(with, "origin")->offset);
    auto globals = sv_bind_globals(with);
    ASSERT_TRUE(globals);
    EXPECT_EQ(globals->parm1, zvm::progs_find_global(with, "parm1")->offset);
}

TEST(ProgramBinding, AccessorsGiveZerosAndWriteNothingOutsideTheStore) {
    zvm::Progs p = program({});
    auto f = sv_bind_entity_fields(p);
    ASSERT_TRUE(f);
    auto vm = zvm::vm_new(std::move(p), 16, 1);
    ASSERT_TRUE(vm);
    zpool::EdictStore& s = (*vm)->edicts;
    const uint32_t count = s.slot_count();
    edict_field_set_vec3(s, *f, 1, VectorField::origin, {1, 2, 3});
    edict_field_set(s, f->health, 1, 50);
    EXPECT_EQ(edict_field_get_vec3(s, *f, 1, VectorField::origin).z, 3.0f);
    EXPECT_EQ(edict_field_get(s, *f, 1, FloatField::health), 50.0f);

    // Copied after the valid writes above, so a difference can only come from the calls below. The
    // number count is the first one past the last slot: reading there gives 0 and writing is
    // dropped.
    std::vector<uint32_t> before = s.field_words;
    EXPECT_EQ(edict_field_get(s, *f, count, FloatField::health), 0.0f);
    edict_field_set_vec3(s, *f, count, VectorField::origin, {9, 9, 9});
    edict_field_set(s, f->health, count, 9);
    EXPECT_EQ(s.field_words, before);
}

TEST(ProgramBinding, VectorDeclaredAsOneWordAtTheEndStaysInsideTheBlock) {
    ProgramBuilder b;
    b.add_server_defs({"movedir"});
    // With every field the loader would add already there, movedir is the last word of each block.
    for (const char* name : {"tag_entity", "tag_index", "modelflags"}) b.field(name, zsupport::kFloat);
    b.field("colormod", zsupport::kVector);
    b.field("movedir", zsupport::kFloat);
    zvm::Progs p = load(b);
    auto f = sv_bind_entity_fields(p);
    ASSERT_TRUE(f);
    auto vm = zvm::vm_new(std::move(p), 16, 1);
    ASSERT_TRUE(vm);
    zpool::EdictStore& s = (*vm)->edicts;
    // Guards the setup: if the loader put another field after movedir, the vector would no longer
    // run over the end of the block.
    ASSERT_EQ(f->movedir + 1, s.entity_fields);
    const uint32_t last = s.slot_count() - 1;
    // With a 1.0 stored here, the 0 read below shows that the whole vector is refused, not just
    // its last two words.
    s.word(last, static_cast<uint32_t>(f->movedir)) = 0x3f800000; // 1.0
    std::vector<uint32_t> before = s.field_words;
    EXPECT_EQ(edict_field_get_vec3(s, *f, last, VectorField::movedir).x, 0.0f);
    // Entity 0 is the other edge: its two extra words would still be inside the store but belong
    // to entity 1, so the limit must be the entity's block and not the end of the store.
    EXPECT_EQ(edict_field_get_vec3(s, *f, 0, VectorField::movedir).x, 0.0f);
    // Not even the first word may be written, although it lies inside the block.
    edict_field_set_vec3(s, *f, last, VectorField::movedir, {5, 5, 5});
    edict_field_set_vec3(s, *f, 0, VectorField::movedir, {5, 5, 5});
    EXPECT_EQ(s.field_words, before);
}
