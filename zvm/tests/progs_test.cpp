/*
 * Builds small program images in memory and runs them through progs_load, checking the loaded
 * tables or the exact error text. bare_header gives a header with empty lumps that tests patch
 * word by word; ProgramBuilder gives real records, some of them out of range. The ProgsLoad tests
 * cover header, lumps, optional fields, lookups and checksum, and the ProgsValidate tests probe
 * just either side of a limit. A change in message wording or in the order of checks shows up
 * here.
 */
#include "zvm/progs.h"

#include "zcore/crc.h"

#include "tests/support/byte_writer.h"
#include "tests/support/program_builder.h"

#include <gtest/gtest.h>

using namespace zvm;
using zsupport::ProgramBuilder;
namespace op = zsupport::op;

namespace {

// The result is 60 bytes, fifteen 32-bit words: version, crc and 13 zeros. Zero offsets and counts
// leave the lumps empty, so a test can append data at byte 60 and patch the words that describe
// it.
std::vector<uint8_t> bare_header(int32_t version = 6, int32_t crc = 0) {
    zsupport::ByteWriter w;
    w.i32(version).i32(crc);
    w.fill(13 * 4);
    return w.take();
}

// Folds success and failure into one string so a table of cases can hold both. It also expects
// load errors to carry an empty trace.
std::string load_error(const std::vector<uint8_t>& bytes, bool check = false) {
    auto r = progs_load(bytes, check);
    if (r) return "loaded";
    EXPECT_TRUE(r.error().trace.empty());
    return r.error().message;
}

// A program whose only function returns at statement 1.
ProgramBuilder small_program() {
    ProgramBuilder b;
    b.add_system_defs();
    b.begin_function("main");
    b.ret();
    b.end_function();
    return b;
}

} // namespace

TEST(ProgsLoad, BareHeaderLoadsWithOptionalFields) {
    auto r = progs_load(bare_header(), false);
    ASSERT_TRUE(r) << r.error().message;
    size_t names = 0;
    for (const char* n : {"alpha", "scale", "emiteffectnum", "traileffectnum", "tag_entity", "tag_index",
                          "modelflags", "colormod", "colormod_x", "colormod_y", "colormod_z"})
        names += std::string_view(n).size() + 1;
    // The size is one zero byte plus the added names with their terminators. Seven single words (0
    // to 6) and three for colormod (7 to 9) make 10; there are 11 definitions because colormod and
    // its components share words, so colormod_z is 7 + 2 = 9.
    EXPECT_EQ(r->strings.size(), 1 + names);
    EXPECT_EQ(r->entity_fields, 10u);
    EXPECT_EQ(r->field_defs.size(), 11u);
    ASSERT_NE(progs_find_field(*r, "colormod_z"), nullptr);
    EXPECT_EQ(progs_find_field(*r, "colormod_z")->offset, 9);
    EXPECT_EQ(progs_find_field(*r, "alpha")->offset, 0);
}

TEST(ProgsLoad, HeaderErrors) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool check;
        std::string message;
    };
    // 59 bytes is one short of a full header. The crc cases show that the value matters only with
    // the check flag set: 1234 fails with it and loads without.
    std::vector<uint8_t> short_file = bare_header();
    short_file.resize(59);
    std::vector<Case> cases = {
        {{}, false, "progs.dat: truncated header"},
        {short_file, false, "progs.dat: truncated header"},
        {bare_header(7), false, "progs.dat: wrong version number (7 should be 6)"},
        {bare_header(6, 1234), true, "progs.dat: system vars have been modified (crc 1234)"},
        {bare_header(6, 1234), false, "loaded"},
        {bare_header(6, 5927), true, "loaded"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.bytes, c.check), c.message) << c.message;
}

TEST(ProgsLoad, LumpErrorsNameTheOffsetWord) {
    auto good = small_program().build();
    struct Case {
        size_t word;
        int64_t delta_or_value;
        bool absolute;
        std::string message;
    };
    const int32_t size = static_cast<int32_t>(good.size());
    auto word = [&](size_t i) {
        return static_cast<int32_t>(good[4 * i] | good[4 * i + 1] << 8 | good[4 * i + 2] << 16 |
                                    good[4 * i + 3] << 24);
    };
    // Functions lump moved so it runs one byte past the end.
    int32_t fn_count = word(9);
    // Errors name a lump by its offset word even when the count is at fault: -1 in word 3 is
    // reported as lump 2. The INT32_MAX cases would overflow 32-bit arithmetic and must still
    // count as past the end. With an exact fit the records are read from the wrong place, so
    // another error is allowed there.
    std::vector<Case> cases = {
        {12, -4, true, "progs.dat: bad lump 12"},
        {3, -1, true, "progs.dat: bad lump 2"},
        {8, size - fn_count * 36 + 1, true, "progs.dat: lump 8 past end of file"},
        {8, size - fn_count * 36, true, "loaded-or-other"},
        {2, INT32_MAX, true, "progs.dat: lump 2 past end of file"},
        {5, INT32_MAX, true, "progs.dat: lump 4 past end of file"},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        zsupport::patch_header_word(bytes, c.word, static_cast<int32_t>(c.delta_or_value));
        std::string got = load_error(bytes);
        if (c.message == "loaded-or-other") {
            EXPECT_EQ(got.find("past end"), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, c.message);
        }
    }
}

TEST(ProgsLoad, StringsMustEndBeforeTheFileDoes) {
    auto bytes = bare_header();
    bytes.push_back('x');
    bytes.push_back(0);
    // The file is now 62 bytes long. Strings at 60 with size 2 end at 62, the very end, and are
    // refused; size 1 ends at 61 and loads. The byte after the lump must read 0 to end the last
    // string.
    zsupport::patch_header_word(bytes, 10, 60);
    zsupport::patch_header_word(bytes, 11, 2);
    EXPECT_EQ(load_error(bytes), "progs.dat: strings go past end of file");
    zsupport::patch_header_word(bytes, 11, 1);
    auto r = progs_load(bytes, false);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->strings[0], 'x');
    EXPECT_EQ(r->strings[1], 0);
}

TEST(ProgsLoad, DeclaredOptionalFieldKeepsItsOffset) {
    ProgramBuilder b;
    b.field("health", zsupport::kFloat);
    // health has offset 0 and alpha 1, so the loader appends just the missing fields: six floats
    // at 2 to 7, then colormod at 8 to 10, with colormod_x sharing offset 8.
    uint16_t alpha = b.field("alpha", zsupport::kFloat);
    auto r = progs_load(b.build(), false);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(progs_find_field(*r, "alpha")->offset, alpha);
    // health, alpha, six floats, colormod x3
    EXPECT_EQ(r->entity_fields, 2u + 6u + 3u);
    EXPECT_EQ(progs_find_field(*r, "colormod")->type, 3);
    EXPECT_EQ(progs_find_field(*r, "colormod_x")->offset, 8);

    // Only what the file declares counts as declared; the added fields are still found for the VM.
    ASSERT_NE(progs_find_declared_field(*r, "alpha"), nullptr);
    EXPECT_EQ(progs_find_declared_field(*r, "alpha")->offset, alpha);
    EXPECT_NE(progs_find_declared_field(*r, "health"), nullptr);
    for (const char* added : {"scale", "emiteffectnum", "traileffectnum", "tag_entity", "tag_index",
                              "modelflags", "colormod", "colormod_x", "colormod_z"}) {
        EXPECT_NE(progs_find_field(*r, added), nullptr) << added;
        EXPECT_EQ(progs_find_declared_field(*r, added), nullptr) << added;
    }
    EXPECT_EQ(progs_find_declared_field(*r, "nosuchfield"), nullptr);
}

TEST(ProgsLoad, FirstOfTwoSameNamedGlobalsWins) {
    ProgramBuilder b;
    uint16_t first = b.global_float("time");
    b.global_float("time");
    auto r = progs_load(b.build(), false);
    ASSERT_TRUE(r);
    // A repeated name resolves to the earlier definition, and names match by case, so "Time" finds
    // nothing.
    EXPECT_EQ(progs_find_global(*r, "time")->offset, first);
    EXPECT_EQ(progs_find_global(*r, "Time"), nullptr);
}

TEST(ProgsLoad, FunctionNamesAndChecksum) {
    auto b = small_program();
    auto bytes = b.build();
    auto r = progs_load(bytes, false);
    ASSERT_TRUE(r);
    // The first function the builder adds has index 1. An index past it gives an empty name rather
    // than an error.
    EXPECT_EQ(vm_function_name(*r, 1), "main");
    EXPECT_EQ(vm_function_name(*r, 2), "");
    EXPECT_EQ(progs_find_function(*r, "main"), 1u);
    EXPECT_FALSE(progs_find_function(*r, "nope"));
    // Changing any byte changes the checksum.
    auto other = bytes;
    other.back() ^= 1;
    auto r2 = progs_load(other, false);
    ASSERT_TRUE(r2);
    EXPECT_NE(r->file_crc, r2->file_crc);
}

TEST(ProgsLoad, ChecksumCoversTheWholeFile) {
    auto bytes = bare_header();
    auto r = progs_load(bytes, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->file_crc, zcore::crc16_ccitt(bytes));
    // These digits are the usual check input for a CRC. 0x29B1 belongs to polynomial 0x1021
    // started at 0xFFFF; a start of 0 would give 0x31C3, so the start value is pinned too.
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(zcore::crc16_ccitt(digits), 0x29B1);
}

TEST(ProgsValidate, Definitions) {
    struct Case {
        bool field;
        uint16_t type;
        int offset_from_end; // offset = count - this
        std::string message;
    };
    std::vector<Case> cases = {
        {true, zsupport::kFloat, 1, ""},
        {true, zsupport::kVector, 2, "progs.dat: field ofs {} out of range"},
        {true, zsupport::kVector, 3, ""},
        {false, zsupport::kVector, 3, ""},
        {false, zsupport::kVector, 2, "progs.dat: global ofs {} out of range"},
        {false, zsupport::kFloat, 0, "progs.dat: global ofs {} out of range"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        for (int i = 0; i < 4; ++i) b.field("f" + std::to_string(i), zsupport::kFloat);
        // A vector needs 3 words. With 4 field words, one at 4 - 2 = 2 would reach word 4 and
        // fails, while one at 4 - 3 = 1 ends on word 3 and loads. The limit is the file's own
        // field count, not the larger one after optional fields are added, or offset 2 would pass.
        uint32_t G = b.global_count(), E = 4;
        uint32_t ofs = (c.field ? E : G) - static_cast<uint32_t>(c.offset_from_end);
        if (c.field)
            b.raw_field_def(c.type, static_cast<uint16_t>(ofs), "probe");
        else
            b.raw_global_def(c.type, static_cast<uint16_t>(ofs), "probe");
        auto r = progs_load(b.build(), false);
        std::string want = c.message;
        if (auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, std::to_string(ofs));
        if (want.empty()) {
            EXPECT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, want);
        }
    }
}

TEST(ProgsValidate, Functions) {
    struct Case {
        zsupport::ProgFunctionRecord rec;
        std::string message; // "" loads
    };
    auto fn = [](int32_t first, int32_t start, int32_t locals, int32_t numparms, std::vector<uint8_t> sizes) {
        zsupport::ProgFunctionRecord r;
        r.first_statement = first;
        r.parm_start = start;
        r.locals = locals;
        r.numparms = numparms;
        for (size_t k = 0; k < sizes.size() && k < 8; ++k) r.parm_size[k] = sizes[k];
        return r;
    };
    const int32_t G = 28 + 30; // globals after the fixture's temp(30)
    // There are 58 globals and two statements, 0 and 1. A negative first statement skips the other
    // checks, so the first record loads whatever else it holds. Locals must end inside the
    // globals: 57 + 2 = 59 is too far. A size of 4 fails even in a slot beyond numparms. Eight
    // parameters of 3 words need 24, so start 34 ends at 58 and fits, and start 35 does not.
    std::vector<Case> cases = {
        {fn(-5, -1, -1, 20, {9, 9, 9, 9, 9, 9, 9, 9}), ""},
        {fn(1, 28, 24, 8, {3, 3, 3, 3, 3, 3, 3, 3}), ""},
        {fn(2, 0, 0, 0, {}), "progs.dat: function 1 first_statement out of range"},
        {fn(1, -1, 0, 0, {}), "progs.dat: function 1 locals out of range"},
        {fn(1, G - 1, 2, 0, {}), "progs.dat: function 1 locals out of range"},
        {fn(1, 28, 1, 9, {}), "progs.dat: function 1 numparms"},
        {fn(1, 28, 1, -1, {}), "progs.dat: function 1 numparms"},
        {fn(1, 28, 1, 2, {1, 1, 0, 0, 0, 0, 0, 4}), "progs.dat: function 1 parm sizes"},
        {fn(1, G - 24, 0, 8, {3, 3, 3, 3, 3, 3, 3, 3}), ""},
        {fn(1, G - 23, 0, 8, {3, 3, 3, 3, 3, 3, 3, 3}), "progs.dat: function 1 parm sizes"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        b.temp(30);
        b.raw_function(c.rec);
        b.op(op::return_); // statement 1
        auto r = progs_load(b.build(), false);
        if (c.message.empty()) {
            EXPECT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r) << c.message;
            EXPECT_EQ(r.error().message, c.message);
        }
    }
}

TEST(ProgsValidate, StatementOperands) {
    struct Case {
        uint16_t opcode, a, b, c;
        bool ok;
    };
    // Statement 0 is the builder's own; the probe is statement 1 of 2 (a return follows).
    const uint16_t G = 28;
    // Plain operands are global indexes and must be below 28. Branch operands are signed 16-bit
    // distances from the statement itself: 0xFFFF is -1 and lands on statement 0, 0xFFFE lands
    // before it, 1 lands on the return at 2, and 2 lands past it. The distance is in b for if_true
    // and if_false, and in a for goto_.
    std::vector<Case> cases = {
        {op::add_float, 1, 2, 3, true},
        {op::add_float, G, 0, 0, false},
        {op::add_float, 0, 0, G, false},
        {op::add_vector, G - 1, G - 1, G - 1, true},
        {200, 0, 0, 0, true}, // unknown opcodes fail only when run
        {200, 0, G, 0, false},
        {op::if_false, 1, 0xFFFF, 0, true},  // back to statement 0
        {op::if_false, 1, 0xFFFE, 0, false}, // before the start
        {op::if_true, 1, 1, 9999, true},     // c is not checked
        {op::if_true, G, 1, 0, false},
        {op::if_true, 1, 2, 0, false}, // past the end
        {op::goto_, 0, G, G, true},    // b and c not checked
        {op::goto_, 0xFFFE, 0, 0, false},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        b.op(c.opcode, c.a, c.b, c.c);
        b.op(op::return_);
        auto r = progs_load(b.build(), false);
        EXPECT_EQ(static_cast<bool>(r), c.ok) << c.opcode << " " << c.a << " " << c.b << " " << c.c;
        if (!c.ok && !r) {
            EXPECT_EQ(r.error().message, "progs.dat: statement 1 operand out of range");
        }
    }
}

TEST(ProgsValidate, NoGlobalsFailsOnFirstStatementUnlessGoto) {
    auto bytes = bare_header();
    zsupport::ByteWriter st;
    // A goto at distance 0 targets itself, which is in range, and its b and c are not checked.
    // Overwriting the low opcode byte at 60 makes it add_float, whose operand 0 is already out of
    // range with zero globals.
    st.u16(op::goto_).u16(0).u16(5).u16(5);
    bytes.insert(bytes.end(), st.data().begin(), st.data().end());
    bytes.push_back(0); // strings lump of size 0 at the end is followed by this byte
    zsupport::patch_header_word(bytes, 2, 60);
    zsupport::patch_header_word(bytes, 3, 1);
    zsupport::patch_header_word(bytes, 10, 68);
    EXPECT_TRUE(progs_load(bytes, false));
    bytes[60] = op::add_float;
    EXPECT_EQ(load_error(bytes), "progs.dat: statement 0 operand out of range");
}
