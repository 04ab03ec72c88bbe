#include "quorl_runtime/src/tu/bytecode.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/console_math.hpp"
#include "tests/fixtures/expr_assembler.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace fx = quorl::fixtures;
using quorl::test::panic_text;

constexpr std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }
constexpr std::uint32_t i(std::int32_t v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kFalse = 0;
constexpr std::uint32_t kConsoleNaN = 0x7FC00000;
constexpr std::uint32_t kPosInf = 0x7F800000;
constexpr std::uint32_t kNegInf = 0xFF800000;

// The program of the text form run over the arguments (their count given as
// both counts), with the global random state.
float eval(std::string_view program, const std::vector<float>& args = {}) {
  fx::Bytes code = fx::assemble_expr(program);
  auto n = static_cast<std::uint32_t>(args.size());
  return TKV_ByteCodeEval(code.data(), static_cast<std::uint32_t>(code.size()), args.data(), n,
                          static_cast<std::int32_t>(n), &rand_state);
}

std::string stop_of(std::string_view program, const std::vector<float>& args = {}) {
  return panic_text([&] { eval(program, args); });
}

std::uint32_t lcg(std::uint32_t s) { return s * 214013u + 2531011u; }

struct ByteCode : ::testing::Test {
  void SetUp() override {
    rand_state = {};
    rand_state.seed = 12345;
  }
  void TearDown() override {
    bytecode::sinf.fn = nullptr;
    bytecode::cosf.fn = nullptr;
    bytecode::acosf.fn = nullptr;
    bytecode::rsqrtf.fn = nullptr;
    rand_state = {};
  }
};

struct Case {
  const char* program;
  std::vector<float> args;
  std::uint32_t want;  // the result's bits
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(f(eval(c.program, c.args)), c.want) << c.program << std::hex << " want 0x" << c.want;
  }
}

TEST(ExprAssembler, WritesTheOpcodesAndBigEndianOperands) {
  EXPECT_EQ(fx::assemble_expr("push_float 1.0; end"), (fx::Bytes{0x06, 0x3F, 0x80, 0x00, 0x00, 0x01}));
  EXPECT_EQ(fx::assemble_expr("push_arg 0\npush_arg 2 # the third\nfadd\nend"),
            (fx::Bytes{0x02, 0x00, 0x00, 0x02, 0x00, 0x02, 0x17, 0x01}));
  EXPECT_EQ(fx::assemble_expr("push_int -2; push_const 0x01020304; pick 1; pop 2; reserved 7; byte 61 0xfe"),
            (fx::Bytes{0x06, 0xFF, 0xFF, 0xFF, 0xFE, 0x06, 0x01, 0x02, 0x03, 0x04, 0x3C, 0x01, 0x05, 0x02, 0xFF, 0x07,
                       0x3D, 0xFE}));
  // Distances count from the end of the jump to the label.
  EXPECT_EQ(fx::assemble_expr("jump_if over; nop; nop; over: end; jump 300"),
            (fx::Bytes{0x03, 0x00, 0x02, 0x00, 0x00, 0x01, 0x04, 0x01, 0x2C}));
  EXPECT_EQ(fx::expr_opcode("pick"), 60);
  EXPECT_EQ(fx::expr_opcode("reserved"), 255);
  EXPECT_EQ(fx::expr_opcode("byte"), std::nullopt);
  for (const char* bad :
       {"frobnicate", "pop 256", "push_arg", "back: jump back", "jump nowhere", "push_float 1.5x", "x: nop; x: end"}) {
    EXPECT_THROW(fx::assemble_expr(bad), std::invalid_argument) << bad;
  }
}

TEST_F(ByteCode, TheTwoWorkedPrograms) {
  const fx::Bytes one{0x06, 0x3F, 0x80, 0x00, 0x00, 0x01};
  EXPECT_EQ(TKV_ByteCodeEval(one.data(), 4096, nullptr, 0, 0, &rand_state), 1.0f);
  const fx::Bytes sum{0x02, 0x00, 0x00, 0x02, 0x00, 0x01, 0x17, 0x01};
  const float args[] = {2.0f, 3.0f};
  EXPECT_EQ(TKV_ByteCodeEval(sum.data(), 4096, args, 2, 2, &rand_state), 5.0f);
}

TEST_F(ByteCode, NullProgramAnswersZeroWithoutRunning) {
  EXPECT_EQ(f(TKV_ByteCodeEval(nullptr, 4096, nullptr, 0, 5, &rand_state)), 0u);
  EXPECT_EQ(rand_state.seed, 12345u);
}

// Expressions as archives carry them: a joint value at half speed, a clamp,
// a choice, a length, a wobble.
TEST_F(ByteCode, ExpressionPrograms) {
  expect_cases({
      {"push_arg 0; push_float 0.5; fmul; end", {90.0f}, f(45.0f)},
      {"push_arg 0; push_float 10; fmin; push_float -10; fmax; end", {37.5f}, f(10.0f)},
      {"push_arg 0; push_float 10; fmin; push_float -10; fmax; end", {-3.25f}, f(-3.25f)},
      {"push_arg 0; push_arg 1; fgt; jump_if first; push_arg 1; end; first: push_arg 0; end", {4.0f, 7.0f}, f(7.0f)},
      {"push_arg 0; push_arg 1; fgt; jump_if first; push_arg 1; end; first: push_arg 0; end", {8.0f, 7.0f}, f(8.0f)},
      {"push_arg 0; pick 0; fmul; push_arg 1; pick 0; fmul; fadd; sqrt; end", {3.0f, 4.0f}, f(5.0f)},
      {"push_arg 0; push_float 4; fmod; push_float 2; fsub; fabs; end", {9.0f}, f(1.0f)},
      {"push_arg 0; ftoi; push_int 3; imod; itof; push_float 0.25; fmul; end", {11.9f}, f(0.5f)},
  });
}

TEST_F(ByteCode, StackAndFlowOpcodes) {
  expect_cases({
      {"push_float 2; nop; end", {}, f(2.0f)},
      {"push_arg 1; end", {7.0f, 8.0f}, f(8.0f)},
      {"push_float 5; push_int 1; jump_if skip; push_float 9; skip: end", {}, f(5.0f)},
      {"push_float 5; push_int 0; jump_if skip; push_float 9; skip: end", {}, f(9.0f)},
      // The test is on the bits: -0.0 and a NaN jump.
      {"push_float 5; push_const 0x80000000; jump_if skip; push_float 9; skip: end", {}, f(5.0f)},
      {"push_float 5; push_const 0x7FC00000; jump_if skip; push_float 9; skip: end", {}, f(5.0f)},
      {"push_float 5; jump skip; push_float 9; skip: end", {}, f(5.0f)},
      {"push_float 5; jump 0; end", {}, f(5.0f)},
      {"push_float 1; push_float 2; push_float 3; pop 2; end", {}, f(1.0f)},
      {"push_float 1; push_float 2; pop 5; push_float 7; end", {}, f(7.0f)},
      {"push_float 1; pop 0; end", {}, f(1.0f)},
      {"push_const 0x12345678; end", {}, 0x12345678},
      {"push_int 10; push_int 20; push_int 30; pick 2; end", {}, i(10)},
      {"push_int 10; push_int 20; push_int 30; pick 0; end", {}, i(30)},
      {"push_int 10; push_int 20; pick 1; pop 1; end", {}, i(20)},
  });
}

TEST_F(ByteCode, ConversionsAndSigns) {
  expect_cases({
      {"push_float 3.7; ftoi; end", {}, i(3)},
      {"push_float -3.7; ftoi; end", {}, i(-3)},
      {"push_float 3e9; ftoi; end", {}, i(2147483647)},
      {"push_float -3e9; ftoi; end", {}, i(INT32_MIN)},
      {"push_float nan; ftoi; end", {}, i(INT32_MIN)},
      {"push_float inf; ftoi; end", {}, i(2147483647)},
      {"push_int -5; itof; end", {}, f(-5.0f)},
      {"push_int 16777217; itof; end", {}, f(16777216.0f)},
      {"push_float 2; fneg; end", {}, f(-2.0f)},
      {"push_float 0; fneg; end", {}, 0x80000000},
      {"push_const 0x7FC00001; fneg; end", {}, 0xFFC00001},
      {"push_int 5; ineg; end", {}, i(-5)},
      {"push_const 0x80000000; ineg; end", {}, 0x80000000},
      {"push_float -2; fabs; end", {}, f(2.0f)},
      {"push_float 2; fabs; end", {}, f(2.0f)},
      {"push_float -0.0; fabs; end", {}, 0x80000000},  // not below 0
      {"push_const 0xFFC00000; fabs; end", {}, 0xFFC00000},
      {"push_int -5; iabs; end", {}, i(5)},
      {"push_int 5; iabs; end", {}, i(5)},
      {"push_const 0x80000000; iabs; end", {}, 0x80000000},
  });
}

TEST_F(ByteCode, FloatArithmetic) {
  expect_cases({
      {"push_float 2; push_float 3; fadd; end", {}, f(5.0f)},
      {"push_float 5; push_float 3; fsub; end", {}, f(2.0f)},
      {"push_float 2; push_float 3; fmul; end", {}, f(6.0f)},
      {"push_float 6; push_float 3; fdiv; end", {}, f(2.0f)},
      {"push_float 1; push_float 3; fdiv; end", {}, f(1.0f / 3.0f)},
      {"push_float 1; push_float 0; fdiv; end", {}, kPosInf},
      {"push_float -1; push_float 0; fdiv; end", {}, kNegInf},
      {"push_float 5.5; push_float 5; fmod; end", {}, f(0.5f)},
      {"push_float 3; push_float 5; fmod; end", {}, f(3.0f)},
      {"push_float -5.5; push_float 5; fmod; end", {}, f(-0.5f)},
      {"push_float 7; push_float -2; fmod; end", {}, f(1.0f)},
      {"push_float 5; push_float 0; fmod; end", {}, f(5.0f)},
      {"push_float 3; push_float 2; fmin; end", {}, f(2.0f)},
      {"push_float 2; push_float 3; fmin; end", {}, f(2.0f)},
      {"push_float 3; push_float 2; fmax; end", {}, f(3.0f)},
      {"push_float 2; push_float 3; fmax; end", {}, f(3.0f)},
      {"push_float 2; push_float 3; fsub; fabs; end", {}, f(1.0f)},
  });
}

TEST_F(ByteCode, IntegerArithmetic) {
  expect_cases({
      {"push_int 2147483647; push_int 1; iadd; end", {}, 0x80000000},
      {"push_int -2147483648; push_int 1; isub; end", {}, i(2147483647)},
      {"push_int 5; push_int 7; isub; end", {}, i(-2)},
      {"push_int 65536; push_int 65536; imul; end", {}, i(0)},
      {"push_int -3; push_int 5; imul; end", {}, i(-15)},
      {"push_int 7; push_int 2; idiv; end", {}, i(3)},
      {"push_int -7; push_int 2; idiv; end", {}, i(-3)},
      {"push_int 7; push_int 0; idiv; end", {}, i(0)},
      {"push_int -7; push_int 0; idiv; end", {}, i(-1)},
      {"push_int -2147483648; push_int -1; idiv; end", {}, i(-1)},
      {"push_int 7; push_int 3; imod; end", {}, i(1)},
      {"push_int -7; push_int 3; imod; end", {}, i(-1)},
      {"push_int 7; push_int -3; imod; end", {}, i(1)},
      {"push_int 7; push_int 0; imod; end", {}, i(7)},
      {"push_int -2147483648; push_int -1; imod; end", {}, i(0)},
      {"push_int -1; push_int 1; imin; end", {}, i(-1)},
      {"push_int 1; push_int -1; imin; end", {}, i(-1)},
      {"push_int -1; push_int 1; imax; end", {}, i(1)},
      {"push_int 1; push_int -1; imax; end", {}, i(1)},
      {"push_const 0xF0F0FFFF; push_const 0x0FF0F00F; and; end", {}, 0x00F0F00F},
      {"push_const 0xF0F00000; push_const 0x0000000F; or; end", {}, 0xF0F0000F},
      {"push_const 0xFF00FF00; push_const 0x0FF00FF0; xor; end", {}, 0xF0F0F0F0},
  });
}

TEST_F(ByteCode, ComparisonsAndLogic) {
  expect_cases({
      {"push_int -1; push_int 1; ilt; end", {}, kTrue},
      {"push_int 1; push_int -1; ilt; end", {}, kFalse},
      {"push_int 2; push_int 1; igt; end", {}, kTrue},
      {"push_int 2; push_int 2; igt; end", {}, kFalse},
      {"push_int 2; push_int 2; ile; end", {}, kTrue},
      {"push_int 3; push_int 2; ile; end", {}, kFalse},
      {"push_int 2; push_int 2; ige; end", {}, kTrue},
      {"push_int -3; push_int 2; ige; end", {}, kFalse},
      {"push_int 4; push_int 4; ieq; end", {}, kTrue},
      {"push_int 4; push_int 5; ieq; end", {}, kFalse},
      {"push_int 4; push_int 5; ine; end", {}, kTrue},
      {"push_int 4; push_int 4; ine; end", {}, kFalse},
      {"push_int 2; push_const 0x80000000; land; end", {}, kTrue},
      {"push_int 2; push_int 0; land; end", {}, kFalse},
      {"push_int 0; push_int 9; lor; end", {}, kTrue},
      {"push_int 0; push_int 0; lor; end", {}, kFalse},
      {"push_int 0; lnot; end", {}, kTrue},
      {"push_int 7; lnot; end", {}, kFalse},
      {"push_int 3; push_int 0; lxor; end", {}, kTrue},
      {"push_int 3; push_int 4; lxor; end", {}, kFalse},
      {"push_float 1; push_float 2; flt; end", {}, kTrue},
      {"push_float 2; push_float 2; flt; end", {}, kFalse},
      {"push_float 3; push_float 2; fgt; end", {}, kTrue},
      {"push_float 2; push_float 2; fgt; end", {}, kFalse},
      {"push_float 2; push_float 2; fle; end", {}, kTrue},
      {"push_float 3; push_float 2; fle; end", {}, kFalse},
      {"push_float 2; push_float 2; fge; end", {}, kTrue},
      {"push_float 1; push_float 2; fge; end", {}, kFalse},
      {"push_float 0; push_float -0.0; feq; end", {}, kTrue},
      {"push_float 1; push_float 2; feq; end", {}, kFalse},
      {"push_float 1; push_float 2; fne; end", {}, kTrue},
      {"push_float 2; push_float 2; fne; end", {}, kFalse},
      // Integer comparisons read the cells as s32, float ones as f32.
      {"push_float -1; push_float -2; ilt; end", {}, kTrue},  // 0xBF800000 < 0xC0000000 as s32
      {"push_float -1; push_float -2; flt; end", {}, kFalse},
  });
}

TEST_F(ByteCode, NaNOperands) {
  expect_cases({
      // Ordered comparisons are false with a NaN; only fne is true.
      {"push_float nan; push_float 1; flt; end", {}, kFalse},
      {"push_float 1; push_float nan; fgt; end", {}, kFalse},
      {"push_float nan; push_float nan; fle; end", {}, kFalse},
      {"push_float nan; push_float 1; fge; end", {}, kFalse},
      {"push_float nan; push_float nan; feq; end", {}, kFalse},
      {"push_float nan; push_float nan; fne; end", {}, kTrue},
      {"push_float 1; push_float nan; fne; end", {}, kTrue},
      // Invalid operations give the console's NaN.
      {"push_float inf; push_float -inf; fadd; end", {}, kConsoleNaN},
      {"push_float inf; push_float inf; fsub; end", {}, kConsoleNaN},
      {"push_float 0; push_float inf; fmul; end", {}, kConsoleNaN},
      {"push_float 0; push_float 0; fdiv; end", {}, kConsoleNaN},
      {"push_float inf; push_float inf; fdiv; end", {}, kConsoleNaN},
      {"push_float inf; push_float inf; fmod; end", {}, kConsoleNaN},
      // A NaN operand comes back quieted, in the order the operation reads
      // them: b + a and b × a take the top's, a − b and a / b the lower's.
      {"push_const 0x7FC00001; push_const 0x7FC00002; fadd; end", {}, 0x7FC00002},
      {"push_const 0x7FC00001; push_const 0x7FC00002; fmul; end", {}, 0x7FC00002},
      {"push_const 0x7FC00001; push_const 0x7FC00002; fsub; end", {}, 0x7FC00001},
      {"push_const 0x7FC00001; push_const 0x7FC00002; fdiv; end", {}, 0x7FC00001},
      {"push_const 0x7F800001; push_float 1; fadd; end", {}, 0x7FC00001},
      {"push_const 0xFF800003; push_float 2; fmul; end", {}, 0xFFC00003},
      // The remainder: the NaN itself, not negated.
      {"push_const 0x7FC00005; push_float 2; fmod; end", {}, 0x7FC00005},
      {"push_const 0xFFC00005; push_float 2; fmod; end", {}, 0xFFC00005},
      {"push_float 2; push_const 0x7FC00006; fmod; end", {}, 0x7FC00006},
      // Min and max keep a unless the comparison says otherwise.
      {"push_const 0x7FC00007; push_float 1; fmin; end", {}, 0x7FC00007},
      {"push_float 1; push_const 0x7FC00007; fmin; end", {}, f(1.0f)},
      {"push_const 0x7FC00007; push_float 1; fmax; end", {}, 0x7FC00007},
      {"push_float 1; push_const 0x7FC00007; fmax; end", {}, f(1.0f)},
      // The square root hands non-positive values and NaN back unchanged.
      {"push_float -4; sqrt; end", {}, f(-4.0f)},
      {"push_const 0xFFC00009; sqrt; end", {}, 0xFFC00009},
  });
}

TEST_F(ByteCode, ExponentialSeries) {
  expect_cases({
      {"push_float 0; exp; end", {}, f(1.0f)},
      {"push_float 1; exp; end", {}, 0x402DF855},
      {"push_float -1; exp; end", {}, 0x3EBC5AB1},
      {"push_float 0.5; exp; end", {}, 0x3FD3094D},
      {"push_float 2; exp; end", {}, 0x40EC7327},
      {"push_float 10; exp; end", {}, 0x46AC14EF},
      {"push_float 12; exp; end", {}, 0x481EF0B1},
      // The powers overflow before the factorials settle the sum.
      {"push_float 15; exp; end", {}, kPosInf},
      {"push_float -15; exp; end", {}, 0},
      {"push_float inf; exp; end", {}, kPosInf},
      {"push_float -inf; exp; end", {}, 0},
      // Power and factorial overflow together (∞ / ∞): the sum of the
      // terms before stands.
      {"push_float 12.8; exp; end", {}, 0x48B0DD2E},
      {"push_float -12.8; exp; end", {}, 0x363945B7},
      {"push_float 13; exp; end", {}, 0x48D805A9},
      // A NaN ends the series at once; |x| clears its sign.
      {"push_const 0x7FC00001; exp; end", {}, 0x7FC00001},
      {"push_const 0xFFC00001; exp; end", {}, 0x7FC00001},
  });
}

TEST_F(ByteCode, PowerSeries) {
  expect_cases({
      {"push_float 2; push_float 3; pow; end", {}, f(8.0f)},
      {"push_float 2; push_float 0.5; pow; end", {}, 0x3FB504F4},
      {"push_float 4; push_float 0.5; pow; end", {}, 0x40000001},
      {"push_float 10; push_float 2; pow; end", {}, 0x42C7FFEE},
      {"push_float 0.5; push_float 2; pow; end", {}, f(0.25f)},
      {"push_float 3; push_float -1; pow; end", {}, 0x3EAAAAA8},
      {"push_float 1; push_float 5; pow; end", {}, f(1.0f)},
      {"push_float 0; push_float 5; pow; end", {}, 0},
      {"push_float -0.0; push_float -3; pow; end", {}, 0},  // +0.0 whatever the exponent
      // Negative bases: z = -2 / 0 and z = 3 run to infinity.
      {"push_float -1; push_float 2; pow; end", {}, 0},
      {"push_float -2; push_float 1; pow; end", {}, kPosInf},
      {"push_float -2; push_float 0; pow; end", {}, kConsoleNaN},  // ∞ × 0
      {"push_float inf; push_float 1; pow; end", {}, kConsoleNaN},
      {"push_const 0x7FC00003; push_float 2; pow; end", {}, 0x7FC00003},
      {"push_float 2; push_const 0xFFC00004; pow; end", {}, 0x7FC00004},
  });
}

TEST_F(ByteCode, PowerSeriesSettlesWhenZIsOne) {
  // 1e10 ± 1 round to 1e10: z = 1 and the series sums 1/k until 1/k drops
  // below the sum's precision (about a million steps); the large exponent
  // then overflows the exponential series.
  EXPECT_EQ(f(eval("push_float 1e10; push_float 1; pow; end")), kPosInf);
  EXPECT_EQ(f(eval("push_float 1e-10; push_float 1; pow; end")), 0u);
}

TEST_F(ByteCode, ArcTangentsInDegrees) {
  expect_cases({
      {"push_float 1; atan; end", {}, f(45.0f)},
      {"push_float 0.5; atan; end", {}, 0x41D48535},
      {"push_float 2; atan; end", {}, 0x427DBD64},
      {"push_float -2; atan; end", {}, 0xC27DBD64},
      // atan2 takes y below and x on top.
      {"push_float 1; push_float 1; atan2; end", {}, f(45.0f)},
      {"push_float 0.5; push_float 1; atan2; end", {}, 0x41D48535},
      {"push_float 1; push_float -1; atan2; end", {}, f(135.0f)},
      {"push_float 0; push_float -1; atan2; end", {}, f(180.0f)},
      {"push_float -0.0; push_float -1; atan2; end", {}, f(-180.0f)},
      {"push_float -0.0; push_float 1; atan2; end", {}, 0x80000000},
      // x = ±0: straight up, or down for y below 0 (and for a NaN y).
      {"push_float -0.0; push_float 0; atan2; end", {}, f(90.0f)},
      {"push_float 1; push_float -0.0; atan2; end", {}, f(90.0f)},
      {"push_float -1; push_float 0; atan2; end", {}, f(-90.0f)},
      {"push_float nan; push_float 0; atan2; end", {}, f(-90.0f)},
  });
}

TEST_F(ByteCode, NaturalLogarithm) {
  expect_cases({
      {"push_float 1; log; end", {}, 0},
      {"push_float 2; log; end", {}, 0x3F317218},
      {"push_float 0; log; end", {}, kNegInf},
      {"push_float inf; log; end", {}, kPosInf},
      {"push_float -1; log; end", {}, kConsoleNaN},
      {"push_const 0x7F800001; log; end", {}, 0x7FC00001},
  });
}

TEST_F(ByteCode, SquareRoot) {
  expect_cases({
      {"push_float 4; sqrt; end", {}, f(2.0f)},
      {"push_float 0; sqrt; end", {}, 0},
      {"push_float 2.25; sqrt; end", {}, f(1.5f)},
  });
}

// The library routines behind slots: the tests see what they are handed.
std::vector<std::uint32_t>& handed() {
  static std::vector<std::uint32_t> list;
  return list;
}

TEST_F(ByteCode, SineAndCosineTakeDegreesConvertedInDouble) {
  handed().clear();
  bytecode::sinf.fn = [](float x) {
    handed().push_back(f(x));
    return 0.25f;
  };
  bytecode::cosf.fn = [](float x) {
    handed().push_back(f(x));
    return -0.5f;
  };
  EXPECT_EQ(eval("push_float 30; sin; end"), 0.25f);
  EXPECT_EQ(eval("push_float 45; cos; end"), -0.5f);
  EXPECT_EQ(eval("push_float 30; cos; fneg; push_float 30; sin; fadd; end"), 0.75f);
  EXPECT_EQ(handed(), (std::vector<std::uint32_t>{0x3F060A92, 0x3F490FDB, 0x3F060A92, 0x3F060A92}));
}

TEST_F(ByteCode, TangentIsSineOverCosineOfOneConvertedAngle) {
  handed().clear();
  bytecode::sinf.fn = [](float x) {
    handed().push_back(f(x));
    return 3.0f;
  };
  bytecode::cosf.fn = [](float x) {
    handed().push_back(f(x));
    return 4.0f;
  };
  EXPECT_EQ(eval("push_float 45; tan; end"), 0.75f);
  EXPECT_EQ(handed(), (std::vector<std::uint32_t>{0x3F490FDB, 0x3F490FDB}));
  bytecode::cosf.fn = [](float) { return 0.0f; };
  EXPECT_EQ(f(eval("push_float 45; tan; end")), kPosInf);
  bytecode::sinf.fn = [](float) { return 0.0f; };
  EXPECT_EQ(f(eval("push_float 0; tan; end")), kConsoleNaN);
}

TEST_F(ByteCode, ArcSineFusesOneMinusTheSquare) {
  handed().clear();
  bytecode::rsqrtf.fn = [](float u) {
    handed().push_back(f(u));
    return 2.0f;
  };
  // atanf(0.5 × 2) = atanf(1) in degrees.
  EXPECT_EQ(eval("push_float 0.5; asin; end"), 45.0f);
  // 1 - x² rounded once (0x3DD7B3EF), not after the square (0x3DD7B3F0).
  eval("push_const 0x3F7224C1; asin; end");
  EXPECT_EQ(handed(), (std::vector<std::uint32_t>{f(0.75f), 0x3DD7B3EF}));
}

TEST_F(ByteCode, ArcCosineIsTheLibrarysInDegrees) {
  handed().clear();
  bytecode::acosf.fn = [](float x) {
    handed().push_back(f(x));
    return 1.0f;
  };
  EXPECT_EQ(f(eval("push_float 0.25; acos; end")), 0x42652EE1u);  // 57.29578
  EXPECT_EQ(handed(), (std::vector<std::uint32_t>{f(0.25f)}));
}

TEST_F(ByteCode, LibraryRoutinesAreTheConsolesUnlessReplaced) {
  EXPECT_EQ(f(eval("push_float 0; cos; end")), f(quorl::fmath::console_cosf(0.0f)));
  EXPECT_EQ(f(eval("push_float 0; sin; end")), f(quorl::fmath::console_sinf(0.0f)));
  EXPECT_EQ(f(eval("push_float 1; acos; end")), f(0.0f));
  EXPECT_NEAR(eval("push_float 0.5; asin; end"), 30.0f, 1e-3f);
}

TEST_F(ByteCode, RandomOpcodesStepTheStateOnceEach) {
  const std::uint32_t s1 = lcg(12345);  // 2644521496: high half 40352, top bit 1
  ASSERT_EQ(s1, 2644521496u);
  EXPECT_EQ(f(eval("push_int 0; rand_bit; end")), 1u);
  EXPECT_EQ(rand_state.seed, s1);
  rand_state.seed = 12345;
  EXPECT_EQ(eval("push_int 0; rand_float; end"), 40352.0f / 65536.0f);
  EXPECT_EQ(rand_state.seed, s1);
  rand_state.seed = 12345;
  EXPECT_EQ(f(eval("push_int 1; push_int 6; rand_int; end")), i(1 + 40352 * 6 / 65536));
  EXPECT_EQ(rand_state.seed, s1);
  rand_state.seed = 12345;
  EXPECT_EQ(f(eval("push_int -3; push_int 3; rand_int; end")), i(-3 + 40352 * 7 / 65536));
  // The product stays in 32 bits: span 2^31 makes an odd high half × 2^31
  // the lowest s32, -32768 after the division.
  rand_state.seed = 1255958651;
  ASSERT_EQ(lcg(1255958651) >> 16, 58563u);
  EXPECT_EQ(f(eval("push_int 0; push_int 2147483647; rand_int; end")), i(-32768));
}

TEST_F(ByteCode, RandIntStaysInItsRangeAndStepsOnce) {
  std::uint32_t seen = 0;
  for (std::uint32_t n = 0; n < 600; ++n) {
    rand_state.seed = n * 2654435761u;
    const std::uint32_t before = rand_state.seed;
    const auto v = static_cast<std::int32_t>(f(eval("push_int 1; push_int 6; rand_int; end")));
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen |= 1u << v;
    ASSERT_EQ(rand_state.seed, lcg(before));
  }
  EXPECT_EQ(seen, 0x7Eu) << "every value of 1..6 turns up";
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>& observed() {
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
  return list;
}

TEST_F(ByteCode, RandomStepIsTheGeneratorsOwn) {
  observed().clear();
  rand_state.observer = [](std::uint32_t seed, std::uint32_t source) { observed().emplace_back(seed, source); };
  eval("push_int 0; rand_bit; push_int 0; rand_float; fadd; end");
  EXPECT_EQ(observed(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                            {lcg(12345), TKV_RAND_SOURCE_INLINE}, {lcg(lcg(12345)), TKV_RAND_SOURCE_INLINE}}));
  // While drawing is overridden the override seed steps and the main seed stays.
  observed().clear();
  rand_state.override_depth = 1;
  rand_state.override_seed = 12345;
  rand_state.seed = 7;
  eval("push_int 1; push_int 6; rand_int; end");
  EXPECT_EQ(rand_state.seed, 7u);
  EXPECT_EQ(rand_state.override_seed, lcg(12345));
  EXPECT_EQ(observed(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{lcg(12345), TKV_RAND_SOURCE_OVERRIDE}}));
}

TEST_F(ByteCode, StopsWithTheirTexts) {
  struct Stop {
    const char* program;
    std::vector<float> args;
    const char* text;
  };
  const Stop stops[] = {
      {"end", {}, "bytecode: empty stack"},
      {"push_float 1; push_float 2; pop 5; end", {}, "bytecode: empty stack"},
      {"ftoi; end", {}, "bytecode: empty stack"},
      {"sqrt; end", {}, "bytecode: empty stack"},
      {"lnot; end", {}, "bytecode: empty stack"},
      {"jump_if 0; end", {}, "bytecode: empty stack"},
      {"rand_bit; end", {}, "bytecode: empty stack"},
      {"rand_float; end", {}, "bytecode: empty stack"},
      {"fadd; end", {}, "bytecode: stack underflow"},
      {"push_float 1; fmul; end", {}, "bytecode: stack underflow"},
      {"push_int 1; ieq; end", {}, "bytecode: stack underflow"},
      {"push_int 1; rand_int; end", {}, "bytecode: stack underflow"},
      {"push_arg 2; end", {1.0f, 2.0f}, "bytecode: operand < nb_args"},
      {"push_int 1; push_int 2; pick 2; end", {}, "specified stack doesn't exist (2)."},
      {"pick 0; end", {}, "specified stack doesn't exist (0)."},
      {"push_int 1; pick 200; end", {}, "specified stack doesn't exist (200)."},
      {"push_float 1; reserved 0; end", {}, "not yet implemented."},
      {"push_float 1; byte 61; end", {}, "unexpected opcode 0x3d."},
      {"push_float 1; byte 0xfe; end", {}, "unexpected opcode 0xfe."},
      // Running off the end, or reading an operand past it.
      {"push_float 1", {}, "index out of bounds: the len is 5 but the index is 5"},
      {"push_float 1; jump 10; end", {}, "index out of bounds: the len is 9 but the index is 18"},
      {"byte 6 0x3f", {}, "index out of bounds: the len is 2 but the index is 2"},
      {"push_float 1; byte 60", {}, "index out of bounds: the len is 6 but the index is 6"},
      {"push_float 1; byte 255", {}, "index out of bounds: the len is 6 but the index is 6"},
  };
  for (const Stop& s : stops) EXPECT_EQ(stop_of(s.program, s.args), s.text) << s.program;
}

TEST_F(ByteCode, StopsLeaveTheRandomStateAlone) {
  stop_of("rand_bit; end");
  stop_of("push_int 1; rand_int; end");
  EXPECT_EQ(rand_state.seed, 12345u);
}

TEST_F(ByteCode, ArgumentsBeyondTheBufferStop) {
  // nb_args allows argument 1, but only one value was given.
  const fx::Bytes code = fx::assemble_expr("push_arg 1; end");
  const float args[] = {4.0f};
  EXPECT_EQ(panic_text([&] { TKV_ByteCodeEval(code.data(), 4096, args, 1, 2, &rand_state); }),
            "index out of bounds: the len is 1 but the index is 1");
  EXPECT_EQ(panic_text([&] { TKV_ByteCodeEval(code.data(), 4096, args, 1, -1, &rand_state); }),
            "bytecode: operand < nb_args");
}

TEST_F(ByteCode, TheCodeLengthBoundsTheProgram) {
  const fx::Bytes code = fx::assemble_expr("push_float 1; end");
  EXPECT_EQ(TKV_ByteCodeEval(code.data(), 6, nullptr, 0, 0, &rand_state), 1.0f);
  EXPECT_EQ(panic_text([&] { TKV_ByteCodeEval(code.data(), 5, nullptr, 0, 0, &rand_state); }),
            "index out of bounds: the len is 5 but the index is 5");
}

TEST_F(ByteCode, TheStackGrowsPastItsFirstRoom) {
  std::string program;
  for (int n = 1; n <= 40; ++n) program += "push_int " + std::to_string(n) + "; ";
  for (int n = 1; n < 40; ++n) program += "iadd; ";
  program += "end";
  EXPECT_EQ(f(eval(program)), i(40 * 41 / 2));
}

}  // namespace
