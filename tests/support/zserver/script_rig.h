// A server with its script host, for calling builtins directly with parameter words set by hand.
//
//   ScriptRig r(options[, extras])  a ServerFixture (extras: the test's own functions) and a ServerVmHost
//   r.args(n)                       the argument count of the next call
//   r.f32(k, v) r.i32(k, v) r.vec(k, v) r.str(k, "text")   parameter k (word 4 + 3k)
//   r.call(number) / r.call("name") the builtin by number or by name
//   r.result_f32() r.result_i32() r.result_vec() r.result_str()   word 1 (1..3 for a vector)
//   r.console()                     the server's console lines
//   r.use_game_dir(dir)             a search path over dir/kx1 (files written before the call are found)
//   r.loading(on)                   the level's loading flag (precaches need it)
//   error_text(result)              the message of a failed call
#pragma once

#include "tests/support/temp_dir.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/script_host.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

class ScriptRig {
public:
    explicit ScriptRig(ServerOptions options = {}, const ServerFixture::ProgramExtras& extras = {});

    ServerFixture f;
    zserver::ServerVmHost host;

    zvm::Vm& vm() { return f.vm(); }
    zserver::Server& sv() { return f.sv; }
    ScriptRig& args(uint32_t n);
    ScriptRig& f32(uint32_t k, float v);
    ScriptRig& i32(uint32_t k, int32_t v);
    ScriptRig& vec(uint32_t k, zcore::Vec3 v);
    ScriptRig& str(uint32_t k, std::string_view text);
    zvm::VmResult<void> call(uint16_t number);
    zvm::VmResult<void> call(std::string_view name);
    float result_f32() const;
    int32_t result_i32() const;
    zcore::Vec3 result_vec() const;
    std::string result_str() const;
    std::vector<std::string>& console() { return f.sv.console_lines; }
    void use_game_dir(const TempDir& dir);
    void loading(bool on) { f.sv.level.loading = on; }
};

std::string error_text(const zvm::VmResult<void>& r);

} // namespace zsupport
