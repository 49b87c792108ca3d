/*
 * Decides which implementation stands behind every function of a loaded program and dispatches
 * calls to it. vm_bind_builtins runs bind_one over the function table, giving one binding per
 * function index, and vm_call_builtin later switches on the kind of that binding. The three tables
 * are consulted in a fixed order: the VM's own builtins, then the classic host numbers, then the
 * extension names. The ops functions at the end let a program query the same tables and bindings
 * at run time.
 */
#include "zvm/builtins.h"

#include "zvm/builtin_ops.h"

#include <array>
#include <fmt/format.h>

namespace zvm {

namespace {

using namespace ops;

// Number 0 marks a row reachable by name only, such as findentity, which shares its operation with
// findfloat. Searches stop at the first match, so a non-zero number must not be used twice. The
// bare function names resolve to zvm::ops ahead of C library functions such as floor or strlen in
// the global namespace.
const BuiltinEntry kVmBuiltins[] = {
    {"makevectors", 1, makevectors},
    {"break", 6, break_},
    {"random", 7, random},
    {"normalize", 9, normalize},
    {"vlen", 12, vlen},
    {"vectoyaw", 13, vectoyaw},
    {"dprint", 25, dprint},
    {"ftos", 26, ftos},
    {"vtos", 27, vtos},
    {"traceon", 29, traceon},
    {"traceoff", 30, traceoff},
    {"rint", 36, rint},
    {"floor", 37, floor},
    {"ceil", 38, ceil},
    {"fabs", 43, fabs},
    {"vectoangles", 51, vectoangles},
    {"sin", 60, sin},
    {"cos", 61, cos},
    {"sqrt", 62, sqrt},
    {"etos", 65, etos},
    {"stof", 81, stof},
    {"min", 94, min},
    {"max", 95, max},
    {"bound", 96, bound},
    {"pow", 97, pow},
    {"findfloat", 98, findfloat},
    {"findentity", 0, findfloat},
    {"checkextension", 99, checkextension},
    {"checkbuiltin", 0, checkbuiltin},
    {"builtin_find", 100, builtin_find},
    {"anglemod", 102, anglemod},
    {"strlen", 114, strlen},
    {"strcat", 115, strcat},
    {"substring", 116, substring},
    {"stov", 117, stov},
    {"strzone", 118, strzone},
    {"strunzone", 119, strunzone},
    {"bitshift", 218, bitshift},
    {"strstrofs", 221, strstrofs},
    {"str2chr", 222, str2chr},
    {"chr2str", 223, chr2str},
    {"strconv", 224, strconv},
    {"strpad", 225, strpad},
    {"infoadd", 226, infoadd},
    {"infoget", 227, infoget},
    {"strncmp", 228, strncmp},
    {"strcmp", 0, strcmp},
    {"strcasecmp", 229, strcasecmp},
    {"strncasecmp", 230, strncasecmp},
    {"strtrim", 0, strtrim},
    {"mod", 245, mod},
    {"stoi", 259, stoi},
    {"itos", 260, itos},
    {"stoh", 261, stoh},
    {"htos", 262, htos},
    {"ftoi", 0, ftoi},
    {"itof", 0, itof},
    {"crossproduct", 0, crossproduct},
    {"wasfreed", 353, wasfreed},
    {"copyentity", 400, copyentity},
    {"vectorvectors", 432, vectorvectors},
    {"tokenize", 441, tokenize},
    {"argv", 442, argv},
    {"argc", 0, argc},
    {"findflags", 449, findflags},
    {"edict_num", 459, edict_num},
    {"asin", 471, asin},
    {"acos", 472, acos},
    {"atan", 473, atan},
    {"atan2", 474, atan2},
    {"tan", 475, tan},
    {"strtolower", 480, strtolower},
    {"strtoupper", 481, strtoupper},
    {"strreplace", 484, strreplace},
    {"strireplace", 485, strireplace},
    {"num_for_edict", 512, num_for_edict},
    {"tokenize_console", 514, tokenize_console},
    {"log", 532, log},
    {"sprintf", 627, sprintf},
};
// Stops the build when the row count changes, so a row lost or added by accident is noticed;
// update the number together with the table.
static_assert(std::size(kVmBuiltins) == 79);

// Index = number; empty names are the numbers that are not classic host builtins.
constexpr std::array<std::string_view, 81> kHostNames = {
    "",
    "makevectors",
    "setorigin",
    "setmodel",
    "setsize",
    "",
    "break",
    "random",
    "sound",
    "normalize",
    "error",
    "objerror",
    "vlen",
    "vectoyaw",
    "spawn",
    "remove",
    "traceline",
    "checkclient",
    "find",
    "precache_sound",
    "precache_model",
    "stuffcmd",
    "findradius",
    "bprint",
    "sprint",
    "dprint",
    "ftos",
    "vtos",
    "coredump",
    "traceon",
    "traceoff",
    "eprint",
    "walkmove",
    "",
    "droptofloor",
    "lightstyle",
    "rint",
    "floor",
    "ceil",
    "",
    "checkbottom",
    "pointcontents",
    "",
    "fabs",
    "aim",
    "cvar",
    "localcmd",
    "nextent",
    "particle",
    "ChangeYaw",
    "",
    "vectoangles",
    "WriteByte",
    "WriteChar",
    "WriteShort",
    "WriteLong",
    "WriteCoord",
    "WriteAngle",
    "WriteString",
    "WriteEntity",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "movetogoal",
    "precache_file",
    "makestatic",
    "changelevel",
    "",
    "cvar_set",
    "centerprint",
    "ambientsound",
    "precache_model2",
    "precache_sound2",
    "precache_file2",
    "setspawnparms",
    "finaleFinished",
    "localsound",
};

// The host implements these and is called by name; the number serves only to find that name. A
// number also present in the VM table or among the classic host numbers would never be reached
// here, as bind_one looks there first.
const ExtBuiltinEntry kExtBuiltins[] = {
    {"registercvar", 93},
    {"fopen", 110},
    {"fclose", 111},
    {"fgets", 112},
    {"fputs", 113},
    {"cl_localsound", 177},
    {"clientstat", 232},
    {"globalstat", 233},
    {"frameforname", 276},
    {"frameduration", 277},
    {"frametoname", 284},
    {"checkcommand", 294},
    {"clearscene", 300},
    {"addentities", 301},
    {"addentity", 302},
    {"setproperty", 303},
    {"renderscene", 304},
    {"dynamiclight_add", 305},
    {"getproperty", 309},
    {"project", 310},
    {"unproject", 311},
    {"drawline", 315},
    {"iscachedpic", 316},
    {"precache_pic", 317},
    {"drawgetimagesize", 318},
    {"freepic", 319},
    {"drawcharacter", 320},
    {"drawrawstring", 321},
    {"drawpic", 322},
    {"drawfill", 323},
    {"drawsetcliparea", 324},
    {"drawresetcliparea", 325},
    {"drawstring", 326},
    {"stringwidth", 327},
    {"drawsubpic", 328},
    {"getstati", 330},
    {"getstatf", 331},
    {"getstats", 332},
    {"setmodelindex", 333},
    {"modelnameforindex", 334},
    {"particleeffectnum", 335},
    {"trailparticles", 336},
    {"pointparticles", 337},
    {"print", 339},
    {"setcursormode", 343},
    {"getinputstate", 345},
    {"getplayerkeyvalue", 348},
    {"isdemo", 349},
    {"registercommand", 352},
    {"serverkey", 354},
    {"readbyte", 360},
    {"readchar", 361},
    {"readshort", 362},
    {"readlong", 363},
    {"readcoord", 364},
    {"readangle", 365},
    {"readstring", 366},
    {"readfloat", 367},
    {"readentitynum", 368},
    {"te_particlerain", 409},
    {"te_particlesnow", 410},
    {"getsurfacenumpoints", 434},
    {"getsurfacepoint", 435},
    {"getsurfacenormal", 436},
    {"getsurfacetexture", 437},
    {"getsurfacenearpoint", 438},
    {"getsurfaceclippedpoint", 439},
    {"clientcommand", 440},
    {"cvar_string", 448},
    {"pointsound", 483},
    {"getsurfacepointattribute", 486},
    {"getentity", 504},
    {"gettime", 519},
    {"getsurfacenumtriangles", 628},
    {"getsurfacetriangle", 629},
};
static_assert(std::size(kExtBuiltins) == 75);

BuiltinBinding vm_binding(VmBuiltinFn op) {
    BuiltinBinding b;
    b.kind = BindingKind::VmBuiltin;
    b.op = op;
    return b;
}
BuiltinBinding host_number_binding(uint16_t n) {
    BuiltinBinding b;
    b.kind = BindingKind::HostNumber;
    b.host_number = n;
    return b;
}
// The name is copied into shared storage, so the binding does not depend on the caller's string
// and copies of the binding share one allocation.
BuiltinBinding host_name_binding(std::string_view name) {
    BuiltinBinding b;
    b.kind = BindingKind::HostName;
    b.name = std::make_shared<const std::string>(name);
    return b;
}
// Keeps the number so that the error raised on a call can report it.
BuiltinBinding missing_binding(int32_t n) {
    BuiltinBinding b;
    b.kind = BindingKind::Missing;
    b.builtin_number = n;
    return b;
}

// The sign of first_statement selects the route: positive is code in the program itself, negative
// is a builtin number, zero is a builtin looked up by name. For example, -25 finds dprint in the
// VM table, -23 binds host number 23, -110 binds the host name fopen, and -5 matches no table and
// becomes Missing.
BuiltinBinding bind_one(const Progs& progs, uint32_t index) {
    const ProgsFunction& f = progs.functions[index];
    std::string name = vm_function_name(progs, index);
    if (f.first_statement > 0) {
        BuiltinBinding b;
        b.kind = BindingKind::Program;
        return b;
    }
    if (f.first_statement < 0) {
        // Negating INT32_MIN would overflow; no table holds such a number anyway.
        int64_t wide = -static_cast<int64_t>(f.first_statement);
        // Only INT32_MIN gets here, as its negation is one more than INT32_MAX.
        if (wide > INT32_MAX) return missing_binding(INT32_MIN);
        auto n = static_cast<int32_t>(wide);
        // These numbers are redirected to the classic ones only when the function's name agrees;
        // under another name they are looked up as they stand.
        if (n == 91 && name == "bprint")
            n = 23;
        else if (n == 92 && name == "sprint")
            n = 24;
        else if (n == 90 && name == "centerprint")
            n = 73;
        // The VM's own version wins over the host's: number 1 is in both tables, and makevectors
        // runs here. Rows numbered 0 cannot match, because n is at least 1.
        for (const BuiltinEntry& e : kVmBuiltins)
            if (e.number == n) return vm_binding(e.op);
        if (auto h = builtin_host_number(n)) return host_number_binding(*h);
        for (const ExtBuiltinEntry& e : kExtBuiltins)
            if (e.number == n) return host_name_binding(e.name);
        return missing_binding(n);
    }
    // Function 0 and functions that declare parameters or locals of their own are not taken as
    // builtins by name, so they bind as Missing with number 0.
    if (index == 0 || f.parm_start != 0 || f.locals != 0) return missing_binding(0);
    for (const BuiltinEntry& e : kVmBuiltins)
        if (e.name == name) return vm_binding(e.op);
    if (uint16_t h = builtin_number_by_name(name)) return host_number_binding(h);
    // A name that no table knows is still bound, which leaves it to the host to resolve when the
    // call is made.
    return host_name_binding(name);
}

} // namespace

std::span<const BuiltinEntry> vm_builtin_table() {
    return kVmBuiltins;
}
std::span<const ExtBuiltinEntry> ext_builtin_table() {
    return kExtBuiltins;
}

// The result has one entry per function in table order, because vm_call_builtin and checkbuiltin
// index it by function number.
std::vector<BuiltinBinding> vm_bind_builtins(const Progs& progs) {
    std::vector<BuiltinBinding> out;
    out.reserve(progs.functions.size());
    for (uint32_t i = 0; i < progs.functions.size(); ++i) out.push_back(bind_one(progs, i));
    return out;
}

// Returns 0 when nothing matches, which is free for that use because number 0 names no builtin.
// The ex_ aliases ignore case but the classic names do not: "EX_BPRINT" gives 23, while
// "changeyaw" gives 0 because the table holds "ChangeYaw".
uint16_t builtin_number_by_name(std::string_view name) {
    std::string lower(name);
    // Lowers ASCII letters by hand, so the locale cannot change which aliases match.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::pair<std::string_view, uint16_t> kAliases[] = {{"ex_bprint", 23},
                                                                         {"ex_sprint", 24},
                                                                         {"ex_localsound", 80},
                                                                         {"ex_centerprint", 73},
                                                                         {"ex_finalefinished", 79}};
    for (const auto& [alias, n] : kAliases)
        if (lower == alias) return n;
    // The empty-name test keeps an empty query from matching one of the gaps.
    for (uint16_t n = 1; n < kHostNames.size(); ++n)
        if (!kHostNames[n].empty() && kHostNames[n] == name) return n;
    return 0;
}

// Accepts 1 to 80 except the gaps: 23 comes back as 23, while 0, 5, 33 and 81 give nullopt. The
// range test comes first, so a negative number is never cast to an index.
std::optional<uint16_t> builtin_host_number(int32_t number) {
    if (number < 1 || number >= static_cast<int32_t>(kHostNames.size())) return std::nullopt;
    if (kHostNames[static_cast<size_t>(number)].empty()) return std::nullopt;
    return static_cast<uint16_t>(number);
}

// Gives an empty name both for a gap and for a number past the table's end.
std::string_view builtin_name(uint16_t number) {
    return number < kHostNames.size() ? kHostNames[number] : "";
}

// The function index is used unchecked, so the caller must pass one below vm.builtins.size().
VmResult<void> vm_call_builtin(Vm& vm, VmHost& host, uint32_t function) {
    const BuiltinBinding& b = vm.builtins[function];
    switch (b.kind) {
    case BindingKind::VmBuiltin:
        return b.op(vm, host);
    case BindingKind::HostNumber:
        return host.call_builtin_by_number(vm, b.host_number, function);
    case BindingKind::HostName: {
        // The shared_ptr is copied because b refers into vm.builtins; the name stays alive even if
        // that vector changes during the host call.
        std::shared_ptr<const std::string> name = b.name; // held for the call
        return host.call_builtin_by_name(vm, *name);
    }
    case BindingKind::Missing:
        // An unimplemented builtin fails when it is called, not when it is bound, so a program may
        // declare one and test it with checkbuiltin first.
        return vm_error_traced(vm, fmt::format("unimplemented builtin #{} ({})", b.builtin_number,
                                               vm_function_name(vm.progs, function)));
    case BindingKind::Program:
        // A function with code in the program does not belong here and falls through to the
        // internal error.
        break;
    }
    return vm_error_traced(vm, fmt::format("internal error: function {} is not a builtin", function));
}

namespace ops {

VmResult<void> checkextension(Vm& vm, VmHost& host) {
    // With the query switched off the answer is 0 for any name, and the parameter is not even
    // read.
    if (!host.checkextension_enabled()) {
        vm_return_float(vm, 0);
        return vm_ok();
    }
    ZCORE_TRY(auto name, vm_global_text(vm, vm_parm_index(0)));
    // This one name is answered here without asking the host.
    bool yes = name == "PXF_ZC_CHECKCOMMAND" || host.has_extension(name);
    vm_return_float(vm, yes ? 1.0f : 0.0f);
    return vm_ok();
}

// The parameter is a function index, not a builtin number. The signed comparison rejects 0 and
// negative values, which as uint32_t would be very large. A function with code in the program also
// answers 1, as its kind is not Missing.
VmResult<void> checkbuiltin(Vm& vm, VmHost&) {
    auto f = static_cast<uint32_t>(vm_parm_int(vm, 0));
    bool yes =
        static_cast<int32_t>(f) > 0 && f < vm.builtins.size() && vm.builtins[f].kind != BindingKind::Missing;
    vm_return_float(vm, yes ? 1.0f : 0.0f);
    return vm_ok();
}

// Searches in the order bind_one uses, with 0 meaning not found yet: "dprint" gives 25 from the VM
// table, "bprint" 23 from the host names, "fopen" 110 from the extensions.
VmResult<void> builtin_find(Vm& vm, VmHost&) {
    ZCORE_TRY(auto name, vm_global_text(vm, vm_parm_index(0)));
    int32_t found = 0;
    for (const BuiltinEntry& e : kVmBuiltins)
        if (e.number != 0 && e.name == name) {
            found = e.number;
            break;
        }
    if (found == 0) found = builtin_number_by_name(name);
    if (found == 0)
        for (const ExtBuiltinEntry& e : kExtBuiltins)
            if (e.name == name) {
                found = e.number;
                break;
            }
    vm_return_float(vm, static_cast<float>(found));
    return vm_ok();
}

} // namespace ops

} // namespace zvm
