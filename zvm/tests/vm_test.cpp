/*
 * Small programs are assembled in memory with ProgramBuilder, loaded and turned into a Vm. The
 * VmNew cases check how construction sizes the globals and the edict store, and when it refuses a
 * program, for server and client. The VmSupport cases run no program code; those that need
 * parameters write argc and the global words by hand, as a call would, and let the helpers read
 * them back.
 */
#include "zvm/vm.h"

#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"

#include <gtest/gtest.h>

using namespace zvm;
using zsupport::ProgramBuilder;

namespace {
Progs load(const ProgramBuilder& b) {
    auto p = progs_load(b.build(), false);
    EXPECT_TRUE(p) << p.error().message;
    return std::move(*p);
}
} // namespace

TEST(VmNew, MissingSystemDefinitions) {
    struct Case {
        std::vector<std::string> globals, fields;
        std::string error;
    };
    // Definitions are looked up in the order self, time, nextthink, frame, think, classname, and
    // the first absent one is named. With no fields at all the message is therefore about
    // nextthink.
    const std::vector<Case> cases = {
        {{"self", "time"}, {"nextthink", "frame", "think", "classname"}, ""},
        {{"time"}, {"nextthink", "frame", "think", "classname"}, "progs.dat: missing system def self"},
        {{"self", "time"}, {"nextthink", "frame", "classname"}, "progs.dat: missing system def think"},
        {{"self", "time"}, {}, "progs.dat: missing system def nextthink"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        for (const auto& g : c.globals) b.global_float(g);
        for (const auto& f : c.fields) b.field(f, zsupport::kFloat);
        auto vm = vm_new(load(b), 8, 1);
        if (c.error.empty()) {
            EXPECT_TRUE(vm);
        } else {
            ASSERT_FALSE(vm);
            EXPECT_EQ(vm.error().message, c.error);
            EXPECT_TRUE(vm.error().trace.empty());
            // A program the server refuses must still build for a client, where an absent
            // definition leaves its offset at 0.
            auto cl = vm_new_for_client(load(b), 8);
            ASSERT_TRUE(cl);
            EXPECT_EQ((*cl)->field_think, c.fields.size() == 4 ? (*cl)->field_think : 0u);
        }
    }
}

TEST(VmNew, LimitsAndPadding) {
    ProgramBuilder b;
    b.add_system_defs();
    auto vm = zsupport::make_vm(b, 8, 16);
    // Sixteen client slots reserve 16 + 1 = 17 edicts, and the requested maximum of 8 is raised to
    // that.
    EXPECT_EQ(vm->edicts.max_edicts, 17u);
    EXPECT_EQ(vm->edicts.reserved, 17u);
    EXPECT_EQ(vm->edicts.slot_count(), 17u);
    EXPECT_EQ(vm->globals.size(), b.global_count() + 3);
    EXPECT_EQ(vm->random_state, 1u);
    auto cl = zsupport::make_client_vm(b, 8);
    // The client's request for 8 is raised to the floor of 256, with a single reserved slot.
    EXPECT_EQ(cl->edicts.max_edicts, 256u);
    EXPECT_EQ(cl->edicts.slot_count(), 1u);

    // A globals lump shorter than the parameter words is padded so builtins stay inside.
    ProgramBuilder tiny;
    auto bytes = tiny.build();
    zsupport::patch_header_word(bytes, 13, 2);
    auto p = progs_load(bytes, false);
    ASSERT_TRUE(p) << p.error().message;
    auto cvm = vm_new_for_client(std::move(*p), 1);
    ASSERT_TRUE(cvm);
    EXPECT_EQ((*cvm)->globals.size(), 31u);
}

TEST(VmNew, HugeEntityFieldCountIsRefused) {
    ProgramBuilder b;
    b.add_system_defs();
    b.entity_field_count(1 << 24);
    auto p = progs_load(b.build(), false);
    ASSERT_TRUE(p);
    uint32_t e = p->entity_fields;
    // At 2^24 fields, 1024 edicts of 4-byte words come to 2^36 bytes, past the 2^31 limit. The
    // client call below asks for one edict, yet its floor of 256 still gives 2^34.
    auto vm = vm_new(std::move(*p), 1024, 1);
    ASSERT_FALSE(vm);
    EXPECT_EQ(vm.error().message, "progs.dat: entity field count " + std::to_string(e) + " too large");
    auto p2 = progs_load(b.build(), false);
    EXPECT_FALSE(vm_new_for_client(std::move(*p2), 1));
}

TEST(VmNew, DamageFunctionMustHaveCode) {
    ProgramBuilder b;
    b.add_system_defs();
    b.builtin("T_Damage", 3);
    // The lookup by name finds the builtin, but only a function whose first statement is above 0
    // is stored.
    EXPECT_EQ(zsupport::make_vm(b)->damage_function, 0u);
}

TEST(VmSupport, FormatCount) {
    ProgramBuilder b;
    b.add_system_defs();
    auto vm = zsupport::make_vm(b);
    vm->argc = 1;
    vm_set_gfloat(*vm, 4, -5.0f);
    struct Case {
        std::string format;
        size_t pos;
        uint32_t arg;
        std::optional<uint64_t> count;
        size_t end;
        uint32_t next;
    };
    // A star uses up one parameter even past argc, and -5 is clamped to 0. Digits too large for 64
    // bits give no count, just as no digits do.
    const std::vector<Case> cases = {
        {"*d", 0, 0, 0, 1, 1},
        {"*d", 0, 1, 0, 1, 2}, // past argc: 0
        {"12x", 0, 0, 12, 2, 0},
        {"x", 0, 0, std::nullopt, 0, 0},
        {"99999999999999999999999", 0, 0, std::nullopt, 23, 0},
        {"%5", 1, 0, 5, 2, 0},
    };
    for (const Case& c : cases) {
        auto r = vm_format_count(*vm, c.format, c.pos, c.arg);
        EXPECT_EQ(r.count, c.count) << c.format;
        EXPECT_EQ(r.next_arg, c.next) << c.format;
        if (c.count) {
            EXPECT_EQ(r.position, c.end) << c.format;
        }
    }
    vm_set_gfloat(*vm, 4, 7.9f);
    EXPECT_EQ(vm_format_count(*vm, "*", 0, 0).count, 7u);
}

TEST(VmSupport, Atof) {
    struct Case {
        std::string text;
        float want;
    };
    // An exponent without digits is dropped, and text with no leading number gives 0. The byte
    // literals are split because a hex escape would otherwise swallow the digit after it.
    const std::vector<Case> cases = {
        {"1.5", 1.5f},
        {"  -2e3xyz", -2000.0f},
        {"+7", 7.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e", 1.0f},
        {"e5", 0.0f},
        {"-", 0.0f},
        {".", 0.0f},
        {"inf", 0.0f},
        {"nan", 0.0f},
        {"", 0.0f},
        {"\xff"
         "1",
         0.0f},
        {"\xE3\x80\x80"
         "3",
         3.0f}, // ideographic space is white space
        {"1e999", std::numeric_limits<float>::infinity()},
        {"0.1", 0.1f},
    };
    for (const Case& c : cases) EXPECT_EQ(vm_atof(c.text), c.want) << c.text;
}

TEST(VmSupport, VarStringAndTempReturn) {
    ProgramBuilder b;
    b.add_system_defs();
    auto vm = zsupport::make_vm(b);
    vm_set_gint(*vm, 4, static_cast<uint32_t>(strings_temp(vm->strings, "ab")));
    vm_set_gint(*vm, 7, static_cast<uint32_t>(strings_temp(vm->strings, "cd")));
    vm_set_gint(*vm, 10, 100000);
    vm->argc = 2;
    EXPECT_EQ(*vm_var_string(*vm, 0), "abcd");
    EXPECT_EQ(*vm_var_string(*vm, 1), "cd");
    EXPECT_EQ(*vm_var_string(*vm, 5), "");
    vm->argc = 3;
    auto r = vm_var_string(*vm, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "PR_GetString: invalid string offset 100000");
    // Returning a view of a temporary slot copies it first, even when the ring lands on that slot.
    for (int i = 0; i < 1023; ++i) strings_temp(vm->strings, "x");
    // After 1023 more temporaries the 1024-slot ring stands one step before the slot of "cd". The
    // complement of a slot number is the negative offset that names it.
    auto view = *PR_GetString(vm->strings, static_cast<int32_t>(~((vm->strings.ring_position + 1) % 1024)));
    vm_return_temp_string(*vm, view);
    EXPECT_EQ(view, "cd");
    EXPECT_EQ(*PR_GetString(vm->strings, static_cast<int32_t>(vm_gint(*vm, 1))), "cd");
}
