// Monster steering: the routines behind the program's walkmove, checkbottom, ChangeYaw and movetogoal.
//
//   sv_anglemod(a)                       an angle reduced to 0..360 in steps of 360/65536
//   sv_change_yaw(ph, e)                 turns toward ideal_yaw by at most yaw_speed
//   sv_check_bottom(ph, e)               whether the box stands on ground
//   sv_move_step(ph, e, move, relink)    one step, with stairs for walkers and height keeping for fliers
//   sv_step_direction(ph, e, yaw, dist)  turns and steps in a direction
//   sv_move_to_goal(ph, e, dist)         one step toward goalentity, choosing a new direction when blocked
#pragma once

#include "zserver/physics.h"

namespace zserver {

float sv_anglemod(float a);
void sv_change_yaw(SvPhysics& ph, uint32_t e);
bool sv_check_bottom(SvPhysics& ph, uint32_t e);
bool sv_move_step(SvPhysics& ph, uint32_t e, zcore::Vec3 move, bool relink);
bool sv_step_direction(SvPhysics& ph, uint32_t e, float yaw, float dist);
void sv_move_to_goal(SvPhysics& ph, uint32_t e, float dist);

} // namespace zserver
