#pragma once
// Expression byte code: the small stack machine that computes an expression
// reference object's value from its argument values once per frame. Cells
// are 32-bit patterns, read as f32 or s32 by each opcode; angles are in
// degrees; the maths are the console library's.
#include <cstdint>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

// Opcodes. Operands follow the opcode byte, big-endian.
enum : std::uint8_t {
  BC_NOP = 0,
  BC_END = 1,
  BC_PUSH_ARG = 2,    // u16 argument index
  BC_JUMP_IF = 3,     // u16 forward distance
  BC_JUMP = 4,        // u16 forward distance
  BC_POP = 5,         // u8 count
  BC_PUSH_CONST = 6,  // u32 pattern
  BC_FTOI = 7,
  BC_ITOF = 8,
  BC_FNEG = 9,
  BC_INEG = 10,
  BC_RAND_BIT = 11,
  BC_RAND_FLOAT = 12,
  BC_SIN = 13,
  BC_COS = 14,
  BC_TAN = 15,
  BC_ASIN = 16,
  BC_ACOS = 17,
  BC_ATAN = 18,
  BC_LOG = 19,
  BC_EXP = 20,
  BC_FABS = 21,
  BC_SQRT = 22,
  BC_FADD = 23,
  BC_FSUB = 24,
  BC_FMUL = 25,
  BC_FDIV = 26,
  BC_FMOD = 27,
  BC_IADD = 28,
  BC_ISUB = 29,
  BC_IMUL = 30,
  BC_IDIV = 31,
  BC_IMOD = 32,
  BC_POW = 33,
  BC_FMIN = 34,
  BC_FMAX = 35,
  BC_IMIN = 36,
  BC_IMAX = 37,
  BC_ATAN2 = 38,
  BC_RAND_INT = 39,
  BC_IABS = 40,
  BC_ILT = 41,
  BC_IGT = 42,
  BC_ILE = 43,
  BC_IGE = 44,
  BC_IEQ = 45,
  BC_INE = 46,
  BC_LAND = 47,
  BC_LOR = 48,
  BC_LNOT = 49,
  BC_LXOR = 50,
  BC_FLT = 51,
  BC_FGT = 52,
  BC_FLE = 53,
  BC_FGE = 54,
  BC_FEQ = 55,
  BC_FNE = 56,
  BC_AND = 57,
  BC_OR = 58,
  BC_XOR = 59,
  BC_PICK = 60,       // u8 depth below the top
  BC_RESERVED = 255,  // u8
};

// Runs the program until BC_END and answers the top cell as f32; a null
// program answers 0.0 without running. Argument n may be pushed when it is
// below nb_args (and must lie within the args_count values given). The
// random opcodes step `rand` as TKV_Rand steps the global state. Every
// fault stops the program.
float TKV_ByteCodeEval(const std::uint8_t* code, std::uint32_t code_len, const float* args, std::uint32_t args_count,
                       std::int32_t nb_args, RandState* rand);

namespace bytecode {

// The random draws on a state the caller resolved (the generator unit).
QUORL_IMPORT_SLOT(TKV_RandiState, std::int32_t(RandState*, std::int32_t), nullptr, &::TKV_RandiState);
QUORL_IMPORT_SLOT(TKV_RandfState, float(RandState*), nullptr, &::TKV_RandfState);

// The console maths library's routines.
QUORL_IMPORT_SLOT(sinf, float(float), nullptr, &::quorl::fmath::console_sinf);
QUORL_IMPORT_SLOT(cosf, float(float), nullptr, &::quorl::fmath::console_cosf);
QUORL_IMPORT_SLOT(acosf, float(float), nullptr, &::quorl::fmath::console_acosf);
// The reciprocal square root that the arc sine uses.
QUORL_IMPORT_SLOT(rsqrtf, float(float), nullptr, &::quorl::fmath::console_rsqrtf);

}  // namespace bytecode
