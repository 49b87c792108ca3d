// The weapon wheel and the weapon slot keys of one local player: holding the wheel button opens a radial
// menu over the weapon slot order, releasing it equips the weapon pointed at, and a tap switches back to
// the weapon used before; the slot keys and next/previous cycle through the base weapons and the add-on
// weapons sharing their slots.
//
//   WheelWeapon                        (kind, number): 0 a base weapon 1..8, 1 an add-on weapon 0..7, 2 none
//   kBaseWeapons, kAddonWeapons        the names, pictures, item bits, ammo and labels of every weapon
//   InventoryWheelState                the wheel between frames
//   WeaponSlotState                    the remembered base weapon, the last slot and the selected add-on
//   WheelPick, inventory_wheel_pick(state, dt, held, allowed, dx, dy, client, order, selected_addon)
//                                      one frame of the wheel: what a release chose, if anything
//   inventory_wheel_update(slots, cvars, present, slot_key, impulse, client)   the slot keys and cycling
//   wheel_base_usable / wheel_addon_usable   owned with ammo / the add-on's ammo rule
//   inventory_wheel_disc_size(n)       the size of each slot's disc on a wheel of n slots
//   inventory_wheel_draw(state, ctx, pics, glyphs, client, gamepad, wheel_key)   the open wheel
#pragma once

#include "src/host/weapon_slots.h"
#include "src/hud/draw.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::hud {

struct WheelWeapon {
    uint8_t kind = 2; // 0 base, 1 add-on, 2 none
    uint8_t number = 0;
    friend bool operator==(const WheelWeapon&, const WheelWeapon&) = default;
};

struct BaseWeaponInfo {
    bool needs_ammo = false;
    uint8_t ammo_stat = 0;
    std::string_view name, picture;
    uint32_t item = 0;
};
// By weapon number 1..8 (entry 0 unused).
extern const std::array<BaseWeaponInfo, 9> kBaseWeapons;

struct AddonWeaponInfo {
    std::string_view name, label;
};
extern const std::array<AddonWeaponInfo, 8> kAddonWeapons;

inline constexpr uint8_t kNoAddon = 255;

bool wheel_base_owned(const zclient::ClientState& cl, uint8_t weapon);
bool wheel_base_usable(const zclient::ClientState& cl, uint8_t weapon);
bool wheel_addon_usable(const zclient::ClientState& cl, uint8_t addon);

struct InventoryWheelState {
    bool selection_valid = false;
    uint64_t selection = 0;
    std::vector<host::WeaponSlotEntry> slots;
    float hold_time = 0;
    bool holding = false, shown = false;
    WheelWeapon current, previous;
    uint8_t selected_addon = kNoAddon;
};

struct WeaponSlotState {
    bool remembered_base = false;
    uint8_t remembered_weapon = 0;
    uint32_t remembered_active = 0;
    bool last_slot_valid = false;
    uint8_t last_slot = 0;
    uint8_t selected_addon = kNoAddon;
};

struct WheelPick {
    uint8_t result = 2; // 0 equip base weapon `number`, 1 select add-on weapon `number`, 2 nothing
    uint8_t number = 0;
};

// dx, dy: the pointer or stick direction in screen orientation (x right, y down).
WheelPick inventory_wheel_pick(InventoryWheelState& state, float dt, bool held, bool allowed, float dx,
                               float dy, const zclient::ClientState& cl,
                               std::span<const host::WeaponSlotEntry> order, uint8_t selected_addon);

// slot_key: 0 none, 1..10 a slot (the `weapon_slot` command; 0 there is slot 10). impulse: this frame's,
// and on return the one to send.
void inventory_wheel_update(WeaponSlotState& slots, const zcore::CvarRegistry& cvars,
                            std::span<const uint8_t> present, uint8_t slot_key, uint8_t& impulse,
                            const zclient::ClientState& cl);

float inventory_wheel_disc_size(uint64_t slots);

// glyphs: the badge style of the gamepad hints and the key names they show.
void inventory_wheel_draw(const InventoryWheelState& state, zui::DrawContext& ctx, HudPicCache& pics,
                          const zui::GlyphFamily& glyphs, const zclient::ClientState& cl, bool gamepad,
                          uint32_t wheel_key);

} // namespace zorva::hud
