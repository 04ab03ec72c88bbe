#pragma once
// The per-thread state of one archive decode around the custom decoders.
// Some fields of their results can only be completed once every public of
// the archive is decoded, and some results belong in the game's tables: the
// decoders queue them on this thread's side lists and install list, the
// finishing pass drains the lists after the last public, and install
// commands go into the install targets on the thread that owns the game's
// state. Every list is the calling thread's own, so two threads decode at
// the same time.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"

namespace quorl_types::gen {
struct Article;
struct ItemStateDesc;
struct ftDynamics;
}  // namespace quorl_types::gen

namespace quorl_types::decode_state {

// The archive's data block as the decoders see it: its native address (the
// image base) and length. Readers never look past it.
struct ImageView {
  const std::uint8_t* base = nullptr;
  std::uint32_t length = 0;
};

// --- Install commands and their targets ----------------------------------

enum class InstallKind : std::uint64_t { item_anim_joint = 0, item_row_joint = 1, fighter_motion_rows = 2 };
struct InstallCommand {
  std::uint64_t kind = 0;
  std::uint64_t index = 0;  // a slot, or the fighter kind
  std::uint64_t value = 0;  // a joint's address, or a FighterMotionRows*
};
using InstallList = std::vector<InstallCommand>;

inline constexpr std::size_t joint_slot_count = 32;
// Slot i: animation joint i of an item article table's article 26; slot k:
// the joint of row k of a joint-row block.
extern std::array<void*, joint_slot_count> item_anim_joint_slots;
extern std::array<void*, joint_slot_count> item_row_joint_slots;

// Motion rows of a fighter of kind 33 or above: one byte per row, 1 present,
// 2 empty.
struct FighterMotionRows {
  std::vector<std::uint8_t> main_rows;
  std::vector<std::uint8_t> demo_rows;
};
// The rows installed for `kind`; null when none.
const FighterMotionRows* fighter_motion_rows(std::uint64_t kind);

// Appends to this thread's install list, or applies the command at once when
// no decode holds a list. A command of kind 2 hands over its record
// (allocated with new).
void queue_install_command(std::uint64_t kind, std::uint64_t index, std::uint64_t value);
// Applies commands in order: kinds 0 and 1 set their slot (an index of 32 or
// more stops), kind 2 replaces the kind's rows.
void apply_install_commands(std::span<const InstallCommand> list);

// --- Decode contexts -----------------------------------------------------

// The game's current fighter kind and stage kind, for decodes that are given
// none (the game's units fill them; -1 until then).
using KindSource = std::int32_t (*)();
void set_game_kind_sources(KindSource fighter, KindSource stage);

// Context A (fighter kind) and B (stage kind): the given value, else the
// game's; reading marks the context consulted.
std::int32_t context_fighter_kind();
std::int32_t context_stage_kind();
// Marks context A as consulted with the kind a decoder used in the end.
void note_fighter_consulted(std::int32_t kind);

struct DecodeFinish {
  InstallList installs;
  bool fighter_consulted = false;
  std::int32_t fighter_kind = 0;  // the value used, when consulted
  bool stage_consulted = false;
};

// Begins a decode on this thread with both contexts given: stale side-list
// entries are logged and dropped, a new empty install list replaces the old,
// the memo is emptied.
void custom_decode_start(std::int32_t fighter_kind, std::int32_t stage_kind);
// Ends it: the install list (afterwards commands apply at once) and the
// consulted contexts.
DecodeFinish custom_decode_finish();
// True when every side list is empty, the memo holds nothing and there is no
// install list.
bool custom_decode_idle();

// The public whose object this thread's decode pass is decoding (empty
// outside one): custom decoders that read the public's name take it here.
std::string_view current_public();
class PublicScope {
 public:
  explicit PublicScope(std::string_view name);
  ~PublicScope();
  PublicScope(const PublicScope&) = delete;
  PublicScope& operator=(const PublicScope&) = delete;

 private:
  std::string_view saved_;
};

// --- The custom memo -----------------------------------------------------

// Decoded custom objects of this thread by (image base, key); the key is an
// offset with a tag in its top bits.
void* memo_find(const std::uint8_t* base, std::uint32_t key);
void memo_put(const std::uint8_t* base, std::uint32_t key, void* object);
void custom_memo_clear();

// --- Side lists ----------------------------------------------------------

struct DynamicsFixRow {
  std::uint32_t index = 0;
  std::vector<std::uint32_t> words;
};

// Queued by the custom decoders; drained by the finishing pass.
void add_typed(gen::Article* article, void* attributes);
void add_dynamics(gen::Article* article, ImageView image, std::uint32_t offset);
void add_hurtbones(gen::Article* article, ImageView image, std::uint32_t offset);
void add_states(gen::Article* article, const gen::ItemStateDesc* rows, std::uint32_t count);
void add_table(gen::Article* const* articles, std::uint32_t count, ImageView image, std::vector<std::uint32_t> extents);
void add_joint_rows(const std::uint8_t* raw_rows, std::vector<void*> joints);
void add_muzzet(gen::Article* article, ImageView image, std::uint32_t offset);
// `table` is the native dynamics table; row i's parameter pointer lies at
// table + i * row_stride + param_offset.
void add_dynamics_fix(void* table, std::size_t row_stride, std::size_t param_offset, std::vector<DynamicsFixRow> rows);
// The same for a fighter's dynamics record: row i is the i-th bone template
// of its bone list (as decoded by the time the fix runs), below its count.
void add_fighter_dynamics_fix(gen::ftDynamics* table, std::vector<DynamicsFixRow> rows);

// Drains "typed", "dynamics", "hurtbones", "states", then "joint rows" and
// "tables" together, then "muzzet". Blocks it makes are registered with
// `owner` when given (they go with its decode's objects).
void finish_side_lists(quorl::tcdecode::Decoder* owner = nullptr);
// Drains "dynamics fix".
void apply_dynamics_fix(quorl::tcdecode::Decoder* owner = nullptr);

// --- Article rows --------------------------------------------------------

// The hurt-bone record of an article: count and rows of eight words.
struct HurtBoneRows {
  std::uint32_t count;
  std::uint32_t (*rows)[8];
};
static_assert(sizeof(HurtBoneRows) == 16);
// The item code sets up at most this many bone templates of a kind.
inline constexpr std::uint32_t max_item_dynamics = 24;

// Reads {count, rows offset} at `offset` (rows of eight words; none unless
// 1 <= count <= 8, the offset is not 0 and the rows lie in the image) into a
// new HurtBoneRows stored in the article's hurt-bone field.
void read_hurtbone_rows(gen::Article* article, ImageView image, std::uint32_t offset,
                        quorl::tcdecode::Decoder* owner = nullptr);
// Reads the item dynamics record at `offset` as the item code reads it
// ({count, offset of the bone templates}, templates of 24 bytes; none unless
// 1 <= count <= 24, the offset is not 0 and the templates lie in the image)
// into a new ItemDynamics with every template, stored in the article's
// dynamics field. A template's parameter pointer is resolved through
// `owner` when given (else null).
void read_dynamics_rows(gen::Article* article, ImageView image, std::uint32_t offset,
                        quorl::tcdecode::Decoder* owner = nullptr);
// Both readers through the article's own words at +8 and +20 (each only when
// not 0).
void read_article_rows(gen::Article* article, ImageView image, std::uint32_t article_offset,
                       quorl::tcdecode::Decoder* owner = nullptr);

}  // namespace quorl_types::decode_state
