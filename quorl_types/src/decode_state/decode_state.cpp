#include "quorl_types/src/decode_state/decode_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "quorl_core/src/bytes.hpp"
#include "quorl_core/src/decode/records.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_menu.hpp"

namespace quorl_types::decode_state {

QUORL_GBSS std::array<void*, joint_slot_count> item_anim_joint_slots;
QUORL_GBSS std::array<void*, joint_slot_count> item_row_joint_slots;

namespace {

using quorl::bytes::be32;

namespace td = quorl::tcdecode;

bool holds(ImageView image, std::uint64_t offset, std::uint64_t bytes) {
  return image.base != nullptr && offset + bytes <= image.length;
}

// A zeroed block of the decode: registered with its owner, when there is one,
// so it goes with the decode's other objects.
void* block(td::Decoder* owner, std::size_t bytes, std::string_view what) {
  void* p = td::alloc_zeroed(bytes, 8);
  if (owner != nullptr) owner->register_block(&td::drop_many<1, 8>, what, p, bytes, bytes);
  return p;
}

struct MemoKey {
  const std::uint8_t* base;
  std::uint32_t key;
  friend bool operator==(const MemoKey&, const MemoKey&) = default;
};
struct MemoKeyHash {
  std::size_t operator()(const MemoKey& k) const {
    return std::hash<const void*>()(k.base) ^ (std::size_t(k.key) * 0x9E3779B97F4A7C15ull);
  }
};

struct Typed {
  gen::Article* article;
  void* attributes;
};
struct RowsAt {
  gen::Article* article;
  ImageView image;
  std::uint32_t offset;
};
struct States {
  gen::Article* article;
  const gen::ItemStateDesc* rows;
  std::uint32_t count;
};
struct Table {
  gen::Article* const* articles;
  std::uint32_t count;
  ImageView image;
  std::vector<std::uint32_t> extents;
};
struct JointRows {
  const std::uint8_t* raw;
  std::vector<void*> joints;
};
struct DynamicsFix {
  void* table;
  std::size_t row_stride;
  std::size_t param_offset;
  std::vector<DynamicsFixRow> rows;
  bool fighter = false;  // table is an ftDynamics: rows are its bone templates
};

// One list with its in-use guard: a nested use is an internal error.
template <class T>
struct List {
  explicit List(const char* n) : name(n) {}
  const char* name;
  std::vector<T> items;
  bool in_use = false;
};

template <class T>
class Use {
 public:
  explicit Use(List<T>& list) : list_(list) {
    if (list_.in_use) quorl::panic(fmt::format("internal error: dat_custom: nested use of the \"{}\" list", list.name));
    list_.in_use = true;
  }
  ~Use() { list_.in_use = false; }
  std::vector<T>& operator*() { return list_.items; }
  std::vector<T>* operator->() { return &list_.items; }

 private:
  List<T>& list_;
};

template <class T>
void push(List<T>& list, T item) {
  Use<T> use(list);
  use->push_back(std::move(item));
}

template <class T>
std::vector<T> take(List<T>& list) {
  Use<T> use(list);
  return std::exchange(*use, {});
}

struct Context {
  bool given = false;
  std::int32_t value = 0;
  bool consulted = false;
  std::int32_t used = 0;
};

struct ThreadState {
  Context fighter, stage;
  std::unordered_map<MemoKey, void*, MemoKeyHash> memo;
  List<Table> tables{"tables"};
  List<States> states{"states"};
  List<RowsAt> dynamics{"dynamics"};
  List<RowsAt> hurtbones{"hurtbones"};
  List<JointRows> joint_rows{"joint rows"};
  List<Typed> typed{"typed"};
  List<RowsAt> muzzet{"muzzet"};
  List<DynamicsFix> dynamics_fix{"dynamics fix"};
  std::unique_ptr<InstallList> installs;

  // (name, count) of each non-empty list, in the order of the stale line.
  std::string stale() const {
    std::string out;
    auto add = [&](const char* name, std::size_t n) {
      if (n == 0) return;
      out += fmt::format("{}(\"{}\", {})", out.empty() ? "" : ", ", name, n);
    };
    add(tables.name, tables.items.size());
    add(states.name, states.items.size());
    add(dynamics.name, dynamics.items.size());
    add(hurtbones.name, hurtbones.items.size());
    add(joint_rows.name, joint_rows.items.size());
    add(typed.name, typed.items.size());
    add(muzzet.name, muzzet.items.size());
    add(dynamics_fix.name, dynamics_fix.items.size());
    return out;
  }
  void drop_lists() {
    tables.items.clear();
    states.items.clear();
    dynamics.items.clear();
    hurtbones.items.clear();
    joint_rows.items.clear();
    typed.items.clear();
    muzzet.items.clear();
    dynamics_fix.items.clear();
  }
};

ThreadState& state() {
  thread_local ThreadState s;
  return s;
}

struct KindSources {
  std::atomic<KindSource> fighter{nullptr};
  std::atomic<KindSource> stage{nullptr};
};
KindSources& sources() {
  static KindSources s;
  return s;
}

std::int32_t read_context(Context& c, const std::atomic<KindSource>& source) {
  std::int32_t v = c.value;
  if (!c.given) {
    KindSource f = source.load(std::memory_order_acquire);
    v = f ? f() : -1;
  }
  c.consulted = true;
  c.used = v;
  return v;
}

// Fighter motion rows by kind, for the process (derived from the archives'
// bytes, as the native images are).
struct MotionRows {
  std::map<std::uint64_t, std::unique_ptr<FighterMotionRows>> by_kind;
};

void install_joint(std::array<void*, joint_slot_count>& slots, std::uint64_t index, std::uint64_t value) {
  if (index >= joint_slot_count) {
    quorl::panic(fmt::format("index out of bounds: the len is {} but the index is {}", joint_slot_count, index));
  }
  slots[index] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// The bytes of a table's block at `at`: to the next extent above it, rounded
// up to whole words; 4 when there is none.
std::uint32_t block_length(const Table& t, std::uint32_t at) {
  auto next = std::upper_bound(t.extents.begin(), t.extents.end(), at);
  return next == t.extents.end() ? 4 : (*next - at + 3) / 4 * 4;
}

// The native copy of the block at `address` (a raw address inside the
// table's image): to the next extent above it, whole words, each word in
// native order.
void* copy_block(const Table& t, const std::uint8_t* address, td::Decoder* owner) {
  std::uint32_t at = std::uint32_t(address - t.image.base);
  auto next = std::upper_bound(t.extents.begin(), t.extents.end(), at);
  std::uint64_t end = std::min<std::uint64_t>(next == t.extents.end() ? at + 4 : *next, t.image.length);
  auto* out = static_cast<std::uint32_t*>(block(owner, block_length(t, at), "u32"));
  for (std::uint32_t w = 0; w < block_length(t, at) / 4; ++w) {
    std::uint8_t word[4] = {};
    for (std::uint32_t b = 0; b < 4; ++b) {
      std::uint64_t from = std::uint64_t{at} + 4 * w + b;
      if (from < end) word[b] = t.image.base[from];
    }
    out[w] = be32(word);
  }
  return out;
}

}  // namespace

// --- Install commands ----------------------------------------------------

const FighterMotionRows* fighter_motion_rows(std::uint64_t kind) {
  return quorl::process_guarded<MotionRows>().with([&](MotionRows& m) -> const FighterMotionRows* {
    auto it = m.by_kind.find(kind);
    return it == m.by_kind.end() ? nullptr : it->second.get();
  });
}

void queue_install_command(std::uint64_t kind, std::uint64_t index, std::uint64_t value) {
  ThreadState& s = state();
  if (s.installs) {
    s.installs->push_back({kind, index, value});
    return;
  }
  const InstallCommand one{kind, index, value};
  apply_install_commands({&one, 1});
}

void apply_install_commands(std::span<const InstallCommand> list) {
  for (const InstallCommand& c : list) {
    switch (static_cast<InstallKind>(c.kind)) {
      case InstallKind::item_anim_joint: install_joint(item_anim_joint_slots, c.index, c.value); break;
      case InstallKind::item_row_joint: install_joint(item_row_joint_slots, c.index, c.value); break;
      case InstallKind::fighter_motion_rows: {
        std::unique_ptr<FighterMotionRows> rows(
            reinterpret_cast<FighterMotionRows*>(static_cast<std::uintptr_t>(c.value)));
        quorl::process_guarded<MotionRows>().with([&](MotionRows& m) { m.by_kind[c.index] = std::move(rows); });
        break;
      }
      default: quorl::panic(fmt::format("internal error: install command of kind {}", c.kind));
    }
  }
}

// --- Contexts ------------------------------------------------------------

void set_game_kind_sources(KindSource fighter, KindSource stage) {
  sources().fighter.store(fighter, std::memory_order_release);
  sources().stage.store(stage, std::memory_order_release);
}

std::int32_t context_fighter_kind() { return read_context(state().fighter, sources().fighter); }
std::int32_t context_stage_kind() { return read_context(state().stage, sources().stage); }

void note_fighter_consulted(std::int32_t kind) {
  Context& c = state().fighter;
  c.consulted = true;
  c.used = kind;
}

void custom_decode_start(std::int32_t fighter_kind, std::int32_t stage_kind) {
  ThreadState& s = state();
  if (std::string stale = s.stale(); !stale.empty()) {
    quorl::streams::to_stderr(
        fmt::format("dat_custom: stale side-list entries at a decode start (dropped): [{}]\n", stale));
  }
  s.drop_lists();
  s.stage = {true, stage_kind, false, 0};
  s.installs = std::make_unique<InstallList>();
  s.fighter = {true, fighter_kind, false, 0};
  s.memo.clear();
}

DecodeFinish custom_decode_finish() {
  ThreadState& s = state();
  s.stage.given = false;
  s.memo.clear();
  s.fighter.given = false;
  DecodeFinish out;
  if (s.installs) out.installs = std::move(*std::exchange(s.installs, nullptr));
  out.stage_consulted = std::exchange(s.stage.consulted, false);
  out.fighter_consulted = std::exchange(s.fighter.consulted, false);
  out.fighter_kind = s.fighter.used;
  return out;
}

bool custom_decode_idle() {
  const ThreadState& s = state();
  return s.stale().empty() && s.memo.empty() && !s.installs;
}

// --- The current public --------------------------------------------------

namespace {
thread_local std::string_view public_name;
}  // namespace

std::string_view current_public() { return public_name; }
PublicScope::PublicScope(std::string_view name) : saved_(std::exchange(public_name, name)) {}
PublicScope::~PublicScope() { public_name = saved_; }

// --- Memo ----------------------------------------------------------------

void* memo_find(const std::uint8_t* base, std::uint32_t key) {
  auto& memo = state().memo;
  auto it = memo.find({base, key});
  return it == memo.end() ? nullptr : it->second;
}

void memo_put(const std::uint8_t* base, std::uint32_t key, void* object) { state().memo[{base, key}] = object; }

void custom_memo_clear() { state().memo.clear(); }

// --- Side lists ----------------------------------------------------------

void add_typed(gen::Article* article, void* attributes) { push(state().typed, Typed{article, attributes}); }
void add_dynamics(gen::Article* article, ImageView image, std::uint32_t offset) {
  push(state().dynamics, RowsAt{article, image, offset});
}
void add_hurtbones(gen::Article* article, ImageView image, std::uint32_t offset) {
  push(state().hurtbones, RowsAt{article, image, offset});
}
void add_states(gen::Article* article, const gen::ItemStateDesc* rows, std::uint32_t count) {
  push(state().states, States{article, rows, count});
}
void add_table(gen::Article* const* articles, std::uint32_t count, ImageView image,
               std::vector<std::uint32_t> extents) {
  push(state().tables, Table{articles, count, image, std::move(extents)});
}
void add_joint_rows(const std::uint8_t* raw_rows, std::vector<void*> joints) {
  push(state().joint_rows, JointRows{raw_rows, std::move(joints)});
}
void add_muzzet(gen::Article* article, ImageView image, std::uint32_t offset) {
  push(state().muzzet, RowsAt{article, image, offset});
}
void add_dynamics_fix(void* table, std::size_t row_stride, std::size_t param_offset, std::vector<DynamicsFixRow> rows) {
  push(state().dynamics_fix, DynamicsFix{table, row_stride, param_offset, std::move(rows)});
}
void add_fighter_dynamics_fix(gen::ftDynamics* table, std::vector<DynamicsFixRow> rows) {
  push(state().dynamics_fix,
       DynamicsFix{table, sizeof(gen::BoneDynamicsTemplate),
                   offsetof(gen::BoneDynamicsTemplate, dyn_desc) + offsetof(gen::DynamicsTemplate, params),
                   std::move(rows), true});
}

void finish_side_lists(td::Decoder* owner) {
  ThreadState& s = state();
  for (const Typed& t : take(s.typed)) t.article->x4_specialAttributes = t.attributes;
  for (const RowsAt& d : take(s.dynamics)) read_dynamics_rows(d.article, d.image, d.offset, owner);
  for (const RowsAt& h : take(s.hurtbones)) read_hurtbone_rows(h.article, h.image, h.offset, owner);
  for (const States& st : take(s.states)) {
    constexpr std::size_t row = sizeof(gen::ItemStateDesc);
    auto* rows = static_cast<std::uint8_t*>(block(owner, 256 + row * st.count, "ItemStateDesc"));
    if (st.count != 0) std::memcpy(rows, st.rows, row * st.count);
    st.article->xC_itemStates = reinterpret_cast<gen::ItemStateArray*>(rows);
  }
  std::vector<JointRows> joint_rows = take(s.joint_rows);
  for (const Table& t : take(s.tables)) {
    if (t.image.base == nullptr || t.extents.empty()) continue;
    const std::uint8_t* end = t.image.base + t.extents.back();
    std::unordered_map<const std::uint8_t*, void*> copies;
    for (std::uint32_t i = 0; i < t.count; ++i) {
      gen::Article* a = t.articles[i];
      if (a == nullptr) continue;
      auto* attr = static_cast<const std::uint8_t*>(a->x4_specialAttributes);
      if (attr < t.image.base || attr >= end) continue;  // a typed record, or none
      if (auto seen = copies.find(attr); seen != copies.end()) {
        a->x4_specialAttributes = seen->second;
        continue;
      }
      void* copy = copy_block(t, attr, owner);
      const std::uint32_t length = block_length(t, std::uint32_t(attr - t.image.base));
      for (const JointRows& jr : joint_rows) {
        if (jr.raw != attr) continue;
        for (std::size_t k = 0; k < jr.joints.size() && k < joint_slot_count; ++k) {
          queue_install_command(std::uint64_t(InstallKind::item_row_joint), k,
                                reinterpret_cast<std::uintptr_t>(jr.joints[k]));
          if (16 * k + 8 <= length) static_cast<std::uint32_t*>(copy)[4 * k + 1] = std::uint32_t(k);
        }
      }
      copies.emplace(attr, copy);
      a->x4_specialAttributes = copy;
    }
  }
  for (const RowsAt& m : take(s.muzzet)) {
    if (m.article->x4_specialAttributes == nullptr || !holds(m.image, m.offset, 4)) continue;
    std::uint32_t v = be32(m.image.base + m.offset);
    std::memcpy(m.article->x4_specialAttributes, &v, 4);
  }
  // Records the drained entries reached through the owner still need filling.
  if (owner != nullptr) owner->run_pending();
}

void apply_dynamics_fix(td::Decoder* owner) {
  for (const DynamicsFix& f : take(state().dynamics_fix)) {
    if (f.table == nullptr) {
      quorl::streams::to_stderr("engine: an ftDynamics table decoded to null\n");
      continue;
    }
    // A fighter's templates are only there once the record's fills ran.
    void* rows_base = f.table;
    std::size_t row_count = SIZE_MAX;
    if (f.fighter) {
      const auto* t = static_cast<const gen::ftDynamics*>(f.table);
      rows_base = t->x0.ftDynamicBones;
      row_count = t->x0.dynamicsNum < 0 ? 0 : std::size_t(t->x0.dynamicsNum);
      if (rows_base == nullptr) continue;
    }
    for (const DynamicsFixRow& r : f.rows) {
      if (r.index >= row_count) continue;
      std::size_t bytes = std::max<std::size_t>(168, (4 * r.words.size() + 7) / 8 * 8);
      auto* params = static_cast<std::uint32_t*>(block(owner, bytes, "u32"));
      std::copy(r.words.begin(), r.words.end(), params);
      auto* slot = static_cast<std::uint8_t*>(rows_base) + r.index * f.row_stride + f.param_offset;
      std::memcpy(slot, &params, sizeof params);
    }
  }
}

// --- Article rows --------------------------------------------------------

void read_hurtbone_rows(gen::Article* article, ImageView image, std::uint32_t offset, td::Decoder* owner) {
  auto* out = static_cast<HurtBoneRows*>(block(owner, sizeof(HurtBoneRows), "HurtBoneRows"));
  if (holds(image, offset, 8)) {
    std::uint32_t n = be32(image.base + offset);
    std::uint32_t r = be32(image.base + offset + 4);
    if (n <= 8 && r != 0 && holds(image, r, 32ull * n)) {
      out->rows = static_cast<std::uint32_t(*)[8]>(block(owner, 32 * std::size_t{n} + 8, "u32"));
      for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t k = 0; k < 8; ++k) out->rows[i][k] = be32(image.base + r + 32 * i + 4 * k);
      }
      out->count = n;
    }
  }
  article->x8_hurtbones = reinterpret_cast<gen::ItHurtBoneList*>(out);
}

void read_dynamics_rows(gen::Article* article, ImageView image, std::uint32_t offset, td::Decoder* owner) {
  auto* out = static_cast<gen::ItemDynamics*>(block(owner, sizeof(gen::ItemDynamics), "ItemDynamics"));
  if (holds(image, offset, 8)) {
    const std::uint32_t n = be32(image.base + offset);
    const std::uint32_t r = be32(image.base + offset + 4);
    constexpr std::uint32_t row = 24;
    if (n >= 1 && n <= max_item_dynamics && r != 0 && holds(image, r, std::uint64_t{row} * n)) {
      auto* rows = static_cast<gen::BoneDynamicsTemplate*>(block(owner, sizeof(gen::BoneDynamicsTemplate) * n, "u32"));
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = r + row * i;
        gen::BoneDynamicsTemplate& t = rows[i];
        t.bone_id = be32(image.base + at);
        if (owner != nullptr) {
          if (td::PtrRead p = owner->read_ptr(at + 4); p.valid)
            t.dyn_desc.params = td::record_at<gen::lb_00F9_UnkDesc1Inner>(*owner, p.word);
        }
        t.dyn_desc.count = be32(image.base + at + 8);
        const std::uint32_t pos[3] = {be32(image.base + at + 12), be32(image.base + at + 16),
                                      be32(image.base + at + 20)};
        std::memcpy(&t.dyn_desc.pos, pos, sizeof pos);
      }
      out->count = std::int32_t(n);
      out->dyn_descs = rows;
    }
  }
  article->x14_dynamics = out;
}

void read_article_rows(gen::Article* article, ImageView image, std::uint32_t article_offset, td::Decoder* owner) {
  if (!holds(image, article_offset, 24)) return;
  if (std::uint32_t h = be32(image.base + article_offset + 8); h != 0) read_hurtbone_rows(article, image, h, owner);
  if (std::uint32_t d = be32(image.base + article_offset + 20); d != 0) read_dynamics_rows(article, image, d, owner);
}

}  // namespace quorl_types::decode_state
