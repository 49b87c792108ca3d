/*
 * Two independent selectors work on the same weapon tables and ammo tests. The radial wheel runs
 * through inventory_wheel_pick once a frame: it times the button, turns pointer direction into a
 * slot index and reports a choice only on the frame of release. It also copies the slot order and
 * the selected add-on into its state, which inventory_wheel_draw then reads, so drawing follows
 * the pick. The slot keys go through inventory_wheel_update, which rewrites the frame's impulse
 * and keeps its own add-on selection. A base weapon leaves there as an impulse 1 to 8, an add-on
 * as a changed selected_addon with the impulse zeroed.
 */
#include "src/hud/wheel.h"

#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zui/ztext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace zorva::hud {

namespace {

// Indices into ClientState::stats. The first four are ammo counts; kStatActive holds an item bit,
// not a weapon number, so it is compared with BaseWeaponInfo::item.
constexpr uint8_t kStatShells = 6, kStatNails = 7, kStatRockets = 8, kStatCells = 9, kStatActive = 10;

int32_t stat(const zclient::ClientState& cl, uint8_t i) {
    return cl.stats[i];
}

// The packed value has the kind in its low byte and the number in the next one: 0x0401 unpacks to
// kind 1, number 4, the Railgun.
WheelWeapon entry_weapon(const host::WeaponSlotEntry& e) {
    return {static_cast<uint8_t>(e.weapon & 0xff), static_cast<uint8_t>(e.weapon >> 8)};
}

// The weapon in use: the selected add-on weapon, else the base weapon whose item bit is stat 10.
WheelWeapon weapon_in_use(const zclient::ClientState& cl, uint8_t selected_addon) {
    if (selected_addon != kNoAddon) return {1, selected_addon};
    const auto active = static_cast<uint32_t>(stat(cl, kStatActive));
    // The search starts at 1 because the unused entry 0 has item 0 and would match an active stat
    // of 0. With no match the result has kind 2, which first_entry refuses to look up.
    for (uint8_t n = 1; n <= 8; ++n)
        if (kBaseWeapons[n].item == active) return {0, n};
    return {};
}

// Doubles as the test for whether a weapon is on the wheel at all. If a weapon appears twice, the
// lower index wins.
std::optional<uint64_t> first_entry(std::span<const host::WeaponSlotEntry> order, WheelWeapon w) {
    if (w.kind == 2) return std::nullopt;
    for (uint64_t i = 0; i < order.size(); ++i)
        if (entry_weapon(order[i]) == w) return i;
    return std::nullopt;
}

// What a release on `w` chooses, if anything.
WheelPick judge(const zclient::ClientState& cl, WheelWeapon w, uint8_t selected_addon) {
    // An add-on already in hand yields nothing, so releasing on it is harmless to the current
    // choice.
    if (w.kind == 1) {
        if (w.number > 7 || !wheel_addon_usable(cl, w.number) || w.number == selected_addon) return {};
        return {1, w.number};
    }
    if (w.kind != 0 || w.number < 1 || w.number > 8) return {};
    const BaseWeaponInfo& b = kBaseWeapons[w.number];
    if (!wheel_base_owned(cl, w.number)) return {};
    if (b.needs_ammo && stat(cl, b.ammo_stat) < 1) return {};
    // The active stat counts as "in hand" only while no add-on is selected. With the Railgun
    // selected over an active Shotgun, picking the Shotgun still returns {0, 2}, which is the way
    // back from the add-on.
    if (selected_addon == kNoAddon && b.item == static_cast<uint32_t>(stat(cl, kStatActive))) return {};
    return {0, w.number};
}

// Indexes kAddonSlotVariables without a check, so the caller must pass 0 to 7. The setting is
// forced into a whole slot from 1 to 10: 2.9 gives 2, 25 gives 10, and a missing variable or NaN
// gives 1. NaN needs its own case because clamp would pass it through to the integer cast.
uint8_t addon_slot(const zcore::CvarRegistry& cvars, uint8_t addon) {
    const float v = zcore::cvar_value(cvars, host::kAddonSlotVariables[addon]).value_or(0);
    const float c = std::isnan(v) ? 1.0f : std::clamp(v, 1.0f, 10.0f);
    return static_cast<uint8_t>(std::trunc(c));
}

bool usable(const zclient::ClientState& cl, WheelWeapon w) {
    return w.kind == 0 ? wheel_base_usable(cl, w.number) : w.kind == 1 && wheel_addon_usable(cl, w.number);
}

} // namespace

// The index is both the weapon number and the impulse that selects it. Weapons sharing an ammo
// stat run dry together. The axe has no picture name, so the wheel draws a label for it.
const std::array<BaseWeaponInfo, 9> kBaseWeapons = {{
    {},
    {false, 0, "Axe", "", 4096},
    {true, kStatShells, "Shotgun", "inv_shotgun", 1},
    {true, kStatShells, "Double-Barrelled Shotgun", "inv_sshotgun", 2},
    {true, kStatNails, "Nailgun", "inv_nailgun", 4},
    {true, kStatNails, "Super Nailgun", "inv_snailgun", 8},
    {true, kStatRockets, "Grenade Launcher", "inv_rlaunch", 16},
    {true, kStatRockets, "Rocket Launcher", "inv_srlaunch", 32},
    {true, kStatCells, "Thunderbolt", "inv_lightng", 64},
}};

// Indexed by add-on number, in the same numbering that wheel_addon_usable tests for ammo;
// reordering the rows would attach names to the wrong rules.
const std::array<AddonWeaponInfo, 8> kAddonWeapons = {{
    {"Portal Gun", "PG"},
    {"Boomerang", "BM"},
    {"Stickybomb Launcher", "SB"},
    {"Hookshot", "HK"},
    {"Railgun", "RG"},
    {"Gel Sprayer", "GS"},
    {"Powerwasher", "PW"},
    {"Male-to-Male Cable", "MM"},
}};

// The range test comes first so that the table is never read past entry 8.
bool wheel_base_owned(const zclient::ClientState& cl, uint8_t weapon) {
    return weapon >= 1 && weapon <= 8 && (cl.items & kBaseWeapons[weapon].item) != 0;
}

bool wheel_base_usable(const zclient::ClientState& cl, uint8_t weapon) {
    if (!wheel_base_owned(cl, weapon)) return false;
    const BaseWeaponInfo& b = kBaseWeapons[weapon];
    return !b.needs_ammo || stat(cl, b.ammo_stat) >= 1;
}

// Only add-ons 2 and 4 draw on a shared ammo count, and the latter needs two cells. This says
// nothing about whether the add-on is present; callers take their candidates from the present
// list.
bool wheel_addon_usable(const zclient::ClientState& cl, uint8_t addon) {
    if (addon == 2) return stat(cl, kStatRockets) >= 1;
    if (addon == 4) return stat(cl, kStatCells) >= 2;
    return addon <= 7;
}

WheelPick inventory_wheel_pick(InventoryWheelState& s, float dt, bool held, bool allowed, float dx, float dy,
                               const zclient::ClientState& cl, std::span<const host::WeaponSlotEntry> order,
                               uint8_t selected_addon) {
    // 1.
    if (!allowed) {
        // The current and previous weapons are kept on purpose of the tap: once the wheel is
        // allowed again, a tap can still go back. A button still down at that point starts its
        // hold time from the beginning.
        s.slots.clear();
        s.selection_valid = false;
        s.hold_time = 0;
        s.holding = s.shown = false;
        s.selected_addon = kNoAddon;
        return {};
    }
    // 2. The weapon in use and the one before it.
    const WheelWeapon in_use = weapon_in_use(cl, selected_addon);
    // A weapon outside the order does not disturb the pair. After a tap switches from A to B, this
    // step sees B in use and makes A the previous weapon, so the next tap returns to A.
    if (first_entry(order, in_use) && in_use != s.current) {
        if (s.current.kind != 2) s.previous = s.current;
        s.current = in_use;
    }
    // 3. A changed order invalidates the selection.
    if (!std::equal(order.begin(), order.end(), s.slots.begin(), s.slots.end())) s.selection_valid = false;
    s.slots.assign(order.begin(), order.end());
    s.selected_addon = selected_addon;
    // 4. Held.
    if (held) {
        if (!s.shown) {
            if (s.holding) {
                s.hold_time += dt;
            } else {
                s.holding = true;
                s.hold_time = dt;
            }
            // Until 0.2 seconds have built up the press may still be a tap. At 0.0625 seconds a
            // frame the sums are 0.0625, 0.125, 0.1875 and 0.25, so the wheel opens on the fourth
            // frame. Written as a negated comparison, it also keeps the wheel closed for a NaN
            // time.
            if (!(s.hold_time >= 0.2f)) return {};
            s.shown = true;
            // The wheel opens on the weapon in hand. Releasing without moving therefore changes
            // nothing, since judge refuses the weapon already in use.
            const auto at = first_entry(order, in_use);
            s.selection_valid = at.has_value();
            s.selection = at.value_or(0);
        }
        // No movement keeps the last selection, so a centred stick does not lose it. An empty
        // order would divide by zero below, and a non-finite direction would make the integer cast
        // undefined.
        if ((dx != 0 || dy != 0) && !order.empty() && std::isfinite(dx) && std::isfinite(dy)) {
            // With y pointing down, these arguments put 0 degrees at the top and count clockwise,
            // matching the sine and cosine placement in inventory_wheel_draw.
            double angle =
                std::atan2(static_cast<double>(dx), -static_cast<double>(dy)) * 180 / std::numbers::pi;
            angle = std::fmod(angle, 360.0);
            if (angle < 0) angle += 360;
            const double sector = 360.0 / static_cast<double>(order.size());
            // Half a sector is added so that each slot is centred on its direction. With 8 slots a
            // sector is 45 degrees: pointing right gives (90 + 22.5) / 45 = 2.5, slot 2. At 350
            // degrees the quotient is 8.27, and the modulo wraps 8 to slot 0.
            s.selection = static_cast<uint64_t>(std::floor((angle + sector / 2) / sector)) % order.size();
            s.selection_valid = true;
        }
        return {};
    }
    // 5. Released while shown.
    if (s.shown) {
        // Both flags are cleared before any return, so one release reports at most one pick and
        // cannot also count as a tap.
        s.shown = s.holding = false;
        if (!s.selection_valid || s.selection >= order.size()) return {};
        s.selection_valid = false;
        return judge(cl, entry_weapon(order[s.selection]), selected_addon);
    }
    // 6. A tap: back to the weapon used before.
    if (s.holding) {
        // Holding without shown means the button came up before the threshold. The previous weapon
        // must still be in the order and pass judge, so one that has run out of ammo is not
        // chosen.
        s.holding = false;
        if (!order.empty() && s.previous.kind != 2 && first_entry(order, s.previous))
            return judge(cl, s.previous, selected_addon);
        return {};
    }
    return {};
}

void inventory_wheel_update(WeaponSlotState& s, const zcore::CvarRegistry& cvars,
                            std::span<const uint8_t> present, uint8_t slot_key, uint8_t& impulse,
                            const zclient::ClientState& cl) {
    // The remembered base weapon stands in for a requested switch that the active stat does not
    // reflect yet. Once the stat differs from its value at the request, the stat is trusted again
    // and the memory dropped.
    const auto a = static_cast<uint32_t>(stat(cl, kStatActive));
    // 1-2.
    if (s.remembered_base && a != s.remembered_active) s.remembered_base = false;
    if (s.selected_addon != kNoAddon &&
        std::find(present.begin(), present.end(), s.selected_addon) == present.end())
        s.selected_addon = kNoAddon;
    // 3.
    uint8_t k = 0;
    // A slot key takes precedence over the impulse, whose value is then replaced. Impulses 1 to 8
    // act as slot keys. Impulses 10 and 12 are handled here only when some add-on is present;
    // otherwise they pass through unchanged.
    if (slot_key >= 1 && slot_key <= 10) {
        k = slot_key;
    } else if (impulse == 0) {
        return;
    } else if (impulse >= 1 && impulse <= 8) {
        k = impulse;
    } else if ((impulse == 10 || impulse == 12) && !present.empty()) {
        // 4. Cycling over the usable weapons in slot order.
        std::vector<WheelWeapon> usable_entries;
        // Runs parallel to usable_entries and must be filled with it, because an add-on's slot
        // comes from its entry and not from its number.
        std::vector<uint8_t> entry_slots;
        for (const host::WeaponSlotEntry& e : host::weapon_slot_order_build(cvars, present)) {
            const WheelWeapon w = entry_weapon(e);
            if (!usable(cl, w)) continue;
            usable_entries.push_back(w);
            entry_slots.push_back(e.slot);
        }
        const uint64_t m = usable_entries.size();
        if (m == 0) {
            // With nothing usable the cycling impulse is swallowed and the stored choices stay as
            // they were.
            impulse = 0;
            return;
        }
        // The starting point is the latest choice, not just the latest stat. With weapons 2, 3 and
        // 4 usable and the Shotgun active, two quick "next" presses send 3 and then 4, even if the
        // stat still shows the Shotgun at the second press.
        std::optional<WheelWeapon> start;
        if (s.selected_addon != kNoAddon) {
            start = WheelWeapon{1, s.selected_addon};
        } else if (s.remembered_base) {
            start = WheelWeapon{0, s.remembered_weapon};
        } else {
            for (uint8_t n = 1; n <= 8; ++n)
                if (kBaseWeapons[n].item == a) start = WheelWeapon{0, n};
        }
        std::optional<uint64_t> i;
        if (start)
            for (uint64_t j = 0; j < m && !i; ++j)
                if (usable_entries[j] == *start) i = j;
        const bool next = impulse == 10;
        // Adding m before subtracting keeps the unsigned index from wrapping below zero: with m =
        // 5 and index 0, "previous" gives 4. If the starting weapon is not usable, "next" begins
        // at the first entry and "previous" at the last.
        const uint64_t at = i ? (next ? (*i + 1) % m : (*i + m - 1) % m) : (next ? 0 : m - 1);
        const WheelWeapon w = usable_entries[at];
        s.last_slot_valid = true;
        if (w.kind == 0) {
            s.selected_addon = kNoAddon;
            s.last_slot = w.number;
            s.remembered_base = true;
            s.remembered_weapon = w.number;
            s.remembered_active = a;
            impulse = w.number;
        } else {
            // An add-on is chosen through this state alone, so no impulse goes out.
            s.selected_addon = w.number;
            s.last_slot = entry_slots[at];
            s.remembered_base = false;
            impulse = 0;
        }
        return;
    } else {
        // Any other impulse passes through, but ends a run of presses on the same slot: the next
        // press counts as a first press.
        s.last_slot_valid = false;
        return;
    }
    // 5. Slot key k.
    std::vector<uint8_t> candidates;
    // Candidates keep the order of `present`, which sets the order in which repeated presses step
    // through them. The range test must precede addon_slot, which indexes by the add-on number.
    for (uint8_t c : present)
        if (c <= 7 && addon_slot(cvars, c) == k && wheel_addon_usable(cl, c)) candidates.push_back(c);
    const bool base_available = k <= 8 && wheel_base_usable(cl, k);
    const bool none_selected = s.selected_addon == kNoAddon;
    // For an empty slot the plain impulse still goes out if no add-on is selected; with an add-on
    // in hand the key is dropped. Past this point, no usable base weapon means at least one
    // candidate, so the front() calls below are valid.
    if (!base_available && candidates.empty()) {
        impulse = none_selected && k <= 8 ? k : 0;
        return;
    }
    // Take slot 8 with a usable Thunderbolt and add-ons 2 and 5, starting from the Shotgun.
    // Successive presses choose the Thunderbolt, add-on 2, add-on 5 and the Thunderbolt again; the
    // second press moves on because last_slot is already 8.
    const bool repeat = s.last_slot_valid && s.last_slot == k;
    bool base = false;
    uint8_t chosen = kNoAddon;
    const auto selected_at = std::find(candidates.begin(), candidates.end(), s.selected_addon);
    if (none_selected && k <= 8 && !repeat) {
        // A first press: the slot's base weapon, unless it is already in hand and an add-on shares the slot.
        base = candidates.empty() || (base_available && kBaseWeapons[k].item != a);
        if (!base) chosen = candidates.front();
    } else if (none_selected && k <= 8) {
        base = candidates.empty();
        if (!base) chosen = candidates.front();
    } else if (!none_selected && selected_at != candidates.end()) {
        // Through the slot's add-on weapons, then back to the base weapon.
        if (selected_at + 1 != candidates.end())
            chosen = *(selected_at + 1);
        else if (base_available)
            base = true;
        else
            chosen = candidates.front();
    } else {
        // Reached when the selected add-on belongs to another slot, or for slots 9 and 10, which
        // have no base weapon. The base weapon comes first, else the slot's first add-on.
        base = base_available || candidates.empty();
        if (!base) chosen = candidates.front();
    }
    s.selected_addon = base ? kNoAddon : chosen;
    s.last_slot_valid = true;
    s.last_slot = k;
    s.remembered_base = base && k <= 8;
    // Written for add-ons too, but read only while remembered_base is set.
    s.remembered_weapon = k;
    s.remembered_active = a;
    impulse = base && k <= 8 ? k : 0;
}

// Neighbouring disc centres on the circle of radius 66 lie 132 * sin(pi / n) apart, and 4 is left
// as a gap. Ten slots give about 36.8; eight would give 46.5 and are capped at 38; sixteen would
// give 21.7 and are raised to 24. Zero slots count as one, avoiding a division by zero.
float inventory_wheel_disc_size(uint64_t slots) {
    const double n = static_cast<double>(std::max<uint64_t>(slots, 1));
    return static_cast<float>(std::clamp(132 * std::sin(std::numbers::pi / n) - 4, 24.0, 38.0));
}

void inventory_wheel_draw(const InventoryWheelState& s, zui::DrawContext& ctx, HudPicCache& pics,
                          const zui::GlyphFamily& glyphs, const zclient::ClientState& cl, bool gamepad,
                          uint32_t wheel_key) {
    if (!s.shown || s.slots.empty()) return;
    // The lower limit of 1 keeps a zero scale out of the divisions. J and K are the centre in
    // unscaled units, rounded down to whole ones.
    const float scale = std::max(ctx.scale, 1.0f);
    const float J = std::floor(ctx.width / scale / 2), K = std::floor(ctx.height / scale / 2);
    const auto n = static_cast<double>(s.slots.size());
    const float M = inventory_wheel_disc_size(s.slots.size());
    const float P = M / 2;
    // 2. The backdrop disc.
    const float S = 132 + M + 12;
    zui::draw_panel(ctx, J - 66 - P - 6, K - 66 - P - 6, S, S, S / 2, {0, 0, 0, 0.45f}, std::nullopt);
    const WheelWeapon in_use = weapon_in_use(cl, s.selected_addon);
    const zui::Rgba white{1, 1, 1, 1}, red{0.6f, 0.3f, 0.3f, 1};
    // Characters and pictures are pushed as raw draw commands, so the origin and scale have to be
    // applied by hand here and for the icon below.
    auto glyph = [&](float x, float y, uint8_t code, const zui::Rgba& colour) {
        zui::draw_push(ctx, zframe::DrawCharacter{code, (x + ctx.origin[0]) * ctx.scale,
                                                  (y + ctx.origin[1]) * ctx.scale, 8 * ctx.scale, colour});
    };
    for (uint64_t i = 0; i < s.slots.size(); ++i) {
        const WheelWeapon w = entry_weapon(s.slots[i]);
        const double a = static_cast<double>(i) * 2 * std::numbers::pi / n;
        // Slot 0 sits at the top and the rest follow clockwise. This has to agree with the angle
        // in inventory_wheel_pick, or the highlighted disc would not be the one pointed at.
        const float x = std::floor(J + 66 * static_cast<float>(std::sin(a)));
        const float y = std::floor(K - 66 * static_cast<float>(std::cos(a)));
        // 3.1 The disc.
        const bool selected = s.selection_valid && s.selection == i;
        // The selection colour wins when the weapon in hand is also the selected one.
        const zui::Rgba fill = selected      ? zui::Rgba{0.75f, 0.48f, 0.15f, 0.95f}
                               : w == in_use ? zui::Rgba{0.35f, 0.25f, 0.12f, 0.9f}
                                             : zui::Rgba{0.08f, 0.07f, 0.06f, 0.85f};
        zui::draw_panel(ctx, x - P, y - P, M, M, P, fill, std::nullopt);
        // 3.2 The tint.
        zui::Rgba tint = white;
        std::optional<int32_t> ammo;
        if (w.kind == 0 && w.number >= 1 && w.number <= 8) {
            const BaseWeaponInfo& b = kBaseWeapons[w.number];
            const bool owned = wheel_base_owned(cl, w.number);
            if (!owned)
                tint = {0.25f, 0.25f, 0.25f, 0.5f};
            else if (b.needs_ammo && stat(cl, b.ammo_stat) < 1)
                tint = red;
            // A weapon not owned shows no count, even if its ammo type is in stock.
            if (owned && b.needs_ammo) ammo = stat(cl, b.ammo_stat);
        } else if (w.kind == 1) {
            if ((w.number == 2 && stat(cl, kStatRockets) < 1) || (w.number == 4 && stat(cl, kStatCells) < 2))
                tint = red;
            if (w.number == 2) ammo = stat(cl, kStatRockets);
            if (w.number == 4) ammo = stat(cl, kStatCells);
        }
        // 3.3 The icon, or the label (the axe, an add-on, a base weapon without its picture).
        std::optional<zui::Pic> pic;
        if (w.kind == 0 && w.number >= 2 && w.number <= 8) pic = pics.get(kBaseWeapons[w.number].picture);
        if (pic && pic->width > 0) {
            // Pictures are only ever shrunk: on a 38 wide disc a 24 wide one keeps its size, while
            // one wider than 34 is scaled to fit.
            const float sc = std::min((M - 4) / static_cast<float>(pic->width), 1.0f);
            const float pw = std::trunc(static_cast<float>(pic->width) * sc);
            const float ph = std::trunc(static_cast<float>(pic->height) * sc);
            const float s2 = ctx.scale;
            zui::draw_push(ctx, zframe::DrawPicture{(x - pw / 2 + ctx.origin[0]) * s2,
                                                    (y + 2 - ph + ctx.origin[1]) * s2, pw * s2, ph * s2,
                                                    pic->texture, 0, 0, 1, 1, tint});
        } else {
            const std::string_view label =
                w.kind == 1 && w.number <= 7 ? kAddonWeapons[w.number].label : "AX";
            zui::ztext_draw(ctx, x - 8, y - 7, label, tint);
        }
        // 3.4 The ammo count.
        if (ammo) {
            const std::string text = std::to_string(*ammo);
            const auto len = static_cast<float>(text.size());
            for (std::size_t j = 0; j < text.size(); ++j)
                if (text[j] != ' ')
                    glyph(x - 4 * len + 8 * static_cast<float>(j), y + 4, static_cast<uint8_t>(text[j]),
                          tint);
        }
        // 3.5 The slot number, highlighted on the selected slot.
        const float R = 66 + P + 10;
        // Slot 10 shows as 0. The numbers sit at a radius 10 units beyond the discs' outer edge.
        const auto digit = static_cast<uint8_t>('0' + s.slots[i].slot % 10);
        glyph(std::floor(J + R * static_cast<float>(std::sin(a))) - 4,
              std::floor(K - R * static_cast<float>(std::cos(a))) - 4,
              static_cast<uint8_t>(selected ? digit + 128 : digit), white);
    }
    // 4. The selected weapon's name.
    if (s.selection_valid && s.selection < s.slots.size()) {
        const WheelWeapon w = entry_weapon(s.slots[s.selection]);
        // The placeholder stays for a base weapon the player does not own, so its name is not
        // shown.
        std::string_view name = "--";
        if (w.kind == 1 && w.number <= 7)
            name = kAddonWeapons[w.number].name;
        else if (w.kind == 0 && wheel_base_owned(cl, w.number))
            name = kBaseWeapons[w.number].name;
        const std::string shown = zcore::lang_translate(zcore::lang_current(), name);
        const float tw = zui::ztext_width(ctx, shown);
        const float xt = J - tw / 2, yt = K - 66 - P - 16;
        zui::draw_fill(ctx, xt - 4, yt - 2, tw + 8, 12, {0, 0, 0, 0.6f});
        zui::ztext_draw_colored(ctx, xt, yt, name);
    }
    // 5. The hint line.
    const float yh = K + 66 + P + 8;
    if (gamepad) {
        const std::vector<zui::ButtonHint> hints = {
            {209, "/"}, {210, "Select"}, {static_cast<int32_t>(wheel_key), "Release to equip"}};
        // The first call supplies the width, so the dark strip can be sized and drawn before the
        // second call puts the hints on top of it.
        const float w = zui::draw_button_hints(glyphs, ctx, 0, yh, hints, false);
        zui::draw_fill(ctx, J - w / 2 - 6, yh - 3, w + 12, 16, {0, 0, 0, 0.7f});
        zui::draw_button_hints(glyphs, ctx, std::floor(J - w / 2), yh, hints, true);
    } else {
        const std::string text =
            zcore::lang_translate(zcore::lang_current(), "Move mouse to select, release to equip");
        const float w = zui::ztext_width(ctx, text);
        const float xh = J - w / 2;
        zui::draw_fill(ctx, xh - 6, yh - 3, w + 12, 16, {0, 0, 0, 0.7f});
        zui::ztext_draw(ctx, xh, yh + 1, text, white);
    }
}

} // namespace zorva::hud
