#include "quorl_runtime/src/tu/bytecode.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "quorl_core/src/console_arith.hpp"
#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

namespace bytecode {
namespace {

using quorl::fmath::fadds;
using quorl::fmath::fdivs;
using quorl::fmath::fmuls;
using quorl::fmath::fsubs;

constexpr double deg_to_rad = 0.017453292519943295;
constexpr double rad_to_deg = 57.29577951308232;
constexpr float pi = 3.1415927f;
constexpr float quiet_nan = std::bit_cast<float>(quorl::fmath::console_nan_bits);
// Past this the series counter is no longer exact in f32; no settling
// series gets near it.
constexpr std::int32_t series_limit = 1 << 24;

float as_f32(std::uint32_t c) { return std::bit_cast<float>(c); }
std::int32_t as_s32(std::uint32_t c) { return static_cast<std::int32_t>(c); }
std::uint32_t cell(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint32_t cell(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t cell(bool v) { return v ? 1u : 0u; }

float quieted(float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) | 0x00400000u); }

float radians(float deg) { return static_cast<float>(static_cast<double>(deg) * deg_to_rad); }
float degrees(float rad) { return static_cast<float>(static_cast<double>(rad) * rad_to_deg); }

// e^x by its series on |x|, in f32. A NaN never settles, so a NaN step
// ends the series with the sum so far: the operand's NaN for a NaN
// operand, and for x near 13, where the power and the factorial overflow
// together (∞ / ∞), the sum of the terms before (the console would spin).
float exp_series(float x) {
  const float ax = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu);
  float sum = fadds(1.0f, ax);
  float term = ax;
  float fact = 1.0f;
  for (std::int32_t k = 2; k < series_limit; ++k) {
    term = fmuls(term, ax);
    fact = fmuls(fact, static_cast<float>(k));
    const float next = fadds(fdivs(term, fact), sum);
    if (next == sum || std::isnan(next)) break;
    sum = next;
  }
  return x < 0.0f ? fdivs(1.0f, sum) : sum;
}

// a^b through ln a = 2 artanh((a - 1) / (a + 1)), in f32. Only a NaN
// operand (or a = ∞) gives a NaN z; it ends the series as above.
float pow_series(float a, float b) {
  if (a == 0.0f) return 0.0f;
  const float z = fdivs(fsubs(a, 1.0f), fadds(a, 1.0f));
  const float z2 = fmuls(z, z);
  float term = z;
  float sum = z;
  for (std::int32_t k = 3; k < series_limit; k += 2) {
    term = fmuls(term, z2);
    const float next = fadds(fdivs(term, static_cast<float>(k)), sum);
    if (next == sum || std::isnan(next)) break;
    sum = next;
  }
  return exp_series(fmuls(fadds(sum, sum), b));
}

float arc_sine(float x) {
  // 1 - x², one rounding.
  const auto u = static_cast<float>(1.0 - static_cast<double>(x) * static_cast<double>(x));
  return degrees(quorl::fmath::console_atanf(fmuls(x, rsqrtf(u))));
}

// The angle of the point (x, y), in degrees.
float arc_tangent2(float y, float x) {
  if (x == 0.0f) return y >= 0.0f ? 90.0f : -90.0f;
  float r = quorl::fmath::console_atanf(fdivs(y, x));
  if (x < 0.0f) r = std::signbit(y) ? fsubs(r, pi) : fadds(r, pi);
  return degrees(r);
}

float natural_log(float x) {
  if (std::isnan(x)) return quieted(x);
  const float r = std::log(x);
  return std::isnan(r) ? quiet_nan : r;
}

std::int32_t int_div(std::int32_t a, std::int32_t b) {
  if (b == 0 || (b == -1 && a == INT32_MIN)) return a >> 31;
  return a / b;
}

std::int32_t int_mod(std::int32_t a, std::int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}

class Machine {
 public:
  Machine(const std::uint8_t* code, std::uint32_t len) : code_(code), len_(len) { stack_.reserve(4); }

  float run(const float* args, std::uint32_t args_count, std::int32_t nb_args, RandState* rand);

 private:
  std::uint8_t u8() {
    if (pos_ >= len_) quorl::panicf("index out of bounds: the len is {} but the index is {}", len_, pos_);
    return code_[pos_++];
  }
  std::uint16_t u16() {
    const std::uint16_t hi = u8();
    return static_cast<std::uint16_t>(hi << 8 | u8());
  }
  std::uint32_t u32() {
    const std::uint32_t hi = u16();
    return hi << 16 | u16();
  }

  std::uint32_t& top() {
    if (stack_.empty()) quorl::panic("bytecode: empty stack");
    return stack_.back();
  }
  std::uint32_t pop() {
    const std::uint32_t c = top();
    stack_.pop_back();
    return c;
  }
  // Pops b and answers a, the cell that takes the result.
  std::uint32_t& pair(std::uint32_t& b) {
    if (stack_.size() < 2) quorl::panic("bytecode: stack underflow");
    b = stack_.back();
    stack_.pop_back();
    return stack_.back();
  }

  template <class Op>
  void f32_unary(Op op) {
    std::uint32_t& a = top();
    a = cell(op(as_f32(a)));
  }
  template <class Op>
  void f32_binary(Op op) {
    std::uint32_t b;
    std::uint32_t& a = pair(b);
    a = cell(op(as_f32(a), as_f32(b)));
  }
  template <class Op>
  void s32_binary(Op op) {
    std::uint32_t b;
    std::uint32_t& a = pair(b);
    a = cell(op(as_s32(a), as_s32(b)));
  }
  template <class Op>
  void u32_binary(Op op) {
    std::uint32_t b;
    std::uint32_t& a = pair(b);
    a = op(a, b);
  }

  const std::uint8_t* code_;
  std::size_t len_;
  std::size_t pos_ = 0;
  std::vector<std::uint32_t> stack_;
};

float Machine::run(const float* args, std::uint32_t args_count, std::int32_t nb_args, RandState* rand) {
  for (;;) {
    const std::uint8_t op = u8();
    switch (op) {
      case BC_NOP: break;
      case BC_END: return as_f32(top());
      case BC_PUSH_ARG: {
        const std::uint16_t n = u16();
        if (n >= nb_args) quorl::panic("bytecode: operand < nb_args");
        if (static_cast<std::uint32_t>(n) >= args_count)
          quorl::panicf("index out of bounds: the len is {} but the index is {}", args_count, static_cast<unsigned>(n));
        stack_.push_back(cell(args[n]));
        break;
      }
      case BC_JUMP_IF: {
        const std::uint16_t d = u16();
        if (pop() != 0) pos_ += d;  // the bits: -0.0 jumps
        break;
      }
      case BC_JUMP: {
        const std::uint16_t d = u16();
        pos_ += d;
        break;
      }
      case BC_POP: {
        const std::uint8_t n = u8();
        stack_.resize(stack_.size() > n ? stack_.size() - n : 0);
        break;
      }
      case BC_PUSH_CONST: stack_.push_back(u32()); break;
      case BC_FTOI: {
        std::uint32_t& a = top();
        a = cell(quorl::fmath::to_s32(as_f32(a)));
        break;
      }
      case BC_ITOF: {
        std::uint32_t& a = top();
        a = cell(static_cast<float>(as_s32(a)));
        break;
      }
      case BC_FNEG: top() ^= 0x80000000u; break;
      case BC_INEG: {
        std::uint32_t& a = top();
        a = 0u - a;
        break;
      }
      case BC_RAND_BIT: {
        std::uint32_t& a = top();
        // The seed's top bit: n = 2 scales the high half to 0 or 1.
        a = cell(TKV_RandiState(rand, 2));
        break;
      }
      case BC_RAND_FLOAT: {
        std::uint32_t& a = top();
        a = cell(TKV_RandfState(rand));
        break;
      }
      case BC_SIN: f32_unary([](float x) { return sinf(radians(x)); }); break;
      case BC_COS: f32_unary([](float x) { return cosf(radians(x)); }); break;
      case BC_TAN:
        f32_unary([](float x) {
          const float r = radians(x);
          const float s = sinf(r);
          return fdivs(s, cosf(r));
        });
        break;
      case BC_ASIN: f32_unary(arc_sine); break;
      case BC_ACOS: f32_unary([](float x) { return degrees(acosf(x)); }); break;
      case BC_ATAN: f32_unary([](float x) { return degrees(quorl::fmath::console_atanf(x)); }); break;
      case BC_LOG: f32_unary(natural_log); break;
      case BC_EXP: f32_unary(exp_series); break;
      case BC_FABS: f32_unary([](float x) { return x < 0.0f ? -x : x; }); break;
      case BC_SQRT: f32_unary(quorl::fmath::console_sqrtf); break;
      case BC_FADD: f32_binary([](float a, float b) { return fadds(b, a); }); break;
      case BC_FSUB: f32_binary([](float a, float b) { return fsubs(a, b); }); break;
      case BC_FMUL: f32_binary([](float a, float b) { return fmuls(b, a); }); break;
      case BC_FDIV: f32_binary([](float a, float b) { return fdivs(a, b); }); break;
      case BC_FMOD: f32_binary(quorl::fmath::console_fmodf); break;
      case BC_IADD: u32_binary([](std::uint32_t a, std::uint32_t b) { return a + b; }); break;
      case BC_ISUB: u32_binary([](std::uint32_t a, std::uint32_t b) { return a - b; }); break;
      case BC_IMUL: u32_binary([](std::uint32_t a, std::uint32_t b) { return a * b; }); break;
      case BC_IDIV: s32_binary(int_div); break;
      case BC_IMOD: s32_binary(int_mod); break;
      case BC_POW: f32_binary(pow_series); break;
      case BC_FMIN: f32_binary([](float a, float b) { return a > b ? b : a; }); break;
      case BC_FMAX: f32_binary([](float a, float b) { return b > a ? b : a; }); break;
      case BC_IMIN: s32_binary([](std::int32_t a, std::int32_t b) { return b < a ? b : a; }); break;
      case BC_IMAX: s32_binary([](std::int32_t a, std::int32_t b) { return b > a ? b : a; }); break;
      case BC_ATAN2: f32_binary(arc_tangent2); break;
      case BC_RAND_INT: {
        std::uint32_t b;
        std::uint32_t& a = pair(b);
        // (high half × (b − a + 1)) / 65536 in wrapping 32-bit arithmetic.
        a += cell(TKV_RandiState(rand, as_s32(b - a + 1)));
        break;
      }
      case BC_IABS: {
        std::uint32_t& a = top();
        if (as_s32(a) < 0) a = 0u - a;
        break;
      }
      case BC_ILT: s32_binary([](std::int32_t a, std::int32_t b) { return a < b; }); break;
      case BC_IGT: s32_binary([](std::int32_t a, std::int32_t b) { return a > b; }); break;
      case BC_ILE: s32_binary([](std::int32_t a, std::int32_t b) { return a <= b; }); break;
      case BC_IGE: s32_binary([](std::int32_t a, std::int32_t b) { return a >= b; }); break;
      case BC_IEQ: s32_binary([](std::int32_t a, std::int32_t b) { return a == b; }); break;
      case BC_INE: s32_binary([](std::int32_t a, std::int32_t b) { return a != b; }); break;
      case BC_LAND: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(a != 0 && b != 0); }); break;
      case BC_LOR: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(a != 0 || b != 0); }); break;
      case BC_LNOT: {
        std::uint32_t& a = top();
        a = cell(a == 0);
        break;
      }
      case BC_LXOR: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell((a != 0) != (b != 0)); }); break;
      case BC_FLT: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) < as_f32(b)); }); break;
      case BC_FGT: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) > as_f32(b)); }); break;
      case BC_FLE: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) <= as_f32(b)); }); break;
      case BC_FGE: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) >= as_f32(b)); }); break;
      case BC_FEQ: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) == as_f32(b)); }); break;
      case BC_FNE: u32_binary([](std::uint32_t a, std::uint32_t b) { return cell(as_f32(a) != as_f32(b)); }); break;
      case BC_AND: u32_binary([](std::uint32_t a, std::uint32_t b) { return a & b; }); break;
      case BC_OR: u32_binary([](std::uint32_t a, std::uint32_t b) { return a | b; }); break;
      case BC_XOR: u32_binary([](std::uint32_t a, std::uint32_t b) { return a ^ b; }); break;
      case BC_PICK: {
        const std::uint8_t k = u8();
        if (k >= stack_.size()) quorl::panicf("specified stack doesn't exist ({}).", static_cast<unsigned>(k));
        stack_.push_back(stack_[stack_.size() - 1 - k]);
        break;
      }
      case BC_RESERVED: u8(); quorl::panic("not yet implemented.");
      default: quorl::panicf("unexpected opcode 0x{:x}.", static_cast<unsigned>(op));
    }
  }
}

}  // namespace
}  // namespace bytecode

float TKV_ByteCodeEval(const std::uint8_t* code, std::uint32_t code_len, const float* args, std::uint32_t args_count,
                       std::int32_t nb_args, RandState* rand) {
  if (code == nullptr) return 0.0f;
  return bytecode::Machine(code, code_len).run(args, args_count, nb_args, rand);
}
