#include "quorl_fighter/src/link_entries_attrs.hpp"

#include <cstring>

#include "quorl_fighter/src/link_entries.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace quorl_fighter {

void copy_special_attrs(const SpecialAttrsRow& row, GObj* gobj) {
  quorl_types::gen::Fighter* fp = fighter_of(gobj);
  void* into = row.into == AttrsInto::working ? fp->dat_attrs : fp->dat_attrs_backup;
  std::memcpy(into, fp->ft_data->ext_attr, row.bytes);
  fp->dat_attrs = into;
  const float scale = fp->x34_scale.y;
  if (scale == 1.0f) return;  // a NaN scale scales too
  auto* block = static_cast<unsigned char*>(into);
  for (std::uint8_t i = 0; i < row.length_count; ++i) {
    float v;
    std::memcpy(&v, block + row.lengths[i], sizeof v);
    v = v * scale;
    std::memcpy(block + row.lengths[i], &v, sizeof v);
  }
}

}  // namespace quorl_fighter
