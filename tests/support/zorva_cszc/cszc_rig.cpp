/*
 * Runs single builtins of a client program against recording ports. The constructor wires the
 * context to the rig's own members and starts the program; a test then sets the argument count and
 * values, calls a builtin by name or number, and reads the result from the program's globals.
 * Program state lives in the rig, so it carries over from one call to the next.
 */
#include "tests/support/zorva_cszc/cszc_rig.h"

#include "tests/support/pack_writer.h"
#include "zcore/pack.h"
#include "zvm/strings.h"

#include <stdexcept>

namespace zsupport {

std::optional<zframe::ModelId> RecordingCszcPorts::model_for_name(std::string_view name) {
    // Each request is logged, including those for models the table lacks.
    model_asks.emplace_back(name);
    auto it = models.find(name);
    if (it == models.end()) return std::nullopt;
    return it->second;
}

std::optional<zframe::ModelId> RecordingCszcPorts::precache_model(uint32_t index) {
    auto it = precached.find(index);
    if (it == precached.end()) return std::nullopt;
    return it->second;
}

std::optional<zframe::TextureId> RecordingCszcPorts::create_texture(uint32_t w, uint32_t h,
                                                                    std::span<const uint8_t>,
                                                                    zframe::SamplerIndex sampler) {
    textures.push_back({w, h, sampler});
    return static_cast<zframe::TextureId>(textures.size());
}

std::optional<zframe::TextureId> RecordingCszcPorts::create_picture(uint32_t w, uint32_t h,
                                                                    std::span<const uint8_t>) {
    // Pictures and textures share one list and so one id sequence. No sampler is passed here, and
    // 255 is recorded in its place.
    textures.push_back({w, h, 255});
    return static_cast<zframe::TextureId>(textures.size());
}

CszcRig::CszcRig(ProgramBuilder b) {
    // These settings are registered before the program starts, so they already exist while it
    // loads.
    zcore::cvar_register(cvars, "pr_checkextension", "1", 0);
    zcore::cvar_register(cvars, "developer", "0", 0);
    console.capture = std::string();
    draw.width = 640;
    draw.height = 480;
    // The context keeps addresses of this rig's members, so it is valid only while the rig stays
    // where it was built.
    ctx.cvars = &cvars;
    ctx.client = &client;
    ctx.console = &console;
    ctx.commands = &commands;
    ctx.fs = &fs;
    ctx.ports = &ports;
    ctx.draw = &draw;
    ctx.window_size = {640, 480};
    ctx.screen_size = {320, 240};
    state.pictures.textures = &textures;
    const auto bytes = b.build();
    zorva::cszc::cszc_start(state, bytes, ctx);
    // Throwing here stops a test before it can use a missing program, and the message carries the
    // console text that may tell why.
    if (!state.program) throw std::runtime_error("client program did not load: " + printed());
    // Set again after the start, so the rig's texture table is in place even if starting replaced
    // the picture state.
    state.pictures.textures = &textures;
}

void CszcRig::files(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& list) {
    PackWriter pak;
    for (const auto& [path, bytes] : list) pak.file(path, bytes);
    auto archive = zcore::pack_open_memory(pak.build(), "test.pak");
    if (!archive) throw std::runtime_error("test pack did not open");
    // The new pack replaces the whole search path, so a second call drops the files of the first.
    fs.entries.clear();
    fs.entries.push_back(zcore::SearchPathEntry{std::move(*archive), 0, std::nullopt, false});
}

// The argument setters below do not touch this count, so a test must state it itself.
CszcRig& CszcRig::args(uint32_t n) {
    vm().argc = n;
    return *this;
}
CszcRig& CszcRig::flt(uint32_t k, float v) {
    zvm::vm_set_gfloat(vm(), zvm::vm_parm_index(k), v);
    return *this;
}
// A vector takes three consecutive globals, starting at the parameter's own index.
CszcRig& CszcRig::vec(uint32_t k, float x, float y, float z) {
    const uint32_t i = zvm::vm_parm_index(k);
    zvm::vm_set_gfloat(vm(), i, x);
    zvm::vm_set_gfloat(vm(), i + 1, y);
    zvm::vm_set_gfloat(vm(), i + 2, z);
    return *this;
}
// The parameter receives a handle to a temporary string, stored as integer bits and not as a
// float.
CszcRig& CszcRig::str(uint32_t k, std::string_view text) {
    zvm::vm_set_gint(vm(), zvm::vm_parm_index(k),
                     static_cast<uint32_t>(zvm::strings_temp(vm().strings, text)));
    return *this;
}
CszcRig& CszcRig::ent(uint32_t k, uint32_t e) {
    zvm::vm_set_gint(vm(), zvm::vm_parm_index(k), e);
    return *this;
}

// The host is made anew for each call; what must last is held in state and ctx.
zvm::VmResult<void> CszcRig::name(std::string_view builtin) {
    zorva::cszc::CszcHost host(state, ctx);
    return host.call_builtin_by_name(vm(), builtin);
}

zvm::VmResult<void> CszcRig::number(uint16_t builtin) {
    zorva::cszc::CszcHost host(state, ctx);
    return host.call_builtin_by_number(vm(), builtin, 0);
}

// QuakeC returns its value in global 1, and a vector fills 1 to 3. Read it before the next call
// overwrites it.
float CszcRig::result() const {
    return zvm::vm_gfloat(*state.program, 1);
}
zcore::Vec3 CszcRig::result_vec() const {
    return {zvm::vm_gfloat(*state.program, 1), zvm::vm_gfloat(*state.program, 2),
            zvm::vm_gfloat(*state.program, 3)};
}
// An invalid handle becomes a visible marker text, so a comparison in a test shows it instead of
// reading an empty optional.
std::string CszcRig::result_text() const {
    auto s = zvm::PR_GetString(state.program->strings, static_cast<int32_t>(zvm::vm_gint(*state.program, 1)));
    return s ? std::string(*s) : std::string("<bad handle>");
}
std::string CszcRig::printed() const {
    return console.capture.value_or("");
}

} // namespace zsupport
