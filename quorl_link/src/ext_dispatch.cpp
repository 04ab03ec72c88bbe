#include "quorl_link/src/ext_dispatch.hpp"

#include <cstring>
#include <string_view>

#include "quorl_core/src/panic.hpp"
#include "quorl_link/gen/native_names.hpp"
#include "quorl_link/src/ext_dispatch_bodies.hpp"

namespace ext_dispatch {

quorl_link_abi::DispatchAnswer dispatch_native(const char* name, std::uint64_t length, const std::uint64_t* words,
                                               std::uint64_t count) {
  int row = match_native(name, length);
  if (row < 0) return quorl_link_abi::not_handled;
  std::uint64_t least = native_info[row].least;
  if (count < least) quorl::panicf("index out of bounds: the len is {} but the index is {}", count, least - 1);
  return quorl_link_abi::handled(run_native(row, words));
}

std::string unported_text(std::string_view name) { return "TODO: " + std::string(name) + " is not ported"; }

namespace own {
namespace {

template <class T>
T* at(std::uint64_t w) {
  return word_as<T*>(w);
}

// Entry `index` of an array of 12-byte entries.
std::uint8_t* entry12(std::uint64_t base, std::uint64_t index) {
  return at<std::uint8_t>(base) + static_cast<std::int64_t>(word_as<std::int32_t>(index)) * 12;
}

}  // namespace

std::uint64_t __assert(const std::uint64_t* w) {
  const char* file = at<const char>(w[0]);
  const char* condition = at<const char>(w[2]);
  quorl::panicf("{}:{}: assertion failed: {}", file != nullptr ? std::string_view(file) : std::string_view(),
                word_as<std::uint32_t>(w[1]), condition != nullptr ? std::string_view(condition) : std::string_view());
}

std::uint64_t TKV_DObjGetFlags(const std::uint64_t* w) {
  TKV_DObj* dobj = at<TKV_DObj>(w[0]);
  return dobj != nullptr ? dobj->flags : 0;
}

std::uint64_t TKV_DObjSetFlags(const std::uint64_t* w) {
  if (TKV_DObj* dobj = at<TKV_DObj>(w[0])) dobj->flags |= word_as<std::uint32_t>(w[1]);
  return 0;
}

std::uint64_t TKV_DObjClearFlags(const std::uint64_t* w) {
  if (TKV_DObj* dobj = at<TKV_DObj>(w[0])) dobj->flags &= ~word_as<std::uint32_t>(w[1]);
  return 0;
}

std::uint64_t TKV_JObjGetDObj(const std::uint64_t* w) {
  TKV_JObj* jobj = at<TKV_JObj>(w[0]);
  if (jobj == nullptr || !jobj_has_dobjs(jobj->flags)) return 0;
  return answer_word<void*>(jobj->u.dobj);
}

std::uint64_t TKV_CObjSetFov(const std::uint64_t* w) {
  TKV_CObj* cobj = at<TKV_CObj>(w[0]);
  if (cobj != nullptr && cobj->projection_type == 1) cobj->projection_param.perspective.fov = word_as<float>(w[1]);
  return 0;
}

std::uint64_t TKV_CObjSetProjectionType(const std::uint64_t* w) {
  if (TKV_CObj* cobj = at<TKV_CObj>(w[0])) cobj->projection_type = word_as<std::uint8_t>(w[1]);
  return 0;
}

std::uint64_t PSVECScale(const std::uint64_t* w) {
  const Vec3* in = at<const Vec3>(w[0]);
  Vec3* out = at<Vec3>(w[1]);
  float s = word_as<float>(w[2]);
  *out = Vec3{in->x * s, in->y * s, in->z * s};
  return 0;
}

std::uint64_t mn_80231634(const std::uint64_t* w) {
  if (w[0] == 0) return 0;
  std::uint64_t field;
  std::memcpy(&field, at<std::uint8_t>(w[0]) + 32, sizeof field);
  return field;
}

std::uint64_t gm_8017DB58(const std::uint64_t* w) {
  for (int i = 0; i < 3; ++i) *entry12(w[0], static_cast<std::uint64_t>(i)) = 0x21;
  return 0;
}

std::uint64_t gm_8017DB6C(const std::uint64_t* w) { return entry12(w[0], w[1])[0]; }
std::uint64_t gm_8017DB78(const std::uint64_t* w) { return entry12(w[0], w[1])[1]; }

}  // namespace own

}  // namespace ext_dispatch
