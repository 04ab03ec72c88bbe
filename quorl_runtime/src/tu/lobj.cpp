#include "quorl_runtime/src/tu/lobj.hpp"

#include <fmt/format.h>

#include <bit>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/mtx.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

QUORL_GBSS TKV_LObjState TKV_LObjLib;

namespace gen = quorl_types::gen;

namespace {

namespace gx = quorl_runtime::gx;
using gx::GXColor;
using gx::GXLightID;

// The record's colours and light objects are the graphics API's, laid out
// by the archive records.
GXColor gx_color(gen::GXColor c) { return {c.r, c.g, c.b, c.a}; }
gen::GXColor record_color(GXColor c) { return {c.r, c.g, c.b, c.a}; }
gx::GXLightObj* hw(gen::GXLightObj* light) { return reinterpret_cast<gx::GXLightObj*>(light); }
constexpr std::uint32_t kAmbientSlot = TKV_LOBJ_MAX_LIGHTS;
// An ambient light that is on has none of these bits.
constexpr std::uint16_t kOnAmbientMask = LIGHT_OFF | LIGHT_KIND_MASK;
// Infinite lights stand this far away along their position.
constexpr float kInfiniteDistance = 1048576.0f;

TKV_LObjState& lib() { return TKV_LObjLib; }

std::uint16_t kind_of(const TKV_LObj* lobj) { return lobj->flags & LIGHT_KIND_MASK; }
bool is_point_or_spot(const TKV_LObj* lobj) {
  return kind_of(lobj) == LIGHT_KIND_POINT || kind_of(lobj) == LIGHT_KIND_SPOT;
}

TKV_LObjInfo* class_of(TKV_LObj* lobj) { return reinterpret_cast<TKV_LObjInfo*>(lobj->parent.parent.class_info); }
TKV_LObj* lobj_of(gen::_TKV_Class* object) { return reinterpret_cast<TKV_LObj*>(object); }
gen::_TKV_Class* object_of(TKV_LObj* lobj) { return &lobj->parent.parent; }
// The operations a light class passes on to are those of the built-in
// class's parent, whatever class derives from it.
gen::_TKV_ClassInfo* parent_class() { return tkvLObj.parent.head.parent; }

void ref(TKV_LObj* lobj) {
  if (++lobj->parent.ref_count == TKV_OBJ_NOREF) quorl::panic("assertion failed: ref_count != TKV_OBJ_NOREF");
}

// Drops one reference; the last one releases and destroys the light.
void unref(TKV_LObj* lobj) {
  gen::TKV_Obj& head = lobj->parent;
  if (head.ref_count != TKV_OBJ_NOREF && head.ref_count-- != 0) return;
  gen::_TKV_ClassInfo* info = head.parent.class_info;
  if (info->release == nullptr) quorl::panic("LObj release");
  class_op<ReleaseOp>(info->release)(object_of(lobj));
  if (info->destroy == nullptr) quorl::panic("LObj destroy");
  class_op<DestroyOp>(info->destroy)(object_of(lobj));
}

bool same_color(GXColor a, GXColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The display pipeline's normalisation: a zero vector stays as it is.
Vec3 normalized(Vec3 v) {
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return v;
  Vec3 out;
  PSVECNormalize(&v, &out);
  return out;
}
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A point and a direction in the camera's view space.
Vec3 view_point(CMtxPtr m, Vec3 p) {
  Vec3 out;
  PSMTXMultVec(m, &p, &out);
  return out;
}
Vec3 view_dir(CMtxPtr m, Vec3 d) { return quorl::mtx::mult_vec_dir(m, d); }

// Absent points count as the origin.
Vec3 light_position(TKV_LObj* lobj) {
  Vec3 p{};
  TKV_LObjGetPosition(lobj, &p);
  return p;
}

// The light's direction turned into view space.
Vec3 view_light_vector(TKV_LObj* lobj, CMtxPtr m) {
  Vec3 d;
  TKV_LObjGetLightVector(lobj, &d);
  return normalized(view_dir(m, d));
}

// --- Current-list entries

TKV_SList* new_entry(TKV_LObj* lobj, TKV_SList* next) {
  auto* entry = static_cast<TKV_SList*>(lobj::TKV_ObjAlloc(TKV_SListGetAllocData()));
  if (entry == nullptr) quorl::panic("list.c:76 list");
  entry->next = next;
  entry->data = lobj;
  return entry;
}

TKV_LObj* light_of(const TKV_SList* entry) { return static_cast<TKV_LObj*>(entry->data); }

void clear_current() {
  TKV_LObjState& st = lib();
  for (TKV_LObj*& slot : st.active) slot = nullptr;
  st.nb_active = 0;
  while (TKV_SList* entry = st.current) {
    st.current = entry->next;
    TKV_LObj* lobj = light_of(entry);
    lobj::TKV_ObjFree(TKV_SListGetAllocData(), entry);
    unref(lobj);
  }
}

// --- Frame set-up

void init_attn(gen::GXLightObj* light, const TKV_LightAttn& a) {
  gx::GXInitLightAttn(hw(light), a.a0, a.a1, a.a2, a.k0, a.k1, a.k2);
}

void setup_infinite_lightobj(TKV_LObj* lobj, CMtxPtr m) {
  Vec3 p = light_position(lobj);
  p = {p.x * kInfiniteDistance, p.y * kInfiniteDistance, p.z * kInfiniteDistance};
  const Vec3 pos = view_point(m, p);
  if ((lobj->flags & LIGHT_USE_DIFFUSE) != 0) {
    gx::GXInitLightPos(hw(&lobj->lightobj), pos.x, pos.y, pos.z);
    gx::GXInitLightAttn(hw(&lobj->lightobj), 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  }
  if ((lobj->flags & LIGHT_USE_SPECULAR) != 0) gx::GXInitLightPos(hw(&lobj->spec_lightobj), pos.x, pos.y, pos.z);
}

void setup_point_lightobj(TKV_LObj* lobj, CMtxPtr m) {
  gx::GXInitLightColor(hw(&lobj->lightobj), gx_color(lobj->color));
  lobj->hw_color = lobj->color;
  const Vec3 pos = view_point(m, light_position(lobj));
  gx::GXInitLightPos(hw(&lobj->lightobj), pos.x, pos.y, pos.z);
  gx::GXInitLightPos(hw(&lobj->spec_lightobj), pos.x, pos.y, pos.z);
  if ((lobj->flags & LIGHT_ATTN_RAW) != 0) {
    const TKV_LightAttn& a = lobj->u.attn;
    gx::GXInitLightAttn(hw(&lobj->lightobj), 1.0f, 0.0f, 0.0f, a.k0, a.k1, a.k2);
  } else {
    const TKV_LightPoint& p = lobj->u.point;
    gx::GXInitLightDistAttn(hw(&lobj->lightobj), p.ref_dist, p.ref_br, p.dist_func);
    gx::GXInitLightSpot(hw(&lobj->lightobj), 0.0f, 0);
    gx::GXInitLightDistAttn(hw(&lobj->spec_lightobj), p.ref_dist, p.ref_br, p.dist_func);
  }
}

void setup_spot_lightobj(TKV_LObj* lobj, CMtxPtr m) {
  const Vec3 pos = view_point(m, light_position(lobj));
  const Vec3 dir = view_light_vector(lobj, m);
  gx::GXInitLightPos(hw(&lobj->lightobj), pos.x, pos.y, pos.z);
  gx::GXInitLightPos(hw(&lobj->spec_lightobj), pos.x, pos.y, pos.z);
  gx::GXInitLightDir(hw(&lobj->lightobj), dir.x, dir.y, dir.z);
  if ((lobj->flags & LIGHT_ATTN_RAW) != 0) {
    init_attn(&lobj->lightobj, lobj->u.attn);
  } else {
    const TKV_LightSpot& s = lobj->u.spot;
    gx::GXInitLightDistAttn(hw(&lobj->lightobj), s.ref_dist, s.ref_br, s.dist_func);
    gx::GXInitLightDistAttn(hw(&lobj->spec_lightobj), s.ref_dist, s.ref_br, s.dist_func);
    gx::GXInitLightSpot(hw(&lobj->lightobj), s.cutoff, s.spot_func);
  }
}

void setup_lightobj(TKV_LObj* lobj, CMtxPtr m) {
  switch (kind_of(lobj)) {
    case LIGHT_KIND_INFINITE: setup_infinite_lightobj(lobj, m); break;
    case LIGHT_KIND_POINT: setup_point_lightobj(lobj, m); break;
    case LIGHT_KIND_SPOT: setup_spot_lightobj(lobj, m); break;
    default: quorl::panic("lobj.c:642");
  }
}

void setup_spec_lightobj(TKV_LObj* lobj, CMtxPtr m, GXLightID id) {
  lobj->spec_id = id;
  if (id == 0) return;
  gx::GXInitLightColor(hw(&lobj->spec_lightobj), gx_color(lobj->color));
  lobj->shininess = 50.0f;
  gx::GXInitLightAttn(hw(&lobj->spec_lightobj), 0.0f, 0.0f, 1.0f, 25.0f, 0.0f, -24.0f);
  switch (kind_of(lobj)) {
    case LIGHT_KIND_POINT:
    case LIGHT_KIND_SPOT: lobj->lvec = view_point(m, light_position(lobj)); break;
    case LIGHT_KIND_INFINITE: lobj->lvec = view_light_vector(lobj, m); break;
    default: quorl::panic("lobj.c:680");
  }
  lobj->flags |= LIGHT_SPEC_PENDING;
  lib().specular_mask |= id;
}

// Replaces a point with one loaded from its description.
void load_point(TKV_WObj** point, TKV_WObjDesc* desc) {
  if (*point != nullptr) lobj::TKV_WObjUnref(*point);
  *point = lobj::TKV_WObjLoadDesc(desc);
}

void add_anim(TKV_LObj* lobj, TKV_LightAnim* anim) {
  if (lobj->aobj != nullptr) lobj::TKV_AObjRemove(lobj->aobj);
  lobj->aobj = lobj::TKV_AObjLoadDesc(anim->aobjdesc);
  lobj::TKV_WObjAddAnim(lobj->position, anim->position_anim);
  lobj::TKV_WObjAddAnim(lobj->interest, anim->interest_anim);
}

// A colour track's value in 0..1 as a byte.
std::uint8_t color_byte(float value) { return static_cast<std::uint8_t>(quorl::fmath::to_s32(value * 255.0f)); }

}  // namespace

QUORL_GDATA TKV_LObjInfo tkvLObj = uninitialised_class<TKV_LObjInfo>(&LObjInfoInit);

// --- Class

void LObjInfoInit() {
  lobj::tkvInitClassInfo(&tkvLObj.parent, lobj::tkvObj.get(), "syspelquin_base_library", "tkv_lobj",
                         sizeof(TKV_LObjInfo), sizeof(TKV_LObj));
  tkvLObj.parent.release = op_word(&LObjRelease);
  tkvLObj.parent.amnesia = op_word(&LObjAmnesia);
  tkvLObj.load = &LObjLoad;
}

std::int32_t LObjLoad(TKV_LObj* lobj, TKV_LightDesc* desc) {
  lobj->color = desc->color;
  lobj->flags |= desc->flags;
  switch (kind_of(lobj)) {
    case LIGHT_KIND_AMBIENT: break;
    case LIGHT_KIND_INFINITE: load_point(&lobj->position, desc->position); break;
    case LIGHT_KIND_POINT:
      load_point(&lobj->position, desc->position);
      // A description without its parameter record keeps the light's own.
      if ((desc->attnflags & 1) != 0) {
        lobj->flags |= LIGHT_ATTN_RAW;
        if (const TKV_LightAttn* a = desc->u.attn) {
          lobj->u.attn.k0 = a->k0;
          lobj->u.attn.k1 = a->k1;
          lobj->u.attn.k2 = a->k2;
        }
      } else if (const TKV_LightPointDesc* p = desc->u.point) {
        lobj->u.point.ref_br = p->ref_br;
        lobj->u.point.ref_dist = p->ref_dist;
        lobj->u.point.dist_func = p->dist_func;
      }
      break;
    case LIGHT_KIND_SPOT:
      load_point(&lobj->position, desc->position);
      load_point(&lobj->interest, desc->interest);
      if (desc->attnflags != 0) {
        lobj->flags |= LIGHT_ATTN_RAW;
        if (desc->u.attn != nullptr) lobj->u.attn = *desc->u.attn;
      } else if (const TKV_LightSpotDesc* s = desc->u.spot) {
        lobj->u.spot.ref_br = s->ref_br;
        lobj->u.spot.ref_dist = s->ref_dist;
        lobj->u.spot.dist_func = s->dist_func;
        lobj->u.spot.cutoff = s->cutoff;
        lobj->u.spot.spot_func = s->spot_func;
      }
      break;
    default: break;
  }
  return 0;
}

void LObjRelease(gen::_TKV_Class* object) {
  TKV_LObj* lobj = lobj_of(object);
  lobj::TKV_AObjRemove(lobj->aobj);
  lobj::TKV_WObjUnref(lobj->position);
  lobj::TKV_WObjUnref(lobj->interest);
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent == nullptr || parent->release == nullptr) quorl::panic("parent release");
  class_op<ReleaseOp>(parent->release)(object);
}

void LObjAmnesia(gen::_TKV_ClassInfo* info) {
  TKV_LObjState& st = lib();
  if (st.default_class != nullptr && info == &st.default_class->parent) st.default_class = nullptr;
  // The list's memory went with the class library.
  if (info == &tkvLObj.parent) st.current = nullptr;
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent == nullptr || parent->amnesia == nullptr) quorl::panic("parent amnesia");
  class_op<AmnesiaOp>(parent->amnesia)(info);
}

// --- Loading and removal

TKV_LObj* TKV_LObjLoadDesc(TKV_LightDesc* desc) {
  TKV_LObj* first = nullptr;
  TKV_LObj** link = &first;
  for (; desc != nullptr; desc = desc->next) {
    gen::_TKV_ClassInfo* info = desc->class_name != nullptr
                                    ? lobj::tkvSearchClassInfo(reinterpret_cast<const char*>(desc->class_name))
                                    : nullptr;
    if (info == nullptr) info = lib().default_class != nullptr ? &lib().default_class->parent : &tkvLObj.parent;
    TKV_LObj* lobj = lobj_of(lobj::tkvNew(info));
    if (lobj == nullptr) quorl::panic("assertion failed: !l.is_null()");
    auto load = class_of(lobj)->load;
    if (load == nullptr) quorl::panic("LObj load");
    load(lobj, desc);
    *link = lobj;
    link = &lobj->next;
  }
  return first;
}

void TKV_LObjRemoveAll(TKV_LObj* lobj) {
  while (lobj != nullptr) {
    TKV_LObj* next = lobj->next;
    TKV_LObjDeleteCurrent(lobj);
    unref(lobj);
    lobj = next;
  }
}

// --- Animation

void LObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  auto* lobj = static_cast<TKV_LObj*>(obj);
  if (lobj == nullptr) return;
  const float v = value->fv;
  const bool raw = (lobj->flags & LIGHT_ATTN_RAW) != 0;
  gen::TKV_LObj_u& u = lobj->u;
  switch (type) {
    case TKV_A_L_LITC_R: lobj->color.r = color_byte(v); break;
    case TKV_A_L_LITC_G: lobj->color.g = color_byte(v); break;
    case TKV_A_L_LITC_B: lobj->color.b = color_byte(v); break;
    case TKV_A_L_LITC_A: lobj->color.a = color_byte(v); break;
    case TKV_A_L_VIS:
      if (v >= 0.5f) {
        lobj->flags |= LIGHT_OFF;
      } else {
        lobj->flags &= ~LIGHT_OFF;
      }
      break;
    case TKV_A_L_A0:
    case TKV_A_L_CUTOFF: (raw ? u.attn.a0 : u.spot.cutoff) = v; break;
    case TKV_A_L_A1:
    case TKV_A_L_REFDIST: (raw ? u.attn.a1 : u.spot.ref_dist) = v; break;
    case TKV_A_L_A2:
    case TKV_A_L_REFBRIGHT: (raw ? u.attn.a2 : u.spot.ref_br) = v; break;
    case TKV_A_L_K0:
      if (raw) u.attn.k0 = v;
      break;
    case TKV_A_L_K1:
      if (raw) u.attn.k1 = v;
      break;
    case TKV_A_L_K2:
      if (raw) u.attn.k2 = v;
      break;
    default: break;
  }
}

void TKV_LObjAnim(TKV_LObj* lobj) {
  if (lobj == nullptr) return;
  lobj::TKV_AObjInterpretAnim(lobj->aobj, lobj, &LObjUpdateFunc);
  lobj::TKV_WObjInterpretAnim(lobj->position);
  lobj::TKV_WObjInterpretAnim(lobj->interest);
}

void TKV_LObjAnimAll(TKV_LObj* lobj) {
  for (; lobj != nullptr; lobj = lobj->next) TKV_LObjAnim(lobj);
}

void TKV_LObjReqAnimAll(TKV_LObj* lobj, float frame) {
  for (; lobj != nullptr; lobj = lobj->next) {
    lobj::TKV_AObjReqAnim(lobj->aobj, frame);
    lobj::TKV_WObjReqAnim(lobj->position, frame);
    lobj::TKV_WObjReqAnim(lobj->interest, frame);
  }
}

void TKV_LObjAddAnimAll(TKV_LObj* lobj, TKV_LightAnim* anim) {
  for (; lobj != nullptr && anim != nullptr; lobj = lobj->next, anim = anim->next) add_anim(lobj, anim);
}

// --- Parameters

void TKV_LObjSetPosition(TKV_LObj* lobj, const Vec3* pos) {
  if (lobj == nullptr) quorl::panic("assertion failed: !l.is_null()");
  if (lobj->position == nullptr) {
    lobj->position = lobj::TKV_WObjAlloc();
    if (lobj->position == nullptr) quorl::panic("assertion failed: !(*l).position.is_null()");
  }
  lobj::TKV_WObjSetPosition(lobj->position, pos);
}

void TKV_LObjSetInterest(TKV_LObj* lobj, const Vec3* pos) {
  if (lobj == nullptr) quorl::panic("assertion failed: !l.is_null()");
  if (lobj->interest == nullptr) {
    lobj->interest = lobj::TKV_WObjAlloc();
    if (lobj->interest == nullptr) quorl::panic("assertion failed: !(*l).interest.is_null()");
  }
  lobj::TKV_WObjSetPosition(lobj->interest, pos);
}

std::int32_t TKV_LObjGetPosition(TKV_LObj* lobj, Vec3* out) {
  if (lobj == nullptr || lobj->position == nullptr) return 0;
  lobj::TKV_WObjGetPosition(lobj->position, out);
  return 1;
}

std::int32_t TKV_LObjGetInterest(TKV_LObj* lobj, Vec3* out) {
  if (lobj == nullptr || lobj->interest == nullptr) return 0;
  lobj::TKV_WObjGetPosition(lobj->interest, out);
  return 1;
}

void TKV_LObjGetLightVector(TKV_LObj* lobj, Vec3* out) {
  Vec3 position{};
  Vec3 interest{};
  TKV_LObjGetPosition(lobj, &position);
  TKV_LObjGetInterest(lobj, &interest);
  *out = normalized(sub(interest, position));
}

void TKV_LObjSetSpot(TKV_LObj* lobj, float cutoff, std::uint32_t spot_func) {
  if (lobj == nullptr) return;
  lobj->u.spot.cutoff = cutoff;
  lobj->u.spot.spot_func = spot_func;
}

void TKV_LObjSetDistAttn(TKV_LObj* lobj, float ref_dist, float ref_br, std::uint32_t dist_func) {
  if (lobj == nullptr) return;
  lobj->u.spot.ref_dist = ref_dist;
  lobj->u.spot.ref_br = ref_br;
  lobj->u.spot.dist_func = dist_func;
}

// --- Current lights and the active table

void TKV_LObjAddCurrent(TKV_LObj* lobj) {
  if (lobj == nullptr) return;
  TKV_LObjDeleteCurrent(lobj);
  ref(lobj);
  // Before the first light of a larger priority: equal ones keep their order.
  const std::uint8_t priority = lobj->priority & 0xFF;
  TKV_SList** link = &lib().current;
  while (*link != nullptr && (light_of(*link)->priority & 0xFF) <= priority) link = &(*link)->next;
  *link = new_entry(lobj, *link);
}

void TKV_LObjDeleteCurrent(TKV_LObj* lobj) {
  if (lobj == nullptr) return;
  TKV_LObjState& st = lib();
  for (TKV_SList** link = &st.current; *link != nullptr; link = &(*link)->next) {
    if (light_of(*link) != lobj) continue;
    for (TKV_LObj*& slot : st.active) {
      if (slot == lobj) slot = nullptr;
    }
    TKV_SList* entry = *link;
    *link = entry->next;
    lobj::TKV_ObjFree(TKV_SListGetAllocData(), entry);
    unref(lobj);
    return;
  }
}

void TKV_LObjDeleteCurrentAll(TKV_LObj* lobj) {
  if (lobj == nullptr) {
    clear_current();
    return;
  }
  while (lobj != nullptr) {
    TKV_LObj* next = lobj->next;
    TKV_LObjDeleteCurrent(lobj);
    lobj = next;
  }
}

void TKV_LObjSetCurrentAll(TKV_LObj* lobj) {
  clear_current();
  for (; lobj != nullptr; lobj = lobj->next) TKV_LObjAddCurrent(lobj);
}

void TKV_LObjSetCurrent(TKV_LObj* lobj) {
  clear_current();
  TKV_LObjAddCurrent(lobj);
}

TKV_LObj* TKV_LObjGetCurrentByType(std::uint32_t kind) {
  for (TKV_SList* entry = lib().current; entry != nullptr; entry = entry->next) {
    if (kind_of(light_of(entry)) == (kind & LIGHT_KIND_MASK)) return light_of(entry);
  }
  return nullptr;
}

TKV_LObj* TKV_LObjGetActiveByIndex(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(TKV_LOBJ_MAX_LIGHTS)) return nullptr;
  return lib().active[index];
}

std::int32_t TKV_LightID2Index(GXLightID id) {
  if (id == 0 || id > TKV_LIGHT_AMBIENT_ID || !std::has_single_bit(id)) {
    quorl::panic(fmt::format("TKV_LightID2Index: bad light id {:#x} (lobj.c:1170)", id));
  }
  return std::countr_zero(id);
}

TKV_LObj* TKV_LObjGetActiveByID(GXLightID id) { return lib().active[TKV_LightID2Index(id)]; }

// --- Frame set-up

void TKV_LObjSetupInit(TKV_CObj* cobj) {
  CMtxPtr m = lobj::cobj_view_mtx(cobj);
  // Without a camera matrix the lights stay in world space.
  Mtx world;
  if (m == nullptr) {
    quorl::mtx::identity(world);
    m = world;
  }
  TKV_LObjState& st = lib();
  st.diffuse_mask = st.specular_mask = st.attnfunc_mask = st.alpha_mask = 0;
  for (TKV_LObj*& slot : st.active) slot = nullptr;
  st.nb_active = 0;

  std::uint32_t nb_specular = 0;
  TKV_SList* entry = st.current;
  for (; entry != nullptr && st.nb_active < TKV_LOBJ_MAX_LIGHTS; entry = entry->next) {
    TKV_LObj* lobj = light_of(entry);
    if ((lobj->flags & LIGHT_OFF) != 0) continue;
    if (kind_of(lobj) == LIGHT_KIND_AMBIENT) {
      if (st.active[kAmbientSlot] == nullptr) {
        st.active[kAmbientSlot] = lobj;
        lobj->id = TKV_LIGHT_AMBIENT_ID;
        lobj->spec_id = 0;
      }
      continue;
    }
    const bool diffuse = (lobj->flags & LIGHT_USE_DIFFUSE) != 0;
    const bool specular = (lobj->flags & LIGHT_USE_SPECULAR) != 0;
    if (!diffuse && !specular) continue;
    if (!diffuse && nb_specular >= TKV_LOBJ_MAX_LIGHTS) continue;
    const GXLightID id = 1u << st.nb_active;
    st.active[st.nb_active++] = lobj;
    lobj->id = id;
    lobj->spec_id = 0;
    setup_lightobj(lobj, m);
    if (!diffuse) {
      setup_spec_lightobj(lobj, m, id);
      ++nb_specular;
      continue;
    }
    gx::GXInitLightColor(hw(&lobj->lightobj), gx_color(lobj->color));
    lobj->hw_color = lobj->color;
    lobj->flags |= LIGHT_COLOR_PENDING;
    st.diffuse_mask |= id;
    if (is_point_or_spot(lobj)) st.attnfunc_mask |= id;
    if ((lobj->flags & LIGHT_USE_ALPHA) != 0) st.alpha_mask |= id;
  }

  // Slots full before the list ended: a later ambient light that is on may
  // still take the ambient slot.
  if (st.active[kAmbientSlot] == nullptr) {
    for (; entry != nullptr; entry = entry->next) {
      if ((light_of(entry)->flags & kOnAmbientMask) != 0) continue;
      st.active[kAmbientSlot] = light_of(entry);
      light_of(entry)->id = TKV_LIGHT_AMBIENT_ID;
      break;
    }
  }

  // The specular parts of lights that light diffusely too take the ids after
  // the slots.
  std::uint32_t k = st.nb_active;
  constexpr std::uint16_t both = LIGHT_USE_DIFFUSE | LIGHT_USE_SPECULAR;
  for (entry = st.current; entry != nullptr && nb_specular < TKV_LOBJ_MAX_LIGHTS && k < TKV_LOBJ_MAX_LIGHTS;
       entry = entry->next) {
    TKV_LObj* lobj = light_of(entry);
    if ((lobj->flags & (both | LIGHT_OFF)) != both) continue;
    setup_spec_lightobj(lobj, m, 1u << k);
    ++k;
    ++nb_specular;
  }

  for (std::uint32_t i = 0; i < TKV_LOBJ_MAX_LIGHTS && st.active[i] != nullptr; ++i) {
    TKV_LObjSetup(st.active[i], gx_color(st.active[i]->color), st.active[i]->shininess);
  }
}

void TKV_LObjSetup(TKV_LObj* lobj, GXColor color, float shininess) {
  if (lobj == nullptr || kind_of(lobj) == LIGHT_KIND_AMBIENT || (lobj->flags & LIGHT_OFF) != 0) return;
  if ((lobj->flags & LIGHT_USE_DIFFUSE) != 0) {
    if (!same_color(gx_color(lobj->hw_color), color)) {
      gx::GXInitLightColor(hw(&lobj->lightobj), color);
      lobj->hw_color = record_color(color);
      lobj->flags |= LIGHT_COLOR_PENDING;
    }
    if ((lobj->flags & LIGHT_COLOR_PENDING) != 0) {
      gx::GXLoadLightObjImm(hw(&lobj->lightobj), lobj->id);
      lobj->flags &= ~LIGHT_COLOR_PENDING;
    }
  }
  if (lobj->spec_id != 0) {
    // A NaN never equals the stored value, so it is applied every time.
    if (shininess != lobj->shininess) {
      lobj->shininess = shininess;
      const float half = shininess / 2.0f;
      gx::GXInitLightAttn(hw(&lobj->spec_lightobj), 0.0f, 0.0f, 1.0f, half, 0.0f, 1.0f - half);
      lobj->flags |= LIGHT_SPEC_PENDING;
    }
    if ((lobj->flags & LIGHT_SPEC_PENDING) != 0) {
      gx::GXLoadLightObjImm(hw(&lobj->spec_lightobj), lobj->spec_id);
      lobj->flags &= ~LIGHT_SPEC_PENDING;
    }
  }
}

void TKV_LObjSetupSpecularInit(CMtxPtr mtx) {
  const Vec3 view{mtx[0][3], mtx[1][3], mtx[2][3]};
  const Vec3 eye = normalized(view);
  for (std::uint32_t i = 0; i < TKV_LOBJ_MAX_LIGHTS; ++i) {
    TKV_LObj* lobj = lib().active[i];
    if (lobj == nullptr || lobj->spec_id == 0) continue;
    Vec3 half;
    switch (kind_of(lobj)) {
      case LIGHT_KIND_POINT:
      case LIGHT_KIND_SPOT: half = normalized(add(normalized(sub(view, lobj->lvec)), eye)); break;
      case LIGHT_KIND_INFINITE: half = normalized(add(lobj->lvec, eye)); break;
      default: quorl::panic("lobj.c:617");
    }
    gx::GXInitLightDir(hw(&lobj->spec_lightobj), half.x, half.y, half.z);
    lobj->flags |= LIGHT_SPEC_PENDING;
  }
}

// --- Field reads of the animation walk

void* lobj::next_of(void* lobj) { return static_cast<TKV_LObj*>(lobj)->next; }
TKV_AObj* lobj::aobj_of(void* lobj) { return static_cast<TKV_LObj*>(lobj)->aobj; }
void* lobj::position_of(void* lobj) { return static_cast<TKV_LObj*>(lobj)->position; }
void* lobj::interest_of(void* lobj) { return static_cast<TKV_LObj*>(lobj)->interest; }

// No camera: no viewing matrix.
CMtxPtr lobj::cobj_view_mtx_of(TKV_CObj* cobj) { return cobj != nullptr ? mtx_rows(&cobj->view_mtx[0]) : nullptr; }

std::uint16_t TKV_LObjGetFlags(TKV_LObj* lobj) { return lobj != nullptr ? lobj->flags : 0; }
