// Every builtin of the script host called with parameter words, entity numbers, field offsets, string
// handles and destinations taken from the input: each call succeeds or fails with a VM error, and the
// entity store and message buffers keep their shapes. The damage hooks run on the same words, nested as
// the input says, and every entry that is not skipped meets its exit.
#include "zserver/addons.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/script_rig.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 31> kNames = {
    "fopen",
    "fclose",
    "fgets",
    "fputs",
    "fseek",
    "print",
    "clientstat",
    "globalstat",
    "cvar_string",
    "registercvar",
    "checkcommand",
    "setmodelindex",
    "modelnameforindex",
    "clientcommand",
    "particleeffectnum",
    "trailparticles",
    "pointparticles",
    "te_particlerain",
    "te_particlesnow",
    "getsurfacenumpoints",
    "getsurfacepoint",
    "getsurfacenormal",
    "getsurfacetexture",
    "getsurfacenearpoint",
    "getsurfaceclippedpoint",
    "getsurfacepointattribute",
    "getsurfacenumtriangles",
    "getsurfacetriangle",
    "ex_walkpathtogoal",
    "ex_CheckPlayerEXFlags",
    "drawpic",
};

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() { return u8() | (u8() << 8) | (u8() << 16) | (static_cast<uint32_t>(u8()) << 24); }
};

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    for (uint8_t n = 1; n <= 80; ++n) in.push_back({0, n, 3, 1, 0, 2, 5, 0, 3, 2});
    for (uint8_t n = 0; n < kNames.size(); ++n) in.push_back({1, n, 4, 1, 0, 2, 5, 3, 1, 4, 7, 0});
    return in;
});

// The folder the file builtins write into, made once for the run.
const zsupport::TempDir& scratch() {
    static const auto dir = std::make_unique<zsupport::TempDir>();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::ServerOptions options;
    options.max_edicts = 64;
    options.slots = 1 + (size > 0 ? data[0] % 2 : 0);
    // The callers whose names the damage hooks look at.
    zsupport::ScriptRig r(options, [](zsupport::ProgramBuilder& b) {
        for (const char* name :
             {"PlayerPostThink", "WaterMove", "T_RadiusDamage", "FireBullets", "spike_touch", "SUB_Remove"}) {
            b.begin_function(name);
            b.done();
            b.end_function();
        }
    });
    r.sv().custom_game = size > 0 && (data[0] & 2);
    if (size > 0 && (data[0] & 4)) zcore::cvar_set(r.sv().cvars, "addon_hitstop", "1");
    if (size > 0 && (data[0] & 8)) zcore::cvar_set(r.sv().cvars, "modifier_noselfdamage", "1");
    // Projectile shotguns: traces of FireBullets become pellets until the 64-entity store is full, then
    // fall back to plain traces; a portal pair carries the rest through.
    const bool pellets = size > 0 && (data[0] & 16);
    if (pellets) {
        zcore::cvar_set(r.sv().cvars, "addon_projectile_shotguns", "1");
        r.f.precache_model("progs/spike.mdl");
    }
    if (size > 0 && (data[0] & 32)) {
        zserver::PortalState& ps = r.sv().loaded_map->addons.portals;
        zserver::portal_place(ps, 0, 0, zserver::PortalEnd{1, {0, 0, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
        zserver::portal_place(ps, 0, 1, zserver::PortalEnd{1, {0, 0, 64}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
        zserver::portal_collect_active(ps, r.sv());
    }
    r.sv().fs = zcore::SearchPath(scratch().path());
    uint32_t e1 = r.f.spawn();
    r.f.set_string(e1, "classname", "vem_shotgun_pellet");
    r.f.set_string(e1, "model", "maps/test.bsp");
    r.f.set(e1, "modelindex", 1);
    r.f.connect(0, 0, true);
    // Solid things for traces, aim and steps to meet: a monster that takes aim and a player.
    uint32_t e2 = r.f.spawn();
    r.f.set(e2, "takedamage", 2);
    r.f.set(e2, "flags", 32 + 512);
    r.f.set(e2, "health", 40);
    r.f.place(e2, {64, 0, 24});
    r.f.set(1, "flags", 8);
    r.f.set(1, "health", 100);
    r.f.set_vec(1, "view_ofs", {0, 0, 22});
    r.f.place(1, {-64, 0, 24});
    const int32_t handles[] = {0,
                               zvm::vm_intern_string(r.vm().strings, "progs/a.mdl"),
                               zvm::vm_intern_string(r.vm().strings, "$k {0} {9}"),
                               zvm::vm_intern_string(r.vm().strings, "effectinfo.txt"),
                               zvm::vm_intern_string(r.vm().strings, "data/x.txt"),
                               -5,
                               1 << 30};
    const uint32_t fields = r.vm().edicts.entity_fields;

    Bytes in{data, size};
    in.u8();
    size_t damage_depth = 0;
    for (int call = 0; call < 32 && in.n > 0; ++call) {
        const uint8_t mode = in.u8();
        const bool by_name = mode & 1;
        const bool damage = (mode & 3) == 3;
        const uint8_t which = in.u8();
        r.args(in.u8() % 9);
        r.loading(in.u8() & 1);
        for (uint32_t k = 0; k < 8; ++k) {
            for (uint32_t w = 0; w < 3; ++w) {
                uint32_t word;
                switch (in.u8() % 7) {
                case 0:
                    word = in.u32();
                    break; // any bits
                case 1:
                    word = std::bit_cast<uint32_t>(static_cast<float>(int8_t(in.u8())));
                    break; // small float
                case 2:
                    word = in.u8() % (r.vm().edicts.slot_count() + 2);
                    break; // entity number
                case 3:
                    word = fields - 3 + in.u8() % 6;
                    break; // field offsets at the end
                case 4:
                    word = static_cast<uint32_t>(handles[in.u8() % std::size(handles)]);
                    break;
                case 5:
                    word = std::bit_cast<uint32_t>(static_cast<float>(in.u8() % 6) - 1.0f);
                    break; // destinations
                default:
                    word = 0;
                    break;
                }
                zvm::vm_set_gint(r.vm(), zvm::vm_parm_index(k) + w, word);
            }
        }
        zvm::vm_set_gint(r.vm(), static_cast<uint32_t>(r.sv().level.globals.msg_entity), in.u8() % 4);
        zvm::vm_set_gint(r.vm(), r.vm().ofs_self, in.u8() % 4);
        r.vm().vm_time += (which >> 4) * 0.03;
        if (damage) {
            // which: bit 0 enter (else exit), bits 1..2 the caller, bit 3 a new health for the target.
            static constexpr std::array<std::string_view, 4> kCallers = {"PlayerPostThink", "WaterMove",
                                                                         "T_RadiusDamage", "FireBullets"};
            if (which & 1) {
                r.vm().current_function =
                    zvm::progs_find_function(r.vm().progs, kCallers[(which >> 1) & 3]).value_or(0);
                bool skip = zserver::sv_on_damage_enter(r.host, r.vm());
                if (!skip) ++damage_depth;
            } else if (damage_depth > 0) {
                uint32_t target = zvm::vm_gint(r.vm(), zvm::vm_parm_index(0));
                if ((which & 8) && target < r.vm().edicts.slot_count())
                    r.f.set(target, "health", static_cast<float>(int8_t(in.u8())));
                zserver::sv_on_damage_exit(r.host, r.vm());
                --damage_depth;
            }
            ZORVA_FUZZ_CHECK(r.host.hit_stack.size() == damage_depth);
        } else {
            if (pellets)
                r.vm().current_function =
                    (mode & 4) ? zvm::progs_find_function(r.vm().progs, "FireBullets").value_or(0) : 0;
            auto res =
                by_name ? r.call(kNames[which % kNames.size()]) : r.call(static_cast<uint16_t>(which % 82));
            (void)res;
            if (!by_name && which % 82 == 16 && res) {
                const float fraction =
                    zvm::vm_gfloat(r.vm(), static_cast<uint32_t>(r.sv().level.globals.trace_fraction));
                ZORVA_FUZZ_CHECK(std::isnan(fraction) || (fraction >= 0.0f && fraction <= 1.0f));
            }
        }
        r.sv().level.pending_error.reset();

        const zpool::EdictStore& s = r.vm().edicts;
        ZORVA_FUZZ_CHECK(s.field_words.size() == static_cast<size_t>(s.slot_count()) * s.entity_fields);
        ZORVA_FUZZ_CHECK(r.sv().level.datagram.data.size() <= r.sv().level.datagram.max_size);
        ZORVA_FUZZ_CHECK(r.sv().level.reliable_datagram.data.size() <=
                         r.sv().level.reliable_datagram.max_size);
        for (const auto& c : r.sv().clients) ZORVA_FUZZ_CHECK(c.message.data.size() <= c.message.max_size);
        // Every sign-on write asks for room for all it writes, so no buffer a joining player is sent
        // overflows.
        for (const auto& b : r.sv().level.signon)
            ZORVA_FUZZ_CHECK(b.data.size() <= b.max_size && !b.overflowed);
        ZORVA_FUZZ_CHECK(r.sv().level.signon.size() <= zserver::kMaxSignonBuffers);
        ZORVA_FUZZ_CHECK(r.sv().level.files.slots.size() <= zserver::kMaxOpenFiles);
        const auto& cc = r.sv().level.check_client;
        ZORVA_FUZZ_CHECK(cc.client <= r.sv().clients.size());
        ZORVA_FUZZ_CHECK(cc.row.size() <= (static_cast<size_t>(r.sv().level.vis.visleafs) + 7) / 8);
    }
    while (damage_depth-- > 0) zserver::sv_on_damage_exit(r.host, r.vm());
    ZORVA_FUZZ_CHECK(r.host.hit_stack.empty());
    return 0;
}
