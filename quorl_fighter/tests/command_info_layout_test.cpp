// The fighter and item records hold their script state as the generated
// CommandInfo; the runtime's script commands run on its own CommandInfo. The
// two must lie the same way in memory.
#include <gtest/gtest.h>

#include <cstddef>

#include "quorl_runtime/src/tu/lbcommand.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using Record = quorl_types::gen::CommandInfo;

static_assert(sizeof(CommandInfo) == sizeof(Record));
static_assert(alignof(CommandInfo) == alignof(Record));
static_assert(offsetof(CommandInfo, timer) == offsetof(Record, timer));
static_assert(offsetof(CommandInfo, frame_count) == offsetof(Record, frame_count));
static_assert(offsetof(CommandInfo, u) == offsetof(Record, u));
static_assert(offsetof(CommandInfo, loop_count) == offsetof(Record, loop_count));
static_assert(offsetof(CommandInfo, event_return) == offsetof(Record, event_return));
static_assert(sizeof(CommandInfo::event_return) == sizeof(Record::event_return));
static_assert(offsetof(CommandInfo, loop_count_dup) == offsetof(Record, loop_count_dup));
static_assert(offsetof(CommandInfo, unk_x18) == offsetof(Record, unk_x18));

TEST(CommandInfoLayout, TheRuntimeStateRunsOnTheFighterRecord) {
  Record record{};
  auto* info = reinterpret_cast<CommandInfo*>(&record);
  std::uint8_t script[4] = {0x04, 0x00, 0x00, 0x06};  // wait 6
  info->u = script;
  EXPECT_TRUE(lbCommand_Dispatch(info, 1));
  EXPECT_EQ(record.timer, 6.0f);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(record.u), script + 4);
}

}  // namespace
