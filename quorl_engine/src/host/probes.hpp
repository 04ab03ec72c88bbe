#pragma once
// Read-only views of the game's live objects for the verification tools and
// the lab: joint records and joint text of a player's fighter, and the item
// list's summaries, record copies and text dump. They run on the game thread
// between frames; an empty slot or list gives an empty result.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GObj;
namespace quorl_types::gen {
struct TKV_JObj;
}

namespace quorl_engine::host {

using quorl_types::gen::TKV_JObj;

inline constexpr std::size_t max_joint_records = 513;
inline constexpr std::uint8_t item_plink = 9;

struct JointRecord {
  std::uint32_t flags = 0;
  std::array<float, 4> rotation{};
  std::array<float, 6> scale_translation{};
  std::array<float, 12> world{};
  std::array<std::uint32_t, 3> reserved{};
};
static_assert(sizeof(JointRecord) == 104);

struct ItemSummary {
  std::int32_t kind = 0;
  std::int32_t state = 0;
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
};
static_assert(sizeof(ItemSummary) == 32);

// A joint tree in pre-order: a joint, its children (first child first), then
// its following siblings.
std::vector<TKV_JObj*> joints_in_preorder(TKV_JObj* root, std::size_t limit);

// The probes of one joint tree.
std::vector<JointRecord> joint_records_of(TKV_JObj* root);
std::string joint_text_of(TKV_JObj* root);

// The same for the fighter of a player slot (0 to 5).
std::vector<JointRecord> joint_records(std::int32_t slot);
std::string joint_text(std::int32_t slot);

// A copy of the fighter record of a player slot, or none.
std::optional<std::vector<std::uint8_t>> fighter_record_bytes(std::int32_t slot);
// One line per hurtbox of the fighter (at most the table's 15):
// "hurt{} bone j{} flags {:08x} state {} skip {} a (...) b (...)".
std::string hurtbox_text(std::int32_t slot);

// The item list (process list 9) in list order; objects without user data are
// skipped, except in the dump.
std::vector<ItemSummary> item_summaries();
std::vector<std::vector<std::uint8_t>> item_record_bytes();
std::string item_dump_text();

}  // namespace quorl_engine::host
