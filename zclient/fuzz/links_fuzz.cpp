// The client's links over fuzzed input: address texts through a table resolver, server info strings,
// download names and map checksums, and fuzzed messages through the receive path and the event step.
// Nothing crashes, no port 0 is resolved, entries stay within their caps, only allowed names pass, and
// every event list is drained.
#include "tests/support/fuzz.h"
#include "tests/support/zclient/recording_host.h"
#include "zclient/address.h"
#include "zclient/receive.h"
#include "zclient/server_list.h"
#include "zclient/zw_connection.h"

#include <string>
#include <string_view>

namespace {

using namespace zclient;

zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{text("\x01localhost:+27501"),
                                text("\x02\\hostname\\x\\maxclients\\255\\coop\\1"),
                                text("\x03maps/../start.bsp"), text("\x05\x09\x63md pext\n\x00\x08hi\n\x00")};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (pick % 5) {
    case 0:
    case 1: {
        TableResolver r;
        r.names["myhost"] = {znet::net_address_v4(10, 0, 0, 1, 0)};
        auto a = net_resolve_server_address(r, text, pick & 0x80 ? 27500 : 26000);
        auto prepared = net_prepare_address(text, 26000);
        ZORVA_FUZZ_CHECK(address_has_port(prepared));
        if (a) ZORVA_FUZZ_CHECK(a->family == znet::NetAddress::Family::V4);
        for (const auto& h : r.asked) ZORVA_FUZZ_CHECK(h.size() <= kMaxAddressText);
        (void)zw_connect_userinfo(text, static_cast<int32_t>(pick));
        break;
    }
    case 2: {
        auto e = browser_server_info_from_keys(text, pick & 0x80, std::nullopt, "1.2.3.4:5", 1, false);
        ZORVA_FUZZ_CHECK(e.name.size() <= kServerTextMax && e.map.size() <= kServerTextMax &&
                         e.game.size() <= kServerTextMax);
        for (char c : e.name) ZORVA_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        (void)server_entry_console_line(e);
        break;
    }
    case 3: {
        if (zw_download_name_allowed(text)) {
            ZORVA_FUZZ_CHECK(text.find("..") == std::string_view::npos);
            ZORVA_FUZZ_CHECK(text.find('\\') == std::string_view::npos &&
                             text.find(':') == std::string_view::npos);
            ZORVA_FUZZ_CHECK(text.size() <= kZwDownloadNameMax && text.front() != '/');
        }
        auto folder = zw_game_folder(text);
        ZORVA_FUZZ_CHECK(folder != "." && folder != ".." && folder.find('/') == std::string::npos);
        (void)zw_map_checksum(bytes);
        break;
    }
    default: {
        // Messages cut at each 0xFF byte, through the receive path with every hook recording.
        zsupport::RecordingReceiveHost host;
        host.cvars["cl_autodemo"] = 1;
        host.cvars["cl_captions"] = 1;
        ReceivePath path;
        ClientState cs = client_state_new();
        std::vector<std::vector<uint8_t>> messages(1);
        for (uint8_t b : bytes) {
            if (b == 0xFF && messages.size() < 64) {
                messages.emplace_back();
                continue;
            }
            messages.back().push_back(b);
        }
        cl_receive_local_messages(path, cs, host, std::move(messages));
        ZORVA_FUZZ_CHECK(cs.events.empty() || host.count("disconnect") > 0);
        ZORVA_FUZZ_CHECK(path.signon.bytes <= kSignonLogMax);
        break;
    }
    }
    return 0;
}
