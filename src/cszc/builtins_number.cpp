// The classic numbered builtins the client program may call; the rest return at once with no effect.
#include "src/cszc/host.h"

#include "zcore/game_text.h"
#include "zvm/strings.h"

#include <algorithm>

namespace zorva::cszc {

namespace {

using zvm::Vm;
using zvm::VmResult;

// Sets the entity's model name and finds its index. A precached name gets its position in the
// client's precache list; another name gets a negative index into the program's own list; an empty
// name that is not in the precache list gets 0.
VmResult<void> setmodel(CszcHost& h, Vm& vm) {
    const uint32_t e = cszc_parm_entity(vm, 0);
    if (!cszc_entity_valid(vm, e)) return zvm::vm_ok();
    ZCORE_TRY(std::string name, cszc_text(vm, 1));
    const CszcFields& f = h.state.fields;
    if (f.model) vm.edicts.word(e, *f.model) = static_cast<uint32_t>(zvm::vm_intern_string(vm.strings, name));
    float index = 0;
    std::optional<std::size_t> precached;
    if (h.context.client) {
        const auto& list = h.context.client->model_precache;
        if (auto it = std::find(list.begin(), list.end(), name); it != list.end())
            precached = static_cast<std::size_t>(it - list.begin());
    }
    if (precached) {
        index = static_cast<float>(*precached);
    } else if (!name.empty()) {
        // Called only so that the host loads the model now. The id is dropped because the entity
        // stores an index.
        if (h.context.ports) (void)h.context.ports->model_for_name(name);
        // Entities hold indices into this list, so entries must not be removed or reordered while
        // the program runs.
        auto& own = h.state.client_models;
        auto it = std::find(own.begin(), own.end(), name);
        if (it == own.end()) {
            // Past the cap a new name takes no index of its own: the model stays unnamed (0).
            if (own.size() >= kMaxClientModels) {
                it = own.end();
            } else {
                own.push_back(name);
                // push_back may move the storage and invalidate the old iterator, so it is taken
                // afresh.
                it = own.end() - 1;
            }
        }
        // The added 1 keeps the first own model apart from index 0: position 0 becomes -1 and
        // position 2 becomes -3.
        if (it != own.end()) index = -static_cast<float>(it - own.begin() + 1);
    }
    if (f.modelindex) vm.edicts.set_word_float(e, *f.modelindex, index);
    return zvm::vm_ok();
}

// The sound starts at the entity's origin. If the entity is not valid or the program has no origin
// field, the player's view origin is used when the context has one.
VmResult<void> sound(CszcHost& h, Vm& vm) {
    const uint32_t e = cszc_parm_entity(vm, 0);
    const int32_t channel = to_i32_sat(zvm::vm_parm_float(vm, 1));
    ZCORE_TRY(std::string sample, cszc_text(vm, 2));
    const float volume = std::clamp(zvm::vm_parm_float(vm, 3), 0.0f, 1.0f);
    const float attenuation = zvm::vm_parm_float(vm, 4);
    Vec3 origin;
    if (h.state.fields.origin && cszc_entity_valid(vm, e))
        origin = field_vector(vm, e, *h.state.fields.origin);
    else if (h.context.player_view)
        origin = h.context.player_view->origin;
    if (auto sfx = cszc_sound(h.context, sample))
        zsound::mixer_send(
            *h.context.sound,
            zsound::ChannelOp{zsound::Start(static_cast<int32_t>(e), channel, {origin.x, origin.y, origin.z},
                                            std::isnan(volume) ? 0.0f : volume, attenuation, *sfx),
                              kCszcSoundCategory});
    return zvm::vm_ok();
}

// Plays with no origin, volume or attenuation of its own. The named builtin cl_localsound also
// ends here, through number 80.
VmResult<void> localsound(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string sample, cszc_text(vm, 0));
    if (auto sfx = cszc_sound(h.context, sample))
        zsound::mixer_send(*h.context.sound, zsound::ChannelOp{zsound::Local{*sfx}, kCszcSoundCategory});
    return zvm::vm_ok();
}

VmResult<void> print_joined(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string text, zvm::vm_var_string(vm, 0));
    if (h.context.console) zui::console_print(*h.context.console, zcore::utf8_lossy(text));
    return zvm::vm_ok();
}

// A hidden cvar reads as 0, just like an unknown one.
VmResult<void> cvar_value(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    float v = 0;
    if (h.context.cvars && !cszc_cvar_hidden(*h.context.cvars, name))
        v = zcore::cvar_value(*h.context.cvars, name).value_or(0);
    zvm::vm_return_float(vm, v);
    return zvm::vm_ok();
}

// Changes existing cvars only; new ones come from registercvar. A refused change is silent, so the
// program has to read the value back to know.
VmResult<void> cvar_set(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    ZCORE_TRY(std::string value, cszc_text(vm, 1));
    if (!h.context.cvars) return zvm::vm_ok();
    zcore::CvarRegistry& cvars = *h.context.cvars;
    const zcore::Cvar* cv = zcore::cvar_get(cvars, name);
    // The console's own gates: read-only settings stay, and user-only ones are the user's alone.
    if (!cv || (cv->flags & zcore::CVAR_READONLY) || cszc_cvar_hidden(cvars, name)) return zvm::vm_ok();
    (void)zcore::cvar_set(cvars, name, value);
    return zvm::vm_ok();
}

// The text is only queued here, so the program cannot count on its effect in the statements that
// follow.
VmResult<void> localcmd(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string text, cszc_text(vm, 0));
    // Kept as the game program's text, so the console's gates apply when it runs.
    if (h.context.commands) zcore::cbuf_add_text(*h.context.commands, text, zcore::CmdOrigin::game_program);
    return zvm::vm_ok();
}

VmResult<void> centerprint(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string text, zvm::vm_var_string(vm, 0));
    float seconds = 0;
    if (h.context.cvars) seconds = zcore::cvar_value(*h.context.cvars, "scr_centertime").value_or(0);
    // The floor of 0.1 seconds keeps the text showing when scr_centertime is zero, negative or not
    // found.
    if (h.context.ports) h.context.ports->centerprint(zcore::utf8_lossy(text), std::max(seconds, 0.1f));
    return zvm::vm_ok();
}

VmResult<void> precache_sound(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    (void)cszc_sound(h.context, name);
    // The parameter's raw word is copied as an integer because it is a string reference, not a
    // number. The program gets its own string back and can use the call inside an assignment.
    zvm::vm_set_gint(vm, zvm::kOfsReturn, zvm::vm_gint(vm, zvm::vm_parm_index(0)));
    return zvm::vm_ok();
}

// Asks the host to load the model ahead of use. It gives the model no index; setmodel does that
// when the name is put on an entity.
VmResult<void> precache_model(CszcHost& h, Vm& vm) {
    ZCORE_TRY(std::string name, cszc_text(vm, 0));
    if (!name.empty() && h.context.ports) (void)h.context.ports->model_for_name(name);
    zvm::vm_set_gint(vm, zvm::kOfsReturn, zvm::vm_gint(vm, zvm::vm_parm_index(0)));
    return zvm::vm_ok();
}

// Builds an error from the program's own text and returns it as the builtin's result, so unlike
// the other refusals here it is a failure and not a quiet return.
VmResult<void> program_error(Vm& vm) {
    ZCORE_TRY(std::string text, zvm::vm_var_string(vm, 0));
    return zvm::vm_error_traced(vm, "CSZC " + zcore::utf8_lossy(text));
}

} // namespace

// Each case reads its own parameters from the VM. Numbers 23 and 80 are also reached from
// cszc_builtin_by_name, so changing them changes print and cl_localsound too. A number without a
// case succeeds and leaves the return word unwritten.
VmResult<void> cszc_builtin_by_number(CszcHost& h, Vm& vm, uint16_t number) {
    const CszcFields& f = h.state.fields;
    switch (number) {
    case 2: { // setorigin
        const uint32_t e = cszc_parm_entity(vm, 0);
        if (f.origin && cszc_entity_valid(vm, e))
            set_field_vector(vm, e, *f.origin, zvm::vm_parm_vector(vm, 1));
        return zvm::vm_ok();
    }
    case 3:
        return setmodel(h, vm);
    // The two bounds are written independently, so a program that defines only one of the fields
    // still gets that one set.
    case 4: { // setsize
        const uint32_t e = cszc_parm_entity(vm, 0);
        if (!cszc_entity_valid(vm, e)) return zvm::vm_ok();
        if (f.mins) set_field_vector(vm, e, *f.mins, zvm::vm_parm_vector(vm, 1));
        if (f.maxs) set_field_vector(vm, e, *f.maxs, zvm::vm_parm_vector(vm, 2));
        return zvm::vm_ok();
    }
    case 8:
        return sound(h, vm);
    case 10:
    case 11:
        return program_error(vm);
    case 16:
        cszc_map_trace(h, vm, zvm::vm_parm_vector(vm, 0), zvm::vm_parm_vector(vm, 1));
        return zvm::vm_ok();
    case 19:
    case 76:
        return precache_sound(h, vm);
    case 20:
    case 75:
        return precache_model(h, vm);
    case 23:
        return print_joined(h, vm);
    case 41:
        // The hull model is null both without ports and without a map, so cszc_point_contents has
        // to accept null.
        zvm::vm_return_float(vm, cszc_point_contents(h.context.ports ? h.context.ports->hulls() : nullptr,
                                                     zvm::vm_parm_vector(vm, 0)));
        return zvm::vm_ok();
    case 45:
        return cvar_value(h, vm);
    case 46:
        return localcmd(h, vm);
    case 68:
    case 77: {
        // The name is read only to check it: a string that cannot be read fails the call, and
        // otherwise the parameter is handed back unchanged.
        ZCORE_TRY(std::string name, cszc_text(vm, 0));
        (void)name;
        zvm::vm_set_gint(vm, zvm::kOfsReturn, zvm::vm_gint(vm, zvm::vm_parm_index(0)));
        return zvm::vm_ok();
    }
    case 72:
        return cvar_set(h, vm);
    case 73:
        return centerprint(h, vm);
    case 80:
        return localsound(h, vm);
    default:
        return zvm::vm_ok();
    }
}

} // namespace zorva::cszc
