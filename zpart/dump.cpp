/*
 * Writes an effect library as plain text, one fact to a line, for reading or comparing.
 * part_dump_library goes through the definitions in id order by way of part_dump_effect, then
 * lists redirects, model bindings, texture slots and sound names in stored order. The helpers link
 * and slot_text turn references and slot variants into words. Nothing is sorted or changed, so the
 * text follows the library's own order.
 */
#include "zpart/dump.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zpart {

namespace {

// An unset reference and an id past the end of the library both print as "-", so a dump can be
// made even while a reference does not resolve.
std::string link(const EffectLibrary& lib, const std::optional<EffectId>& id) {
    if (!id || *id >= lib.effects.size()) return "-";
    const EffectDef& d = lib.effects[*id];
    return fmt::format("{}.{}", d.namespace_, d.name);
}

std::string slot_text(const TextureSlot& s) {
    // The slot is tested for the procedural kind first; what is left must be an image, because
    // std::get throws on any other alternative.
    if (const auto* p = std::get_if<ProceduralSlot>(&s)) return fmt::format("procedural {}", p->kind);
    const auto& i = std::get<ImageSlot>(s);
    return fmt::format("image {} premultiply={} nearest={}", i.path, i.premultiply, i.nearest);
}

} // namespace

// The id must be below effects.size(), as it is not checked here; part_dump_library guarantees
// this through its loop bound.
std::string part_dump_effect(const EffectLibrary& lib, EffectId id) {
    const EffectDef& d = lib.effects[id];
    std::string o = fmt::format("effect {}.{} state={}\n", d.namespace_, d.name, d.state);
    // An undefined entry, such as a name that was only referred to, gets its header line and no
    // fields.
    if (d.state == kUndefined) return o;
    // Appends an indented key and value to o. Composite values are formatted by the caller first,
    // so each property takes one line. Floats use fmt's default form, the shortest text that reads
    // back as the same value, so even a small change in a number shows up.
    auto line = [&](std::string_view key, const auto& value) { o += fmt::format("  {} {}\n", key, value); };
    line("type", d.type);
    line("blend", fmt::format("{} premultiplied={}", d.blend, d.premultiplied));
    line("texture", d.texture.empty() ? std::string("-") : d.texture);
    // Slot 0 is a real slot, so a missing one is shown as "-" and not as a number.
    line("texture_slot", d.texture_slot ? fmt::format("{}", *d.texture_slot) : std::string("-"));
    line("assoc", link(lib, d.assoc));
    line("clip_effect", link(lib, d.clip_effect));
    line("inwater_effect", link(lib, d.inwater_effect));
    line("emit_effect", link(lib, d.emit_effect));
    line("count", fmt::format("{} rand={} extra={} step={}", d.count, d.count_rand, d.count_extra, d.step));
    line("die", fmt::format("{} rand={}", d.die, d.die_rand));
    line("scale", fmt::format("{} rand={} delta={} factor={} falloff={}", d.scale, d.scale_rand,
                              d.scale_delta, d.scale_factor, d.scale_falloff));
    line("stretch_factor", fmt::format("{}", d.stretch_factor));
    line("rgb", fmt::format("{} rand={} delta={} sync={} delta_time={}", d.rgb, d.rgb_rand, d.rgb_delta,
                            d.rgb_rand_sync, d.rgb_delta_time));
    line("alpha", fmt::format("{} rand={} delta={}", d.alpha, d.alpha_rand, d.alpha_delta));
    line("color_index", fmt::format("{} rand={}", d.color_index, d.color_index_rand));
    line("texcoords", fmt::format("{} step={} frames={}", d.texcoords, d.atlas_step, d.atlas_frames));
    line("spawn", fmt::format("mode={} org={} vel={} param={} time={} chance={}", d.spawn_mode, d.spawn_org,
                              d.spawn_vel, d.spawn_param, d.spawn_time, d.spawn_chance));
    line("velocity",
         fmt::format("add={} rand={} bias={} wrand={} org_add={} rand={} org_bias={} org_wrand={}", d.vel_add,
                     d.vel_add_rand, d.vel_bias, d.vel_wrand, d.org_add, d.org_add_rand, d.org_bias,
                     d.org_wrand));
    line("physics", fmt::format("gravity={} friction={} flurry={} clip_bounce={} clip_count={} stains={}",
                                d.gravity, d.friction, d.flurry, d.clip_bounce, d.clip_count, d.stains));
    line("rotation", fmt::format("{} rand={} speed={} rand={}", d.rotation_start, d.rotation_start_rand,
                                 d.rotation_speed, d.rotation_speed_rand));
    line("emit",
         fmt::format("interval={} rand={} start={}", d.emit_interval, d.emit_interval_rand, d.emit_start));
    line("light", fmt::format("radius={} rand={} fade={} rgb={} time={}", d.light_radius, d.light_radius_rand,
                              d.light_radius_fade, d.light_rgb, d.light_time));
    // Flags are printed in hex with a 0x prefix, so single bits can be read off: bits 0 and 5
    // together show as 0x21.
    line("flags", fmt::format("{:#x} water_contents={} rain_frequency={}", d.flags, d.water_contents,
                              d.rain_frequency));
    // One line per entry, in stored order. An effect without a ramp gets no ramp lines.
    for (const RampEntry& r : d.ramp)
        line("ramp", fmt::format("{} {} {} alpha={} scale={}", r.r, r.g, r.b, r.alpha, r.scale));
    // The mode is also shown when it is set but the ramp is empty, so that state remains visible.
    if (!d.ramp.empty() || d.ramp_mode) line("ramp_mode", d.ramp_mode);
    for (const SoundSpec& s : d.sounds)
        line("sound",
             fmt::format("{} volume={} attenuation={} weight={}", s.name, s.volume, s.attenuation, s.weight));
    return o;
}

std::string part_dump_library(const EffectLibrary& lib) {
    std::string o;
    for (EffectId i = 0; i < lib.effects.size(); ++i) o += part_dump_effect(lib, i);
    for (const EffectRedirect& r : lib.redirects) o += fmt::format("redirect {} -> {}\n", r.from, r.to);
    // A nonzero kind prints as "effect", zero as "trail".
    for (const ModelEffectBinding& b : lib.model_bindings)
        o += fmt::format("binding {} {} {} flags={}\n", b.kind ? "effect" : "trail", b.model, b.effect,
                         b.flags);
    // The index is printed because the position is the slot's only number; the slot's own text
    // does not carry it.
    for (std::size_t i = 0; i < lib.texture_slots.size(); ++i)
        o += fmt::format("slot {} {}\n", i, slot_text(lib.texture_slots[i]));
    for (const std::string& s : lib.sound_names) o += fmt::format("sound_name {}\n", s);
    return o;
}

} // namespace zpart
