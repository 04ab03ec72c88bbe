#include "quorl_modes/src/tu/mndiagram.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_runtime/src/tu/lblanguage.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

namespace mndiagram {
namespace {

using quorl_link_abi::OracleAnswer;
using quorl_link_abi::OracleArg;
using quorl_link_abi::OracleResult;

OracleAnswer offer_u32(std::string_view name, std::uint32_t value, OracleResult result) {
  const OracleArg cells[1] = {quorl_link_abi::oracle_arg(value)};
  return quorl_link_abi::OracleCall(name, cells, {}, result);
}

OracleAnswer offer_ptr(std::string_view name, void* value) {
  const OracleArg cells[1] = {quorl_link_abi::oracle_arg(value)};
  return quorl_link_abi::OracleCall(name, cells, {}, quorl_link_abi::oracle_result<void>());
}

bool saved_language_us() {
  OracleAnswer a = quorl_link_abi::OracleCall("lbLang_IsSavedLanguageUS", {}, {}, OracleResult::integer(32));
  if (a.handled) return a.value != 0;
  return lbLang_IsSavedLanguageUS();
}

constexpr std::uint32_t mile_cm = 160934;

float translation(TKV_JObj* jobj, std::uint32_t line, float Vec3::*axis) {
  if (jobj != nullptr) return jobj->translate.*axis;
  const char* file = "jobj.h";
  const char* condition = "jobj";
  if (!ext_hook::offer<void>("__assert", file, line, condition))
    quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, "__assert", file, line, condition);
  return 0.0f;  // the assertion came back: nothing is read
}

}  // namespace

std::uint64_t mnDiagram2_ClearDetailView(void* menu) {
  if (OracleAnswer a = offer_ptr("mnDiagram2_ClearDetailView", menu); a.handled) return a.value;
  native::mnDiagram2_ClearDetailView(menu);
  return 0;
}

std::uint32_t mnDiagram_IsDistanceOverflow(std::uint32_t d) {
  if (OracleAnswer a = offer_u32("mnDiagram_IsDistanceOverflow", d, OracleResult::integer(32)); a.handled)
    return static_cast<std::uint32_t>(a.value);
  return saved_language_us() ? d > mile_cm - 1 : d > 99999;
}

std::uint32_t mnDiagram_ConvertDistanceForDisplay(std::uint32_t d) {
  if (OracleAnswer a = offer_u32("mnDiagram_ConvertDistanceForDisplay", d, OracleResult::integer(32)); a.handled)
    return static_cast<std::uint32_t>(a.value);
  if (saved_language_us()) {
    if (d > mile_cm - 1) return d / mile_cm;
    double feet = static_cast<double>(static_cast<std::int32_t>(d)) / 30.4788;
    if (!(feet > 0.0)) return 0;
    if (feet >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(feet);
  }
  return d > 99999 ? d / 100000 : d / 100;
}

std::uint64_t TKV_Free(void* block) {
  if (OracleAnswer a = offer_ptr("TKV_Free", block); a.handled) return a.value;
  ::TKV_Free(block);
  return 0;
}

std::uint8_t roster_kind(std::uint32_t index) {
  if (auto f = roster_kind_override.fn) return f(index);
  std::uint8_t i = static_cast<std::uint8_t>(index);
  if (i >= roster_kinds.size()) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", roster_kinds.size(), i);
  }
  return roster_kinds[i];
}

std::uint32_t mn_IsFighterUnlocked(std::uint32_t index) {
  if (OracleAnswer a = offer_u32("mn_IsFighterUnlocked", index, OracleResult::integer(32)); a.handled)
    return static_cast<std::uint32_t>(a.value);
  std::int32_t kind = roster_kind(index);
  if (auto f = native::gm_IsCKindUnlocked_override.fn) return f(kind);
  return native::gm_IsCKindUnlocked(kind) ? 1 : 0;
}

float TKV_JObjGetTranslationX(TKV_JObj* jobj) { return translation(jobj, 582, &Vec3::x); }
float TKV_JObjGetTranslationY(TKV_JObj* jobj) { return translation(jobj, 588, &Vec3::y); }
float TKV_JObjGetTranslationZ(TKV_JObj* jobj) { return translation(jobj, 594, &Vec3::z); }

}  // namespace mndiagram
