/*
 * Runs small hand-built programs through PR_ExecuteProgram and checks the globals, entity fields
 * and error text they leave behind. A ProgramBuilder lays out globals and statements, make_vm
 * turns it into a VM, and a RecordingHost stands in for the game and counts or answers the calls
 * that leave the interpreter. Inputs are written into globals before a run and results are read
 * from them afterwards; global 1 carries return values and the parameter slots begin at global 4.
 * After failed runs the tests also look at the frames and the locals stack, since one VM often
 * serves several runs in a row.
 */
#include "zvm/edict.h"
#include "zvm/vm.h"

#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"

#include <array>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>

using namespace zvm;
using zsupport::ProgramBuilder;
using zsupport::RecordingHost;
namespace op = zsupport::op;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Holds the builder together with the global offsets of the operands, so a test can create the VM
// later and still know where to put inputs and find the result.
struct OneOp {
    ProgramBuilder b;
    uint16_t a = 0, bb = 0, c = 0;
    uint32_t fn = 0;
};

// A function that runs one statement on three vector-sized operands and returns.
OneOp one_op(uint16_t opcode) {
    OneOp o;
    o.b.add_system_defs();
    // Each operand gets three words even for scalar opcodes, so a vector opcode cannot spill into
    // its neighbour and a stray extra write shows up in the operand's own words.
    o.a = o.b.temp(3);
    o.bb = o.b.temp(3);
    o.c = o.b.temp(3);
    auto f = o.b.begin_function("probe");
    o.b.op(opcode, o.a, o.bb, o.c);
    o.b.ret();
    o.b.end_function();
    o.fn = f.number;
    return o;
}

// Writes all three words whatever the opcode needs; for scalar opcodes the last two land in the
// operand's spare words.
void set3(Vm& vm, uint16_t at, const std::array<float, 3>& v) {
    for (uint16_t k = 0; k < 3; ++k) vm_set_gfloat(vm, at + k, v[k]);
}

// Compares bit patterns, so 0.0 and -0.0 count as different and a NaN equals an identical NaN, the
// reverse of what == does.
bool same_float(float x, float y) {
    return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
}

} // namespace

TEST(Interpreter, ArithmeticAndComparisonOpcodes) {
    // width is the number of destination words that are compared: 3 for a vector result, 1 for a
    // scalar or a truth value.
    struct Case {
        uint16_t opcode;
        std::array<float, 3> a, b;
        std::array<float, 3> want; // components of the destination (c, or b for stores)
        int width;
    };
    const std::vector<Case> cases = {
        {op::mul_float, {3, 0, 0}, {4, 0, 0}, {12}, 1},
        {op::dot_vector, {1, 2, 3}, {4, 5, 6}, {32}, 1},
        {op::mul_float_vector, {2, 0, 0}, {1, 2, 3}, {2, 4, 6}, 3},
        {op::mul_vector_float, {1, 2, 3}, {3, 0, 0}, {3, 6, 9}, 3},
        {op::div_float, {1, 0, 0}, {4, 0, 0}, {0.25f}, 1},
        {op::div_float, {1, 0, 0}, {0, 0, 0}, {kInf}, 1},
        {op::add_float, {1.5f, 0, 0}, {2, 0, 0}, {3.5f}, 1},
        {op::add_vector, {1, 2, 3}, {10, 20, 30}, {11, 22, 33}, 3},
        {op::subtract_float, {1, 0, 0}, {4, 0, 0}, {-3}, 1},
        {op::subtract_vector, {1, 2, 3}, {3, 2, 1}, {-2, 0, 2}, 3},
        {op::eq_float, {2, 0, 0}, {2, 0, 0}, {1}, 1},
        {op::eq_float, {kNaN, 0, 0}, {kNaN, 0, 0}, {0}, 1},
        {op::eq_float, {0, 0, 0}, {-0.0f, 0, 0}, {1}, 1},
        {op::eq_vector, {1, 2, 3}, {1, 2, 3}, {1}, 1},
        {op::eq_vector, {1, 2, 3}, {1, 2, 4}, {0}, 1},
        {op::eq_entity, {-0.0f, 0, 0}, {0, 0, 0}, {0}, 1}, // bits, not floats
        {op::eq_function, {1, 0, 0}, {1, 0, 0}, {1}, 1},
        {op::ne_float, {kNaN, 0, 0}, {kNaN, 0, 0}, {1}, 1},
        {op::ne_float, {1, 0, 0}, {1, 0, 0}, {0}, 1},
        {op::ne_vector, {1, 2, 3}, {1, 2, 4}, {1}, 1},
        {op::ne_vector, {1, 2, 3}, {1, 2, 3}, {0}, 1},
        {op::ne_entity, {-0.0f, 0, 0}, {0, 0, 0}, {1}, 1},
        {op::ne_function, {3, 0, 0}, {3, 0, 0}, {0}, 1},
        {op::le_float, {1, 0, 0}, {1, 0, 0}, {1}, 1},
        {op::le_float, {kNaN, 0, 0}, {1, 0, 0}, {0}, 1},
        {op::ge_float, {1, 0, 0}, {2, 0, 0}, {0}, 1},
        {op::lt_float, {1, 0, 0}, {2, 0, 0}, {1}, 1},
        {op::gt_float, {1, 0, 0}, {2, 0, 0}, {0}, 1},
        {op::not_float, {-0.0f, 0, 0}, {}, {1}, 1},
        {op::not_float, {kNaN, 0, 0}, {}, {0}, 1},
        {op::not_vector, {0, -0.0f, 0}, {}, {1}, 1},
        {op::not_vector, {0, 0, 1}, {}, {0}, 1},
        {op::not_entity, {0, 0, 0}, {}, {1}, 1},
        {op::not_function, {-0.0f, 0, 0}, {}, {0}, 1}, // bits: -0.0 is not 0
        {op::and_, {1, 0, 0}, {kNaN, 0, 0}, {1}, 1},
        {op::and_, {0, 0, 0}, {1, 0, 0}, {0}, 1},
        {op::or_, {0, 0, 0}, {-0.0f, 0, 0}, {0}, 1},
        {op::or_, {0, 0, 0}, {2, 0, 0}, {1}, 1},
        {op::bitand_, {3.7f, 0, 0}, {1.2f, 0, 0}, {1}, 1},
        {op::bitor_, {kNaN, 0, 0}, {4, 0, 0}, {4}, 1},
        {op::bitand_, {3e9f, 0, 0}, {-1, 0, 0}, {2147483648.0f}, 1},
        {op::bitor_, {5, 0, 0}, {2, 0, 0}, {7}, 1},
    };
    // Bit operations go through integers: 3.7 and 1.2 become 3 and 1, giving 1; NaN becomes 0, so
    // NaN | 4 is 4; 3e9 is held at 2147483647, which rounds to 2147483648 when stored as a float
    // again. Logical operators test float values, so NaN is true and -0.0 is false, while entity
    // and function comparisons use the raw bits.
    for (const Case& cs : cases) {
        OneOp o = one_op(cs.opcode);
        auto vm = zsupport::make_vm(o.b);
        RecordingHost host;
        set3(*vm, o.a, cs.a);
        set3(*vm, o.bb, cs.b);
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, o.fn)) << cs.opcode;
        for (int k = 0; k < cs.width; ++k)
            EXPECT_TRUE(same_float(vm_gfloat(*vm, o.c + k), cs.want[k]))
                << "op " << cs.opcode << " word " << k << " got " << vm_gfloat(*vm, o.c + k);
    }
}

TEST(Interpreter, StoresCopyIntoOperandB) {
    for (uint16_t opcode : {op::store_float, op::store_string, op::store_entity, op::store_field,
                            op::store_function, op::store_vector}) {
        OneOp o = one_op(opcode);
        auto vm = zsupport::make_vm(o.b);
        RecordingHost host;
        set3(*vm, o.a, {1, 2, 3});
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, o.fn));
        // A scalar store must move just the first word. The source holds 1, 2, 3, so the remaining
        // two words of b have to stay 0.
        int width = opcode == op::store_vector ? 3 : 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(vm_gfloat(*vm, o.bb + k), k < width ? static_cast<float>(k + 1) : 0.0f) << opcode;
    }
}

TEST(Interpreter, StringComparisons) {
    struct Case {
        uint16_t opcode;
        std::string a, b; // "#0" is handle 0, "#bad" a handle past the strings
        std::string want;
    };
    const std::vector<Case> cases = {
        {op::eq_string, "abc", "abc", "1"},
        {op::eq_string, "abc", "abd", "0"},
        {op::ne_string, "abc", "abd", "1"},
        {op::eq_string, "#0", "", "1"}, // handle 0 is the text at offset 0
        {op::not_string, "#0", "", "1"},
        {op::not_string, "", "", "1"},
        {op::not_string, "x", "", "0"},
        {op::eq_string, "#bad", "x", "PR_GetString: invalid string offset 100000"},
        {op::not_string, "#bad", "", "PR_GetString: invalid string offset 100000"},
    };
    for (const Case& cs : cases) {
        OneOp o = one_op(cs.opcode);
        auto vm = zsupport::make_vm(o.b);
        RecordingHost host;
        // Turns the text of a case into a handle in this VM. Each operand gets its own
        // strings_temp call, and the expected results depend on the text, not on the handles.
        auto handle = [&](const std::string& s) -> uint32_t {
            if (s == "#0") return 0;
            if (s == "#bad") return 100000;
            return static_cast<uint32_t>(strings_temp(vm->strings, s));
        };
        vm_set_gint(*vm, o.a, handle(cs.a));
        vm_set_gint(*vm, o.bb, handle(cs.b));
        auto r = PR_ExecuteProgram(*vm, host, o.fn);
        // A want longer than one character is an error message; "1" and "0" are the result of the
        // comparison.
        if (cs.want.size() > 1) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, cs.want);
            // The bad handle is met while probe is running, so the error carries a trace, unlike
            // errors raised before a function is entered.
            EXPECT_FALSE(r.error().trace.empty());
        } else {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(vm_gfloat(*vm, o.c), cs.want == "1" ? 1.0f : 0.0f) << cs.opcode << cs.a << cs.b;
        }
    }
}

TEST(Interpreter, EntityLoadsAddressAndPointerStores) {
    ProgramBuilder b;
    b.add_system_defs();
    uint16_t health = b.field("health", zsupport::kFloat);
    // out and val are three words wide because the vector load and store share them with the
    // scalar ones.
    uint16_t ent = b.temp(), fld = b.temp(), out = b.temp(3), val = b.temp(3), ptr = b.temp();
    // Wraps one opcode in its own function, so each access can be run alone with the operands
    // currently in the globals.
    auto mk = [&](const char* name, uint16_t opcode, uint16_t x, uint16_t y, uint16_t z) {
        auto f = b.begin_function(name);
        b.op(opcode, x, y, z);
        b.ret();
        b.end_function();
        return f.number;
    };
    uint32_t load = mk("load", op::load_float, ent, fld, out);
    uint32_t loadv = mk("loadv", op::load_vector, ent, fld, out);
    uint32_t addr = mk("addr", op::address, ent, fld, ptr);
    uint32_t storep = mk("storep", op::storep_float, val, ptr, 0);
    uint32_t storepv = mk("storepv", op::storep_vector, val, ptr, 0);
    auto vm = zsupport::make_vm(b, 64, 4); // 5 slots
    RecordingHost host;
    // Words per entity. Field offsets run from 0 to E - 1, and entity n begins at word n * E of
    // the shared field storage.
    const uint32_t E = vm->edicts.entity_fields;
    const uint16_t origin = b.field_offset("origin");
    vm->edicts.set_word_float(3, health, 42);

    // Entity and field are signed here so that negative numbers can be tried and matched against
    // the error text, which prints them signed.
    struct Case {
        uint32_t fn;
        int32_t entity, field;
        std::string error; // "" succeeds
    };
    const std::vector<Case> cases = {
        {load, 3, health, ""},
        {load, 5, health, "bad entity number 5"},
        {load, -1, health, "bad entity number -1"},
        {load, 3, static_cast<int32_t>(E), "bad field offset " + std::to_string(E)},
        {load, 3, -2, "bad field offset -2"},
        {load, 9, -2, "bad entity number 9"}, // the entity is checked first
        {loadv, 3, static_cast<int32_t>(E) - 3, ""},
        {loadv, 3, static_cast<int32_t>(E) - 2, "bad field offset " + std::to_string(E - 2)},
        {addr, 3, health, ""},
        {addr, 3, static_cast<int32_t>(E), "bad field offset " + std::to_string(E)},
    };
    // With 5 slots, entity 4 is the last valid one and 5 fails. A vector load needs three words
    // inside the entity, so E - 3 is the last offset that works and E - 2 fails even though that
    // word itself exists.
    for (const Case& cs : cases) {
        vm_set_gint(*vm, ent, static_cast<uint32_t>(cs.entity));
        vm_set_gint(*vm, fld, static_cast<uint32_t>(cs.field));
        auto r = PR_ExecuteProgram(*vm, host, cs.fn);
        if (cs.error.empty()) {
            ASSERT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, cs.error);
            // An error has to unwind the call fully, because the next case runs on the same VM.
            EXPECT_TRUE(vm->frames.empty());
            EXPECT_EQ(vm->local_top, 0u);
        }
    }
    vm_set_gint(*vm, ent, 3);
    vm_set_gint(*vm, fld, health);
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, load));
    EXPECT_EQ(vm_gfloat(*vm, out), 42.0f);
    // A freed entity can still be read.
    ed_free(*vm, 3);
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, load));

    vm_set_gint(*vm, fld, origin);
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, addr));
    // A pointer is a byte offset into the field words of all entities: entity 3 times E, plus the
    // field offset, times 4 bytes per word.
    EXPECT_EQ(vm_gint(*vm, ptr), (3 * E + origin) * 4);
    // The pointer left by addr feeds the vector store, and reading the field back through loadv
    // proves that both ways of addressing reach the same words. Entity 3 is free by now, which
    // stops neither.
    set3(*vm, val, {7, 8, 9});
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, storepv));
    EXPECT_EQ(vm->edicts.word_float(3, origin + 2), 9.0f);
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, loadv));
    EXPECT_EQ(vm_gfloat(*vm, out + 1), 8.0f);

    // Field words over all slots, so valid byte pointers for a one-word store end at (total - 1) *
    // 4.
    const uint32_t total = vm->edicts.slot_count() * E;
    struct PtrCase {
        uint32_t fn, pointer;
        bool ok;
    };
    const std::vector<PtrCase> ptr_cases = {
        {storep, 6, false},         {storep, 0x80000000u, false},     {storep, (total - 1) * 4, true},
        {storep, total * 4, false}, {storepv, (total - 3) * 4, true}, {storepv, (total - 2) * 4, false},
    };
    // Pointer 6 is rejected because it is not a multiple of 4. A vector store needs three words up
    // to the end of the storage, so (total - 3) * 4 is its last valid start. The error prints the
    // pointer as signed, so 0x80000000 appears as -2147483648.
    for (const PtrCase& pc : ptr_cases) {
        vm_set_gint(*vm, ptr, pc.pointer);
        auto r = PR_ExecuteProgram(*vm, host, pc.fn);
        EXPECT_EQ(static_cast<bool>(r), pc.ok) << pc.pointer;
        if (!r) {
            EXPECT_EQ(r.error().message, "bad pointer " + std::to_string(static_cast<int32_t>(pc.pointer)));
        }
    }
}

TEST(Interpreter, JumpsTestRawBits) {
    struct Case {
        uint16_t opcode;
        float cond;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {op::if_true, 1, true},  {op::if_true, 0, false},      {op::if_true, -0.0f, true},
        {op::if_false, 0, true}, {op::if_false, -0.0f, false}, {op::if_false, kNaN, false},
    };
    // Jumps look at the bits and not at the float value. The bits of -0.0 are not zero, so if_true
    // jumps on it and if_false does not, although not_float calls the same value false.
    for (const Case& cs : cases) {
        ProgramBuilder b;
        b.add_system_defs();
        uint16_t cond = b.temp(), out = b.temp();
        uint16_t one = b.constant(1), two = b.constant(2);
        auto f = b.begin_function("j");
        auto taken = b.label();
        if (cs.opcode == op::if_true)
            b.if_true(cond, taken);
        else
            b.if_not(cond, taken);
        // out tells the two paths apart: 1 when execution falls through, 2 when the jump is taken.
        b.op(op::store_float, one, out);
        b.ret();
        b.place(taken);
        b.op(op::store_float, two, out);
        b.ret();
        b.end_function();
        auto vm = zsupport::make_vm(b);
        RecordingHost host;
        vm_set_gfloat(*vm, cond, cs.cond);
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, f.number));
        EXPECT_EQ(vm_gfloat(*vm, out), cs.jumps ? 2.0f : 1.0f) << cs.opcode << " " << cs.cond;
    }
}

TEST(Interpreter, EntryErrorsAndRunningOffTheEnd) {
    ProgramBuilder b;
    b.add_system_defs();
    // This function has no return, so after its one statement execution goes on into whatever
    // statement comes next in the program. The order of the two functions matters here, since
    // bad_op must directly follow.
    auto f = b.begin_function("falls_off");
    b.op(op::add_float, 0, 0, 0);
    b.end_function();
    auto g = b.begin_function("bad_op");
    b.op(99, 0, 0, 0);
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    // Function 0 and a number past the function table give the same message. Nothing has been
    // entered yet, so the trace is empty.
    for (uint32_t fn : {0u, 1000u}) {
        auto r = PR_ExecuteProgram(*vm, host, fn);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "PR_ExecuteProgram: NULL function");
        EXPECT_TRUE(r.error().trace.empty());
    }
    auto r = PR_ExecuteProgram(*vm, host, f.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Bad opcode 99"); // ran off into the next function's statement
    auto r2 = PR_ExecuteProgram(*vm, host, g.number);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().message, "Bad opcode 99");

    // Here the function without a return is the last one, so the next statement index lies past
    // the end of the program and must give an error instead of a read.
    ProgramBuilder last;
    last.add_system_defs();
    auto h = last.begin_function("last");
    last.op(op::add_float, 0, 0, 0);
    last.end_function();
    auto vm2 = zsupport::make_vm(last);
    auto r3 = PR_ExecuteProgram(*vm2, host, h.number);
    ASSERT_FALSE(r3);
    EXPECT_EQ(r3.error().message, "statement out of range");
    EXPECT_TRUE(vm2->frames.empty());
    EXPECT_EQ(vm2->current_function, 0u);
}

TEST(Interpreter, RunawayLoopStopsAfterBudgetWithTrace) {
    ProgramBuilder b;
    b.add_system_defs();
    auto f = b.begin_function("spin", {}, 0, "loop.zc");
    // A jump distance of 0 lands on the goto itself, so the loop can end only through the
    // statement budget.
    b.op(op::goto_, 0);
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    auto r = PR_ExecuteProgram(*vm, host, f.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "runaway loop error");
    // The trace lists the running function first, with the file name right-aligned to 12
    // characters, and closes with a line for the point where no function was active.
    ASSERT_EQ(r.error().trace.size(), 2u);
    EXPECT_EQ(r.error().trace[0], "     loop.zc : spin : statement 0");
    EXPECT_EQ(r.error().trace[1], "<NO FUNCTION>");
    EXPECT_EQ(vm_error_fmt(r.error()),
              "runaway loop error\n     loop.zc : spin : statement 0\n<NO FUNCTION>");
    EXPECT_EQ(fmt::format("{}", r.error()), vm_error_fmt(r.error())); // one way to show it
    EXPECT_EQ(zcore::error_text(r.error()), vm_error_fmt(r.error()));
    EXPECT_TRUE(vm->frames.empty());
}

TEST(Interpreter, BudgetCountsStatementsOfCallees) {
    // A loop of 3 statements per round (add, lt, if) runs until the budget is spent: 16777216
    // statements allow (16777216 - 1) / 3 full rounds plus the first fetch.
    ProgramBuilder b;
    b.add_system_defs();
    // The limit of 1e9 lies far beyond what the budget allows, so the loop condition stays true
    // until the run is stopped.
    uint16_t i = b.temp(), cond = b.temp(), limit = b.global_float("limit", 1e9f), one = b.constant(1);
    auto f = b.begin_function("count");
    auto top = b.label();
    b.place(top);
    b.op(op::add_float, i, one, i);
    b.op(op::lt_float, i, limit, cond);
    b.if_true(cond, top);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    auto r = PR_ExecuteProgram(*vm, host, f.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "runaway loop error");
    // 16777216 statements ran: rounds of three, the last one partial.
    EXPECT_EQ(vm_gfloat(*vm, i), static_cast<float>(16777216 / 3 + 1));
}

TEST(Interpreter, CallsPassParametersAndRestoreLocals) {
    ProgramBuilder b;
    b.add_system_defs();
    // sum3(vector v, float f) returns v.x + v.y + v.z + f
    auto sum = b.begin_function("sum3", {3, 1}, 1);
    // The total goes 1 + 2 = 3, then 6 with the last component, then 16 with the float argument of
    // 10.
    b.op(op::add_float, sum.parm(0), static_cast<uint16_t>(sum.parm(0) + 1), sum.local(0));
    b.op(op::add_float, sum.local(0), static_cast<uint16_t>(sum.parm(0) + 2), sum.local(0));
    b.op(op::add_float, sum.local(0), sum.parm(1), sum.local(0));
    b.ret(sum.local(0));
    b.end_function();
    uint16_t sum_fn = b.function_global("sum3");
    uint16_t v = b.constant_vector(1, 2, 3), ten = b.constant(10), out = b.temp();
    auto main = b.begin_function("main");
    // Arguments are written to fixed slots before the call: the first starts at global 4 and the
    // second at global 7. Entering sum3 copies them into its own parameter words.
    b.op(op::store_vector, v, 4);
    b.op(op::store_float, ten, 7);
    b.call(sum_fn, 2);
    // The return value must be copied out of global 1 before a later call overwrites it.
    b.op(op::store_float, 1, out);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    vm_set_gfloat(*vm, sum.local(0), 99); // saved across the call and restored
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, main.number));
    EXPECT_EQ(vm_gfloat(*vm, out), 16.0f);
    EXPECT_EQ(vm_gfloat(*vm, sum.local(0)), 99.0f);
    // Parameters belong to the saved local area too, so the 10 passed in is gone and the word
    // holds its earlier 0 again.
    EXPECT_EQ(vm_gfloat(*vm, sum.parm(1)), 0.0f);
    EXPECT_TRUE(vm->frames.empty());
    EXPECT_EQ(vm->local_top, 0u);
}

TEST(Interpreter, ParameterSizesPlaceArguments) {
    // sizes gives the words per parameter. Parameters are packed tightly in the callee, but their
    // sources are three globals apart whatever their size, so for sizes 1 and 3 the second one is
    // read from 7, 8 and 9, not from 5.
    struct Case {
        std::vector<uint8_t> sizes;
        std::vector<uint32_t> sources; // the global each local word comes from
    };
    const std::vector<Case> cases = {{{3, 1}, {4, 5, 6, 7}}, {{1, 3}, {4, 7, 8, 9}}, {{}, {}}};
    for (const Case& cs : cases) {
        ProgramBuilder b;
        b.add_system_defs();
        auto f = b.begin_function("p", cs.sizes);
        b.ret();
        b.end_function();
        // Read the local area while the callee runs: a builtin as the callee's first call would do,
        // but copying out after the call is enough since locals are restored: so check with a copy.
        auto vm = zsupport::make_vm(b);
        // Every argument global holds its own index, so the value found in a local word names the
        // global it was copied from. The range covers 8 parameters of 3 words each.
        for (uint32_t g = 4; g < 28; ++g) vm_set_gint(*vm, g, g);
        // Entering by hand, without running a statement, leaves the copied parameters in place to
        // be read. vm_leave_function would restore the old values, so it has to come after the
        // checks.
        auto s = vm_enter_function(*vm, f.number);
        ASSERT_TRUE(s);
        for (size_t k = 0; k < cs.sources.size(); ++k)
            EXPECT_EQ(vm_gint(*vm, f.parm_start + k), cs.sources[k]);
        ASSERT_TRUE(vm_leave_function(*vm));
        EXPECT_EQ(vm->local_top, 0u);
    }
}

TEST(Interpreter, RecursionRestoresLocalsAndDepthLimitHolds) {
    // fact(n): if n <= 1 return 1; return n * fact(n - 1)
    ProgramBuilder b;
    b.add_system_defs();
    uint16_t one = b.constant(1);
    auto f = b.begin_function("fact", {1}, 1);
    // A call operand is a global that contains a function number, so the function needs a constant
    // with its own number to call itself.
    uint16_t self_fn = b.constant_int(f.number);
    auto rec = b.label();
    b.op(op::le_float, f.parm(0), one, f.local(0));
    b.if_not(f.local(0), rec);
    b.ret(one);
    b.place(rec);
    // n - 1 goes straight into the first argument slot. The function's own n stays in its
    // parameter word.
    b.op(op::subtract_float, f.parm(0), one, 4);
    b.call(self_fn, 1);
    // The nested call used the same globals for its own n, so this product is right only if
    // returning restored them. With n = 5 the results come back as 1, 2, 6, 24 and 120.
    b.op(op::mul_float, f.parm(0), 1, f.local(0));
    b.ret(f.local(0));
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    struct Case {
        float n;
        std::string error;
        float want;
    };
    const std::vector<Case> cases = {
        {5, "", 120},
        {1023, "", kInf}, // 1022 nested calls below the entry: 1023 frames
        {1024, "stack overflow", 0},
    };
    // Each level adds one frame until n reaches 1, so n equals the number of frames: 1023 fit and
    // 1024 do not. The factorial of 1023 is far past the float range, hence infinity.
    for (const Case& cs : cases) {
        vm_set_gfloat(*vm, 4, cs.n);
        auto r = PR_ExecuteProgram(*vm, host, f.number);
        if (cs.error.empty()) {
            ASSERT_TRUE(r) << cs.n << r.error().message;
            EXPECT_EQ(vm_gfloat(*vm, 1), cs.want);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, cs.error);
            ASSERT_GE(r.error().trace.size(), 2u);
            // Both lines come from fact, but the innermost may have stopped at another statement,
            // so the comparison covers just the start of the line, before the statement number.
            EXPECT_EQ(r.error().trace[0].substr(0, 30), r.error().trace[1].substr(0, 30));
            EXPECT_NE(r.error().trace[0].find(" : fact : "), std::string::npos);
            EXPECT_EQ(r.error().trace.back(), "<NO FUNCTION>");
            EXPECT_TRUE(vm->frames.empty());
            EXPECT_EQ(vm->local_top, 0u);
        }
    }
}

TEST(Interpreter, LocalsStackOverflow) {
    ProgramBuilder b;
    b.add_system_defs();
    // A single activation saves 16384 words of locals. One fits on the locals stack and two do
    // not, although the frame limit is far away.
    auto big = b.begin_function("big", {}, 16384);
    uint16_t big_fn = b.constant_int(big.number);
    auto flag = b.global_float("again");
    auto skip = b.label();
    b.if_not(flag, skip);
    // The flag is cleared before the call so that a nested activation would return at once. The
    // failure therefore comes from the size of the locals, not from endless recursion.
    b.op(op::store_float, b.constant(0), flag);
    b.call(big_fn, 0);
    b.place(skip);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    // With the flag at 0 the nested call is skipped, which shows that one activation alone is
    // accepted.
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, big.number));
    vm_set_gfloat(*vm, flag, 1);
    auto r = PR_ExecuteProgram(*vm, host, big.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "PR_ExecuteProgram: locals stack overflow");
    EXPECT_EQ(vm->local_top, 0u);
}

TEST(Interpreter, CallErrorsAndBuiltins) {
    ProgramBuilder b;
    b.add_system_defs();
    uint32_t foo = b.builtin("foo", 500, 1);
    uint32_t bprint = b.builtin("bprint", 91, 1);
    // The function to call is read from a plain global, so one caller serves every case, including
    // numbers that name no function.
    uint16_t fnw = b.temp();
    auto f = b.begin_function("caller");
    // The call passes 3 arguments although both builtins declare 1, which makes the source of argc
    // visible further down.
    b.call(fnw, 3);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    struct Case {
        uint32_t fn;
        std::string error;
    };
    const std::vector<Case> cases = {
        {0, "NULL function"},
        {999, "bad function 999"},
        {foo, "unimplemented builtin #500 (foo)"},
        {bprint, ""},
    };
    for (const Case& cs : cases) {
        vm_set_gint(*vm, fnw, cs.fn);
        auto r = PR_ExecuteProgram(*vm, host, f.number);
        if (cs.error.empty()) {
            ASSERT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, cs.error);
            // A builtin or a bad number gets no line ahead of the caller, so the first trace line
            // is the function that made the call.
            EXPECT_NE(r.error().trace.at(0).find("caller"), std::string::npos);
        }
    }
    // bprint is declared with number 91 but the host is asked for 23, so numbers are translated
    // before dispatch. The three failing cases never reach the host, which leaves a single entry.
    ASSERT_EQ(host.number_calls, std::vector<uint16_t>{23});
    // For a call made by a statement, argc is the count given at the call site, not the declared
    // one.
    EXPECT_EQ(vm->argc, 3u);
    // A builtin entered directly gets its declared parameter count.
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, bprint));
    EXPECT_EQ(vm->argc, 1u);
    auto r = PR_ExecuteProgram(*vm, host, foo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "unimplemented builtin #500 (foo)");
}

TEST(Interpreter, StateSetsThinkFields) {
    ProgramBuilder b;
    b.add_system_defs();
    // The think operand holds a function number and is stored as an integer, while the frame is a
    // float.
    uint16_t frame = b.constant(7), think = b.constant_int(1);
    auto f = b.begin_function("anim");
    b.op(op::state, frame, think);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b, 64, 2);
    RecordingHost host;
    // The state opcode works on the entity in self and the clock in the time global, so both must
    // be set before the run.
    vm_set_gint(*vm, vm->ofs_self, 2);
    vm_set_gfloat(*vm, vm->ofs_time, 1.3f);
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, f.number));
    // The sum is formed in single precision and compared bit for bit, so computing 1.3 + 0.1 in
    // double and storing it differently could fail here.
    EXPECT_TRUE(same_float(vm->edicts.word_float(2, vm->field_nextthink), 1.3f + 0.1f));
    EXPECT_EQ(vm->edicts.word_float(2, vm->field_frame), 7.0f);
    EXPECT_EQ(vm->edicts.word(2, vm->field_think), 1u);
    // Two reserved slots plus the world make 2 the last valid entity, so self = 3 must fail before
    // any field is written.
    vm_set_gint(*vm, vm->ofs_self, 3);
    auto r = PR_ExecuteProgram(*vm, host, f.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "bad entity number 3");
}

TEST(Interpreter, DamageHooks) {
    ProgramBuilder b;
    b.add_system_defs();
    uint16_t five = b.constant(5);
    auto dmg = b.begin_function("T_Damage");
    b.ret(five);
    b.end_function();
    uint16_t dmg_fn = b.function_global("T_Damage");
    auto caller = b.begin_function("caller");
    b.call(dmg_fn, 0);
    // Returning global 1 passes on whatever the call left there, so the test can see whether
    // T_Damage really ran.
    b.ret(1);
    b.end_function();
    auto vm = zsupport::make_vm(b);
    // The VM finds the damage function by its name in the program, and the hooks fire for that
    // number.
    EXPECT_EQ(vm->damage_function, dmg.number);
    {
        RecordingHost host;
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, caller.number));
        EXPECT_EQ(vm_gfloat(*vm, 1), 5.0f);
        EXPECT_EQ(host.damage_enters, 1);
        EXPECT_EQ(host.damage_exits, 1);
    }
    {
        RecordingHost host;
        host.skip_damage = true;
        // The previous run left 5 in the return global. It is cleared so that a skipped call,
        // which writes nothing, can be told from one that ran.
        vm_set_gfloat(*vm, 1, 0);
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, caller.number));
        EXPECT_EQ(vm_gfloat(*vm, 1), 0.0f); // globals 1..3 untouched by the skipped call
        EXPECT_EQ(host.damage_exits, 0);
        // Entering T_Damage directly from the host side also passes through the enter hook, so the
        // count goes from 1 to 2.
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, dmg.number));
        EXPECT_EQ(host.damage_enters, 2);
    }
    {
        RecordingHost host;
        // An error from the exit hook becomes the error of the whole run, even though the function
        // body had already finished.
        host.damage_exit_error = vm_error("exit failed");
        auto r = PR_ExecuteProgram(*vm, host, caller.number);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "exit failed");
        EXPECT_FALSE(r.error().trace.empty());
        EXPECT_TRUE(vm->frames.empty());
    }
}

TEST(Interpreter, NestedRunFromABuiltinKeepsOuterFrames) {
    ProgramBuilder b;
    b.add_system_defs();
    uint32_t hook = b.builtin("hook", 0);
    b.function_record(hook).first_statement = -1000; // an extension number no table knows: by name
    uint16_t seven = b.constant(7), out = b.temp();
    auto inner = b.begin_function("inner");
    b.ret(seven);
    b.end_function();
    // The builtin is called through a global with its function number, in the same way as a
    // function made of statements.
    uint16_t hook_fn = b.constant_int(hook);
    auto outer = b.begin_function("outer");
    b.call(hook_fn, 0);
    b.op(op::store_float, 1, out);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    RecordingHost host;
    bool fail_inner = false;
    host.on_number = nullptr;
    // Binding of -1000 with an unknown number is Missing; drive the nested run through a host name.
    vm->builtins[hook].kind = BindingKind::HostName;
    vm->builtins[hook].name = std::make_shared<const std::string>("hook");
    // Starts a second run on the VM that is still executing outer. The lambda uses the locals by
    // reference, so fail_inner can be switched between the two runs.
    host.on_name = [&](Vm& v, std::string_view) -> VmResult<void> {
        size_t depth = v.frames.size();
        auto r = PR_ExecuteProgram(v, host, fail_inner ? 0 + 1000 : inner.number);
        // The inner error is handed back unchanged, and the outer run then fails with that same
        // message.
        if (!r) return r;
        // The nested run may remove just the frames it added. A builtin does not become the
        // current function, so outer is still current here and its later statements use the right
        // state.
        EXPECT_EQ(v.frames.size(), depth);
        EXPECT_EQ(v.current_function, outer.number);
        return vm_ok();
    };
    ASSERT_TRUE(PR_ExecuteProgram(*vm, host, outer.number));
    // inner's return value stays in global 1 when the builtin returns, so the 7 reaches outer as
    // the result of the call.
    EXPECT_EQ(vm_gfloat(*vm, out), 7.0f);
    fail_inner = true;
    auto r = PR_ExecuteProgram(*vm, host, outer.number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "PR_ExecuteProgram: NULL function");
    EXPECT_TRUE(vm->frames.empty());
    EXPECT_EQ(vm->current_function, 0u);
}

TEST(Interpreter, LoadStoreAndCallFamilies) {
    ProgramBuilder b;
    b.add_system_defs();
    uint16_t health = b.field("health", zsupport::kFloat);
    uint32_t probe = b.builtin("probe", 0);
    b.function_record(probe).first_statement = -1000; // bound by the test below
    uint16_t ent = b.constant_int(2), fld = b.constant_int(health), out = b.temp(), val = b.constant(9);
    uint16_t ptr = b.temp(), probe_fn = b.constant_int(probe);
    std::vector<std::pair<uint16_t, uint32_t>> loads, stores, calls;
    for (uint16_t opcode = op::load_float; opcode <= op::load_function; ++opcode) {
        // The scalar load opcodes are numbered in one run with the vector load among them. It is
        // skipped because it would read three words from a one-word field.
        if (opcode == op::load_vector) continue;
        auto f = b.begin_function("load" + std::to_string(opcode));
        b.op(opcode, ent, fld, out);
        b.ret();
        b.end_function();
        loads.emplace_back(opcode, f.number);
    }
    for (uint16_t opcode = op::storep_float; opcode <= op::storep_function; ++opcode) {
        if (opcode == op::storep_vector) continue;
        auto f = b.begin_function("storep" + std::to_string(opcode));
        // The pointer is formed in the same function, so each store runs on an address made by the
        // VM.
        b.op(op::address, ent, fld, ptr);
        b.op(opcode, val, ptr);
        b.ret();
        b.end_function();
        stores.emplace_back(opcode, f.number);
    }
    // There is one call opcode for each argument count from 0 to 8. Odd counts end in done and
    // even ones in return_, so both ways of returning are covered.
    for (uint16_t n = 0; n <= 8; ++n) {
        auto f = b.begin_function("call" + std::to_string(n));
        b.call(probe_fn, n);
        b.op(n % 2 ? op::done : op::return_, val);
        b.end_function();
        calls.emplace_back(n, f.number);
    }
    auto vm = zsupport::make_vm(b, 64, 2);
    vm->builtins[probe].kind = BindingKind::HostName;
    vm->builtins[probe].name = std::make_shared<const std::string>("probe");
    RecordingHost host;
    std::vector<uint32_t> seen_argc;
    host.on_name = [&](Vm& v, std::string_view) -> VmResult<void> {
        seen_argc.push_back(v.argc);
        return vm_ok();
    };
    for (auto [opcode, fn] : loads) {
        // The opcode itself is the stored value. It differs in each round, so a value left in out
        // by the previous load cannot pass the check.
        vm->edicts.set_word_float(2, health, static_cast<float>(opcode));
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, fn)) << opcode;
        EXPECT_EQ(vm_gfloat(*vm, out), static_cast<float>(opcode));
    }
    for (auto [opcode, fn] : stores) {
        // The field is reset first, since the 9 written by the previous store would otherwise hide
        // one that does nothing.
        vm->edicts.set_word_float(2, health, 0);
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, fn)) << opcode;
        EXPECT_EQ(vm->edicts.word_float(2, health), 9.0f) << opcode;
    }
    for (auto [n, fn] : calls) {
        // Global 1 is cleared so that the 9 must come from this function's own return.
        vm_set_gfloat(*vm, 1, 0);
        ASSERT_TRUE(PR_ExecuteProgram(*vm, host, fn)) << n;
        EXPECT_EQ(vm_gfloat(*vm, 1), 9.0f) << n; // done and return both copy their operand
    }
    EXPECT_EQ(seen_argc, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Interpreter, WorldFieldsAreReadOnlyOnceTheLevelRuns) {
    ProgramBuilder b;
    b.add_system_defs();
    uint16_t health = b.field("health", zsupport::kFloat);
    uint16_t origin = b.field("place", zsupport::kVector);
    uint16_t world = b.constant_int(0), other = b.constant_int(2), fld = b.constant_int(health);
    uint16_t vfld = b.constant_int(origin), val = b.constant(5), ptr = b.temp();
    // A constant with the byte pointer of the world's health: entity 0 starts at word 0, so the
    // offset times 4 is enough. It reaches the store without an address opcode, so a check made
    // only there would miss it.
    uint16_t forged = b.constant_int(static_cast<uint32_t>(health) * 4);
    // Builds a function that forms the address and then stores through it, the usual pair for a
    // field assignment.
    auto store = [&](std::string_view name, uint16_t ent, uint16_t field, uint16_t opcode) {
        auto f = b.begin_function(name);
        b.op(op::address, ent, field, ptr);
        b.op(opcode, val, ptr);
        b.done();
        b.end_function();
        return f.number;
    };
    uint32_t world_float = store("world_float", world, fld, op::storep_float);
    uint32_t world_vector = store("world_vector", world, vfld, op::storep_vector);
    uint32_t other_float = store("other_float", other, fld, op::storep_float);
    auto f = b.begin_function("forged");
    b.op(op::storep_float, val, forged);
    b.done();
    b.end_function();
    uint32_t forged_fn = f.number;
    auto vm = zsupport::make_vm(b, 64, 2);
    RecordingHost host;

    // Spawn functions fill the world before the level runs.
    for (uint32_t fn : {world_float, world_vector, forged_fn}) EXPECT_TRUE(PR_ExecuteProgram(*vm, host, fn));
    // Before level_running is set, the world is as writable as other entities, through a formed
    // address and through the constant pointer alike.
    EXPECT_EQ(vm->edicts.word_float(0, health), 5.0f);

    vm->level_running = true;
    for (uint32_t fn : {world_float, world_vector, forged_fn}) {
        // The refusal covers scalar and vector stores and the constant pointer, with one message
        // for all three.
        auto r = PR_ExecuteProgram(*vm, host, fn);
        ASSERT_FALSE(r) << fn;
        EXPECT_EQ(r.error().message, "assignment to world entity") << fn;
    }
    EXPECT_TRUE(PR_ExecuteProgram(*vm, host, other_float)) << "other entities stay writable";
    // Entity 2 still takes the value through the same address and store pair, so the rule depends
    // on the entity and not on the opcode.
    EXPECT_EQ(vm->edicts.word_float(2, health), 5.0f);
}
