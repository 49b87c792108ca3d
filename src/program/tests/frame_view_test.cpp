// The view calculation: damage, roll, stairs, tint.
#include "src/program/host_cvars.h"
#include "src/program/settings.h"
#include "src/view/frame_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::program {

using namespace zorva::view;
namespace {

// Common start for the tests below: entity 1 carries the view, so the list needs two entries, and
// stats[0] at 100 keeps the player alive, as the roll for a dead player replaces the normal view
// when it is 0. Time 5 is the base of the times expected later.
zclient::ClientState client() {
    auto cl = zclient::client_state_new();
    cl.entities.resize(2);
    cl.view_entity = 1;
    cl.stats[0] = 100;
    cl.time = 5;
    return cl;
}

TEST(ViewDamage, CountColourAndPercent) {
    struct Case {
        int32_t armour, blood;
        float percent;
        std::array<float, 3> colour;
    };
    // The percent is three times half the sum of armour and blood, with that half raised to at
    // least 10: 0 and 4 give 2, raised to 10, so 30; 30 and 20 give 25, so 75; 5 and 20 give 12.5,
    // so 37.5. The colour depends on whether armour took more than the blood, some, or none.
    for (auto c : {Case{0, 4, 30, {255, 0, 0}}, Case{30, 20, 75, {200, 100, 100}},
                   Case{5, 20, 3 * 12.5f, {220, 50, 50}}}) {
        ViewState vs;
        auto cl = client();
        view_apply_damage(vs, cl, FrameViewSettings{}, c.armour, c.blood, {100, 0, 0});
        EXPECT_FLOAT_EQ(vs.damage_shift[3], c.percent);
        // The extra parentheses keep the commas of the array type from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<float, 3>{vs.damage_shift[0], vs.damage_shift[1], vs.damage_shift[2]}),
                  c.colour);
        EXPECT_DOUBLE_EQ(vs.face_time, 5.2);
    }
    ViewState vs;
    auto cl = client();
    // Each hit alone would add 300, so the sum must stop at the cap of 150.
    for (int i = 0; i < 20; ++i) view_apply_damage(vs, cl, FrameViewSettings{}, 100, 100, {0, 0, 0});
    EXPECT_FLOAT_EQ(vs.damage_shift[3], 150);
    // At the entity's own origin every direction rises alike, capped.
    for (float d : vs.damage_dir) EXPECT_FLOAT_EQ(d, 0.85f);
}

TEST(ViewOffsets, DeadRollsAndStairsLag) {
    FrameViewSettings st;
    auto cl = client();
    cl.stats[0] = 0;
    ViewState vs;
    ViewClientFlags flags;
    ViewSetup out;
    view_calc_offsets(out, vs, cl, flags, st, {}, 0.01f);
    EXPECT_FLOAT_EQ(out.view.angles.z, 80);
    EXPECT_EQ(out.weapon.kind, 2u);

    // A lift rises 20 units in one frame: the eye lags at most 12 and catches up at 80 per second.
    cl = client();
    cl.on_ground = true;
    vs = ViewState{};
    // The state was just reset, so this call settles the remembered height at the entity's 0
    // before the lift moves it.
    view_calc_offsets(out, vs, cl, flags, st, {}, 0.01f);
    cl.entities[1].origin.z = 20;
    view_calc_offsets(out, vs, cl, flags, st, {}, 0.01f);
    float base = 20 + cl.view_height + 1.0f / 32;
    EXPECT_FLOAT_EQ(out.view.origin.z, base - 12);
    // At 80 units per second 0.05 s makes up 4 units, so the lag of 12 falls to 8. Ten more such
    // frames could make up 40, which is more than enough to end exactly on the base height with no
    // overshoot.
    view_calc_offsets(out, vs, cl, flags, st, {}, 0.05f);
    EXPECT_FLOAT_EQ(out.view.origin.z, base - 8);
    for (int i = 0; i < 10; ++i) view_calc_offsets(out, vs, cl, flags, st, {}, 0.05f);
    EXPECT_FLOAT_EQ(out.view.origin.z, base);
}

TEST(ViewOffsets, WeaponDrawnOnlyForAUsableModel) {
    FrameViewSettings st;
    st.draw_view_model = 1;
    // The weapon's number indexes this table directly, entry 0 standing for no weapon. Below, 1 is
    // usable, 2 failed to load, 3 lies past the end and 0 is empty; kind 0 means drawn and 2 means
    // hidden.
    std::vector<ModelLoadResult> models{{}, {5, 1, 0}, {6, 1, kModelFailed}};
    auto cl = client();
    ViewState vs;
    ViewClientFlags flags;
    ViewSetup out;
    for (auto [model, kind] : {std::pair{1, 0u}, {2, 2u}, {3, 2u}, {0, 2u}}) {
        cl.stats[2] = model;
        view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
        EXPECT_EQ(out.weapon.kind, kind) << model;
    }
    // Back to the usable model, so that only the item bit can hide the weapon.
    cl.stats[2] = 1;
    cl.items = 1u << 19; // invisible
    view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
    EXPECT_EQ(out.weapon.kind, 2u);
}

TEST(ViewBlend, WaterAndIntermission) {
    ViewState vs;
    std::array<float, 4> out{};
    std::array<float, 4> mult{1, 1, 1, 1};
    view_calc_blend(out, vs, 0, false, -3, 0, 1, mult);
    EXPECT_NEAR(out[3], 128.0f / 255, 1e-6);
    EXPECT_NEAR(out[0], 130.0f / 255, 1e-6);
    // A current is water.
    view_calc_blend(out, vs, 0, false, -11, 0, 1, mult);
    EXPECT_NEAR(out[3], 128.0f / 255, 1e-6);
    // Intermission: only the first shift with weight shows, with the first multiplier.
    vs.damage_shift = {255, 0, 0, 100};
    view_calc_blend(out, vs, 1u << 22, true, -1, 0, 1, {0, 1, 1, 1});
    EXPECT_NEAR(out[3], 0, 1e-6);
    view_calc_blend(out, vs, 1u << 22, true, -1, 0, 1, {1, 0, 0, 0});
    EXPECT_NEAR(out[0], 1, 1e-6); // red damage, not the blue quad
    // Decay after the mixing.
    vs.damage_shift[3] = 100;
    // The damage shift fades by 150 a second, so half a second takes 75 off the 100.
    view_calc_blend(out, vs, 0, false, -1, 0.5f, 1, mult);
    EXPECT_FLOAT_EQ(vs.damage_shift[3], 25);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(ViewSettingsRead, RangesAndSwitches) {
    zcore::CvarRegistry reg;
    host_cvars_register(reg);
    // A name the host does not register must be added first, as some of the settings below may not
    // be in the registry yet.
    auto set = [&](const char* name, const char* value) {
        if (!zcore::cvar_find(reg, name)) zcore::cvar_register(reg, name, value, 0);
        zcore::cvar_set(reg, name, value);
    };
    set("fov", "200");
    set("zoom_fov", "30");
    set("r_drawviewmodel", "7");
    set("v_kicktime", "0");
    set("gl_polyblend", "1");
    set("gl_cshiftpercent", "50");
    set("gl_cshiftpercent_damage", "100");
    set("cl_bob", "0.02");
    auto s = frame_view_settings_read(reg);
    // 200 is cut to the upper limit of 170.
    EXPECT_FLOAT_EQ(s.fov, 170);
    EXPECT_EQ(s.draw_view_model, 1);
    EXPECT_FLOAT_EQ(s.kick_time, 0.01f);
    EXPECT_FLOAT_EQ(s.roll_speed, 1); // not registered: 0, raised to 1
    // The share for damage is the product of the general and its own percentage: 50% of 100% is
    // 0.5.
    EXPECT_FLOAT_EQ(s.cshift[1], 0.5f);
    EXPECT_FLOAT_EQ(frame_view_settings_read(reg, 1).fov, 30);
    // Halfway through the zoom is the middle of 170 and 30. The limit therefore applies before the
    // mixing: from the raw 200 the result would be 115.
    EXPECT_FLOAT_EQ(frame_view_settings_read(reg, 0.5f).fov, 100);
    set("gl_polyblend", "0");
    EXPECT_EQ(frame_view_settings_read(reg).cshift, (std::array<float, 4>{}));
    set("a11y_reducemotion", "1");
    EXPECT_FLOAT_EQ(frame_view_settings_read(reg).bob, 0);
    set("a11y_reducemotion", "0");

    // The frame takes the host's snapshot: away from first person no bob and no view weapon, and a NaN
    // setting reaches no camera.
    auto chase = frame_view_settings_of(view_settings_from(reg, 0, 4));
    // Reduced motion is off again and cl_bob is still 0.02, so the zero comes from the camera
    // argument, 4 here against 0 for first person.
    EXPECT_FLOAT_EQ(chase.bob, 0);
    EXPECT_EQ(chase.draw_view_model, 0);
    set("cl_bob", "nan");
    set("fov", "nan");
    auto nan = frame_view_settings_of(view_settings_from(reg, 0, 0));
    EXPECT_EQ(nan.bob, 0);
    EXPECT_FALSE(std::isnan(nan.fov));
}

TEST(ViewOffsets, NoBobWithoutACycleAndTheWeaponBlendsItsFrames) {
    FrameViewSettings st;
    st.bob = 0.02f;
    // A cycle of zero length cannot be divided by, so it has to mean no bob at all, even with the
    // speed of 300 set below.
    st.bob_cycle = 0;
    st.bob_up = 0.5f;
    st.lerp_models = 1;
    std::vector<ModelLoadResult> models{{}, {5, 1, 0}};
    auto cl = client();
    cl.velocity = {300, 0, 0};
    cl.stats[2] = 1;
    cl.stats[5] = 2;
    ViewState vs;
    ViewClientFlags flags;
    ViewSetup out;
    view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
    EXPECT_FLOAT_EQ(out.view.origin.z, cl.view_height + 1.0f / 32);
    // The weapon sits at the plain view height, without the 1/32 that is added to the eye.
    EXPECT_FLOAT_EQ(out.weapon.origin.z, cl.view_height);
    EXPECT_EQ(out.weapon.kind, 0u);
    EXPECT_EQ(out.weapon.model, 5u);
    EXPECT_FLOAT_EQ(out.weapon.frame_blend, 1); // a new model starts settled
    cl.time = 6;
    cl.stats[5] = 3;
    // This call only notes the change from frame 2 to 3 and starts the blend at time 6. The next
    // one, 0.05 s later, finds it half done, as a blend lasts 0.1 s.
    view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
    cl.time = 6.05;
    view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
    EXPECT_EQ(out.weapon.frame, 3);
    EXPECT_EQ(out.weapon.old_frame, 2);
    EXPECT_NEAR(out.weapon.frame_blend, 0.5f, 1e-4);
    // The no-interpolation bit snaps to the new frame and is cleared.
    flags.bits = kViewNoLerpWeapon;
    // The clock stays at 6.05, so without the bit this change would begin a fresh blend from the
    // earlier frame.
    cl.stats[5] = 4;
    view_calc_offsets(out, vs, cl, flags, st, models, 0.01f);
    EXPECT_EQ(out.weapon.old_frame, 4);
    EXPECT_FLOAT_EQ(out.weapon.frame_blend, 1);
    EXPECT_EQ(flags.bits, 0u);
}

} // namespace
} // namespace zorva::program
