// The message-write builtins: one value per call into the buffer the destination argument names.
#include "zserver/addons.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace zserver {

namespace {

using zvm::Vm;
using zvm::VmResult;

enum class MessageDest : uint8_t { broadcast = 0, one = 1, all = 2, signon = 3 };

} // namespace

// The bytes one write puts into its buffer.
static size_t write_size(uint16_t number, std::string_view text, znet::ProtocolFlags pf) {
    switch (number) {
    case 54:
    case 59:
        return 2;
    case 55:
        return 4;
    case 56:
        return (pf & (znet::PROTOCOL_FLOAT_COORDS | znet::PROTOCOL_INT32_COORDS)) ? 4
               : (pf & znet::PROTOCOL_24BIT_COORDS)                               ? 3
                                                                                  : 2;
    case 57:
        return (pf & znet::PROTOCOL_FLOAT_ANGLES) ? 4 : (pf & znet::PROTOCOL_SHORT_ANGLES) ? 2 : 1;
    case 58:
        return std::min(text.find('\0'), text.size()) + 1;
    default:
        return 1;
    }
}

// The destination is resolved anew by every write, so a sign-on message written in several calls may
// start a new sign-on buffer in its middle. A sign-on write asks for 64 bytes of room, so that most
// messages of a few writes stay in one buffer, or for its own size when that is more.
static VmResult<znet::MsgWriter*> pf_write_dest(Server& sv, const Vm& vm, size_t size) {
    int32_t dest = zcore::float_to_int(zvm::vm_parm_float(vm, 0));
    switch (dest) {
    case static_cast<int32_t>(MessageDest::broadcast):
        return &sv.level.datagram;
    case static_cast<int32_t>(MessageDest::all):
        return &sv.level.reliable_datagram;
    case static_cast<int32_t>(MessageDest::signon):
        return signon_buffer_with_room(sv, std::max<size_t>(64, size));
    case static_cast<int32_t>(MessageDest::one): {
        int32_t ent =
            static_cast<int32_t>(zvm::vm_gint(vm, static_cast<uint32_t>(sv.level.globals.msg_entity)));
        if (ent < 1 || static_cast<uint64_t>(ent) > sv.clients.size())
            return zvm::vm_error_traced(vm, "WriteDest: not a client");
        return &sv.clients[static_cast<size_t>(ent - 1)].message;
    }
    default:
        return zvm::vm_error_traced(vm, "WriteDest: bad destination");
    }
}

VmResult<void> pf_write(ServerVmHost& h, Vm& vm, uint16_t number) {
    Server& sv = h.server;
    const float value = zvm::vm_parm_float(vm, 1);
    int32_t iv = zcore::float_to_int(value);
    std::string_view text;
    std::string translated;
    if (number == 52) iv = is_shotgun_pellet(vm, static_cast<uint32_t>(sv.level.fields.classname), iv);
    if (number == 58) {
        auto s = pf_arg_string(vm, 1);
        if (!s) return s.error();
        text = *s;
        if (!text.empty() && text[0] == '$')
            if (auto t = loc_get(sv.localisation, text)) {
                translated = std::string(*t);
                text = translated;
            }
    }
    const znet::ProtocolFlags pf = sv.level.protocol_flags;
    auto dest = pf_write_dest(sv, vm, write_size(number, text, pf));
    if (!dest) return dest.error();
    znet::MsgWriter* w = *dest;
    if (!w) return {}; // no sign-on buffer can take it; the messages.h writer has reported it
    switch (number) {
    case 52:
    case 53:
        znet::msg_write_byte(*w, static_cast<uint8_t>(static_cast<uint32_t>(iv) & 0xff));
        break;
    case 54:
        sv_msg_write_short(*w, iv);
        break;
    case 55:
        znet::msg_write_long(*w, static_cast<uint32_t>(iv));
        break;
    case 56:
        znet::msg_write_coord(*w, value, pf);
        break;
    case 57:
        znet::msg_write_angle(*w, value, pf);
        break;
    case 58:
        znet::msg_write_string(*w, text);
        break;
    case 59:
        sv_msg_write_short(*w, static_cast<int32_t>(zvm::vm_gint(vm, zvm::vm_parm_index(1))));
        break;
    default:
        break;
    }
    return {};
}

} // namespace zserver
