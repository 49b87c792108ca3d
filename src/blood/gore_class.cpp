/*
 * A model path is cut down to its lower-case stem and run through a chain of name tests in which
 * the first match decides. Exclusions come first, then creatures, then pieces, and a name that
 * matches nothing, the empty one included, falls through to kGoreOther. "progs/h_guard.mdl"
 * becomes "h_guard" and ends as a piece.
 */
#include "src/blood/gore_class.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <array>
#include <string>

namespace zorva::blood {

uint8_t gib_model_class(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    std::string stem = zcore::ascii_lower(slash == std::string_view::npos ? name : name.substr(slash + 1));
    // Cuts at the first dot, so "a.b.mdl" gives "a"; the directory is already gone, so its dots do
    // not count.
    if (const std::size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
    const std::string_view s = stem;
    static constexpr std::array<std::string_view, 15> kExcluded = {
        "bolt",   "flame",  "bolt2",   "bolt3",   "laser",    "torch",    "flame2",  "s_expl",
        "lspike", "candle", "explode", "s_light", "lavaball", "s_explod", "fireball"};
    if (std::find(kExcluded.begin(), kExcluded.end(), s) != kExcluded.end()) return kGoreExcluded;
    // The prefix catches names the list lacks, such as "flame3".
    if (s.size() >= 5 && s.starts_with("flame")) return kGoreExcluded;
    if (s.starts_with("explo") || s.starts_with("fire")) return kGoreExcluded;
    static constexpr std::array<std::string_view, 32> kCreatures = {
        "player",   "soldier", "dog",   "ogre",     "knight",   "hknight", "demon",   "shambler",
        "zombie",   "wizard",  "fish",  "enforcer", "shalrath", "tarbaby", "oldone",  "boss",
        "eyes",     "scrag",   "mummy", "dragon",   "lavaman",  "grem",    "dorveth", "dorv",
        "voreling", "drole",   "fiend", "golem",    "ogre_m",   "ogre_h",  "zom",     "sword"};
    // Whole stems only: "ogre_m" is listed, but "ogre_x" would end as kGoreOther.
    if (std::find(kCreatures.begin(), kCreatures.end(), s) != kCreatures.end()) return kGoreCreature;
    if ((s.size() >= 4 && s.starts_with("mon_")) || (s.size() >= 2 && s.starts_with("m_")))
        return kGoreCreature;
    if (s.starts_with("h_") || (s.size() >= 3 && s.starts_with("gib"))) return kGorePiece;
    if (s == "missile" || s == "grenade") return kGorePiece;
    return s.starts_with("spike") ? kGorePiece : kGoreOther;
}

} // namespace zorva::blood
