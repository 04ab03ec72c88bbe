#include "quorl_runtime/src/tu/fobj.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"

static_assert(sizeof(TKV_FObj) <= 64, "the curve pool's objects are 64 bytes");

namespace {

[[noreturn]] void fobj_assert(std::uint32_t line, const char* condition) {
  OSReport("assertion \"%s\" failed", condition);
  quorl::panic(fmt::format("OSPanic: fobj.c:{}: ", line));
}

std::uint8_t state_of(const TKV_FObj* fobj) { return fobj->flags & FOBJ_STATE_MASK; }

void set_state(TKV_FObj* fobj, std::uint8_t state) {
  fobj->flags = static_cast<std::uint8_t>((fobj->flags & ~FOBJ_STATE_MASK) | state);
}

bool exhausted(const TKV_FObj* fobj) { return static_cast<std::uint32_t>(fobj->ad - fobj->ad_head) >= fobj->length; }

// Data ending inside a key reads as zero bytes and leaves the cursor at the
// end, so malformed curves never read past their stream.
std::uint8_t next_byte(TKV_FObj* fobj) {
  if (exhausted(fobj)) return 0;
  return *fobj->ad++;
}

// Unsigned variable-length number: seven bits a byte, low group first.
std::uint16_t parse_interval(TKV_FObj* fobj) {
  std::uint32_t value = 0;
  std::uint32_t shift = 0;
  std::uint8_t b;
  do {
    b = next_byte(fobj);
    if (shift < 32) value |= std::uint32_t(b & 0x7F) << shift;
    shift += 7;
  } while ((b & 0x80) != 0);
  return static_cast<std::uint16_t>(value);
}

// The loaded start frame: saturating, with NaN as 0.
std::int16_t start_frame_of(float f) {
  if (std::isnan(f)) return 0;
  return static_cast<std::int16_t>(quorl::fmath::to_s32(f));
}

float hermite(const TKV_FObj* fobj) {
  float time = fobj->time;
  float f = 1.0f / static_cast<float>(fobj->fterm);
  float t2 = time * time;
  float ff = f * f;
  float c3 = time * t2 * ff;
  float a = (c3 + c3) * f;
  float b = t2 * 3.0f * ff;
  float h00 = a - b + 1.0f;
  float q = (b - a) * fobj->p1;
  float s1 = c3 - f * t2;
  float s2 = time + (s1 - f * t2);
  float r = quorl::fmath::fused(h00, fobj->p0, q);
  r = quorl::fmath::fused(s2, fobj->d0, r);
  return quorl::fmath::fused(s1, fobj->d1, r);
}

}  // namespace

float parseFloat(TKV_FObj* fobj, std::uint8_t format) {
  if (format == FOBJ_FRAC_FLOAT) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t(next_byte(fobj)) << (8 * i);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  auto scale = static_cast<std::int32_t>(1u << (format & 31));
  float n;
  switch (format >> 5) {
    case FOBJ_FRAC_S16: {
      std::uint16_t lo = next_byte(fobj);
      n = static_cast<float>(static_cast<std::int16_t>(lo | std::uint16_t(next_byte(fobj) << 8)));
      break;
    }
    case FOBJ_FRAC_U16: {
      std::uint16_t lo = next_byte(fobj);
      n = static_cast<float>(static_cast<std::uint16_t>(lo | std::uint16_t(next_byte(fobj) << 8)));
      break;
    }
    case FOBJ_FRAC_S8: n = static_cast<float>(static_cast<std::int8_t>(next_byte(fobj))); break;
    case FOBJ_FRAC_U8: n = static_cast<float>(next_byte(fobj)); break;
    default: return 0.0f;
  }
  return n / static_cast<float>(scale);
}

void parsePackInfo(TKV_FObj* fobj) {
  std::uint8_t b = next_byte(fobj);
  fobj->op = b & 0x0F;
  std::uint32_t count = ((b >> 4) & 7) + 1;
  std::uint32_t shift = 3;
  while ((b & 0x80) != 0) {
    b = next_byte(fobj);
    if (shift < 32) count += std::uint32_t(b & 0x7F) << shift;
    shift += 7;
  }
  fobj->nb_pack = static_cast<std::uint16_t>(count);
}

std::uint8_t FObjLaunchKeyData(TKV_FObj* fobj) {
  if (exhausted(fobj)) return FOBJ_LOAD_END;
  fobj->op_intrp = fobj->op;
  if (fobj->nb_pack == 0) parsePackInfo(fobj);
  --fobj->nb_pack;
  std::uint8_t st = state_of(fobj);
  auto must_be_reading = [st](std::uint32_t line) {
    if (st != FOBJ_LOAD_DATA0 && st != FOBJ_LOAD_DATA)
      fobj_assert(line, "st == FOBJ_LOAD_DATA0 || st == FOBJ_LOAD_DATA");
  };
  switch (fobj->op) {
    case FOBJ_OP_CONSTANT:
    case FOBJ_OP_LINEAR:
      must_be_reading(fobj->op == FOBJ_OP_CONSTANT ? 383 : 403);
      fobj->p0 = fobj->p1;
      fobj->p1 = parseFloat(fobj, fobj->frac_value);
      if (fobj->op_intrp != FOBJ_OP_SLOPE) {
        fobj->d0 = fobj->d1;
        fobj->d1 = 0.0f;
      }
      break;
    case FOBJ_OP_SPLINE0:
      must_be_reading(423);
      fobj->p0 = fobj->p1;
      fobj->d0 = fobj->d1;
      fobj->p1 = parseFloat(fobj, fobj->frac_value);
      fobj->d1 = 0.0f;
      break;
    case FOBJ_OP_SPLINE:
      must_be_reading(441);
      fobj->p0 = fobj->p1;
      fobj->p1 = parseFloat(fobj, fobj->frac_value);
      fobj->d0 = fobj->d1;
      fobj->d1 = parseFloat(fobj, fobj->frac_slope);
      break;
    case FOBJ_OP_SLOPE:
      must_be_reading(460);
      fobj->d0 = fobj->d1;
      fobj->d1 = parseFloat(fobj, fobj->frac_slope);
      return st;
    case FOBJ_OP_KEY:
      must_be_reading(489);
      if ((fobj->flags & FOBJ_KEY_PENDING) != 0) {
        fobj->op_intrp = FOBJ_OP_KEY;
        fobj->flags = static_cast<std::uint8_t>((fobj->flags & ~FOBJ_KEY_PENDING) | FOBJ_KEY_EMIT);
        fobj->p0 = fobj->p1;
      }
      fobj->p1 = parseFloat(fobj, fobj->frac_value);
      fobj->flags |= FOBJ_KEY_PENDING;
      break;
    default: return 0;
  }
  std::uint8_t next = st == FOBJ_LOAD_DATA0 ? FOBJ_LOAD_WAIT : FOBJ_LOAD_TIME;
  set_state(fobj, next);
  return next;
}

void FObjUpdateAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update) {
  TKV_ObjData value{};
  switch (fobj->op_intrp) {
    case FOBJ_OP_CONSTANT: value.fv = fobj->time >= static_cast<float>(fobj->fterm) ? fobj->p1 : fobj->p0; break;
    case FOBJ_OP_LINEAR:
      if ((fobj->flags & FOBJ_NEW_INTERVAL) != 0) {
        fobj->flags &= ~FOBJ_NEW_INTERVAL;
        if (fobj->fterm != 0) {
          fobj->d0 = (fobj->p1 - fobj->p0) / static_cast<float>(fobj->fterm);
        } else {
          fobj->d0 = 0.0f;
          fobj->p0 = fobj->p1;
        }
      }
      value.fv = quorl::fmath::fused(fobj->time, fobj->d0, fobj->p0);
      break;
    case FOBJ_OP_SPLINE0:
    case FOBJ_OP_SPLINE:
    case FOBJ_OP_SLOPE: value.fv = fobj->fterm == 0 ? fobj->p1 : hermite(fobj); break;
    case FOBJ_OP_KEY:
      if ((fobj->flags & FOBJ_KEY_EMIT) == 0) return;
      value.fv = fobj->p0;
      fobj->flags &= ~FOBJ_KEY_EMIT;
      break;
    // No interval has started: the data held a single key, whose value
    // holds.
    case FOBJ_OP_NONE: value.fv = fobj->p1; break;
    default: value.fv = 0.0f; break;
  }
  if (update != nullptr) update(obj, fobj->obj_type, &value);
}

TKV_FObj* TKV_FObjAlloc() {
  auto* fobj = static_cast<TKV_FObj*>(fobj::TKV_ObjAlloc(TKV_FObjGetAllocData()));
  if (fobj == nullptr) quorl::panic("fobj.c:0x2F3 new");
  std::memset(fobj, 0, sizeof *fobj);
  return fobj;
}

TKV_FObj* TKV_FObjLoadDesc(const TKV_FObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  TKV_FObj* fobj = TKV_FObjAlloc();
  fobj->next = TKV_FObjLoadDesc(desc->next);
  fobj->startframe = start_frame_of(desc->startframe);
  fobj->obj_type = desc->type;
  fobj->frac_value = desc->frac_value;
  fobj->frac_slope = desc->frac_slope;
  fobj->ad_head = desc->ad;
  fobj->ad = desc->ad;
  fobj->length = desc->length;
  fobj->flags = 0;
  return fobj;
}

void TKV_FObjRemoveAll(TKV_FObj* fobj) {
  if (fobj == nullptr) return;
  TKV_FObjRemoveAll(fobj->next);
  fobj::TKV_ObjFree(TKV_FObjGetAllocData(), fobj);
}

void TKV_FObjReqAnimAll(TKV_FObj* fobj, float frame) {
  for (; fobj != nullptr; fobj = fobj->next) {
    fobj->ad = fobj->ad_head;
    fobj->time = static_cast<float>(fobj->startframe) + frame;
    fobj->op = FOBJ_OP_NONE;
    fobj->op_intrp = FOBJ_OP_NONE;
    fobj->nb_pack = 0;
    fobj->fterm = 0;
    fobj->p0 = fobj->p1 = fobj->d0 = fobj->d1 = 0.0f;
    fobj->flags = static_cast<std::uint8_t>((fobj->flags & 0xB0) + FOBJ_LOAD_DATA0);
  }
}

void TKV_FObjInterpretAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance) {
  if (fobj == nullptr) return;
  std::uint8_t state = state_of(fobj);
  if (state == 0) return;
  fobj->time += advance;
  if (fobj->time < 0.0f) return;
  float last = 0.0f;  // the interval subtracted last in this call
  for (;;) {
    switch (state) {
      case FOBJ_LOAD_DATA0:
      case FOBJ_LOAD_DATA: state = FObjLaunchKeyData(fobj); break;
      case FOBJ_LOAD_WAIT:
        if ((fobj->flags & FOBJ_KEY_EMIT) != 0) FObjUpdateAnim(fobj, obj, update);
        if (state_of(fobj) != FOBJ_LOAD_WAIT) fobj_assert(364, "st == FOBJ_LOAD_WAIT");
        if (exhausted(fobj)) {
          state = FOBJ_LOAD_END;
          break;
        }
        fobj->fterm = parse_interval(fobj);
        fobj->flags = static_cast<std::uint8_t>((fobj->flags & 0xD0) | FOBJ_NEW_INTERVAL | FOBJ_LOAD_DATA);
        state = FOBJ_LOAD_DATA;
        break;
      case FOBJ_LOAD_TIME:
        last = static_cast<float>(fobj->fterm);
        if (fobj->time >= last) {
          fobj->time -= last;
          set_state(fobj, FOBJ_LOAD_WAIT);
          state = FOBJ_LOAD_WAIT;
          break;
        }
        FObjUpdateAnim(fobj, obj, update);
        set_state(fobj, FOBJ_LOAD_PLAY);
        return;
      case FOBJ_LOAD_PLAY:
        set_state(fobj, FOBJ_LOAD_TIME);
        state = FOBJ_LOAD_TIME;
        break;
      case FOBJ_LOAD_END:
        fobj->time += last;
        if ((fobj->flags & FOBJ_KEY_PENDING) != 0) {
          fobj->op_intrp = fobj->op;
          fobj->flags = static_cast<std::uint8_t>((fobj->flags & ~FOBJ_KEY_PENDING) | FOBJ_KEY_EMIT);
          fobj->p0 = fobj->p1;
        }
        FObjUpdateAnim(fobj, obj, update);
        return;
      default: return;
    }
  }
}

void TKV_FObjInterpretAnimAll(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance) {
  for (; fobj != nullptr; fobj = fobj->next) TKV_FObjInterpretAnim(fobj, obj, update, advance);
}

void TKV_FObjStopAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance) {
  if (fobj == nullptr) return;
  if (fobj->op_intrp == FOBJ_OP_KEY) TKV_FObjInterpretAnim(fobj, obj, update, advance);
  set_state(fobj, 0);
}

void TKV_FObjStopAnimAll(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance) {
  for (; fobj != nullptr; fobj = fobj->next) TKV_FObjStopAnim(fobj, obj, update, advance);
}
