#pragma once
// The minidump file: our own small binary format, little-endian, every
// record aligned to 8 bytes.
//
//   header   "QUORLDMP", u32 version, u32 process id, u64 time (seconds
//            since 1970, UTC), u64 executable base
//   records  u32 kind, u32 zero, u64 payload length, payload, zero padding
//            to the next multiple of 8
//
//   fault    u32 thread id, u32 signal, u32 exception code, u32 zero,
//            u64 data address, u64 instruction pointer, description text
//   thread   u32 thread id, u32 flags, 18 × u64 registers (rax rbx rcx rdx
//            rsi rdi rbp rsp r8-r15 rip rflags), u64 address of the stack
//            copy, the stack bytes from the stack pointer up
//   module   u64 start, u64 end, u64 file offset of start, path text
//   end      empty; a dump without it was cut short
#include <array>
#include <cstdint>
#include <string_view>

namespace quorl::crash::dump {

inline constexpr std::string_view magic = "QUORLDMP";
inline constexpr std::uint32_t version = 1;
inline constexpr std::size_t header_size = 32;
inline constexpr std::size_t record_head_size = 16;

enum Kind : std::uint32_t { end = 0, fault = 1, thread = 2, module = 3 };

enum ThreadFlags : std::uint32_t { thread_dumping = 1, thread_registers = 2, thread_faulting = 4 };

inline constexpr std::size_t register_count = 18;
inline constexpr std::array<std::string_view, register_count> register_names = {
    "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",
    "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rip", "rflags"};
inline constexpr std::size_t rsp_index = 7;
inline constexpr std::size_t rip_index = 16;

inline constexpr std::size_t fault_fixed_size = 32;
inline constexpr std::size_t thread_fixed_size = 8 + 8 * register_count + 8;
inline constexpr std::size_t module_fixed_size = 24;

}  // namespace quorl::crash::dump
