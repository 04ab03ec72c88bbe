#include "quorl_modes/src/tu/gm_offered.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

namespace gm_offered {
namespace {

template <class R, class... A>
bool offered(std::string_view name, R* out, A... args) {
  const quorl_link_abi::OracleArg cells[sizeof...(A) == 0 ? 1 : sizeof...(A)] = {quorl_link_abi::oracle_arg(args)...};
  quorl_link_abi::OracleAnswer a = quorl_link_abi::OracleCall(
      name, std::span<const quorl_link_abi::OracleArg>(cells, sizeof...(A)), {}, quorl_link_abi::oracle_result<R>());
  if (a.handled) *out = quorl_link_abi::from_word<R>(a.value);
  return a.handled;
}

QUORL_GBSS TKV_Archive* stock_archive;
QUORL_GBSS void** stock_record;

}  // namespace

void TKV_GObj_JObjCallback(GObj* gobj, std::uint64_t pass) {
  if (ext_hook::offer<void>("TKV_GObj_JObjCallback", gobj, pass)) return;
  native::TKV_GObj_JObjCallback(gobj, pass);
}

void TKV_Free(void* block) {
  if (ext_hook::offer<void>("TKV_Free", block)) return;
  ::TKV_Free(block);
}

void TKV_AObjSetRate(TKV_AObj* aobj, float rate) {
  if (ext_hook::offer<void>("TKV_AObjSetRate", aobj, rate)) return;
  ::TKV_AObjSetRate(aobj, rate);
}

void TKV_AObjSetCurrentFrame(TKV_AObj* aobj, float frame) {
  if (ext_hook::offer<void>("TKV_AObjSetCurrentFrame", aobj, frame)) return;
  ::TKV_AObjSetCurrentFrame(aobj, frame);
}

void* TKV_TlutLoadDesc(void* desc) {
  void* answer = nullptr;
  if (offered("TKV_TlutLoadDesc", &answer, desc)) return answer;
  return native::TKV_TlutLoadDesc(desc);
}

std::int32_t fn_80174A60(MenuEntryList* list, std::int32_t arg) {
  std::int32_t answer = 0;
  if (offered("fn_80174A60", &answer, list, arg)) return answer;
  if (list->kind == 2) return list->count;
  std::int32_t count = 0;
  for (std::uint8_t i = 0; i < list->count; ++i) {
    const MenuEntry& e = list->entries[i];
    bool probed = e.probe == nullptr || e.probe(arg) != -1;
    if (e.id >= 0 || (probed && e.available != nullptr && e.available(arg) != 0)) ++count;
  }
  return count;
}

std::int32_t gm_80160854(std::uint8_t a, std::uint8_t kind, std::uint8_t b, std::uint8_t c) {
  std::int32_t answer = 0;
  if (offered("gm_80160854", &answer, a, kind, b, c)) return answer;
  if (b == 0) {
    if (c != 0) return 4;
    return a < 4 ? a : 0;
  }
  static constexpr std::int32_t by_kind[5][2] = {{0, 5}, {1, 6}, {3, 8}, {2, 7}, {4, 4}};
  return kind < 5 ? by_kind[kind][c != 0 ? 1 : 0] : 0;
}

void* gm_QelStockMatAnim() {
  void* answer = nullptr;
  if (offered("gm_QelStockMatAnim", &answer)) return answer;
  auto preloaded = lbDvd_GetPreloadedArchive_override.fn;
  TKV_Archive* archive = preloaded != nullptr ? preloaded("IfAll") : native::lbDvd_GetPreloadedArchive("IfAll");
  if (archive != stock_archive || archive == nullptr) {
    stock_archive = archive;
    stock_record = nullptr;
    if (archive == nullptr) return nullptr;
    auto lookup = TKV_ArchiveGetPublicAddress_override.fn;
    void* found = lookup != nullptr ? lookup(archive, "Stc_icns") : ::TKV_ArchiveGetPublicAddress(archive, "Stc_icns");
    stock_record = static_cast<void**>(found);
  }
  return stock_record != nullptr ? stock_record[1] : nullptr;
}

}  // namespace gm_offered
