#pragma once
// The ten command-script commands every script runner shares (end, waits,
// loops, calls, jumps and the background flash): a runner offers each
// command to lbCommand_Dispatch first and runs the rest itself.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"

// Room on the return stack: a call takes one slot, a loop two.
inline constexpr std::uint32_t CommandInfo_StackSlots = 3;

// The state of one running script, kept by the object that runs it.
struct CommandInfo {
  float timer;        // frames to wait before the next command
  float frame_count;  // the runner's current frame
  // The next command word (big-endian); null once the script has ended.
  std::uint8_t* u;
  std::uint32_t loop_count;  // stack slots in use
  // Return addresses (one slot) and loop records (resume address, remaining
  // count).
  std::uintptr_t event_return[CommandInfo_StackSlots];
  std::uint32_t loop_count_dup;
  std::uint32_t unk_x18;
};

// A command word: the opcode in bits 31-26, its value in bits 25-0.
inline constexpr std::uint32_t lbCommand_Code(std::uint32_t word) { return word >> 26; }
inline constexpr std::uint32_t lbCommand_Value(std::uint32_t word) { return word & 0x03FFFFFF; }

// Runs command `code` (< 10) at the cursor and answers true; answers false,
// changing nothing, for any other code.
bool lbCommand_Dispatch(CommandInfo* info, std::uint32_t code);
inline constinit quorl::link::OverrideSlot<decltype(lbCommand_Dispatch)> lbCommand_Dispatch_override{
    "lbCommand_Dispatch"};
