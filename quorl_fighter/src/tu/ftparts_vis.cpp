// Model variants and display rows: which variant of each model piece is
// selected and which rows of display objects are shown.
#include <atomic>

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace ftparts {

namespace {

using quorl_types::gen::DObjList;
using quorl_types::gen::FtPartsVis;
using quorl_types::gen::FtPartsVisLookup;

constexpr std::uint8_t x221D = 1;  // of bf_221c
constexpr std::uint8_t X221D_B2 = 0x20;
constexpr std::uint32_t DOBJ_HIDDEN = 1;

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }

std::int32_t checked(std::int32_t i, std::int32_t len) {
  if (i < 0 || i >= len) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", len, i);
  }
  return i;
}

// The console's inline flag setters of a display object; an index past the
// list names none.
void set_hidden(DObjList* list, std::uint8_t index, bool hidden) {
  if (list == nullptr || list->data == nullptr || index >= list->count) return;
  quorl_types::gen::TKV_DObj* d = list->data[index];
  if (d == nullptr) return;
  d->flags = hidden ? d->flags | DOBJ_HIDDEN : d->flags & ~DOBJ_HIDDEN;
}

// Every listed display object of a variant.
void each_variant(const FtPartsVisLookup& model, void (*fn)(DObjList*, std::uint8_t, bool), DObjList* list,
                  std::int32_t chosen, bool all_hidden, bool all_shown) {
  for (std::int32_t v = 0; v < model.x0; ++v) {
    const quorl_types::gen::TempS& variant = model.x4[v];
    bool hidden = all_hidden ? true : all_shown ? false : v != chosen;
    for (std::int32_t i = 0; i < variant.x0; ++i) fn(list, variant.x4[i], hidden);
  }
}

void set_row(Fighter* fp, std::int32_t row, bool show, DObjList* list) {
  if (show) {
    ftParts_ShowModelPartRow(fp, &fp->x5AC, row, list);
  } else {
    ftParts_HideModelPartRow(&fp->x5AC, row, list);
  }
}

void notify(Fighter* fp, std::int32_t row, bool show) {
  if (fp->kind < 0 || fp->kind >= FT_KINDS) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
      quorl::streams::to_stderr(
          fmt::format("ftParts_800750C8: fighter kind {:#x} past the model-event table (fp {:p}): event skipped\n",
                      static_cast<std::uint32_t>(fp->kind), static_cast<const void*>(fp)));
    }
    return;
  }
  if (quorl_fighter::ModelEventRepeat event = quorl_fighter::ftData_KindModelEvents.repeat[fp->kind]) {
    event(fp, row, show ? 1 : 0);
  }
}

}  // namespace

void ftParts_HideModelPartRow(FtPartsVis* vis, std::int32_t row, DObjList* list) {
  QUORL_OVERRIDE(ftParts_HideModelPartRow, vis, row, list);
  checked(row, FT_VIS_ROWS);
  FtPartsVisLookup* models = vis->xC[row];
  if (models == nullptr || vis->cleared[row] != 1) return;
  for (std::uint32_t m = 0; m < vis->model_num; ++m) each_variant(models[m], &set_hidden, list, -1, true, false);
  vis->cleared[row] = 0;
}

void ftParts_ShowAllModelPartRow(FtPartsVis* vis, std::int32_t row, DObjList* list) {
  QUORL_OVERRIDE(ftParts_ShowAllModelPartRow, vis, row, list);
  checked(row, FT_VIS_ROWS);
  FtPartsVisLookup* models = vis->xC[row];
  if (models == nullptr || vis->cleared[row] != 0) return;
  for (std::uint32_t m = 0; m < vis->model_num; ++m) each_variant(models[m], &set_hidden, list, -1, false, true);
  vis->cleared[row] = 1;
}

void ftParts_ShowModelPartRow(Fighter* fp, FtPartsVis* vis, std::int32_t row, DObjList* list) {
  QUORL_OVERRIDE(ftParts_ShowModelPartRow, fp, vis, row, list);
  checked(row, FT_VIS_ROWS);
  FtPartsVisLookup* models = vis->xC[row];
  if (models == nullptr || vis->cleared[row] != 0 || vis->model_num == 0) return;
  for (std::uint32_t m = 0; m < vis->model_num; ++m) {
    std::int32_t chosen = fp->x5F4_arr[checked(static_cast<std::int32_t>(m), FT_MODEL_SLOTS)].idx;
    each_variant(models[m], &set_hidden, list, chosen, false, false);
  }
  vis->cleared[row] = 1;
}

void ftParts_SetupModelVis(quorl_types::gen::FtPartsDesc* desc, FtPartsVis* vis, std::int32_t costume, DObjList* model,
                           DObjList* extra) {
  QUORL_OVERRIDE(ftParts_SetupModelVis, desc, vis, costume, model, extra);
  vis->model_num = desc->model_num;
  if (vis->model_num > FT_MODELS_MAX) quorl::panic("ftparts:627 fighter parts model num over!");
  for (std::int32_t r = 0; r < 4; ++r) {
    FtPartsVisLookup* own = desc->vis_table != nullptr ? desc->vis_table[costume][r] : nullptr;
    vis->xC[r] = own != nullptr ? own : desc->vis_table != nullptr ? desc->vis_table[0][r] : nullptr;
  }
  vis->xC[4] = nullptr;
  for (std::uint8_t& mark : vis->cleared) mark = 1;
  for (std::int32_t r = 0; r < FT_VIS_ROWS; ++r) ftParts_HideModelPartRow(vis, r, r == 2 ? extra : model);
}

void ftParts_800749CC(GObj* gobj) {
  QUORL_OVERRIDE(ftParts_800749CC, gobj);
  Fighter* fp = fighter_of(gobj);
  std::int32_t costume = lbCostume_Resolve(fp->kind, fp->costume_id);
  ftParts_SetupModelVis(&fp->ft_data->x8->x0, &fp->x5AC, costume, &fp->dobj_list, &fp->x203C);
  for (std::uint32_t m = 0; m < fp->x5AC.model_num; ++m) {
    fp->x5F4_arr[m].prev = -1;
    fp->x5F4_arr[m].idx = -1;
  }
  fp->bf_221c[x221D] &= static_cast<std::uint8_t>(~X221D_B2);
}

void ftParts_SetModelVariant(GObj* gobj, std::int32_t slot, std::int32_t value) {
  QUORL_OVERRIDE(ftParts_SetModelVariant, gobj, slot, value);
  Fighter* fp = fighter_of(gobj);
  quorl_types::gen::Fighter_x5F4_arr& entry = fp->x5F4_arr[checked(slot, FT_MODEL_SLOTS)];
  auto v = static_cast<std::int8_t>(value);
  if (entry.idx == v) return;
  entry.idx = v;
  fp->bf_221c[x221D] |= X221D_B2;
  if (fp->x5AC.xC[0] != nullptr && fp->x5AC.cleared[0] == 1) ftParts_HideModelPartRow(&fp->x5AC, 0, &fp->dobj_list);
}

void ftParts_80074A4C(GObj* gobj, std::int32_t slot, std::int32_t value) {
  QUORL_OVERRIDE(ftParts_80074A4C, gobj, slot, value);
  Fighter* fp = fighter_of(gobj);
  fp->x5F4_arr[checked(slot, FT_MODEL_SLOTS)].prev = static_cast<std::int8_t>(value);
  fp->bf_221c[x221D] |= X221D_B2;
}

void ftparts_80074a8c(GObj* gobj) {
  QUORL_OVERRIDE(ftparts_80074a8c, gobj);
  Fighter* fp = fighter_of(gobj);
  for (std::uint32_t m = 0; m < fp->x5AC.model_num && m < FT_MODEL_SLOTS; ++m) {
    fp->x5F4_arr[m].idx = fp->x5F4_arr[m].prev;
  }
  fp->bf_221c[x221D] &= static_cast<std::uint8_t>(~X221D_B2);
}

void ftparts_80074acc(GObj* gobj) {
  QUORL_OVERRIDE(ftparts_80074acc, gobj);
  Fighter* fp = fighter_of(gobj);
  for (std::uint32_t m = 0; m < fp->x5AC.model_num && m < FT_MODEL_SLOTS; ++m) fp->x5F4_arr[m].idx = -1;
  fp->bf_221c[x221D] &= static_cast<std::uint8_t>(~X221D_B2);
}

void ftParts_800750C8(Fighter* fp, std::int32_t row, bool show) {
  QUORL_OVERRIDE(ftParts_800750C8, fp, row, show);
  if (row == 2) {
    set_row(fp, 2, show, &fp->x203C);
    notify(fp, 2, show);
    set_row(fp, 3, show, &fp->dobj_list);
    notify(fp, 3, show);
    return;
  }
  set_row(fp, row, show, &fp->dobj_list);
  notify(fp, row, show);
}

}  // namespace ftparts
