/*
 * Runs VM builtins directly, without executing program code, and compares return words, globals,
 * entity fields, errors and host output with fixed expectations. Caller joins a small VM made from
 * a ProgramBuilder with a RecordingHost; its call methods write the parameters into globals, set
 * argc, find the operation by name and run it, and the results are read back from word 1 on. The
 * first three parameters start at words 4, 7 and 10. Integers, entity numbers and string handles
 * go in as raw bits, because storing them as float values would change them.
 */
#include "zvm/builtins.h"
#include "zvm/edict.h"

#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"

#include <array>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zvm;
using zsupport::ProgramBuilder;
using zsupport::RecordingHost;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The match is exact and case-sensitive. A miss is recorded as a test failure and yields null, so
// callers that invoke the result at once need a name that is in the table.
VmBuiltinFn op_named(std::string_view name) {
    for (const BuiltinEntry& e : vm_builtin_table())
        if (e.name == name) return e.op;
    ADD_FAILURE() << "no builtin " << name;
    return nullptr;
}

// Calls a VM builtin with float parameters (each fills the first word of its parameter; vectors take
// three consecutive parameters' worth through set_vec).
struct Caller {
    // Owned per Caller, so globals, edicts, strings and the random state start fresh with each
    // one. A test that needs state to carry over keeps one Caller across its calls.
    std::unique_ptr<Vm> vm;
    RecordingHost host;
    // The default program has the system definitions plus one float field, flags, which the entity
    // tests look up and dereference without a check. Tests that need other functions or globals
    // pass their own builder.
    explicit Caller(ProgramBuilder b =
                        [] {
                            ProgramBuilder p;
                            p.add_system_defs();
                            p.field("flags", zsupport::kFloat);
                            return p;
                        }())
        : vm(zsupport::make_vm(b)) {}
    // An argc of 99 stands for the number of values in parms. Another value is passed on as it is,
    // so a case can store a parameter the builtin is not told about: log with {8, 2} and argc 1
    // must ignore the 2 and give the natural logarithm.
    VmResult<void> call(std::string_view name, std::vector<float> parms, uint32_t argc = 99) {
        for (size_t k = 0; k < parms.size(); ++k)
            vm_set_gfloat(*vm, vm_parm_index(static_cast<uint32_t>(k)), parms[k]);
        vm->argc = argc == 99 ? static_cast<uint32_t>(parms.size()) : argc;
        return op_named(name)(*vm, host);
    }
    // Vector k fills the three words from vm_parm_index(k), so two vectors count as two parameters
    // in argc, not six.
    VmResult<void> call_vec(std::string_view name, std::vector<std::array<float, 3>> vecs) {
        for (size_t k = 0; k < vecs.size(); ++k)
            for (uint32_t j = 0; j < 3; ++j)
                vm_set_gfloat(*vm, vm_parm_index(static_cast<uint32_t>(k)) + j, vecs[k][j]);
        vm->argc = static_cast<uint32_t>(vecs.size());
        return op_named(name)(*vm, host);
    }
    // Reads the return word as a float. Builtins that return an integer, an entity or a handle
    // need vm_gint on the same word.
    float result() const { return vm_gfloat(*vm, 1); }
    std::array<float, 3> vresult() const { return {vm_gfloat(*vm, 1), vm_gfloat(*vm, 2), vm_gfloat(*vm, 3)}; }
    // The lookup is dereferenced unchecked, so the program must define the name. The components
    // sit in three consecutive words from its offset.
    std::array<float, 3> global_vec(std::string_view name) const {
        uint16_t o = progs_find_global(vm->progs, name)->offset;
        return {vm_gfloat(*vm, o), vm_gfloat(*vm, o + 1u), vm_gfloat(*vm, o + 2u)};
    }
};

// Equal bits let a NaN match an identical NaN, which == refuses, and == lets 0 match -0, whose
// bits differ. NaNs with different bits still count as different, so ScalarTable adds its own
// isnan test.
bool same(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a == b);
}

} // namespace

// Pins the size of both tables and how many of the numbers 0 to 199 have a host number, so adding
// or removing an entry needs a matching change here. Number 60 has an empty name, yet the next
// test expects it to bind to a VM builtin.
TEST(BuiltinBinding, Tables) {
    EXPECT_EQ(vm_builtin_table().size(), 79u);
    EXPECT_EQ(ext_builtin_table().size(), 75u);
    int host = 0;
    for (int n = 0; n < 200; ++n) host += builtin_host_number(n).has_value();
    EXPECT_EQ(host, 67);
    EXPECT_EQ(builtin_name(49), "ChangeYaw");
    EXPECT_EQ(builtin_name(60), "");
    EXPECT_FALSE(builtin_host_number(71));
}

// Binding depends on number and name together. Number 91 becomes host number 23 for bprint but is
// missing for shout, and say at 339 goes to the host under the name print. With number 0 the name
// decides: setorigin finds host number 2, while Setorigin differs in case and is handed to the
// host by name.
TEST(BuiltinBinding, ByNumberAndByName) {
    ProgramBuilder b;
    b.add_system_defs();
    struct Case {
        std::string name;
        int32_t number;
        BindingKind kind;
        int32_t detail; // host number, builtin number, or -1
        std::string bound_name;
    };
    const std::vector<Case> cases = {
        {"bprint", 91, BindingKind::HostNumber, 23, ""},
        {"shout", 91, BindingKind::Missing, 91, ""},
        {"sprint", 92, BindingKind::HostNumber, 24, ""},
        {"centerprint", 90, BindingKind::HostNumber, 73, ""},
        {"whatever", 60, BindingKind::VmBuiltin, -1, ""},
        {"a63", 63, BindingKind::Missing, 63, ""},
        {"a64", 64, BindingKind::Missing, 64, ""},
        {"a66", 66, BindingKind::Missing, 66, ""},
        {"ftos", 26, BindingKind::VmBuiltin, -1, ""},
        {"setorigin", 2, BindingKind::HostNumber, 2, ""},
        {"say", 339, BindingKind::HostName, -1, "print"},
        {"strcmp", 0, BindingKind::VmBuiltin, -1, ""},
        {"Ex_CenterPrint", 0, BindingKind::HostNumber, 73, ""},
        {"Setorigin", 0, BindingKind::HostName, -1, "Setorigin"},
        {"setorigin", 0, BindingKind::HostNumber, 2, ""},
        {"big", INT32_MIN + 1, BindingKind::Missing, INT32_MAX, ""},
    };
    // Function numbers in case order. They index vm->builtins, which lets the check loop pair each
    // case with its binding.
    std::vector<uint32_t> numbers;
    for (const Case& c : cases) numbers.push_back(b.builtin(c.name, c.number));
    // A raw record with two locals. Setorigin with number 0 falls back to a host name, but this
    // one must come out as Missing.
    zsupport::ProgFunctionRecord odd;
    odd.name = b.str("withlocals");
    odd.locals = 2;
    uint32_t with_locals = b.raw_function(odd);
    // Negating INT32_MIN overflows an int32_t, so no builtin number can be derived from it. The
    // record has to be changed before make_vm, which builds the VM from the builder.
    b.function_record(numbers.back()).first_statement = INT32_MIN; // not negatable
    auto vm = zsupport::make_vm(b);
    // Stops before the last case, whose record was overwritten above; that one is checked by kind
    // alone after the loop.
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
        const Case& c = cases[i];
        const BuiltinBinding& bb = vm->builtins[numbers[i]];
        EXPECT_EQ(bb.kind, c.kind) << c.name;
        // The kind says how detail is to be read, so rows that carry -1 have no number to compare.
        if (c.kind == BindingKind::HostNumber) {
            EXPECT_EQ(bb.host_number, c.detail) << c.name;
        }
        if (c.kind == BindingKind::Missing) {
            EXPECT_EQ(bb.builtin_number, c.detail) << c.name;
        }
        if (c.kind == BindingKind::HostName) {
            EXPECT_EQ(*bb.name, c.bound_name) << c.name;
        }
    }
    EXPECT_EQ(vm->builtins[numbers.back()].kind, BindingKind::Missing);
    EXPECT_EQ(vm->builtins[0].kind, BindingKind::Missing);
    EXPECT_EQ(vm->builtins[with_locals].kind, BindingKind::Missing);
    // Names that begin with ex_ are found in another letter case as well: EX_BPRINT gives 23, as
    // ex_bprint does in the next test. finaleFinished has to match exactly, and the lower-case
    // spelling gives 0.
    EXPECT_EQ(builtin_number_by_name("EX_BPRINT"), 23);
    EXPECT_EQ(builtin_number_by_name("finaleFinished"), 79);
    EXPECT_EQ(builtin_number_by_name("finalefinished"), 0);
}

// The program holds function 1, a builtin numbered 64, and function 2, which has code.
// checkbuiltin is asked about these function numbers below.
TEST(BuiltinQueries, FindCheckAndExtensions) {
    ProgramBuilder b;
    b.add_system_defs();
    b.builtin("nothing", 64);
    b.begin_function("code");
    b.ret();
    b.end_function();
    Caller c(b);
    auto str = [&](std::string_view s) {
        return static_cast<float>(0) + 0 * static_cast<float>(strings_temp(c.vm->strings, s));
    };
    (void)str;
    // The handle is written as raw bits into word 4, because Caller::call would store it as a
    // float value.
    auto find = [&](std::string_view name) {
        vm_set_gint(*c.vm, 4, static_cast<uint32_t>(strings_temp(c.vm->strings, name)));
        c.vm->argc = 1;
        EXPECT_TRUE(op_named("builtin_find")(*c.vm, c.host));
        return c.result();
    };
    EXPECT_EQ(find("strcmp"), 0);
    EXPECT_EQ(find("ex_bprint"), 23);
    EXPECT_EQ(find("cvar_string"), 448);
    EXPECT_EQ(find("sin"), 60);
    EXPECT_EQ(find("setorigin"), 2);
    // Takes a function number, not a builtin number; argc is still 1 from find. Zero, a negative
    // number and one past the last function give 0, not an error.
    auto check = [&](int32_t fn) {
        vm_set_gint(*c.vm, 4, static_cast<uint32_t>(fn));
        EXPECT_TRUE(op_named("checkbuiltin")(*c.vm, c.host));
        return c.result();
    };
    EXPECT_EQ(check(0), 0);
    EXPECT_EQ(check(1), 0); // bound as missing
    EXPECT_EQ(check(2), 1); // program function
    EXPECT_EQ(check(-1), 0);
    EXPECT_EQ(check(99), 0);
    auto ext = [&](std::string_view name) {
        vm_set_gint(*c.vm, 4, static_cast<uint32_t>(strings_temp(c.vm->strings, name)));
        EXPECT_TRUE(op_named("checkextension")(*c.vm, c.host));
        return c.result();
    };
    // ZX_FOO is known only through this host set, whereas PXF_ZC_CHECKCOMMAND answers 1 without
    // being in it.
    c.host.extensions.insert("ZX_FOO");
    EXPECT_EQ(ext("PXF_ZC_CHECKCOMMAND"), 1);
    EXPECT_EQ(ext("ZX_FOO"), 1);
    EXPECT_EQ(ext("ZX_BAR"), 0);
    // Switching extensions off overrides both sources, so the two names that just answered 1 now
    // answer 0.
    c.host.extensions_enabled = false;
    EXPECT_EQ(ext("PXF_ZC_CHECKCOMMAND"), 0);
    EXPECT_EQ(ext("ZX_FOO"), 0);
}

// The states follow state * 1103515245 + 12345 modulo 2^32, starting from 1. Each result is bits
// 16 to 30 of the new state, plus one half, over 32768: 1103527590 gives 16838, and 16838.5 /
// 32768 is 0.51387. One Caller serves the three draws because each state comes from the last.
TEST(MathBuiltins, RandomSequenceFromFreshVm) {
    Caller c;
    const float want[3] = {0.5138702392578125f, 0.1757354736328125f, 0.3086395263671875f};
    const uint32_t states[3] = {1103527590u, 2524885223u, 662824084u};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.call("random", {}));
        EXPECT_EQ(c.result(), want[i]);
        EXPECT_EQ(c.vm->random_state, states[i]);
    }
}

TEST(MathBuiltins, ScalarTable) {
    struct Case {
        std::string name;
        // Stored as float words. The itof and num_for_edict rows use bit_cast to put integer bits
        // there, since those builtins read the word as an integer.
        std::vector<float> parms;
        float want;
        uint32_t argc = 99;
    };
    // rint takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. min and max pass over a
    // later NaN, but a leading one stays. bound takes low, value, high and lets low win when the
    // limits cross: {10, 5, 1} gives 10. A negative bitshift count shifts right, and counts wrap
    // at 32: 33 acts as 1, so 1 becomes 2, and -33 shifts 1 right once to 0.
    const std::vector<Case> cases = {
        {"rint", {2.5f}, 3},
        {"rint", {-2.5f}, -3},
        {"rint", {0.49f}, 0},
        {"rint", {0}, 0},
        {"rint", {kNaN}, 0},
        {"floor", {-1.5f}, -2},
        {"ceil", {1.2f}, 2},
        {"fabs", {-0.0f}, 0},
        {"fabs", {-3}, 3},
        {"sqrt", {9}, 3},
        {"sin", {0}, 0},
        {"cos", {0}, 1},
        {"pow", {2, 10}, 1024},
        {"atan2", {1, 0}, std::atan2(1.0f, 0.0f)},
        {"asin", {1}, std::asin(1.0f)},
        {"acos", {1}, 0},
        {"atan", {0}, 0},
        {"tan", {0}, 0},
        {"log", {std::exp(2.0f)}, static_cast<float>(std::log(static_cast<double>(std::exp(2.0f))))},
        {"log", {8, 2}, 3},
        {"log", {8, 2}, static_cast<float>(std::log(8.0)), 1},
        {"min", {3, kNaN, 1}, 1},
        {"max", {3, kNaN, 1}, 3},
        {"min", {5, 1}, 5, 1},
        {"min", {kNaN, 1}, kNaN},
        {"max", {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        {"bound", {10, 5, 1}, 10},
        {"bound", {1, 5, 3}, 3},
        {"bound", {1, 2, 3}, 2},
        {"mod", {7.5f, 2}, 1.5f},
        {"mod", {-7, 3}, -1},
        {"mod", {5, 0}, 0},
        {"mod", {5, -0.0f}, 0},
        {"anglemod", {-30}, 330},
        {"anglemod", {720}, 0},
        {"anglemod", {359.5f}, 359.5f},
        {"anglemod", {1e30f}, std::fmod(1e30f, 360.0f)},
        {"bitshift", {1, 3}, 8},
        {"bitshift", {-16, -2}, -4},
        {"bitshift", {1, 33}, 2},
        {"bitshift", {1, 32}, 1},
        {"bitshift", {1, -33}, 0},
        {"bitshift", {kNaN, 4}, 0},
        {"itof", {std::bit_cast<float>(int32_t{-7})}, -7},
        {"num_for_edict", {std::bit_cast<float>(int32_t{12})}, 12},
    };
    for (const Case& cs : cases) {
        // A new VM per row keeps words left by one row from reaching the next, which matters where
        // argc is lower than the number of stored values.
        Caller c;
        ASSERT_TRUE(c.call(cs.name, cs.parms, cs.argc)) << cs.name;
        EXPECT_TRUE(same(c.result(), cs.want) || (std::isnan(c.result()) && std::isnan(cs.want)))
            << cs.name << "(" << (cs.parms.empty() ? 0 : cs.parms[0]) << ") = " << c.result() << " want "
            << cs.want;
    }
}

// Taking 360 from an infinity leaves it unchanged, so plain stepping would never end; the result
// must be NaN instead. -3e38 is finite but also too large for a step of 360 to change it, and
// still has to land in [0, 360).
TEST(MathBuiltins, AnglemodOfInfinityEnds) {
    Caller c;
    ASSERT_TRUE(c.call("anglemod", {kInf}));
    EXPECT_TRUE(std::isnan(c.result()));
    ASSERT_TRUE(c.call("anglemod", {-kInf}));
    EXPECT_TRUE(std::isnan(c.result()));
    ASSERT_TRUE(c.call("anglemod", {-3e38f}));
    EXPECT_GE(c.result(), 0.0f);
    EXPECT_LT(c.result(), 360.0f);
}

// The result of taking every 360 step one by one, in single precision.
float anglemod_by_steps(float v) {
    while (v >= 360.0f) v -= 360.0f;
    while (v < 0.0f) v += 360.0f;
    return v;
}

// For large floats a step of 360 is rounded, so the stepped result can differ from the exact
// remainder. Between 2^28 and 2^29 neighbouring floats are 32 apart, and each step really moves
// 352. The builtin has to reproduce that rounding.
TEST(MathBuiltins, AnglemodOfLargeAnglesMatchesEveryStepTakenOneByOne) {
    // Magnitudes stay below 2^32 so that the reference loops end. Beyond 2^33 floats are 1024
    // apart, a step of 360 rounds away and the value would stop moving; the 1e30 row in
    // ScalarTable therefore expects the fmod remainder.
    const float cases[] = {360.0f,        -360.0f,       -0.1f,          -720.1f,      719.99f,
                           1e7f,          -1e7f,         134217728.0f,   134217744.0f, 134218000.0f,
                           268435456.0f,  300000016.0f,  536870912.0f,   1e9f,         -1e9f,
                           1234567936.0f, 2147483648.0f, -2147483648.0f, 3e9f,         4.2e9f,
                           -4.2e9f,       2e8f + 48.0f,  -134217744.0f};
    for (float v : cases) {
        Caller c;
        ASSERT_TRUE(c.call("anglemod", {v}));
        const float want = anglemod_by_steps(v);
        EXPECT_TRUE(same(c.result(), want)) << v << " gives " << c.result() << " want " << want;
    }
}

// ScalarTable covers the result, 0. This covers the other effect: the call still succeeds, and the
// developer output holds exactly one message.
TEST(MathBuiltins, ModByZeroTellsTheDeveloper) {
    Caller c;
    ASSERT_TRUE(c.call("mod", {5, 0}));
    EXPECT_EQ(c.host.dev_text(), "PF_mod: mod by zero\n");
}

// The return word holds integer bits, so it is read with vm_gint. The fraction is cut toward zero,
// -3.9 to -3, and a value beyond the int32_t range stops at its limit.
TEST(MathBuiltins, FtoiStoresBits) {
    Caller c;
    ASSERT_TRUE(c.call("ftoi", {-3.9f}));
    EXPECT_EQ(static_cast<int32_t>(vm_gint(*c.vm, 1)), -3);
    ASSERT_TRUE(c.call("ftoi", {3e10f}));
    EXPECT_EQ(static_cast<int32_t>(vm_gint(*c.vm, 1)), INT32_MAX);
}

TEST(MathBuiltins, VectorTable) {
    struct Case {
        std::string name;
        std::vector<std::array<float, 3>> parms;
        std::array<float, 3> want;
        // When set, only the first element of want is compared, because the builtin returns one
        // float.
        bool scalar;
    };
    // Angles are cut to whole degrees before 360 is added to negative ones: (-1, -0.0001) is about
    // -179.99, becomes -179 and gives 181, while (1, -0.00001) becomes 0 and stays 0. In
    // vectoangles a vector with no horizontal part has pitch 90 when it points up and 270
    // otherwise, the zero vector included.
    const std::vector<Case> cases = {
        {"vectoyaw", {{0, 0, 5}}, {0}, true},
        {"vectoyaw", {{-1, -0.0001f, 0}}, {181}, true},
        {"vectoyaw", {{0, 1, 0}}, {90}, true},
        {"vectoyaw", {{1, -0.00001f, 0}}, {0}, true},
        // -137.999996 degrees in double precision truncates to -137, though it rounds to -138 in single.
        {"vectoyaw", {{-0.883701026f, -0.795688093f, 0}}, {223}, true},
        {"vectoangles", {{-0.883701026f, -0.795688093f, 0}}, {0, 223, 0}, false},
        {"vectoyaw", {{std::numeric_limits<float>::quiet_NaN(), 1, 0}}, {0}, true},
        {"vectoangles", {{0, 0, -1}}, {270, 0, 0}, false},
        {"vectoangles", {{0, 0, 0}}, {270, 0, 0}, false},
        {"vectoangles", {{0, 0, 1}}, {90, 0, 0}, false},
        {"vectoangles", {{1, 0, 1}}, {45, 0, 0}, false},
        {"vectoangles", {{0, -1, 0}}, {0, 270, 0}, false},
        {"normalize", {{0, 0, 0}}, {0, 0, 0}, false},
        {"normalize", {{3, 0, 4}}, {0.6f, 0, 0.8f}, false},
        {"vlen", {{3, 0, 4}}, {5}, true},
        {"crossproduct", {{1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, false},
    };
    for (const Case& cs : cases) {
        Caller c;
        ASSERT_TRUE(c.call_vec(cs.name, cs.parms)) << cs.name;
        int n = cs.scalar ? 1 : 3;
        for (int k = 0; k < n; ++k) EXPECT_FLOAT_EQ(c.vresult()[k], cs.want[k]) << cs.name << " " << k;
    }
}

TEST(MathBuiltins, ViewVectors) {
    Caller c;
    ASSERT_TRUE(c.call_vec("vectorvectors", {{0, 0, 2}}));
    EXPECT_EQ(c.global_vec("v_forward"), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(c.global_vec("v_right"), (std::array<float, 3>{0, -1, 0}));
    EXPECT_EQ(c.global_vec("v_up"), (std::array<float, 3>{-1, 0, 0}));
    // The call before left v_up at (-1, 0, 0), so zeros here show that a zero vector overwrites
    // the globals.
    ASSERT_TRUE(c.call_vec("vectorvectors", {{0, 0, 0}}));
    EXPECT_EQ(c.global_vec("v_up"), (std::array<float, 3>{0, 0, 0}));
    ASSERT_TRUE(c.call_vec("makevectors", {{0, 90, 0}}));
    auto f = c.global_vec("v_forward");
    // The cosine of 90 degrees is not exactly 0 in floating point, hence the tolerance.
    EXPECT_NEAR(f[0], 0, 1e-6);
    EXPECT_NEAR(f[1], 1, 1e-6);
    auto r = c.global_vec("v_right");
    EXPECT_NEAR(r[0], 1, 1e-6);
    // Compared exactly: the builtin must store the same floats that zcore::angle_vectors returns
    // for these angles.
    auto v = zcore::angle_vectors(30, 45, 10);
    ASSERT_TRUE(c.call_vec("makevectors", {{30, 45, 10}}));
    EXPECT_EQ(c.global_vec("v_up"), (std::array<float, 3>{v.up.x, v.up.y, v.up.z}));

    // Declares its globals by hand instead of calling add_system_defs and leaves out v_right and
    // v_up. makevectors must then fail with an error that names v_right.
    ProgramBuilder b;
    b.global_entity("self");
    b.global_float("time");
    b.global_vector("v_forward");
    for (const char* f2 : {"nextthink", "frame", "think", "classname"}) b.field(f2, zsupport::kFloat);
    Caller d(b);
    auto err = d.call_vec("makevectors", {{0, 0, 0}});
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().message, "missing global v_right");
}

TEST(EntityBuiltins, Searches) {
    Caller c;
    Vm& vm = *c.vm;
    const uint32_t flags = progs_find_field(vm.progs, "flags")->offset;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ED_Alloc(vm)); // 2..6 (1 is the client)
    // Negative zero and NaN are there to tell a comparison of bits from a comparison of float
    // values.
    vm.edicts.set_word_float(2, flags, -0.0f);
    vm.edicts.set_word_float(3, flags, 12);
    vm.edicts.set_word_float(4, flags, 3.9f);
    vm.edicts.set_word_float(5, flags, kNaN);
    ed_free(vm, 6); // freed: skipped although its field is 0
    struct Case {
        std::string name;
        int32_t start, field;
        float value;
        int32_t want;
    };
    // entity_fields is one past the last valid field offset, so a search on it must find nothing,
    // as with -1.
    const int32_t E = static_cast<int32_t>(vm.edicts.entity_fields);
    // The search begins after start and returns 0 when nothing matches. findfloat compares bits,
    // so 0 does not find -0 and a NaN finds itself. findflags cuts the field to an integer and
    // tests bits: 12 & 4 is not zero, so entity 3 matches.
    const std::vector<Case> cases = {
        {"findfloat", 0, static_cast<int32_t>(flags), 0.0f, 1}, // entity 1, the client, holds +0
        {"findfloat", 1, static_cast<int32_t>(flags), 0.0f, 0}, // -0 differs; 6 is free
        {"findfloat", 0, static_cast<int32_t>(flags), -0.0f, 2},
        {"findfloat", 0, static_cast<int32_t>(flags), kNaN, 5},
        {"findfloat", -7, static_cast<int32_t>(flags), 12, 3},
        {"findfloat", 6, static_cast<int32_t>(flags), 0, 0},
        {"findfloat", 0, E, 0, 0},
        {"findfloat", 0, -1, 0, 0},
        {"findentity", 0, static_cast<int32_t>(flags), 12, 3},
        {"findflags", 0, static_cast<int32_t>(flags), 4, 3},
        {"findflags", 3, static_cast<int32_t>(flags), 4, 0}, // 3.9 truncates to 3
        {"findflags", 0, static_cast<int32_t>(flags), kNaN, 0},
    };
    for (const Case& cs : cases) {
        vm_set_gint(vm, 4, static_cast<uint32_t>(cs.start));
        vm_set_gint(vm, 7, static_cast<uint32_t>(cs.field));
        vm_set_gfloat(vm, 10, cs.value);
        vm.argc = 3;
        ASSERT_TRUE(op_named(cs.name)(vm, c.host));
        EXPECT_EQ(static_cast<int32_t>(vm_gint(vm, 1)), cs.want)
            << cs.name << " " << cs.start << " " << cs.value;
    }
}

TEST(EntityBuiltins, NumbersFreedAndCopies) {
    Caller c;
    Vm& vm = *c.vm;
    ASSERT_TRUE(ED_Alloc(vm)); // 2
    ASSERT_TRUE(ED_Alloc(vm)); // 3
    ed_free(vm, 3);
    // edict_num and copyentity return an entity number as integer bits, while wasfreed returns a
    // float.
    auto as_int = [&] { return static_cast<int32_t>(vm_gint(vm, 1)); };
    struct Case {
        std::string name;
        float parm;
        bool bits;
        float want;
    };
    // edict_num cuts 2.7 to 2, still accepts the freed entity 3 and turns numbers outside the
    // allocated range into 0. wasfreed reports such numbers as freed.
    const std::vector<Case> cases = {
        {"edict_num", 2.7f, false, 2}, {"edict_num", -1, false, 0}, {"edict_num", 3, false, 3},
        {"edict_num", 4, false, 0},    {"wasfreed", 0, true, 0},    {"wasfreed", 3, true, 1},
        {"wasfreed", 2, true, 0},      {"wasfreed", 99, true, 1},   {"wasfreed", -1, true, 1},
    };
    for (const Case& cs : cases) {
        if (cs.bits)
            vm_set_gint(vm, 4, static_cast<uint32_t>(static_cast<int32_t>(cs.parm)));
        else
            vm_set_gfloat(vm, 4, cs.parm);
        ASSERT_TRUE(op_named(cs.name)(vm, c.host));
        float got = cs.name == "edict_num" ? static_cast<float>(as_int()) : c.result();
        EXPECT_EQ(got, cs.want) << cs.name << " " << cs.parm;
    }
    const uint32_t flags = progs_find_field(vm.progs, "flags")->offset;
    vm.edicts.set_word_float(2, flags, 77);
    // With one parameter copyentity allocates the target itself; with two, the second names an
    // existing target.
    vm_set_gint(vm, 4, 2);
    vm.argc = 1;
    ASSERT_TRUE(op_named("copyentity")(vm, c.host));
    int32_t copy = as_int();
    EXPECT_EQ(copy, 3); // freed during the first two seconds: reused at once
    EXPECT_EQ(vm.edicts.word_float(static_cast<uint32_t>(copy), flags), 77.0f);
    vm_set_gint(vm, 7, 0);
    vm.argc = 2;
    ASSERT_TRUE(op_named("copyentity")(vm, c.host)); // onto the world
    EXPECT_EQ(as_int(), 0);
    EXPECT_EQ(vm.edicts.word_float(0, flags), 77.0f);
    // argc and the source entity in word 4 are still those of the earlier calls.
    vm_set_gint(vm, 7, 500);
    ASSERT_TRUE(op_named("copyentity")(vm, c.host));
    EXPECT_EQ(as_int(), 500); // nothing copied, number returned
}

// With two edicts, the world and the one client take up the whole table, so the allocation inside
// copyentity fails and its error must come through unchanged.
TEST(EntityBuiltins, CopyWithoutRoomFails) {
    ProgramBuilder b;
    b.add_system_defs();
    auto vm = zsupport::make_vm(b, 2, 1);
    RecordingHost host;
    vm_set_gint(*vm, 4, 1);
    vm->argc = 1;
    auto r = op_named("copyentity")(*vm, host);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "ED_Alloc: no free edicts (max_edicts is 2)");
}

TEST(ProgramBuiltins, DprintBreakAndTrace) {
    Caller c;
    vm_set_gint(*c.vm, 4, static_cast<uint32_t>(strings_temp(c.vm->strings, "hello ")));
    vm_set_gint(*c.vm, 7, static_cast<uint32_t>(strings_temp(c.vm->strings, "w\xff")));
    c.vm->argc = 2;
    ASSERT_TRUE(op_named("dprint")(*c.vm, c.host));
    // The two parameters are joined without a separator, and the byte 0xFF, which is not valid
    // UTF-8, becomes the three bytes of U+FFFD.
    EXPECT_EQ(c.host.dev_text(), "hello w\xEF\xBF\xBD");
    // break reports through the error path, so here a failed call is the expected outcome.
    auto r = c.call("break", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "break statement");
    ASSERT_TRUE(c.call("traceon", {}));
    EXPECT_EQ(c.vm->trace_flag, 1);
    ASSERT_TRUE(c.call("traceoff", {}));
    EXPECT_EQ(c.vm->trace_flag, 0);
}
