/*
 * Takes batches of server messages into a client state and does the work around parsing. Each
 * message goes to the manual demo, then the parser, then the automatic demo, then the sign-on log;
 * a new level found while parsing closes the old automatic demo and opens the next. Events pile up
 * in the state and are processed once, after the whole batch, while a parse error disconnects at
 * once. Split-screen clients take a shorter path that records nothing and sorts events into their
 * own queues.
 */
#include "zclient/receive.h"

#include "zclient/parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zclient {

namespace {

// Letters and digits of any script, as far as a file name needs to know: the punctuation, symbol,
// private-use and emoji blocks are not.
bool unicode_letter_or_digit(uint32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Between 0x80 and 0xBF only the two ordinal signs and the micro sign are letters.
    if (cp < 0xC0) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
    if (cp == 0xD7 || cp == 0xF7) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;
    if (cp >= 0x3000 && cp <= 0x303F) return false;
    if (cp >= 0xD800 && cp <= 0xF8FF) return false;
    if (cp >= 0xFE30 && cp <= 0xFE4F) return false;
    if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
    if (cp >= 0xFF1A && cp <= 0xFF20) return false;
    if (cp >= 0xFF3B && cp <= 0xFF40) return false;
    if (cp >= 0xFF5B && cp <= 0xFF65) return false;
    if (cp >= 0xFFF0 && cp <= 0xFFFF) return false;
    if (cp >= 0x1F000 && cp <= 0x1FFFF) return false;
    // Whatever no range above excludes counts as a letter, so unlisted scripts are kept.
    return true;
}

// One code point of UTF-8 at `i`; its length, 0 for a byte that starts no valid sequence.
size_t utf8_next(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // continuation byte in this place matches none and yields 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects values written in more bytes than they need, surrogates and anything past 0x10FFFF.
    // The bytes C0 AF decode to 0x2F, below the two-byte minimum of 0x80, so they are invalid.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Keeps the messages up to and including the one that reaches stage 2: from 1 to 2 is kept, from 2
// to 3 is not. Falling back below 2 means a new sign-on, so the old log is dropped first.
void keep_signon(SignonLog& log, std::vector<uint8_t>&& bytes, int32_t before, int32_t after) {
    if (before >= 2 && after < 2) signon_log_clear(log);
    if (before < 2 || after < 2) {
        if (log.bytes + bytes.size() > kSignonLogMax) {
            // A message that would exceed the limit is left out whole, and the mark stays until
            // the log is cleared, telling readers that it has a gap.
            log.incomplete = true;
        } else {
            // The size must be added before the move empties the buffer.
            log.bytes += bytes.size();
            log.messages.push_back(std::move(bytes));
        }
        log.stage = after;
    }
}

} // namespace

void signon_log_clear(SignonLog& log) {
    log.messages.clear();
    log.stage = 0;
    log.bytes = 0;
    log.incomplete = false;
}

// Makes a name usable as part of a file name: every code point other than a letter, digit or '-'
// becomes one '_', so "a/b.c" gives "a_b_c".
std::string map_name_sanitize(std::string_view map) {
    std::string out;
    for (size_t i = 0; i < map.size();) {
        uint32_t cp = 0;
        size_t len = utf8_next(map, i, cp);
        if (len == 0) {
            out += '_';
            // Moves on by a single byte, so a valid character right after a broken one is still
            // found.
            ++i;
            continue;
        }
        if (cp == '-' || unicode_letter_or_digit(cp))
            out.append(map.substr(i, len));
        else
            out += '_';
        i += len;
    }
    return out;
}

std::string autodemo_map_part(std::string_view map) {
    return map.empty() ? std::string("map") : map_name_sanitize(map);
}

// The fixed widths make text order equal time order, which autodemo_start relies on to find the
// oldest files.
std::string autodemo_stamp(const std::tm& t) {
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

void autodemo_start(ReceivePath& path, ReceiveHost& host, std::string_view map_name) {
    auto set = [&](std::string_view name) { return host.cvar(name).value_or(0) != 0; };
    const bool autodemo = set("cl_autodemo");
    if (!(autodemo || set("cl_autodemo_pb") || set("cl_demo_ghost"))) return;
    if (!host.autodemo_allowed()) return;
    const std::filesystem::path folder = host.autodemo_folder();
    float slots_value = host.cvar("cl_autodemo_slots").value_or(0);
    // NaN and negative settings become 0, which turns deletion off; the cap keeps the conversion
    // to an integer in range.
    const uint64_t slots =
        std::isnan(slots_value) || slots_value < 0 ? 0 : static_cast<uint64_t>(std::min(slots_value, 1e9f));
    if (autodemo && slots >= 1) {
        auto files = host.autodemo_files(folder);
        // Only the automatic names, newest first: anything the player put there or renamed stays.
        std::erase_if(files, [](const std::filesystem::path& p) {
            const std::string n = p.filename().string();
            // 20 is the shortest possible name: 15 characters of stamp, the '_' and ".dem". Index
            // 8 is the '-' between day and hour.
            return n.size() < 20 || n[8] != '-' || !n.ends_with(".dem") ||
                   !std::all_of(n.begin(), n.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
        });
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.filename().string() > b.filename().string(); });
        // Leaves room for the file about to be made: with 3 slots and 5 files, indexes 2 to 4 go,
        // and two old files plus the new one remain. The slots >= 1 test above keeps the
        // subtraction from wrapping.
        for (size_t i = slots - 1; i < files.size(); ++i) host.file_remove(files[i]);
    }
    const std::string stamp = autodemo_stamp(host.utc_now());
    const std::string map_part = autodemo_map_part(map_name);
    std::filesystem::path file = folder / fmt::format("{}_{}.dem", stamp, map_part);
    // The stamp only resolves seconds, so a quick restart adds r02, r03 and so on. The suffix
    // follows the stamp so that the name still passes the filter above.
    for (uint32_t n = 2; host.file_exists(file) && n < 10000; ++n)
        file = folder / fmt::format("{}r{:02}_{}.dem", stamp, n, map_part);
    auto writer = host.demo_create(file);
    if (!writer) {
        host.print(fmt::format(fmt::runtime(host.translate("ERROR: couldn't create {}: {}\n")), file.string(),
                               writer.error()));
        path.autodemo.reset();
        return;
    }
    AutoDemo d;
    d.writer = std::move(*writer);
    d.path = file;
    // Without cl_autodemo the recording was started only by one of the other two settings, and is
    // marked as temporary.
    d.temporary = !autodemo;
    path.autodemo = std::move(d);
}

void cl_receive_messages(ReceivePath& path, ClientState& cs, ReceiveHost& host,
                         std::vector<ReceivedMessage> messages) {
    for (auto& m : messages) {
        // An unreliable message carries the sequence that the entity frame acknowledges.
        cs.incoming_sequence =
            m.delivery == 1 ? std::optional<int32_t>(static_cast<int32_t>(m.sequence)) : std::nullopt;
        // Written before parsing, so even a message that then fails is in the demo, with the view
        // angles from before it.
        if (DemoSink* demo = host.manual_demo()) {
            if (auto w = demo->write(m.bytes, cs.view_angles); !w) {
                host.print(fmt::format("demo write failed: {}\n", w.error()));
                host.manual_demo_stop();
            }
        }
        const int32_t before = cs.signon;
        // Events of earlier messages in the batch are still queued, so the search below starts
        // here. An index is used because appending may move the vector's storage.
        const size_t first_event = cs.events.size();
        // Live play queues temporary entities for the frame instead of handling them at once.
        cs.defer_temp_entities = true;
        auto parsed = CL_ParseServerMessage(cs, m.bytes);
        auto new_level =
            std::find_if(cs.events.begin() + static_cast<std::ptrdiff_t>(first_event), cs.events.end(),
                         [](const ClientEvent& e) { return std::holds_alternative<ev::NewLevel>(e); });
        // Must precede the automatic write below, so that the message which starts the level is
        // the first one in the new file and not the last in the old.
        if (new_level != cs.events.end()) {
            if (path.autodemo) host.autodemo_finish(*path.autodemo);
            path.autodemo.reset();
            autodemo_start(path, host, cs.map_name);
        }
        if (path.autodemo) {
            AutoDemo& d = *path.autodemo;
            if (cs.signon == 4) {
                const double t = cs.mtime[0];
                if (!d.time_range)
                    d.time_range = std::make_pair(t, t);
                else if (!std::isnan(t))
                    d.time_range->second = std::max(d.time_range->second, t);
            }
            if (auto w = d.writer->write(m.bytes, cs.view_angles); !w) {
                host.print(fmt::format("auto-demo write failed: {}\n", w.error()));
                path.autodemo.reset();
            }
        }
        keep_signon(path.signon, std::move(m.bytes), before, cs.signon);
        // Checked after recording, so the failing message is in the demo and the log. The return
        // drops the rest of the batch and skips event processing.
        if (!parsed) {
            host.print(fmt::format("Host_Error: {}\n", parsed.error()));
            if (!host.remote_connection()) host.end_local_level();
            host.disconnect();
            return;
        }
    }
    cl_process_events(path.events, cs, host);
}

void cl_receive_local_messages(ReceivePath& path, ClientState& cs, ReceiveHost& host,
                               std::vector<std::vector<uint8_t>> messages) {
    std::vector<ReceivedMessage> received;
    received.reserve(messages.size());
    // Delivery 0 is not the unreliable kind, so these messages leave incoming_sequence empty.
    for (auto& b : messages) received.push_back(ReceivedMessage{std::move(b), 0, 0});
    cl_receive_messages(path, cs, host, std::move(received));
}

void host_loopback_deliver(SplitClient& split, std::vector<std::vector<uint8_t>> messages) {
    for (auto& m : messages) {
        split.state.incoming_sequence.reset();
        if (!CL_ParseServerMessage(split.state, m)) {
            // A failed parse replaces the whole state, dropping its unsorted events; what earlier
            // calls put in the split queues stays.
            split.state = client_state_new();
            return;
        }
    }
    // The events are taken out first because a Disconnect below replaces split.state while the
    // loop is still running.
    std::vector<ClientEvent> events = std::exchange(split.state.events, {});
    for (auto& e : events) {
        if (auto* c = std::get_if<ev::CenterPrint>(&e)) {
            split.centre_prints.push_back(std::move(c->text));
        } else if (std::holds_alternative<ev::StartSound>(e) || std::holds_alternative<ev::EffectSound>(e)) {
            split.sounds.push_back(std::move(e));
        } else if (std::holds_alternative<ev::Damage>(e) || std::holds_alternative<ev::BonusFlash>(e)) {
            split.view_blends.push_back(std::move(e));
        } else if (auto* h = std::get_if<ev::HitMarker>(&e)) {
            // A kill (2) is not lowered to a plain hit (1) by a later marker.
            if (split.hit_confirm != 2) split.hit_confirm = h->killed ? 2 : 1;
        } else if (std::holds_alternative<ev::NewLevel>(e)) {
            ++split.view_resets;
        } else if (std::holds_alternative<ev::Disconnect>(e)) {
            split.state = client_state_new();
            ++split.view_resets;
        }
    }
}

} // namespace zclient
