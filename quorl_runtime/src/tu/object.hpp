#pragma once
// The base object class ("tkv_obj"): the parent of the joint, camera,
// light and world-object classes, with the class system's operations.
#include "quorl_types/gen/records_runtime.hpp"

extern quorl_types::gen::_TKV_ClassInfo tkvObj;
void ObjInfoInit();
