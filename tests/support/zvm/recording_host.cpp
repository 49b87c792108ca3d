/*
 * Stands in for the VM's host and loads assembled programs into machines for tests. Calls from the
 * VM are recorded first and then answered from fields the test sets, so a call is on record even
 * when its answer is an error. The two make functions turn load errors into exceptions, so a test
 * gets either a working machine or a message.
 */
#include "tests/support/zvm/recording_host.h"

#include <stdexcept>

namespace zsupport {

zvm::VmResult<void> RecordingHost::call_builtin_by_number(zvm::Vm& vm, uint16_t number, uint32_t function) {
    number_calls.push_back(number);
    // The handler's result goes back to the VM unchanged, so a test can make the builtin fail; an
    // unset handler means success.
    if (on_number) return on_number(vm, number, function);
    return zvm::vm_ok();
}

zvm::VmResult<void> RecordingHost::call_builtin_by_name(zvm::Vm& vm, std::string_view name) {
    name_calls.emplace_back(name);
    if (on_name) return on_name(vm, name);
    return zvm::vm_ok();
}

std::optional<uint32_t> RecordingHost::particle_effect_num(std::string_view name) {
    // The map's transparent comparator lets a string_view be looked up without building a string.
    auto it = effects.find(name);
    if (it == effects.end()) return std::nullopt;
    return it->second;
}

bool RecordingHost::has_extension(std::string_view name) {
    return extensions.count(name) != 0;
}

zvm::VmResult<bool> RecordingHost::on_damage_enter(zvm::Vm&) {
    ++damage_enters;
    // A set error wins over skip_damage.
    if (damage_enter_error) return *damage_enter_error;
    return skip_damage;
}

zvm::VmResult<void> RecordingHost::on_damage_exit(zvm::Vm&) {
    ++damage_exits;
    if (damage_exit_error) return *damage_exit_error;
    return zvm::vm_ok();
}

std::string RecordingHost::print_text() const {
    std::string out;
    for (const auto& s : prints) out += s;
    return out;
}

std::string RecordingHost::dev_text() const {
    std::string out;
    for (const auto& s : developer_prints) out += s;
    return out;
}

std::unique_ptr<zvm::Vm> make_vm(const ProgramBuilder& b, uint32_t max_edicts, uint32_t clients) {
    auto bytes = b.build();
    auto progs = zvm::progs_load(bytes, false);
    // Loading and construction are checked separately, since each reports its own error; progs is
    // moved from only once it is known to hold a program.
    if (!progs) throw std::runtime_error(zvm::vm_error_fmt(progs.error()));
    auto vm = zvm::vm_new(std::move(*progs), max_edicts, clients);
    if (!vm) throw std::runtime_error(zvm::vm_error_fmt(vm.error()));
    return std::move(*vm);
}

// Differs from make_vm only in the constructor used, which takes no client count.
std::unique_ptr<zvm::Vm> make_client_vm(const ProgramBuilder& b, uint32_t max_edicts) {
    auto bytes = b.build();
    auto progs = zvm::progs_load(bytes, false);
    if (!progs) throw std::runtime_error(zvm::vm_error_fmt(progs.error()));
    auto vm = zvm::vm_new_for_client(std::move(*progs), max_edicts);
    if (!vm) throw std::runtime_error(zvm::vm_error_fmt(vm.error()));
    return std::move(*vm);
}

} // namespace zsupport
