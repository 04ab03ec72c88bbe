#pragma once
// Particle generators: creation from a bank's descriptions, the generator
// list with its cursor, binding to joints and to application SRT records,
// deferred removal, the generator pass and the emission shapes; and the
// list of joint-bound generators that the next pass places once.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_types/gen/records_model.hpp"

using quorl_types::gen::_TKV_SList;

// The joint-bound generators still to be placed from their joint.
extern _TKV_SList* psPendingGenerators;

void psInitAppSRT();
TKV_Generator* tkv_8039F05C(std::int32_t link, std::int32_t bank, std::int32_t index);
QUORL_OVERRIDE_SLOT(tkv_8039F05C);
inline TKV_Generator* psCreateGenerator(std::int32_t link, std::int32_t bank, std::int32_t index) {
  return tkv_8039F05C(link, bank, index);
}
TKV_Generator* tkv_8039EFAC(std::int32_t link, std::int32_t bank, std::int32_t index, TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(tkv_8039EFAC);
TKV_Generator* tkv_8039F6CC(std::int32_t bank, std::int32_t index, std::int32_t link, TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(tkv_8039F6CC);
void TKV_StageSlotParticlesClear();
QUORL_OVERRIDE_SLOT(TKV_StageSlotParticlesClear);
TKV_Generator* psCreateGeneratorFromParticle(TKV_Particle* pp, std::int32_t index, std::uint8_t set_layer,
                                             std::uint8_t layer);
TKV_Generator* tkv_8039D3AC(TKV_Generator* gp, TKV_Generator* prev);
QUORL_OVERRIDE_SLOT(tkv_8039D3AC);
inline TKV_Generator* psRemoveGenerator(TKV_Generator* gp, TKV_Generator* prev) { return tkv_8039D3AC(gp, prev); }
void tkv_8039D4DC(TKV_Generator* gp);
QUORL_OVERRIDE_SLOT(tkv_8039D4DC);
void tkv_8039D580(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(tkv_8039D580);
void tkv_8039D5DC(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(tkv_8039D5DC);
void tkv_8039D688(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(tkv_8039D688);
void psKillGeneratorParticles(TKV_Generator* gp);
void tkv_8039EE24(std::uint32_t mask);
QUORL_OVERRIDE_SLOT(tkv_8039EE24);
void psFollowGeneratorJObj(TKV_Generator* gp);
void psPlaceGeneratorAtJObj(TKV_Generator* gp);
float psGeneratorEmit(TKV_Generator* gp);
TKV_psAppSRT* psAddGeneratorAppSRT_begin(TKV_Generator* gp, std::uint8_t status);
QUORL_OVERRIDE_SLOT(psAddGeneratorAppSRT_begin);
TKV_psAppSRT* psAddParticleAppSRT_begin(TKV_Particle* pp, std::uint8_t status);
QUORL_OVERRIDE_SLOT(psAddParticleAppSRT_begin);
std::uint16_t psRemoveParticleAppSRT(TKV_Particle* pp);
QUORL_OVERRIDE_SLOT(psRemoveParticleAppSRT);

namespace generator {
QUORL_IMPORT(TKV_ObjAllocInit);
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_JObjSetupMatrix);
QUORL_IMPORT(TKV_JObjUnref);
QUORL_IMPORT(TKV_MtxGetScale);
QUORL_IMPORT(TKV_SListGetAllocData);
QUORL_IMPORT(psCreateParticle);
QUORL_IMPORT(psKillParticle);
QUORL_IMPORT(psDropAppSRT);
QUORL_IMPORT(psNextId);
QUORL_IMPORT(psGetCmdList);
QUORL_IMPORT(psGetTexGroup);
QUORL_IMPORT(ps_randf);
QUORL_IMPORT(ps_jobj_ref);
// Answers true while the stage slot being built is the current one: its
// generators then go to link 3, the link stage-slot clearing empties.
QUORL_IMPORT_SLOT(psCreateGenerator_link3, std::int32_t());
}  // namespace generator
