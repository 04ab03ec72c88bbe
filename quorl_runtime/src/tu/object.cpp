#include "quorl_runtime/src/tu/object.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/tu/class.hpp"

namespace gen = quorl_types::gen;

QUORL_GDATA gen::_TKV_ClassInfo tkvObj = [] {
  gen::_TKV_ClassInfo info{};
  info.head.info_init = op_word(&ObjInfoInit);
  return info;
}();

void ObjInfoInit() {
  tkvInitClassInfo(&tkvObj, &tkvClass, "syspelquin_base_library", "tkv_obj", sizeof(gen::_TKV_ClassInfo),
                   sizeof(gen::TKV_Obj));
}
