// The menus' port as a test sees it, drawing every page it is asked for as the built menus will:
// DrawingMenus alone, RecordingMenus with every call in order ("page 54", "preset_chooser").
#pragma once

#include "src/program/menu_commands.h"

#include <string>
#include <vector>

namespace zorva::program::testing {

class DrawingMenus : public MenuPort {
public:
    bool draws_page(const Host&, uint32_t) const override { return true; }
};

class RecordingMenus final : public DrawingMenus {
public:
    explicit RecordingMenus(std::vector<std::string>& calls) : calls_(calls) {}
    void set_page(Host&, uint32_t page) override { calls_.push_back("page " + std::to_string(page)); }
    void open_preset_chooser(Host&) override { calls_.emplace_back("preset_chooser"); }

private:
    std::vector<std::string>& calls_;
};

} // namespace zorva::program::testing
