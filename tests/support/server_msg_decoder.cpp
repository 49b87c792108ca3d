/*
 * Turns a buffer of server messages into lists of named fields and replays those lists into
 * per-entity state. decode_server_messages() runs a Decoder, which reads an id, then its body,
 * through a bounds-checked Cursor; a table describes the plain bodies and separate methods read
 * the flag-driven ones. Coordinate and angle widths, and which ids are legal, depend on a
 * DecoderContext that svc_serverinfo rewrites midstream, so messages must be decoded in order and
 * the returned context handed to the next call. Bad input stops decoding with an error string
 * beside the messages read so far. EntityTracker::apply() then lays the messages over baselines
 * and earlier states.
 */
#include "tests/support/server_msg_decoder.h"

#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace zsupport {

namespace {

// Unwinds from any depth of field reading straight to Decoder::run(), so the readers need no error
// returns of their own.
struct Truncated : std::runtime_error {
    Truncated() : std::runtime_error("message truncated") {}
};

// Reads little-endian values from bytes it does not own, so the buffer must outlive it. A read
// that would pass the end throws Truncated before the position moves.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
    size_t pos() const { return pos_; }
    bool done() const { return pos_ >= b_.size(); }
    uint32_t u8() {
        need(1);
        return b_[pos_++];
    }
    // The narrowing cast brings the sign back: byte 0xFF reads as -1.
    int32_t i8() { return static_cast<int8_t>(u8()); }
    uint32_t u16() {
        need(2);
        // The low byte comes first: 0x34 0x12 gives 0x1234. Both bytes are read before the
        // position moves, so the expression does not depend on evaluation order.
        uint32_t v = b_[pos_] | (uint32_t{b_[pos_ + 1]} << 8);
        pos_ += 2;
        return v;
    }
    int32_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        need(4);
        // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        uint32_t v = b_[pos_] | (uint32_t{b_[pos_ + 1]} << 8) | (uint32_t{b_[pos_ + 2]} << 16) |
                     (uint32_t{b_[pos_ + 3]} << 24);
        pos_ += 4;
        return v;
    }
    float f32() {
        uint32_t bits = u32();
        float f;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not
        // 1065353216.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string str() {
        std::string out;
        for (;;) {
            // Goes through u8(), so a string with no zero byte before the end of the buffer throws
            // Truncated instead of returning the part read.
            uint32_t c = u8();
            if (c == 0) return out;
            out.push_back(static_cast<char>(c));
        }
    }
    std::string rest() {
        std::string out(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.end());
        // Leaves the cursor at the end, so a message with a Rest field is the last one run() sees
        // in the buffer.
        pos_ = b_.size();
        return out;
    }
    uint32_t peek_u32() const {
        if (b_.size() - pos_ < 4) throw Truncated();
        return b_[pos_] | (uint32_t{b_[pos_ + 1]} << 8) | (uint32_t{b_[pos_ + 2]} << 16) |
               (uint32_t{b_[pos_ + 3]} << 24);
    }

private:
    void need(size_t n) const {
        // pos_ never exceeds the size, so the unsigned subtraction cannot wrap; writing the test
        // as pos_ + n would lose that guarantee for a huge n.
        if (b_.size() - pos_ < n) throw Truncated();
    }
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

// Wire encodings. Coord, Angle, Angle16 and Position take their width from the current protocol
// flags, String runs to a zero byte, Rest takes what is left, and the others have a fixed size.
enum class F : uint8_t {
    Byte,
    Char,
    Short,
    UShort,
    Long,
    Float,
    String,
    Coord,
    Angle,
    Angle16,
    Position,
    Rest
};

// For a Position, the name is only a stem: "origin" yields origin_x, origin_y and origin_z.
struct FieldSpec {
    F kind;
    const char* name;
};

// The fields stand in wire order, since they are read one after another with nothing in the data
// to tell them apart.
struct Layout {
    uint32_t id;
    const char* name;
    std::vector<FieldSpec> fields;
};

// Messages whose fields never depend on flags in the message itself.
const std::vector<Layout>& plain_layouts() {
    // message() searches this table before its switch, so an id listed here hides a switch case
    // for the same id. A message whose body depends on its own flags belongs in the switch.
    static const std::vector<Layout> table = {
        {1, "svc_nop", {}},
        {2, "svc_disconnect", {}},
        {3, "svc_updatestat", {{F::Byte, "stat"}, {F::Long, "value"}}},
        {4, "svc_version", {{F::Long, "protocol"}}},
        {5, "svc_setview", {{F::UShort, "entity"}}},
        {7, "svc_time", {{F::Float, "time"}}},
        {8, "svc_print", {{F::String, "text"}}},
        {9, "svc_stufftext", {{F::String, "text"}}},
        {10, "svc_setangle", {{F::Angle, "angle_x"}, {F::Angle, "angle_y"}, {F::Angle, "angle_z"}}},
        {12, "svc_lightstyle", {{F::Byte, "style"}, {F::String, "pattern"}}},
        {13, "svc_updatename", {{F::Byte, "slot"}, {F::String, "name"}}},
        {14, "svc_updatefrags", {{F::Byte, "slot"}, {F::Short, "frags"}}},
        {16, "svc_stopsound", {{F::UShort, "entity_channel"}}},
        {17, "svc_updatecolors", {{F::Byte, "slot"}, {F::Byte, "color"}}},
        {18,
         "svc_particle",
         {{F::Position, "origin"},
          {F::Char, "dir_x"},
          {F::Char, "dir_y"},
          {F::Char, "dir_z"},
          {F::Byte, "count"},
          {F::Byte, "color"}}},
        {19, "svc_damage", {{F::Byte, "armor"}, {F::Byte, "blood"}, {F::Position, "from"}}},
        {24, "svc_setpause", {{F::Byte, "paused"}}},
        {25, "svc_signonnum", {{F::Byte, "stage"}}},
        {26, "svc_centerprint", {{F::String, "text"}}},
        {27, "svc_killedmonster", {}},
        {28, "svc_foundsecret", {}},
        {29,
         "svc_spawnstaticsound",
         {{F::Position, "origin"}, {F::Byte, "sound"}, {F::Byte, "volume"}, {F::Byte, "attenuation"}}},
        {30, "svc_intermission", {}},
        {31, "svc_finale", {{F::String, "text"}}},
        {32, "svc_cdtrack", {{F::Byte, "track"}, {F::Byte, "loop"}}},
        {33, "svc_sellscreen", {}},
        {34, "svc_cutscene", {{F::String, "text"}}},
        {37, "svc_skybox", {{F::String, "name"}}},
        {40, "svc_bf", {}},
        {41,
         "svc_fog",
         {{F::Byte, "density"}, {F::Byte, "red"}, {F::Byte, "green"}, {F::Byte, "blue"}, {F::Short, "time"}}},
        {44,
         "svc_spawnstaticsound2",
         {{F::Position, "origin"}, {F::UShort, "sound"}, {F::Byte, "volume"}, {F::Byte, "attenuation"}}},
        {51, "svc_updatestatbyte", {{F::Byte, "stat"}, {F::Byte, "value"}}},
        {52, "svc_stringevent", {{F::String, "text"}}},
        {54, "svc_precache", {{F::UShort, "index"}, {F::String, "name"}}},
        {60,
         "svc_trailparticles",
         {{F::UShort, "entity"}, {F::UShort, "effect"}, {F::Position, "start"}, {F::Position, "end"}}},
        {61,
         "svc_pointparticles",
         {{F::UShort, "effect"}, {F::Position, "origin"}, {F::Position, "velocity"}, {F::UShort, "count"}}},
        {62, "svc_pointparticles1", {{F::UShort, "effect"}, {F::Position, "origin"}}},
        {78, "svc_updatestringstat", {{F::Byte, "stat"}, {F::String, "value"}}},
        {79, "svc_updatefloatstat", {{F::Byte, "stat"}, {F::Float, "value"}}},
        {83, "svc_cszcdata", {{F::Rest, "data"}}},
    };
    return table;
}

// Decodes one buffer. The cursor and the context move forward together: a svc_serverinfo changes
// how the messages right after it in the same buffer are read.
class Decoder {
public:
    Decoder(std::span<const uint8_t> bytes, DecoderContext ctx) : c_(bytes), ctx_(ctx) {}

    // Stops at the first problem, because without a known length for the bad message the start of
    // the next one cannot be found. Messages completed before it stay in the result.
    DecodeResult run() {
        DecodeResult r;
        uint32_t previous = 0;
        try {
            while (!c_.done()) {
                size_t at = c_.pos();
                uint32_t id = c_.u8();
                DecodedMessage m;
                m.id = id;
                m.offset = at;
                // Ids with the top bit set are not ids at all: the low seven bits are already the
                // first flags of an entity update.
                if (id & 0x80) {
                    classic_update(m, id);
                } else if (!message(m, id)) {
                    r.error = fmt::format("Illegible server message {} (previous was {})", id, previous);
                    break;
                }
                // Runs only after the whole body is read. A message that breaks a limit is still
                // added to the result, unlike an illegible or truncated one, which is dropped.
                if (auto bad = check(m)) {
                    r.error = *bad;
                    r.messages.push_back(std::move(m));
                    break;
                }
                previous = id;
                r.messages.push_back(std::move(m));
            }
        } catch (const Truncated& t) {
            r.error = t.what();
        }
        // Set on the error paths too, so the caller gets the context as far as decoding came,
        // including changes by a svc_serverinfo that failed its check.
        r.context = ctx_;
        return r;
    }

private:
    // The reader's own limits on values, as the client enforces them.
    std::optional<std::string> check(const DecodedMessage& m) {
        switch (m.id) {
        case 11:
            // Only bits 0x08 and 0x20 are accepted, and the error shows just the surplus: flags
            // 0x0A leave 0x02.
            if (ctx_.pxf2 & ~0x28u)
                return fmt::format("Server returned PXF2 protocol extensions that are not supported (0x{:x})",
                                   ctx_.pxf2 & ~0x28u);
            if (ctx_.pxfx & ~0x40000000u)
                return fmt::format("Server returned PXF1 protocol extensions that are not supported (0x{:x})",
                                   ctx_.pxfx & ~0x40000000u);
            // Reached only when both extension words pass; later slot checks use this count.
            slots_ = static_cast<uint32_t>(m.num("slots"));
            return std::nullopt;
        case 6:
            if (m.num("entity") >= 32001)
                return fmt::format("CL_ParseStartSoundPacket: ent = {}", m.num("entity"));
            // Only the 16-bit form can reach 2048, so the byte form needs no test.
            if ((m.num("mask") & 0x10) && m.num("sound") >= 2048)
                return fmt::format("CL_ParseStartSoundPacket: {} > MAX_SOUNDS", m.num("sound"));
            return std::nullopt;
        case 12:
            if (m.num("style") >= 64) return std::string("svc_lightstyle > MAX_LIGHTSTYLES");
            return std::nullopt;
        case 13:
        case 14:
        case 17:
            // Slots count from 0: with 16 slots, 15 passes and 16 fails.
            if (m.num("slot") >= slots_)
                return std::string("CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD");
            return std::nullopt;
        case 25:
            // Stages must strictly rise. Starting from 0, stage 1 passes, a second 1 fails, and a
            // jump from 1 to 3 is allowed.
            if (m.num("stage") <= signon_)
                return fmt::format("Received signon {} when at {}", m.num("stage"), signon_);
            signon_ = static_cast<int32_t>(m.num("stage"));
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // Fills both number views, so num() and real() each work on an integer field; the text stays
    // empty.
    static void put(DecodedMessage& m, std::string name, int64_t v) {
        m.fields.push_back({std::move(name), v, double(v), {}});
    }
    static void putf(DecodedMessage& m, std::string name, double v) {
        // The whole-number view of a float field; values no integer can hold read as 0 there.
        bool fits = std::isfinite(v) && v > -9.2e18 && v < 9.2e18;
        // The cast drops the fraction, so 1.75 has the whole view 1. Casting a double outside the
        // int64_t range is undefined, which is why such values, infinities and NaN are replaced
        // first.
        m.fields.push_back({std::move(name), fits ? static_cast<int64_t>(v) : 0, v, {}});
    }
    static void puts(DecodedMessage& m, std::string name, std::string s) {
        m.fields.push_back({std::move(name), 0, 0, std::move(s)});
    }

    // The first matching flag wins, so 0x10 beats 0x80 and 0x08. The forms take 4, 4, 3 and, by
    // default, 2 bytes; choosing the wrong one shifts every later read. In the default form a raw
    // 80 is 10.0.
    double coord() {
        uint32_t pf = ctx_.protocol_flags;
        if (pf & 0x10) return c_.f32();
        if (pf & 0x80) return static_cast<int32_t>(c_.u32()) / 16.0;
        if (pf & 0x08) {
            // Read in a statement of its own because the operands of + have no fixed evaluation
            // order, and the whole part must leave the cursor before the fraction byte.
            double whole = c_.i16();
            return whole + c_.u8() / 255.0;
        }
        return c_.i16() / 8.0;
    }
    // A float with flag 0x04, otherwise a signed 16-bit fraction of a turn: 16384 gives 90
    // degrees, and -16384 gives -90.
    double angle16() {
        if (ctx_.protocol_flags & 0x04) return c_.f32();
        return c_.i16() * 360.0 / 65536.0;
    }
    double angle() {
        // Either bit leaves the one-byte form; angle16() then uses 0x04 to choose between float
        // and short. Without them a byte of 64 gives 90 degrees.
        if (ctx_.protocol_flags & 0x06) return angle16();
        return c_.i8() * 360.0 / 256.0;
    }

    // Reads one value and appends it under its name. It is also called directly by the flag-driven
    // readers for three-part positions.
    void field(DecodedMessage& m, const FieldSpec& f) {
        switch (f.kind) {
        case F::Byte:
            put(m, f.name, c_.u8());
            break;
        case F::Char:
            put(m, f.name, c_.i8());
            break;
        case F::Short:
            put(m, f.name, c_.i16());
            break;
        case F::UShort:
            put(m, f.name, c_.u16());
            break;
        case F::Long:
            put(m, f.name, static_cast<int32_t>(c_.u32()));
            break;
        case F::Float:
            putf(m, f.name, c_.f32());
            break;
        case F::String:
            puts(m, f.name, c_.str());
            break;
        case F::Coord:
            putf(m, f.name, coord());
            break;
        case F::Angle:
            putf(m, f.name, angle());
            break;
        case F::Angle16:
            putf(m, f.name, angle16());
            break;
        case F::Position:
            for (const char* axis : {"_x", "_y", "_z"}) putf(m, std::string(f.name) + axis, coord());
            break;
        case F::Rest:
            puts(m, f.name, c_.rest());
            break;
        }
    }

    // Returns false for an id it cannot read under the current context, which run() reports as
    // illegible. Reads that run out of bytes leave by exception instead.
    bool message(DecodedMessage& m, uint32_t id) {
        const bool delta = ctx_.pxf2 & 0x08;
        // These ids exist only once a svc_serverinfo, or the starting context, has set 0x08 in
        // pxf2. The test precedes the table search because some of them are listed there.
        if ((id == 21 || id == 51 || id == 66 || id == 78 || id == 79 || id == 86) && !delta) return false;
        if (id == 83 && !(ctx_.pxfx & 0x40000000)) return false;
        for (const Layout& l : plain_layouts()) {
            if (l.id != id) continue;
            m.name = l.name;
            for (const FieldSpec& f : l.fields) field(m, f);
            return true;
        }
        switch (id) {
        case 6:
            sound(m);
            return true;
        case 11:
            serverinfo(m);
            return true;
        case 15:
            clientdata(m);
            return true;
        case 20:
            static_entity(m, false, false);
            return true;
        case 22:
            static_entity(m, true, false);
            return true;
        case 42:
            static_entity(m, true, true);
            return true;
        case 43:
            static_entity(m, false, true);
            return true;
        case 23:
            return temp_entity(m);
        case 56: {
            m.name = "svc_localsound";
            uint32_t mask = c_.u8();
            put(m, "mask", mask);
            put(m, "sound", (mask & 0x10) ? c_.u16() : c_.u8());
            return true;
        }
        case 21:
            m.name = "svc_spawnstaticdelta";
            delta_update(m);
            return true;
        case 66: {
            m.name = "svc_spawnbaselinedelta";
            uint32_t s = c_.u16();
            // With the top bit set, the first word holds the upper part and the extra byte the low
            // eight bits: 0x8001 then 0x02 gives 1 * 256 + 2 = 258. entity_frame() packs its
            // numbers differently.
            uint32_t n = (s & 0x8000) ? (((s & 0x7fff) << 8) | c_.u8()) : s;
            put(m, "entity", n);
            delta_update(m);
            return true;
        }
        case 86:
            entity_frame(m);
            return true;
        default:
            return false;
        }
    }

    void sound(DecodedMessage& m) {
        m.name = "svc_sound";
        uint32_t mask = c_.u8();
        const bool delta = ctx_.pxf2 & 0x08;
        // The second flag byte exists only with the delta extension. It must be merged before the
        // tests below, since 0x100 lies in it.
        if (delta && (mask & 0x04)) mask |= c_.u8() << 8;
        put(m, "mask", mask);
        if (mask & 0x01) put(m, "volume", c_.u8());
        if (mask & 0x02) put(m, "attenuation", c_.u8());
        if (delta) {
            // These extension values are read and dropped; skipping the reads would leave the
            // cursor short of the entity number.
            if (mask & 0x80) c_.u8();
            if (mask & 0x40) c_.u16();
            if (mask & 0x100) {
                c_.u16();
                c_.u16();
                c_.u16();
            }
            if (mask & 0x20) c_.u16();
        }
        if (mask & 0x08) {
            put(m, "entity", c_.u16());
            put(m, "channel", c_.u8());
        } else {
            // The short form packs a 3-bit channel under the entity: 291 gives entity 36 and
            // channel 3. It tops out at entity 8191, so only the long form can fail the entity
            // limit in check().
            uint32_t s = c_.u16();
            put(m, "entity", s >> 3);
            put(m, "channel", s & 7);
        }
        put(m, "sound", (mask & 0x10) ? c_.u16() : c_.u8());
        field(m, {F::Position, "origin"});
    }

    void serverinfo(DecodedMessage& m) {
        m.name = "svc_serverinfo";
        // Cleared first, so a server that announces no extensions does not inherit those of an
        // earlier svc_serverinfo.
        ctx_.pxf2 = 0;
        ctx_.pxfx = 0;
        uint32_t protocol = 0;
        for (;;) {
            // Each extension tag is followed by its flag word. The first word that is neither tag
            // is the protocol number, so the tags may come in either order or not at all.
            uint32_t w = c_.u32();
            if (w == 0x32465850u) { // "PXF2"
                ctx_.pxf2 = c_.u32();
                put(m, "pxf2", ctx_.pxf2);
            } else if (w == 0x58465850u) { // "PXFX"
                ctx_.pxfx = c_.u32();
                put(m, "pxfx", ctx_.pxfx);
            } else {
                protocol = w;
                break;
            }
        }
        put(m, "protocol", protocol);
        ctx_.protocol = protocol;
        // Only protocol 999 sends flags; for the rest, zero selects the default coordinate and
        // angle forms and discards flags from before.
        ctx_.protocol_flags = 0;
        if (protocol == 999) {
            ctx_.protocol_flags = c_.u32();
            put(m, "protocol_flags", ctx_.protocol_flags);
        }
        if ((ctx_.pxf2 & 0x08) && (ctx_.pxf2 & 0x20)) puts(m, "gamedir", c_.str());
        put(m, "slots", c_.u8());
        put(m, "gametype", c_.u8());
        puts(m, "message", c_.str());
        // Names are numbered from 1 and the list ends at an empty string, which is consumed but
        // not stored. The sound list follows in the same form.
        for (int n = 1;; ++n) {
            std::string s = c_.str();
            if (s.empty()) break;
            puts(m, fmt::format("model{}", n), s);
        }
        for (int n = 1;; ++n) {
            std::string s = c_.str();
            if (s.empty()) break;
            puts(m, fmt::format("sound{}", n), s);
        }
    }

    void clientdata(DecodedMessage& m) {
        m.name = "svc_clientdata";
        uint32_t bits = c_.u16();
        // Each flag byte can announce the next: bit 15 brings in bits 16 to 23, and bit 23 brings
        // in bits 24 to 31. The tests must run in this order, as the second looks at what the
        // first has just read.
        if (bits & 0x8000) bits |= c_.u8() << 16;
        if (bits & 0x800000) bits |= c_.u8() << 24;
        put(m, "bits", bits);
        if (bits & 0x0001) put(m, "viewheight", c_.i8());
        if (bits & 0x0002) put(m, "idealpitch", c_.i8());
        const uint32_t punch[3] = {0x04, 0x08, 0x10}, vel[3] = {0x20, 0x40, 0x80};
        const char* axis[3] = {"x", "y", "z"};
        // Punch and velocity alternate on the wire, axis by axis, so two separate loops would
        // misread a message that has both.
        for (int i = 0; i < 3; ++i) {
            if (bits & punch[i]) put(m, fmt::format("punch_{}", axis[i]), c_.i8());
            if (bits & vel[i]) put(m, fmt::format("velocity_{}", axis[i]), c_.i8());
        }
        // Sent whatever the flags say, as are the weapon model, health, ammo and active weapon
        // below.
        put(m, "items", static_cast<int32_t>(c_.u32()));
        if (bits & 0x1000) put(m, "weaponframe", c_.u8());
        if (bits & 0x2000) put(m, "armor", c_.u8());
        put(m, "weaponmodel", c_.u8());
        put(m, "health", c_.i16());
        put(m, "currentammo", c_.u8());
        for (const char* a : {"shells", "nails", "rockets", "cells"}) put(m, a, c_.u8());
        put(m, "activeweapon", c_.u8());
        // Listed in wire order. The high bytes become fields of their own and are not merged into
        // the low ones.
        const std::pair<uint32_t, const char*> high[] = {
            {0x010000, "weaponmodel_high"}, {0x020000, "armor_high"},         {0x040000, "currentammo_high"},
            {0x080000, "shells_high"},      {0x100000, "nails_high"},         {0x200000, "rockets_high"},
            {0x400000, "cells_high"},       {0x01000000, "weaponframe_high"}, {0x02000000, "weaponalpha"}};
        for (const auto& [bit, name] : high)
            if (bits & bit) put(m, name, c_.u8());
    }

    void static_entity(DecodedMessage& m, bool numbered, bool extended) {
        m.name = numbered ? (extended ? "svc_spawnbaseline2" : "svc_spawnbaseline")
                          : (extended ? "svc_spawnstatic2" : "svc_spawnstatic");
        if (numbered) put(m, "entity", c_.u16());
        // Zero for the plain forms, which makes the tests below choose byte-sized model and frame
        // and skip alpha and scale.
        uint32_t bits = extended ? c_.u8() : 0;
        if (extended) put(m, "bits", bits);
        put(m, "model", (bits & 0x01) ? c_.u16() : c_.u8());
        put(m, "frame", (bits & 0x02) ? c_.u16() : c_.u8());
        put(m, "colormap", c_.u8());
        put(m, "skin", c_.u8());
        const char* axis[3] = {"x", "y", "z"};
        // Origin and angle alternate per axis and may differ in width, so the two reads cannot be
        // split into separate loops.
        for (int i = 0; i < 3; ++i) {
            putf(m, fmt::format("origin_{}", axis[i]), coord());
            putf(m, fmt::format("angle_{}", axis[i]), angle());
        }
        if (bits & 0x04) put(m, "alpha", c_.u8());
        if (bits & 0x08) put(m, "scale", c_.u8());
    }

    bool temp_entity(DecodedMessage& m) {
        m.name = "svc_temp_entity";
        uint32_t kind = c_.u8();
        put(m, "kind", kind);
        switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
        case 8:
        case 10:
        case 11:
            field(m, {F::Position, "origin"});
            return true;
        case 5:
        case 6:
        case 9:
        case 13:
            put(m, "entity", c_.u16());
            field(m, {F::Position, "start"});
            field(m, {F::Position, "end"});
            return true;
        case 12:
            field(m, {F::Position, "origin"});
            put(m, "color", c_.u8());
            put(m, "count", c_.u8());
            return true;
        case 55:
        case 56:
            field(m, {F::Position, "mins"});
            field(m, {F::Position, "maxs"});
            field(m, {F::Position, "velocity"});
            put(m, "count", c_.u16());
            put(m, "color", c_.u8());
            return true;
        default:
            // The body length of another kind is not known here, so decoding stops. The error
            // names message 23, not the kind.
            return false;
        }
    }

    // Reads an update whose flags start in the command byte. Command 0x81 followed by 0x40 gives
    // bits 0x4001: a second flag byte was present, and the entity number takes 16 bits.
    void classic_update(DecodedMessage& m, uint32_t cmd) {
        m.name = "entity_update";
        uint32_t bits = cmd & 0x7f;
        if (bits & 0x01) bits |= c_.u8() << 8;
        if (bits & 0x8000) bits |= c_.u8() << 16;
        // In protocol 15, bit 23 does not announce a fourth flag byte, so reading one would
        // swallow the entity number.
        if (ctx_.protocol != 15 && (bits & 0x800000)) bits |= c_.u8() << 24;
        put(m, "bits", bits);
        put(m, "entity", (bits & 0x4000) ? c_.u16() : c_.u8());
        if (bits & 0x400) put(m, "model", c_.u8());
        if (bits & 0x40) put(m, "frame", c_.u8());
        if (bits & 0x800) put(m, "colormap", c_.u8());
        if (bits & 0x1000) put(m, "skin", c_.u8());
        if (bits & 0x2000) put(m, "effects", c_.u8());
        // The read order follows the wire, not the bit values: origin and angle alternate, so
        // 0x100 is handled between 0x02 and 0x04.
        if (bits & 0x02) putf(m, "origin_x", coord());
        if (bits & 0x100) putf(m, "angle_x", angle());
        if (bits & 0x04) putf(m, "origin_y", coord());
        if (bits & 0x10) putf(m, "angle_y", angle());
        if (bits & 0x08) putf(m, "origin_z", coord());
        if (bits & 0x200) putf(m, "angle_z", angle());
        if (bits & 0x10000) put(m, "alpha", c_.u8());
        if (bits & 0x100000) put(m, "scale", c_.u8());
        if (bits & 0x20000) put(m, "frame_high", c_.u8());
        if (bits & 0x40000) put(m, "model_high", c_.u8());
        if (bits & 0x80000) put(m, "lerp_finish", c_.u8());
    }

    // Reads the flags and the fields they announce, after any entity number, for static entities,
    // baselines and frame records alike. Up to four flag bytes chain through the top bit of each.
    void delta_update(DecodedMessage& m) {
        uint32_t bits = c_.u8();
        if (bits & 0x80) bits |= c_.u8() << 8;
        if (bits & 0x8000) bits |= c_.u8() << 16;
        if (bits & 0x800000) bits |= c_.u8() << 24;
        put(m, "bits", bits);
        // One bit widens frame, model and skin together; it adds no field itself.
        const bool wide = bits & 0x200;
        if (bits & 0x01) put(m, "frame", wide ? c_.u16() : c_.u8());
        if (bits & 0x02) {
            putf(m, "origin_x", coord());
            putf(m, "origin_y", coord());
        }
        if (bits & 0x04) putf(m, "origin_z", coord());
        // Bit 0x40 always announces the player byte further down, but it also selects 16-bit
        // angles when pxf2 lacks 0x20. This must be settled before the first angle is read.
        const bool a16 = (bits & 0x40) && !(ctx_.pxf2 & 0x20);
        auto ang = [&] { return a16 ? angle16() : angle(); };
        // The x and z angles share a flag, while y has its own and comes after them.
        if (bits & 0x08) {
            putf(m, "angle_x", ang());
            putf(m, "angle_z", ang());
        }
        if (bits & 0x10) putf(m, "angle_y", ang());
        // The two bits together select the size: both mean 4 bytes, the high one alone 2, the low
        // one alone 1. The combined case has to be tested first.
        if ((bits & 0x20) && (bits & 0x20000000))
            put(m, "effects", c_.u32());
        else if (bits & 0x20000000)
            put(m, "effects", c_.u16());
        else if (bits & 0x20)
            put(m, "effects", c_.u8());
        if (bits & 0x40) {
            uint32_t pb = c_.u8();
            put(m, "player_bits", pb);
            if (pb & 0x08) put(m, "movetype", c_.u8());
            if (pb & 0x10) {
                put(m, "velocity_x", c_.i16());
                put(m, "velocity_y", c_.i16());
            }
            if (pb & 0x20) put(m, "velocity_z", c_.i16());
        }
        if (bits & 0x400) put(m, "model", wide ? c_.u16() : c_.u8());
        if (bits & 0x800) put(m, "skin", wide ? c_.u16() : c_.u8());
        if (bits & 0x1000) put(m, "colormap", c_.u8());
        if (bits & 0x4000) put(m, "eflags", c_.u8());
        if (bits & 0x10000) put(m, "alpha", c_.u8());
        if (bits & 0x20000) put(m, "scale", c_.u8());
        if (bits & 0x400000) {
            uint32_t t = c_.u16();
            put(m, "trail", t & 0x3fff);
            // The top bit of the trail word announces a second word: 0x8005 gives trail 5 followed
            // by an emit value. Both keep 14 bits.
            if (t & 0x8000) put(m, "emit", c_.u16() & 0x3fff);
        }
        if (bits & 0x01000000) {
            put(m, "colormod_r", c_.u8());
            put(m, "colormod_g", c_.u8());
            put(m, "colormod_b", c_.u8());
        }
    }

    // Collects one record per entity, each with its own field list, until a zero word. If the data
    // ends before that word, the whole frame is lost, since run() drops the unfinished message.
    void entity_frame(DecodedMessage& m) {
        m.name = "svcpxf_updateentities";
        if (ctx_.pxf2 & 0x20) put(m, "sequence", c_.u16());
        putf(m, "time", c_.f32());
        for (;;) {
            uint32_t s = c_.u16();
            if (s == 0) break;
            DecodedMessage r;
            r.name = "entity";
            uint32_t n = s & 0x3fff;
            // The extra byte supplies the bits from 14 up: 0x4001 then 0x01 gives 1 + 16384 =
            // 16385.
            if (s & 0x4000) n |= c_.u8() << 14;
            put(r, "entity", n);
            // A removal has no body. Removing entity 0 is sent as 0x8000, which differs from the
            // zero terminator; EntityTracker::apply() gives it a wider meaning.
            put(r, "remove", (s & 0x8000) ? 1 : 0);
            if (!(s & 0x8000)) delta_update(r);
            m.records.push_back(std::move(r));
        }
    }

    Cursor c_;
    DecoderContext ctx_;
    // Not part of the context, so each new Decoder starts with 16 until a svc_serverinfo gives the
    // real count.
    uint32_t slots_ = 16;
    int32_t signon_ = 0;
};

// Returns the first field of that name, or null. The pointer is into the message's own list and
// lasts only while that list is unchanged.
const DecodedField* find(const DecodedMessage& m, std::string_view name) {
    for (const DecodedField& f : m.fields)
        if (f.name == name) return &f;
    return nullptr;
}

} // namespace

// The way to tell an absent field from one that was sent as zero, since the getters below return 0
// or an empty string for both.
bool DecodedMessage::has(std::string_view field) const {
    return find(*this, field) != nullptr;
}
// A text field also reads as 0 here, and a float field gives its whole-number view.
int64_t DecodedMessage::num(std::string_view field) const {
    const DecodedField* f = find(*this, field);
    return f ? f->i : 0;
}
double DecodedMessage::real(std::string_view field) const {
    const DecodedField* f = find(*this, field);
    return f ? f->f : 0;
}
std::string DecodedMessage::text(std::string_view field) const {
    const DecodedField* f = find(*this, field);
    return f ? f->s : std::string{};
}

DecodeResult decode_server_messages(std::span<const uint8_t> bytes, DecoderContext ctx) {
    return Decoder(bytes, ctx).run();
}

} // namespace zsupport

namespace zsupport {

namespace {

// Copies the fields a message carries over a state; absent fields keep what the state held.
void overlay(TrackedEntity& t, const DecodedMessage& m, bool delta_alpha) {
    const char* axis[3] = {"_x", "_y", "_z"};
    for (size_t i = 0; i < 3; ++i) {
        std::string o = std::string("origin") + axis[i], a = std::string("angle") + axis[i];
        if (m.has(o)) t.origin[i] = m.real(o);
        if (m.has(a)) t.angles[i] = m.real(a);
    }
    // The low byte replaces the old value before the high byte is ORed in: 0x2C and a high byte of
    // 1 give 300. In the reverse order the assignment would erase the high part. Frame works the
    // same way.
    if (m.has("model")) t.model = m.num("model");
    if (m.has("model_high")) t.model |= m.num("model_high") << 8;
    if (m.has("frame")) t.frame = m.num("frame");
    if (m.has("frame_high")) t.frame |= m.num("frame_high") << 8;
    if (m.has("skin")) t.skin = m.num("skin");
    if (m.has("colormap")) t.colormap = m.num("colormap");
    if (m.has("effects")) t.effects = m.num("effects");
    // The extended form carries alpha as the stored value less one.
    if (m.has("alpha")) t.alpha = delta_alpha ? (m.num("alpha") + 1) & 0xFF : m.num("alpha");
    if (m.has("scale")) t.scale = m.num("scale");
}

} // namespace

// Updates the state from one batch of messages. The batch matters: all classic updates in one call
// count as one frame, so splitting a frame over two calls would deactivate the first half's
// entities.
void EntityTracker::apply(const std::vector<DecodedMessage>& messages) {
    bool classic_frame = false;
    for (const DecodedMessage& m : messages) {
        if (m.id == 11) {
            // A new level: the client starts from nothing.
            entities.clear();
            baselines.clear();
        } else if (m.id == 22 || m.id == 42 || m.id == 66) {
            TrackedEntity b;
            // Of the three baseline forms only id 66 comes from delta_update(), so only its alpha
            // gets one added; a sent 255 wraps to 0.
            overlay(b, m, m.id == 66);
            baselines[static_cast<uint32_t>(m.num("entity"))] = b;
        } else if (m.id >= 128) {
            // A classic frame names every visible entity, each whole against its baseline.
            if (!classic_frame) {
                // Done once, at the first classic update of the call, so entities the frame does
                // not name end up inactive. A call without classic updates leaves them as they
                // were.
                for (auto& [n, e] : entities) e.active = false;
                classic_frame = true;
            }
            auto n = static_cast<uint32_t>(m.num("entity"));
            // Starts from the baseline, never from the last state, so a field missing from the
            // update falls back to its baseline value, or to the default when there is none.
            TrackedEntity t = baselines.count(n) ? baselines[n] : TrackedEntity{};
            overlay(t, m, false);
            t.active = true;
            entities[n] = t;
        } else if (m.id == 86) {
            // Unlike a classic frame, this one lists only changes: an entity it does not name
            // keeps its state and stays active.
            for (const DecodedMessage& r : m.records) {
                auto n = static_cast<uint32_t>(r.num("entity"));
                if (r.num("remove")) {
                    // Removing number 0 deactivates every entity except 0; another number affects
                    // just that entity. Entries stay in the map.
                    for (auto& [k, e] : entities)
                        if (n == 0 ? k != 0 : k == n) e.active = false;
                    continue;
                }
                TrackedEntity& e = entities[n];
                // An active entity builds on its last state. One that is new or was removed starts
                // from defaults, so stale fields do not return with it.
                TrackedEntity t = e.active ? e : TrackedEntity{};
                // Bit 0x100 discards that starting point for the baseline, and so must be applied
                // before the record's fields are laid over.
                if (r.num("bits") & 0x100) t = baselines.count(n) ? baselines[n] : TrackedEntity{};
                overlay(t, r, true);
                t.active = true;
                e = t;
            }
        }
    }
}

// Skips removed entities, which remain in the map, so this can be shorter than the map itself.
std::vector<uint32_t> EntityTracker::active() const {
    std::vector<uint32_t> out;
    for (const auto& [n, e] : entities)
        if (e.active) out.push_back(n);
    return out;
}

} // namespace zsupport
