#include "quorl_runtime/src/tu/tev.hpp"

#include <algorithm>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

QUORL_GBSS TKV_TevState TKV_TevStateData;

namespace {

using quorl_runtime::gx::GXColor;

constexpr std::uint32_t kMaxTevStages = 16;

TKV_TevState& st() { return TKV_TevStateData; }

bool same_rgb(GXColor x, GXColor y) { return x.r == y.r && x.g == y.g && x.b == y.b; }
bool same_rgba(GXColor x, GXColor y) { return same_rgb(x, y) && x.a == y.a; }

// One colour of a channel (ambient or material): the pair's force flag sends
// it whole to the colour-and-alpha channel; otherwise only the components the
// channel id covers are compared with the cache and sent when they changed.
void setup_color(std::uint32_t id, GXColor color, std::uint8_t& force, GXColor& cached,
                 void (*send)(std::uint32_t, GXColor)) {
  std::uint32_t pair = id % 2;
  if (force != 0) {
    force = 0;
    send(4 + pair, color);
    cached = color;
    return;
  }
  switch (id) {
    case 0:
    case 1:
      if (same_rgb(color, cached)) return;
      cached.r = color.r;
      cached.g = color.g;
      cached.b = color.b;
      break;
    case 4:
    case 5:
      if (same_rgba(color, cached)) return;
      cached = color;
      break;
    case 2:
    case 3:
      if (color.a == cached.a) return;
      cached.a = color.a;
      break;
    default: return;
  }
  send(id, color);
}

void send_amb(std::uint32_t id, GXColor color) { GXSetChanAmbColor(id, color); }
void send_mat(std::uint32_t id, GXColor color) { GXSetChanMatColor(id, color); }

bool same_ctrl(const TKV_Chan& x, const TKV_Chan& y) {
  return x.enable == y.enable && x.amb_src == y.amb_src && x.mat_src == y.mat_src && x.light_mask == y.light_mask &&
         x.diff_fn == y.diff_fn && x.attn_fn == y.attn_fn;
}

void store_ctrl(TKV_Chan& to, const TKV_Chan& from) {
  to.enable = from.enable;
  to.amb_src = from.amb_src;
  to.mat_src = from.mat_src;
  to.light_mask = from.light_mask;
  to.diff_fn = from.diff_fn;
  to.attn_fn = from.attn_fn;
}

std::int32_t channel_count(std::uint32_t id) {
  switch (id) {
    case 0:
    case 2:
    case 4: return 1;
    case 1:
    case 3:
    case 5: return 2;
    case TKV_CHANNEL_NULL: return 0;
    default: quorl::panic("TKV_ASSERT tev.c:656");
  }
}

}  // namespace

void TKV_SetupTevStage(const TKV_TevDesc* desc) {
  GXSetTevOrder(desc->stage, desc->coord, desc->map, desc->color);
  if (desc->flags == 0) {
    GXSetTevOp(desc->stage, desc->u.tevop.tevmode);
    GXSetTevSwapMode(desc->stage, 0, 0);
    return;
  }
  const TKV_TevConf& c = desc->u.tevconf;
  GXSetTevColorOp(desc->stage, c.clr_op, c.clr_bias, c.clr_scale, c.clr_clamp, c.clr_out_reg);
  GXSetTevColorIn(desc->stage, c.clr_a, c.clr_b, c.clr_c, c.clr_d);
  GXSetTevAlphaOp(desc->stage, c.alpha_op, c.alpha_bias, c.alpha_scale, c.alpha_clamp, c.alpha_out_reg);
  GXSetTevAlphaIn(desc->stage, c.alpha_a, c.alpha_b, c.alpha_c, c.alpha_d);
  GXSetTevSwapMode(desc->stage, c.ras_swap, c.tex_swap);
  GXSetTevKColorSel(desc->stage, c.kcsel);
  GXSetTevKAlphaSel(desc->stage, c.kasel);
}

void TKV_SetupTevStageAll(const TKV_TevDesc* list) {
  std::uint32_t num = 0;
  for (const TKV_TevDesc* desc = list; desc != nullptr; desc = desc->next) {
    if (desc->stage >= kMaxTevStages) quorl::panic("TKV_ASSERT tev.c:793");
    TKV_SetupTevStage(desc);
    num = std::max(num, desc->stage + 1);
  }
  st().tev_stage = static_cast<std::int32_t>(num);
  GXSetNumTevStages(static_cast<std::uint8_t>(num));
  st().tev_stage = 0;
}

std::uint32_t TKV_StateAssignTev() {
  if (st().tev_stage >= static_cast<std::int32_t>(kMaxTevStages)) quorl::panic("TKV_ASSERT tev.c:709");
  return static_cast<std::uint32_t>(st().tev_stage++);
}

void TKV_StateSetNumTevStages() {
  st().num_tevstages = st().tev_stage;
  GXSetNumTevStages(static_cast<std::uint8_t>(st().tev_stage));
  st().tev_stage = 0;
}

void TKV_StateInitTev() { st().tev_stage = 0; }

void TKV_SetupChannel(const TKV_Chan* chan) {
  if (chan == nullptr || chan->chan == TKV_CHANNEL_NULL) return;
  std::uint32_t id = chan->chan;
  std::uint32_t pair = id % 2;
  TKV_Chan& cached = st().chan_cache[id % 4];
  if (chan->enable != 0 && chan->amb_src == 0) {
    setup_color(id, chan->amb_color, st().amb_force[pair], st().chan_cache[pair].amb_color, send_amb);
  }
  if (chan->mat_src == 0) {
    setup_color(id, chan->mat_color, st().mat_force[pair], st().chan_cache[pair].mat_color, send_mat);
  }
  if (same_ctrl(*chan, cached)) return;
  GXSetChanCtrl(id, chan->enable, chan->amb_src, chan->mat_src, chan->light_mask, chan->diff_fn, chan->attn_fn);
  store_ctrl(cached, *chan);
  // A colour-and-alpha channel programs the pair's alpha channel too.
  if (id == 4 || id == 5) store_ctrl(st().chan_cache[id % 4 + 2], *chan);
}

void TKV_SetupChannelAll(const TKV_Chan* list) {
  std::int32_t num = 0;
  for (const TKV_Chan* chan = list; chan != nullptr; chan = chan->next) {
    num = std::max(num, channel_count(chan->chan));
    TKV_SetupChannel(chan);
  }
  TKV_StateSetNumChans(num);
}

void TKV_StateSetNumChans(std::int32_t num) {
  // The count in force changes only at an invalidation, so after one every
  // request is sent.
  if (num != st().num_chans) GXSetNumChans(static_cast<std::uint8_t>(num));
}

std::int32_t TKV_StateRegisterTexGen(std::uint32_t coord) {
  std::int32_t count;
  if (coord < 8) {
    count = static_cast<std::int32_t>(coord) + 1;
  } else if (coord == 255) {
    count = 0;
  } else {
    quorl::panic("TKV_ASSERT tev.c:1010");
  }
  st().num_texgens = std::max(st().num_texgens, count);
  return count;
}

void TKV_StateSetNumTexGens() {
  GXSetNumTexGens(static_cast<std::uint8_t>(st().num_texgens));
  st().num_texgens = 0;
}

void TKV_SetTevRegAll() {
  for (std::uint32_t reg : {1u, 2u, 3u, 0u}) {
    TKV_TevReg& r = st().tevreg[reg];
    if (r.pending == 0) continue;
    GXSetTevColorS10(reg, r.color);
    r.pending = 0;
  }
}

void _TKV_StateInvalidateTevRegister() {
  for (TKV_TevReg& r : st().tevreg) r.pending = 0;
}

void _TKV_StateInvalidateTexCoordGen() { st().num_texgens = 0; }

void _TKV_StateInvalidateColorChannel() {
  for (std::uint32_t i = 0; i < 4; ++i) {
    TKV_Chan& c = st().chan_cache[i];
    c = TKV_Chan{};
    c.chan = i;
    c.diff_fn = 2;
    c.attn_fn = (i % 2 == 0) ? 0 : 2;
  }
  st().amb_force[0] = st().amb_force[1] = 1;
  st().mat_force[0] = st().mat_force[1] = 1;
  st().num_chans = -1;
}

void tev::TKV_RenderInitAllocData() {
  TKV_ObjAllocInit(&st().render_alloc, 28, 4);
  TKV_ObjAllocInit(&st().tevreg_alloc, 20, 4);
  TKV_ObjAllocInit(&st().chan_alloc, 48, 4);
}

TKV_ObjAllocData* tev::TKV_RenderGetAllocData() { return &st().render_alloc; }
TKV_ObjAllocData* tev::TKV_TevRegGetAllocData() { return &st().tevreg_alloc; }
TKV_ObjAllocData* tev::TKV_ChanGetAllocData() { return &st().chan_alloc; }
