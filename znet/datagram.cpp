#include "znet/datagram.h"

#include "zcore/le_bytes.h"

#include <algorithm>

namespace znet {

namespace {

void fail(DatagramConnection& c, const char* why) {
    if (c.failure.empty()) c.failure = why;
}

// Appends one datagram for the owner to send. An owner that stops sending must not make the list grow
// for ever: past the cap the connection fails and builds nothing more.
void push_datagram(DatagramConnection& c, uint32_t flags, uint32_t sequence,
                   std::span<const uint8_t> payload) {
    if (!c.failure.empty()) return;
    if (c.outgoing.size() >= kMaxOutgoingDatagrams) {
        fail(c, "outgoing datagrams are not being sent");
        return;
    }
    std::vector<uint8_t> d(kDatagramHeaderSize);
    zcore::be_put_u32(d.data(),
                      static_cast<uint32_t>((payload.size() + kDatagramHeaderSize) & 0xFFFF) | flags);
    zcore::be_put_u32(d.data() + 4, sequence);
    d.insert(d.end(), payload.begin(), payload.end());
    c.outgoing.push_back(std::move(d));
}

} // namespace

DatagramConnection dgram_connection_new(const NetAddress& peer, double now) {
    DatagramConnection c;
    c.peer = peer;
    c.last_receive_time = now;
    return c;
}

std::optional<DatagramHeader> dgram_read_header(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDatagramHeaderSize) return std::nullopt;
    return DatagramHeader{zcore::be_u32(bytes.data()), zcore::be_u32(bytes.data() + 4)};
}

void dgram_send_fragment(DatagramConnection& c, uint32_t sequence, double now) {
    // A zero max_payload would never finish a message; treat it as one byte.
    size_t payload = std::max<size_t>(c.max_payload, 1);
    size_t n = std::min(c.sending.size(), payload);
    uint32_t flags = NET_FLAG_DATA | (c.sending.size() <= payload ? NET_FLAG_EOM : 0);
    push_datagram(c, flags, sequence, std::span(c.sending).first(n));
    c.last_send_time = now;
}

void dgram_tick(DatagramConnection& c, double now) {
    if (!c.send_next && !c.idle && now - c.last_send_time > 1.0) {
        dgram_send_fragment(c, c.send_sequence - 1, now);
        ++c.resend_count;
    }
    if (c.send_next) {
        c.send_next = false;
        dgram_send_fragment(c, c.send_sequence, now);
        ++c.send_sequence;
    }
    if (c.idle && !c.send_queue.empty()) {
        c.sending = std::move(c.send_queue.front());
        c.send_queue.pop_front();
        c.idle = false;
        dgram_send_fragment(c, c.send_sequence, now);
        ++c.send_sequence;
    }
}

zcore::Result<void> dgram_send_reliable(DatagramConnection& c, std::span<const uint8_t> message, double now) {
    if (message.empty()) return zcore::ok();
    if (message.size() > kMaxReliableMessage) return zcore::Error{"message too big"};
    if (!c.failure.empty()) return zcore::Error{c.failure};
    if (!c.send_queue.empty() && c.send_queue.back().size() + message.size() <= kMaxReliableMessage) {
        c.send_queue.back().insert(c.send_queue.back().end(), message.begin(), message.end());
    } else if (c.send_queue.size() >= kMaxQueuedMessages) {
        // The peer has stopped acknowledging; holding more would only grow without bound.
        fail(c, "reliable messages are not being acknowledged");
        return zcore::Error{c.failure};
    } else {
        c.send_queue.emplace_back(message.begin(), message.end());
    }
    dgram_tick(c, now);
    return zcore::ok();
}

void dgram_send_unreliable(DatagramConnection& c, std::span<const uint8_t> message) {
    push_datagram(c, NET_FLAG_UNRELIABLE, c.unreliable_send_sequence, message);
    ++c.unreliable_send_sequence;
}

DgramReceived dgram_receive(DatagramConnection& c, const NetAddress& from, std::span<const uint8_t> bytes,
                            double now) {
    DgramReceived got;
    got.kind = dgram_receive_into(c, from, bytes, now, got.message);
    return got;
}

DgramReceived::Kind dgram_receive_into(DatagramConnection& c, const NetAddress& from,
                                       std::span<const uint8_t> bytes, double now,
                                       std::vector<uint8_t>& message) {
    constexpr DgramReceived::Kind none = DgramReceived::Kind::Nothing;
    message.clear();
    if (!(from == c.peer)) return none;
    auto header = dgram_read_header(bytes);
    if (!header) return none;
    uint32_t word = header->length_and_flags;
    uint32_t seq = header->sequence;
    if ((word & NET_FLAG_CTL) || (word & 0xFFFF) != bytes.size()) return none;
    c.last_receive_time = now;
    auto payload = bytes.subspan(kDatagramHeaderSize);

    if (word & NET_FLAG_UNRELIABLE) {
        // Sequences wrap; only a bounded distance ahead is taken, so that one datagram with a far
        // sequence cannot push the expected sequence past everything the peer sends next. Anything
        // behind or beyond the window is dropped.
        uint32_t ahead = seq - c.unreliable_receive_sequence;
        if (ahead >= kUnreliableWindow) return none;
        c.dropped_count += ahead;
        c.unreliable_receive_sequence = seq + 1;
        message.assign(payload.begin(), payload.end());
        return DgramReceived::Kind::Unreliable;
    }
    if (word & NET_FLAG_ACK) {
        if (c.idle || seq != c.send_sequence - 1 || seq != c.ack_sequence) return none;
        c.ack_sequence = seq + 1;
        size_t done = std::min(c.sending.size(), std::max<size_t>(c.max_payload, 1));
        c.sending.erase(c.sending.begin(), c.sending.begin() + static_cast<std::ptrdiff_t>(done));
        if (!c.sending.empty())
            c.send_next = true;
        else
            c.idle = true;
        dgram_tick(c, now);
        return none;
    }
    if (word & NET_FLAG_DATA) {
        push_datagram(c, NET_FLAG_ACK, seq, {});
        if (seq != c.receive_sequence) return none;
        ++c.receive_sequence;
        // The rest of a message that overflowed is dropped up to and including its end mark; only then
        // does reassembly start again, so no tail is ever delivered as a message of its own.
        if (c.discarding) {
            if (word & NET_FLAG_EOM) c.discarding = false;
            return none;
        }
        if (c.receive_buffer.size() + payload.size() > kMaxReliableMessage) {
            c.receive_buffer.clear();
            c.discarding = (word & NET_FLAG_EOM) == 0;
            return none;
        }
        c.receive_buffer.insert(c.receive_buffer.end(), payload.begin(), payload.end());
        if (word & NET_FLAG_EOM) {
            // The buffers trade places: the caller's old one gathers the next message.
            message.swap(c.receive_buffer);
            c.receive_buffer.clear();
            return DgramReceived::Kind::Reliable;
        }
        return none;
    }
    return none;
}

} // namespace znet
