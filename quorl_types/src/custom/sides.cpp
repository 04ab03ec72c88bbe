// The custom decoders' side entries, install commands and contexts, handed
// to this thread's archive decode state.
#include <cstring>
#include <memory>
#include <vector>

#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "quorl_types/src/decode_state/decode_state.hpp"

namespace quorl_types::custom::detail {

namespace ds = quorl_types::decode_state;
namespace gen = quorl_types::gen;

namespace {
gen::Article* article_of(void* a) { return static_cast<gen::Article*>(a); }
}  // namespace

void push_typed(void* article, void* record) { ds::add_typed(article_of(article), record); }

void push_dynamics(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset) {
  ds::add_dynamics(article_of(article), {image_base, image_length}, offset);
}

void push_hurtbones(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset) {
  ds::add_hurtbones(article_of(article), {image_base, image_length}, offset);
}

void push_states(void* article, void* rows, std::uint32_t count) {
  ds::add_states(article_of(article), static_cast<const gen::ItemStateDesc*>(rows), count);
}

void push_table(void** articles, std::uint64_t count, std::uint8_t* image_base, std::uint32_t image_length,
                const std::uint32_t* extents, std::uint64_t extent_count) {
  ds::add_table(reinterpret_cast<gen::Article* const*>(articles), std::uint32_t(count), {image_base, image_length},
                std::vector<std::uint32_t>(extents, extents + extent_count));
}

void push_joint_rows(std::uint8_t* raw, void* rows, std::uint64_t count) {
  std::vector<void*> joints(count);
  for (std::uint64_t k = 0; k < count; ++k) std::memcpy(&joints[k], static_cast<std::uint8_t*>(rows) + 24 * k, 8);
  ds::add_joint_rows(raw, std::move(joints));
}

void push_muzzet(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset) {
  ds::add_muzzet(article_of(article), {image_base, image_length}, offset);
}

void push_dynamics_fix(void* table, const DynamicsFixRow* rows, std::uint64_t count) {
  std::vector<ds::DynamicsFixRow> copy;
  copy.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i)
    copy.push_back({rows[i].index, std::vector<std::uint32_t>(rows[i].words, rows[i].words + rows[i].count)});
  ds::add_fighter_dynamics_fix(static_cast<gen::ftDynamics*>(table), std::move(copy));
}

void queue_install(std::uint64_t kind, std::uint64_t key, std::uint64_t value) {
  if (kind != install_fighter_motion_rows) {
    ds::queue_install_command(kind, key, value);
    return;
  }
  // The decoder's record becomes the decode state's; a null one installs
  // empty lists.
  std::unique_ptr<FighterMotionRows> given(reinterpret_cast<FighterMotionRows*>(static_cast<std::uintptr_t>(value)));
  auto rows = std::make_unique<ds::FighterMotionRows>();
  if (given) {
    rows->main_rows.assign(given->main, given->main + given->main_count);
    rows->demo_rows.assign(given->demo, given->demo + given->demo_count);
    delete[] given->main;
    delete[] given->demo;
  }
  ds::queue_install_command(kind, key, reinterpret_cast<std::uintptr_t>(rows.release()));
}

std::int32_t fighter_context() { return ds::context_fighter_kind(); }
std::int32_t stage_context() { return ds::context_stage_kind(); }
void fighter_consulted(std::int32_t kind) { ds::note_fighter_consulted(kind); }

}  // namespace quorl_types::custom::detail
