#pragma once
// The custom decoders' calls out: the side lists, install list and contexts
// of the archive decode (the decode state's, reached directly), and the
// per-kind fighter tables and attribute readers, which sit above this
// library and are filled at boot.
#include <cstdint>
#include <string_view>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/link/slot.hpp"

namespace quorl_types::custom {

// One row of a dynamics table to rebuild: its index and its words (valid
// only during the call; the receiver copies them).
struct DynamicsFixRow {
  std::uint32_t index;
  const std::uint32_t* words;
  std::uint64_t count;
};

// The motion rows found in an added fighter's archive, one byte per row
// (1 present, 2 empty). Install command kind 2 hands one over, the record
// and both lists allocated with new (new[] for the lists); the receiver owns
// them.
struct FighterMotionRows {
  std::uint8_t* main;
  std::uint64_t main_count;
  std::uint8_t* demo;
  std::uint64_t demo_count;
};

inline constexpr std::uint64_t install_item_anim_joint = 0;
inline constexpr std::uint64_t install_item_row_joint = 1;
inline constexpr std::uint64_t install_fighter_motion_rows = 2;

namespace detail {
inline const char* no_fighter_symbol(std::int32_t) { return nullptr; }

// The decode state's side lists, install list and contexts: the bodies of
// the slots below (tests install recording functions instead).
void push_typed(void* article, void* record);
void push_dynamics(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset);
void push_hurtbones(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset);
void push_states(void* article, void* rows, std::uint32_t count);
void push_table(void** articles, std::uint64_t count, std::uint8_t* image_base, std::uint32_t image_length,
                const std::uint32_t* extents, std::uint64_t extent_count);
void push_joint_rows(std::uint8_t* raw, void* rows, std::uint64_t count);
void push_muzzet(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset);
void push_dynamics_fix(void* table, const DynamicsFixRow* rows, std::uint64_t count);
void queue_install(std::uint64_t kind, std::uint64_t key, std::uint64_t value);
std::int32_t fighter_context();
std::int32_t stage_context();
void fighter_consulted(std::int32_t kind);
}  // namespace detail

// --- Side lists ------------------------------------------------------------
// {article, attribute record}: the record replaces the article's attributes.
QUORL_IMPORT_SLOT(custom_push_typed, void(void* article, void* record), nullptr, &detail::push_typed);
// {article, image base and length, offset of the dynamics record}.
QUORL_IMPORT_SLOT(custom_push_dynamics,
                  void(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset),
                  nullptr, &detail::push_dynamics);
// {article, image base and length, offset of the hurt-bone descriptor}.
QUORL_IMPORT_SLOT(custom_push_hurtbones,
                  void(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset),
                  nullptr, &detail::push_hurtbones);
// {article, native item-state rows, count}.
QUORL_IMPORT_SLOT(custom_push_states, void(void* article, void* rows, std::uint32_t count), nullptr,
                  &detail::push_states);
// {article table, count, image base and length, extent list (copied by the
// receiver)}.
QUORL_IMPORT_SLOT(custom_push_table,
                  void(void** articles, std::uint64_t count, std::uint8_t* image_base, std::uint32_t image_length,
                       const std::uint32_t* extents, std::uint64_t extent_count),
                  nullptr, &detail::push_table);
// {raw address of a row block, native 24-byte rows, count}.
QUORL_IMPORT_SLOT(custom_push_joint_rows, void(std::uint8_t* raw, void* rows, std::uint64_t count), nullptr,
                  &detail::push_joint_rows);
// {article, image base and length, offset of a u32}.
QUORL_IMPORT_SLOT(custom_push_muzzet,
                  void(void* article, std::uint8_t* image_base, std::uint32_t image_length, std::uint32_t offset),
                  nullptr, &detail::push_muzzet);
// {native ftDynamics record, rows}.
QUORL_IMPORT_SLOT(custom_push_dynamics_fix, void(void* table, const DynamicsFixRow* rows, std::uint64_t count), nullptr,
                  &detail::push_dynamics_fix);
// An install command {kind, index or key, value}.
QUORL_IMPORT_SLOT(custom_queue_install, void(std::uint64_t kind, std::uint64_t key, std::uint64_t value), nullptr,
                  &detail::queue_install);

// --- Decode context and fighter tables ---------------------------------------
// Context A when given, else the game's current fighter; -1 when neither.
QUORL_IMPORT_SLOT(custom_fighter_context, std::int32_t(), nullptr, &detail::fighter_context);
// Context B when given, else the stage kind of the game's stage record;
// marks context B as consulted. -1 when neither.
QUORL_IMPORT_SLOT(custom_stage_context, std::int32_t(), nullptr, &detail::stage_context);
// Marks context A as consulted with the kind used in the end.
QUORL_IMPORT_SLOT(custom_fighter_consulted, void(std::int32_t kind), nullptr, &detail::fighter_consulted);
// The fighter data symbol name of a kind (0 to 126), or null.
QUORL_IMPORT_SLOT(fighter_data_symbol, const char*(std::int32_t kind), nullptr, &detail::no_fighter_symbol);
// The main and demo motion counts of a kind.
QUORL_IMPORT_SLOT(fighter_main_motion_count, std::uint32_t(std::int32_t kind),
                  quorl::link::not_built("fighter motion tables"));
QUORL_IMPORT_SLOT(fighter_demo_motion_count, std::uint32_t(std::int32_t kind),
                  quorl::link::not_built("fighter motion tables"));
// The special attributes of the fighter of that lower-case name decoded at
// `offset`, or null for a name without a reader (the generated value stays).
QUORL_IMPORT_SLOT(fighter_attributes_by_internal_name,
                  void*(std::string_view name, quorl::tcdecode::Decoder& d, std::uint32_t offset),
                  quorl::link::not_built("fighter attribute readers"));

}  // namespace quorl_types::custom
