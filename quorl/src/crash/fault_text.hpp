#pragma once
// The texts of the fault path: the exception code and description of a fault
// signal, the fault details and the raw stage. Nothing here allocates: these
// run inside the fault handler.
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_core/src/fixed_text.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl::crash {

// Exception codes, as reports and tools have always named faults.
namespace code {
inline constexpr std::uint32_t access_violation = 0xC0000005;
inline constexpr std::uint32_t illegal_instruction = 0xC000001D;
inline constexpr std::uint32_t float_divide_by_zero = 0xC000008E;
inline constexpr std::uint32_t float_inexact = 0xC000008F;
inline constexpr std::uint32_t float_invalid = 0xC0000090;
inline constexpr std::uint32_t float_overflow = 0xC0000091;
inline constexpr std::uint32_t float_underflow = 0xC0000093;
inline constexpr std::uint32_t integer_divide_by_zero = 0xC0000094;
inline constexpr std::uint32_t integer_overflow = 0xC0000095;
inline constexpr std::uint32_t stack_overflow = 0xC00000FD;
inline constexpr std::uint32_t fast_fail = 0xC0000409;
}  // namespace code

enum class Access { read, write, execute, other };

struct FaultKind {
  std::uint32_t code = 0;
  Access access = Access::other;    // access violations only
  std::uintptr_t data_address = 0;  // access violations only
};

// A fault this close to the low end of the thread's stack, with the stack
// pointer down there too, is an overflow (the kernel keeps a guard gap of
// this size below a growing stack).
inline constexpr std::uintptr_t overflow_reach = 1u << 20;

FaultKind classify(const quorl_os::signals::FaultRecord& record, quorl_os::thread::StackLimits limits);

using DescriptionText = FixedText<192>;
void append_description(DescriptionText& out, const FaultKind& kind);

using DetailsText = FixedText<16384>;

// "exception code:" and "exception addr:" lines.
void append_exception_lines(DetailsText& out, std::uint32_t code, std::uintptr_t address, std::uintptr_t module_base);

// The words the stack scan looks at: from the stack pointer up, at most
// max(512, 16 × hits) words, never past the stack's upper end; none when the
// stack pointer is outside the stack.
std::span<const std::uintptr_t> stack_window(std::uintptr_t sp, quorl_os::thread::StackLimits limits,
                                             std::uint64_t hits);

// One "stack[...]" line per word that points into the executable's first
// 64 MiB, at most `hits` lines.
void append_stack_words(DetailsText& out, std::span<const std::uintptr_t> words, std::uintptr_t module_base,
                        std::uint64_t hits);

// The raw return addresses, relative to the executable when inside its first
// 256 MiB.
void append_raw_frames(DetailsText& out, std::span<const std::uintptr_t> frames, std::uintptr_t module_base);

using RawStageText = FixedText<20480>;
void append_raw_stage(RawStageText& out, const quorl_os::time::LocalTime& t, std::string_view description,
                      std::string_view details);

// Appended to the raw stage when the symbolised report was abandoned.
inline constexpr std::string_view second_fault_note =
    "\n---- second fault inside the crash handler: the symbolised report was abandoned, the raw stage above is the "
    "report ----\n";

}  // namespace quorl::crash
