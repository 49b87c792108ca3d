/*
 * Turns the names of played sounds into short captions for the screen. A name is matched against a
 * fixed table of prefixes, and the text found goes into a list the caller owns, where a repeat
 * refreshes the entry already there. Noting and aging must be given times from the same clock,
 * since an entry's age is the difference between them. Entries hold untranslated views into the
 * table, which lives as long as the program, and translation waits until the text is asked for.
 */
#include "src/program/captions.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace zorva::program {

namespace {

// Searched in order, the first prefix that begins the name winning: a longer prefix comes before a
// shorter one it extends. An empty text matches and shows nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 61> kCaptions{{
    {"misc/secret", "[Secret found]"},
    {"misc/talk", "[Message]"},
    {"misc/trigger1", "[Switch activated]"},
    {"misc/medkey", "[Key picked up]"},
    {"misc/runekey", "[Rune picked up]"},
    {"misc/basekey", "[Key picked up]"},
    {"misc/power", "[Teleporter]"},
    {"misc/r_tele", "[Teleport]"},
    {"misc/h2ohit", "[Splash]"},
    {"misc/water", "[Splash]"},
    {"misc/outwater", "[Leaving water]"},
    {"misc/null", ""},
    {"doors/", "[Door]"},
    {"plats/", "[Platform moving]"},
    {"buttons/", "[Button]"},
    {"items/r_item", "[Health picked up]"},
    {"items/health", "[Health picked up]"},
    {"items/armor", "[Armor picked up]"},
    {"items/damage3", "[Quad Damage wearing off]"},
    {"items/damage", "[Quad Damage]"},
    {"items/protect3", "[Pentagram wearing off]"},
    {"items/protect", "[Pentagram of Protection]"},
    {"items/inv3", "[Ring wearing off]"},
    {"items/inv", "[Ring of Shadows]"},
    {"items/suit2", "[Biosuit wearing off]"},
    {"items/suit", "[Biosuit]"},
    {"items/itembk2", "[Item picked up]"},
    {"weapons/pkup", "[Weapon picked up]"},
    {"weapons/lock4", "[Ammo picked up]"},
    {"weapons/r_exp3", "[Explosion]"},
    {"weapons/grenade", "[Grenade launched]"},
    {"weapons/bounce", "[Grenade bounce]"},
    {"weapons/sgun1", "[Rocket fired]"},
    {"weapons/spike2", "[Nails fired]"},
    {"weapons/lhit", "[Lightning]"},
    {"ambience/thunder", "[Thunder]"},
    {"enforcer/sight", "[Enforcer alerted]"},
    {"soldier/sight", "[Grunt alerted]"},
    {"dog/dsight", "[Rottweiler alerted]"},
    {"knight/ksight", "[Knight alerted]"},
    {"hknight/sight", "[Death Knight alerted]"},
    {"wizard/wsight", "[Scrag alerted]"},
    {"ogre/ogwake", "[Ogre alerted]"},
    {"demon/sight", "[Fiend alerted]"},
    {"shambler/ssight", "[Shambler alerted]"},
    {"zombie/z_idle", "[Zombie groaning]"},
    {"shalrath/sight", "[Vore alerted]"},
    {"shalrath/attack", "[Vore attacking]"},
    {"tarbaby/sight", "[Spawn alerted]"},
    {"fish/", "[Rotfish]"},
    {"blob/", "[Spawn]"},
    {"boss1/", "[Ulthrak]"},
    {"player/land2", "[Hard landing]"},
    {"player/drown", "[Drowning]"},
    {"player/gasp", "[Gasping for air]"},
    {"player/lburn", "[Burning]"},
    {"player/slimbrn", "[Burning]"},
    {"player/teledth", "[Telefrag]"},
    {"player/tornoff", "[Gibbed]"},
    {"player/gib", "[Gibbed]"},
    {"player/udeath", "[Gibbed]"},
}};

} // namespace

std::string_view caption_for(std::string_view sound) {
    // The table's names have no "sound/" in front, so both spellings match:
    // "sound/items/damage3.wav" becomes "items/damage3.wav" and stops at "items/damage3" before
    // the shorter "items/damage" is tried.
    if (sound.starts_with("sound/")) sound.remove_prefix(6);
    for (const auto& [prefix, text] : kCaptions)
        if (sound.starts_with(prefix)) return text;
    return {};
}

void caption_note(std::vector<CaptionEntry>& list, std::string_view sound, double now) {
    const std::string_view text = caption_for(sound);
    if (text.empty()) return;
    // Repeats are merged by text, not by sound name: "misc/h2ohit" and "misc/water" share one
    // "[Splash]" entry. The entry keeps its place in the list while its time and count move on.
    for (CaptionEntry& e : list)
        if (e.text == text) {
            e.time = now;
            ++e.count;
            return;
        }
    list.push_back({text, now, 1});
    // One entry was added, so dropping one restores the limit. The front is the caption that first
    // appeared longest ago, even if a repeat has refreshed it since.
    if (list.size() > kMaxCaptions) list.erase(list.begin());
}

void captions_age(std::vector<CaptionEntry>& list, double now) {
    std::erase_if(list, [now](const CaptionEntry& e) {
        const double age = now - e.time;
        // Written as a negated range so that a negative age, after the clock has gone back, and a
        // NaN are dropped too. An entry noted at 10.0 stays at 12.4 and goes at 12.5.
        return !(age >= 0 && age < kCaptionSeconds);
    });
}

std::string caption_text(const CaptionEntry& entry) {
    // Translating here rather than in caption_note lets a language change reach captions already
    // listed, and keeps merging independent of the language.
    std::string text = zcore::lang_translate(zcore::lang_current(), entry.text);
    if (entry.count > 1) text += fmt::format("  x{}", entry.count);
    return text;
}

} // namespace zorva::program
