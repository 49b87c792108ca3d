/*
 * Runs the client's side of a server connection, from the first challenge request to the exchange
 * of sequenced packets. zw_connection_step is called repeatedly; it resends handshake packets,
 * reads the socket, and sends waiting reliable text. The link variant holds the phase and moves
 * from ZwChallenging through ZwConnecting to ZwConnected as replies arrive. Parsed packets yield
 * blocks for the standard client and events that drive commands, downloads and the precache stage,
 * which ends with the map checksum and the server info block. A returned Error means the
 * connection is over, and its text is meant for the user.
 */
#include "zclient/zw_connection.h"

#include "zclient/zw_demo.h"
#include "zclient/zw_emit.h"
#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/le_bytes.h"
#include "znet/info_string.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace zclient {

namespace {

// Nothing tells whether the packet arrived, and a send error is ignored too. For the handshake the
// retries in zw_connection_step make up for a loss; other texts sent this way are not repeated.
void send_oob(ZwConnection& c, std::string_view text) {
    auto packet =
        znet::net_out_of_band(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    (void)znet::udp_send_to(c.socket, packet, c.server_address);
}

bool ends_with_lower(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && zcore::ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

// Takes one chunk of the running download. It sets stage_due instead of calling the precache stage
// itself, so the caller runs the stage once, after the packet's remaining events.
void handle_download(ZwConnection& c, const zwev::Download& d, ZwFiles& files, ZwStepOutput& out,
                     bool& stage_due) {
    // A chunk nobody asked for is dropped: it cannot choose a file of its own.
    if (!c.download) return;
    // A negative size means the server has no such file. That alone does not end the connection:
    // the stage goes on to the next name and fails later only if the map is the one missing.
    if (d.size < 0) {
        out.lines.push_back(fmt::format("File not found: {}\n", c.download->name));
        c.download.reset();
        stage_due = true;
        return;
    }
    // Tested before the append, so the buffer can't grow past the limit. Chunks that still arrive
    // after the reset are dropped by the first test, unless a new download has begun.
    if (c.download->bytes.size() + d.data.size() > kZwDownloadMax) {
        out.lines.push_back(fmt::format("Couldn't write {}\n", c.download->name));
        c.download.reset();
        stage_due = true;
        return;
    }
    c.download->bytes.insert(c.download->bytes.end(), d.data.begin(), d.data.end());
    // The server is asked for each further chunk, so a download advances by one request per chunk
    // received.
    if (d.percent < 100) {
        zw_string_command(c, "nextdl");
        return;
    }
    // The file is written in one go after the last chunk, so a broken-off download leaves no
    // partial file.
    if (files.write_download(c.download->name, c.download->bytes))
        out.lines.push_back(fmt::format("Downloaded {}\n", c.download->name));
    else
        out.lines.push_back(fmt::format("Couldn't write {}\n", c.download->name));
    c.download.reset();
    stage_due = true;
}

// Handles one datagram from the server. Packets marked out of band carry the handshake and are
// told apart by their fifth byte; the rest go through the channel and the parser. Packets that
// don't fit the current phase are ignored without an error.
zcore::Result<void> handle_packet(ZwConnection& c, std::span<const uint8_t> bytes, double now, ZwFiles& files,
                                  ZwStepOutput& out) {
    auto* connected = std::get_if<ZwConnected>(&c.link);
    if (znet::zw_is_out_of_band(bytes)) {
        if (bytes.size() < 5) return zcore::ok();
        const char letter = static_cast<char>(bytes[4]);
        auto rest = bytes.subspan(5);
        // The text ends at the first zero byte or, without one, at the end of the packet. A packet
        // of just five bytes gives an empty text.
        auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
        const std::string text = zcore::utf8_lossy(std::string_view(
            reinterpret_cast<const char*>(rest.data()), static_cast<size_t>(nul - rest.begin())));
        // Accepted only while a challenge is awaited, so a repeated reply can't restart the
        // handshake. The attempt count starts at 1 because the connect request goes out right
        // here.
        if (letter == 'c' && std::holds_alternative<ZwChallenging>(c.link)) {
            const int32_t challenge = zw_parse_challenge(text);
            c.link = ZwConnecting{now, challenge, 1};
            zw_send_connect(c, challenge);
        } else if (letter == 'j' && std::holds_alternative<ZwConnecting>(c.link)) {
            // The link has to change first: zw_string_command drops its text while the link is not
            // connected, and "new" would be lost. A second 'j' finds no ZwConnecting and leaves
            // the running channel alone.
            c.link = ZwConnected{znet::zw_netchan_new(c.server_address, c.client_port, now)};
            c.state = zw_client_state_new();
            c.state.server_address = znet::net_address_text(c.server_address);
            zw_string_command(c, "new");
            out.lines.push_back(fmt::format("Connected to {}\n", znet::net_address_text(c.server_address)));
        } else if (letter == 'k') {
            send_oob(c, "l");
        } else if (letter == 'n') {
            // Before the connection stands, a printed text is the server's answer to the request,
            // and it ends the attempt. Later it is an ordinary line.
            if (!connected) return zcore::Error{text};
            out.lines.push_back(text);
        }
        return zcore::ok();
    }
    if (!connected || bytes.size() < 8) return zcore::ok();
    auto payload = znet::zw_netchan_process(connected->chan, c.server_address, bytes, now);
    // The channel gave no payload, so the packet is skipped here and reaches neither the demo nor
    // the parser.
    if (!payload) return zcore::ok();
    // Stores the packet as received, header included, and before parsing, so the demo also holds a
    // packet the parser then rejects.
    if (c.demo_flag) {
        auto record = zw_demo_message_record(static_cast<float>(now), bytes);
        c.demo_buffer.insert(c.demo_buffer.end(), record.begin(), record.end());
    }
    auto parsed = zw_parse_server_message(c.state, *payload,
                                          static_cast<int32_t>(connected->chan.incoming_acknowledged), now);
    if (!parsed) return zcore::Error{parsed.error() + "\n"};
    // Handed over before the events, since an event may return early with an error.
    for (auto& m : parsed->messages) out.messages.push_back(std::move(m));
    bool stage_due = false;
    for (auto& e : parsed->events) {
        if (auto* s = std::get_if<zwev::SendCommand>(&e)) {
            zw_string_command(c, s->text);
        } else if (std::holds_alternative<zwev::ModelListComplete>(e)) {
            // Kept backwards, so that taking from the end checks the files in the list's order.
            c.pending_files = zw_level_resources(c.state);
            std::reverse(c.pending_files->begin(), c.pending_files->end());
            // Every level names its folder again: a server may move to another game between levels.
            c.download_folder = zw_game_folder(c.state.game_dir);
            stage_due = true;
        } else if (auto* d = std::get_if<zwev::Download>(&e)) {
            handle_download(c, *d, files, out, stage_due);
        } else if (auto* x = std::get_if<zwev::Disconnect>(&e)) {
            // Events behind the disconnect are not handled any more.
            return zcore::Error{x->text};
        } else if (auto* p = std::get_if<zwev::Print>(&e)) {
            (p->developer ? out.developer_lines : out.lines).push_back(p->text);
        } else if (auto* relay = std::get_if<zwev::Packet>(&e)) {
            // Only ever to the server itself: a server must not make the client send to another host.
            auto want = zw_normalise_address(relay->address);
            auto have = zw_normalise_address(znet::net_address_text(c.server_address));
            // Both addresses are normalised, so a missing port or a leading zero makes no
            // difference. If either can't be normalised, nothing is sent.
            if (want && have && *want == *have) send_oob(c, relay->data);
        } else if (std::holds_alternative<zwev::Reconnect>(e)) {
            // Starts the sign-on again over the same channel. Clearing stage_due matters too: a
            // model list completed earlier in this packet belongs to the abandoned sign-on and
            // must not start the stage.
            c.state.valid_sequence = 0;
            c.state.state = 0;
            c.state.signon = 0;
            c.state.stream_started = false;
            c.pending_files.reset();
            c.download.reset();
            stage_due = false;
            zw_string_command(c, "new");
        }
    }
    // Runs after the loop, when the state and the download reflect the packet's last event.
    if (stage_due) return zw_precache_stage(c, files, out);
    return zcore::ok();
}

} // namespace

ZwConnection zw_connection_new(znet::UdpSocket socket, const znet::NetAddress& server, std::string userinfo,
                               uint16_t client_port, double now) {
    ZwConnection c;
    c.userinfo = std::move(userinfo);
    c.recv_buffer.resize(kZwRecvBuffer);
    // Five seconds back, so the first step asks at once.
    c.link = ZwChallenging{now - 5.0, 0};
    c.server_address = server;
    c.socket = std::move(socket);
    c.last_move_time = now;
    c.client_port = client_port;
    return c;
}

bool zw_connected(const ZwConnection& c) {
    return std::holds_alternative<ZwConnected>(c.link);
}

// Queues a reliable command in the channel; the bytes leave with the next transmit. Without a
// connection the text is lost, not kept for later. Too much text sets the overflow mark, which
// zw_connection_step turns into an error.
void zw_string_command(ZwConnection& c, std::string_view text) {
    auto* connected = std::get_if<ZwConnected>(&c.link);
    if (!connected) return;
    znet::msg_write_byte(connected->chan.message, 4);
    znet::msg_write_string(connected->chan.message, text);
}

void zw_send_drop(ZwConnection& c) {
    auto* connected = std::get_if<ZwConnected>(&c.link);
    if (!connected) return;
    // The same form zw_string_command writes: byte 4, the text, a zero. It goes as direct payload,
    // three times, because the client won't stay to see whether one arrived.
    std::vector<uint8_t> drop{4, 'd', 'r', 'o', 'p', 0};
    for (int i = 0; i < 3; ++i)
        (void)znet::udp_send_to(c.socket, znet::zw_netchan_transmit(connected->chan, drop), c.server_address);
}

void zw_send_connect(ZwConnection& c, int32_t challenge) {
    std::string info = c.userinfo;
    // The info stands between quotes in the request, so a quote inside would end it early. The
    // copy leaves c.userinfo as it is.
    std::erase(info, '"');
    send_oob(c, fmt::format("connect {} {} {} \"{}\"\n", kZwProtocol, c.client_port, challenge, info));
}

// Updates the local info string and, once connected, tells the server. Before that the change
// reaches it with the connect request.
void zw_setinfo_line(ZwConnection& c, std::string_view key, std::string_view value) {
    // Drops control characters, the backslash that separates info entries and the quote that
    // encloses the command's arguments. Bytes from 0x80 up pass, so names may use them.
    auto clean = [](std::string_view s) {
        std::string out;
        for (char ch : s)
            if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F && ch != '\\' && ch != '"') out += ch;
        return out;
    };
    const std::string k = clean(key), v = clean(value);
    (void)znet::info_set_value(c.userinfo, k, v);
    if (zw_connected(c)) zw_string_command(c, fmt::format("setinfo \"{}\" \"{}\"", k, v));
}

// The whole text has to be a number that fits 32 bits, otherwise the result is 0: "+12" gives 12,
// while "12x", "+" and "4294967296" give 0. The plus is skipped by hand because from_chars does
// not accept it.
int32_t zw_parse_challenge(std::string_view text) {
    int32_t v = 0;
    const char* first = text.data();
    if (!text.empty() && text.front() == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || first == text.data() + text.size()) return 0;
    return v;
}

// Decides which names may be asked for and later written: relative paths in four known folders,
// each with its own endings. "sound/a/b.wav" passes; "maps/sub/x.bsp", "/maps/x.bsp" and "x.cfg"
// do not.
bool zw_download_name_allowed(std::string_view name) {
    if (name.empty() || name.size() > kZwDownloadNameMax || name.front() == '/') return false;
    // As the precache stage: no "..", even inside a part.
    if (name.find("..") != std::string_view::npos) return false;
    // A backslash or a colon would be a separator or a drive mark on Windows, so they are refused
    // on all platforms.
    for (char ch : name)
        if (ch == '\\' || ch == ':' || ch == '\0' || static_cast<unsigned char>(ch) < 0x20) return false;
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        size_t slash = name.find('/', at);
        std::string_view part = name.substr(at, slash == std::string_view::npos ? slash : slash - at);
        // An empty part comes from a doubled or trailing slash, as in "maps//x.bsp" or "maps/".
        if (part.empty() || part == "." || part == "..") return false;
        parts.push_back(part);
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    if (parts.size() < 2) return false;
    const std::string folder = zcore::ascii_lower(parts.front());
    // Sounds may lie in deeper folders, so this rule has to come before the test for exactly two
    // parts.
    if (folder == "sound") return ends_with_lower(name, ".wav");
    if (parts.size() != 2) return false;
    if (folder == "maps") return ends_with_lower(name, ".bsp") || ends_with_lower(name, ".lit");
    if (folder == "progs")
        return ends_with_lower(name, ".mdl") || ends_with_lower(name, ".spr") ||
               ends_with_lower(name, ".bsp");
    if (folder == "skins") return ends_with_lower(name, ".pcx");
    return false;
}

// Gives a name that works as a single folder: letters, digits, "_", "." and "-", at most 64
// characters. Everything else falls back to "zw", including a name with a slash, which could lead
// out of the game's directory.
std::string zw_game_folder(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 64) return "zw";
    for (char ch : name) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '.' || ch == '-';
        if (!ok) return "zw";
    }
    return std::string(name);
}

// XORs the MD4 checksums of eleven lumps. Lumps 0, 4, 5 and 10 don't count, so maps that differ
// just there have the same sum.
zcore::Result<int32_t> zw_map_checksum(std::span<const uint8_t> bytes) {
    static constexpr int kLumps[] = {1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14};
    if (bytes.size() < 4) return zcore::Error{"short"};
    uint32_t sum = 0;
    for (int lump : kLumps) {
        // The lump table follows a four-byte field, with eight bytes per entry: lump 14 starts at
        // 116, so a file must have at least 124 bytes.
        const uint64_t entry = 4 + static_cast<uint64_t>(lump) * 8;
        if (entry + 8 > bytes.size()) return zcore::Error{"lump entry outside the file"};
        // Read as signed, so 0xFFFFFFFF becomes -1 and is refused below. In 64 bits the sum of
        // offset and length can't overflow and slip past the size test.
        const int64_t offset = static_cast<int32_t>(zcore::le_u32(bytes.data() + entry));
        const int64_t length = static_cast<int32_t>(zcore::le_u32(bytes.data() + entry + 4));
        if (offset < 0 || length < 0 ||
            static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > bytes.size())
            return zcore::Error{"lump outside the file"};
        sum ^=
            znet::md4_block_checksum(bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
    return static_cast<int32_t>(sum);
}

// CRC-16 with polynomial 0x1021 and start value 0xFFFF, high bit first. The text "123456789" gives
// 0x29B1, and an empty input 0xFFFF.
uint16_t crc16_ccitt(std::span<const uint8_t> bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc =
                (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// Can be entered many times: it goes through the pending names until one must be downloaded,
// returns, and is called again when that download ends, well or badly. When the list is empty it
// completes the sign-on step.
zcore::Result<void> zw_precache_stage(ZwConnection& c, ZwFiles& files, ZwStepOutput& out) {
    if (!c.pending_files) return zcore::ok();
    while (!c.pending_files->empty()) {
        std::string name = std::move(c.pending_files->back());
        c.pending_files->pop_back();
        // A refused name is neither looked up nor downloaded.
        if (name.find("..") != std::string::npos || !zw_download_name_allowed(name)) continue;
        if (files.exists(name)) continue;
        out.lines.push_back(fmt::format("Downloading {}...\n", name));
        // Has to be queued before the next line moves the name away.
        zw_string_command(c, fmt::format("download {}", name));
        c.download = ZwDownload{std::move(name), {}};
        return zcore::ok();
    }
    // Marks the stage as finished, so a later call returns at once and can't send the server info
    // twice.
    c.pending_files.reset();
    // Entry 0 is the empty name, so the map is entry 1. A list without it leaves the name empty
    // and ends in the error below.
    const std::string map = c.state.model_names.size() >= 2 ? c.state.model_names[1] : std::string();
    auto bytes = map.empty() ? std::nullopt : files.load(map);
    if (!bytes)
        return zcore::Error{fmt::format("The required map {} could not be found or downloaded.\n", map)};
    auto sum = zw_map_checksum(*bytes);
    if (!sum) return zcore::Error{fmt::format("{} is not a valid map\n", map)};
    c.map_checksum = *sum;
    // These two files are optional; a missing one just sends no value. Their setinfo lines are
    // queued ahead of the command from the server info block, so the server reads them first.
    if (auto player = files.load("progs/player.mdl"))
        zw_setinfo_line(c, "pmodel", fmt::format("{}", crc16_ccitt(*player)));
    if (auto eyes = files.load("progs/eyes.mdl"))
        zw_setinfo_line(c, "emodel", fmt::format("{}", crc16_ccitt(*eyes)));
    auto block = zw_emit_serverinfo(c.state, *sum);
    if (!block) return zcore::Error{block.error() + "\n"};
    out.messages.push_back(std::move(block->message));
    zw_string_command(c, block->command);
    return zcore::ok();
}

// One turn of the connection: resend, receive, then send. Lines and blocks collected before an
// error stay in out, so the caller can still show them.
zcore::Result<void> zw_connection_step(ZwConnection& c, double now, ZwFiles& files, ZwStepOutput& out) {
    if (auto* ch = std::get_if<ZwChallenging>(&c.link); ch && now - ch->time >= kZwRetry) {
        // Counting starts at 0 for the challenge, so four requests go out before the next due one
        // fails. The connect phase starts at 1 after its first request and also ends after four.
        if (ch->attempts > 3) return zcore::Error{"No response from server\n"};
        ++ch->attempts;
        ch->time = now;
        send_oob(c, "getchallenge\n");
    } else if (auto* co = std::get_if<ZwConnecting>(&c.link); co && now - co->time >= kZwRetry) {
        if (co->attempts > 3) return zcore::Error{"No response from server\n"};
        ++co->attempts;
        co->time = now;
        zw_send_connect(c, co->challenge);
    }
    if (c.recv_buffer.size() < kZwRecvBuffer) c.recv_buffer.resize(kZwRecvBuffer);
    // The limit keeps a flood of packets from holding up the caller; the remainder is read in the
    // next step. Packets from other addresses are skipped but count as well.
    for (size_t n = 0; n < kZwMaxPacketsPerStep; ++n) {
        auto got = znet::udp_recv_from(c.socket, c.recv_buffer);
        if (!got) return zcore::Error{got.error() + "\n"};
        if (!*got) break;
        if ((*got)->from != c.server_address) continue;
        // The reported length may exceed the buffer if the datagram was cut, so the span is held
        // to what the buffer has.
        std::span<const uint8_t> bytes(c.recv_buffer.data(), std::min((*got)->length, c.recv_buffer.size()));
        if (auto r = handle_packet(c, bytes, now, files, out); !r) return r;
    }
    // Looked up after the loop, because a packet read there may have just made the connection.
    if (auto* connected = std::get_if<ZwConnected>(&c.link)) {
        // What did not fit is lost; sending the rest would leave the server with half the commands.
        if (connected->chan.message.overflowed) return zcore::Error{"Outgoing message overflowed\n"};
        if (now - connected->chan.last_received > kZwTimeout)
            return zcore::Error{"Server connection timed out\n"};
        // Movement packets carry the reliable text once moves are sent; until then a packet of its own does.
        if (!connected->chan.message.data.empty() || !connected->chan.reliable_buffer.empty())
            (void)znet::udp_send_to(c.socket, znet::zw_netchan_transmit(connected->chan, {}),
                                    c.server_address);
    }
    return zcore::ok();
}

} // namespace zclient
