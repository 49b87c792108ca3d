// Shared helpers of the particle library's tests: a library with every effect kind switched on, config
// text loaded from memory, and lookups by name.
#pragma once

#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zpart_test {

inline zpart::RenderOptions all_on() {
    return {1.0f, true, true, 1.0f};
}

inline zpart::EffectLibrary library() {
    zpart::EffectLibrary lib;
    lib.render_options = all_on();
    return lib;
}

// Loads `text` as the config `name` through a memory source, as the game's explicit loads do.
inline zpart::EffectLibrary loaded(std::string_view text, std::string name = "test") {
    zpart::EffectLibrary lib = library();
    zpart::MemoryFileSource files;
    files.add("particles/" + name + ".cfg", text);
    EXPECT_TRUE(zpart::part_load_config(lib, name, false, true, files));
    return lib;
}

// The definition named `ns.name` (exact spelling), failing the test when there is none.
inline const zpart::EffectDef& def(const zpart::EffectLibrary& lib, std::string_view ns,
                                   std::string_view name) {
    for (const auto& d : lib.effects)
        if (d.namespace_ == ns && d.name == name) return d;
    ADD_FAILURE() << "no definition " << ns << "." << name;
    static zpart::EffectDef none;
    return none;
}

inline std::optional<zpart::EffectId> id_of(const zpart::EffectLibrary& lib, std::string_view ns,
                                            std::string_view name) {
    for (zpart::EffectId i = 0; i < lib.effects.size(); ++i)
        if (lib.effects[i].namespace_ == ns && lib.effects[i].name == name) return i;
    return std::nullopt;
}

} // namespace zpart_test
