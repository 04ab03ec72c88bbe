#include "quorl_engine/src/host/probes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "quorl_engine/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace quorl_engine::host {
namespace {

using quorl_types::gen::Fighter;
using quorl_types::gen::Item;
constexpr std::size_t hurtbox_table = 15;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The root joint of a player's fighter, or null.
TKV_JObj* fighter_root(std::int32_t slot) {
  if (slot < 0 || slot > 5) return nullptr;
  GObj* g = imports::player_entity(slot);
  if (g == nullptr || g->user_data == nullptr) return nullptr;
  return static_cast<TKV_JObj*>(g->tkv_obj);
}

// The fighter record of a player slot, or null.
const Fighter* fighter_of(std::int32_t slot) {
  if (slot < 0 || slot > 5) return nullptr;
  GObj* g = imports::player_entity(slot);
  return g ? static_cast<const Fighter*>(g->user_data) : nullptr;
}

template <class F>
void for_each_item_object(F&& f) {
  if (TKV_GObjLib.plink_head == nullptr || TKV_GObjLibInitData.p_link_max < item_plink) return;
  for (GObj* g = TKV_GObjLib.plink_head[item_plink]; g != nullptr; g = g->next) f(g);
}

}  // namespace

std::vector<TKV_JObj*> joints_in_preorder(TKV_JObj* root, std::size_t limit) {
  std::vector<TKV_JObj*> out;
  std::vector<TKV_JObj*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty() && out.size() < limit) {
    TKV_JObj* j = stack.back();
    stack.pop_back();
    out.push_back(j);
    // The sibling waits below the child, so the whole subtree comes first.
    if (j->next) stack.push_back(j->next);
    if (j->child) stack.push_back(j->child);
  }
  return out;
}

std::vector<JointRecord> joint_records_of(TKV_JObj* root) {
  std::vector<JointRecord> out;
  for (TKV_JObj* j : joints_in_preorder(root, max_joint_records)) {
    JointRecord r;
    r.flags = j->flags;
    r.rotation = {j->rotate.x, j->rotate.y, j->rotate.z, j->rotate.w};
    r.scale_translation = {j->scale.x, j->scale.y, j->scale.z, j->translate.x, j->translate.y, j->translate.z};
    std::memcpy(r.world.data(), j->mtx, sizeof r.world);
    out.push_back(r);
  }
  return out;
}

std::string joint_text_of(TKV_JObj* root) {
  std::string out;
  std::size_t n = 0;
  for (TKV_JObj* j : joints_in_preorder(root, SIZE_MAX)) {
    out += fmt::format("j{} rot {:08x} {:08x} {:08x} {:08x} trans {:08x} {:08x} {:08x}\n", n++, bits(j->rotate.x),
                       bits(j->rotate.y), bits(j->rotate.z), bits(j->rotate.w), bits(j->translate.x),
                       bits(j->translate.y), bits(j->translate.z));
  }
  return out;
}

std::vector<JointRecord> joint_records(std::int32_t slot) { return joint_records_of(fighter_root(slot)); }
std::string joint_text(std::int32_t slot) { return joint_text_of(fighter_root(slot)); }

std::optional<std::vector<std::uint8_t>> fighter_record_bytes(std::int32_t slot) {
  const Fighter* f = fighter_of(slot);
  if (!f) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(f);
  return std::vector<std::uint8_t>(bytes, bytes + sizeof(Fighter));
}

std::string hurtbox_text(std::int32_t slot) {
  const Fighter* f = fighter_of(slot);
  if (!f) return {};
  const std::vector<TKV_JObj*> joints = joints_in_preorder(fighter_root(slot), SIZE_MAX);
  std::string out;
  const std::size_t count = std::min<std::size_t>(f->hurt_capsules_len, hurtbox_table);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& c = f->hurt_capsules[i].capsule;
    auto at = std::find(joints.begin(), joints.end(), c.bone);
    const std::int64_t bone = at == joints.end() ? -1 : at - joints.begin();
    out +=
        fmt::format("hurt{} bone j{} flags {:08x} state {} skip {} a ({:.4f},{:.4f},{:.4f}) b ({:.4f},{:.4f},{:.4f})\n",
                    i, bone, c.bone ? c.bone->flags : 0u, c.state, (c.bf_24 >> 7) & 1, c.a_pos.x, c.a_pos.y, c.a_pos.z,
                    c.b_pos.x, c.b_pos.y, c.b_pos.z);
  }
  return out;
}

std::vector<ItemSummary> item_summaries() {
  std::vector<ItemSummary> out;
  for_each_item_object([&](GObj* g) {
    if (g->user_data == nullptr) return;
    const Item& it = *static_cast<const Item*>(g->user_data);
    out.push_back({it.kind, it.msid, {it.pos.x, it.pos.y, it.pos.z}, {it.x40_vel.x, it.x40_vel.y, it.x40_vel.z}});
  });
  return out;
}

std::vector<std::vector<std::uint8_t>> item_record_bytes() {
  std::vector<std::vector<std::uint8_t>> out;
  for_each_item_object([&](GObj* g) {
    if (g->user_data == nullptr) return;
    const auto* bytes = static_cast<const std::uint8_t*>(g->user_data);
    out.emplace_back(bytes, bytes + sizeof(Item));
  });
  return out;
}

std::string item_dump_text() {
  std::array<std::uint32_t, 6> cam{};
  if (const std::uint32_t* words = imports::camera_bounds_words()) std::memcpy(cam.data(), words, sizeof cam);
  std::string out = fmt::format("cam top {:08x} bottom {:08x} left {:08x} right {:08x} xoff {:08x} yoff {:08x}\n",
                                cam[2], cam[3], cam[0], cam[1], cam[4], cam[5]);
  std::size_t n = 0;
  for_each_item_object([&](GObj* g) {
    if (g->user_data == nullptr) {
      out += fmt::format("gobj {} no user data\n", fmt::ptr(g));
      return;
    }
    const Item& it = *static_cast<const Item*>(g->user_data);
    out += fmt::format("item{} kind {} msid {} pos {:08x} {:08x} {:08x} vel {:08x} {:08x} {:08x}\n", n++, it.kind,
                       it.msid, bits(it.pos.x), bits(it.pos.y), bits(it.pos.z), bits(it.x40_vel.x), bits(it.x40_vel.y),
                       bits(it.x40_vel.z));
  });
  return out;
}

}  // namespace quorl_engine::host
