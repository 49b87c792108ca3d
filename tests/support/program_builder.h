// ProgramBuilder: assembles game-program files (progs.dat layout) in memory for tests.
//
//   ProgramBuilder b;                       header, reserved globals 0..27, function 0, empty string 0
//   b.add_system_defs();                    self, other, world, time, v_forward/right/up globals;
//                                           classname, nextthink, frame, think, origin, angles ... fields
//   b.add_server_defs(skip, optional)       every field and global the server binds by name
//   b.str("text")                           string offset (shared for equal texts)
//   b.global_float("name", 1) / global_vector / global_string / global_entity / global_function
//   b.constant(2.5f) / constant_int(bits) / constant_string("x") / temp(words)   anonymous globals
//   b.field("health", kFloat)              entity field offset (also a field-typed global of that name)
//   b.builtin("sin", 60, numparms)          a builtin function record; returns its function number
//   auto f = b.begin_function("main", {3, 1}, 2);  parameters of 3 and 1 words, 2 more locals
//       f.parm(k) f.local(k)                global index of parameter k / extra local k
//       b.op(op::add_float, a, bb, c)       any statement
//       Label l = b.label(); b.if_not(cond, l); b.go(l); b.place(l);   jumps resolved at build()
//       b.call(fn_global, nargs) / b.ret(a) / b.done()
//   b.end_function();
//   b.function_global("main")               a global holding a function number (for call operands)
//   b.build()                               the file's bytes
//   add_brush_spawn_function(b, name, fields)   a brush entity's spawn function: fields set, its model set
//   Breaking files on purpose: patch_header_word(bytes, i, v) after build(), b.entity_field_count(n),
//   b.raw_function(rec), b.raw_global_def(type, ofs, name), b.raw_field_def(...), b.op with any operands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zsupport {

// Opcodes of the statement set.
namespace op {
enum : uint16_t {
    done = 0,
    mul_float,
    dot_vector,
    mul_float_vector,
    mul_vector_float,
    div_float,
    add_float,
    add_vector,
    subtract_float,
    subtract_vector,
    eq_float,
    eq_vector,
    eq_string,
    eq_entity,
    eq_function,
    ne_float,
    ne_vector,
    ne_string,
    ne_entity,
    ne_function,
    le_float,
    ge_float,
    lt_float,
    gt_float,
    load_float,
    load_vector,
    load_string,
    load_entity,
    load_field,
    load_function,
    address,
    store_float,
    store_vector,
    store_string,
    store_entity,
    store_field,
    store_function,
    storep_float,
    storep_vector,
    storep_string,
    storep_entity,
    storep_field,
    storep_function,
    return_,
    not_float,
    not_vector,
    not_string,
    not_entity,
    not_function,
    if_true,
    if_false,
    call0,
    call1,
    call2,
    call3,
    call4,
    call5,
    call6,
    call7,
    call8,
    state,
    goto_,
    and_,
    or_,
    bitand_,
    bitor_
};
} // namespace op

// Definition types of the file.
inline constexpr uint16_t kVoid = 0, kString = 1, kFloat = 2, kVector = 3, kEntity = 4, kField = 5,
                          kFunction = 6, kPointer = 7;

// Overwrites header word i (0..14) of a built file.
void patch_header_word(std::vector<uint8_t>& file, size_t i, int32_t v);

struct Label {
    uint32_t id = 0;
};

struct ProgFunctionRecord {
    int32_t first_statement = 0;
    int32_t parm_start = 0;
    int32_t locals = 0;
    int32_t profile = 0;
    int32_t name = 0;
    int32_t file = 0;
    int32_t numparms = 0;
    uint8_t parm_size[8] = {};
};

struct FunctionRef {
    uint32_t number = 0;
    uint16_t parm_start = 0;
    std::vector<uint16_t> parm_offsets; // global index of each parameter
    uint16_t locals_start = 0;          // first extra local
    uint16_t parm(size_t k) const { return parm_offsets.at(k); }
    uint16_t local(size_t k) const { return static_cast<uint16_t>(locals_start + k); }
};

class ProgramBuilder {
public:
    ProgramBuilder();

    // The globals and fields the VM needs to start (and those the builtins look up by name).
    ProgramBuilder& add_system_defs();
    // Every field and global the server binds by name (the system ones too, when not made yet), with the
    // types it uses, leaving out the names in `skip`; `optional_fields` adds the optional fields too.
    ProgramBuilder& add_server_defs(const std::vector<std::string>& skip = {}, bool optional_fields = true);

    int32_t str(std::string_view s);

    uint16_t global(std::string_view name, uint16_t type, std::initializer_list<uint32_t> words);
    uint16_t global_float(std::string_view name, float v = 0);
    uint16_t global_vector(std::string_view name, float x = 0, float y = 0, float z = 0);
    uint16_t global_string(std::string_view name, std::string_view text);
    uint16_t global_entity(std::string_view name, uint32_t e = 0);
    uint16_t global_function(std::string_view name, uint32_t fn);
    // The index of a global definition made earlier, by name.
    uint16_t global_index(std::string_view name) const;

    // Anonymous globals (no definition), as compilers make for constants and temporaries.
    uint16_t constant(float v);
    uint16_t constant_int(uint32_t bits);
    uint16_t constant_vector(float x, float y, float z);
    uint16_t constant_string(std::string_view text);
    uint16_t temp(uint32_t words = 1);

    // An entity field; also a field-typed global of the same name holding the offset.
    uint16_t field(std::string_view name, uint16_t type);
    uint16_t field_offset(std::string_view name) const;

    uint32_t builtin(std::string_view name, int32_t number, int32_t numparms = 0);
    FunctionRef begin_function(std::string_view name, std::vector<uint8_t> parm_sizes = {},
                               uint32_t extra_locals = 0, std::string_view file = "test.zc");
    void end_function();
    // A global holding the number of a function made earlier (for call operands).
    uint16_t function_global(std::string_view name);
    uint32_t function_number(std::string_view name) const;

    uint32_t op(uint16_t opcode, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0);
    Label label();
    void place(Label l);
    uint32_t go(Label l);
    uint32_t if_true(uint16_t cond, Label l);
    uint32_t if_not(uint16_t cond, Label l);
    uint32_t call(uint16_t fn_global, uint32_t nargs);
    uint32_t ret(uint16_t a = 0);
    uint32_t done();
    uint32_t statement_count() const { return static_cast<uint32_t>(statements_.size()); }

    // Raw records for files that break a rule on purpose.
    uint32_t raw_function(const ProgFunctionRecord& rec);
    void raw_global_def(uint16_t type, uint16_t offset, std::string_view name);
    void raw_field_def(uint16_t type, uint16_t offset, std::string_view name);
    void entity_field_count(int32_t n) { field_count_override_ = n; }
    void set_version(int32_t v) { version_ = v; }
    void set_system_crc(int32_t v) { crc_ = v; }
    ProgFunctionRecord& function_record(uint32_t number) { return functions_.at(number); }

    std::vector<uint8_t> build() const;

    uint32_t global_count() const { return static_cast<uint32_t>(globals_.size()); }

private:
    struct Stmt {
        uint16_t op, a, b, c;
        std::optional<uint32_t> label; // jump target label, resolved at build()
    };
    struct Def {
        uint16_t type, offset;
        int32_t name;
    };

    uint16_t alloc_words(std::initializer_list<uint32_t> words);

    std::string strings_;
    std::unordered_map<std::string, int32_t> string_offsets_;
    std::vector<uint32_t> globals_;
    std::vector<Def> global_defs_, field_defs_;
    std::map<std::string, uint16_t, std::less<>> global_by_name_, field_by_name_;
    std::map<std::string, uint32_t, std::less<>> function_by_name_;
    std::vector<ProgFunctionRecord> functions_;
    std::vector<Stmt> statements_;
    std::vector<std::optional<uint32_t>> labels_;
    uint32_t entity_fields_ = 0;
    std::optional<int32_t> field_count_override_;
    std::optional<uint32_t> open_function_;
    int32_t version_ = 6;
    int32_t crc_ = 5927;
};

// A spawn function as game programs write one for a brush entity: each float field set on self, then
// setmodel(self, self.model), so the entity takes its "model" key's inline model and that model's box.
// Declares the "setmodel" builtin (number 3).
void add_brush_spawn_function(ProgramBuilder& b, std::string_view name,
                              std::initializer_list<std::pair<std::string_view, float>> fields);

} // namespace zsupport
