// The extension names the server offers to its game program.
#include "zcore/cvar.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include <array>

namespace zserver {

namespace {

// Checked first by sv_has_extension, so these names are offered whatever the protocol or the
// particle setting; only the pr_checkextension switch hides them.
constexpr std::array<std::string_view, 31> kAlwaysOffered = {
    "EXT_CSZC",
    "TOLVAR_FILE",
    "VB_ZC_ETOS",
    "VB_CON_SET",
    "PXF_STRINGS",
    "VB_CON_SETA",
    "VB_SV_PRINT",
    "VB_VIEWZOOM",
    "EXT_BITSHIFT",
    "VB_ZC_SPRINTF",
    "PXF_ZC_INTCONV",
    "VB_ZC_FINDFLOAT",
    "VB_ZC_FINDFLAGS",
    "VB_ZC_EDICT_NUM",
    "VB_REGISTERCVAR",
    "VB_ZC_COPYENTITY",
    "VB_ZC_STRREPLACE",
    "VB_ZC_GETSURFACE",
    "VB_ZC_MINMAXBOUND",
    "VB_ZC_CVAR_STRING",
    "VB_ZC_SINCOSSQRTPOW",
    "VB_ZC_NUM_FOR_EDICT",
    "PXF_ZC_CROSSPRODUCT",
    "VB_ZC_VECTORVECTORS",
    "VB_ZC_TOKENIZE_CONSOLE",
    "VB_ZC_GETSURFACETRIANGLE",
    "VB_ZC_MULTIPLETEMPSTRINGS",
    "VB_ZC_ASINACOSATANATAN2TAN",
    "VB_ZC_STRING_CASE_FUNCTIONS",
    "BRELMOR_SV_PARSECLIENTCOMMAND",
    "VB_ZC_GETSURFACEPOINTATTRIBUTE",
};

// Offered only while sv_particles_enabled holds, so the answer for these can change with the
// server's settings.
constexpr std::array<std::string_view, 8> kParticleExtensions = {
    "VB_TE_PARTICLERAIN", "VB_TE_PARTICLESNOW",  "VB_SV_POINTPARTICLES",          "PXF_SV_POINTPARTICLES",
    "PXF_PART_SCRIPT",    "PXF_PART_NAMESPACES", "PXF_PART_NAMESPACE_EFFECTINFO", "VB_ENT_TRAILEFFECTNUM",
};

// Exact, case-sensitive match. N is deduced, so both lists can share the one search despite their
// different lengths.
template <size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    for (std::string_view n : list)
        if (n == name) return true;
    return false;
}

} // namespace

// An unset variable counts as off, the same as 0.
bool sv_checkextension_enabled(const Server& sv) {
    auto v = zcore::cvar_value(sv.cvars, "pr_checkextension");
    return v && *v != 0.0f;
}

// The entity names are settled before the particle switch is looked at, so turning particles off
// does not affect them.
bool sv_has_extension(const Server& sv, std::string_view name) {
    if (!sv_checkextension_enabled(sv)) return false;
    if (listed(kAlwaysOffered, name)) return true;
    if (name == "VB_ENT_ALPHA" || name == "VB_ENT_SCALE" || name == "VB_ENT_COLORMOD") {
        // With 8 in the variable all three names are offered. With 0, protocol 15 gets none of
        // them, 999 gets alpha and scale, and another protocol gets alpha alone.
        const uint32_t p = sv_float_to_u32(zcore::cvar_value(sv.cvars, "sv_protocol_pext2").value_or(0.0f));
        const bool colormod = (p & 0x08) != 0;
        const uint32_t protocol = sv.level.protocol;
        if (name == "VB_ENT_ALPHA") return protocol != 15 || colormod;
        if (name == "VB_ENT_SCALE") return protocol == 999 || colormod;
        return colormod;
    }
    if (!sv_particles_enabled(sv)) return false;
    return listed(kParticleExtensions, name);
}

} // namespace zserver
