#pragma once
// The six player slots: who plays in each, the per-player settings of the
// match, the running results, and the one or two fighters that play for the
// slot; the per-character kind table; the slot's stale-move queue and match
// statistics. Everything else reads and writes slots through the Player_*
// operations, never by position.
#include <cstdint>

#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_fighter_cpu_damage.hpp"
#include "quorl_types/gen/records_player_constants.hpp"

using Vec3 = quorl_types::gen::Vec3;

inline constexpr std::uint32_t PL_SLOT_MAX = 6;
inline constexpr std::uint8_t PL_SLOT_NONE = 6;
inline constexpr int PL_ATTACK_IDS = 100;
inline constexpr int PL_ITEM_KINDS = 39;
inline constexpr int PL_CREATURE_KINDS = 30;
inline constexpr int PL_BONUS_STATS = 215;
inline constexpr int PL_CKIND_ROWS = 128;

// Slot types (pkind).
inline constexpr std::int32_t PKIND_HUMAN = 0;
inline constexpr std::int32_t PKIND_CPU = 1;
inline constexpr std::int32_t PKIND_DEMO = 2;
inline constexpr std::int32_t PKIND_NONE = 3;

// StaticPlayer::flags (b0 is the most significant bit).
inline constexpr std::uint8_t PL_FLAGS_RUMBLE = 0x80;      // b0
inline constexpr std::uint8_t PL_FLAGS_HAS_SECOND = 0x20;  // b2
inline constexpr std::uint8_t PL_FLAGS_IS_METAL = 0x04;    // b5
// StaticPlayer::more_flags: b6 is the two-bit field in the low bits.
inline constexpr std::uint8_t PL_MORE_FLAGS_B6 = 0x03;

struct StaleMove {
  std::uint16_t move_id;
  std::uint16_t attack_instance;
};

struct plAttackStats {
  std::uint32_t total;
  std::uint32_t by_attack_counts[PL_ATTACK_IDS];
  std::uint32_t thrown_item_count;
  std::uint32_t aerials_count;
  std::uint32_t specials_count;
  std::uint32_t x1A0_count;
  std::uint32_t x1A4_count;
  std::uint32_t x1A8;
};

// x5BC's flags.
inline constexpr std::uint8_t PL_X5BC_B0 = 0x80;
inline constexpr std::uint8_t PL_X5BC_B1 = 0x40;
inline constexpr std::uint8_t PL_X5BC_B2 = 0x20;
inline constexpr std::uint8_t PL_X5BC_B3 = 0x10;
inline constexpr std::uint8_t PL_X5BC_MASK = 0xF0;

// Field names count from the start of this record.
struct plActionStats {
  plAttackStats attacks;
  plAttackStats hits;
  plAttackStats x358;                // performed attacks that connected at least once
  std::uint8_t x504[PL_ATTACK_IDS];  // per attack id, the slots it has hit
  std::uint32_t x568, x56C, x570, x574, x578, x57C, x580, x584, x588, x58C, x590, x594;
  std::uint32_t x598[8];
  std::uint8_t x5B8[4];
  std::uint8_t x5BC;
};

struct pl_x5EC_t_x10 {
  float x0;         // damage taken from that slot
  std::int16_t x4;  // hits taken from it
  std::uint16_t x6;
  std::int16_t x8;
  std::int32_t xC;
  std::int16_t x10;
  std::uint8_t x12;  // x12_b0 is 0x80
};

struct pl_x5EC_t {
  std::uint8_t x0;  // the slot last hit
  float x4;
  std::uint32_t x8;
  std::uint32_t xC;
  pl_x5EC_t_x10 x10[PL_SLOT_MAX];
};

struct pl_x8C0_entry {
  std::uint16_t x0;  // attack instance
  std::uint8_t x2;   // knock-outs scored with it
  std::uint8_t x3;   // x3_b0 (0x80): also a self knock-out
};

struct pl_x8C0_t {
  std::int32_t x0;  // ring cursor 0..4
  pl_x8C0_entry x4[5];
};

struct pl_x8D8_entry {
  std::uint32_t x0;
  std::uint8_t x4;  // x4_b0 (0x80) marked, x4_b1 (0x40) in use
};

struct pl_x8D8_t {
  std::int32_t x0;
  pl_x8D8_entry x4[5];
};

// The stale-move queue and the match statistics behind it.
struct StaleMoveTable {
  std::int32_t current_index;
  StaleMove StaleMoves[10];
  plActionStats total_attack_count_struct;
  pl_x5EC_t x5EC;
  std::uint32_t x674[PL_ITEM_KINDS];
  std::int32_t x710[PL_ITEM_KINDS];
  std::int32_t x7AC[PL_ITEM_KINDS];
  std::int32_t x848[PL_CREATURE_KINDS];
  pl_x8C0_t x8C0;
  pl_x8D8_t x8D8;
  std::uint32_t x904[PL_BONUS_STATS];
  float xC60;
  float xC64;
  std::uint32_t xC68;
  float xC6C;
  float xC70;
  float xC74;
  float xC78[PL_SLOT_MAX];
  std::uint32_t xC90;
  std::uint32_t xC94;
  float xC98;
  float xC9C;
  float xCA0;
  std::uint32_t xCA4;
  std::uint32_t xCA8;
  std::uint32_t xCAC;  // a slot number
  std::uint32_t xCB0;
  std::uint32_t xCB4;
  std::uint32_t xCB8;  // a slot number
  std::uint32_t xCBC;
  quorl_types::gen::ft_800898B4_t xCC0;
  std::uint32_t xCD4;
  std::uint32_t xCD8;
  std::uint32_t xCDC;
  std::uint32_t xCE0;
  std::uint32_t xCE4;
  float xCE8;
  float xCEC;
  std::uint32_t xCF0;
};

// The statistics extension; words whose type no reader has fixed yet are u32.
struct pl_StaleMoveTableExt_t {
  std::uint32_t xCF4, xCF8, xCFC, xD00, xD04, xD08, xD0C, xD10, xD14, xD18, xD1C, xD20, xD24, xD28, xD2C, xD30, xD34,
      xD38, xD3C, xD40, xD44, xD48, xD4C, xD50, xD54, xD58, xD5C, xD60, xD64, xD68, xD6C, xD70;
  float xD74, xD78, xD7C, xD80, xD84, xD88, xD8C;
  std::uint32_t xD90;
  float xD94;
  std::uint32_t xD98;
  std::uint32_t xD9C[11];  // last values of the rate trackers
  std::uint32_t xDC8;
  std::int32_t xDCC;
  std::uint8_t xDD0;
  std::uint8_t xDD1;
};

using PlayerStructFunc = void (*)(std::int32_t slot);

struct StaticPlayer {
  std::uint32_t player_state;  // 0 no fighter, 2 fighters created
  std::int32_t ckind;
  std::int32_t pkind;
  std::uint8_t transformed[2];
  std::int16_t unk0E;
  Vec3 player_poses[4];  // nametag_pos, transformed_player_pos, spawn_platform_final_pos, some_other_player_pos
  float facing_direction;
  std::uint8_t costume_id;
  std::uint8_t unk45;
  std::int8_t sub_color;
  std::uint8_t team;
  std::uint8_t pad_port;
  std::uint8_t cpu_level;
  std::uint8_t cpu_type;
  std::uint8_t handicap;
  std::int8_t unk4C;
  std::int8_t unk4D;
  std::int8_t unk4E;
  std::int8_t unk4F;
  float unk50;
  float attack_ratio;
  float defense_ratio;
  float model_scale;
  std::int16_t staminas[4];  // damage_percent, damage_percent_alt_or_start_hp, stamina, unk66
  std::int32_t falls[2];
  std::uint32_t kos_by_player[PL_SLOT_MAX];
  std::uint32_t match_frame_count;
  std::uint16_t self_destructs;
  std::int8_t stocks;
  std::int8_t unk8F;
  std::int32_t current_coins;
  std::int32_t total_coins;
  std::int32_t unk98;
  std::int32_t unk9C;
  std::int32_t joystick_direction_input_count[2];
  std::int32_t nametag_slot_id;
  std::uint8_t flags;
  std::uint8_t more_flags;
  std::uint8_t flagsAE;
  std::int8_t unkAF;
  GObj* player_entity[2];
  PlayerStructFunc struct_func;
  StaleMoveTable stale_moves;
  pl_StaleMoveTableExt_t xDB0;
};

inline constexpr int PL_POSE_NAMETAG = 0;
inline constexpr int PL_POSE_SPAWN_PLATFORM = 2;
inline constexpr int PL_POSE_SOME_OTHER = 3;
inline constexpr int PL_STAMINA = 2;

// A row of the per-character kind table.
struct pl_CharacterKindRow {
  std::int8_t kind[2];  // fighter kinds of entity 0 and 1 (-1 none)
  std::uint8_t mode;    // 1: the two are forms of one player
};

// Fighter creation request.
struct plAllocInfo {
  std::int32_t internal_id;
  std::uint8_t slot;
  std::int8_t x5;
  std::uint8_t x6;  // b0 (0x80) entity 1, has_transformation (0x40)
};
inline constexpr std::uint8_t PL_ALLOC_SECOND = 0x80;
inline constexpr std::uint8_t PL_ALLOC_HAS_TRANSFORMATION = 0x40;

namespace quorl_types::gen {
struct Fighter;
}

// Functions of units not built yet that the slots call.
void ifStatus_802F6D10(std::int32_t slot);                         // self-destruct notice
void ifStatus_802F69C0(std::int32_t victim, std::int32_t scorer);  // knock-out by a team-mate
void ifStatus_802F6AF8(std::int32_t victim);                       // any other knock-out
void ifStatus_RefreshSelfDestructs(std::int32_t slot);
bool gm_8016B168();  // team play
void ftCo_800A101C(quorl_types::gen::Fighter* fp, std::int32_t kind, std::int32_t level, std::int32_t x14);
void Fighter_UpdateModelScale(GObj* gobj);
void ftCommon_ScaleHeldItems(GObj* gobj);
void ftlib_80087140(GObj* gobj);
GObj* Fighter_Create(plAllocInfo* info);
void Fighter_800679B0();  // the fighter library's start-up
void ftData_SetupQelKinds();
void ftCommon_RemoveFromPlay(GObj* gobj, std::int32_t arg);
void ftCo_800D4F24(GObj* gobj, std::int32_t arg);
void ftCo_800D4FF4(GObj* gobj);  // placed for entry
void ifStatus_InitPlayerHud(std::int32_t slot);
void ftQh_SpecialN_800EED50(std::int32_t a, std::int32_t b);
void ftCommon_SwapTransformedEntity(GObj* gobj, void (*free_entity)(std::int32_t slot, std::int32_t entity));

namespace fighter_spawn {
void Fighter_ResetInputData_80068854(GObj* gobj);
}

namespace player {

QUORL_IMPORT_SEAM(ifStatus_802F6D10);
QUORL_IMPORT_SEAM(ifStatus_802F69C0);
QUORL_IMPORT_SEAM(ifStatus_802F6AF8);
QUORL_IMPORT_SEAM(ifStatus_RefreshSelfDestructs);
QUORL_IMPORT_SEAM(gm_8016B168);
QUORL_IMPORT_SEAM(ftCommon_ScaleHeldItems);
QUORL_IMPORT_NS(ftparts, ftPartSetRotY);
QUORL_IMPORT_MISSING(ftCo_800A101C);
QUORL_IMPORT_MISSING(Fighter_UpdateModelScale);
QUORL_IMPORT_MISSING(ftlib_80087140);
QUORL_IMPORT_MISSING(Fighter_Create);
QUORL_IMPORT_MISSING(Fighter_800679B0);
QUORL_IMPORT_SEAM(ftData_SetupQelKinds);
QUORL_IMPORT_NS(ftdata, ftData_800855C8);
QUORL_IMPORT_MISSING(ftCommon_RemoveFromPlay);
QUORL_IMPORT_MISSING(ftCo_800D4FF4);
QUORL_IMPORT_NS(fighter_spawn, Fighter_ResetInputData_80068854);
QUORL_IMPORT_SEAM(ifStatus_InitPlayerHud);
QUORL_IMPORT_MISSING(ftQh_SpecialN_800EED50);
QUORL_IMPORT_MISSING(ftCommon_SwapTransformedEntity);
QUORL_IMPORT_NS(ftdata, ftData_ReleaseKindAnims);
QUORL_IMPORT(lbFileGetSize);
QUORL_IMPORT(TKV_ObjAllocInit);
QUORL_IMPORT(TKV_GObjFree);
QUORL_IMPORT(lbArchive_LoadSymbols);

extern StaticPlayer player_slots[PL_SLOT_MAX];
extern pl_CharacterKindRow ckind_table[PL_CKIND_ROWS];
// The fighter code's attack-instance counter and a second one of its kind.
extern std::uint16_t ftLib_AttackInstance;
extern std::uint16_t ftLib_SecondInstance;
void ftLib_StartAttackInstances();
void ftLib_StartSecondInstances();
QUORL_OVERRIDE_SLOT(ftLib_StartAttackInstances);
QUORL_OVERRIDE_SLOT(ftLib_StartSecondInstances);

// The stop of a bad slot.
[[noreturn]] void cant_get_player(std::uint32_t slot);
// The runtime's index stop.
[[noreturn]] void index_stop(std::uint32_t len, std::uint32_t index);

StaticPlayer* Player_GetPtrForSlot(std::uint32_t slot);

std::uint32_t Player_GetPlayerState(std::uint32_t slot);
std::int32_t Player_GetPlayerCharacter(std::uint32_t slot);
void Player_SetPlayerCharacter(std::uint32_t slot, std::int32_t ckind);
std::int32_t Player_GetPlayerSlotType(std::uint32_t slot);
void Player_SetSlottype(std::uint32_t slot, std::int32_t pkind);
std::int32_t Player_8003248C(std::uint32_t slot, std::int32_t entity);
std::int32_t Player_GetEntityFighterKind(std::uint32_t slot, std::int32_t entity);
float Player_GetFacingDirection(std::uint32_t slot);
void Player_SetFacingDirection(std::uint32_t slot, float value);
void Player_SetFacingDirectionConditional(std::uint32_t slot, std::int32_t skip, float value);
void Player_SetPlayerAndEntityFacingDirection(std::uint32_t slot, float value);
std::uint8_t Player_GetCostumeId(std::uint32_t slot);
void Player_SetCostumeId(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetUnk45(std::uint32_t slot);
void Player_SetUnk45(std::uint32_t slot, std::int32_t value);
std::int8_t Player_GetSubColor(std::uint32_t slot);
void Player_SetSubColor(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetTeam(std::uint32_t slot);
void Player_SetTeam(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetPadPort(std::uint32_t slot);
void Player_SetPadPort(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetCpuLevel(std::uint32_t slot);
void Player_SetPlayerAndEntityCpuLevel(std::uint32_t slot, std::int32_t level);
std::uint8_t Player_GetCpuType(std::uint32_t slot);
void Player_SetPlayerAndEntityCpuType(std::uint32_t slot, std::int32_t type);
std::uint8_t Player_GetHandicap(std::uint32_t slot);
void Player_SetHandicap(std::uint32_t slot, std::int32_t value);
void Player_SetUnk4C(std::uint32_t slot, std::int32_t value);
std::int8_t Player_GetUnk4D(std::uint32_t slot);
void Player_SetUnk4D(std::uint32_t slot, std::int32_t value);
std::int8_t Player_80032F30(std::uint32_t slot);
void Player_80032FA4(std::uint32_t slot, std::int32_t value);
float Player_GetUnk50(std::uint32_t slot);
float Player_GetAttackRatio(std::uint32_t slot);
void Player_SetAttackRatio(std::uint32_t slot, float value);
float Player_GetDefenseRatio(std::uint32_t slot);
void Player_SetDefenseRatio(std::uint32_t slot, float value);
float Player_GetModelScale(std::uint32_t slot);
void Player_SetModelScale(std::uint32_t slot, float value);
void Player_SetScale(std::uint32_t slot, float scale);
void Player_SetHPByIndex(std::uint32_t slot, std::int32_t entity, std::int32_t value);
void Player_SetHUDDamage(std::uint32_t slot, std::int32_t value);
std::int16_t Player_GetOtherStamina(std::uint32_t slot);
void Player_SetOtherStamina(std::uint32_t slot, std::int32_t value);
std::int32_t Player_GetRemainingHPByIndex(std::uint32_t slot, std::int32_t entity);
std::int32_t Player_GetFalls(std::uint32_t slot);
void Player_SetFalls(std::uint32_t slot, std::int32_t value);
std::int32_t Player_GetFallsByIndex(std::uint32_t slot, std::int32_t entity);
void Player_SetFallsByIndex(std::uint32_t slot, std::int32_t entity, std::int32_t value);
std::uint32_t Player_GetKOsByPlayerIndex(std::uint32_t slot, std::uint32_t victim);
void Player_UpdateKOsBySlot(std::uint32_t slot, std::int32_t skip, std::uint32_t victim);
std::uint32_t Player_GetMatchFrameCount(std::uint32_t slot);
void Player_UpdateMatchFrameCount(std::uint32_t slot, std::int32_t skip);
std::uint16_t Player_GetSelfDestructs(std::uint32_t slot);
void Player_SetSelfDestructs(std::uint32_t slot, std::int32_t value);
void Player_IncSelfDestructs(std::uint32_t slot, std::int32_t skip);
std::int8_t Player_GetStocks(std::uint32_t slot);
void Player_SetStocks(std::uint32_t slot, std::int32_t value);
void Player_LoseStock(std::uint32_t slot);
std::int32_t Player_GetCoins(std::uint32_t slot);
void Player_SetCoins(std::uint32_t slot, std::int32_t value);
std::int32_t Player_GetTotalCoins(std::uint32_t slot);
void Player_SetTotalCoins(std::uint32_t slot, std::int32_t value);
std::int32_t Player_GetUnk98(std::uint32_t slot);
std::int32_t Player_GetUnk9C(std::uint32_t slot);
void Player_SetUnk9C(std::uint32_t slot, std::int32_t value);
std::int32_t Player_GetJoystickCountByIndex(std::uint32_t slot, std::int32_t entity);
void Player_UpdateJoystickCountByIndex(std::uint32_t slot, std::int32_t entity);
std::int32_t Player_GetNametagSlotID(std::uint32_t slot);
void Player_SetNametagSlotID(std::uint32_t slot, std::int32_t value);

// Flag bits: BitN is 0x80 >> N.
std::uint8_t Player_GetFlagsBit(std::uint32_t slot, int n);
std::uint8_t Player_GetFlagsBit1(std::uint32_t slot);
std::uint8_t Player_GetFlagsBit3(std::uint32_t slot);
std::uint8_t Player_GetFlagsBit4(std::uint32_t slot);
std::uint8_t Player_GetFlagsBit5(std::uint32_t slot);
std::uint8_t Player_GetFlagsBit6(std::uint32_t slot);
std::uint8_t Player_GetFlagsBit7(std::uint32_t slot);
void Player_SetFlagsBit0(std::uint32_t slot, std::int32_t value);
void Player_SetFlagsBit3(std::uint32_t slot, std::int32_t value);
void Player_SetFlagsBit5(std::uint32_t slot, std::int32_t value);
void Player_SetFlagsBit6(std::uint32_t slot, std::int32_t value);
void Player_SetFlagsBit7(std::uint32_t slot, std::int32_t value);
void Player_SetFlagsBit1(std::uint32_t slot);
void Player_UnsetFlagsBit1(std::uint32_t slot);
std::uint8_t Player_800353BC(std::uint32_t slot);
std::uint8_t Player_8003544C(std::uint32_t slot, std::int32_t skip);
std::uint8_t Player_GetMoreFlagsBit0(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit1(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit2(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit3(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit4(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit5(std::uint32_t slot);
std::uint8_t Player_GetMoreFlagsBit6(std::uint32_t slot);
void Player_SetMoreFlagsBit1(std::uint32_t slot, std::int32_t value);
void Player_SetMoreFlagsBit2(std::uint32_t slot, std::int32_t value);
void Player_SetMoreFlagsBit3(std::uint32_t slot, std::int32_t value);
void Player_SetMoreFlagsBit4(std::uint32_t slot, std::int32_t value);
void Player_SetMoreFlagsBit5(std::uint32_t slot, std::int32_t value);
void Player_SetMoreFlagsBit6(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetFlagsAEBit0(std::uint32_t slot);
void Player_SetFlagsAEBit0(std::uint32_t slot, std::int32_t value);
std::uint8_t Player_GetFlagsAEBit1(std::uint32_t slot);
void Player_SetFlagsAEBit1(std::uint32_t slot, std::int32_t value);

void Player_GetSpawnPlatformPos(std::uint32_t slot, Vec3* out);
void Player_SetSpawnPlatformPos(std::uint32_t slot, const Vec3* vec);
void Player_GetSomePos(std::uint32_t slot, Vec3* out);
void Player_SetSomePos(std::uint32_t slot, const Vec3* vec);
void Player_LoadPlayerCoords(std::uint32_t slot, Vec3* out);
void Player_80032768(std::uint32_t slot, const Vec3* vec);
void Player_SetEntityPos(std::uint32_t slot, std::int32_t entity, const Vec3* vec);
void Player_MoveEntities(std::uint32_t slot, const Vec3* vec);
void Player_SwapTransformedStates(std::uint32_t slot, std::uint32_t i, std::uint32_t j);
GObj* Player_GetEntity(std::uint32_t slot);
GObj* Player_GetEntityAtIndex(std::uint32_t slot, std::int32_t entity);
void Player_SetStructFunc(std::uint32_t slot, PlayerStructFunc fn);
plActionStats* Player_GetActionStats(std::uint32_t slot);
StaleMoveTable* Player_GetStaleMoveTableIndexPtr(std::uint32_t slot);

// Slot fighters.
inline constexpr int PL_TAG_PORTS = 4;

struct plPendingPartner {
  std::uint32_t pending;
  plAllocInfo info;
};

// Per port: character kinds, -1 for none.
extern std::int8_t tag_partner[PL_TAG_PORTS];
extern std::int8_t tag_inplace_partner[PL_TAG_PORTS];
extern std::int8_t wave_next[PL_TAG_PORTS];
extern std::int8_t wave_queue[PL_TAG_PORTS][3];
// Per slot 0..3.
extern std::uint8_t tag_pending[PL_TAG_PORTS];
extern std::uint32_t tag_swap_timer[PL_TAG_PORTS];
extern plPendingPartner pending_partner[PL_TAG_PORTS];
extern std::uint8_t tag_defer_partner;
extern std::uint8_t tag_row_rewritten[PL_CKIND_ROWS];

extern TKV_ObjAllocData player_pool_small;
extern TKV_ObjAllocData player_pool_large;
extern quorl_types::gen::pl_804D6470_t* pl_804D6470;

void Player_CreateFighters(std::uint32_t slot);
GObj* Player_CreateEntity(std::uint32_t slot, std::uint32_t entity, std::int32_t ckind);
bool Player_CreatePendingPartners();
void Player_80031CB0(std::int32_t ckind, std::uint8_t costume);
void Player_80036DA4();
void Player_80036DD8();
void Player_RemoveFighters(std::uint32_t slot);
void Player_ForgetEntity(std::uint32_t slot, std::uint32_t position);
void Player_ForgetEntities();
void Player_PlaceForEntry(std::uint32_t slot, std::int32_t follow);
bool Player_8003219C(std::uint32_t slot);
void Player_80031790(std::uint32_t slot);
void Player_80031848(std::uint32_t slot);
void Player_80031900();
void Player_SetEntitiesVisible(std::uint32_t slot, std::int32_t visible);
void Player_80036844(std::uint32_t slot, std::int32_t value);
void Player_SetEntitiesPos(std::uint32_t slot, const Vec3* vec);
float Player_80032BB0(std::uint32_t slot);
bool Player_80036058(std::uint32_t slot);
std::int32_t Player_80036394(std::uint32_t slot);
std::int32_t Player_80036428(std::uint32_t slot);
float Player_800360D8(std::uint32_t slot);
// Frees the slot's entity (by entity index) and forgets it.
void Player_FreeEntity(std::int32_t slot, std::int32_t entity);
// Replaces the slot's character during a match; refusals are reported.
bool Player_EnvoyWaveSwap(std::uint32_t slot, std::int32_t ckind);
TKV_JObj* Player_80036EA0(std::uint32_t slot);
void Player_80031DA8(std::int32_t a, std::int32_t b);
void Player_80033BB8(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

QUORL_OVERRIDE_SLOT(Player_CreateFighters);
QUORL_OVERRIDE_SLOT(Player_80031CB0);
QUORL_OVERRIDE_SLOT(Player_SetEntitiesPos);
QUORL_OVERRIDE_SLOT(Player_MoveEntities);
QUORL_OVERRIDE_SLOT(Player_80032BB0);
QUORL_OVERRIDE_SLOT(Player_80036058);
QUORL_OVERRIDE_SLOT(Player_80036394);
QUORL_OVERRIDE_SLOT(Player_80036428);
QUORL_OVERRIDE_SLOT(Player_800360D8);
QUORL_OVERRIDE_SLOT(Player_FreeEntity);
QUORL_OVERRIDE_SLOT(Player_80036EA0);
QUORL_OVERRIDE_SLOT(Player_80031DA8);
QUORL_OVERRIDE_SLOT(Player_80033BB8);

// Reset.
void Player_InitOrResetPlayer(std::uint32_t slot);
void Player_80036CF0(std::uint32_t slot);
void Player_80036D24(std::uint32_t slot);
void Player_InitAllPlayers();

QUORL_OVERRIDE_SLOT(Player_GetAttackRatio);
QUORL_OVERRIDE_SLOT(Player_GetDefenseRatio);

}  // namespace player

// The match statistics and the bonus statistics.
namespace plbonus {

std::uint32_t pl_80039418(std::uint32_t slot, std::int32_t kind);
void plBonus_SetFlag(std::uint32_t slot, std::int32_t kind);
void plBonus_SetStat(std::uint32_t slot, std::int32_t kind, std::uint32_t value);
void plBonus_IncStat(std::uint32_t slot, std::int32_t kind);
void plBonus_DecStat(std::uint32_t slot, std::int32_t kind);
void plStats_ResetSlot(std::uint32_t slot);
void plStats_ForgetSlot(std::uint32_t slot);
// The steps of the reset that others may replace.
void plStats_ClearStaleMoves(std::uint32_t slot);
void plStats_ResetX5EC(std::uint32_t slot);
void plStats_ResetX8C0(std::uint32_t slot);
void plStats_ResetX8D8(std::uint32_t slot);
std::int32_t plBonus_TrackRate(std::uint32_t slot, std::int32_t kind, std::int32_t* flag, std::uint32_t period,
                               std::uint32_t threshold, std::uint32_t value, std::uint32_t* last);
std::int32_t plBonus_TrackRateF(std::uint32_t slot, std::int32_t kind, std::int32_t* flag, std::uint32_t period,
                                float* last, float threshold, float value);
std::uint32_t plBonus_GetItemTotal(std::uint32_t slot);
std::int32_t plBonus_GetItemTotalNew(std::uint32_t slot);

QUORL_OVERRIDE_SLOT(pl_80039418);
QUORL_OVERRIDE_SLOT(plBonus_SetFlag);
QUORL_OVERRIDE_SLOT(plBonus_SetStat);
QUORL_OVERRIDE_SLOT(plBonus_IncStat);
QUORL_OVERRIDE_SLOT(plBonus_DecStat);
QUORL_OVERRIDE_SLOT(plStats_ResetSlot);
QUORL_OVERRIDE_SLOT(plStats_ForgetSlot);
QUORL_OVERRIDE_SLOT(plStats_ClearStaleMoves);
QUORL_OVERRIDE_SLOT(plStats_ResetX5EC);
QUORL_OVERRIDE_SLOT(plStats_ResetX8C0);
QUORL_OVERRIDE_SLOT(plStats_ResetX8D8);
QUORL_OVERRIDE_SLOT(plBonus_TrackRate);
QUORL_OVERRIDE_SLOT(plBonus_TrackRateF);
QUORL_OVERRIDE_SLOT(plBonus_GetItemTotal);
QUORL_OVERRIDE_SLOT(plBonus_GetItemTotalNew);

}  // namespace plbonus
