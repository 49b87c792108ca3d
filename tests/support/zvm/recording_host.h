// Test doubles for the VM's host interface, and Vm construction from assembled programs.
//
//   RecordingHost                 a VmHost that records prints and builtin calls and answers as told:
//       .prints .developer_prints          every text, in order (joined by print_text() / dev_text())
//       .number_calls .name_calls          host builtin numbers and names the VM called
//       .on_number / .on_name              optional handlers for those calls (default: success)
//       .extensions / .extensions_enabled  what checkextension sees
//       .effects                           particle effect numbers by name
//       .skip_damage / .damage_enter_error / .damage_exit_error, .damage_enters / .damage_exits
//   make_vm(builder, max_edicts, clients)       load + vm_new; throws std::runtime_error on failure
//   make_client_vm(builder, max_edicts)         load + vm_new_for_client
//   gfloat(vm, i) / set_gfloat(vm, i, v)        global words as floats
#pragma once

#include "tests/support/program_builder.h"
#include "zvm/vm.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zsupport {

class RecordingHost : public zvm::VmHost {
public:
    zvm::VmResult<void> call_builtin_by_number(zvm::Vm& vm, uint16_t number, uint32_t function) override;
    zvm::VmResult<void> call_builtin_by_name(zvm::Vm& vm, std::string_view name) override;
    std::optional<uint32_t> particle_effect_num(std::string_view name) override;
    bool has_extension(std::string_view name) override;
    bool checkextension_enabled() override { return extensions_enabled; }
    void developer_print(std::string_view text) override { developer_prints.emplace_back(text); }
    void print(std::string_view text) override { prints.emplace_back(text); }
    zvm::VmResult<bool> on_damage_enter(zvm::Vm& vm) override;
    zvm::VmResult<void> on_damage_exit(zvm::Vm& vm) override;

    std::string print_text() const;
    std::string dev_text() const;

    std::vector<std::string> prints, developer_prints;
    std::vector<uint16_t> number_calls;
    std::vector<std::string> name_calls;
    std::function<zvm::VmResult<void>(zvm::Vm&, uint16_t, uint32_t)> on_number;
    std::function<zvm::VmResult<void>(zvm::Vm&, std::string_view)> on_name;
    std::set<std::string, std::less<>> extensions;
    bool extensions_enabled = true;
    std::map<std::string, uint32_t, std::less<>> effects;
    bool skip_damage = false;
    std::optional<zvm::VmError> damage_enter_error, damage_exit_error;
    int damage_enters = 0, damage_exits = 0;
};

std::unique_ptr<zvm::Vm> make_vm(const ProgramBuilder& b, uint32_t max_edicts = 64, uint32_t clients = 1);
std::unique_ptr<zvm::Vm> make_client_vm(const ProgramBuilder& b, uint32_t max_edicts = 64);

inline float gfloat(const zvm::Vm& vm, uint32_t i) {
    return zvm::vm_gfloat(vm, i);
}
inline void set_gfloat(zvm::Vm& vm, uint32_t i, float v) {
    zvm::vm_set_gfloat(vm, i, v);
}

} // namespace zsupport
