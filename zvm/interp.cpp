// The statement interpreter, call frames and stack traces.
#include "zvm/vm.h"

#include "zcore/game_text.h"

#include "zvm/builtins.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace zvm {

namespace {

// Every failure after entry: attach the trace where it happened, then leave the Vm idle and empty.
VmError fail(Vm& vm, VmError err) {
    // The trace must be taken before the frames are cleared, and one that is already there is kept
    // because it was recorded nearer the failure. Frames of outer runs go too, so a builtin or
    // host that runs a program inside another has to pass its failure up.
    if (err.trace.empty()) err.trace = vm_stack_trace(vm);
    vm.frames.clear();
    vm.local_top = 0;
    vm.current_function = 0;
    return err;
}

// Globals are plain 32-bit words. Going through bit_cast reads the same bits as a float without an
// aliasing violation; SF is the reverse.
inline float F(const uint32_t* g, uint32_t i) {
    return std::bit_cast<float>(g[i]);
}
inline void SF(uint32_t* g, uint32_t i, float v) {
    g[i] = std::bit_cast<uint32_t>(v);
}
inline uint32_t B(bool v) {
    return v ? 0x3F800000u : 0u;
} // 1.0f or 0.0f

std::string trace_line(const Vm& vm, uint32_t function, uint32_t statement) {
    if (function == 0 || function >= vm.progs.functions.size()) return "<NO FUNCTION>";
    const ProgsFunction& f = vm.progs.functions[function];
    std::string file = zcore::utf8_lossy(progs_string_bytes(vm.progs, f.file));
    std::string name = zcore::utf8_lossy(progs_string_bytes(vm.progs, f.name));
    // Relative to the function's start: statement 125 in a function that begins at 120 prints as
    // 5. The 64-bit signed type keeps the difference from wrapping.
    int64_t rel = static_cast<int64_t>(statement) - f.first_statement;
    return fmt::format("{:>12} : {} : statement {}", file, name, rel);
}

} // namespace

// Innermost call first. The outermost frame was pushed while the Vm was idle, so a main that
// called square gives square, main and then "<NO FUNCTION>". An idle Vm gives an empty list.
std::vector<std::string> vm_stack_trace(const Vm& vm) {
    std::vector<std::string> lines;
    if (vm.frames.empty() && vm.current_function == 0) return lines;
    lines.push_back(trace_line(vm, vm.current_function, vm.current_statement));
    for (auto it = vm.frames.rbegin(); it != vm.frames.rend(); ++it)
        lines.push_back(trace_line(vm, it->function, it->statement));
    return lines;
}

namespace {

// The call and return steps without a result object on the normal path: false means `err` holds the
// failure.
inline bool enter(Vm& vm, uint32_t function, uint32_t& first, VmError& err) {
    const ProgsFunction& f = vm.progs.functions[function];
    const size_t depth = vm.frames.size();
    // The caller's statement and function are saved before either changes; leave resumes from
    // them. The push also comes before the depth check, so the trace of a failed call includes the
    // frame just added.
    vm.frames.push_back({vm.current_statement, vm.current_function});
    if (depth >= kMaxCallDepth) [[unlikely]] {
        err = vm_error_traced(vm, "stack overflow");
        return false;
    }
    const auto locals = static_cast<uint32_t>(f.locals);
    // The sum is made in 64 bits so that a large locals count can't wrap around and pass the test.
    if (static_cast<uint64_t>(vm.local_top) + locals > kLocalStackWords) [[unlikely]] {
        err = vm_error_traced(vm, "PR_ExecuteProgram: locals stack overflow");
        return false;
    }
    uint32_t* g = vm.globals.data();
    const auto start = static_cast<uint32_t>(f.parm_start);
    // Locals are a handful of words: a plain loop beats a call into the library's memcpy.
    uint32_t* const saved = vm.local_stack.data() + vm.local_top;
    // A function's locals live at fixed global words, so a recursive call would overwrite those of
    // the call still running. Their old values are put aside here and restored by leave. This must
    // come before the parameters are copied, as those land in the same words.
    for (uint32_t k = 0; k < locals; ++k) saved[k] = g[start + k];
    vm.local_top += locals;
    uint32_t dest = start;
    // Each parameter has a slot of three words, but they are packed at the destination. With sizes
    // 1 and 3 and a start of 100, slot 0 fills word 100 and slot 1 fills 101 to 103.
    for (int32_t k = 0; k < f.numparms; ++k) {
        const uint32_t src = kOfsParm0 + 3 * static_cast<uint32_t>(k);
        for (uint32_t j = 0; j < f.parm_size[k]; ++j) g[dest++] = g[src + j];
    }
    vm.current_function = function;
    first = static_cast<uint32_t>(f.first_statement);
    return true;
}

inline bool leave(Vm& vm, uint32_t& caller_statement, VmError& err) {
    if (vm.frames.empty()) [[unlikely]] {
        err = vm_error_traced(vm, "prog stack underflow");
        return false;
    }
    // The function being left is still current here, and its locals count says how much to take
    // off the stack, so current_function may change only after the restore.
    const ProgsFunction& f = vm.progs.functions[vm.current_function];
    const auto n = static_cast<uint32_t>(f.locals);
    if (vm.local_top < n) [[unlikely]] {
        err = vm_error_traced(vm, "PR_ExecuteProgram: locals stack underflow");
        return false;
    }
    // Reverses the save in enter: the top drops first, then the words from there go back into the
    // globals.
    vm.local_top -= n;
    uint32_t* const dst = vm.globals.data() + f.parm_start;
    const uint32_t* const saved = vm.local_stack.data() + vm.local_top;
    for (uint32_t k = 0; k < n; ++k) dst[k] = saved[k];
    const CallFrame fr = vm.frames.back();
    vm.frames.pop_back();
    vm.current_function = fr.function;
    vm.current_statement = fr.statement;
    caller_statement = fr.statement;
    return true;
}

} // namespace

// On failure the frame that was pushed stays in place; PR_ExecuteProgram clears it through fail.
VmResult<uint32_t> vm_enter_function(Vm& vm, uint32_t function) {
    uint32_t first = 0;
    VmError err;
    if (!enter(vm, function, first, err)) return err;
    return first;
}

VmResult<uint32_t> vm_leave_function(Vm& vm) {
    uint32_t s = 0;
    VmError err;
    if (!leave(vm, s, err)) return err;
    return s;
}

namespace {

// Runs from start until a return brings the frame count back to entry_depth. Entered from idle
// that is 0: the first call makes it 1, a nested one 2, and only the return from 1 to 0 ends the
// run. A nested run therefore stops at its own entry and leaves the outer frames alone.
VmResult<void> run(Vm& vm, VmHost& host, uint32_t start, size_t entry_depth) {
    const ProgsStatement* const code = vm.progs.statements.data();
    const auto S = static_cast<uint32_t>(vm.progs.statements.size());
    // Held for the whole run, builtin calls included, so the globals must not be reallocated while
    // a program is running. The same goes for the statements.
    uint32_t* const g = vm.globals.data();
    const uint32_t E = vm.edicts.entity_fields;
    const auto nfunctions = static_cast<uint32_t>(vm.progs.functions.size());
    // The first fetch is free; the one after the budget is spent fails.
    uint32_t remaining = kStatementBudget + 1;
    uint32_t i = start;
    VmError err; // filled only by a failing call or return step
    // The host changes it only between runs.
    const bool world_locked = vm.level_running;

    // Field words may move when a builtin allocates an entity; take their address again after calls.
    auto entity_word = [&](uint32_t ent, uint32_t fld, uint32_t width) -> VmResult<uint32_t*> {
        auto e = static_cast<int32_t>(ent);
        if (e < 0 || static_cast<uint32_t>(e) >= vm.edicts.slot_count())
            return vm_error(fmt::format("bad entity number {}", e));
        // The width is part of the test, so a three-word vector has to end inside the same entity.
        // With E = 100, offset 97 passes and 98 fails.
        auto f = static_cast<int32_t>(fld);
        if (f < 0 || static_cast<uint64_t>(f) + width > E)
            return vm_error(fmt::format("bad field offset {}", f));
        // Entities lie one after another, E words each: with E = 100, field 24 of entity 2 is word
        // 224.
        return vm.edicts.field_words.data() + static_cast<size_t>(e) * E + static_cast<uint32_t>(f);
    };
    auto pointer_word = [&](uint32_t ptr, uint32_t width) -> VmResult<uint32_t*> {
        // A pointer is a byte offset into the field words. The mask refuses negative values and
        // those not divisible by 4, so 8 means word 2 and 7 is an error.
        if ((ptr & 0x80000003u) != 0 || static_cast<uint64_t>(ptr / 4) + width > vm.edicts.field_words.size())
            return vm_error(fmt::format("bad pointer {}", static_cast<int32_t>(ptr)));
        return vm.edicts.field_words.data() + ptr / 4;
    };

    for (;;) {
        // Also catches jumps before the first statement: from statement 2, an offset of -5 gives
        // -3, which as an unsigned number is far above S.
        if (i >= S) [[unlikely]]
            return fail(vm, vm_error_traced(vm, "statement out of range"));
        const ProgsStatement st = code[i];
        // Stored before anything can fail, so the trace names this statement; enter also saves it
        // as the place to return to.
        vm.current_statement = i;
        // With a budget of 3 the counter starts at 4, three statements run and the fourth fetch
        // brings it to 0. The counter is local, so a nested run has its own budget.
        if (--remaining == 0) [[unlikely]]
            return fail(vm, vm_error("runaway loop error"));
        const uint32_t a = st.a, b = st.b, c = st.c;
        switch (st.op) {
        case 0:
        case 43: { // done, return
            // Three words are copied whatever the return type. It must happen before leave, which
            // restores the locals and could overwrite the value. The source may overlap words 1 to
            // 3, hence memmove.
            std::memmove(g + 1, g + a, 12);
            // The host is told while the function is still current and its locals are still in
            // place, with the result already in word 1. The zero test keeps an unset
            // damage_function from matching.
            if (vm.damage_function != 0 && vm.current_function == vm.damage_function) {
                if (auto r = host.on_damage_exit(vm); !r) return fail(vm, std::move(r).take_error());
            }
            uint32_t s;
            if (!leave(vm, s, err)) [[unlikely]]
                return fail(vm, std::move(err));
            if (vm.frames.size() == entry_depth) return vm_ok();
            i = s + 1;
            continue;
        }
        case 1:
            SF(g, c, F(g, a) * F(g, b));
            break;
        case 2:
            SF(g, c, (F(g, a) * F(g, b) + F(g, a + 1) * F(g, b + 1)) + F(g, a + 2) * F(g, b + 2));
            break;
        case 3: {
            // The scalar is read once up front, because the result may be written over it: with c
            // equal to a, the first store would change the factor for the other two.
            float s = F(g, a);
            SF(g, c, s * F(g, b));
            SF(g, c + 1, s * F(g, b + 1));
            SF(g, c + 2, s * F(g, b + 2));
            break;
        }
        case 4: {
            float s = F(g, b);
            SF(g, c, F(g, a) * s);
            SF(g, c + 1, F(g, a + 1) * s);
            SF(g, c + 2, F(g, a + 2) * s);
            break;
        }
        case 5:
            SF(g, c, F(g, a) / F(g, b));
            break;
        case 6:
            SF(g, c, F(g, a) + F(g, b));
            break;
        case 7:
            // Component k is stored before k + 1 is read, so the result may be the same vector as
            // an operand.
            for (uint32_t k = 0; k < 3; ++k) SF(g, c + k, F(g, a + k) + F(g, b + k));
            break;
        case 8:
            SF(g, c, F(g, a) - F(g, b));
            break;
        case 9:
            for (uint32_t k = 0; k < 3; ++k) SF(g, c + k, F(g, a + k) - F(g, b + k));
            break;
        case 10:
            g[c] = B(F(g, a) == F(g, b));
            break;
        case 11:
            g[c] = B(F(g, a) == F(g, b) && F(g, a + 1) == F(g, b + 1) && F(g, a + 2) == F(g, b + 2));
            break;
        case 12:
        case 17: {
            // Strings are compared by content, so two different handles with the same text are
            // equal. A handle that can't be resolved ends the run.
            auto sa = PR_GetString(vm.strings, static_cast<int32_t>(g[a]));
            if (!sa) return fail(vm, std::move(sa).take_error());
            auto sb = PR_GetString(vm.strings, static_cast<int32_t>(g[b]));
            if (!sb) return fail(vm, std::move(sb).take_error());
            bool eq = *sa == *sb;
            g[c] = B(st.op == 12 ? eq : !eq);
            break;
        }
        case 13:
        case 14:
            // These compare the raw words, unlike the float case, where 0.0 and -0.0 are equal
            // although their bits differ.
            g[c] = B(g[a] == g[b]);
            break;
        case 15:
            g[c] = B(!(F(g, a) == F(g, b)));
            break;
        case 16:
            g[c] = B(!(F(g, a) == F(g, b) && F(g, a + 1) == F(g, b + 1) && F(g, a + 2) == F(g, b + 2)));
            break;
        case 18:
        case 19:
            g[c] = B(g[a] != g[b]);
            break;
        case 20:
            g[c] = B(F(g, a) <= F(g, b));
            break;
        case 21:
            g[c] = B(F(g, a) >= F(g, b));
            break;
        case 22:
            g[c] = B(F(g, a) < F(g, b));
            break;
        case 23:
            g[c] = B(F(g, a) > F(g, b));
            break;
        case 24:
        case 26:
        case 27:
        case 28:
        case 29: {
            // One-word fields are copied as raw bits, so the same code serves each of these
            // opcodes whatever the field's type.
            auto w = entity_word(g[a], g[b], 1);
            if (!w) return fail(vm, std::move(w).take_error());
            g[c] = **w;
            break;
        }
        case 25: {
            auto w = entity_word(g[a], g[b], 3);
            if (!w) return fail(vm, std::move(w).take_error());
            g[c] = (*w)[0];
            g[c + 1] = (*w)[1];
            g[c + 2] = (*w)[2];
            break;
        }
        case 30: {
            // The lookup is made only for its range checks; the address it returns is not used.
            auto w = entity_word(g[a], g[b], 1);
            if (!w) return fail(vm, std::move(w).take_error());
            if (world_locked && g[a] == 0) [[unlikely]]
                return fail(vm, vm_error("assignment to world entity"));
            // Makes the byte offset that pointer_word takes apart again. With E = 100, field 24 of
            // entity 2 gives (200 + 24) * 4 = 896, and 896 / 4 is word 224. An offset, unlike a
            // real address, stays valid when the field words move.
            g[c] = (g[a] * E + g[b]) * 4;
            break;
        }
        case 31:
        case 33:
        case 34:
        case 35:
        case 36:
            // Operand a is the source and b the destination; c is not used.
            g[b] = g[a];
            break;
        case 32:
            std::memmove(g + b, g + a, 12);
            break;
        case 37:
        case 39:
        case 40:
        case 41:
        case 42: {
            // Here g[b] is the pointer and g[a] the value. The range is checked before the world
            // test and the write.
            auto w = pointer_word(g[b], 1);
            if (!w) return fail(vm, std::move(w).take_error());
            // A pointer word made up as a plain number reaches the world's fields without address.
            if (world_locked && g[b] / 4 < E) [[unlikely]]
                return fail(vm, vm_error("assignment to world entity"));
            **w = g[a];
            break;
        }
        case 38: {
            auto w = pointer_word(g[b], 3);
            if (!w) return fail(vm, std::move(w).take_error());
            if (world_locked && g[b] / 4 < E) [[unlikely]]
                return fail(vm, vm_error("assignment to world entity"));
            (*w)[0] = g[a];
            (*w)[1] = g[a + 1];
            (*w)[2] = g[a + 2];
            break;
        }
        case 44:
            // A float comparison, so -0.0 counts as zero too.
            g[c] = B(F(g, a) == 0.0f);
            break;
        case 45:
            g[c] = B(F(g, a) == 0.0f && F(g, a + 1) == 0.0f && F(g, a + 2) == 0.0f);
            break;
        case 46: {
            // Handle 0 counts as empty without a lookup; other handles are resolved, since they
            // can also name an empty string.
            if (g[a] == 0) {
                g[c] = B(true);
                break;
            }
            auto s = PR_GetString(vm.strings, static_cast<int32_t>(g[a]));
            if (!s) return fail(vm, std::move(s).take_error());
            g[c] = B(s->empty());
            break;
        }
        case 47:
        case 48:
            g[c] = B(g[a] == 0);
            break;
        case 49:
            // Tests the raw word, not a float, so -0.0 (0x80000000) takes the jump although the
            // float "not" above treats it as zero.
            if (g[a] != 0) {
                // The offset is a signed 16-bit number counted from this statement: at statement
                // 10, 0xFFFD is -3 and leads to 7. The continue skips the increment below.
                i = static_cast<uint32_t>(static_cast<int64_t>(i) + static_cast<int16_t>(b));
                continue;
            }
            break;
        case 50:
            if (g[a] == 0) {
                i = static_cast<uint32_t>(static_cast<int64_t>(i) + static_cast<int16_t>(b));
                continue;
            }
            break;
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
        case 59: {
            // The opcode itself carries the argument count: 51 is a call with none, 53 one with 2,
            // 59 one with 8. It is set before the builtin or the host is called.
            vm.argc = st.op - 51u;
            uint32_t fn = g[a];
            if (fn == 0) return fail(vm, vm_error_traced(vm, "NULL function"));
            if (fn >= nfunctions) return fail(vm, vm_error_traced(vm, fmt::format("bad function {}", fn)));
            // A builtin finishes within this call and pushes no frame here, so execution goes on
            // with the next statement.
            if (vm.builtins[fn].kind != BindingKind::Program) {
                if (auto r = vm_call_builtin(vm, host, fn); !r) return fail(vm, std::move(r).take_error());
                break;
            }
            // fn is not 0 at this point, so an unset damage_function can't match. If the host asks
            // to skip, the body does not run and no frame is pushed, so the exit hook isn't called
            // for it either.
            if (fn == vm.damage_function) {
                auto skip = host.on_damage_enter(vm);
                if (!skip) return fail(vm, std::move(skip).take_error());
                if (*skip) break;
            }
            // enter writes the callee's first statement straight into i, so the continue must
            // bypass the increment.
            if (!enter(vm, fn, i, err)) [[unlikely]]
                return fail(vm, std::move(err));
            continue;
        }
        case 60: {
            // The program can write any number to self, so it is checked before the entity's words
            // are touched.
            uint32_t self = g[vm.ofs_self];
            auto e = static_cast<int32_t>(self);
            if (e < 0 || static_cast<uint32_t>(e) >= vm.edicts.slot_count())
                return fail(vm, vm_error(fmt::format("bad entity number {}", e)));
            auto ue = static_cast<uint32_t>(e);
            // Sets the entity to think again 0.1 after the current time, with the frame from a and
            // the think function from b.
            vm.edicts.set_word_float(ue, vm.field_nextthink, F(g, vm.ofs_time) + 0.1f);
            vm.edicts.word(ue, vm.field_frame) = g[a];
            vm.edicts.word(ue, vm.field_think) = g[b];
            break;
        }
        case 61:
            // An unconditional jump has its offset in a, not in b as the conditional ones do.
            i = static_cast<uint32_t>(static_cast<int64_t>(i) + static_cast<int16_t>(a));
            continue;
        case 62:
            g[c] = B(F(g, a) != 0.0f && F(g, b) != 0.0f);
            break;
        case 63:
            g[c] = B(F(g, a) != 0.0f || F(g, b) != 0.0f);
            break;
        case 64:
            // Both floats become integers for the bit operation and the result turns back into a
            // float: 6 and 3 give 2 here, and 7 in the "or" below.
            SF(g, c, static_cast<float>(zcore::float_to_int(F(g, a)) & zcore::float_to_int(F(g, b))));
            break;
        case 65:
            SF(g, c, static_cast<float>(zcore::float_to_int(F(g, a)) | zcore::float_to_int(F(g, b))));
            break;
        default:
            return fail(vm, vm_error(fmt::format("Bad opcode {}", st.op)));
        }
        // Reached by the cases that break; jumps, program calls and returns set i themselves and
        // continue.
        ++i;
    }
}

} // namespace

VmResult<void> PR_ExecuteProgram(Vm& vm, VmHost& host, uint32_t function) {
    // Refused before anything has changed, so this error bypasses fail and leaves the frames of an
    // outer run as they were.
    if (function == 0 || function >= vm.progs.functions.size())
        return vm_error("PR_ExecuteProgram: NULL function");
    const ProgsFunction& f = vm.progs.functions[function];
    // A function with no statements of its own is a builtin. No call opcode has set the argument
    // count, so it comes from the declared parameters, limited to 0 to 8.
    if (f.first_statement <= 0) {
        vm.argc = static_cast<uint32_t>(std::clamp(f.numparms, 0, 8));
        if (auto r = vm_call_builtin(vm, host, function); !r) return fail(vm, std::move(r).take_error());
        return vm_ok();
    }
    // The same hook as for a call from program code, so the host also sees damage started from
    // outside. A skip counts as success.
    if (function == vm.damage_function) {
        auto skip = host.on_damage_enter(vm);
        if (!skip) return fail(vm, std::move(skip).take_error());
        if (*skip) return vm_ok();
    }
    vm.trace_flag = 0;
    // Must be read before vm_enter_function pushes its frame; taken afterwards, it would not match
    // when this function returns, and the run would go on past its end.
    size_t entry_depth = vm.frames.size();
    auto s = vm_enter_function(vm, function);
    if (!s) return fail(vm, std::move(s).take_error());
    return run(vm, host, *s, entry_depth);
}

} // namespace zvm
