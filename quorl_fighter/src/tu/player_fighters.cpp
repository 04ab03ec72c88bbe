#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "quorl_core/src/streams.hpp"
#include "quorl_fighter/src/tables_kind.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/switches.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace player {

QUORL_GDATA std::int8_t tag_partner[PL_TAG_PORTS] = {-1, -1, -1, -1};
QUORL_GDATA std::int8_t tag_inplace_partner[PL_TAG_PORTS] = {-1, -1, -1, -1};
QUORL_GDATA std::int8_t wave_next[PL_TAG_PORTS] = {-1, -1, -1, -1};
QUORL_GDATA std::int8_t wave_queue[PL_TAG_PORTS][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
QUORL_GBSS std::uint8_t tag_pending[PL_TAG_PORTS];
QUORL_GBSS std::uint32_t tag_swap_timer[PL_TAG_PORTS];
QUORL_GBSS plPendingPartner pending_partner[PL_TAG_PORTS];
QUORL_GBSS std::uint8_t tag_defer_partner;
QUORL_GBSS std::uint8_t tag_row_rewritten[PL_CKIND_ROWS];

QUORL_GBSS TKV_ObjAllocData player_pool_small;
QUORL_GBSS TKV_ObjAllocData player_pool_large;
QUORL_GBSS quorl_types::gen::pl_804D6470_t* pl_804D6470;

namespace {

using quorl_types::gen::Fighter;

// Bytes of the fighter's flag run that starts at 0x221C.
constexpr std::size_t x221D = 1;
constexpr std::size_t x221E = 2;
constexpr std::size_t x221F = 3;
constexpr std::size_t x2228 = 0xC;
constexpr std::uint8_t INPUT_DISABLED = 0x08;  // of x221D
constexpr std::uint8_t INVISIBLE = 0x80;       // of x221E
constexpr std::uint8_t X221F_B1 = 0x40;
constexpr std::uint8_t X221F_B2 = 0x20;
constexpr std::uint8_t IS_SLEEPING = 0x10;  // of x221F
constexpr std::uint8_t X2228_B5 = 0x04;

StaticPlayer& slot_of(std::uint32_t slot) { return *Player_GetPtrForSlot(slot); }

std::uint32_t bounded(std::uint32_t index, std::uint32_t len) {
  if (index >= len) index_stop(len, index);
  return index;
}

pl_CharacterKindRow& row_of(std::int32_t ckind) {
  return ckind_table[bounded(static_cast<std::uint32_t>(ckind), PL_CKIND_ROWS)];
}

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }

void put(std::uint8_t& byte, std::uint8_t mask, bool on) {
  byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

GObj*& entity_ref(StaticPlayer& p, std::uint32_t position) {
  return p.player_entity[bounded(p.transformed[bounded(position, 2)], 2)];
}

template <class Fn>
void for_each_entity(StaticPlayer& p, Fn fn) {
  for (std::uint32_t i = 0; i < 2; ++i) {
    if (GObj* g = entity_ref(p, i)) fn(g);
  }
}

bool is_sleeping(GObj* g) { return (fighter_of(g)->bf_221c[x221F] & IS_SLEEPING) != 0; }

bool tag_inplace() { return quorl_fighter::switches::tag_inplace(); }

// The tag partner of slots 0..3; the other slots have no settings.
void apply_tag_partner(std::uint32_t slot, StaticPlayer& p) {
  if (slot >= PL_TAG_PORTS) return;
  std::int8_t t = tag_partner[slot];
  if (t < 0 || t == p.ckind) return;
  const pl_CharacterKindRow& partner = row_of(t);
  if (tag_inplace()) {
    if (partner.kind[0] >= 0) {
      tag_inplace_partner[slot] = t;
      tag_swap_timer[slot] = 0;
      tag_pending[slot] = 1;
    }
    return;
  }
  if (partner.kind[0] < 0 || partner.kind[1] >= 0) return;
  pl_CharacterKindRow& own = row_of(p.ckind);
  bool rewritable = own.kind[1] < 0 || (own.mode == 1 && tag_row_rewritten[static_cast<std::uint32_t>(p.ckind)] != 0);
  if (!rewritable) return;
  own.kind[1] = partner.kind[0];
  own.mode = 1;
  tag_row_rewritten[static_cast<std::uint32_t>(p.ckind)] = 1;
  tag_pending[slot] = 1;
}

}  // namespace

void Player_CreateFighters(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_CreateFighters, slot);
  StaticPlayer& p = slot_of(slot);
  if (slot < PL_TAG_PORTS) tag_pending[slot] = 0;
  apply_tag_partner(slot, p);
  const pl_CharacterKindRow& row = row_of(p.ckind);
  if (row.kind[1] >= 0) p.flags |= PL_FLAGS_HAS_SECOND;

  plAllocInfo info{row.kind[0], static_cast<std::uint8_t>(slot), -1, 0};
  p.player_entity[0] = Fighter_Create(&info);
  p.player_state = 2;

  if (row.kind[1] >= 0) {
    plAllocInfo second{row.kind[1], static_cast<std::uint8_t>(slot), -1,
                       static_cast<std::uint8_t>(PL_ALLOC_SECOND | (row.mode << 6))};
    if (tag_defer_partner == 1 && slot < PL_TAG_PORTS && tag_pending[slot] != 0) {
      pending_partner[slot] = {1, second};
    } else {
      p.player_entity[1] = Fighter_Create(&second);
    }
  }
  p.player_state = 2;
  if (p.struct_func != nullptr) p.struct_func(static_cast<std::int32_t>(slot));
}

GObj* Player_CreateEntity(std::uint32_t slot, std::uint32_t entity, std::int32_t ckind) {
  StaticPlayer& p = slot_of(slot);
  plAllocInfo info{row_of(ckind).kind[0], static_cast<std::uint8_t>(slot), -1,
                   static_cast<std::uint8_t>(PL_ALLOC_SECOND | PL_ALLOC_HAS_TRANSFORMATION)};
  GObj* g = Fighter_Create(&info);
  p.player_entity[bounded(entity, 2)] = g;
  return g;
}

bool Player_CreatePendingPartners() {
  bool created = false;
  for (std::uint32_t slot = 0; slot < PL_TAG_PORTS; ++slot) {
    plPendingPartner taken = pending_partner[slot];
    pending_partner[slot].pending = 0;
    StaticPlayer& p = slot_of(slot);
    if (taken.pending == 0 || p.player_entity[0] == nullptr) continue;
    p.player_entity[1] = Fighter_Create(&taken.info);
    created = true;
  }
  return created;
}

void Player_80031CB0(std::int32_t ckind, std::uint8_t costume) {
  QUORL_OVERRIDE(Player_80031CB0, ckind, costume);
  ftData_SetupQelKinds();
  const pl_CharacterKindRow& row = row_of(ckind);
  ftData_800855C8(row.kind[0], costume);
  if (row.kind[1] >= 0) ftData_800855C8(row.kind[1], costume);
  // The characters a later swap may bring in, so that it needs no loading.
  auto preload_first = [&](std::int8_t other) {
    if (other < 0 || other == ckind) return;
    std::int8_t kind = row_of(other).kind[0];
    if (kind >= 0) ftData_800855C8(kind, costume);
  };
  for (std::int8_t other : wave_next) preload_first(other);
  for (auto& queue : wave_queue) {
    for (std::int8_t other : queue) preload_first(other);
  }
  if (!tag_inplace()) return;
  for (std::int8_t other : tag_partner) {
    if (other < 0 || other == ckind) continue;
    const pl_CharacterKindRow& r = row_of(other);
    if (r.kind[0] >= 0) ftData_800855C8(r.kind[0], costume);
    if (r.kind[1] >= 0) ftData_800855C8(r.kind[1], costume);
  }
}

void Player_80036DA4() {
  TKV_ObjAllocInit(&player_pool_small, 8, 4);
  Fighter_800679B0();
  TKV_ObjAllocInit(&player_pool_large, 131072, 32);
}

void Player_80036DD8() {
  const std::uintptr_t list[] = {reinterpret_cast<std::uintptr_t>(&pl_804D6470),
                                 reinterpret_cast<std::uintptr_t>("plLoadCommonData"), 0};
  lbArchive_LoadSymbols("PdPm.dat", list, 3);
}

void Player_RemoveFighters(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  for (std::uint32_t i = 0; i < 2; ++i) {
    GObj* g = entity_ref(p, i);
    if (g == nullptr) continue;
    if (!is_sleeping(g)) ftCommon_RemoveFromPlay(g, 1);
    TKV_GObjFree(g);
  }
}

void Player_ForgetEntity(std::uint32_t slot, std::uint32_t position) {
  StaticPlayer& p = slot_of(slot);
  entity_ref(p, position) = nullptr;
  bool other_left =
      (p.flags & PL_FLAGS_HAS_SECOND) != 0 && (p.player_entity[0] != nullptr || p.player_entity[1] != nullptr);
  if (!other_left) p.player_state = 0;
}

void Player_ForgetEntities() {
  for (StaticPlayer& p : player_slots) {
    p.player_entity[0] = nullptr;
    p.player_entity[1] = nullptr;
  }
}

void Player_PlaceForEntry(std::uint32_t slot, std::int32_t follow) {
  StaticPlayer& p = slot_of(slot);
  GObj* active = entity_ref(p, 0);
  GObj* other = entity_ref(p, 1);
  if (follow == 0) {
    ftCo_800D4FF4(active);
    const pl_CharacterKindRow& row = row_of(p.ckind);
    if (row.kind[1] >= 0 && row.mode == 0 && other != nullptr && is_sleeping(other)) ftCo_800D4FF4(other);
    ifStatus_InitPlayerHud(static_cast<std::int32_t>(slot));
    return;
  }
  if (active == nullptr || other == nullptr) return;
  std::int32_t motion = fighter_of(active)->motion_id;
  if (motion == 12 || motion == 13) ftCo_800D4FF4(other);
}

bool Player_8003219C(std::uint32_t slot) {
  GObj* g = entity_ref(slot_of(slot), 0);
  return g != nullptr && is_sleeping(g);
}

void Player_80031790(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  if (p.pkind != PKIND_HUMAN && p.pkind != PKIND_CPU) return;
  for_each_entity(p, [](GObj* g) {
    Fighter_ResetInputData_80068854(g);
    put(fighter_of(g)->bf_221c[x221D], INPUT_DISABLED, true);
  });
}

void Player_80031848(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  if (p.pkind != PKIND_HUMAN && p.pkind != PKIND_CPU) return;
  for_each_entity(p, [](GObj* g) { put(fighter_of(g)->bf_221c[x221D], INPUT_DISABLED, false); });
}

void Player_80031900() {
  for (std::uint32_t slot = 0; slot < PL_SLOT_MAX; ++slot) Player_80031848(slot);
}

void Player_SetEntitiesVisible(std::uint32_t slot, std::int32_t visible) {
  for_each_entity(slot_of(slot), [&](GObj* g) { put(fighter_of(g)->bf_221c[x221E], INVISIBLE, visible == 0); });
}

void Player_80036844(std::uint32_t slot, std::int32_t value) {
  for_each_entity(slot_of(slot), [&](GObj* g) { put(fighter_of(g)->bf_221c[x2228], X2228_B5, (value & 1) != 0); });
}

void Player_SetEntitiesPos(std::uint32_t slot, const Vec3* vec) {
  QUORL_OVERRIDE(Player_SetEntitiesPos, slot, vec);
  StaticPlayer& p = slot_of(slot);
  p.player_poses[bounded(p.transformed[0], 4)] = *vec;
  p.player_poses[bounded(p.transformed[1], 4)] = *vec;
  for_each_entity(p, [&](GObj* g) { fighter_of(g)->cur_pos = *vec; });
}

float Player_80032BB0(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80032BB0, slot);
  StaticPlayer& p = slot_of(slot);
  Fighter* fp = fighter_of(entity_ref(p, 0));
  return fp->x34_scale.x * fp->co_attrs.model_scaling / p.model_scale;
}

bool Player_80036058(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80036058, slot);
  GObj* g = entity_ref(slot_of(slot), 0);
  if (g == nullptr) return false;
  Fighter* fp = fighter_of(g);
  if ((fp->bf_221c[x221F] & (X221F_B1 | X221F_B2)) != 0) return false;
  return fp->x209A == 1;
}

std::int32_t Player_80036394(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80036394, slot);
  GObj* g = entity_ref(slot_of(slot), 0);
  if (g == nullptr) return -1;
  std::int32_t kind = fighter_of(g)->kind;
  using quorl_fighter::imports::Vuru_DefineBaseKind;
  using quorl_fighter::imports::Vuru_IsDefinedKind;
  if (kind >= 33 && Vuru_IsDefinedKind.installed() && Vuru_IsDefinedKind(kind)) return Vuru_DefineBaseKind(kind);
  return kind;
}

std::int32_t Player_80036428(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80036428, slot);
  GObj* g = entity_ref(slot_of(slot), 0);
  if (g == nullptr) return PL_SLOT_NONE;
  return fighter_of(g)->dmg.x18c4_source_ply;
}

float Player_800360D8(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_800360D8, slot);
  Fighter* fp = fighter_of(entity_ref(slot_of(slot), 0));
  if ((fp->bf_221c[x221E] & INVISIBLE) != 0) return fp->ft_data->x0->name_tag_height;
  return fp->co_attrs.name_tag_height;
}

TKV_JObj* Player_80036EA0(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80036EA0, slot);
  GObj* g = entity_ref(slot_of(slot), 0);
  if (g == nullptr) return nullptr;
  Fighter* fp = fighter_of(g);
  return fp->parts[ftparts::ftParts_LookupBoneEntry(fp, 4)].joint;
}

void Player_FreeEntity(std::int32_t slot, std::int32_t entity) {
  QUORL_OVERRIDE(Player_FreeEntity, slot, entity);
  StaticPlayer& p = slot_of(static_cast<std::uint32_t>(slot));
  GObj*& ref = p.player_entity[bounded(static_cast<std::uint32_t>(entity), 2)];
  if (ref != nullptr) TKV_GObjFree(ref);
  ref = nullptr;
}

bool Player_EnvoyWaveSwap(std::uint32_t slot, std::int32_t ckind) {
  StaticPlayer& p = slot_of(slot);
  auto refuse = [&](const std::string& why) {
    quorl::streams::to_stderr(fmt::format("envoy: wave swap slot {}: no ({})\n", slot, why));
    return false;
  };
  const pl_CharacterKindRow& next = row_of(ckind);
  const pl_CharacterKindRow& now = row_of(p.ckind);
  if (next.kind[0] < 0 || next.kind[1] >= 0 || now.kind[1] >= 0) {
    return refuse(fmt::format("a sub-fighter character, {} -> {}", p.ckind, ckind));
  }
  GObj* active = entity_ref(p, 0);
  std::uint8_t other_index = p.transformed[1];
  bool taken = p.player_entity[bounded(other_index, 2)] != nullptr;
  if (active == nullptr || taken || !is_sleeping(active)) {
    return refuse(fmt::format("fighter null {} / partner slot taken {} / awake", active == nullptr, taken));
  }
  std::int32_t kind = next.kind[0];
  if (ftdata::ftData_Loaded[kind] == nullptr) {
    const char* file = quorl_fighter::ftData_803C1F40[kind].file;
    std::uint32_t size = file != nullptr ? lbFileGetSize(file) : 0;
    std::uint32_t required = size != 0 ? size + 0x40000 : 0x300000;
    std::uint32_t gap = quorl_fighter::imports::heap_largest_free_gap(1);
    if (gap < required) return refuse(fmt::format("heap 1 gap {:#x} < {:#x}", gap, required));
  }
  std::int32_t old_kind = fighter_of(active)->kind;
  if (Player_CreateEntity(slot, other_index, ckind) == nullptr) return false;
  ftCommon_SwapTransformedEntity(active, &Player_FreeEntity);
  Player_FreeEntity(static_cast<std::int32_t>(slot), p.transformed[1]);
  if (old_kind != kind && !quorl_fighter::switches::envoy_wave_old()) {
    std::uint32_t before = quorl_fighter::imports::heap_largest_free_gap(1);
    if (ftData_ReleaseKindAnims(old_kind, nullptr)) {
      std::uint32_t after = quorl_fighter::imports::heap_largest_free_gap(1);
      quorl::streams::to_stderr(
          fmt::format("envoy: wave respawn slot {}: bank of kind {} released, heap 1 largest gap {:#x} -> {:#x}\n",
                      slot, old_kind, before, after));
    }
  }
  if (!quorl_fighter::switches::envoy_wave_old() && slot < PL_TAG_PORTS) {
    wave_next[slot] = static_cast<std::int8_t>(p.ckind);
  }
  p.ckind = ckind;
  Player_80031848(slot);
  return true;
}

void Player_80031DA8(std::int32_t a, std::int32_t b) {
  QUORL_OVERRIDE(Player_80031DA8, a, b);
  ftQh_SpecialN_800EED50(a, b);
}

void Player_80033BB8(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  QUORL_OVERRIDE(Player_80033BB8, a, b, c, d);
  quorl_fighter::imports::gm_8016C5C0(a, b, c, d);
}

}  // namespace player
