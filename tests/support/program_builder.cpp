/*
 * Assembles a program file in memory from definitions, functions and statements. Names go into one
 * string block, values into one array of 32-bit globals, and statements refer to both values and
 * variables by their index in that array. A function's code is whatever is emitted after
 * begin_function(), so calls must come in program order. Jumps carry a label id until build()
 * turns them into distances, then writes the sections and fills in the header.
 */
#include "tests/support/program_builder.h"

#include "tests/support/byte_writer.h"

#include <cstring>
#include <stdexcept>

namespace zsupport {

namespace {
// Globals are untyped 32-bit words, so a float is stored by its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
} // namespace

// Overwrites the 32-bit word with index i, low byte first; i = 2 covers bytes 8 to 11. at() throws
// when the file is too short for that word.
void patch_header_word(std::vector<uint8_t>& file, size_t i, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (size_t k = 0; k < 4; ++k) file.at(4 * i + k) = static_cast<uint8_t>(u >> (8 * k));
}

// Fills index 0 of every table with a placeholder, so real entries start at 1 and a zero can stand
// for none. The first global handed out is word 28, right after the return and parameter words.
ProgramBuilder::ProgramBuilder() {
    strings_.push_back('\0');
    string_offsets_[""] = 0;
    globals_.assign(28, 0); // 0 unused, 1..3 return value, 4..27 eight parameters
    global_defs_.push_back({kVoid, 0, 0});
    field_defs_.push_back({kVoid, 0, 0});
    functions_.push_back({});
    statements_.push_back({op::done, 0, 0, 0, std::nullopt}); // statement 0 is never a function start
}

// Names are not checked here, while add_server_defs() passes over those already defined. To use
// both, call this one first.
ProgramBuilder& ProgramBuilder::add_system_defs() {
    global_entity("self");
    global_entity("other");
    global_entity("world");
    global_float("time");
    global_vector("v_forward");
    global_vector("v_up");
    global_vector("v_right");
    field("classname", kString);
    field("model", kString);
    field("nextthink", kFloat);
    field("frame", kFloat);
    field("think", kFunction);
    field("origin", kVector);
    field("angles", kVector);
    field("spawnflags", kFloat);
    return *this;
}

// Defines fields, then optional fields if asked for, then globals, leaving out names in skip and
// names that already exist. Leaving a name out moves the fields after it to lower offsets, so get
// offsets from field_offset() rather than from the table.
ProgramBuilder& ProgramBuilder::add_server_defs(const std::vector<std::string>& skip, bool optional_fields) {
    struct Def {
        const char* name;
        uint16_t type;
    };
    // The order decides the offsets. If nothing is skipped or already defined, the first five
    // entries take one word each, origin starts five words after classname, and angles three words
    // after origin.
    static const Def kFields[] = {
        {"classname", kString},     {"model", kString},       {"frame", kFloat},
        {"think", kFunction},       {"nextthink", kFloat},    {"origin", kVector},
        {"angles", kVector},        {"modelindex", kFloat},   {"absmin", kVector},
        {"absmax", kVector},        {"ltime", kFloat},        {"movetype", kFloat},
        {"solid", kFloat},          {"oldorigin", kVector},   {"velocity", kVector},
        {"avelocity", kVector},     {"punchangle", kVector},  {"skin", kFloat},
        {"effects", kFloat},        {"mins", kVector},        {"maxs", kVector},
        {"size", kVector},          {"touch", kFunction},     {"blocked", kFunction},
        {"groundentity", kEntity},  {"health", kFloat},       {"frags", kFloat},
        {"weapon", kFloat},         {"weaponmodel", kString}, {"weaponframe", kFloat},
        {"currentammo", kFloat},    {"ammo_shells", kFloat},  {"ammo_nails", kFloat},
        {"ammo_rockets", kFloat},   {"ammo_cells", kFloat},   {"items", kFloat},
        {"takedamage", kFloat},     {"chain", kEntity},       {"view_ofs", kVector},
        {"button0", kFloat},        {"button2", kFloat},      {"impulse", kFloat},
        {"fixangle", kFloat},       {"v_angle", kVector},     {"idealpitch", kFloat},
        {"netname", kString},       {"enemy", kEntity},       {"flags", kFloat},
        {"colormap", kFloat},       {"team", kFloat},         {"teleport_time", kFloat},
        {"armortype", kFloat},      {"armorvalue", kFloat},   {"waterlevel", kFloat},
        {"watertype", kFloat},      {"ideal_yaw", kFloat},    {"yaw_speed", kFloat},
        {"goalentity", kEntity},    {"dmg_take", kFloat},     {"dmg_save", kFloat},
        {"dmg_inflictor", kEntity}, {"owner", kEntity},       {"movedir", kVector},
    };
    static const Def kOptional[] = {
        {"gravity", kFloat},        {"items2", kFloat},
        {"alpha", kFloat},          {"scale", kFloat},
        {"traileffectnum", kFloat}, {"emiteffectnum", kFloat},
        {"viewzoom", kFloat},       {"moditems", kFloat},
        {"ckeyname1", kFloat},      {"weaponismoditems", kFloat},
        {"items_zbj", kFloat},      {"worldtype", kFloat},
    };
    static const Def kGlobals[] = {
        {"self", kEntity},
        {"other", kEntity},
        {"world", kEntity},
        {"time", kFloat},
        {"v_forward", kVector},
        {"v_up", kVector},
        {"v_right", kVector},
        {"frametime", kFloat},
        {"force_retouch", kFloat},
        {"mapname", kString},
        {"deathmatch", kFloat},
        {"coop", kFloat},
        {"teamplay", kFloat},
        {"serverflags", kFloat},
        {"total_secrets", kFloat},
        {"total_monsters", kFloat},
        {"found_secrets", kFloat},
        {"killed_monsters", kFloat},
        {"parm1", kFloat},
        {"trace_allsolid", kFloat},
        {"trace_startsolid", kFloat},
        {"trace_fraction", kFloat},
        {"trace_endpos", kVector},
        {"trace_plane_normal", kVector},
        {"trace_plane_dist", kFloat},
        {"trace_ent", kEntity},
        {"trace_inopen", kFloat},
        {"trace_inwater", kFloat},
        {"msg_entity", kEntity},
        {"main", kFunction},
        {"StartFrame", kFunction},
        {"PlayerPreThink", kFunction},
        {"PlayerPostThink", kFunction},
        {"ClientKill", kFunction},
        {"ClientConnect", kFunction},
        {"PutClientInServer", kFunction},
        {"ClientDisconnect", kFunction},
        {"SetNewParms", kFunction},
        {"SetChangeParms", kFunction},
    };
    auto skipped = [&](const char* name) {
        for (const std::string& s : skip)
            if (s == name) return true;
        return false;
    };
    for (const Def& d : kFields)
        if (!skipped(d.name) && !field_by_name_.contains(d.name)) field(d.name, d.type);
    if (optional_fields)
        for (const Def& d : kOptional)
            if (!skipped(d.name) && !field_by_name_.contains(d.name)) field(d.name, d.type);
    for (const Def& d : kGlobals) {
        if (skipped(d.name) || global_by_name_.contains(d.name)) continue;
        // The one entry stands for parm1 to parm16, which get consecutive words as each takes
        // exactly one. Skipping "parm1" therefore leaves out all sixteen.
        if (std::string_view(d.name) == "parm1") {
            global_float("parm1");
            for (int k = 2; k <= 16; ++k) global_float("parm" + std::to_string(k));
        } else if (d.type == kVector) {
            // A vector needs three words and its component definitions, which the single zero word
            // below would not give it.
            global_vector(d.name);
        } else {
            global(d.name, d.type, {0});
        }
    }
    return *this;
}

// Returns the offset of the text in the string block, adding it with a terminator only the first
// time. On a new builder "self" lands at 1 and a following "other" at 6, after four letters and a
// zero byte. Offsets stay valid because the block only grows.
int32_t ProgramBuilder::str(std::string_view s) {
    auto it = string_offsets_.find(std::string(s));
    if (it != string_offsets_.end()) return it->second;
    auto at = static_cast<int32_t>(strings_.size());
    strings_.append(s);
    strings_.push_back('\0');
    string_offsets_.emplace(std::string(s), at);
    return at;
}

// Appends the words as one consecutive run and returns the index of the first. Statement operands
// and definitions hold 16-bit indices, so the array may not pass 65535 words; the check comes
// before the insert, so a throw leaves it unchanged.
uint16_t ProgramBuilder::alloc_words(std::initializer_list<uint32_t> words) {
    if (globals_.size() + words.size() > 0xFFFF) throw std::length_error("program builder: globals full");
    auto at = static_cast<uint16_t>(globals_.size());
    globals_.insert(globals_.end(), words.begin(), words.end());
    return at;
}

// Adds both a definition for the file and an entry for global_index(); the unnamed constants and
// temporaries have neither.
uint16_t ProgramBuilder::global(std::string_view name, uint16_t type, std::initializer_list<uint32_t> words) {
    uint16_t at = alloc_words(words);
    global_defs_.push_back({type, at, str(name)});
    global_by_name_.emplace(std::string(name), at);
    return at;
}

uint16_t ProgramBuilder::global_float(std::string_view name, float v) {
    return global(name, kFloat, {float_bits(v)});
}
// The components get definitions but no entry for global_index(). To reach y or z, look up the
// vector and add 1 or 2 to its index.
uint16_t ProgramBuilder::global_vector(std::string_view name, float x, float y, float z) {
    uint16_t at = global(name, kVector, {float_bits(x), float_bits(y), float_bits(z)});
    // Compilers also declare the components, which dumps and saves skip by their "_x" suffix.
    const char* suffix[3] = {"_x", "_y", "_z"};
    for (uint16_t k = 0; k < 3; ++k)
        global_defs_.push_back({kFloat, static_cast<uint16_t>(at + k), str(std::string(name) + suffix[k])});
    return at;
}
uint16_t ProgramBuilder::global_string(std::string_view name, std::string_view text) {
    return global(name, kString, {static_cast<uint32_t>(str(text))});
}
uint16_t ProgramBuilder::global_entity(std::string_view name, uint32_t e) {
    return global(name, kEntity, {e});
}
uint16_t ProgramBuilder::global_function(std::string_view name, uint32_t fn) {
    return global(name, kFunction, {fn});
}

// Throws for an unknown name, so a misspelt one stops the test at once instead of yielding word 0.
uint16_t ProgramBuilder::global_index(std::string_view name) const {
    auto it = global_by_name_.find(name);
    if (it == global_by_name_.end())
        throw std::out_of_range("program builder: no global " + std::string(name));
    return it->second;
}

// Each call takes a new word, even for a value used before. Statements that write to one constant
// thus leave the others alone, but every call counts towards the limit in alloc_words().
uint16_t ProgramBuilder::constant(float v) {
    return alloc_words({float_bits(v)});
}
// Stores the bits as given, for field offsets and function numbers. constant_int(1) holds 1, where
// constant(1) holds 0x3F800000.
uint16_t ProgramBuilder::constant_int(uint32_t bits) {
    return alloc_words({bits});
}
uint16_t ProgramBuilder::constant_vector(float x, float y, float z) {
    return alloc_words({float_bits(x), float_bits(y), float_bits(z)});
}
uint16_t ProgramBuilder::constant_string(std::string_view text) {
    return alloc_words({static_cast<uint32_t>(str(text))});
}
// Reserves zeroed words in a row. With words = 0 nothing is reserved, and the result is the index
// that the next allocation will get.
uint16_t ProgramBuilder::temp(uint32_t words) {
    auto at = static_cast<uint16_t>(globals_.size());
    for (uint32_t i = 0; i < words; ++i) alloc_words({0});
    return at;
}

// Returns the field's offset in words within an entity, not a global index. A vector at offset 5
// takes 5, 6 and 7, and the next field starts at 8. The field also gets a global of the same name
// holding the offset, but global_index() does not find that one; use field_offset() for lookups.
uint16_t ProgramBuilder::field(std::string_view name, uint16_t type) {
    auto ofs = static_cast<uint16_t>(entity_fields_);
    field_defs_.push_back({type, ofs, str(name)});
    field_by_name_.emplace(std::string(name), ofs);
    entity_fields_ += type == kVector ? 3 : 1;
    if (type == kVector) {
        const char* suffix[3] = {"_x", "_y", "_z"};
        for (uint16_t k = 0; k < 3; ++k)
            field_defs_.push_back(
                {kFloat, static_cast<uint16_t>(ofs + k), str(std::string(name) + suffix[k])});
    }
    uint16_t g = alloc_words({ofs});
    global_defs_.push_back({kField, g, str(name)});
    return ofs;
}

uint16_t ProgramBuilder::field_offset(std::string_view name) const {
    auto it = field_by_name_.find(name);
    if (it == field_by_name_.end()) throw std::out_of_range("program builder: no field " + std::string(name));
    return it->second;
}

// Adds a function without statements. The negated number in first_statement marks it as a builtin:
// number 3 is stored as -3. The result is an index into the function table, unrelated to the
// builtin number.
uint32_t ProgramBuilder::builtin(std::string_view name, int32_t number, int32_t numparms) {
    ProgFunctionRecord rec;
    rec.first_statement = -number;
    rec.name = str(name);
    rec.file = str("builtins.zc");
    rec.numparms = numparms;
    // Each parameter is declared three words wide, which is the room it has in globals 4 to 27. A
    // negative numparms is stored as it is and sets no sizes.
    for (int k = 0; k < 8 && k < numparms; ++k) rec.parm_size[k] = 3;
    auto n = static_cast<uint32_t>(functions_.size());
    functions_.push_back(rec);
    function_by_name_.emplace(std::string(name), n);
    return n;
}

// Reserves one block of globals for parameters and locals and starts the function at the next
// statement. With sizes {1, 3}, two extra locals and 40 globals in use, the parameters are at 40
// and 41, the locals start at 44, and the block ends at 45. Both checks come before any change to
// the builder.
FunctionRef ProgramBuilder::begin_function(std::string_view name, std::vector<uint8_t> parm_sizes,
                                           uint32_t extra_locals, std::string_view file) {
    if (open_function_) throw std::logic_error("program builder: function already open");
    if (parm_sizes.size() > 8) throw std::invalid_argument("program builder: at most 8 parameters");
    FunctionRef ref;
    ref.number = static_cast<uint32_t>(functions_.size());
    ref.parm_start = static_cast<uint16_t>(globals_.size());
    uint32_t words = 0;
    for (uint8_t s : parm_sizes) {
        ref.parm_offsets.push_back(static_cast<uint16_t>(ref.parm_start + words));
        words += s;
    }
    ref.locals_start = static_cast<uint16_t>(ref.parm_start + words);
    words += extra_locals;
    // The offsets above were worked out from the old size of the array, so nothing may allocate
    // globals between reading parm_start and this call.
    temp(words);

    ProgFunctionRecord rec;
    rec.first_statement = static_cast<int32_t>(statements_.size());
    rec.parm_start = ref.parm_start;
    rec.locals = static_cast<int32_t>(words);
    rec.name = str(name);
    rec.file = str(file);
    rec.numparms = static_cast<int32_t>(parm_sizes.size());
    for (size_t k = 0; k < parm_sizes.size(); ++k) rec.parm_size[k] = parm_sizes[k];
    functions_.push_back(rec);
    // The name is known before the body is written, so a function can call itself through
    // function_global().
    function_by_name_.emplace(std::string(name), ref.number);
    open_function_ = ref.number;
    return ref;
}

// Emits nothing: the body must already end with done() or ret(), since the next function's
// statements follow directly.
void ProgramBuilder::end_function() {
    open_function_.reset();
}

uint32_t ProgramBuilder::function_number(std::string_view name) const {
    auto it = function_by_name_.find(name);
    if (it == function_by_name_.end())
        throw std::out_of_range("program builder: no function " + std::string(name));
    return it->second;
}

// Puts the function's number in a new global, the form call() expects. The function must already
// be defined, or the lookup throws, so callees come before callers.
uint16_t ProgramBuilder::function_global(std::string_view name) {
    return constant_int(function_number(name));
}

uint32_t ProgramBuilder::op(uint16_t opcode, uint16_t a, uint16_t b, uint16_t c) {
    statements_.push_back({opcode, a, b, c, std::nullopt});
    return static_cast<uint32_t>(statements_.size() - 1);
}

// The id is an index into labels_, and the entry stays empty until place(). Jumps may use the
// label before that.
Label ProgramBuilder::label() {
    labels_.push_back(std::nullopt);
    return Label{static_cast<uint32_t>(labels_.size() - 1)};
}

// Binds the label to the statement emitted next. Placing it again moves every jump that uses it,
// as targets are read only in build().
void ProgramBuilder::place(Label l) {
    labels_.at(l.id) = static_cast<uint32_t>(statements_.size());
}

// The operand is left zero and the label id kept beside it; build() puts the distance in a for
// this jump and in b for the conditional ones.
uint32_t ProgramBuilder::go(Label l) {
    statements_.push_back({op::goto_, 0, 0, 0, l.id});
    return static_cast<uint32_t>(statements_.size() - 1);
}
uint32_t ProgramBuilder::if_true(uint16_t cond, Label l) {
    statements_.push_back({op::if_true, cond, 0, 0, l.id});
    return static_cast<uint32_t>(statements_.size() - 1);
}
uint32_t ProgramBuilder::if_not(uint16_t cond, Label l) {
    statements_.push_back({op::if_false, cond, 0, 0, l.id});
    return static_cast<uint32_t>(statements_.size() - 1);
}
// The opcodes call0 to call8 follow each other, so the argument count selects one by addition. The
// caller first stores the arguments at globals 4, 7, 10 and so on; the result is in globals 1 to
// 3.
uint32_t ProgramBuilder::call(uint16_t fn_global, uint32_t nargs) {
    if (nargs > 8) throw std::invalid_argument("program builder: at most 8 arguments");
    return op(static_cast<uint16_t>(op::call0 + nargs), fn_global);
}
uint32_t ProgramBuilder::ret(uint16_t a) {
    return op(op::return_, a);
}
uint32_t ProgramBuilder::done() {
    return op(op::done);
}

// Takes the record unchecked and does not register its name. function_number() cannot find it, so
// pass the returned number to constant_int() to call it.
uint32_t ProgramBuilder::raw_function(const ProgFunctionRecord& rec) {
    functions_.push_back(rec);
    return static_cast<uint32_t>(functions_.size() - 1);
}
// Adds only the definition: no words are reserved and the offset is not checked, so it can overlap
// other globals or lie outside them.
void ProgramBuilder::raw_global_def(uint16_t type, uint16_t offset, std::string_view name) {
    global_defs_.push_back({type, offset, str(name)});
}
// Leaves entity_fields_ as it is, so the entity does not grow to hold this field.
void ProgramBuilder::raw_field_def(uint16_t type, uint16_t offset, std::string_view name) {
    field_defs_.push_back({type, offset, str(name)});
}

// Writes the sections one after another, noting each one's offset and count in the header array
// just before its data. The builder is not changed, so more can be added and built again.
std::vector<uint8_t> ProgramBuilder::build() const {
    ByteWriter w;
    // Keeps room for the fifteen header words, whose values are known only once every section is
    // written.
    w.fill(60);
    std::vector<int32_t> header(15, 0);
    header[0] = version_;
    header[1] = crc_;

    header[2] = static_cast<int32_t>(w.size());
    header[3] = static_cast<int32_t>(statements_.size());
    for (size_t i = 0; i < statements_.size(); ++i) {
        // Works on a copy, so the stored jump keeps its label for a later build.
        Stmt s = statements_[i];
        if (s.label) {
            auto target = labels_.at(*s.label);
            if (!target) throw std::logic_error("program builder: label never placed");
            // Distances count from the jump itself. A jump at statement 10 to a label at 14 stores
            // 4; to a label at 7 it stores -3, which is 65533 in the 16-bit operand.
            auto dist = static_cast<uint16_t>(static_cast<int32_t>(*target) - static_cast<int32_t>(i));
            if (s.op == op::goto_)
                s.a = dist;
            else
                s.b = dist;
        }
        w.u16(s.op).u16(s.a).u16(s.b).u16(s.c);
    }
    header[4] = static_cast<int32_t>(w.size());
    header[5] = static_cast<int32_t>(global_defs_.size());
    for (const Def& d : global_defs_) w.u16(d.type).u16(d.offset).i32(d.name);
    header[6] = static_cast<int32_t>(w.size());
    // The null field definition at index 0 only exists beside real fields: with no entity words it
    // would itself lie outside the entity.
    const size_t first_field = field_defs_.size() == 1 ? 1 : 0;
    header[7] = static_cast<int32_t>(field_defs_.size() - first_field);
    for (size_t i = first_field; i < field_defs_.size(); ++i)
        w.u16(field_defs_[i].type).u16(field_defs_[i].offset).i32(field_defs_[i].name);
    header[8] = static_cast<int32_t>(w.size());
    header[9] = static_cast<int32_t>(functions_.size());
    for (const ProgFunctionRecord& f : functions_) {
        w.i32(f.first_statement).i32(f.parm_start).i32(f.locals).i32(f.profile).i32(f.name).i32(f.file);
        w.i32(f.numparms).bytes(f.parm_size, 8);
    }
    header[10] = static_cast<int32_t>(w.size());
    header[11] = static_cast<int32_t>(strings_.size());
    w.str(strings_);
    header[12] = static_cast<int32_t>(w.size());
    header[13] = static_cast<int32_t>(globals_.size());
    for (uint32_t g : globals_) w.u32(g);
    header[14] = field_count_override_ ? *field_count_override_ : static_cast<int32_t>(entity_fields_);

    std::vector<uint8_t> out = w.take();
    for (size_t i = 0; i < 15; ++i) patch_header_word(out, i, header[i]);
    return out;
}

// Writes a function that sets the given float fields on self and then calls setmodel with self and
// its model. The global "self", the field "model" and every listed field must be defined
// beforehand, or the lookups throw.
void add_brush_spawn_function(ProgramBuilder& b, std::string_view name,
                              std::initializer_list<std::pair<std::string_view, float>> fields) {
    b.builtin("setmodel", 3, 2);
    const uint16_t self = b.global_index("self"), ptr = b.temp();
    b.begin_function(name);
    for (const auto& [field, value] : fields) {
        // Puts a pointer to the field in ptr, and the next statement stores through it. One ptr
        // serves all fields because each pointer is used up before the next is made.
        b.op(op::address, self, b.constant_int(b.field_offset(field)), ptr);
        b.op(op::storep_float, b.constant(value), ptr);
    }
    // Arguments go to globals 4 and 7, since parameters lie three words apart even when they fill
    // only one.
    b.op(op::store_entity, self, 4);
    b.op(op::load_string, self, b.constant_int(b.field_offset("model")), 7);
    b.call(b.function_global("setmodel"), 2);
    b.done();
    b.end_function();
}

} // namespace zsupport
