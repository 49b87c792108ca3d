/*
 * Assembles small client programs with ProgramBuilder and returns them as bytes. A program starts
 * from the shared definitions, opens one function, emits builtin calls into it, closes it and is
 * then built. The calls run in the order they are emitted, so the order in the C++ code is the
 * order of drawing.
 */
#include "tests/support/cszc_programs.h"

#include <stdexcept>

namespace zsupport {

ProgramBuilder client_program_builder() {
    ProgramBuilder b;
    b.add_system_defs();
    for (const char* name :
         {"frametime", "cltime", "player_localentnum", "player_localnum", "maxclients", "intermission",
          "intermission_time", "sb_showscores", "trace_allsolid", "trace_startsolid", "trace_fraction",
          "trace_plane_dist", "trace_inopen", "trace_inwater"})
        b.global_float(name);
    b.global_entity("trace_ent");
    for (const char* name :
         {"view_angles", "pmove_org", "pmove_vel", "input_angles", "trace_endpos", "trace_plane_normal"})
        b.global_vector(name);
    for (const char* name : {"modelindex", "frame2", "lerpfrac", "skin", "colormap", "alpha", "effects",
                             "renderflags", "drawmask"})
        b.field(name, kFloat);
    b.field("mins", kVector);
    b.field("maxs", kVector);
    return b;
}

void emit_builtin_call(ProgramBuilder& b, std::string_view name, int32_t number,
                       const std::vector<CallArg>& args, std::optional<uint16_t> result_to) {
    // Parameter slots start at global 4 and take three words each, enough for a vector: argument 2
    // goes to 4 + 3 * 2 = 10, and the eighth ends at word 27.
    if (args.size() > 8) throw std::invalid_argument("client program: at most 8 arguments");
    uint32_t fn = 0;
    try {
        // The first call under a name declares the builtin. Later calls reuse that function, so
        // their `number` is ignored.
        fn = b.function_number(name);
    } catch (const std::out_of_range&) {
        fn = b.builtin(name, number, static_cast<int32_t>(args.size()));
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
        const auto parm = static_cast<uint16_t>(4 + 3 * k);
        const CallArg& a = args[k];
        switch (a.kind) {
        case CallArg::Kind::Float:
            b.op(op::store_float, b.constant(a.v[0]), parm);
            break;
        case CallArg::Kind::Vector:
            b.op(op::store_vector, b.constant_vector(a.v[0], a.v[1], a.v[2]), parm);
            break;
        case CallArg::Kind::String:
            b.op(op::store_string, b.constant_string(a.text), parm);
            break;
        }
    }
    b.call(b.constant_int(fn), static_cast<uint32_t>(args.size()));
    // Global 1 holds the return value until another call overwrites it, so the copy follows the
    // call directly. It moves one word, which for a vector result is x alone.
    if (result_to) b.op(op::store_float, 1, *result_to);
}

std::vector<uint8_t> hud_fill_program(float x, float y, float w, float h, std::array<float, 3> rgb) {
    ProgramBuilder b = client_program_builder();
    b.begin_function("CSZC_DrawHud", {3, 1}, 0);
    emit_builtin_call(
        b, "drawfill", 0,
        {CallArg::vec(x, y, 0), CallArg::vec(w, h, 0), CallArg::vec(rgb[0], rgb[1], rgb[2]), CallArg::f(1)});
    b.done();
    b.end_function();
    return b.build();
}

std::vector<uint8_t> view_program(bool render, float fov, float mask, bool draws) {
    ProgramBuilder b = client_program_builder();
    b.begin_function("CSZC_UpdateView", {1, 1, 1}, 0);
    emit_builtin_call(b, "clearscene", 0, {});
    // A mask of 0 leaves the call out altogether instead of passing 0.
    if (mask != 0) emit_builtin_call(b, "addentities", 0, {CallArg::f(mask)});
    emit_builtin_call(b, "setproperty", 0, {CallArg::f(9), CallArg::vec(fov, 0, 0)});
    if (render) emit_builtin_call(b, "renderscene", 0, {});
    if (draws)
        emit_builtin_call(
            b, "drawfill", 0,
            {CallArg::vec(0, 0, 0), CallArg::vec(4, 4, 0), CallArg::vec(0.5f, 0, 0), CallArg::f(1)});
    b.done();
    b.end_function();
    return b.build();
}

} // namespace zsupport
