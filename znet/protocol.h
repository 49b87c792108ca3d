// The wire vocabulary of the standard protocol: message numbers and the bit words they carry. Writers
// and parsers on both sides name these; only the independent test decoder keeps a table of its own.
//
//   Svc                        server message numbers 1..86
//   Clc                        client message numbers
//   Te                         kinds of the temporary-entity message
//   ZwTe, ZwClc, ZwSvc         the ZorvaWorld protocol's own kinds and message numbers
//   SND_*                      bits of a sound message's field mask
//   U_*                        bits of a classic entity update
//   SU_*                       bits of the client-data message
//   B_*                        bits of an extended baseline
#pragma once

#include <cstdint>

namespace znet::proto {

enum Svc : uint8_t {
    svc_nop = 1,
    svc_disconnect = 2,
    svc_updatestat = 3,
    svc_version = 4,
    svc_setview = 5,
    svc_sound = 6,
    svc_time = 7,
    svc_print = 8,
    svc_stufftext = 9,
    svc_setangle = 10,
    svc_serverinfo = 11,
    svc_lightstyle = 12,
    svc_updatename = 13,
    svc_updatefrags = 14,
    svc_clientdata = 15,
    svc_stopsound = 16,
    svc_updatecolors = 17,
    svc_particle = 18,
    svc_damage = 19,
    svc_spawnstatic = 20,
    svc_spawnstaticdelta = 21,
    svc_spawnbaseline = 22,
    svc_temp_entity = 23,
    svc_setpause = 24,
    svc_signonnum = 25,
    svc_centerprint = 26,
    svc_killedmonster = 27,
    svc_foundsecret = 28,
    svc_spawnstaticsound = 29,
    svc_intermission = 30,
    svc_finale = 31,
    svc_cdtrack = 32,
    svc_sellscreen = 33,
    svc_cutscene = 34,
    svc_skybox = 37,
    svc_bf = 40,
    svc_fog = 41,
    svc_spawnbaseline2 = 42,
    svc_spawnstatic2 = 43,
    svc_spawnstaticsound2 = 44,
    svc_updatestatbyte = 51,
    svc_stringevent = 52,
    svc_precache = 54,
    svc_localsound = 56,
    svc_trailparticles = 60,
    svc_pointparticles = 61,
    svc_pointparticles1 = 62,
    svc_spawnbaselinedelta = 66,
    svc_updatestringstat = 78,
    svc_updatefloatstat = 79,
    svc_cszcdata = 83,
    svcpxf_updateentities = 86,
};

enum Clc : uint8_t {
    clc_nop = 1,
    clc_disconnect = 2,
    clc_move = 3,
    clc_stringcmd = 4,
    clc_ackframe = 50,
};

// Kinds of the temporary-entity message (23).
enum Te : uint8_t {
    te_spike = 0,
    te_superspike = 1,
    te_gunshot = 2,
    te_explosion = 3,
    te_tarexplosion = 4,
    te_lightning1 = 5,
    te_lightning2 = 6,
    te_wizspike = 7,
    te_knightspike = 8,
    te_lightning3 = 9,
    te_lavasplash = 10,
    te_teleport = 11,
    te_explosion2 = 12,
    te_beam = 13,
    te_beam_request1 = 55,
    te_beam_request2 = 56,
};

// Temporary-entity kinds of the ZorvaWorld protocol that differ from the standard ones; the others
// (spikes, explosions, beams, splashes) carry the standard numbers.
enum ZwTe : uint8_t {
    zwte_blood = 12,
    zwte_lightningblood = 13,
};

// Client message numbers of the ZorvaWorld protocol.
enum ZwClc : uint8_t {
    zwclc_move = 3,
    zwclc_stringcmd = 4,
    zwclc_delta = 5,
};

// Server message numbers of the ZorvaWorld protocol (version 28).
enum ZwSvc : uint8_t {
    zwsvc_nop = 1,
    zwsvc_disconnect = 2,
    zwsvc_updatestat = 3,
    zwsvc_sound = 6,
    zwsvc_print = 8,
    zwsvc_stufftext = 9,
    zwsvc_setangle = 10,
    zwsvc_serverdata = 11,
    zwsvc_lightstyle = 12,
    zwsvc_updatefrags = 14,
    zwsvc_stopsound = 16,
    zwsvc_damage = 19,
    zwsvc_spawnstatic = 20,
    zwsvc_spawnbaseline = 22,
    zwsvc_temp_entity = 23,
    zwsvc_setpause = 24,
    zwsvc_centerprint = 26,
    zwsvc_killedmonster = 27,
    zwsvc_foundsecret = 28,
    zwsvc_spawnstaticsound = 29,
    zwsvc_intermission = 30,
    zwsvc_finale = 31,
    zwsvc_cdtrack = 32,
    zwsvc_sellscreen = 33,
    zwsvc_smallkick = 34,
    zwsvc_bigkick = 35,
    zwsvc_updateping = 36,
    zwsvc_updateentertime = 37,
    zwsvc_updatestatlong = 38,
    zwsvc_muzzleflash = 39,
    zwsvc_updateuserinfo = 40,
    zwsvc_download = 41,
    zwsvc_playerinfo = 42,
    zwsvc_nails = 43,
    zwsvc_chokecount = 44,
    zwsvc_modellist = 45,
    zwsvc_soundlist = 46,
    zwsvc_packetentities = 47,
    zwsvc_deltapacketentities = 48,
    zwsvc_maxspeed = 49,
    zwsvc_entgravity = 50,
    zwsvc_setinfo = 51,
    zwsvc_serverinfo = 52,
    zwsvc_updatepl = 53,
    zwsvc_nails2 = 54,
};

inline constexpr uint8_t SND_VOLUME = 0x01;
inline constexpr uint8_t SND_ATTENUATION = 0x02;
inline constexpr uint8_t SND_LARGEENTITY = 0x08;
inline constexpr uint8_t SND_LARGESOUND = 0x10;
// With the replacement-delta extension: a second mask byte, and fields a client skips.
inline constexpr uint32_t SND_MOREFLAGS = 0x04;
inline constexpr uint32_t SND_SPEED = 0x20;
inline constexpr uint32_t SND_TIMEOFFSET = 0x40;
inline constexpr uint32_t SND_PITCH = 0x80;
inline constexpr uint32_t SND_VELOCITY = 0x100;

inline constexpr uint32_t U_MOREBITS = 0x000001;
inline constexpr uint32_t U_ORIGIN1 = 0x000002;
inline constexpr uint32_t U_ORIGIN2 = 0x000004;
inline constexpr uint32_t U_ORIGIN3 = 0x000008;
inline constexpr uint32_t U_ANGLE2 = 0x000010;
inline constexpr uint32_t U_STEP = 0x000020;
inline constexpr uint32_t U_FRAME = 0x000040;
inline constexpr uint32_t U_SIGNAL = 0x000080;
inline constexpr uint32_t U_ANGLE1 = 0x000100;
inline constexpr uint32_t U_ANGLE3 = 0x000200;
inline constexpr uint32_t U_MODEL = 0x000400;
inline constexpr uint32_t U_COLORMAP = 0x000800;
inline constexpr uint32_t U_SKIN = 0x001000;
inline constexpr uint32_t U_EFFECTS = 0x002000;
inline constexpr uint32_t U_LONGENTITY = 0x004000;
inline constexpr uint32_t U_EXTEND1 = 0x008000;
inline constexpr uint32_t U_ALPHA = 0x010000;
inline constexpr uint32_t U_FRAME2 = 0x020000;
inline constexpr uint32_t U_MODEL2 = 0x040000;
inline constexpr uint32_t U_LERPFINISH = 0x080000;
inline constexpr uint32_t U_SCALE = 0x100000;
inline constexpr uint32_t U_EXTEND2 = 0x800000; // one more byte of bits follows

inline constexpr uint32_t SU_VIEWHEIGHT = 0x0001;
inline constexpr uint32_t SU_IDEALPITCH = 0x0002;
inline constexpr uint32_t SU_PUNCH1 = 0x0004;
inline constexpr uint32_t SU_PUNCH2 = 0x0008;
inline constexpr uint32_t SU_PUNCH3 = 0x0010;
inline constexpr uint32_t SU_VELOCITY1 = 0x0020;
inline constexpr uint32_t SU_VELOCITY2 = 0x0040;
inline constexpr uint32_t SU_VELOCITY3 = 0x0080;
inline constexpr uint32_t SU_ITEMS = 0x0200;
inline constexpr uint32_t SU_ONGROUND = 0x0400;
inline constexpr uint32_t SU_INWATER = 0x0800;
inline constexpr uint32_t SU_WEAPONFRAME = 0x1000;
inline constexpr uint32_t SU_ARMOR = 0x2000;
inline constexpr uint32_t SU_WEAPON = 0x4000;
inline constexpr uint32_t SU_EXTEND1 = 0x8000;
inline constexpr uint32_t SU_WEAPON2 = 0x010000;
inline constexpr uint32_t SU_ARMOR2 = 0x020000;
inline constexpr uint32_t SU_AMMO2 = 0x040000;
inline constexpr uint32_t SU_SHELLS2 = 0x080000;
inline constexpr uint32_t SU_NAILS2 = 0x100000;
inline constexpr uint32_t SU_ROCKETS2 = 0x200000;
inline constexpr uint32_t SU_CELLS2 = 0x400000;
inline constexpr uint32_t SU_EXTEND2 = 0x800000;
inline constexpr uint32_t SU_WEAPONFRAME2 = 0x01000000;
inline constexpr uint32_t SU_WEAPONALPHA = 0x02000000;

inline constexpr uint8_t B_LARGEMODEL = 0x01;
inline constexpr uint8_t B_LARGEFRAME = 0x02;
inline constexpr uint8_t B_ALPHA = 0x04;
inline constexpr uint8_t B_SCALE = 0x08;

} // namespace znet::proto
