#include "quorl_runtime/src/tu/lbcolor.hpp"

#include <string>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbcommand.hpp"

namespace {

std::uint8_t*& cursor(ColorOverlay* o) { return reinterpret_cast<std::uint8_t*&>(o->x8_ptr1); }

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::int32_t sext(std::uint32_t v, int bits) {
  std::uint32_t sign = 1u << (bits - 1);
  return static_cast<std::int32_t>((v ^ sign) - sign);
}

// The third stack slot of the shared commands is kept in x20 (low half) and
// x24 (high half): the record has two pointer-wide slots only.
std::uintptr_t slot2(const ColorOverlay* o) {
  return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(o->x20)) |
         static_cast<std::uintptr_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(o->x24)) << 32);
}
void set_slot2(ColorOverlay* o, std::uintptr_t v) {
  auto w = static_cast<std::uint64_t>(v);
  o->x20 = static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
  o->x24 = static_cast<std::int32_t>(static_cast<std::uint32_t>(w >> 32));
}

bool common_command(ColorOverlay* o, std::uint32_t code) {
  CommandInfo ci{};
  ci.timer = static_cast<float>(o->x0_timer);
  ci.u = cursor(o);
  ci.loop_count = static_cast<std::uint32_t>(o->xC_loop);
  ci.event_return[0] = reinterpret_cast<std::uintptr_t>(o->x10_ptr2);
  ci.event_return[1] = reinterpret_cast<std::uintptr_t>(o->x18_alloc);
  ci.event_return[2] = slot2(o);
  if (!lbCommand_Dispatch(&ci, code)) return false;
  o->x0_timer = quorl::fmath::to_s32(ci.timer);
  cursor(o) = ci.u;
  o->xC_loop = static_cast<std::int32_t>(ci.loop_count);
  o->x10_ptr2 = reinterpret_cast<std::int32_t*>(ci.event_return[0]);
  o->x18_alloc = reinterpret_cast<std::int32_t*>(ci.event_return[1]);
  set_slot2(o, ci.event_return[2]);
  return true;
}

std::uint8_t low_byte(float v) { return static_cast<std::uint8_t>(quorl::fmath::to_s32(v)); }

void set_light(ColorOverlay* o, std::uint32_t word) {
  quorl_types::gen::GXColor c{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                              static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  o->x50_light_color = c;
  o->x54_light_red = c.r;
  o->x58_light_green = c.g;
  o->x5C_light_blue = c.b;
  o->x60_light_alpha = c.a;
  o->x64_lightblend_red = o->x68_lightblend_green = o->x6C_lightblend_blue = o->x70_lightblend_alpha = 0.0f;
}

float fade(std::uint8_t target, std::uint8_t current, std::uint32_t frames) {
  return (static_cast<float>(target) + 0.5f - static_cast<float>(current)) / static_cast<float>(frames);
}

// Runs one overlay command; true when the script has ended.
bool overlay_command(ColorOverlay* o, std::uint32_t op) {
  std::uint8_t*& at = cursor(o);
  std::uint32_t w = be32(at);
  std::uint32_t n = w & 0x03FFFFFF;
  std::uint8_t& flags = o->bf_7c;
  switch (op) {
    case 10: return true;
    case 11:
      o->x0_timer += static_cast<std::int32_t>(n);
      at += 4;
      break;
    case 12:
      flags &= static_cast<std::uint8_t>(~(COLOR_OVERLAY_COLOR_FADE | COLOR_OVERLAY_LIGHT_FADE));
      at += 4;
      break;
    case 13:
      flags = static_cast<std::uint8_t>((flags & ~COLOR_OVERLAY_LIGHT_ON) |
                                        (((w >> 25) & 1) != 0 ? COLOR_OVERLAY_LIGHT_ON : 0));
      o->x74_light_rot_x = static_cast<float>(sext((w >> 12) & 0xFFF, 12));
      o->x78_light_rot_yz = static_cast<float>(sext(w & 0xFFF, 12));
      set_light(o, be32(at + 4));
      flags |= COLOR_OVERLAY_LIGHT_FADE;
      at += 8;
      break;
    case 14:
      set_light(o, be32(at + 4));
      at += 8;
      break;
    case 15: {
      const std::uint8_t* a = at + 4;
      o->x64_lightblend_red = fade(a[0], o->x50_light_color.r, n);
      o->x68_lightblend_green = fade(a[1], o->x50_light_color.g, n);
      o->x6C_lightblend_blue = fade(a[2], o->x50_light_color.b, n);
      o->x70_lightblend_alpha = fade(a[3], o->x50_light_color.a, n);
      at += 8;
      break;
    }
    case 16:
      o->x74_light_rot_x = static_cast<float>(sext((w >> 13) & 0x1FFF, 13));
      o->x78_light_rot_yz = static_cast<float>(sext(w & 0x1FFF, 13));
      at += 4;
      break;
    case 17:
      flags &= static_cast<std::uint8_t>(~COLOR_OVERLAY_LIGHT_FADE);
      at += 4;
      break;
    case 18: {
      const std::uint8_t* a = at + 4;
      flags |= COLOR_OVERLAY_COLOR_FADE;
      o->x2C_hex = {a[0], a[1], a[2], a[3]};
      o->x30_color_red = a[0];
      o->x34_color_green = a[1];
      o->x38_color_blue = a[2];
      o->x3C_color_alpha = a[3];
      o->x40_colorblend_red = o->x44_colorblend_green = o->x48_colorblend_blue = o->x4C_colorblend_alpha = 0.0f;
      at += 8;
      break;
    }
    case 19: {
      const std::uint8_t* a = at + 4;
      o->x40_colorblend_red = fade(a[0], o->x2C_hex.r, n);
      o->x44_colorblend_green = fade(a[1], o->x2C_hex.g, n);
      o->x48_colorblend_blue = fade(a[2], o->x2C_hex.b, n);
      o->x4C_colorblend_alpha = fade(a[3], o->x2C_hex.a, n);
      at += 8;
      break;
    }
    case 20:
      flags &= static_cast<std::uint8_t>(~COLOR_OVERLAY_COLOR_FADE);
      at += 4;
      break;
    default: quorl::panic("lb_80014258: index out of bounds: opcode " + std::to_string(op));
  }
  return false;
}

}  // namespace

bool lb_80014258(void* context, ColorOverlay* o, lbColorOverlayExt ext) {
  if (cursor(o) != nullptr) {
    if (o->x0_timer != 0) --o->x0_timer;
    while (o->x0_timer == 0 && cursor(o) != nullptr) {
      std::uint32_t op = cursor(o)[0] >> 2;
      if (common_command(o, op)) continue;
      if (op >= 21) {
        if (ext == nullptr) quorl::panic("lb_80014258: no handler for colour-overlay opcode " + std::to_string(op));
        ext(context, o, static_cast<std::int32_t>(op));
        continue;
      }
      if (overlay_command(o, op)) return true;
    }
  }
  if ((o->bf_7c & COLOR_OVERLAY_COLOR_FADE) != 0) {
    o->x30_color_red += o->x40_colorblend_red;
    o->x34_color_green += o->x44_colorblend_green;
    o->x38_color_blue += o->x48_colorblend_blue;
    o->x3C_color_alpha += o->x4C_colorblend_alpha;
    o->x2C_hex = {low_byte(o->x30_color_red), low_byte(o->x34_color_green), low_byte(o->x38_color_blue),
                  low_byte(o->x3C_color_alpha)};
  }
  if ((o->bf_7c & COLOR_OVERLAY_LIGHT_FADE) != 0) {
    o->x54_light_red += o->x64_lightblend_red;
    o->x58_light_green += o->x68_lightblend_green;
    o->x5C_light_blue += o->x6C_lightblend_blue;
    o->x60_light_alpha += o->x70_lightblend_alpha;
    o->x50_light_color = {low_byte(o->x54_light_red), low_byte(o->x58_light_green), low_byte(o->x5C_light_blue),
                          low_byte(o->x60_light_alpha)};
  }
  if (o->x4_pri != 0) {
    --o->x4_pri;
    return o->x4_pri == 0;
  }
  return false;
}

bool lb_ColorOverlay_Start(ColorOverlay* o, const lbColorAnim* table, std::int32_t index, std::int32_t lifetime) {
  if (table[index].priority < table[o->x28_colanim.i].priority) return false;
  o->x28_colanim.i = static_cast<std::uintptr_t>(index);
  o->x4_pri = lifetime;
  cursor(o) = table[index].script;
  o->x0_timer = 0;
  o->xC_loop = 0;
  o->bf_7c &= static_cast<std::uint8_t>(~(COLOR_OVERLAY_COLOR_FADE | COLOR_OVERLAY_LIGHT_FADE));
  return true;
}
