// An independent reader of server messages of the standard protocol, written from the message tables so
// that what the server writes is checked by a second reader (and later the client's parser by a third).
//
//   DecoderContext                 protocol, coordinate/angle flags and extension bits in force
//   DecodedField, DecodedMessage   one message: its number, name, fields in wire order, and sub-records
//                                  (the entity records of message 86)
//     m.num("entity") m.real("origin_x") m.text("name") m.has("alpha")
//   decode_server_messages(bytes, ctx)   every message of a buffer, or the first error; a serverinfo
//                                  updates the context for the messages after it
//   EntityTracker                  a client's entity table built from decoded buffers: baselines, classic
//                                  frames (each datagram's updates replace the visible set) and entity
//                                  frames (deltas on the held state, resets to the baseline, removals)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

struct DecoderContext {
    uint32_t protocol = 999;
    uint32_t protocol_flags = 0x82;
    uint32_t pxf2 = 0;
    uint32_t pxfx = 0;
};

struct DecodedField {
    std::string name;
    int64_t i = 0;
    double f = 0;
    std::string s;
};

struct DecodedMessage {
    uint32_t id = 0; // message number; 128..255 for a classic entity update
    std::string name;
    std::vector<DecodedField> fields;
    std::vector<DecodedMessage> records;
    uint64_t offset = 0; // where the message starts in the buffer

    bool has(std::string_view field) const;
    int64_t num(std::string_view field) const; // 0 when absent
    double real(std::string_view field) const;
    std::string text(std::string_view field) const;
};

struct DecodeResult {
    std::vector<DecodedMessage> messages;
    std::optional<std::string> error;
    DecoderContext context; // after the last message
};

DecodeResult decode_server_messages(std::span<const uint8_t> bytes, DecoderContext ctx = {});

struct TrackedEntity {
    std::array<double, 3> origin{}, angles{};
    int64_t model = 0, frame = 0, skin = 0, colormap = 0, effects = 0;
    int64_t alpha = 0, scale = 16;
    bool active = false;
};

class EntityTracker {
public:
    // One received buffer's messages, in order.
    void apply(const std::vector<DecodedMessage>& messages);

    std::map<uint32_t, TrackedEntity> baselines;
    std::map<uint32_t, TrackedEntity> entities; // active or not; only active ones are shown
    std::vector<uint32_t> active() const;
};

} // namespace zsupport
