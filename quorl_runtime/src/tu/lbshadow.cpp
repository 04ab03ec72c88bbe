#include "quorl_runtime/src/tu/lbshadow.hpp"

#include "quorl_core/src/console_math.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace {

template <class F>
void each_fighter(F f) {
  if (TKV_GObjLib.plink_head == nullptr) return;
  for (GObj* g = TKV_GObjLib.plink_head[LBSHADOW_FIGHTER_LIST]; g != nullptr;) {
    GObj* next = g->next;
    f(g);
    g = next;
  }
}

LbShadow* slot_of(GObj* g) { return lbshadow::ftLib_IsFighter(g) != 0 ? lbshadow::ftLib_GetShadow(g) : nullptr; }

void switch_fighter(GObj* g) {
  if (lbshadow::ftLib_IsFighter(g) == 0) return;
  LbShadow* slot = lbshadow::ftLib_GetShadow(g);
  if (slot == nullptr) return;
  bool on = slot->bf_0 <= 3 && lbshadow::ftLib_CastsShadow(g) != 0;
  lbshadow::TKV_ShadowSetActive(slot->shadow, on ? 1 : 0);
}

TKV_LObj* main_light() {
  TKV_LObj* candidate = nullptr;
  if (TKV_GObjLib.gxlink_head == nullptr) return nullptr;
  for (GObj* g = TKV_GObjLib.gxlink_head[LBSHADOW_LIGHT_LINK]; g != nullptr; g = g->next_gx) {
    for (auto* l = static_cast<TKV_LObj*>(g->tkv_obj); l != nullptr; l = l->next) {
      if ((l->flags & 3) != 0) candidate = l;
      if ((lbshadow::TKV_LObjGetFlags(l) & 0x400) != 0) return l;
    }
  }
  return candidate;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

void lbShadow_Init(LbShadow* slot, TKV_JObj* joint) {
  if (slot == nullptr) OSPanic("src/quorl/lb/lbshadow", 54, "lbshadow");
  TKV_Shadow* s = lbshadow::TKV_ShadowAlloc();
  if (s != nullptr) {
    lbshadow::TKV_CObjSetProjectionType(s->camera, PROJ_ORTHO);
    s->camera->near = 0.001f;
    s->camera->far = 5000.0f;
    s->camera->flags |= 0x1;
    lbshadow::TKV_ShadowSetSize(s, 256, 256);
    s->intensity = 192;
    s->scaleS = 0.45f;
    s->scaleT = -0.45f;
    lbshadow::TKV_ShadowAddObject(s, joint);
    lbshadow::TKV_ShadowSetActive(s, 1);
  }
  slot->bf_0 &= 0x23;
  slot->shadow = s;
}

void lbShadow_Release(LbShadow* slot) {
  if (slot == nullptr) OSPanic("src/quorl/lb/lbshadow", 98, "lbshadow");
  if (slot->shadow != nullptr) lbshadow::TKV_ShadowRemove(slot->shadow);
}

void lbShadow_8000EEE0(GObj* gobj) {
  QUORL_OVERRIDE(lbShadow_8000EEE0, gobj);
  switch_fighter(gobj);
}

void lbShadow_UpdateFighters() {
  each_fighter([](GObj* g) {
    if (LbShadow* s = slot_of(g)) s->bf_0 &= static_cast<std::uint8_t>(~LBSHADOW_OVER_LIMIT);
  });
  int count = 0;
  each_fighter([&count](GObj* g) {
    if (LbShadow* s = slot_of(g); s != nullptr && s->bf_0 <= 3) {
      if (++count > 5) s->bf_0 |= LBSHADOW_OVER_LIMIT;
    }
    switch_fighter(g);
  });
}

void lbShadow_RenderFighters(std::int32_t debug) {
  (void)debug;
  each_fighter([](GObj* g) {
    if (LbShadow* s = slot_of(g)) s->bf_0 &= static_cast<std::uint8_t>(~LBSHADOW_OVER_LIMIT);
  });
  TKV_LObj* light = main_light();
  if (light == nullptr) OSPanic("src/quorl/lb/lbshadow", 385, "lobj");
  Vec3 p{};
  if (lbshadow::TKV_LObjGetPosition(light, &p) == 0) {
    OSReport("coudn t get light position ...\n");
    OSPanic("src/quorl/lb/lbshadow", 388, "0");
  }
  Vec3 i{};
  Vec3 d = lbshadow::TKV_LObjGetInterest(light, &i) != 0 ? sub(p, i) : p;
  const Vec3 e{0.0f, 0.0f, 0.0f};
  Vec3 up{};
  bool no_light = false;
  float len = quorl::fmath::console_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len < 0.001f) {
    d = {0.0f, 0.0f, 1.0f};
    up = {0.0f, 1.0f, 0.0f};
    no_light = true;
  } else if (d.x * d.x + d.z * d.z <= 1.0000001e-6f) {
    up = {0.0f, 0.0f, -1.0f};
  } else {
    Vec3 up0{0.0f, 1.0f, 0.0f};
    Vec3 v = sub(e, d);
    float n = lbshadow::lbVector_Normalize(&v);
    if (n < 100.0f) d = sub(e, {100.0f * v.x, 100.0f * v.y, 100.0f * v.z});
    Vec3 w{};
    lbshadow::lbVector_CrossprodNormalized(&up0, &v, &w);
    lbshadow::lbVector_CrossprodNormalized(&v, &w, &up);
  }
  lbshadow::ftDrawCommon_80081200();
  each_fighter([&](GObj* g) {
    LbShadow* slot = slot_of(g);
    if (slot == nullptr) return;
    slot->bf_0 = static_cast<std::uint8_t>((slot->bf_0 & 0x7F) | (no_light ? LBSHADOW_NO_LIGHT : 0));
    LbShadowFighter f{};
    lbshadow::ftLib_ShadowView(g, &f);
    if (TKV_Shadow* s = slot->shadow) {
      lbshadow::TKV_ShadowDeleteObject(s, nullptr);
      bool nothing = true;
      if (f.casts != 0) {
        if (f.invisible == 0 && f.x221E_b5 == 0 && (f.has_part != 0 || f.kind >= 33)) {
          lbshadow::TKV_ShadowAddObject(s, static_cast<TKV_JObj*>(g->tkv_obj));
          nothing = false;
        }
        if (f.accessory != nullptr) {
          lbshadow::TKV_ShadowAddObject(s, f.accessory);
          nothing = false;
        }
      }
      slot->bf_0 = static_cast<std::uint8_t>(nothing ? slot->bf_0 | LBSHADOW_NOTHING : slot->bf_0 & ~LBSHADOW_NOTHING);
    }
    switch_fighter(g);
    TKV_Shadow* s = slot->shadow;
    if (f.has_subject == 0 || s == nullptr || (slot->bf_0 & LBSHADOW_NOTHING) != 0) return;
    s->intensity = lbshadow::Ground_801C0508();
    Vec3 c = f.bone_pos;
    Vec3 eye = add(c, d);
    Vec3 interest = add(c, e);
    lbshadow::TKV_CObjSetEyePosition(s->camera, &eye);
    lbshadow::TKV_CObjSetInterest(s->camera, &interest);
    lbshadow::TKV_CObjSetUpVector(s->camera, &up);
    float k = 1.2f * f.size;
    TKV_ViewingRect rect;
    lbshadow::TKV_ViewingRectInit(&rect, eye, interest, up, 0);
    lbshadow::TKV_ViewingRectAddRect(&rect, &c, k, -k, -k, k);
    if (lbshadow::TKV_ViewingRectCheck(&rect) != 0) {
      lbshadow::TKV_ShadowSetViewingRect(s, rect.top, rect.bottom, rect.left, rect.right);
    } else {
      s->camera->projection_type = PROJ_ORTHO;
      s->camera->projection_param.ortho.top = 128.0f;
      s->camera->projection_param.ortho.bottom = -128.0f;
      s->camera->projection_param.ortho.left = -128.0f;
      s->camera->projection_param.ortho.right = 128.0f;
    }
    lbshadow::TKV_ShadowInit(s);
    lbshadow::TKV_StartRender(3);
    TKV_GObjLib.cur_render = g;
    lbshadow::TKV_ShadowStartRender(s);
    lbshadow::TKV_ShadowEndRender(s);
  });
  lbshadow::ftDrawCommon_80081168();
}
