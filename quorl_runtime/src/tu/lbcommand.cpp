#include "quorl_runtime/src/tu/lbcommand.hpp"

#include <limits>

#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace {

using quorl_runtime::lbcommand::lbBgFlash_80021C48;

constexpr std::uint32_t kWordBytes = 4;

std::uint32_t read_be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The address in the word after a call or jump: a console address, which
// the game memory keeps below 4 GiB.
std::uint8_t* second_word_target(const CommandInfo* info) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(read_be32(info->u + kWordBytes)));
}

// The console wrote past the stack (or read below it) unchecked; here a
// script that would do so stops instead of corrupting its owner's record.
void need_room(const CommandInfo* info, std::uint32_t slots) {
  if (info->loop_count + slots > CommandInfo_StackSlots) {
    quorl::panicf("lbcommand: the script nests deeper than its {}-slot return stack", CommandInfo_StackSlots);
  }
}

void need_entries(const CommandInfo* info, std::uint32_t slots) {
  if (info->loop_count < slots) quorl::panic("lbcommand: the script pops an empty return stack");
}

}  // namespace

bool lbCommand_Dispatch(CommandInfo* info, std::uint32_t code) {
  if (auto f = lbCommand_Dispatch_override.fn) return f(info, code);
  if (code >= 10) return false;
  std::uint32_t word = read_be32(info->u);
  std::uint32_t value = lbCommand_Value(word);
  switch (code) {
    case 0: info->u = nullptr; break;
    case 1:
      info->timer = info->timer + static_cast<float>(value);
      info->u += kWordBytes;
      break;
    case 2:
      info->timer = static_cast<float>(value) - info->frame_count;
      info->u += kWordBytes;
      break;
    case 3:
      need_room(info, 2);
      info->event_return[info->loop_count] = reinterpret_cast<std::uintptr_t>(info->u + kWordBytes);
      info->event_return[info->loop_count + 1] = value;
      info->loop_count += 2;
      info->u += kWordBytes;
      break;
    case 4: {
      need_entries(info, 2);
      // The count is the console's 32-bit word: a loop of 0 runs 2^32 times.
      std::uint32_t left = static_cast<std::uint32_t>(info->event_return[info->loop_count - 1]) - 1;
      info->event_return[info->loop_count - 1] = left;
      if (left == 0) {
        info->loop_count -= 2;
        info->u += kWordBytes;
      } else {
        info->u = reinterpret_cast<std::uint8_t*>(info->event_return[info->loop_count - 2]);
      }
      break;
    }
    case 5:
      need_room(info, 1);
      info->event_return[info->loop_count] = reinterpret_cast<std::uintptr_t>(info->u + 2 * kWordBytes);
      info->loop_count += 1;
      info->u = second_word_target(info);
      break;
    case 6:
      need_entries(info, 1);
      info->loop_count -= 1;
      info->u = reinterpret_cast<std::uint8_t*>(info->event_return[info->loop_count]);
      break;
    case 7: info->u = second_word_target(info); break;
    case 8:
      info->u += kWordBytes;
      info->timer = std::numeric_limits<float>::max();
      break;
    case 9:
      lbBgFlash_80021C48(static_cast<std::int32_t>((word >> 18) & 0xFF), static_cast<std::int32_t>(word & 0x3FFFF));
      info->u += kWordBytes;
      break;
  }
  return true;
}
